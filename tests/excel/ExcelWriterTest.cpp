#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <memory>

#include "ExcelFixture.h"
#include "SecondUser.h"
#include "TestSupport.h"
#include "UDirectExcelWriter.h"
#include "UExcelExportOptions.h"
#include "UException.h"
#include "UExcelWriter.h"
#include "UFileIO.h"
#include "UFileUtil.h"
#include "UTableStruct.h"
#include "XLSBook.h"
#include "../xlsx/XlsxTestSupport.h"

using TRows = std::vector<std::vector<std::string>>;

namespace {
TExportData Numbers(int count, int first = 1) {
  TExportData data{{"ID", "NAME"}, {}, {}};
  for (int i = first; i < first + count; ++i) data.Rows.push_back({std::to_string(i), "n" + std::to_string(i)});
  return data;
}

std::unique_ptr<TExcelExportOptions> Options(const std::string& sheet, int limit, const std::string& saveType = "Replace") {
  auto options = std::make_unique<TExcelExportOptions>();
  options->SheetName = sheet;
  options->RecordLimit = limit;
  options->SaveType = saveType;
  return options;
}

} // namespace

TEST_F(FakeFormat, FullSheetsContinueOnSheetsAfterTheLastOne) {
  auto options = Options("Data", 3);
  RunExport(*options, Dir + "/a.xlsx", Numbers(5));
  EXPECT_EQ(FakeSheetNames(Dir + "/a.xlsx"), (std::vector<std::string>{"Data", "Data_2", "Data_3"}));
  EXPECT_EQ(FakeRows(Dir + "/a.xlsx", "Data"), (TRows{{"ID", "NAME"}, {"1", "n1"}, {"2", "n2"}}));
  EXPECT_EQ(FakeRows(Dir + "/a.xlsx", "Data_2"), (TRows{{"ID", "NAME"}, {"3", "n3"}, {"4", "n4"}}));
  EXPECT_EQ(FakeRows(Dir + "/a.xlsx", "Data_3"), (TRows{{"ID", "NAME"}, {"5", "n5"}}));

  // Exactly filling the sheet starts no empty continuation sheet.
  auto exact = Options("Data", 3);
  RunExport(*exact, Dir + "/b.xlsx", Numbers(2));
  EXPECT_EQ(FakeSheetNames(Dir + "/b.xlsx"), std::vector<std::string>{"Data"});
}

TEST_F(FakeFormat, ReplacingASheetKeepsItsPlaceAndTheOtherSheets) {
  const std::string file = Dir + "/book.xlsx";
  WriteFakeBook(file, {{"A", {{0, 0, false, "keep A"}}},
                       {"data", {{0, 0, false, "old"}, {0, 9, false, "old"}}},
                       {"Data_2", {{0, 0, false, "old continuation"}}},
                       {"B", {{2, 3, true, "7"}}}});
  auto options = Options("Data", 3);
  RunExport(*options, file, Numbers(3));
  // The sheet is found without letter case and keeps its place; the old
  // continuation sheet is replaced in its place too.
  EXPECT_EQ(FakeSheetNames(file), (std::vector<std::string>{"A", "Data", "Data_2", "B"}));
  EXPECT_EQ(FakeRows(file, "Data"), (TRows{{"ID", "NAME"}, {"1", "n1"}, {"2", "n2"}}));
  EXPECT_EQ(FakeRows(file, "Data_2"), (TRows{{"ID", "NAME"}, {"3", "n3"}}));
  EXPECT_EQ(FakeRows(file, "A"), (TRows{{"keep A"}}));
  EXPECT_EQ(FakeRows(file, "B"), (TRows{{}, {}, {}, {"", "", "n:7"}}));
}

