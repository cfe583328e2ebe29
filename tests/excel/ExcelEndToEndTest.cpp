// Exports through the engine into real XLS and XLSX files, checked by outside
// readers (xlrd, openpyxl).
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <thread>

#include "EnvOverride.h"
#include "ExcelFixture.h"
#include "SessionFixture.h"
#include "TestSupport.h"
#include "UConvertSessionExecutor.h"
#include "UConvertTypeOptions.h"
#include "UCoreHooks.h"
#include "UDestSetOptions.h"
#include "UExcelDestSetContainOptions.h"
#include "UExcelExportOptions.h"
#include "UFileIO.h"
#include "UFileItemMapDestColumnOptions.h"
#include "UFileUtil.h"
#include "UItemMapOptions.h"
#include "UOutputer.h"
#include "URttiUtil.h"
#include "UUnicode.h"
#include "XLSBook.h"
#include "WbDataSST.h"
#include "XLSRowsAhead.h"
#include "../xlsx/XlsxTestSupport.h"

using TRows = std::vector<std::vector<std::string>>;

// Memory tables with field types, as a database source reports them.
std::map<std::string, std::map<std::string, TFieldType>>& MemTypes() {
  static std::map<std::string, std::map<std::string, TFieldType>> types;
  return types;
}

class TTypedSourceOptions : public TMemSourceOptions {
public:
  void InitTableStruct() override {
    TMemSourceOptions::InitTableStruct();
    // As a database table names its structure.
    TableStruct().TableName = ItemName;
    for (const auto& [column, type] : MemTypes()[ItemName]) TableStruct().FieldTypes[column] = type;
  }
};

namespace {
class TExcelSessionFactory : public TTestSessionFactory {
public:
  void RegisterTypeClasses() override {
    TTestSessionFactory::RegisterTypeClasses();
    TRttiUtil::RegisterClass<TTypedSourceOptions>();
    RegisterSourceTypeClass("Typed", "SourceOptions", "TypedSourceOptions");
    RegisterSourceTypeClass("Typed", "SourceSetChoiceOptions", "MemChoiceOptions");
    RegisterDestTypeClass("Excel", "DestOptions", "FileDestOptions");
    RegisterDestTypeClass("Excel", "FileExportOptions", "ExcelExportOptions");
    RegisterDestTypeClass("Excel", "DestSetContainOptions", "ExcelDestSetContainOptions");
  }
  std::unique_ptr<TItemMapDestColumnOptions> NewItemMapDestColumnOptions(const std::string& destType) override {
    if (destType.rfind("Excel", 0) == 0) return std::make_unique<TFileItemMapDestColumnOptions>();
    return TTestSessionFactory::NewItemMapDestColumnOptions(destType);
  }
};

struct TNoBatch : TBatchOutputer {
  void LocateItem(const std::string&) override {}
  void SetItemResult(TItemResult result) override { Results.push_back(ItemResultText(result)); }
  void SetItemRecords(int) override {}
  void SetItemDestName(const std::string&) override {}
  void ResetBatch() override {}
  void SetBatchItemCount(int) override {}
  void SetBatchTotal(int) override {}
  void ShowBatchNotice(const std::string&) override {}
  std::vector<std::string> Results;
};

// One session of the engine: one table into one workbook, or many tables into
// a folder or one workbook.
struct TExcelRun {
  TExcelRun(const std::string& convertType, const std::vector<std::string>& tables, const std::string& dir) : Dir(dir) {
    Factory->AfterConstruction();
    ConvertSessionObjectFactory = Factory.get();
    Session = Factory->NewSession(TConvertTypeOptions::CreateFromConvertType(convertType));
    if (auto* set = dynamic_cast<TNItemSourceSetOptions*>(&Session->SourceSetOptions())) {
      dynamic_cast<TMemChoiceOptions&>(set->ChoiceOptions()).Tables = tables;
      if (auto* map = dynamic_cast<TNToNItemMapOptions*>(&Session->ItemMapOptions()))
        map->SourceColumnOptions().SetItemNames(tables);
    } else {
      Session->SourceSetOptions().SourceOptions().SetSourceItem(tables.front());
    }
    Outputer.SetLogFile(Dir + "/run.log");
    Executor.SetSession(Session.get());
    Executor.SetOutputer(&Outputer);
    Executor.SetBatchOutputer(&Batch);
  }
  ~TExcelRun() {
    Session.reset();
    ConvertSessionObjectFactory = nullptr;
  }
  TFileDestOptions& Dest() { return dynamic_cast<TFileDestOptions&>(Session->DestSetOptions().DestOptions()); }
  TExcelExportOptions& Excel() { return dynamic_cast<TExcelExportOptions&>(Dest().ExportOptions()); }
  TExcelDestSetContainOptions& Container() {
    return dynamic_cast<TExcelDestSetContainOptions&>(
        dynamic_cast<TNItemDestSetOptions&>(Session->DestSetOptions()).ContainOptions());
  }
  bool Run() { return Executor.Execute(); }

  std::string Dir;
  std::unique_ptr<TExcelSessionFactory> Factory = std::make_unique<TExcelSessionFactory>();
  std::unique_ptr<TConvertSession> Session;
  TLogConvertOutputer Outputer;
  TNoBatch Batch;
  TConvertSessionExecutor Executor;
};

// The typed table exported into an existing file's sheet: "append" adds
// rows to it, any other edit replaces the sheet. True when the run and its
// one item succeed.
::testing::AssertionResult ExportTypedInto(const std::string& dir, const std::string& file, const std::string& sheet,
                                           const std::string& edit) {
  TExcelRun run("TypedToExcel", {"TYPED"}, dir);
  run.Dest().DestFileOptions().DestFile = file;
  run.Excel().SheetName = sheet;
  run.Excel().SaveType = edit == "append" ? "" : "Replace";
  run.Excel().RecordLimit = 0;
  if (!run.Run()) return ::testing::AssertionFailure() << "the export into " << file << " failed";
  if (run.Batch.Results != std::vector<std::string>{"Success"})
    return ::testing::AssertionFailure() << "the item did not succeed: " << ::testing::PrintToString(run.Batch.Results);
  return ::testing::AssertionSuccess();
}

// A workbook as the outside reader sees it.
struct TBookView {
  std::vector<std::string> Sheets, Names, Parts;
  std::map<std::string, TRows> Cells; // sheet -> rows of "n:.."/"s:.." ("" for empty)
  std::string Error;
};

std::vector<std::string> SplitBar(const std::string& line) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (;;) {
    const std::size_t bar = line.find('|', start);
    out.push_back(line.substr(start, bar - start));
    if (bar == std::string::npos) break;
    start = bar + 1;
  }
  return out;
}

TBookView Dump(const std::string& file) {
  TBookView view;
  std::istringstream in(CommandOutput("/usr/bin/python3 -W ignore '" EXCEL_TEST_DIR "/book_dump.py' '" + file + "' 2>&1"));
  std::string line;
  while (std::getline(in, line)) {
    std::vector<std::string> f = SplitBar(line);
    auto rest = [&] { return std::vector<std::string>(f.begin() + 1, f.end()); };
    if (f[0] == "sheets") view.Sheets = rest();
    else if (f[0] == "names") view.Names = rest();
    else if (f[0] == "parts") view.Parts = rest();
    else if (f[0] == "cell" && f.size() >= 5) {
      TRows& rows = view.Cells[f[1]];
      const std::size_t r = std::stoul(f[2]), c = std::stoul(f[3]);
      if (rows.size() <= r) rows.resize(r + 1);
      if (rows[r].size() <= c) rows[r].resize(c + 1);
      std::string value = f[4];
      for (std::size_t i = 5; i < f.size(); ++i) value += "|" + f[i];
      rows[r][c] = value;
    } else view.Error += line + "\n";
  }
  return view;
}

// The workbook's own defined names; the built-in ones (print areas, filter
// ranges) are the format layer's to carry and are checked there.
std::vector<std::string> UserNames(const std::vector<std::string>& names) {
  std::vector<std::string> user;
  for (const std::string& n : names) {
    const std::string bare = n.rfind("_xlnm.", 0) == 0 ? n.substr(6) : n;
    if (bare.empty() || bare == "Print_Titles" || bare == "Print_Area" || bare == "Sheet_Title" ||
        bare == "_FilterDatabase")
      continue;
    user.push_back(n);
  }
  return user;
}

// How many parts of each folder a package holds, its properties left out.
// Comments parts count as one kind wherever they lie: the writer names them
// after their sheet, other producers put them into folders of their own.
std::map<std::string, int> PartKinds(const std::vector<std::string>& parts) {
  std::map<std::string, int> kinds;
  for (const std::string& part : parts) {
    if (part.rfind("docProps/", 0) == 0) continue;
    const std::string name = UFileUtil::ExtractFileName(part);
    if (name.rfind("comment", 0) == 0 && name.ends_with(".xml")) ++kinds["(comments)"];
    else ++kinds[UFileUtil::ExtractFilePath(part)];
  }
  return kinds;
}

std::string CopyFixture(const std::string& name, const std::string& target) {
  EXPECT_EQ(UFileIO::ReplaceFileBytes(target, Bytes(Fixture(name))), 0);
  return target;
}

#define REQUIRE_READERS()                                                                      \
  REQUIRE_TOOL("/usr/bin/python3 -c 'import xlrd, openpyxl'", "Python's xlrd and openpyxl")

bool HasXlsxWriter() { return static_cast<bool>(XLSBookFormats().WriteXLSXFile); }

// Five typed records: numbers, a NULL, a value that is no number, a BIGINT
// beyond a double and a text past the cell limit.
void MakeTypedTable(const std::string& name) {
  TMemTable t;
  t.Columns = {"ID", "AMOUNT", "NAME", "BIG", "NOTE"};
  t.Rows = {{"1", "10.5", "Ann", "42", "short"},
            {"2", "", "Bob", "9007199254740993", ""},
            {"3", "n/a", "", "-7", std::string(40000, 'z')},
            {"4", "1.25", "Dan", "", "x"},
            {"5", "-3", "Eve", "12345678901234567890", "y"}};
  MemTables()[name] = t;
  MemTypes()[name] = {{"ID", TFieldType::ftInteger}, {"AMOUNT", TFieldType::ftBCD}, {"NAME", TFieldType::ftString},
                      {"BIG", TFieldType::ftLargeint}, {"NOTE", TFieldType::ftString}};
}

const TRows TypedHeader = {{"s:ID", "s:AMOUNT", "s:NAME", "s:BIG", "s:NOTE"}};

void CheckNewWorkbook(const std::string& ext, std::string* written = nullptr) {
  const std::string dir = MakeTestDir("new-" + ext);
  MakeTypedTable("TYPED");
  TExcelRun run("TypedToExcel", {"TYPED"}, dir);
  const std::string file = dir + "/out/new." + ext;
  if (written) *written = file;
  run.Dest().DestFileOptions().DestFile = file;
  run.Excel().SheetName = "Data";
  run.Excel().SaveType = "Replace";
  run.Excel().RecordLimit = 3;
  ASSERT_TRUE(run.Run());
  EXPECT_EQ(run.Batch.Results, std::vector<std::string>{"Success"});
  const TBookView view = Dump(file);
  ASSERT_EQ(view.Error, "");
  EXPECT_EQ(view.Sheets, (std::vector<std::string>{"Data", "Data_2", "Data_3"}));
  const std::string cut = "s:" + std::string(32767, 'z');
  EXPECT_EQ(view.Cells.at("Data"), (TRows{TypedHeader[0],
                                         {"n:1", "n:10.5", "s:Ann", "n:42", "s:short"},
                                         {"n:2", "", "s:Bob", "s:9007199254740993"}}));
  EXPECT_EQ(view.Cells.at("Data_2"), (TRows{TypedHeader[0],
                                           {"n:3", "s:n/a", "", "n:-7", cut},
                                           {"n:4", "n:1.25", "s:Dan", "", "s:x"}}));
  EXPECT_EQ(view.Cells.at("Data_3"),
            (TRows{TypedHeader[0], {"n:5", "n:-3", "s:Eve", "s:12345678901234567890", "s:y"}}));
  // The cut is told in the run output.
  EXPECT_NE(Bytes(dir + "/run.log").find("Texts longer than 32767 characters were cut in column \"NOTE\""),
            std::string::npos);
}
} // namespace

TEST(ExcelEndToEnd, NewXlsWorkbookThroughTheEngine) {
  REQUIRE_READERS();
  CheckNewWorkbook("xls");
}

TEST(ExcelEndToEnd, NewXlsxWorkbookThroughTheEngine) {
  REQUIRE_READERS();
  ASSERT_TRUE(HasXlsxWriter());
  CheckNewWorkbook("xlsx");
}

