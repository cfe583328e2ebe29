/*
 * Checks of the models that describe a conversion: its type names and shape, the session file that
 * stores it, the factory lookups by type, and the table structure guessed from sample rows.
 * Session files are written to disk first and then read back through the static readers. Factory
 * tests need a TFactoryScope, which installs the fixture's registrations for the length of the
 * test. The table structure tests set field names first, because sample cells are matched to
 * fields by position.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "SessionFixture.h"
#include "TestSupport.h"
#include "UConvertTypeOptions.h"
#include "UDataTypeUtil.h"
#include "UException.h"
#include "UTableStruct.h"

namespace {
// The stream is a temporary, so it is flushed and closed at the end of its statement, before the
// caller opens the path. Binary mode keeps "\n" as written on every platform.
std::string WriteFile(const std::string& name, const std::string& text) {
  const std::string path = MakeTestDir("models-" + name) + "/" + name;
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

} // namespace

TEST(ConvertTypeOptions, ShapeFollowsTheTypeNames) {
  // The shape follows from which sides end in "Set". "TableToExcelSet" goes from one to many and
  // fits none of the three shapes, so all three flags are false. A name that cannot be split at
  // "To" leaves both types empty and still counts as one to one.
  struct Case {
    const char* convertType;
    const char* source;
    const char* dest;
    bool is1To1, isNTo1, isNToN;
  } cases[] = {
      {"TableToExcel", "Table", "Excel", true, false, false},
      {"TableSetToExcel", "TableSet", "Excel", false, true, false},
      {"TableSetToExcelSet", "TableSet", "ExcelSet", false, false, true},
      {"TableToExcelSet", "Table", "ExcelSet", false, false, false},
      {"Nothing", "", "", true, false, false},
  };
  for (const auto& c : cases) {
    auto o = TConvertTypeOptions::CreateFromConvertType(c.convertType);
    EXPECT_EQ(o->SourceType, c.source) << c.convertType;
    EXPECT_EQ(o->DestType, c.dest) << c.convertType;
    EXPECT_EQ(o->Is1To1(), c.is1To1) << c.convertType;
    EXPECT_EQ(o->IsNTo1(), c.isNTo1) << c.convertType;
    EXPECT_EQ(o->IsNToN(), c.isNToN) << c.convertType;
  }
  auto o = TConvertTypeOptions::CreateFromConvertType("TableToExcel");
  EXPECT_EQ(o->GetText(), "ConvertType: TableToExcel, SourceType: Table, DestType: Excel, SourceStoreType: ");
  EXPECT_EQ(GetSetItemsWord("Table"), "files");
  EXPECT_EQ(GetSetItemsWord("TableSet"), "tables");
  EXPECT_EQ(RemoveSetSuffix("TableSet"), "Table");
  // A name without the suffix gives empty text, not the name itself, so the result also tells
  // whether the type was a set.
  EXPECT_EQ(RemoveSetSuffix("Table"), "");
}

TEST(ConvertTypeOptions, SessionFileSectionsAndTypes) {
  EXPECT_EQ(TConvertTypeOptions::GetSessionSection(WriteFile("caps.uld", "[UNLOAD]\nDestType=Excel\n")), "Unload");
  // The section is found without regard to case and returned in its fixed spelling. "Unload" wins
  // here although "Convert" comes first in the file.
  EXPECT_EQ(TConvertTypeOptions::GetSessionSection(WriteFile("both.uld", "[Convert]\na=1\n[unload]\nb=2\n")), "Unload");
  EXPECT_EQ(TConvertTypeOptions::GetSessionSection(WriteFile("none.uld", "[Other]\n")), "");
  // A session without DestType gives a null pointer rather than an exception, so callers have to
  // test the result.
  EXPECT_EQ(TConvertTypeOptions::CreateFromSessionFile(WriteFile("nodest.uld", "[Unload]\nSourceType=Table\n")), nullptr);
  auto o = TConvertTypeOptions::CreateFromSessionFile(
      WriteFile("full.uld", "[Unload]\nConvertType=TableToExcel\nSourceType=Table\nDestType=Excel\n"));
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(o->ConvertType, "TableToExcel");
  EXPECT_EQ(TConvertTypeOptions::ReadFileType(WriteFile("sel.uld", "[Unload]\nDestType=SelectFile\nFileType=csv\n")), "Txt");
  TConvertTypeOptions partial;
  partial.ConvertType = "TableSetToExcelSet";
  // Only ConvertType was filled in; the copy works out both side types from it.
  auto copy = TConvertTypeOptions::CreateCopy(partial);
  EXPECT_EQ(copy->SourceType, "TableSet");
  EXPECT_EQ(copy->DestType, "ExcelSet");
}

TEST(SessionFactory, LookupsAndTheirErrors) {
  // The scope must outlive the reference taken from it, as it owns the factory and uninstalls it
  // at the end of the test.
  TFactoryScope scope;
  TTestSessionFactory& f = *scope.Factory;
  EXPECT_TRUE(f.IsSessionFile("/x/a.uld"));
  EXPECT_FALSE(f.IsSessionFile("/x/a.ULD")); // exact extension
  EXPECT_EQ(f.GetConvertTypeByExt(".ULD"), "MemToFlat");
  EXPECT_EQ(f.GetConvertTypeByExt(".xyz"), "");
  EXPECT_EQ(f.GetSourceTypeClass("Csv", "SourceOptions"), "MemSourceOptions"); // Csv and Tsv read as Txt
  EXPECT_EQ(f.GetSourceTypeClass("mem", "SourceOptions"), "MemSourceOptions");
  // The error names the type that was asked for, "Tsv", and not the "Txt" under which the lookup
  // is made.
  EXPECT_EQ(ErrorOf([&] { f.GetSourceTypeClass("Tsv", "SourceController"); }),
            "TConvertSessionObjectFactory.GetSourceTypeClass TryGetValue False Error SourceType/ClassType: "
            "Tsv/SourceController");
  // The fixture registers no "Excel" destination, so this lookup finds nothing and raises.
  EXPECT_EQ(ErrorOf([&] { f.GetDestTypeClass("Excel", "DestOptions"); }),
            "TConvertSessionObjectFactory.GetDestTypeClass Result Empty Error DestType/ClassType: Excel/DestOptions");
  // An unknown convert type gives a setting with empty fields, whereas the class lookups above
  // raise.
  EXPECT_EQ(f.GetSessionFileSetting("Unknown").Section, "");
  EXPECT_EQ(f.GetSessionFileSetting("MemSetToFlatSet").RegistryKey, "AllSessions");
  // One source to a set of destinations is no supported shape, so both set factories refuse it and
  // quote the options' full text.
  auto odd = TConvertTypeOptions::CreateFromConvertType("MemToFlatSet");
  EXPECT_EQ(ErrorOf([&] { f.NewSourceSetOptions(*odd); }),
            "TConvertSessionObjectFactory.NewSourceSetOptions Error ConvertTypeOptions: " + odd->GetText());
  EXPECT_EQ(ErrorOf([&] { f.NewItemMapOptions(*odd); }),
            "TConvertSessionObjectFactory.NewItemMapOptions Error ConvertTypeOptions: " + odd->GetText());
  EXPECT_TRUE(TConvertSessionObjectFactory::IsFileType("Excel"));
  EXPECT_FALSE(TConvertSessionObjectFactory::IsFileType("excel"));
}

TEST(TableStruct, ColumnTests) {
  // Blank cells and "N/A" in either case are skipped, but at least one real value is needed.
  // Column 0 has none and fails all three tests. Column 1 is left with 12 and 7 and passes all
  // three, column 2 loses the integer test through 7.5, and column 3 fails on "x".
  const TSampleRows rows = {{"", "12", "12", "12", "1"}, {"N/A", "N/A", "7.5", "x", "2"}, {"n/a", "7", "", "", ""}};
  struct Case {
    int column;
    bool numeric, integer, floating;
  } cases[] = {{0, false, false, false}, {1, true, true, true}, {2, true, false, true}, {3, false, false, false}};
  for (const auto& c : cases) {
    EXPECT_EQ(UDataTypeUtil::IsNumericColumn(rows, c.column), c.numeric) << c.column;
    EXPECT_EQ(UDataTypeUtil::IsIntegerColumn(rows, c.column), c.integer) << c.column;
    EXPECT_EQ(UDataTypeUtil::IsFloatColumn(rows, c.column), c.floating) << c.column;
  }
  EXPECT_FALSE(UDataTypeUtil::IsNumericColumn({}, 0));
  // Index 9 lies past the five columns, and the answer is false rather than an exception.
  EXPECT_FALSE(UDataTypeUtil::IsIntegerColumn(rows, 9));
}

TEST(TableStruct, FieldTypesFromSampleRows) {
  TTableStruct ts;
  ts.SetFieldNames({"EMPTY", "NOTE", "BORN", "YM", "N", "F", "S"});
  // At 256 characters a single cell is enough to make NOTE a memo, even though the next row holds
  // a date. YM shows the opposite care: "202401" could be read as year and month but stays an
  // integer.
  const std::string longText(256, 'x');
  const TSampleRows rows = {
      {"", longText, "2024-01-05", "202401", "1", "1.5", "a"},
      {"N/A", "2024-01-05", "2024-02-05", "202402", "2", "2", "b"},
  };
  ts.ReadSourceSampleForFieldTypes(rows);
  const TStringList types = ts.GetFieldTypeList();
  EXPECT_EQ(types.Text(),
            "EMPTY=ftString\r\nNOTE=ftMemo\r\nBORN=ftDateTime\r\nYM=ftInteger\r\nN=ftInteger\r\nF=ftFloat\r\nS=ftString\r\n");
  TTableStruct narrow;
  narrow.SetFieldNames({"A", "B"});
  // The row has one cell for two fields, so A is read and the failure is reported at B, index 1.
  EXPECT_EQ(ErrorOf([&] { narrow.ReadSourceSampleForFieldTypes({{"1"}}); }),
            "TTableStruct.ReadSourceSampleForFieldTypes, FieldName: B FieldIndex: 1 >  Source Column Count: 1 - 1");
  // Each field name needs an entry in FieldTypes; a missing one raises instead of falling back to
  // a default type.
  narrow.FieldTypes.erase("B");
  EXPECT_THROW(narrow.GetFieldTypeList(), Exception);
}

TEST(TableStruct, DetectsOnlyAutoDetectFormats) {
  TTableStruct ts;
  ts.SetFieldNames({"A", "B", "C"});
  ts.DateFormats.Add("A=Auto Detect");
  // Case does not matter in the marker but spacing does. With two spaces this is an ordinary
  // format, so sampling leaves it alone.
  ts.DateFormats.Add("B=auto  detect");
  ts.DateFormats.Add("C=yyyy");
  EXPECT_TRUE(ts.HasAutoDetectDateFormat());
  ts.ReadSourceSample({{"2024-01-05", "2024-01-05", "x"}});
  EXPECT_EQ(ts.DateFormats.Value("A"), "yyyy-mm-dd");
  EXPECT_EQ(ts.DateFormats.Value("B"), "auto  detect");
  EXPECT_EQ(ts.DateFormats.Value("C"), "yyyy");
  ts.DateFormats.Add("Z=auto detect");
  ts.SetFieldNames({"A", "B", "C", "Z"});
  // A was settled by the first sample, so the error comes from Z, whose index 3 lies past the
  // row's three cells.
  EXPECT_EQ(ErrorOf([&] { ts.ReadSourceSample({{"1", "2", "3"}}); }),
            "TTableStruct.ReadSourceSample, FieldName: Z FieldIndex: 3 >  Source Column Count: 3 - 1");
}

TEST(TableStruct, SetDBTypeKeepsTheParserForTheSameKind) {
  TTableStruct ts;
  TDateFormatParser* generic = &ts.DateParser();
  ts.SetDBType("");
  // Comparing addresses proves that the parser object was kept, not replaced by an equal one, so
  // references to it stay valid.
  EXPECT_EQ(&ts.DateParser(), generic);
  EXPECT_THROW(ts.SetDBType("NoSuchKind"), Exception);
  EXPECT_EQ(ts.GetDBType(), ""); // a kind that cannot be made changes nothing
  EXPECT_EQ(&ts.DateParser(), generic);
}
