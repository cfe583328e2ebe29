/*
 * Checks what TVantrelSessionObjectFactory brings along by itself, with no test parts registered.
 * It covers the session file extensions with their convert types and file settings, the class
 * names found for a source or destination type, and the options objects made from them. The
 * fixture creates a new factory for each test and publishes it in ConvertSessionObjectFactory.
 * Results are compared by class name, and refusals by the exact text that ErrorOf returns.
 */
#include <gtest/gtest.h>

#include "TestSupport.h"

#include "UDestOptions.h"
#include "UDestSetOptions.h"
#include "UException.h"
#include "UItemMapOptions.h"
#include "ULobConvertOptions.h"
#include "URttiUtil.h"
#include "USourceOptions.h"
#include "UVantrelSessionObjectFactory.h"

namespace {
class VantrelFactory : public ::testing::Test {
protected:
  // Factory owns the object and the global just borrows it, so both are set up together and the
  // global is cleared in TearDown, before the member is destroyed.
  void SetUp() override {
    Factory = TVantrelSessionObjectFactory::Create();
    ConvertSessionObjectFactory = Factory.get();
  }
  void TearDown() override { ConvertSessionObjectFactory = nullptr; }
  std::unique_ptr<TVantrelSessionObjectFactory> Factory;
};
} // namespace

// Follows the chain from extension to convert type to settings: .uld gives TableToExcel, which in
// turn gives the key TableSessions and the default extension uld. The section is Unload for the
// four types.
TEST_F(VantrelFactory, FourConvertTypesWithTheirSessionFileSettings) {
  const struct {
    const char *ext, *type, *key, *filter, *defaultExt;
  } cases[] = {
      {".uld", "TableToExcel", "TableSessions", "Export From Table Session(*.uld)|*.uld", "uld"},
      {".ulq", "QueryToExcel", "QuerySessions", "Export From Query Session(*.ulq)|*.ulq", "ulq"},
      {".uls", "TableSetToExcel", "SimilarTablesSessions", "Export Similar Tables Session(*.uls)|*.uls", "uls"},
      {".ula", "TableSetToExcelSet", "AllSessions", "Batch Unload Session(*.ula)|*.ula", "ula"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ext);
    EXPECT_EQ(Factory->GetConvertTypeByExt(c.ext), c.type);
    const TSessionFileSetting s = Factory->GetSessionFileSetting(c.type);
    EXPECT_EQ(s.RegistryKey, c.key);
    EXPECT_EQ(s.Filter, c.filter);
    EXPECT_EQ(s.DefaultExt, c.defaultExt);
    EXPECT_EQ(s.Section, "Unload");
    EXPECT_TRUE(Factory->IsSessionFile(std::string("/a/b/job") + c.ext));
    // The extension in capitals names the convert type but is no session file.
    std::string upper = c.ext;
    // The cast to unsigned char is needed because std::toupper is undefined for negative values
    // other than EOF. For the first row this turns .uld into .ULD.
    for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    EXPECT_FALSE(Factory->IsSessionFile("job" + upper));
    EXPECT_EQ(Factory->GetConvertTypeByExt(upper), c.type);
  }
  // Unknown input does not throw in these three calls. They answer with false, an empty string and
  // a setting whose Section is empty, so callers have to check for that.
  EXPECT_FALSE(Factory->IsSessionFile("job.txt"));
  EXPECT_EQ(Factory->GetConvertTypeByExt(".txt"), "");
  EXPECT_EQ(Factory->GetSessionFileSetting("TableToTxt").Section, "");
}

// A role name such as SourceOptions plus a type leads to a class name, and the New methods create
// an object from it. Upper and lower case in the type make no difference, as excel and table show.
TEST_F(VantrelFactory, OptionRolesCreateTheDestinationClassesByName) {
  EXPECT_EQ(Factory->NewFileExportOptions("Excel")->ClassName(), "TExcelExportOptions");
  EXPECT_EQ(Factory->NewFileExportOptions("excel")->ClassName(), "TExcelExportOptions");
  EXPECT_EQ(Factory->NewDestSetContainOptions("Excel")->ClassName(), "TExcelDestSetContainOptions");
  std::unique_ptr<TDestOptions> dest = Factory->NewDestOptions("Excel");
  // NewDestOptions returns the base type. The cast gives access to the export options inside,
  // which must already be those for Excel.
  auto* file = dynamic_cast<TFileDestOptions*>(dest.get());
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->ExportOptions().ClassName(), "TExcelExportOptions");
  EXPECT_EQ(Factory->GetSourceTypeClass("Table", "SourceOptions"), "TableSourceOptions");
  // The _Origin types share the classes of the plain ones.
  EXPECT_EQ(Factory->GetSourceTypeClass("Table_Origin", "SourceOptions"), "TableSourceOptions");
  EXPECT_EQ(Factory->GetSourceTypeClass("Query", "SourceOptions"), "QuerySourceOptions");
  EXPECT_EQ(Factory->GetSourceTypeClass("Query_Origin", "SourceOptions"), "QuerySourceOptions");
  EXPECT_EQ(Factory->GetSourceTypeClass("table", "SourceSetChoiceOptions"), "SchemaChoiceOptions");
  // The source classes need a connection to be made; that they can be is enough here.
  for (const char* name : {"TableSourceOptions", "QuerySourceOptions", "SchemaChoiceOptions"})
    EXPECT_TRUE(TRttiUtil::IsRegistered(TConvertSessionObjectFactory::GetQualifiedClassName(name))) << name;
  // Only the item types are served: a set type has no classes of its own.
  EXPECT_EQ(ErrorOf([&] { Factory->NewDestOptions("ExcelSet"); }),
            "TConvertSessionObjectFactory.GetDestTypeClass Result Empty Error DestType/ClassType: ExcelSet/DestOptions");
  // Txt has no SourceOptions class here, and the message names the type and the role that were
  // asked for.
  EXPECT_EQ(ErrorOf([&] { Factory->NewSourceOptions("Txt"); }),
            "TConvertSessionObjectFactory.GetSourceTypeClass Result Empty Error SourceType/ClassType: Txt/SourceOptions");
}

// Here the rule is the reverse of the role lookup: the item map options are made for set types, so
// TableSet and ExcelSet work while Table and Excel are refused.
TEST_F(VantrelFactory, ItemMapColumnsAndLargeObjectOptions) {
  EXPECT_EQ(Factory->NewItemMapSourceColumnOptions("TableSet")->ClassName(), "TTableItemMapSourceColumnOptions");
  EXPECT_EQ(Factory->NewItemMapDestColumnOptions("ExcelSet")->ClassName(), "TFileItemMapDestColumnOptions");
  EXPECT_EQ(ErrorOf([&] { Factory->NewItemMapSourceColumnOptions("Table"); }),
            "TVantrelSessionObjectFactory.NewItemMapSourceColumnOptions Error SourceType: Table");
  EXPECT_EQ(ErrorOf([&] { Factory->NewItemMapDestColumnOptions("Excel"); }),
            "TVantrelSessionObjectFactory.NewItemMapDestColumnOptions Error DestType: Excel");
  // Fresh options export CLOB columns but leave BLOB columns out until somebody turns them on.
  std::unique_ptr<TLobConvertOptions> lob = Factory->NewLobConvertOptions();
  EXPECT_TRUE(lob->ExportClob);
  EXPECT_FALSE(lob->ExportBlob);
}
