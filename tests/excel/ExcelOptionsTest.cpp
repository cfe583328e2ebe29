#include <gtest/gtest.h>

#include <memory>

#include "ExcelFixture.h"
#include "IniFile.h"
#include "TestSupport.h"
#include "UConvertSessionObjectFactory.h"
#include "UDestSetOptions.h"
#include "UDirectExcelWriter.h"
#include "UExcelDestSetContainOptions.h"
#include "UExcelExportOptions.h"
#include "UFileItemMapDestColumnOptions.h"
#include "UFileUtil.h"
#include "UItemMapOptions.h"
#include "USystemUtil.h"

namespace {
std::string WriteSession(const std::string& dir, const std::string& body) {
  const std::string file = dir + "/s.ula";
  UFileUtil::SaveStringToFile("[Unload]\n" + body, file);
  return file;
}

// The factory that makes "Excel" destinations of this library.
class TExcelFactory : public TConvertSessionObjectFactory {
public:
  void RegisterFileExts() override {}
  void RegisterSessionFileSettings() override {}
  void RegisterTypeClasses() override {
    RegisterDestTypeClass("Excel", "FileExportOptions", "ExcelExportOptions");
    RegisterDestTypeClass("Excel", "DestSetContainOptions", "ExcelDestSetContainOptions");
  }
  std::unique_ptr<TItemMapSourceColumnOptions> NewItemMapSourceColumnOptions(const std::string&) override {
    return nullptr;
  }
  std::unique_ptr<TItemMapDestColumnOptions> NewItemMapDestColumnOptions(const std::string&) override {
    return std::make_unique<TFileItemMapDestColumnOptions>();
  }
};
} // namespace

TEST(ExcelExportOptions, LoadsWithDefaultsAndRoundTrips) {
  const std::string dir = MakeTestDir("ExportOptionsLoad");
  TExcelExportOptions options;
  options.LoadFromFile(WriteSession(dir, "DestFile=x.xlsx\n"), "Unload");
  EXPECT_EQ(options.SheetName, "");
  EXPECT_EQ(options.SaveType, "");
  EXPECT_EQ(options.RecordLimit, 65536);
  EXPECT_FALSE(options.ReplaceExistFile);

  for (const char* text : {"-1", "1", "true", "TRUE"}) {
    options.LoadFromFile(WriteSession(dir, std::string("ReplaceExistFile=") + text + "\nRecordLimit=0\n"), "Unload");
    EXPECT_TRUE(options.ReplaceExistFile) << text;
    EXPECT_EQ(options.RecordLimit, 0);
  }
  EXPECT_EQ(ErrorOf([&] { options.LoadFromFile(WriteSession(dir, "ReplaceExistFile=yes\n"), "Unload"); }),
            "'yes' is not a valid boolean value");

  TExcelExportOptions saved;
  saved.SheetName = "Data";
  saved.SaveType = "Replace";
  saved.RecordLimit = 1000;
  saved.ReplaceExistFile = true;
  const std::string file = WriteSession(dir, "Other=kept\n");
  saved.SaveToFile(file, "Unload");
  EXPECT_EQ(UFileUtil::LoadStringFromFile(file).find("ReplaceExistFile=-1") != std::string::npos, true);
  TExcelExportOptions loaded;
  loaded.LoadFromFile(file, "Unload");
  EXPECT_TRUE(loaded.IsEqual(saved));
  EXPECT_EQ(TIniFile(file).ReadString("Unload", "Other", ""), "kept");
  EXPECT_EQ(loaded.GetDescription(), "Sheet: Data");

  TExcelExportOptions copy;
  copy.Assign(saved);
  EXPECT_TRUE(copy.IsEqual(saved));
}

TEST(ExcelExportOptions, OneWriterAliveAtATime) {
  TExcelExportOptions options;
  options.CreateDataWriter();
  TDataWriter* first = options.Writer();
  options.CreateDataWriter();
  EXPECT_NE(options.Writer(), nullptr);
  (void)first; // freed by the second creation; ASan reports a leak or double free otherwise
  options.FreeDataWriter();
  EXPECT_EQ(options.Writer(), nullptr);
}