TEST_F(FakeFormat, AppendingStartsAfterTheCountedCellsNotAStaleDimension) {
  const std::string file = Dir + "/book.xlsx";
  TFakeSheet data{"Data", {{0, 0, false, "ID"}, {1, 0, false, "NAME"}, {0, 1, true, "1"}, {0, 2, true, "2"}}};
  data.StoredLastRow = 0; // the file claims one row
  WriteFakeBook(file, {data, {"Other", {{0, 0, false, "x"}}}});
  auto options = Options("Data", 0, "");
  RunExport(*options, file, Numbers(2, 3));
  EXPECT_EQ(FakeRows(file, "Data"), (TRows{{"ID", "NAME"}, {"n:1"}, {"n:2"}, {"3", "n3"}, {"4", "n4"}}));
  EXPECT_EQ(FakeSheetNames(file), (std::vector<std::string>{"Data", "Other"}));

  // A sheet that is not there yet is added after the last sheet, with its header.
  auto other = Options("New", 0, "Append");
  RunExport(*other, file, Numbers(1));
  EXPECT_EQ(FakeSheetNames(file), (std::vector<std::string>{"Data", "Other", "New"}));
  EXPECT_EQ(FakeRows(file, "New"), (TRows{{"ID", "NAME"}, {"1", "n1"}}));

  // A sheet already full continues on a continuation sheet, never beyond the limit.
  auto full = Options("Data", 5, "Append");
  RunExport(*full, file, Numbers(1, 5));
  EXPECT_EQ(FakeRows(file, "Data").size(), 5u);
  EXPECT_EQ(FakeRows(file, "Data_2"), (TRows{{"ID", "NAME"}, {"5", "n5"}}));

  // The next append keeps what the continuation sheet holds and goes on after it.
  auto more = Options("Data", 3, "Append");
  RunExport(*more, file, Numbers(2, 6));
  EXPECT_EQ(FakeRows(file, "Data").size(), 5u);
  EXPECT_EQ(FakeRows(file, "Data_2"), (TRows{{"ID", "NAME"}, {"5", "n5"}, {"6", "n6"}}));
  EXPECT_EQ(FakeRows(file, "Data_3"), (TRows{{"ID", "NAME"}, {"7", "n7"}}));
  EXPECT_EQ(FakeSheetNames(file), (std::vector<std::string>{"Data", "Other", "New", "Data_2", "Data_3"}));
}

TEST_F(FakeFormat, ValuesBecomeTypedCellsWithoutLosingAnything) {
  TExportData data{{"NUM", "BIG", "DEC", "TXT"},
                   {TFieldType::ftFloat, TFieldType::ftLargeint, TFieldType::ftBCD, TFieldType::ftString},
                   {
                       {"12.5", "9007199254740993", "1.500000000000000", "12"},
                       {"abc", "123456789012345", "12345678901234.56", "x"},
                       {"", "", "", ""},
                       {"nan", "-12", "0.000000000000000001", " "},
                       {"1e400", "1234567890123456", "-0012345678901234.5", "y"},
                   }};
  auto options = Options("T", 0);
  RunExport(*options, Dir + "/t.xlsx", data);
  EXPECT_EQ(FakeRows(Dir + "/t.xlsx", "T"),
            (TRows{{"NUM", "BIG", "DEC", "TXT"},
                   // more than 15 significant digits stay text; padding zeros of a fraction do not count
                   {"n:12.5", "9007199254740993", "n:1.5", "12"},
                   // an unparsable number is kept as text
                   {"abc", "n:123456789012345", "12345678901234.56", "x"},
                   {}, // empty values (NULL) leave the cells empty
                   {"nan", "n:-12", "n:1E-18", " "},
                   {"1e400", "1234567890123456", "n:-12345678901234.5", "y"}}));
}

// A number the reader hands over as a number makes the very cell its text
// makes: in number columns, in exact ones (past 15 digits, or a double, the
// text decides), in text columns and without known types; across a sheet
// break too.
TEST_F(FakeFormat, NumbersHandedOverMakeTheCellsOfTheirTexts) {
  const std::vector<std::string> values = {"12.5", "-0", "0.1", "1e+20", "-1.25e-05", "42", "999999999999999",
                                           "-999999999999999", "1000000000000000", "7", "1.5e+300", "-3"};
  for (bool typed : {true, false}) {
    TExportData data{{"F", "L", "D", "I", "S"}, {}, {}};
    if (typed)
      data.Types = {TFieldType::ftFloat, TFieldType::ftLargeint, TFieldType::ftBCD, TFieldType::ftInteger,
                    TFieldType::ftString};
    for (std::size_t r = 0; r < values.size(); ++r) {
      std::vector<std::string> row;
      for (std::size_t c = 0; c < 5; ++c) row.push_back(values[(r + c) % values.size()]);
      data.Rows.push_back(row);
    }
    SCOPED_TRACE(typed ? "typed" : "untyped");
    auto asTexts = Options("T", 5);
    RunExport(*asTexts, Dir + "/texts.xlsx", data);
    auto asNumbers = Options("T", 5);
    RunExport(*asNumbers, Dir + "/numbers.xlsx", data, true);
    for (const char* sheet : {"T", "T_2", "T_3"})
      EXPECT_EQ(FakeRows(Dir + "/numbers.xlsx", sheet), FakeRows(Dir + "/texts.xlsx", sheet)) << sheet;
    if (typed) {
      EXPECT_EQ(FakeRows(Dir + "/numbers.xlsx", "T")[1][0], "n:12.5");
    }
  }
}