// A record whose read fails in a middle column is given up after its first
// values were set; the record after it, with NULLs there, lands on the same
// row and must show nothing of it. Failures stand before a row of NULLs, on
// the last row of the first batch of rows written ahead (XLSX) and on the
// last record, which no record follows.
TEST(ExcelEndToEnd, ARecordGivenUpLeavesNoCellBehind) {
  REQUIRE_READERS();
  ASSERT_TRUE(HasXlsxWriter());
  // Record r: every third one has NULLs in B and C, every fifth one in D.
  constexpr int kRecords = 4199;
  const std::map<int, int> failing = {{11, 2}, {14, 3}, {4097, 2}, {kRecords, 2}}; // record -> column
  TMemTable t;
  t.Columns = {"A", "B", "C", "D"};
  TRows expected = {{"s:A", "s:B", "s:C", "s:D"}};
  for (int r = 1; r <= kRecords; ++r) {
    const std::string n = std::to_string(r);
    const bool nulls = r % 3 == 0;
    std::vector<std::string> row = {n, nulls ? "" : "b" + n, nulls ? "" : n + ".5", r % 5 == 0 ? "" : "d" + n};
    t.Rows.push_back(row);
    if (failing.count(r)) {
      t.FailCells.insert({r, failing.at(r)});
      continue;
    }
    std::vector<std::string> cells = {"n:" + row[0], row[1].empty() ? "" : "s:" + row[1],
                                      row[2].empty() ? "" : "n:" + row[2], row[3].empty() ? "" : "s:" + row[3]};
    while (cells.back().empty()) cells.pop_back();
    expected.push_back(cells);
  }
  // The rows the failures would have shared with the next record hold NULLs.
  for (const auto& [record, column] : failing) ASSERT_TRUE(record == kRecords || (record + 1) % 3 == 0) << record;
  ASSERT_EQ(expected.size(), 1u + kRecords - failing.size());
  MemTables()["HALF"] = t;
  MemTypes()["HALF"] = {{"A", TFieldType::ftInteger}, {"B", TFieldType::ftString}, {"C", TFieldType::ftFloat},
                        {"D", TFieldType::ftString}};
  for (const std::string ext : {"xls", "xlsx"}) {
    SCOPED_TRACE(ext);
    const std::string dir = MakeTestDir("given-up-" + ext);
    const std::string file = dir + "/half." + ext;
    TExcelRun run("TypedToExcel", {"HALF"}, dir);
    run.Dest().DestFileOptions().DestFile = file;
    run.Excel().SheetName = "Data";
    run.Excel().SaveType = "Replace";
    run.Excel().RecordLimit = 0;
    ASSERT_TRUE(run.Run());
    EXPECT_EQ(run.Batch.Results, std::vector<std::string>{"Partly"});
    EXPECT_EQ(run.Executor.Converter().Status().Errors, 4);
    const TBookView view = Dump(file);
    ASSERT_EQ(view.Error, "");
    ASSERT_EQ(view.Sheets, std::vector<std::string>{"Data"});
    const TRows& rows = view.Cells.at("Data");
    EXPECT_EQ(rows.size(), expected.size());
    for (std::size_t r = 0; r < std::min(rows.size(), expected.size()); ++r) ASSERT_EQ(rows[r], expected[r]) << "row " << r;
    // Our own reader finds no cell past the last record written either.
    TXLSBook book;
    book.SetFilename(file);
    book.Read();
    TXLSWorksheet* sheet = book.GetItems(0);
    sheet->CalcDimensions();
    EXPECT_EQ(sheet->GetLastRow(), static_cast<int>(expected.size()) - 1);
    // Record 4097 was given up on row 4095, which record 4098 then took.
    EXPECT_EQ(sheet->GetAsString(0, 4095), "4098");
    EXPECT_EQ(sheet->GetAsString(1, 4095), "");
    EXPECT_EQ(sheet->GetAsString(3, 4095), "d4098");
  }
}

// Rows written ahead that can not wait in the temporary folder are written
// by the save: the item succeeds, and the run's log tells it once for the
// two sheets that wanted the folder.
TEST(ExcelEndToEnd, RowsLeftToTheSaveAreToldOnceInTheRunLog) {
  ASSERT_TRUE(HasXlsxWriter());
  const std::string dir = MakeTestDir("rows-left-to-save");
  const int batch = TXLSRowsAhead::BatchRows;
  TMemTable t;
  t.Columns = {"ID", "NAME"};
  for (int i = 0; i < 2 * batch + 300; ++i) t.Rows.push_back({std::to_string(i), "name " + std::to_string(i % 13)});
  MemTables()["MANY"] = t;
  MemTypes()["MANY"] = {{"ID", TFieldType::ftInteger}, {"NAME", TFieldType::ftString}};
  const TEnvOverride tmp("TMPDIR", dir + "/missing");
  TExcelRun run("TypedToExcel", {"MANY"}, dir);
  run.Dest().DestFileOptions().DestFile = dir + "/out/many.xlsx";
  run.Excel().SheetName = "Data";
  run.Excel().SaveType = "Replace";
  run.Excel().RecordLimit = batch + 100;
  ASSERT_TRUE(run.Run());
  EXPECT_EQ(run.Batch.Results, std::vector<std::string>{"Success"});
  std::istringstream log(Bytes(dir + "/run.log"));
  std::vector<std::string> told;
  for (std::string line; std::getline(log, line);)
    if (line.find("Rows could not be written ahead") != std::string::npos) told.push_back(line);
  ASSERT_EQ(told.size(), 1u) << Bytes(dir + "/run.log");
  EXPECT_NE(told[0].find("No temporary folder"), std::string::npos) << told[0];
}

namespace {
// A tmpfs of its own for a test that needs a full disk, unmounted when the
// test ends. Tests run as root; a mount that fails is the test's failure.
struct TSmallDisk {
  explicit TSmallDisk(const std::string& path, const char* size = "size=1m") : Path(path) {
    std::filesystem::create_directories(path);
    Mounted = ::mount("tmpfs", path.c_str(), "tmpfs", 0, size) == 0;
    Error = Mounted ? 0 : errno;
  }
  ~TSmallDisk() {
    if (Mounted) ::umount2(Path.c_str(), MNT_DETACH);
  }
  // Takes the rest of the room with a file; false when the disk never filled.
  bool Fill() const {
    const int fd = ::open((Path + "/filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) return false;
    const std::string block(4096, 'f');
    int error = 0;
    for (;;) {
      const ssize_t n = ::write(fd, block.data(), block.size());
      if (n < 0) {
        error = errno;
        break;
      }
    }
    ::close(fd);
    return error == ENOSPC;
  }
  std::string Path;
  bool Mounted = false;
  int Error = 0;
};

// The typed table written into file's sheet "Data": the workbook a later run
// would replace. Its bytes.
std::string SeedWorkbook(const std::string& file, const std::string& dir) {
  TExcelRun seed("TypedToExcel", {"TYPED"}, dir);
  seed.Dest().DestFileOptions().DestFile = file;
  seed.Excel().SheetName = "Data";
  seed.Excel().SaveType = "Replace";
  EXPECT_TRUE(seed.Run());
  EXPECT_EQ(seed.Batch.Results, std::vector<std::string>{"Success"});
  return Bytes(file);
}

// A run of table into file's sheet "Data", replacing it, that a full disk
// ends: the item fails, no record goes to its bad file, and file keeps the
// bytes it had before. The run's log.
std::string RunEndedByAFullDisk(const std::string& table, const std::string& file, const std::string& dir,
                                int recordLimit, const std::string& before) {
  TExcelRun run("TypedToExcel", {table}, dir);
  run.Dest().DestFileOptions().DestFile = file;
  run.Excel().SheetName = "Data";
  run.Excel().ReplaceExistFile = true;
  run.Excel().RecordLimit = recordLimit;
  const std::string bad = dir + "/" + UUnicode::LowerCase(table) + "_bad.csv";
  dynamic_cast<TMemTableReader&>(run.Session->SourceSetOptions().SourceOptions().OriginReader()).BadFileName = bad;
  run.Run();
  EXPECT_EQ(run.Batch.Results, std::vector<std::string>{"Failed"});
  EXPECT_FALSE(std::filesystem::exists(bad)) << Bytes(bad).substr(0, 400);
  EXPECT_TRUE(Bytes(file) == before);
  return Bytes(dir + "/run.log");
}
} // namespace

// A full disk beside an XLS workbook: the sheet the export has filled cannot
// go to its spool. The item ends there as failed with the system's reason,
// instead of every later record failing into the bad file, and the workbook
// the run would have replaced is as it was.
TEST(ExcelEndToEnd, AFullDiskBesideAnXlsWorkbookEndsTheExportAtOnce) {
  const std::string dir = MakeTestDir("xls-full-disk");
  const TSmallDisk disk(dir + "/disk");
  ASSERT_TRUE(disk.Mounted) << "mount tmpfs: " << std::strerror(disk.Error);
  const std::string file = disk.Path + "/book.xls";
  MakeTypedTable("TYPED");
  const std::string before = SeedWorkbook(file, dir);
  ASSERT_GT(before.size(), 0u);
  TMemTable t;
  t.Columns = {"ID", "NAME"};
  for (int i = 0; i < 3000; ++i) t.Rows.push_back({std::to_string(i), "name " + std::to_string(i)});
  MemTables()["WIDE"] = t;
  MemTypes()["WIDE"] = {{"ID", TFieldType::ftInteger}, {"NAME", TFieldType::ftString}};
  ASSERT_TRUE(disk.Fill());
  // No record is given up into the bad file for the disk's sake.
  const std::string log = RunEndedByAFullDisk("WIDE", file, dir, 200, before);
  EXPECT_NE(log.find("No space left on device"), std::string::npos) << log;
  EXPECT_EQ(log.find("Maxinum error count"), std::string::npos) << log;
}

TEST(ExcelEndToEnd, AMacroEnabledNameKeepsItsPackageKind) {
  REQUIRE_READERS();
  REQUIRE_TOOL("unzip -v", "unzip");
  ASSERT_TRUE(HasXlsxWriter());
  std::string file;
  CheckNewWorkbook("XLSM", &file);
  const std::string types = CommandOutput("unzip -p '" + file + "' '[[]Content_Types].xml'");
  EXPECT_NE(types.find("application/vnd.ms-excel.sheet.macroEnabled.main+xml"), std::string::npos) << types;
  EXPECT_EQ(types.find("spreadsheetml.sheet.main+xml"), std::string::npos) << types;
}

// Into copies of workbooks other programs wrote: the sheet replaced in its
// place, rows appended, or the whole file replaced; everything else survives
// and the backup holds the file as it was.
TEST(ExcelEndToEnd, ExistingWorkbooksKeepWhatTheExportDoesNotTouch) {
  REQUIRE_READERS();
  ASSERT_TRUE(XLSBookFormats().ReadXLSX && HasXlsxWriter());
  MakeTypedTable("TYPED");
  struct {
    const char* Fixture;
    const char* Mode; // "sheet", "append", "file"
    const char* Sheet;
  } cases[] = {
      {"libreoffice-features.xls", "sheet", "Table"}, {"libreoffice-features.xls", "append", "Data"},
      {"libreoffice-features.xls", "file", "Data"},   {"gnumeric-biff8.xls", "sheet", "table"},
      {"sheetjs-biff8.xls", "append", "Second"},      {"xlwt-biff8.xls", "sheet", "New one"},
      {"openpyxl-features.xlsx", "sheet", "hidden"},   {"libreoffice-features.xlsx", "append", "Data"},
      {"xlsxwriter-features.xlsx", "sheet", "other sheet"}, {"sheetjs-xlsx.xlsx", "file", "Data"},
      {"gnumeric.xlsx", "append", "New one"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Fixture) + " " + c.Mode);
    const std::string dir = MakeTestDir("existing-" + std::to_string(n++));
    const std::string ext = UFileUtil::ExtractFileExt(c.Fixture);
    const std::string file = CopyFixture(c.Fixture, dir + "/book" + ext);
    const std::string mode = c.Mode;
    const TBookView before = Dump(file);
    ASSERT_EQ(before.Error, "");
    TExcelRun run("TypedToExcel", {"TYPED"}, dir);
    run.Dest().DestFileOptions().DestFile = file;
    run.Excel().SheetName = c.Sheet;
    run.Excel().SaveType = mode == "append" ? "" : "Replace";
    run.Excel().RecordLimit = 0;
    run.Excel().ReplaceExistFile = mode == "file";
    ASSERT_TRUE(run.Run());
    EXPECT_EQ(run.Batch.Results, std::vector<std::string>{"Success"});
    EXPECT_TRUE(Bytes(file + ".bak") == Bytes(Fixture(c.Fixture)));

    const TBookView after = Dump(file);
    ASSERT_EQ(after.Error, "");
    if (mode == "file") {
      EXPECT_EQ(after.Sheets, std::vector<std::string>{c.Sheet});
      EXPECT_EQ(after.Cells.at(c.Sheet).size(), 6u);
      continue;
    }
    // The sheet that matches the name (letter case aside), or none.
    std::string target;
    for (const std::string& s : before.Sheets)
      if (UUnicode::SameText(s, c.Sheet)) target = s;
    std::vector<std::string> sheets = before.Sheets;
    if (target.empty()) sheets.push_back(c.Sheet);
    if (mode == "sheet" && !target.empty())
      for (std::string& s : sheets)
        if (s == target) s = c.Sheet;
    EXPECT_EQ(after.Sheets, sheets);
    EXPECT_EQ(UserNames(after.Names), UserNames(before.Names));
    for (const auto& [sheet, rows] : before.Cells)
      if (sheet != target) {
        EXPECT_EQ(after.Cells.at(sheet), rows) << sheet;
      }
    // The parts of a package the export does not touch are all still there
    // (the writer may number them anew and add its own).
    const std::map<std::string, int> kept = PartKinds(after.Parts);
    for (const auto& [folder, count] : PartKinds(before.Parts))
      EXPECT_GE(kept.count(folder) ? kept.at(folder) : 0, count) << folder;
    const TRows& written = after.Cells.at(mode == "sheet" || target.empty() ? c.Sheet : target);
    if (mode == "sheet" || target.empty()) {
      ASSERT_EQ(written.size(), 6u);
      EXPECT_EQ(written[0], TypedHeader[0]);
    } else {
      // Appended after the rows there were, without a second header.
      const TRows& old = before.Cells.at(target);
      ASSERT_EQ(written.size(), old.size() + 5);
      for (std::size_t r = 0; r < old.size(); ++r) EXPECT_EQ(written[r], old[r]) << r;
      EXPECT_EQ(written[old.size()][0], "n:1");
    }
  }
}

// The comments and tables of an existing workbook pass through the export's
// model: those of the sheets it appends to or leaves alone are there after
// it for openpyxl and for LibreOffice; a replaced sheet goes with its own.
TEST(ExcelEndToEnd, CommentsAndTablesOfAnExistingWorkbookSurviveTheExport) {
  REQUIRE_READERS();
  REQUIRE_TOOL("command -v soffice", "LibreOffice (soffice)");
  ASSERT_TRUE(XLSBookFormats().ReadXLSX && HasXlsxWriter());
  MakeTypedTable("TYPED");
  const struct {
    const char* Fixture;
    const char* Mode; // "sheet" or "append"
    const char* Sheet;
  } cases[] = {
      {"xlsxwriter-features.xlsx", "append", "Report"},
      {"libreoffice-features.xlsx", "append", "Data"},
      {"openpyxl-features.xlsx", "sheet", "Hidden"},
      {"openpyxl-features.xlsx", "sheet", "Data"},
  };
  const std::string listing = "/usr/bin/python3 '" + std::string(STROVIX_TEST_DATA) + "/../xlsx/openpyxl_comments.py' '";
  const std::string annotations =
      "/usr/bin/python3 '" + std::string(STROVIX_TEST_DATA) + "/../xlsx/soffice_annotations.py' '";
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Fixture) + " " + c.Mode + " " + c.Sheet);
    const std::string dir = MakeTestDir("comments-export-" + std::to_string(n++));
    const std::string file = CopyFixture(c.Fixture, dir + "/book.xlsx");
    // What openpyxl lists of the file before, less the lines of a replaced sheet.
    std::string expected, expectedNotes;
    std::istringstream before(CommandOutput(listing + file + "' 2>&1"));
    for (std::string line; std::getline(before, line);) {
      const bool comment = line.rfind("comment ", 0) == 0;
      const std::string sheet = comment ? line.substr(8, line.find('!') - 8) : line.substr(6, line.find('|') - 6);
      if (std::string(c.Mode) == "sheet" && sheet == c.Sheet) continue;
      expected += line + "\n";
      if (comment) expectedNotes += sheet + "|" + line.substr(line.rfind('|') + 1) + "\n";
    }
    ASSERT_NE(expected, "");
    ASSERT_TRUE(ExportTypedInto(dir, file, c.Sheet, c.Mode));
    EXPECT_EQ(CommandOutput(listing + file + "' 2>&1"), expected);
    const std::string command = "cd '" + dir + "' && " + Soffice() + " --headless "
                                "--convert-to fods --outdir '" + dir + "/fods' '" + file + "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(CommandOutput(annotations + dir + "/fods/book.fods' 2>&1"), expectedNotes);
  }
}