TEST(ExcelDestSetContainOptions, StartsInTheDocumentsFolderAndLoadsOlderKeys) {
  const std::string dir = MakeTestDir("ContainLoad");
  TExcelDestSetContainOptions options;
  EXPECT_EQ(options.DestFolder, USystemUtil::GetMyDocumentsFolder() + "/export_tables");
  EXPECT_EQ(options.StoreType, "1 Table 1 File");
  EXPECT_EQ(options.RecordLimit, 0);

  options.LoadFromFile(WriteSession(dir, "DataFolder=/old/folder\nDataFile=/old/f.xls\nUseUnicode=1\n"), "Unload");
  EXPECT_EQ(options.DestFolder, "/old/folder");
  EXPECT_EQ(options.DestFile, "/old/f.xls");
  EXPECT_EQ(options.Encoding, "Unicode");
  EXPECT_EQ(options.RecordLimit, 65536);

  options.FileType = "Xlsx (Excel 2007)";
  options.StoreType = "1 Table 1 Sheet";
  const std::string file = WriteSession(dir, "");
  options.SaveToFile(file, "Unload");
  TExcelDestSetContainOptions loaded;
  loaded.LoadFromFile(file, "Unload");
  EXPECT_TRUE(loaded.IsEqual(options));
  // One workbook: the folder does not take part in the comparison.
  loaded.DestFolder = "/elsewhere";
  EXPECT_TRUE(loaded.IsEqual(options));
  loaded.DestFile = "/elsewhere.xlsx";
  EXPECT_FALSE(loaded.IsEqual(options));
  EXPECT_EQ(loaded.GetDestPath(), "/elsewhere.xlsx");
}

class ExcelContainer : public ::testing::Test {
protected:
  void SetUp() override {
    Factory = std::make_unique<TExcelFactory>();
    Factory->AfterConstruction();
    ConvertSessionObjectFactory = Factory.get();
    Dest = std::make_unique<TFileDestOptions>("Excel");
  }
  void TearDown() override {
    Dest.reset();
    ConvertSessionObjectFactory = nullptr;
  }
  TExcelExportOptions& Excel() { return dynamic_cast<TExcelExportOptions&>(Dest->ExportOptions()); }

  std::unique_ptr<TExcelFactory> Factory;
  std::unique_ptr<TFileDestOptions> Dest;
  TExcelDestSetContainOptions Container;
};

TEST_F(ExcelContainer, AnXlsWorkbookHasItsSourceReadFurtherAhead) {
  // Its record loop pauses at every sheet break while the sheet goes to its
  // spool; a workbook of the newer form leaves the source its own depth. The
  // form is the one the name is written in.
  const struct {
    const char* File;
    int Rows;
  } cases[] = {
      {"/out/a.xls", TExcelExportOptions::XlsReadAheadRows},
      {"/out/a.XLS", TExcelExportOptions::XlsReadAheadRows},
      {"/out/a", TExcelExportOptions::XlsReadAheadRows},       // written as a.xls
      {"/out/a.2024", TExcelExportOptions::XlsReadAheadRows},  // written as a.2024.xls
      {"/out/a.xlsx", 0},
      {"/out/a.XLSM", 0},
  };
  for (const auto& c : cases) {
    Dest->DestFileOptions().DestFile = c.File;
    EXPECT_EQ(Dest->ReadAheadRows(), c.Rows) << c.File;
  }
}

TEST_F(ExcelContainer, OneFilePerTableNamesTheFileAfterTheItem) {
  Container.DestFolder = "/out";
  Container.RecordLimit = 500;
  Container.Encoding = "UTF-8";
  struct {
    const char* FileType;
    const char* Expected;
  } cases[] = {{"Xlsx (Excel 2007)", "/out/SALES_2020.xlsx"}, {"Xls (Excel)", "/out/SALES_2020.xls"},
               {"Csv", "/out/SALES_2020."}};
  for (const auto& c : cases) {
    Container.FileType = c.FileType;
    Container.ConfigItemDest(*Dest, {"SALES/2020", "SALES:2020"});
    EXPECT_EQ(Dest->GetDestFile(), c.Expected);
    EXPECT_EQ(Excel().SheetName, "SALES_2020");
    EXPECT_TRUE(Excel().ReplaceExistFile);
    EXPECT_EQ(Excel().SaveType, "Replace");
    EXPECT_EQ(Excel().RecordLimit, 500);
    EXPECT_EQ(Dest->DestFileOptions().Encoding, "UTF-8");
  }
}