TEST_F(FakeFormat, LongTextsAreCutWithOneNoticePerColumn) {
  const std::string longText(40000, 'x');
  TExportData data{{"A", "B"}, {}, {{longText, "short"}, {longText, longText}}};
  auto options = Options("T", 0);
  const std::vector<std::string> notices = RunExport(*options, Dir + "/t.xlsx", data);
  const TRows rows = FakeRows(Dir + "/t.xlsx", "T");
  EXPECT_EQ(rows[1][0].size(), 32767u);
  EXPECT_EQ(rows[2][1].size(), 32767u);
  EXPECT_EQ(notices, (std::vector<std::string>{
                         "Texts longer than 32767 characters were cut in column \"A\" (first at sheet \"T\", row 2).",
                         "Texts longer than 32767 characters were cut in column \"B\" (first at sheet \"T\", row 3)."}));
}

// The options' writer, started on their file, its notices collected.
TDirectExcelWriter& StartedWriter(TExcelExportOptions& options, std::vector<std::string>& notices) {
  options.CreateDataWriter();
  TDirectExcelWriter& writer = *options.ExcelWriter();
  writer.SetFileName(options.FileName);
  options.ConfigDataWriter();
  writer.OnNotify = [&notices](const std::string& text) { notices.push_back(text); };
  writer.BeforeWork();
  return writer;
}

// The workbook component's warnings reach the run as notices (and so its
// log); its errors still raise.
TEST_F(FakeFormat, WarningsOfTheWorkbookBecomeNoticesOfTheRun) {
  auto options = Options("S", 0);
  options->FileName = Dir + "/w.xlsx";
  std::vector<std::string> notices;
  TDirectExcelWriter& writer = StartedWriter(*options, notices);
  TXLSBook& book = *writer.Book();
  book.Insert(1, 1);
  const std::string before = book.GetItems(1)->GetName();
  book.GetItems(1)->SetName("S"); // a name the workbook already has is refused
  EXPECT_EQ(book.GetItems(1)->GetName(), before);
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].substr(0, 6), "W3003:") << notices[0];
  EXPECT_NE(notices[0].find("S"), std::string::npos) << notices[0];
  EXPECT_THROW(book.Errors().Error("S", 3003), Exception);
  EXPECT_EQ(notices.size(), 1u);
}

// A text formula in a workbook written as XLS that the formula encoder
// cannot take goes out as its value, and the run is told so for the sheet,
// with the encoder's reason.
TEST_F(FakeFormat, FormulasWrittenAsValuesIntoAnXlsFileAreANoticeOfTheRun) {
  auto options = Options("S", 0);
  options->FileName = Dir + "/f.xls";
  std::vector<std::string> notices;
  TDirectExcelWriter& writer = StartedWriter(*options, notices);
  TXLSWorksheet& sheet = *writer.Book()->GetItems(0);
  TXLSFormulaHelper& f = sheet.Cells().FormulaHelper();
  for (const char* text : {"2*3", "NOSUCHFUNCTION(2)"}) {
    f.Clear();
    f.Col = text[0] == '2' ? 1 : 2;
    f.Row = 5;
    f.SetFormulaText(text);
    f.SetFloatResult(6);
    sheet.Cells().StoreFormula();
  }
  const std::string name = sheet.GetName();  // the book goes with the save
  writer.AfterWork();
  ASSERT_EQ(notices.size(), 1u);
  const std::string told = "W2005: Formulas written as their values, the formula encoder could not take them: 1 in sheet \"" +
                           name + "\", the first at C6: ";
  EXPECT_EQ(notices[0].substr(0, told.size()), told) << notices[0];
  EXPECT_NE(notices[0].find("NOSUCHFUNCTION"), std::string::npos) << notices[0];
}