// A workbook reached through a symbolic link (a shared folder): the file the
// link leads to is written and backed up beside itself, the link stays.
TEST(ExcelEndToEnd, AWorkbookThroughALinkIsWrittenAtItsTargetAndTheLinkStays) {
  REQUIRE_READERS();
  ASSERT_TRUE(XLSBookFormats().ReadXLSX && HasXlsxWriter());
  namespace fs = std::filesystem;
  MakeTypedTable("TYPED");
  const struct {
    const char* Name;
    bool Relative, Exists, ReplaceFile;
  } cases[] = {
      {"absolute link, sheet replaced", false, true, false},
      {"absolute link, file replaced", false, true, true},
      {"relative link, sheet replaced", true, true, false},
      {"relative link, file replaced", true, true, true},
      {"dangling link", false, false, false},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string dir = MakeTestDir("through-link-" + std::to_string(n++));
    fs::create_directories(dir + "/shared");
    fs::create_directories(dir + "/mine");
    const std::string target = dir + "/shared/book.xlsx", link = dir + "/mine/book.xlsx";
    if (c.Exists) CopyFixture("openpyxl-features.xlsx", target);
    const std::string pointsTo = c.Relative ? "../shared/book.xlsx" : target;
    fs::create_symlink(pointsTo, link);

    TExcelRun run("TypedToExcel", {"TYPED"}, dir);
    run.Dest().DestFileOptions().DestFile = link;
    run.Excel().SheetName = "Data";
    run.Excel().SaveType = "Replace";
    run.Excel().RecordLimit = 0;
    run.Excel().ReplaceExistFile = c.ReplaceFile;
    ASSERT_TRUE(run.Run());
    EXPECT_EQ(run.Batch.Results, std::vector<std::string>{"Success"});

    ASSERT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(fs::read_symlink(link).string(), pointsTo);
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(target)));
    const TBookView view = Dump(link);
    ASSERT_EQ(view.Error, "");
    EXPECT_NE(std::find(view.Sheets.begin(), view.Sheets.end(), "Data"), view.Sheets.end());
    EXPECT_EQ(view.Cells.at("Data").size(), 6u);
    // The backup is of the target, beside it; the link's folder holds the link alone.
    if (c.Exists) {
      EXPECT_TRUE(Bytes(target + ".bak") == Bytes(Fixture("openpyxl-features.xlsx")));
    } else {
      EXPECT_FALSE(fs::exists(target + ".bak"));
    }
    std::vector<std::string> mine;
    for (const auto& e : fs::directory_iterator(dir + "/mine")) mine.push_back(e.path().filename().string());
    EXPECT_EQ(mine, std::vector<std::string>{"book.xlsx"});
  }
}

// Workbooks whose formulas refer to other workbooks, and one with a data
// connection: after an export into them the links are still there as the
// workbook part names them (openpyxl), every element of the workbook part is
// still there, and LibreOffice still finds the other file from the formulas.
TEST(ExcelEndToEnd, LinksToOtherWorkbooksAndConnectionsSurviveAnExport) {
  REQUIRE_READERS();
  REQUIRE_TOOL("soffice --version", "LibreOffice");
  ASSERT_TRUE(XLSBookFormats().ReadXLSX && HasXlsxWriter());
  MakeTypedTable("TYPED");
  const struct {
    const char* Fixture; // under tests/data
    const char* Mode;    // "sheet" or "append"
    const char* Sheet;
    std::vector<std::string> Links;
    const char* Formula; // as LibreOffice reads the first formula cell; "" for none
  } cases[] = {
      {"fixtures/workbooks/libreoffice-external-link.xlsx", "append", "book", {"other.xlsx"},
       "other.xlsx&apos;#$Prices.B2]"},
      {"fixtures/workbooks/libreoffice-external-link.xlsx", "sheet", "New one", {"other.xlsx"},
       "other.xlsx&apos;#$Prices.B2]"},
      {"xlsx/external-links.xlsx", "append", "Tabelle1", {"prices.xlsx", "file:///C:/Docs/chart%20data.xlsx"},
       "prices.xlsx&apos;#$Prices.B2]*2"},
      {"xlsx/data-connection.xlsx", "append", "Tabelle1", {}, ""},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Fixture) + " " + c.Mode);
    const std::string dir = MakeTestDir("links-" + std::to_string(n++));
    const std::string file = dir + "/book.xlsx";
    const std::string original = dir + "/original.xlsx";
    ASSERT_EQ(UFileIO::ReplaceFileBytes(original, Bytes(std::string(STROVIX_TEST_DATA) + "/" + c.Fixture)), 0);
    ASSERT_EQ(UFileIO::ReplaceFileBytes(file, Bytes(original)), 0);
    ASSERT_TRUE(ExportTypedInto(dir, file, c.Sheet, c.Mode));

    std::istringstream report(
        CommandOutput("/usr/bin/python3 '" EXCEL_TEST_DIR "/links_compare.py' '" + original + "' '" + file + "' 2>&1"));
    std::map<std::string, std::vector<std::string>> lines;
    std::string line;
    while (std::getline(report, line)) {
      const std::size_t bar = line.find('|');
      lines[line.substr(0, bar)].push_back(bar == std::string::npos ? "" : line.substr(bar + 1));
    }
    std::string links = "before";
    for (const std::string& l : c.Links) links += "|" + l;
    ASSERT_EQ(lines["links"].size(), 2u) << report.str();
    EXPECT_EQ(lines["links"][0], links);
    EXPECT_EQ(lines["links"][1], "after" + links.substr(6));
    EXPECT_EQ(lines["formula"], std::vector<std::string>{});
    EXPECT_EQ(lines["missing"], std::vector<std::string>{});
    for (const std::string& parts : lines["parts"]) {
      const std::size_t last = parts.rfind('|');
      EXPECT_EQ(parts.substr(parts.rfind('|', last - 1) + 1, last - parts.rfind('|', last - 1) - 1),
                parts.substr(last + 1))
          << parts;
    }
    if (!*c.Formula) continue;
    // LibreOffice reads the link.
    const std::string out = CommandOutput("cd '" + dir + "' && " + Soffice() + " --headless "
                                          "--convert-to fods --outdir '" + dir +
                                          "/fods' book.xlsx 2>&1");
    const std::string fods = Bytes(dir + "/fods/book.fods");
    ASSERT_FALSE(fods.empty()) << out;
    const std::size_t formula = fods.find("table:formula=\"of:=[&apos;file://");
    ASSERT_NE(formula, std::string::npos) << out;
    EXPECT_EQ(fods.substr(formula, fods.find('"', formula + 16) - formula).find(c.Formula) != std::string::npos, true)
        << fods.substr(formula, 200);
  }
}

TEST(ExcelEndToEnd, ManyTablesIntoOneXlsWorkbookOrAFolder) {
  REQUIRE_READERS();
  MakeTypedTable("A/B");
  MakeTypedTable("C");
  const std::string dir = MakeTestDir("many");
  const std::string file = CopyFixture("xlwt-biff8.xls", dir + "/all.xls");
  {
    TExcelRun run("TypedSetToExcelSet", {"A/B", "C"}, dir);
    run.Container().StoreType = "1 Table 1 Sheet";
    run.Container().DestFile = file;
    run.Container().RecordLimit = 4;
    ASSERT_TRUE(run.Run());
    // Each item rewrote the workbook; the backup still holds the user's original.
    EXPECT_TRUE(Bytes(file + ".bak") == Bytes(Fixture("xlwt-biff8.xls")));
    const std::string afterFirstRun = Bytes(file);
    ASSERT_TRUE(run.Run());
    // The next run backs up the workbook as that run found it, once.
    EXPECT_TRUE(Bytes(file + ".bak") == afterFirstRun);
    EXPECT_EQ(run.Batch.Results, (std::vector<std::string>{"Success", "Success", "Success", "Success"}));
  }
  const TBookView view = Dump(file);
  ASSERT_EQ(view.Error, "");
  EXPECT_EQ(view.Sheets, (std::vector<std::string>{"Sheet A", "Long strings", "A_B", "A_B_2", "C", "C_2"}));
  EXPECT_EQ(view.Cells.at("C_2").size(), 3u);

  const std::string folder = dir + "/folder";
  {
    TExcelRun run("TypedSetToExcelSet", {"A/B", "C"}, dir);
    run.Container().StoreType = "1 Table 1 File";
    run.Container().DestFolder = folder;
    run.Container().FileType = "Xls (Excel)";
    run.Container().RecordLimit = 0;
    ASSERT_TRUE(run.Run());
  }
  EXPECT_EQ(Dump(folder + "/dest_A_B.xls").Sheets, std::vector<std::string>{"A_B"});
  EXPECT_EQ(Dump(folder + "/dest_C.xls").Cells.at("C").size(), 6u);
}