TEST_F(ExcelContainer, OneWorkbookGivesEachTableItsOwnSheetAndBacksUpOnce) {
  Container.DestFile = "/out/all.xlsx";
  for (const char* store : {"1 Table 1 Sheet", "1 table 1 file"}) {
    Container.StoreType = store;
    Container.BeginRun();
    std::vector<std::string> sheets;
    std::vector<bool> skips;
    for (const char* table : {"A/B", "A:B", "a?b", "C"}) {
      Container.ConfigItemDest(*Dest, {table, table});
      EXPECT_EQ(Dest->GetDestFile(), "/out/all.xlsx");
      EXPECT_FALSE(Excel().ReplaceExistFile);
      sheets.push_back(Excel().SheetName);
      skips.push_back(Excel().SkipBackup);
    }
    EXPECT_EQ(sheets, (std::vector<std::string>{"A_B", "A_B_2", "a_b_3", "C"})) << store;
    EXPECT_EQ(skips, (std::vector<bool>{false, true, true, true})) << store;
    // The same tables again are a new run.
    Container.ConfigItemDest(*Dest, {"A/B", "A/B"});
    EXPECT_EQ(Excel().SheetName, "A_B");
    EXPECT_FALSE(Excel().SkipBackup);
  }
}

// A session saved with a workbook name that does not give the chosen type's
// form (none at all, or the other form's) is written in the chosen type.
TEST_F(ExcelContainer, OneWorkbookIsWrittenInTheChosenFileType) {
  Container.StoreType = "1 Table 1 Sheet";
  struct {
    const char *File, *FileType, *Expected;
  } cases[] = {
      {"/out/all", "Xlsx (Excel 2007)", "/out/all.xlsx"}, {"/out/all", "Xls (Excel)", "/out/all.xls"},
      {"/out/all.xls", "Xlsx (Excel 2007)", "/out/all.xlsx"}, {"/out/all.XLSX", "Xlsx (Excel 2007)", "/out/all.XLSX"},
      {"/out/all.xlsx", "Xls (Excel)", "/out/all.xls"},    {"/out/all", "Csv", "/out/all"},
  };
  for (const auto& c : cases) {
    Container.DestFile = c.File;
    Container.FileType = c.FileType;
    Container.BeginRun();
    Container.ConfigItemDest(*Dest, {"T", "T"});
    EXPECT_EQ(Dest->GetDestFile(), c.Expected) << c.File << " " << c.FileType;
  }
}

TEST_F(FakeFormat, ManyTablesIntoOneWorkbookKeepTheOriginalAsBackup) {
  std::unique_ptr<TExcelFactory> factory = std::make_unique<TExcelFactory>();
  factory->AfterConstruction();
  ConvertSessionObjectFactory = factory.get();
  {
    TFileDestOptions dest("Excel");
    TExcelDestSetContainOptions container;
    container.StoreType = "1 Table 1 Sheet";
    container.DestFile = Dir + "/all.xlsx";
    WriteFakeBook(container.DestFile, {{"Mine", {{0, 0, false, "user data"}}}});
    const std::vector<TFakeSheet> original = ReadFakeBook(container.DestFile);
    for (int run = 0; run < 2; ++run) {
      container.BeginRun();
      for (const char* table : {"T1", "T2"}) {
        container.ConfigItemDest(dest, {table, table});
        auto& excel = dynamic_cast<TExcelExportOptions&>(dest.ExportOptions());
        RunExport(excel, dest.GetDestFile(), {{"X"}, {}, {{table}}});
      }
      container.EndRun(nullptr, false);
      if (run == 0) {
        EXPECT_EQ(ReadFakeBook(container.DestFile + ".bak"), original);
      }
    }
    EXPECT_EQ(FakeSheetNames(container.DestFile), (std::vector<std::string>{"Mine", "T1", "T2"}));
    EXPECT_EQ(FakeRows(container.DestFile, "T2"), (std::vector<std::vector<std::string>>{{"X"}, {"T2"}}));
  }
  ConvertSessionObjectFactory = nullptr;
}