TEST_F(FakeFormat, RecordsPerSheetFollowTheFormHeldAfterOpening) {
  struct {
    const char* Name;
    int Limit, Expected;
  } cases[] = {
      {"a.xlsx", 0, 1048576},   {"b.XLSX", 0, 1048576},   {"c.xlsx", 2000000, 1048576},
      {"d.xls", 0, 65536},      {"e.xls", 100000, 65536}, {"f.", -5, 65536},
      {"g.xlsx", 1, 2},         {"h.xls", 1000, 1000},
  };
  for (const auto& c : cases) {
    auto options = Options("S", c.Limit);
    options->FileName = Dir + "/" + c.Name;
    options->CreateDataWriter();
    TDirectExcelWriter& writer = *options->ExcelWriter();
    writer.SetFileName(options->FileName);
    options->ConfigDataWriter();
    writer.BeforeWork();
    EXPECT_EQ(writer.RecordsPerSheet(), c.Expected) << c.Name;
  }
  // An existing XLSX-form file whose name suggests XLS is held, and limited, as XLSX.
  WriteFakeBook(Dir + "/x.dat", {{"S", {}}});
  auto options = Options("S", 0);
  options->CreateDataWriter();
  TDirectExcelWriter& writer = *options->ExcelWriter();
  writer.SetFileName(Dir + "/x.dat");
  options->ConfigDataWriter();
  writer.FieldNames.assign(300, "F");
  writer.BeforeWork();
  EXPECT_EQ(writer.RecordsPerSheet(), 1048576);
}

TEST_F(FakeFormat, TheXlsColumnLimitIsCheckedAgainstTheHeldForm) {
  struct {
    const char* Name;
    int Fields;
    bool Fails;
  } cases[] = {{"a.xls", 255, false}, {"b.xls", 256, true}, {"c.XLS", 300, true}, {"d.xlsx", 300, false},
               {"e.XLSX", 300, false}, {"f.", 256, true}};
  for (const auto& c : cases) {
    auto options = Options("S", 0);
    options->CreateDataWriter();
    TDirectExcelWriter& writer = *options->ExcelWriter();
    writer.SetFileName(Dir + "/" + c.Name);
    options->ConfigDataWriter();
    writer.FieldNames.assign(static_cast<std::size_t>(c.Fields), "F");
    EXPECT_EQ(ErrorOf([&] { writer.BeforeWork(); }),
              c.Fails ? "Field count is more then Xls file max column count 255, please try Xlsx (Excel 2007) format."
                      : "(no error)")
        << c.Name;
    EXPECT_FALSE(UFileUtil::FileExists(Dir + "/" + c.Name)) << c.Name;
  }
  auto options = Options("S", 0);
  options->CreateDataWriter();
  options->ExcelWriter()->SetFileName(Dir + "/m.xlsb");
  EXPECT_EQ(ErrorOf([&] { options->ExcelWriter()->BeforeWork(); }),
            "Can not write \"" + Dir + "/m.xlsb\": Excel binary workbooks (.xlsb) are not supported, please use .xlsx or .xls.");
}

TEST_F(FakeFormat, BackupIsMovedOrCopiedAndAFailedBackupStopsBeforeTheFile) {
  const std::string file = Dir + "/book.xlsx";
  WriteFakeBook(Dir + "/book.xlsx.bak", {{"Older", {}}});
  WriteFakeBook(file, {{"Keep", {{0, 0, false, "k"}}}});
  const std::string original = Bytes(file);

  // Update in place: the backup is a copy and the other sheets stay.
  auto update = Options("Data", 0);
  RunExport(*update, file, Numbers(1));
  EXPECT_EQ(Bytes(file + ".bak"), original);
  EXPECT_EQ(FakeSheetNames(file), (std::vector<std::string>{"Keep", "Data"}));

  // Replace the file: the old file is kept as the backup, the run writes a new workbook.
  const std::string second = Bytes(file);
  auto replace = Options("Data", 0);
  replace->ReplaceExistFile = true;
  RunExport(*replace, file, Numbers(1));
  EXPECT_EQ(Bytes(file + ".bak"), second);
  EXPECT_EQ(FakeSheetNames(file), std::vector<std::string>{"Data"});

  // A backup that cannot be made (a folder holds its name) stops the item
  // before the destination is touched.
  const std::string third = Bytes(file);
  ASSERT_EQ(std::remove((file + ".bak").c_str()), 0);
  ASSERT_EQ(::mkdir((file + ".bak").c_str(), 0700), 0);
  ASSERT_EQ(::mkdir((file + ".bak/x").c_str(), 0700), 0);
  for (bool replaceFile : {false, true}) {
    auto failing = Options("Data", 0);
    failing->ReplaceExistFile = replaceFile;
    EXPECT_NE(ErrorOf([&] { RunExport(*failing, file, Numbers(1)); }).find("Can not back up \"" + file + "\""),
              std::string::npos);
    EXPECT_EQ(Bytes(file), third);
  }
}