// Tables whose file names come out alike ("a/b" and "a_b"; "A_B" differs
// in letter case, which the file system tells apart) each get a workbook of
// their own in the folder, the later one under a name the log tells; a
// second run gives the same names again.
TEST(ExcelEndToEnd, TablesOfOneFileNameIntoAFolderEachGetTheirOwnWorkbook) {
  REQUIRE_READERS();
  const std::string dir = MakeTestDir("many-alike");
  const std::string folder = dir + "/folder";
  const std::vector<std::string> tables = {"a/b", "a_b", "A_B", "a_b_2"};
  for (const std::string& t : tables) {
    TMemTable table;
    table.Columns = {"NAME"};
    table.Rows = {{"from " + t}};
    MemTables()[t] = table;
    MemTypes()[t] = {{"NAME", TFieldType::ftString}};
  }
  TExcelRun run("TypedSetToExcelSet", tables, dir);
  run.Container().StoreType = "1 Table 1 File";
  run.Container().DestFolder = folder;
  run.Container().FileType = "Xlsx (Excel 2007)";
  run.Container().RecordLimit = 0;
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    std::filesystem::remove_all(folder);
    std::filesystem::remove(dir + "/run.log");
    ASSERT_TRUE(run.Run());
    std::vector<std::string> files;
    for (const auto& e : std::filesystem::directory_iterator(folder)) files.push_back(e.path().filename().string());
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"dest_A_B.xlsx", "dest_a_b.xlsx", "dest_a_b_2.xlsx", "dest_a_b_2_2.xlsx"}));
    const struct {
      const char *File, *Sheet, *Table;
    } books[] = {{"dest_a_b.xlsx", "a_b", "a/b"},
                 {"dest_a_b_2.xlsx", "a_b", "a_b"},
                 {"dest_A_B.xlsx", "A_B", "A_B"},
                 {"dest_a_b_2_2.xlsx", "a_b_2", "a_b_2"}};
    for (const auto& b : books) {
      const TBookView view = Dump(folder + "/" + b.File);
      ASSERT_EQ(view.Error, "") << b.File;
      EXPECT_EQ(view.Cells.at(b.Sheet), (TRows{{"s:NAME"}, {std::string("s:from ") + b.Table}})) << b.File;
    }
    // Each item's log names the file it wrote.
    const std::string log = Bytes(dir + "/run.log");
    std::vector<std::string> written;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);)
      if (const std::size_t at = line.find("To File: "); at != std::string::npos) {
        std::string name = line.substr(at + 9);
        if (!name.empty() && name.back() == '\r') name.pop_back();
        written.push_back(name);
      }
    EXPECT_EQ(written, (std::vector<std::string>{folder + "/dest_a_b.xlsx", folder + "/dest_a_b_2.xlsx",
                                                 folder + "/dest_A_B.xlsx", folder + "/dest_a_b_2_2.xlsx"}))
        << log;
  }
  EXPECT_EQ(run.Batch.Results, std::vector<std::string>(8, "Success"));
}

namespace {
// A table of n records (ID, TAG), each tagged with tag.
void MakeTaggedTable(const std::string& name, const std::string& tag, int n) {
  TMemTable t;
  t.Columns = {"ID", "TAG"};
  for (int r = 1; r <= n; ++r) t.Rows.push_back({std::to_string(r), tag});
  MemTables()[name] = t;
  MemTypes()[name] = {{"ID", TFieldType::ftInteger}};
}

// The sheet of a tagged table's records first .. last.
TRows TaggedRows(const std::string& tag, int first, int last) {
  TRows rows = {{"s:ID", "s:TAG"}};
  for (int r = first; r <= last; ++r) rows.push_back({"n:" + std::to_string(r), "s:" + tag});
  return rows;
}

// Three tables into one workbook of the form ext, three records a sheet.
struct TManyTablesRun : TExcelRun {
  TManyTablesRun(const std::vector<std::string>& tables, const std::string& dir, const std::string& ext)
      : TExcelRun("TypedSetToExcelSet", tables, dir) {
    Container().StoreType = "1 Table 1 Sheet";
    Container().DestFile = dir + "/all." + ext;
    Container().FileType = ext == "xls" ? "Xls (Excel)" : "Xlsx (Excel 2007)";
    Container().RecordLimit = 4;
  }
};

// A workbook that a user had: sheets KEEP, B and TAIL.
std::string ManyTablesWorkbook(const std::string& dir, const std::string& ext) {
  MakeTaggedTable("KEEP", "keep", 3);
  MakeTaggedTable("B", "old b", 2);
  MakeTaggedTable("TAIL", "tail", 1);
  TManyTablesRun seed({"KEEP", "B", "TAIL"}, dir, ext);
  EXPECT_TRUE(seed.Run());
  EXPECT_EQ(seed.Batch.Results, (std::vector<std::string>{"Success", "Success", "Success"}));
  return dir + "/all." + ext;
}

// The tables A, B and C of five records each, two sheets each.
void MakeManyTables() {
  for (const char* t : {"A", "B", "C"}) MakeTaggedTable(t, UUnicode::AsciiLowerCase(t), 5);
}
} // namespace

// Each table replaces its sheet in place or adds its sheets at the end; a
// table that fails half-way leaves no sheet of its own and the sheet it would
// have replaced as it was, whichever item it is; the backup holds the workbook
// as the run found it.
TEST(ExcelEndToEnd, ManyTablesIntoOneWorkbookAsEachItemLeftIt) {
  REQUIRE_READERS();
  ASSERT_TRUE(HasXlsxWriter());
  const struct {
    const char* Failing;
    std::vector<std::string> Sheets;
  } cases[] = {
      {"", {"KEEP", "B", "TAIL", "A", "A_2", "B_2", "C", "C_2"}},
      {"A", {"KEEP", "B", "TAIL", "B_2", "C", "C_2"}},
      {"B", {"KEEP", "B", "TAIL", "A", "A_2", "C", "C_2"}},
      {"C", {"KEEP", "B", "TAIL", "A", "A_2", "B_2"}},
  };
  for (const std::string ext : {"xls", "xlsx"}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(ext + " failing " + c.Failing);
      const std::string dir = MakeTestDir(std::string("many-items-") + ext + c.Failing);
      const std::string file = ManyTablesWorkbook(dir, ext);
      const std::string original = Bytes(file);
      MakeManyTables();
      std::vector<std::string> results = {"Success", "Success", "Success"};
      if (*c.Failing) {
        // Lost after its first sheet and a record of the next.
        MemTables()[c.Failing].LostAfter = 4;
        results[static_cast<std::size_t>(c.Failing[0] - 'A')] = "Failed";
      }
      {
        TManyTablesRun run({"A", "B", "C"}, dir, ext);
        ASSERT_TRUE(run.Run());
        EXPECT_EQ(run.Batch.Results, results);
      }
      EXPECT_TRUE(Bytes(file + ".bak") == original);
      const TBookView view = Dump(file);
      ASSERT_EQ(view.Error, "");
      EXPECT_EQ(view.Sheets, c.Sheets);
      const bool bFailed = std::string(c.Failing) == "B";
      const std::map<std::string, TRows> expected = {
          {"KEEP", TaggedRows("keep", 1, 3)}, {"TAIL", TaggedRows("tail", 1, 1)},
          {"B", bFailed ? TaggedRows("old b", 1, 2) : TaggedRows("b", 1, 3)},
          {"A", TaggedRows("a", 1, 3)},       {"A_2", TaggedRows("a", 4, 5)},
          {"B_2", TaggedRows("b", 4, 5)},     {"C", TaggedRows("c", 1, 3)},
          {"C_2", TaggedRows("c", 4, 5)}};
      for (const std::string& sheet : view.Sheets) {
        auto cells = view.Cells.find(sheet);
        ASSERT_NE(cells, view.Cells.end()) << sheet;
        EXPECT_EQ(cells->second, expected.at(sheet)) << sheet;
      }
    }
  }
}

// The tables of a run go into the workbook in memory: no item reads back
// what the items before it made, and the file is written when the run ends.
TEST(ExcelEndToEnd, ManyTablesIntoOneWorkbookAreWrittenOnceWhenTheRunEnds) {
  REQUIRE_READERS();
  ASSERT_TRUE(HasXlsxWriter());
  for (const std::string ext : {"xls", "xlsx"}) {
    SCOPED_TRACE(ext);
    const std::string dir = MakeTestDir("many-once-" + ext);
    const std::string file = ManyTablesWorkbook(dir, ext);
    const std::string original = Bytes(file);
    MakeManyTables();
    // Something else takes the file's place before the last table: the run
    // writes over it what it holds, without reading it, and keeps what it
    // replaced as the backup.
    const std::string other = "not a workbook";
    bool replaced = false, untouched = true;
    const auto check = [&] { untouched = untouched && Bytes(file) == (replaced ? other : original); };
    for (const char* t : {"A", "B"}) MemTables()[t].OnOpen = check;
    MemTables()["C"].OnOpen = [&] {
      check();
      if (!replaced) {
        EXPECT_EQ(UFileIO::ReplaceFileBytes(file, other), 0);
      }
      replaced = true;
    };
    {
      TManyTablesRun run({"A", "B", "C"}, dir, ext);
      ASSERT_TRUE(run.Run());
      EXPECT_EQ(run.Batch.Results, (std::vector<std::string>{"Success", "Success", "Success"}));
    }
    // Each time a table was opened, the file was as the run found it.
    EXPECT_TRUE(untouched);
    const TBookView view = Dump(file);
    ASSERT_EQ(view.Error, "");
    EXPECT_EQ(view.Sheets, (std::vector<std::string>{"KEEP", "B", "TAIL", "A", "A_2", "B_2", "C", "C_2"}));
    EXPECT_EQ(view.Cells.at("KEEP"), TaggedRows("keep", 1, 3));
    EXPECT_EQ(view.Cells.at("C_2"), TaggedRows("c", 4, 5));
    EXPECT_EQ(Bytes(file + ".bak"), other);
  }
}

// A Stop is no failure: the stopped table's workbook is written with the
// records converted before the Stop, the previous workbook kept as its
// ".bak", and the run's output says both, for one table and for many tables
// into one workbook, whose count is then of every table the run put into it.
TEST(ExcelEndToEnd, AStoppedExportSaysWhatTheWorkbookHoldsAndWhereThePreviousOneIs) {
  REQUIRE_READERS();
  ASSERT_TRUE(HasXlsxWriter());
  struct TStopAfter {
    // Stops the run after the third record of table B.
    explicit TStopAfter(TConvertSessionExecutor& executor) {
      MemTables()["B"].OnOpen = [this] { Armed = true; };
      // The window's events are handled while the workbook is read too: the
      // records are those the run counts.
      TCoreHooks::ProcessMessages = [this, &executor] {
        if (Armed && !Stopped && executor.Converter().Status().Converted == 3) {
          Stopped = true;
          executor.Stop();
        }
      };
    }
    ~TStopAfter() { TCoreHooks::ProcessMessages = nullptr; }
    bool Armed = false;
    bool Stopped = false;
  };
  for (const bool many : {false, true}) {
    SCOPED_TRACE(many ? "many tables" : "one table");
    const std::string dir = MakeTestDir(many ? "stopped-many" : "stopped-one");
    const std::string file = ManyTablesWorkbook(dir, "xlsx");
    const std::string original = Bytes(file);
    MakeManyTables();
    std::vector<std::string> results;
    {
      TExcelRun run(many ? "TypedSetToExcelSet" : "TypedToExcel",
                    many ? std::vector<std::string>{"A", "B", "C"} : std::vector<std::string>{"B"}, dir);
      if (many) {
        run.Container().StoreType = "1 Table 1 Sheet";
        run.Container().DestFile = file;
        run.Container().FileType = "Xlsx (Excel 2007)";
        run.Container().RecordLimit = 4;
      } else {
        run.Dest().DestFileOptions().DestFile = file;
        run.Excel().SheetName = "B";
        run.Excel().SaveType = "Replace";
        run.Excel().RecordLimit = 4;
      }
      TStopAfter stop(run.Executor);
      ASSERT_TRUE(run.Run());
      results = run.Batch.Results;
    }
    const std::vector<std::string> expected =
        many ? std::vector<std::string>{"Success", "Partly"} : std::vector<std::string>{"Partly"};
    EXPECT_EQ(results, expected);
    const std::string log = ReadWholeFile(dir + "/run.log");
    // Many tables: table A's 5 records and B's 3.
    EXPECT_NE(log.find("Stopped: \"" + file + "\" holds the " + (many ? "8" : "3") +
                       " records converted before the Stop; the previous file is \"" + file + ".bak\"."),
              std::string::npos)
        << log;
    EXPECT_TRUE(Bytes(file + ".bak") == original);
    const TBookView view = Dump(file);
    ASSERT_EQ(view.Error, "");
    EXPECT_EQ(view.Cells.at("B"), TaggedRows("b", 1, 3));
    EXPECT_EQ(view.Cells.at("KEEP"), TaggedRows("keep", 1, 3));
    if (many) {
      EXPECT_EQ(view.Cells.at("A"), TaggedRows("a", 1, 3));
      EXPECT_EQ(view.Cells.at("A_2"), TaggedRows("a", 4, 5));
    }
  }
}