// Replacing the file keeps the previous workbook at its name until the new
// one replaces it: a run that stops before writing leaves it as it was. The
// new workbook and the backup keep the permissions of the one they replace.
TEST_F(FakeFormat, AReplacedWorkbookStaysUntilTheNewOneIsWrittenAndKeepsItsPermissions) {
  const mode_t old = ::umask(022);
  const auto mode = [](const std::string& file) {
    struct stat st {};
    return ::stat(file.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
  };
  const std::string file = Dir + "/book.xlsx";
  for (const bool replaceFile : {true, false}) {
    SCOPED_TRACE(replaceFile ? "replace the file" : "update the workbook");
    WriteFakeBook(file, {{"Keep", {{0, 0, false, "k"}}}});
    ASSERT_EQ(::chmod(file.c_str(), 0600), 0);
    const std::string original = Bytes(file);
    {
      // As the engine runs an item until a fetch error stops it.
      auto stopped = Options("Data", 0);
      stopped->ReplaceExistFile = replaceFile;
      stopped->FileName = file;
      stopped->CreateDataWriter();
      TDirectExcelWriter& writer = *stopped->ExcelWriter();
      writer.SetFileName(file);
      stopped->TableStruct().FieldNames.Assign({"ID"});
      stopped->ConfigDataWriter();
      writer.BeforeWork();
      writer.SetValue(0, "1");
      writer.Write();
    }
    EXPECT_TRUE(Bytes(file) == original);
    EXPECT_EQ(mode(file), 0600u);

    auto run = Options("Data", 0);
    run->ReplaceExistFile = replaceFile;
    RunExport(*run, file, Numbers(2));
    EXPECT_EQ(FakeSheetNames(file), replaceFile ? std::vector<std::string>{"Data"}
                                                : (std::vector<std::string>{"Keep", "Data"}));
    EXPECT_TRUE(Bytes(file + ".bak") == original);
    EXPECT_EQ(mode(file), 0600u);
    EXPECT_EQ(mode(file + ".bak"), 0600u);
  }
  ::umask(old);
}

TEST_F(FakeFormat, TheBackupUsesTheNameWithDatePlaceholdersFilled) {
  auto first = Options("Data", 0);
  const std::string pattern = Dir + "/day_#yyyy#.xlsx";
  RunExport(*first, pattern, Numbers(1));
  const std::string actual = first->ExcelWriter()->ActualFileName;
  ASSERT_NE(actual, pattern);
  ASSERT_TRUE(UFileUtil::FileExists(actual));
  const std::string before = Bytes(actual);
  auto second = Options("Data", 0);
  RunExport(*second, pattern, Numbers(1, 2));
  EXPECT_EQ(Bytes(actual + ".bak"), before);
}

namespace {
// A workbook with sheet Data: a header and three rows, an autofilter over
// filterRef with its sort state over sortRef and the sheet's hidden name of
// the filter range.
std::string FilteredBook(const std::string& filterRef, const std::string& sortRef, const std::string& nameRange) {
  const std::string main = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
  std::string rows;
  for (int r = 1; r <= 4; ++r)
    rows += "<row r=\"" + std::to_string(r) + "\"><c r=\"A" + std::to_string(r) + "\"><v>" + std::to_string(r) +
            "</v></c><c r=\"B" + std::to_string(r) + "\"><v>" + std::to_string(10 * r) + "</v></c></row>";
  const std::string sortColumn = "B" + sortRef.substr(1, sortRef.find(':') - 1) + ":" + sortRef.substr(sortRef.find(':') + 1);
  return ZipOf({{"[Content_Types].xml",
                 "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                 "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
                 "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
                 "</Types>"},
                {"_rels/.rels", Rels(Rel("rId1", OfficeRel + "officeDocument", "xl/workbook.xml"))},
                {"xl/workbook.xml", "<workbook xmlns=\"" + main + "\" xmlns:r=\"" + OfficeRel.substr(0, OfficeRel.size() - 1) +
                                        "\"><sheets><sheet name=\"Data\" sheetId=\"1\" r:id=\"rId1\"/></sheets><definedNames>"
                                        "<definedName name=\"_xlnm._FilterDatabase\" localSheetId=\"0\" hidden=\"1\">Data!" +
                                        nameRange + "</definedName></definedNames></workbook>"},
                {"xl/_rels/workbook.xml.rels", Rels(Rel("rId1", OfficeRel + "worksheet", "worksheets/sheet1.xml"))},
                {"xl/worksheets/sheet1.xml", "<worksheet xmlns=\"" + main + "\"><sheetData>" + rows +
                                                 "</sheetData><autoFilter ref=\"" + filterRef + "\"><filterColumn colId=\"1\">"
                                                 "<customFilters><customFilter operator=\"greaterThan\" val=\"5\"/></customFilters>"
                                                 "</filterColumn><sortState ref=\"" + sortRef + "\"><sortCondition descending=\"1\" "
                                                 "ref=\"" + sortColumn + "\"/></sortState></autoFilter></worksheet>"}});
}
} // namespace

// Rows appended below a filtered list come under its autofilter, as they do
// when rows are typed below the list in the spreadsheet program: a filter
// (with its sort state and the sheet's hidden name of its range) that ends on
// the sheet's last row takes in the appended rows; one that ends above it is
// left as it was.
TEST(ExcelWriterAppend, AnAutofilterEndingAtTheLastRowTakesInTheAppendedRows) {
  struct {
    const char* Filter;
    const char* Sort;
    const char* Name;
    const char* FilterAfter;
    const char* SortAfter;
    const char* NameAfter;
  } cases[] = {
      {"A1:B4", "A2:B4", "$A$1:$B$4", "A1:B6", "A2:B6", "$A$1:$B$6"},
      {"A1:B3", "A2:B3", "$A$1:$B$3", "A1:B3", "A2:B3", "$A$1:$B$3"},
  };
  const std::string dir = MakeTestDir("append-follows-filter");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Filter);
    const std::string file = dir + "/book.xlsx";
    ASSERT_EQ(UFileIO::ReplaceFileBytes(file, FilteredBook(c.Filter, c.Sort, c.Name)), 0);
    auto options = Options("Data", 0, "");
    RunExport(*options, file, Numbers(2, 5));
    const auto parts = TightParts(Bytes(file));
    const std::string sheet = parts.at("xl/worksheets/sheet1.xml");
    const std::string sort(c.SortAfter);
    const std::string sortColumn = "B" + sort.substr(1, sort.find(':') - 1) + ":" + sort.substr(sort.find(':') + 1);
    EXPECT_NE(sheet.find("<autoFilter ref=\"" + std::string(c.FilterAfter) + "\">"), std::string::npos) << sheet;
    EXPECT_NE(sheet.find("<sortState ref=\"" + sort + "\"><sortCondition descending=\"1\" ref=\"" + sortColumn + "\"/>"),
              std::string::npos) << sheet;
    EXPECT_NE(sheet.find("<customFilter operator=\"greaterThan\" val=\"5\"/>"), std::string::npos) << sheet;
    EXPECT_NE(parts.at("xl/workbook.xml").find(std::string("Data!") + c.NameAfter + "<"), std::string::npos)
        << parts.at("xl/workbook.xml");
    // The rows went below the four there were.
    EXPECT_NE(sheet.find("<row r=\"6\""), std::string::npos) << sheet;
  }
}

// Rows appended to a sheet whose name is a chart sheet's have no place to go:
// a chart sheet holds no cells. The export is refused before anything is
// written, in either form, and the file stays as it was.
TEST(ExcelWriterAppend, AppendingToAChartSheetsNameIsRefusedAndLeavesTheFile) {
  struct {
    const char* Fixture;
    const char* Sheet;
  } cases[] = {
      {"fixtures/workbooks/xlsxwriter-features.xlsx", "Chart1"},
      {"fixtures/workbooks/xlsxwriter-features.xlsx", "CHART1"},
      {"xls/features/chartsheet-features.xls", "ChartSheet"},
  };
  const std::string dir = MakeTestDir("append-chart-sheet");
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Fixture) + " " + c.Sheet);
    const std::string original = Bytes(std::string(STROVIX_TEST_DATA) + "/" + c.Fixture);
    ASSERT_FALSE(original.empty());
    const std::string file = dir + "/book" + UFileUtil::ExtractFileExt(c.Fixture);
    ASSERT_EQ(UFileIO::ReplaceFileBytes(file, original), 0);
    auto options = Options(c.Sheet, 0, "");
    EXPECT_EQ(ErrorOf([&] { RunExport(*options, file, Numbers(2)); }),
              "Sheet name \"" + std::string(c.Sheet) + "\" allready exists");
    EXPECT_TRUE(Bytes(file) == original);
  }
}