// The write at the run's end is what puts the tables into the file: when it
// fails, every table of the run is reported failed, and the run says why.
TEST(ExcelEndToEnd, ManyTablesWhoseWorkbookCannotBeWrittenAllFail) {
  REQUIRE_READERS();
  ASSERT_TRUE(HasXlsxWriter());
  const std::string dir = MakeTestDir("many-unwritten");
  const std::string file = ManyTablesWorkbook(dir, "xlsx");
  MakeManyTables();
  // A folder takes the workbook's name: nothing can be renamed over it.
  MemTables()["C"].OnOpen = [&] {
    if (std::filesystem::is_directory(file)) return;
    std::filesystem::remove(file);
    std::filesystem::create_directory(file);
  };
  {
    TManyTablesRun run({"A", "B", "C"}, dir, "xlsx");
    ASSERT_TRUE(run.Run());
    EXPECT_EQ(run.Batch.Results,
              (std::vector<std::string>{"Success", "Success", "Success", "Failed", "Failed", "Failed", "Failed"}));
  }
  const std::string log = Bytes(dir + "/run.log");
  EXPECT_NE(log.find("Convert Failed"), std::string::npos) << log;
  EXPECT_NE(log.find("Failed (partly) 3 "), std::string::npos) << log;
  // The failure names the workbook and the sheet of each table it lost.
  EXPECT_NE(log.find("Can not save \"" + file + "\" (table \"A\" in sheets \"A\", \"A_2\"; table \"B\" in sheets \"B\", "
                     "\"B_2\"; table \"C\" in sheets \"C\", \"C_2\"): "),
            std::string::npos)
      << log;
  EXPECT_TRUE(std::filesystem::is_directory(file));

  // So does a one-table save.
  std::filesystem::remove(dir + "/run.log");
  const std::string one = dir + "/one.xlsx";
  MemTables()["B"].OnOpen = [&] { std::filesystem::create_directory(one); };
  {
    TExcelRun run("TypedToExcel", {"B"}, dir);
    run.Dest().DestFileOptions().DestFile = one;
    run.Excel().SheetName = "Bee";
    run.Excel().SaveType = "Replace";
    run.Excel().RecordLimit = 0;
    ASSERT_TRUE(run.Run());
    EXPECT_EQ(run.Batch.Results, (std::vector<std::string>{"Failed"}));
  }
  const std::string oneLog = Bytes(dir + "/run.log");
  EXPECT_NE(oneLog.find("Can not save \"" + one + "\" (table \"B\" in sheet \"Bee\"): "), std::string::npos) << oneLog;
}

namespace {
// Files whose name ends like a workbook, other than the target and its backup.
std::vector<std::string> StrayWorkbooks(const std::string& dir, const std::string& target) {
  std::vector<std::string> stray;
  if (DIR* d = ::opendir(dir.c_str())) {
    while (dirent* e = ::readdir(d)) {
      const std::string name = e->d_name;
      const std::string path = dir + "/" + name;
      if (path == target || path == target + ".bak") continue;
      const std::string ext = UUnicode::AsciiLowerCase(UFileUtil::ExtractFileExt(name));
      if (ext == ".xls" || ext == ".xlsx" || ext == ".xlsm") stray.push_back(name);
    }
    ::closedir(d);
  }
  return stray;
}

void KillMidWrite(const std::string& ext, const std::string& fixture) {
  TMemTable big;
  big.Columns = {"A", "B", "C", "D", "E"};
  for (int r = 0; r < 30000; ++r)
    big.Rows.push_back({std::to_string(r), "text " + std::to_string(r % 97), std::to_string(r * 0.5), "x", "y"});
  MemTables()["BIG"] = big;
  MemTypes()["BIG"] = {{"A", TFieldType::ftInteger}, {"C", TFieldType::ftFloat}};
  const std::string dir = MakeTestDir("killed-" + ext);
  // Without a fixture the target is new: it must then be absent or complete.
  const std::string target = fixture.empty() ? dir + "/book." + ext : CopyFixture(fixture, dir + "/book." + ext);
  const std::string original = Bytes(target);
  int interrupted = 0;
  for (int delayMs : {5, 20, 60, 150, 300, 600, 1000, 1500}) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      TExcelRun run("TypedToExcel", {"BIG"}, dir);
      run.Dest().DestFileOptions().DestFile = target;
      run.Excel().SheetName = "Big";
      run.Excel().SaveType = "Replace";
      run.Excel().RecordLimit = 0;
      run.Run();
      ::_exit(0);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    const bool killed = WIFSIGNALED(status);
    const std::string now = Bytes(target);
    if (now == original) {
      interrupted += killed;
    } else {
      // Only a complete new workbook may stand under the name.
      TBookView view = Dump(target);
      EXPECT_EQ(view.Error, "") << delayMs;
      EXPECT_EQ(view.Cells["Big"].size(), 30001u) << delayMs;
      if (fixture.empty()) std::remove(target.c_str());
      else CopyFixture(fixture, target);
    }
    EXPECT_EQ(StrayWorkbooks(dir, target), std::vector<std::string>{}) << delayMs;
  }
  // At least one kill landed before the new file was complete.
  EXPECT_GT(interrupted, 0);
}
} // namespace

TEST(ExcelEndToEnd, AWriteKilledHalfWayLeavesThePreviousXlsFile) {
  REQUIRE_READERS();
  KillMidWrite("xls", "sheetjs-biff8.xls");
}

TEST(ExcelEndToEnd, AWriteKilledHalfWayLeavesThePreviousXlsxFile) {
  REQUIRE_READERS();
  ASSERT_TRUE(XLSBookFormats().ReadXLSX && HasXlsxWriter());
  KillMidWrite("xlsx", "sheetjs-xlsx.xlsx");
  KillMidWrite("xlsx", "");
}

namespace {
// What LibreOffice (charts, pictures, comments, form controls, sheet order
// and kind) and xlrd (notes) find of a file's drawings, by sheet.
struct TDrawingCounts {
  std::vector<std::string> Order;
  std::map<std::string, std::string> Sheets, Controls, Notes;
  std::vector<std::string> Names;  // NAME@SCOPE=REFERENCE, as xlrd resolves them
  std::string Error;
};

// What the outside readers find of each file (DrawingCountLines).
std::map<std::string, TDrawingCounts> DrawingCounts(const std::vector<std::string>& files) {
  std::map<std::string, TDrawingCounts> counts;
  for (const auto& [file, lines] : DrawingCountLines(files)) {
    TDrawingCounts& out = counts[file];
    for (const std::string& line : lines) {
      const std::vector<std::string> f = SplitBar(line);
      const std::size_t cut = line.find('|', f[0].size() + 1);
      const std::string rest = cut == std::string::npos ? "" : line.substr(cut + 1);
      if (f[0] == "order") out.Order.assign(f.begin() + 1, f.end());
      else if (f[0] == "sheet" && f.size() > 2) out.Sheets[f[1]] = rest;
      else if (f[0] == "controls" && f.size() > 2) out.Controls[f[1]] = rest;
      else if (f[0] == "notes" && f.size() > 2) out.Notes[f[1]] = rest;
      else if (f[0] == "names") {
        std::istringstream items(line.substr(6));
        for (std::string item; std::getline(items, item, ';');) out.Names.push_back(item);
      } else out.Error += line + "\n";
    }
  }
  return counts;
}
} // namespace

// Workbooks with charts, a chart sheet, a picture, notes and form controls,
// edited the ways the export edits them (rows appended to the sheet with the
// features, another sheet replaced) and with a sheet before the features
// deleted: every chart, picture, note and control of the sheets left as they
// were is still there, on its sheet, the controls still linked to the cells
// they were linked to, and the chart sheet stays in its place.
TEST(ExcelEndToEnd, ChartsPicturesNotesAndControlsSurviveTheEditsOfAnExport) {
  REQUIRE_READERS();
  REQUIRE_TOOL("soffice --version", "LibreOffice");
  MakeTypedTable("TYPED");
  const std::string features = std::string(STROVIX_TEST_DATA) + "/xls/features/";
  struct {
    const char* Fixture;
    const char* Edit;   // "unchanged", "append", "replace", "delete"
    const char* Sheet;  // the sheet the edit changes or deletes
  } cases[] = {
      {"libreoffice-features.xls", "unchanged", ""}, {"libreoffice-features.xls", "append", "Data"},
      {"libreoffice-features.xls", "replace", "Tail"}, {"libreoffice-features.xls", "delete", "Other"},
      {"gnumeric-features.xls", "unchanged", ""},    {"gnumeric-features.xls", "append", "Data"},
      {"gnumeric-features.xls", "replace", "Tail"},  {"gnumeric-features.xls", "delete", "Other"},
      {"chartsheet-features.xls", "unchanged", ""},  {"chartsheet-features.xls", "append", "Data"},
      {"chartsheet-features.xls", "replace", "Tail"}, {"chartsheet-features.xls", "replace", "Other"},
      {"chartsheet-features.xls", "delete", "Other"}, {"chartsheet-features.xls", "delete", "Data"},
      {"chartsheet-features.xls", "replace", "Fresh"},  // a new sheet at the end
      {"form-controls.xls", "unchanged", ""},        {"form-controls.xls", "append", "Form"},
      {"form-controls.xls", "replace", "Gap"},       {"form-controls.xls", "delete", "Gap"},
  };
  // The edits first, then the outside readers over the fixtures and the
  // results all at once (a LibreOffice start takes seconds, a file far less).
  std::vector<std::string> files;
  for (const char* fixture : {"libreoffice-features.xls", "gnumeric-features.xls", "chartsheet-features.xls",
                              "form-controls.xls"})
    files.push_back(features + fixture);
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Fixture) + " " + c.Edit + " " + c.Sheet);
    const std::string dir = MakeTestDir("drawings-" + std::to_string(n++));
    const std::string file = dir + "/book.xls";
    files.push_back(file);
    ASSERT_EQ(UFileIO::ReplaceFileBytes(file, Bytes(features + c.Fixture)), 0);
    const std::string edit = c.Edit;
    if (edit == "unchanged" || edit == "delete") {
      TXLSBook book;
      book.ReadFromFile(file);
      for (int i = 0; i < book.Count(); ++i)
        if (edit == "delete" && book.GetItems(i)->GetName() == c.Sheet) book.Delete(i, 1);
      book.WriteToFile(file);
    } else {
      ASSERT_TRUE(ExportTypedInto(dir, file, c.Sheet, edit));
    }
  }
  std::map<std::string, TDrawingCounts> counts = DrawingCounts(files);

  n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Fixture) + " " + c.Edit + " " + c.Sheet);
    const TDrawingCounts& before = counts[features + c.Fixture];
    ASSERT_EQ(before.Error, "");
    const TDrawingCounts& after = counts[files[4 + n++]];
    ASSERT_EQ(after.Error, "");
    const std::string edit = c.Edit;
    std::vector<std::string> order = before.Order;
    if (edit == "delete") order.erase(std::find(order.begin(), order.end(), c.Sheet));
    if (edit == "replace" && std::find(order.begin(), order.end(), c.Sheet) == order.end()) order.push_back(c.Sheet);
    EXPECT_EQ(after.Order, order);
    // Names keep their scopes and the sheets they refer to (those local to or
    // referring to a replaced or deleted sheet go with it).
    for (const std::string& name : before.Names) {
      const std::string sheet = c.Sheet;
      if (edit == "unchanged" || edit == "append" ||
          (name.find("=" + sheet + "!") == std::string::npos && name.find("@" + sheet + "=") == std::string::npos)) {
        EXPECT_NE(std::find(after.Names.begin(), after.Names.end(), name), after.Names.end()) << name;
      }
    }
    for (const auto& [sheet, found] : before.Sheets) {
      if ((edit == "replace" || edit == "delete") && sheet == c.Sheet) continue;
      ASSERT_EQ(after.Sheets.count(sheet), 1u) << sheet;
      EXPECT_EQ(after.Sheets.at(sheet), found) << sheet;
      EXPECT_EQ(after.Controls.at(sheet), before.Controls.at(sheet)) << sheet;
      // xlrd opens the file and finds the notes where they were.
      if (before.Notes.count(sheet)) {
        ASSERT_EQ(after.Notes.count(sheet), 1u) << sheet;
        EXPECT_EQ(after.Notes.at(sheet), before.Notes.at(sheet)) << sheet;
      }
    }
  }
}