// Validations and conditional formats a sheet holds only in its extension
// list (a drop-down list taking its items from another sheet, as Excel writes
// it) are written back as read by exports appending to that sheet or to
// another, and by one replacing another sheet; replacing the sheet itself
// drops them with its cells.
TEST(ExcelWriterAppend, ExtensionListEntriesOfASheetAreWrittenBackAsRead) {
  const std::string fixture = std::string(STROVIX_TEST_DATA) + "/xlsx/x14-extensions.xlsx";
  const auto entries = [](const std::string& file) {
    return CommandOutput("/usr/bin/python3 '" EXCEL_TEST_DIR "/ext_entries.py' '" + file + "' 2>&1");
  };
  const std::string before = entries(fixture);
  ASSERT_NE(before.find("Data|"), std::string::npos) << before;
  ASSERT_NE(before.find("}dataValidations count=\"1\">"), std::string::npos) << before;
  ASSERT_NE(before.find("}conditionalFormattings>"), std::string::npos) << before;
  ASSERT_NE(before.find("\nopenpyxl|Data,Lists\n"), std::string::npos) << before;
  const std::string data = before.substr(0, before.find("openpyxl|"));
  struct {
    const char* Sheet;
    const char* SaveType;
    const char* Sheets;
    bool Kept;
  } cases[] = {
      {"Data", "", "Data,Lists", true},
      {"Lists", "", "Data,Lists", true},
      {"New", "", "Data,Lists,New", true},
      {"Lists", "Replace", "Data,Lists", true},
      {"Data", "Replace", "Data,Lists", false},
  };
  const std::string dir = MakeTestDir("ext-entries");
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Sheet) + " " + c.SaveType);
    const std::string file = dir + "/book.xlsx";
    ASSERT_EQ(UFileIO::ReplaceFileBytes(file, Bytes(fixture)), 0);
    auto options = Options(c.Sheet, 0, c.SaveType);
    RunExport(*options, file, Numbers(2));
    EXPECT_EQ(entries(file), (c.Kept ? data : std::string()) + "openpyxl|" + c.Sheets + "\n");
  }
}

// A small workbook whose thousands of sheets all lead to one part would be
// read, held and written once per sheet when appended to (minutes, gigabytes
// and a file of a thousand times its size): the export is refused before
// anything is written, with a message that names the workbook, and the file
// stays as it was.
TEST(ExcelWriterAppend, AWorkbookWhoseSheetsShareOnePartIsRefusedAndLeftAsItWas) {
  const std::string original = Bytes(std::string(STROVIX_TEST_DATA) + "/xlsx/shared-sheet-part.xlsx");
  ASSERT_FALSE(original.empty());
  const std::string dir = MakeTestDir("append-shared-part");
  const std::string file = dir + "/book.xlsx";
  ASSERT_EQ(UFileIO::ReplaceFileBytes(file, original), 0);
  auto options = Options("New", 0, "");
  EXPECT_EQ(ErrorOf([&] { RunExport(*options, file, Numbers(2)); }),
            "The sheets \"Sheet1\" and \"Sheet2\" of \"" + file +
                "\" share the part \"xl/worksheets/sheet1.xml\": each sheet needs a part of its own");
  EXPECT_TRUE(Bytes(file) == original);
}

namespace {
std::string Joined(const std::vector<std::string>& lines) {
  std::string all;
  for (const std::string& line : lines) all += line + "\n";
  return all;
}
} // namespace