// ---------------------------------------------------------------------------
// Workbooks of shapes met in real files (tests/data/xlsx, from
// make_real_shapes.py there): a sheet is added to each, and the copy is
// checked by the outside reader that showed the fault.

namespace {
std::string RealShape(const std::string& name) { return std::string(STROVIX_TEST_DATA) + "/xlsx/" + name; }

// A copy of the workbook in a test folder of its own, and the folder.
std::string CopyRealShape(const std::string& name, std::string& dir) {
  static int n = 0;
  dir = MakeTestDir("real-shape-" + std::to_string(n++));
  const std::string file = dir + "/book.xlsx";
  EXPECT_EQ(UFileIO::ReplaceFileBytes(file, Bytes(RealShape(name))), 0);
  return file;
}

// The sheet as LibreOffice shows it, as CSV with every text quoted.
std::string LibreOfficeCsv(const std::string& dir, const std::string& file, int sheet) {
  const std::string out = dir + "/csv";
  const std::string command = "cd '" + dir + "' && " + Soffice() + " --headless "
                              "--convert-to 'csv:Text - txt - csv (StarCalc):44,34,76,1,,0,"
                              "true,true,false,false,false," +
                              std::to_string(sheet) + "' --outdir '" + out + "' '" + file + "' >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0) return "(soffice failed)";
  for (const auto& entry : std::filesystem::directory_iterator(out)) return Bytes(entry.path().string());
  return "(no csv)";
}
} // namespace