// What another user plants in a shared sticky folder neither stops a save of
// our own workbook nor makes it cost what the planted file claims. A file at
// the backup's name, which we may not remove, is found before the first row:
// the workbook is saved without a backup, which the run says, and the
// planted file stays. A "workbook" of another user that claims a gigabyte of
// nothing behind a package's or a compound file's signature is refused at
// once, naming it, on the road that replaces it (its backup would be a copy)
// and on the one that adds to it, with nothing made beside it and no more
// than a few megabytes taken.
TEST_F(FakeFormat, WhatAnotherUserPlantsNeitherStopsNorBloatsASave) {
  const TSecondUser victim("strovix-victim");
  const TSecondUser planter("strovix-planter");
  const std::string shared = SharedStickyFolder();

  // The victim's run (not root, which may remove anything).
  const std::string book = shared + "/book.xlsx";
  WriteFakeBook(book, {{"Keep", {{0, 0, false, "k"}}}});
  ASSERT_EQ(::chown(book.c_str(), victim.Uid(), victim.Uid()), 0);
  WriteFakeBook(book + ".bak", {{"Planted", {}}});
  ASSERT_EQ(::chown((book + ".bak").c_str(), planter.Uid(), planter.Uid()), 0);
  const std::string planted = Bytes(book + ".bak");
  for (const bool replace : {true, false}) {
    SCOPED_TRACE(replace ? "replaced" : "added to");
    const std::string said = InBoundedChild(60, uint64_t{512} << 20, [&] {
      if (::setgid(victim.Uid()) != 0 || ::setuid(victim.Uid()) != 0) return std::string("(not the victim)");
      auto options = Options("Data", 0);
      options->ReplaceExistFile = replace;
      try {
        return Joined(RunExport(*options, book, Numbers(2)));
      } catch (const std::exception& e) {
        return std::string("failed: ") + e.what();
      }
    });
    EXPECT_NE(said.find("\"" + book + "\" is saved without a backup: \"" + book + ".bak\" can not be replaced"),
              std::string::npos)
        << said;
    EXPECT_EQ(FakeRows(book, "Data"), (std::vector<std::vector<std::string>>{{"ID", "NAME"}, {"1", "n1"}, {"2", "n2"}}));
    EXPECT_EQ(Bytes(book + ".bak"), planted);
  }

  // Root's runs over another user's sparse file.
  const struct {
    const char* Name;
    std::string Head;
  } heads[] = {
      {"package", std::string("PK\x03\x04\n", 5)},
      {"compound file", std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(22, '\0') +
                            std::string("\x09\x00\x06\x00", 4) + std::string(10, '\0') + std::string("\x01\x00\x00\x00", 4)},
      {"BIFF stream", std::string("\x09\x08\x10\x00\x00\x06\x05\x00", 8)},
  };
  for (const auto& head : heads) {
    for (const bool replace : {true, false}) {
      SCOPED_TRACE(std::string(head.Name) + (replace ? ", replaced" : ", added to"));
      const std::string claims = shared + "/claims " + head.Name + (replace ? " r" : " a") + ".xlsx";
      ASSERT_EQ(UFileIO::ReplaceFileBytes(claims, head.Head), 0);
      ASSERT_EQ(::truncate(claims.c_str(), off_t{1} << 30), 0);
      ASSERT_EQ(::chown(claims.c_str(), planter.Uid(), planter.Uid()), 0);
      const std::string said = InBoundedChild(60, uint64_t{64} << 20, [&] {
        auto options = Options("Data", 0);
        options->ReplaceExistFile = replace;
        try {
          RunExport(*options, claims, Numbers(2));
          return std::string("saved");
        } catch (const std::exception& e) {
          return std::string(e.what());
        }
      });
      EXPECT_NE(said.find("\"" + claims + "\" is not an XLSX or XLS workbook"), std::string::npos) << said;
      EXPECT_FALSE(std::filesystem::exists(claims + ".bak"));
      struct stat st {};
      ASSERT_EQ(::stat(claims.c_str(), &st), 0);
      EXPECT_EQ(st.st_size, off_t{1} << 30);
      EXPECT_EQ(st.st_uid, planter.Uid());
    }
  }
  std::filesystem::remove_all(shared);
}