// Parts in UTF-16, lower-case cell references and relationships to optional
// parts the archive lacks: the workbook opens with its sheets and cells, and
// a missing optional part is left out with a warning.
TEST(ExcelEndToEnd, WorkbooksOfOtherProducersOpenWithTheirCells) {
  REQUIRE_READERS();
  MakeTypedTable("TYPED");
  const struct {
    const char* Fixture;
    std::string Sheet;
    TRows Cells;
    std::vector<std::string> Warnings; // texts the run log holds
  } cases[] = {
      {"utf16-parts.xlsx", "\xC3\x9C" "bersicht",
       {{"s:Gr\xC3\xBC\xC3\x9F" "e in UTF-16", "n:42", "s:geteilt \xC3\xB8"}, {"n:0.5"}}, {}},
      {"lower-case-refs.xlsx", "Klein",
       {{"n:7", "s:low"}, [] {
          std::vector<std::string> row(28);
          row[26] = "n:8";
          row[27] = "n:9";
          return row;
        }()},
       {}},
      {"missing-optional-parts.xlsx", "Daten", {{"s:kept", "n:3"}},
       {"W2003: Left out of the read package: \"docProps/core.xml\"",
        "W2003: Left out of the read package: \"xl/connections.xml\""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Fixture);
    std::string dir;
    const std::string file = CopyRealShape(c.Fixture, dir);
    const ::testing::AssertionResult exported = ExportTypedInto(dir, file, "Added", "sheet");
    EXPECT_TRUE(exported);
    if (!exported) continue;
    const TBookView view = Dump(file);
    EXPECT_EQ(view.Error, "");
    EXPECT_EQ(view.Sheets, (std::vector<std::string>{c.Sheet, "Added"}));
    ASSERT_EQ(view.Cells.count(c.Sheet), 1u);
    EXPECT_EQ(view.Cells.at(c.Sheet), c.Cells);
    ASSERT_EQ(view.Cells.count("Added"), 1u);
    EXPECT_EQ(view.Cells.at("Added").size(), 6u);
    const std::string log = Bytes(dir + "/run.log");
    for (const std::string& warning : c.Warnings) EXPECT_NE(log.find(warning), std::string::npos) << warning << "\n" << log;
  }
}

// Formula texts with blanks at their ends, line ends written raw, a formula
// saved without its value and the workbook's Normal style, as LibreOffice
// shows them in the copy.
TEST(ExcelEndToEnd, TextsFormulasAndTheNormalStyleAsLibreOfficeShowsThem) {
  REQUIRE_READERS();
  REQUIRE_TOOL("soffice --version", "LibreOffice");
  MakeTypedTable("TYPED");
  std::string dir;
  const std::string file = CopyRealShape("text-edges.xlsx", dir);
  ASSERT_TRUE(ExportTypedInto(dir, file, "Added", "sheet"));
  EXPECT_EQ(LibreOfficeCsv(dir, file, 1),
            "\"  padded  \",\"x \"\n"
            "\"line1\nline2\",\"left\nright\"\n"
            "42,43\n");
  // The default cell style takes the font of the workbook's Normal style.
  const std::string command = "cd '" + dir + "' && " + Soffice() + " --headless "
                              "--convert-to fods --outdir '" + dir + "/fods' '" + file +
                              "' >/dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0);
  const std::string fods = Bytes(dir + "/fods/book.fods");
  const std::size_t start = fods.find("<style:style style:name=\"Default\" style:family=\"table-cell\"");
  ASSERT_NE(start, std::string::npos) << fods.substr(0, 4000);
  const std::string style = fods.substr(start, fods.find("</style:style>", start) - start);
  EXPECT_NE(style.find("style:font-name=\"DejaVu Serif\""), std::string::npos) << style;
  EXPECT_NE(style.find("fo:font-size=\"14pt\""), std::string::npos) << style;
}

// A sheet whose header picture is a kept VML part and a sheet whose comments
// are written anew: each VML part gets a name of its own, the save
// succeeds, and openpyxl finds the comment; the picture keeps its image.
TEST(ExcelEndToEnd, CommentsAndHeaderPicturesGetVmlPartsOfTheirOwn) {
  REQUIRE_READERS();
  MakeTypedTable("TYPED");
  for (const char* edit : {"sheet", "append"}) {
    SCOPED_TRACE(edit);
    std::string dir;
    const std::string file = CopyRealShape("header-picture-and-notes.xlsx", dir);
    ASSERT_TRUE(ExportTypedInto(dir, file, std::string(edit) == "sheet" ? "Added" : "Kopf", edit));
    EXPECT_EQ(CommandOutput("/usr/bin/python3 '" + std::string(STROVIX_TEST_DATA) +
                            "/../xlsx/openpyxl_comments.py' '" + file + "' 2>&1"),
              "comment Notizen!A1|Ann|A note\n");
    const std::map<std::string, std::string> parts = Unzip(Bytes(file));
    ASSERT_EQ(parts.count("xl/drawings/vmlDrawing2.vml"), 1u);
    EXPECT_NE(parts.at("xl/drawings/vmlDrawing2.vml").find("o:title=\"logo\""), std::string::npos);
    ASSERT_EQ(parts.count("xl/drawings/_rels/vmlDrawing2.vml.rels"), 1u);
    EXPECT_NE(parts.at("xl/drawings/_rels/vmlDrawing2.vml.rels").find("../media/image1.png"), std::string::npos);
    EXPECT_EQ(parts.count("xl/media/image1.png"), 1u);
    int notes = 0;
    for (const auto& [name, bytes] : parts)
      if (name.ends_with(".vml") && bytes.find("ObjectType=\"Note\"") != std::string::npos) ++notes;
    EXPECT_EQ(notes, 1);
  }
}

namespace {
std::string XlsShape(const std::string& name) { return std::string(STROVIX_TEST_DATA) + "/xls/" + name; }

// The XLS workbook copied into a test folder of its own, which is returned.
std::string CopyXlsShape(const std::string& name, std::string& dir) {
  static int n = 0;
  dir = MakeTestDir("xls-shape-" + std::to_string(n++));
  const std::string file = dir + "/book.xls";
  EXPECT_EQ(UFileIO::ReplaceFileBytes(file, Bytes(XlsShape(name))), 0);
  return file;
}

// The cells our own reader finds, in the outside readers' form ("n:" cells
// as the number's shortest text, "s:" cells as they are).
std::map<std::string, TRows> OwnCells(const std::string& file) {
  TXLSBook book;
  book.ReadFromFile(file);
  std::map<std::string, TRows> out;
  for (int i = 0; i < book.Count(); ++i) {
    TXLSWorksheet* sheet = book.GetItems(i);
    sheet->CalcDimensions();
    TRows& rows = out[sheet->GetName()];
    for (int r = 0; r <= sheet->GetLastRow(); ++r) {
      std::vector<std::string> row;
      for (int c = 0; c <= sheet->GetLastCol(); ++c) row.push_back(sheet->GetAsString(c, r));
      while (!row.empty() && row.back().empty()) row.pop_back();
      rows.push_back(row);
    }
  }
  return out;
}

// The outside reader's rows without the kinds, as our reader's texts are.
TRows Texts(TRows rows) {
  for (auto& row : rows) {
    for (std::string& cell : row)
      if (cell.size() >= 2 && cell[1] == ':') cell = cell.substr(2);
    while (!row.empty() && row.back().empty()) row.pop_back();
  }
  return rows;
}
} // namespace

// Formula text results longer than one record holds go on in CONTINUE
// records that start with the option byte, never inside a character: the
// copy with an added sheet opens in xlrd and in our reader with every
// character (4,110 wide characters fill the STRING record, 4,111 do not).
TEST(ExcelEndToEnd, LongFormulaTextResultsGoOnInContinueRecords) {
  REQUIRE_READERS();
  MakeTypedTable("TYPED");
  std::string dir;
  std::string file = CopyXlsShape("string-results-long.xls", dir);
  const std::string wide = "\xD0\xB6";  // U+0436
  std::string fill, more;
  for (int i = 0; i < 4110; ++i) fill += wide;
  more = fill + wide;
  const TRows expected = {{"s:long results"}, {"s:" + fill}, {"s:" + more}};
  ASSERT_EQ(Dump(file).Cells.at("Data"), expected);
  ASSERT_TRUE(ExportTypedInto(dir, file, "Added", "sheet"));
  const TBookView view = Dump(file);
  EXPECT_EQ(view.Error, "");
  EXPECT_EQ(view.Sheets, (std::vector<std::string>{"Data", "Added"}));
  EXPECT_EQ(view.Cells.count("Data") ? view.Cells.at("Data") : TRows{}, expected);
  EXPECT_EQ(OwnCells(file)["Data"], Texts(expected));

  // An emoji (two UTF-16 units) where the first record fills up goes on
  // whole in the CONTINUE. xlrd counts an emoji as one character where the
  // record counts two, so it reads no such file; the records are looked at.
  file = CopyXlsShape("string-result-emoji.xls", dir);
  const std::string emoji = std::string(4109, 'a') + "\xF0\x9F\x98\x80" + std::string(300, 'b');
  ASSERT_EQ(OwnCells(file)["Data"], (TRows{{"long results"}, {emoji}}));
  ASSERT_TRUE(ExportTypedInto(dir, file, "Added", "sheet"));
  EXPECT_EQ(OwnCells(file)["Data"], (TRows{{"long results"}, {emoji}}));
  // Sheet, record id and bytes in hex, a line each.
  std::istringstream records(CommandOutput("/usr/bin/python3 '" EXCEL_TEST_DIR "/../xls/biff_records.py' '" +
                                           file + "' 0207,003C 2>&1"));
  std::vector<std::string> lines;
  for (std::string line; std::getline(records, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 2u) << records.str();
  const std::string first = lines[0].substr(lines[0].rfind('\t') + 1), second = lines[1].substr(lines[1].rfind('\t') + 1);
  EXPECT_EQ(lines[0].substr(0, 10), "Data\t0207\t");
  EXPECT_EQ(lines[1].substr(0, 10), "Data\t003C\t");
  // 4,411 characters; the first part holds the option byte and 4,109 of
  // them, the CONTINUE its own option byte and the emoji's two halves first.
  EXPECT_EQ(first.substr(0, 6), "3b1101");
  EXPECT_EQ(first.size(), 2u * (3 + 4109 * 2));
  EXPECT_EQ(second.substr(0, 10), "013dd800de");
  EXPECT_EQ(second.size(), 2u * (1 + 302 * 2));
}

// Valid workbooks other readers open, odd in one way each: a BIFF8 stream
// named as BIFF5 names it, a BIFF8 stream outside a compound file, no FONT
// records for the cell formats' fonts, an empty LABEL without its option
// byte, an SST going on after an empty CONTINUE. Each takes an added sheet
// and keeps its cells for xlrd and for our reader.
TEST(ExcelEndToEnd, OddButValidXlsWorkbooksTakeAnAddedSheet) {
  REQUIRE_READERS();
  MakeTypedTable("TYPED");
  const TRows data = {{"s:name", "n:2.5"}, {"s:other", "s:"}};
  const TRows after = {{"n:1", "s:t0"}, {"n:2", "s:t1"}, {"n:3", "s:t2"}};
  const struct {
    const char* Fixture;
    TRows Data;
    bool XlrdReadsIt;
  } cases[] = {
      {"biff8-stream-book.xls", data, true},
      {"raw-biff8-stream.xls", data, true},
      {"no-fonts.xls", data, true},
      {"label-empty-short.xls", {{"s:name", "n:2.5"}, {"s:", "s:"}}, true},
      {"sst-empty-continue.xls", data, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Fixture);
    std::string dir;
    const std::string file = CopyXlsShape(c.Fixture, dir);
    if (c.XlrdReadsIt) {
      TBookView before = Dump(file);
      EXPECT_EQ(before.Error, "");
      EXPECT_EQ(before.Cells["Data"], c.Data);
    }
    std::map<std::string, TRows> own;
    EXPECT_EQ(ErrorOf([&] { own = OwnCells(file); }), "(no error)");
    EXPECT_EQ(own["Data"], Texts(c.Data));
    EXPECT_EQ(own["After"], Texts(after));
    const ::testing::AssertionResult exported = ExportTypedInto(dir, file, "Added", "sheet");
    EXPECT_TRUE(exported);
    if (!exported) continue;
    TBookView view = Dump(file);
    EXPECT_EQ(view.Error, "");
    EXPECT_EQ(view.Sheets, (std::vector<std::string>{"Data", "After", "Added"}));
    EXPECT_EQ(view.Cells["Data"], c.Data);
    EXPECT_EQ(view.Cells["After"], after);
    EXPECT_EQ(view.Cells["Added"].size(), 6u);
    own = OwnCells(file);
    EXPECT_EQ(own["Data"], Texts(c.Data));
    EXPECT_EQ(own["After"], Texts(after));
  }
}

// ---------------------------------------------------------------------------
// Names local to sheets (tests/data/xlsx/sheet-local-names.xlsx, saved by
// LibreOffice: "Here" on First and on Second, "Rate" and the print area on
// Second, the book-wide "Everywhere")

namespace {
// On which sheet each name sits, as openpyxl reads the workbook and as
// LibreOffice reads it (through its conversion to a flat ODF file).
std::string ScopesByOpenpyxl(const std::string& file) {
  return CommandOutput("/usr/bin/python3 '" EXCEL_TEST_DIR "/sheet_scopes.py' '" + file + "' 2>&1");
}

std::string ScopesByLibreOffice(const std::string& dir, const std::string& file) {
  const std::string command = "cd '" + dir + "' && " + Soffice() + " --headless "
                              "--convert-to fods --outdir '" + dir + "/fods' '" + file +
                              "' >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0) return "(soffice failed)";
  const std::string stem = std::filesystem::path(file).stem().string();
  return CommandOutput("/usr/bin/python3 '" EXCEL_TEST_DIR "/sheet_scopes.py' '" + dir + "/fods/" + stem +
                       ".fods' 2>&1");
}
} // namespace

// After an export replaces a sheet, and after the component deletes a sheet
// or inserts one before the others, every local name and the print area sit
// on their own sheet in the copy; the names of the replaced or deleted sheet
// are gone with it.
TEST(ExcelEndToEnd, NamesLocalToSheetsFollowTheirSheets) {
  REQUIRE_READERS();
  REQUIRE_TOOL("soffice --version", "LibreOffice");
  ASSERT_TRUE(XLSBookFormats().ReadXLSX && HasXlsxWriter());
  MakeTypedTable("TYPED");
  const std::string second = "sheet|Second|print=$A$1:$C$5|Here=Second!$B$1:$B$5|Rate=Second!$C$2\n";
  const std::string secondLo =
      "sheet|Second|print=Second.A1:Second.C5|Here=$Second.$B$1:.$B$5|Rate=$Second.$C$2\n";
  const struct {
    const char* Edit;
    std::string Openpyxl, LibreOffice;
  } cases[] = {
      {"export replaces First",
       "sheet|First|print=\n" + second + "sheet|Third|print=\nbook|Everywhere=Third!$A$1:$C$5\n",
       "sheet|First|print=\n" + secondLo + "sheet|Third|print=\nbook|Everywhere=$Third.$A$1:.$C$5\n"},
      {"export replaces Second",
       "sheet|First|print=|Here=First!$A$1:$A$5\nsheet|Second|print=\nsheet|Third|print=\n"
       "book|Everywhere=Third!$A$1:$C$5\n",
       "sheet|First|print=|Here=$First.$A$1:.$A$5\nsheet|Second|print=\nsheet|Third|print=\n"
       "book|Everywhere=$Third.$A$1:.$C$5\n"},
      {"delete First", second + "sheet|Third|print=\nbook|Everywhere=Third!$A$1:$C$5\n",
       secondLo + "sheet|Third|print=\nbook|Everywhere=$Third.$A$1:.$C$5\n"},
      {"insert before First",
       "sheet|Sheet4|print=\nsheet|First|print=|Here=First!$A$1:$A$5\n" + second +
           "sheet|Third|print=\nbook|Everywhere=Third!$A$1:$C$5\n",
       "sheet|Sheet4|print=\nsheet|First|print=|Here=$First.$A$1:.$A$5\n" + secondLo +
           "sheet|Third|print=\nbook|Everywhere=$Third.$A$1:.$C$5\n"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Edit);
    const std::string dir = MakeTestDir("local-names-" + std::to_string(n++));
    const std::string file = dir + "/book.xlsx";
    ASSERT_EQ(UFileIO::ReplaceFileBytes(file, Bytes(std::string(STROVIX_TEST_DATA) + "/xlsx/sheet-local-names.xlsx")), 0);
    const std::string edit = c.Edit;
    if (edit.rfind("export replaces ", 0) == 0) {
      ASSERT_TRUE(ExportTypedInto(dir, file, edit.substr(16), "sheet"));
    } else {
      TXLSBook book;
      book.ReadFromFile(file);
      if (edit == "delete First")
        book.Delete(0, 1);
      else
        book.Insert(0, 1);
      book.WriteToFile(file);
    }
    EXPECT_EQ(ScopesByOpenpyxl(file), c.Openpyxl);
    EXPECT_EQ(ScopesByLibreOffice(dir, file), c.LibreOffice);
  }
}

// An export into XLS over several continuation sheets, whose full sheets wait
// for the save in the spool: xlrd reads every cell where it was written, and
// LibreOffice opens the workbook with its sheets in order.
TEST(ExcelEndToEnd, AnXlsExportOverManySheetsOpensInOutsideReaders) {
  REQUIRE_READERS();
  REQUIRE_TOOL("soffice --version", "LibreOffice");
  TMemTable t;
  t.Columns = {"ID", "RATIO", "NAME"};
  for (int r = 0; r < 2500; ++r)
    t.Rows.push_back({std::to_string(r), std::to_string(r) + ".25", "name " + std::to_string(r % 300)});
  MemTables()["MANY"] = t;
  MemTypes()["MANY"] = {{"ID", TFieldType::ftInteger}, {"RATIO", TFieldType::ftFloat}};
  const std::string dir = MakeTestDir("spooled-sheets");
  const std::string file = dir + "/many.xls";
  {
    TExcelRun run("TypedToExcel", {"MANY"}, dir);
    run.Dest().DestFileOptions().DestFile = file;
    run.Excel().SheetName = "Many";
    run.Excel().SaveType = "Replace";
    run.Excel().RecordLimit = 1000;
    ASSERT_TRUE(run.Run());
  }
  const std::vector<std::string> sheets = {"Many", "Many_2", "Many_3"};
  const TBookView view = Dump(file);
  ASSERT_EQ(view.Error, "");
  ASSERT_EQ(view.Sheets, sheets);
  for (int r = 0; r < 2500; ++r) {
    const TRows& rows = view.Cells.at(sheets[static_cast<std::size_t>(r / 999)]);
    const std::size_t row = static_cast<std::size_t>(r % 999 + 1);
    ASSERT_LT(row, rows.size()) << r;
    EXPECT_EQ(rows[row], (std::vector<std::string>{"n:" + std::to_string(r), "n:" + std::to_string(r) + ".25",
                                                   "s:name " + std::to_string(r % 300)}))
        << r;
  }
  const TDrawingCounts opened = DrawingCounts({file})[file];
  EXPECT_EQ(opened.Order, sheets) << opened.Error;
}

// An XLSX export whose sheet part is deflated in many blocks, some by the
// workers that write rows ahead and some by the entry's own, joined into one
// stream: every cell reads back in openpyxl, LibreOffice and our reader, and
// the archive passes unzip's check. xlrd reads no XLSX: the same rows into
// XLS read back there.
TEST(ExcelEndToEnd, AnXlsxExportDeflatedInManyBlocksOpensInEveryReader) {
  REQUIRE_READERS();
  REQUIRE_TOOL("soffice --version", "LibreOffice");
  REQUIRE_TOOL("command -v unzip", "unzip");
  constexpr int kRows = 15000;
  TMemTable t;
  t.Columns = {"ID", "RATIO", "NAME", "NOTE"};
  for (int r = 0; r < kRows; ++r)
    t.Rows.push_back({std::to_string(r), std::to_string(r) + ".25", "name " + std::to_string(r % 700),
                      "note <" + std::to_string(r * 7919 % 100003) + "> & \xC3\xA9"});
  MemTables()["BLOCKS"] = t;
  MemTypes()["BLOCKS"] = {{"ID", TFieldType::ftInteger}, {"RATIO", TFieldType::ftFloat}};
  const std::string dir = MakeTestDir("deflated-blocks");
  const auto expectedRow = [&t](int r) {
    const std::vector<std::string>& v = t.Rows[static_cast<std::size_t>(r)];
    return std::vector<std::string>{"n:" + v[0], "n:" + v[1], "s:" + v[2], "s:" + v[3]};
  };
  for (const std::string ext : {"xlsx", "xls"}) {
    SCOPED_TRACE(ext);
    const std::string file = dir + "/blocks." + ext;
    {
      TExcelRun run("TypedToExcel", {"BLOCKS"}, dir);
      run.Dest().DestFileOptions().DestFile = file;
      run.Excel().SheetName = "Blocks";
      run.Excel().SaveType = "Replace";
      ASSERT_TRUE(run.Run());
    }
    const TBookView view = Dump(file);
    ASSERT_EQ(view.Error, "");
    const TRows& rows = view.Cells.at("Blocks");
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(kRows + 1));
    EXPECT_EQ(rows[0], (std::vector<std::string>{"s:ID", "s:RATIO", "s:NAME", "s:NOTE"}));
    for (int r = 0; r < kRows; ++r) ASSERT_EQ(rows[static_cast<std::size_t>(r) + 1], expectedRow(r)) << r;
    if (ext == "xls") continue;
    EXPECT_EQ(std::system(("unzip -tq '" + file + "' >/dev/null").c_str()), 0);
    // More than two blocks of a megabyte of XML: the sheet is one stream of many.
    std::string listing;
    ASSERT_EQ(CaptureOutput("unzip -l '" + file + "' xl/worksheets/sheet1.xml", listing), 0);
    EXPECT_GT(std::stoull(listing.substr(listing.find_first_of("0123456789", listing.find("----")))), 2ull << 20)
        << listing;
    TXLSBook book;
    book.SetFilename(file);
    book.Read();
    TXLSWorksheet* sheet = book.GetItems(0);
    sheet->CalcDimensions();
    ASSERT_EQ(sheet->GetLastRow(), kRows);
    for (int r = 0; r < kRows; ++r) {
      const std::vector<std::string>& v = t.Rows[static_cast<std::size_t>(r)];
      for (int c = 0; c < 4; ++c)
        ASSERT_EQ(sheet->GetAsString(c, r + 1), v[static_cast<std::size_t>(c)]) << r << "," << c;
    }
    std::string csv = "\"ID\",\"RATIO\",\"NAME\",\"NOTE\"\n";
    for (int r = 0; r < kRows; ++r) {
      const std::vector<std::string>& v = t.Rows[static_cast<std::size_t>(r)];
      csv += v[0] + "," + v[1] + ",\"" + v[2] + "\",\"" + v[3] + "\"\n";
    }
    const std::string shown = LibreOfficeCsv(dir, file, 1);
    EXPECT_TRUE(shown == csv) << shown.substr(0, 400);
  }
}

// ---------------------------------------------------------------------------
// Shared strings past the bound kept in memory: spooled, written after the
// sheets, found again while recent.

namespace {
struct TSpoolBounds {
  TSpoolBounds(int memoryItems, int recentItems) { TWbDataSST::SetSpoolLimits(memoryItems, recentItems); }
  ~TSpoolBounds() { TWbDataSST::SetSpoolLimits(TWbDataSST::DefaultMemoryItems, TWbDataSST::DefaultRecentItems); }
};

// How many entries of the written file's shared-string table hold each text,
// as our reader reads the table.
std::map<std::string, int> TableEntries(const std::string& file) {
  TXLSBook book;
  book.SetFilename(file);
  book.Read();
  TWbDataSST& sst = book.Model().SST();
  std::map<std::string, int> entries;
  for (int i = 0; i < sst.Count(); ++i) {
    std::string text = sst.GetItemText(i);
    if (!sst.BIFFMode()) TWbDataSST::UnescapeUnderscoreX(text);
    ++entries[text];
  }
  return entries;
}

// A text as book_dump.py prints it.
std::string DumpText(const std::string& text) {
  std::string out = "s:";
  for (const char c : text) {
    if (c == '\\') out += "\\\\";
    else if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else out += c;
  }
  return out;
}

// Each row's texts: unique, from a pool of 7 met at once, a pair of rows
// sharing one, one met again 300 rows later (after it left the recent
// lookup), one of an awkward shape, and now and then one of 32,767
// characters (8-bit, 16-bit, surrogate pairs) that the XLS table splits
// over CONTINUE records.
std::vector<std::string> SpoolRowTexts(int i) {
  const std::string n = std::to_string(i);
  std::string awkward;
  switch (i % 6) {
    case 0: awkward = "\xF0\x9F\x98\x80 smile " + n; break;
    case 1: awkward = std::string("ctl\x01\x1F ") + n; break;
    case 2: awkward = "A_x0041_ " + n; break;
    case 3: awkward = "caf\xC3\xA9 " + n; break;
    case 4: awkward = "line\r\nbreak\ttab " + n; break;
    default: awkward = "5 \xE2\x82\xAC " + n; break;
  }
  std::string longText;
  if (i % 250 == 10) longText = std::string(32767, 'x');
  if (i % 250 == 20) {
    for (int k = 0; k < 32767; ++k) longText += "\xE2\x82\xAC";
  }
  if (i % 250 == 30) {
    for (int k = 0; k < 16383; ++k) longText += "\xF0\x9F\x98\x81";
    longText += "!";
  }
  return {"unique " + n, "pool " + std::to_string(i % 7), "near " + std::to_string(i / 2), "far " + std::to_string(i % 300),
          awkward, longText};
}

void MakeSpoolTable(const std::string& name, int rows) {
  TMemTable t;
  t.Columns = {"ID", "U", "P", "N", "F", "A", "L"};
  for (int i = 0; i < rows; ++i) {
    std::vector<std::string> row = {std::to_string(i)};
    for (const std::string& text : SpoolRowTexts(i)) row.push_back(text);
    t.Rows.push_back(row);
  }
  MemTables()[name] = t;
  MemTypes()[name] = {{"ID", TFieldType::ftInteger}};
  for (const char* c : {"U", "P", "N", "F", "A", "L"}) MemTypes()[name][c] = TFieldType::ftString;
}
} // namespace

// An export whose texts go past the items kept in memory: every cell reads
// back (xlrd, openpyxl and our reader), texts met again while recent are
// shared, one met again later gets an entry more, and the pool met at the
// start stays shared throughout.
TEST(ExcelEndToEnd, TextsPastTheSharedStringBoundReadBackAndStayShared) {
  REQUIRE_READERS();
  REQUIRE_TOOL("unzip -v", "unzip");
  REQUIRE_TOOL("soffice --version", "LibreOffice");
  ASSERT_TRUE(HasXlsxWriter());
  const TSpoolBounds bounds(40, 30);
  constexpr int kRows = 1500;
  MakeSpoolTable("SPOOLED", kRows);
  const std::string csvDir = MakeTestDir("spooled-strings-csv");
  std::vector<std::string> files;
  for (const std::string ext : {"xls", "xlsx"}) {
    SCOPED_TRACE(ext);
    const std::string dir = MakeTestDir("spooled-strings-" + ext);
    const std::string file = dir + "/texts-" + ext + "." + ext;
    files.push_back(file);
    TExcelRun run("TypedToExcel", {"SPOOLED"}, dir);
    run.Dest().DestFileOptions().DestFile = file;
    run.Excel().SheetName = "Data";
    run.Excel().SaveType = "Replace";
    run.Excel().RecordLimit = 0;
    ASSERT_TRUE(run.Run());
    ASSERT_EQ(run.Batch.Results, std::vector<std::string>{"Success"}) << Bytes(dir + "/run.log");

    const TBookView view = Dump(file);
    ASSERT_EQ(view.Error, "");
    ASSERT_EQ(view.Sheets, std::vector<std::string>{"Data"});
    const TRows& rows = view.Cells.at("Data");
    ASSERT_EQ(rows.size(), kRows + 1u);
    EXPECT_EQ(rows[0], (std::vector<std::string>{"s:ID", "s:U", "s:P", "s:N", "s:F", "s:A", "s:L"}));
    TXLSBook book;
    book.SetFilename(file);
    book.Read();
    TXLSWorksheet* sheet = book.GetItems(0);
    for (int i = 0; i < kRows; ++i) {
      const std::vector<std::string> texts = SpoolRowTexts(i);
      std::vector<std::string> expected = {"n:" + std::to_string(i)};
      for (const std::string& text : texts)
        if (!text.empty()) expected.push_back(DumpText(text));
      std::vector<std::string> seen = rows[static_cast<size_t>(i) + 1];
      // openpyxl drops the "_x005F" of an escaped look-alike itself, and
      // book_dump.py then reads what is left as an escape: our reader and
      // the part's text below show that cell.
      if (ext == "xlsx" && i % 6 == 2 && seen.size() > 5) seen[5] = expected[5];
      ASSERT_EQ(seen, expected) << "row " << i + 1;
      for (std::size_t c = 0; c < texts.size(); ++c)
        ASSERT_EQ(sheet->GetAsString(static_cast<int>(c) + 1, i + 1), texts[c]) << "row " << i + 1 << " col " << c + 1;
    }

    if (ext == "xlsx") {
      EXPECT_NE(CommandOutput("unzip -p '" + file + "' xl/sharedStrings.xml").find("<t>A_x005F_x0041_ 1400</t>"),
                std::string::npos);
    }
    const std::map<std::string, int> entries = TableEntries(file);
    int cells = 0;
    for (int i = 0; i < kRows; ++i) {
      const std::vector<std::string> texts = SpoolRowTexts(i);
      EXPECT_EQ(entries.at(texts[0]), 1);
      EXPECT_EQ(entries.at(texts[1]), 1) << texts[1];
      EXPECT_EQ(entries.at(texts[2]), 1) << texts[2];  // its second row comes while it is recent
      EXPECT_EQ(entries.at(texts[4]), 1);
      for (const std::string& t : texts) cells += t.empty() ? 0 : 1;
    }
    // "far" texts come back after 300 rows, long out of the recent lookup:
    // an entry each time they come, the first ones kept in memory aside.
    EXPECT_EQ(entries.at("far 299"), kRows / 300);
    int entriesTotal = 0;
    for (const auto& [text, n] : entries) entriesTotal += n;
    EXPECT_LT(entriesTotal, cells);
  }

  // LibreOffice opens both files with the spooled texts in their cells (one
  // start for the two: a start takes seconds).
  const std::string command = "cd '" + csvDir + "' && " + Soffice() +
                              " --headless --convert-to 'csv:Text - txt - csv (StarCalc):44,34,76,1,,0,"
                              "true,true,false,false,false,1' --outdir '" + csvDir + "' '" + files[0] + "' '" +
                              files[1] + "' >/dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::string pairs;
  for (int k = 0; k < 16383; ++k) pairs += "\xF0\x9F\x98\x81";
  for (const std::string ext : {"xls", "xlsx"}) {
    SCOPED_TRACE(ext);
    const std::string csv = Bytes(csvDir + "/texts-" + ext + "-Data.csv");
    for (const std::string& line :
         {std::string("1499,\"unique 1499\",\"pool 1\",\"near 749\",\"far 299\",\"5 \xE2\x82\xAC 1499\""),
          std::string("1400,\"unique 1400\",\"pool 0\",\"near 700\",\"far 200\",\"A_x0041_ 1400\""),
          std::string("\"far 80\",\"A_x0041_ 1280\",\"") + pairs + "!\""})
      EXPECT_NE(csv.find(line), std::string::npos) << line.substr(0, 80) << "\n" << csv.substr(0, 600);
  }
}

// Rows appended to a workbook whose own texts fill the memory bound: the
// file's texts are found again in memory, the new ones are spooled, and
// every cell before and after reads back.
TEST(ExcelEndToEnd, AppendingPastTheSharedStringBoundKeepsTheFilesTexts) {
  REQUIRE_READERS();
  ASSERT_TRUE(HasXlsxWriter());
  TMemTable old, added;
  old.Columns = added.Columns = {"ID", "NAME", "KIND"};
  for (int i = 0; i < 50; ++i) old.Rows.push_back({std::to_string(i), "old " + std::to_string(i), "kind " + std::to_string(i % 3)});
  for (int i = 0; i < 200; ++i)
    added.Rows.push_back({std::to_string(100 + i), i % 2 ? "old " + std::to_string(i % 50) : "new " + std::to_string(i),
                          "kind " + std::to_string(i % 3)});
  MemTables()["OLDTEXTS"] = old;
  MemTables()["NEWTEXTS"] = added;
  for (const char* name : {"OLDTEXTS", "NEWTEXTS"})
    MemTypes()[name] = {{"ID", TFieldType::ftInteger}, {"NAME", TFieldType::ftString}, {"KIND", TFieldType::ftString}};
  for (const std::string ext : {"xls", "xlsx"}) {
    SCOPED_TRACE(ext);
    const std::string dir = MakeTestDir("spooled-append-" + ext);
    const std::string file = dir + "/book." + ext;
    {
      TExcelRun seed("TypedToExcel", {"OLDTEXTS"}, dir);
      seed.Dest().DestFileOptions().DestFile = file;
      seed.Excel().SheetName = "Data";
      seed.Excel().SaveType = "Replace";
      ASSERT_TRUE(seed.Run());
    }
    {
      const TSpoolBounds bounds(10, 8);
      TExcelRun run("TypedToExcel", {"NEWTEXTS"}, dir);
      run.Dest().DestFileOptions().DestFile = file;
      run.Excel().SheetName = "Data";
      run.Excel().SaveType = "";
      run.Excel().RecordLimit = 0;
      ASSERT_TRUE(run.Run());
      ASSERT_EQ(run.Batch.Results, std::vector<std::string>{"Success"}) << Bytes(dir + "/run.log");
    }
    const TBookView view = Dump(file);
    ASSERT_EQ(view.Error, "");
    TRows expected = {{"s:ID", "s:NAME", "s:KIND"}};
    for (const TMemTable* t : {&old, &added})
      for (const auto& r : t->Rows) expected.push_back({"n:" + r[0], "s:" + r[1], "s:" + r[2]});
    EXPECT_EQ(view.Cells.at("Data"), expected);
    const std::map<std::string, int> entries = TableEntries(file);
    for (int i = 0; i < 50; ++i) EXPECT_EQ(entries.at("old " + std::to_string(i)), 1) << i;
    for (int i = 0; i < 200; i += 2) EXPECT_EQ(entries.at("new " + std::to_string(i)), 1) << i;
    EXPECT_EQ(entries.at("kind 2"), 1);
  }
}

// A full temporary folder under the spooled shared strings: the export ends
// at once as failed with the system's reason (no record goes to the bad
// file for it), and the workbook it would have replaced is as it was.
TEST(ExcelEndToEnd, AFullTemporaryFolderUnderTheSharedStringsEndsTheExport) {
  MakeTypedTable("TYPED");
  TMemTable t;
  t.Columns = {"ID", "TEXT"};
  for (int i = 0; i < 3000; ++i) t.Rows.push_back({std::to_string(i), std::string(400, 'a' + i % 26) + std::to_string(i)});
  MemTables()["LONGTEXTS"] = t;
  MemTypes()["LONGTEXTS"] = {{"ID", TFieldType::ftInteger}, {"TEXT", TFieldType::ftString}};
  for (const std::string ext : {"xls", "xlsx"}) {
    SCOPED_TRACE(ext);
    const std::string dir = MakeTestDir("spooled-full-" + ext);
    const std::string file = dir + "/book." + ext;
    const std::string before = SeedWorkbook(file, dir);
    const TSmallDisk disk(dir + "/tmp");
    ASSERT_TRUE(disk.Mounted) << "mount tmpfs: " << std::strerror(disk.Error);
    const TEnvOverride tmp("TMPDIR", disk.Path);
    ASSERT_TRUE(disk.Fill());
    const TSpoolBounds bounds(5, 5);
    const std::string log = RunEndedByAFullDisk("LONGTEXTS", file, dir, 0, before);
    EXPECT_NE(log.find("the temporary file of the shared strings. No space left on device"), std::string::npos) << log;
  }
}
