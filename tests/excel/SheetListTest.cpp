// The non-empty sheets of an existing workbook, listed without reading it
// whole: always the list the workbook summary gives, with its error when the
// file cannot be read.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <set>

#include "TestSupport.h"
#include "BIFF_Container.h"
#include "UExcelSheetList.h"
#include "UFileIO.h"
#include "UFileUtil.h"
#include "UNativeExcelObject.h"
#include "XLSBook.h"
#include "../xlsx/XlsxTestSupport.h"

namespace {
const std::string Main = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";

// What the summary of a whole read lists, or its error.
std::string SummaryOf(const std::string& file) {
  try {
    TNativeExcelObject summary;
    summary.Open(file);
    std::string out;
    for (const std::string& name : summary.SheetNames) out += "[" + name + "]";
    return out;
  } catch (const std::exception& e) {
    return std::string("error: ") + e.what();
  }
}

std::string ListOf(const std::string& file) {
  try {
    std::string out;
    for (const std::string& name : UExcelSheetList::NonEmptySheets(file)) out += "[" + name + "]";
    return out;
  } catch (const std::exception& e) {
    return std::string("error: ") + e.what();
  }
}

bool Quick(const std::string& file) {
  std::vector<std::string> names;
  return UExcelSheetList::ListQuickly(file, names);
}

// A package of sheets named A, B, ... whose sheet data are the bodies given.
std::string PackageOf(const std::vector<std::string>& bodies, const std::string& sharedStrings = "") {
  std::string sheets, rels;
  std::vector<std::pair<std::string, std::string>> entries;
  for (size_t i = 0; i < bodies.size(); ++i) {
    const std::string n = std::to_string(i + 1);
    sheets += "<sheet name=\"" + std::string(1, static_cast<char>('A' + i)) + "\" sheetId=\"" + n + "\" r:id=\"rId" +
              n + "\"/>";
    rels += Rel("rId" + n, OfficeRel + "worksheet", "worksheets/sheet" + n + ".xml");
    entries.push_back({"xl/worksheets/sheet" + n + ".xml",
                       "<worksheet xmlns=\"" + Main + "\"><dimension ref=\"A1\"/><sheetData>" + bodies[i] +
                           "</sheetData></worksheet>"});
  }
  if (!sharedStrings.empty()) {
    rels += Rel("rIdS", OfficeRel + "sharedStrings", "sharedStrings.xml");
    entries.push_back({"xl/sharedStrings.xml", "<sst xmlns=\"" + Main + "\">" + sharedStrings + "</sst>"});
  }
  entries.insert(entries.begin(),
                 {{"[Content_Types].xml",
                   "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                   "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
                   "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
                   "</Types>"},
                  {"_rels/.rels", Rels(Rel("rId1", OfficeRel + "officeDocument", "xl/workbook.xml"))},
                  {"xl/workbook.xml", "<workbook xmlns=\"" + Main + "\" xmlns:r=\"" +
                                          OfficeRel.substr(0, OfficeRel.size() - 1) + "\"><sheets>" + sheets +
                                          "</sheets></workbook>"},
                  {"xl/_rels/workbook.xml.rels", Rels(rels)}});
  return ZipOf(entries);
}

// A workbook of the engine: an empty sheet, a sheet whose only cell is blank,
// one with a value in row 5 only, one whose only text is empty, one with a number.
std::string EngineBook(const std::string& file) {
  TXLSBook book;
  if (UFileUtil::ExtractFileExt(file) == ".xls") book.SetVersion(xvExcel97);
  book.Insert(1, 4);
  const char* names[] = {"Empty", "Blank", "Late", "Nothing", "Number"};
  for (int i = 0; i < 5; ++i) book.GetItems(i)->SetName(names[i]);
  book.GetItems(1)->Cells().StoreBlank(2, 0, 0);
  book.GetItems(2)->SetAsString(1, 4, "late");
  book.GetItems(3)->Cells().StoreBlank(0, 0, 0);
  book.GetItems(3)->SetAsString(0, 1, "");
  book.GetItems(4)->SetAsFloat(3, 2, 2.5);
  // Rows enough that the XLS workbook stream is past the compound file's mini
  // stream, where a few bytes are left to the whole read.
  for (int r = 3; r < 600; ++r) book.GetItems(4)->SetAsFloat(0, r, r);
  book.WriteToFile(file);
  return file;
}
} // namespace

TEST(ExcelSheetList, ListsTheNonEmptySheetsOfEngineWorkbooksWithoutAWholeRead) {
  const std::string dir = MakeTestDir("sheetlist-engine");
  for (const std::string name : {"book.xlsx", "book.xls"}) {
    const std::string file = EngineBook(dir + "/" + name);
    EXPECT_EQ(SummaryOf(file), "[Late][Nothing][Number]") << name;
    EXPECT_EQ(ListOf(file), SummaryOf(file)) << name;
    EXPECT_TRUE(Quick(file)) << name;
  }
}

// The package is read where its directory points, not whole: a workbook
// carrying 160 MB of stored media lists in a child that may take 64 MB more
// than it starts with.
TEST(ExcelSheetList, AnXlsxIsNotReadWholeToListItsSheets) {
  const std::string dir = MakeTestDir("sheetlist-media");
  const std::string file = dir + "/media.xlsx";
  ASSERT_EQ(UFileIO::ReplaceFileBytes(file, PackageOf({"", "<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>"})), 0);
  ASSERT_EQ(CommandOutput("/usr/bin/python3 -c 'import sys, zipfile\n"
                          "with zipfile.ZipFile(sys.argv[1], \"a\") as z:\n"
                          "    z.writestr(\"xl/media/image1.bin\", bytes(160 << 20), zipfile.ZIP_STORED)' '" +
                          file + "' 2>&1"),
            "");
  EXPECT_EQ(InBoundedChild(30, uint64_t{64} << 20,
                           [&] {
                             std::vector<std::string> names;
                             if (!UExcelSheetList::ListQuickly(file, names)) return std::string("not listed");
                             std::string out;
                             for (const std::string& name : names) out += "[" + name + "]";
                             return out;
                           }),
            "[B]");
}

TEST(ExcelSheetList, AnXlsxSheetCountsFromItsFirstCellWithAValue) {
  // Each case: sheet A's data; whether A is listed (sheet B always is).
  struct TCase {
    std::string Data;
    bool Listed;
  } const cases[] = {
      {"", false},
      {"<row r=\"1\"/><row r=\"2\" ht=\"30\" customHeight=\"1\"/>", false},
      {"<row r=\"1\"><c r=\"A1\" s=\"0\"/><c r=\"B1\"><v></v></c></row>", false},
      {"<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><v>5</v></c></row>", false},
      {"<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t></t></is></c></row>", true},
      {"<row r=\"3\"><c r=\"A3\"/><c r=\"C3\"><v>1</v></c></row>", true},
      {"<row r=\"1\"><c r=\"A1\"><f>1+1</f></c></row>", true},
      {"<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>", true},
      {"<row r=\"1\"><c r=\"A1\" t=\"b\"><v>0</v></c></row>", true},
      {"<row r=\"9\"><c r=\"A9\" t=\"str\"><v></v></c><c r=\"B9\" t=\"e\"><v>#N/A</v></c></row>", true},
  };
  const std::string dir = MakeTestDir("sheetlist-xlsx");
  for (const TCase& c : cases) {
    const std::string file = dir + "/cells.xlsx";
    UFileUtil::SaveStringToFile(PackageOf({c.Data, "<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>"},
                                          "<si><t></t></si>"),
                                file);
    EXPECT_EQ(SummaryOf(file), c.Listed ? "[A][B]" : "[B]") << c.Data;
    EXPECT_EQ(ListOf(file), SummaryOf(file)) << c.Data;
    EXPECT_TRUE(Quick(file)) << c.Data;
  }
}

TEST(ExcelSheetList, WorkbooksOfOtherProgramsListAsTheSummaryDoes) {
  const std::string dir = std::string(STROVIX_TEST_DATA) + "/fixtures/workbooks";
  // The short road knows every BIFF8 and XLSX file here; the older formats are read whole.
  const std::set<std::string> wholeReads = {"sheetjs-biff2.xls", "sheetjs-biff4.xls", "sheetjs-biff5.xls"};
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    const std::string file = entry.path().string();
    const std::string name = entry.path().filename().string();
    ++files;
    EXPECT_EQ(ListOf(file), SummaryOf(file)) << name;
    EXPECT_EQ(Quick(file), !wholeReads.count(name)) << name;
  }
  EXPECT_GE(files, 14);
}

// Sheets that share one worksheet are left to the whole read, which refuses
// them (shared-sheet-stream.xls: three XLS sheet entries at one worksheet;
// shared-sheet-part.xlsx: 3,000 sheets of one part): the short road read the
// worksheet again for each and listed it under every name.
TEST(ExcelSheetList, SheetsThatShareOneWorksheetFailAsTheWholeReadFails) {
  for (const auto& [name, shared] : {std::pair<const char*, const char*>{"xls/shared-sheet-stream.xls", "records"},
                                     {"xlsx/shared-sheet-part.xlsx", "part"}}) {
    SCOPED_TRACE(name);
    const std::string file = std::string(STROVIX_TEST_DATA) + "/" + name;
    const std::string whole = SummaryOf(file);
    EXPECT_NE(whole.find("The sheets \"Sheet1\" and \"Sheet2\" of \"" + file + "\" share the " + shared),
              std::string::npos)
        << whole;
    EXPECT_EQ(ListOf(file), whole);
    EXPECT_FALSE(Quick(file));
  }
}

TEST(ExcelSheetList, AFileThatCannotBeListedFailsAsTheWholeReadFails) {
  const std::string dir = MakeTestDir("sheetlist-bad");
  const std::string protectedBook = dir + "/protected.xls";
  {
    TXLSBook book;
    book.SetVersion(xvExcel97);
    book.GetItems(0)->SetAsString(0, 0, "secret");
    // Past the mini stream: the sheet entries themselves are looked at, their names encrypted.
    for (int r = 1; r < 600; ++r) book.GetItems(0)->SetAsFloat(0, r, r);
    book.WriteToFile(protectedBook);
    TXLSBook encrypted;
    encrypted.SetFilename(protectedBook);
    encrypted.Read();
    encrypted.Biff()->PasswordToOpen = "pa55word";
    encrypted.WriteToFile(protectedBook);
  }
  const std::string good = PackageOf({"<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>"});
  const std::pair<std::string, std::string> files[] = {
      {"text.xlsx", "plain text, no workbook"},
      {"text.xls", "plain text, no workbook"},
      {"cut.xlsx", good.substr(0, good.size() / 2)},
      {"zip.xls", good},
      {"empty.xlsx", ""},
  };
  for (const auto& [name, bytes] : files) ASSERT_EQ(UFileIO::ReplaceFileBytes(dir + "/" + name, bytes), 0);
  for (const std::string name : {"protected.xls", "text.xlsx", "text.xls", "cut.xlsx", "zip.xls", "empty.xlsx"}) {
    const std::string file = dir + "/" + name;
    const std::string whole = SummaryOf(file);
    EXPECT_EQ(whole.rfind("error: Can not read file \"" + file + "\" as Excel file: ", 0), 0u) << name << ": " << whole;
    EXPECT_EQ(ListOf(file), whole) << name;
    EXPECT_FALSE(Quick(file)) << name;
  }
  // Nor is an empty file a workbook, to either read.
  EXPECT_NE(SummaryOf(dir + "/empty.xlsx").find("is not an XLSX or XLS workbook."), std::string::npos);
  EXPECT_EQ(ListOf(dir + "/missing.xlsx"), SummaryOf(dir + "/missing.xlsx"));
}

// A FIFO at the workbook's name (anyone may write to it) holds neither the
// listing nor the whole read: both fail at once, naming it, for either
// format. Each runs in a child process given a few seconds.
TEST(ExcelSheetList, AFifoFailsAtOnceByName) {
  const std::string dir = MakeTestDir("sheetlist-fifo");
  for (const std::string name : {"book.xls", "book.xlsx"}) {
    SCOPED_TRACE(name);
    const std::string fifo = dir + "/" + name;
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::close(out[0]);
      const std::string said = ListOf(fifo) + "\n" + SummaryOf(fifo);
      ::_exit(::write(out[1], said.data(), said.size()) > 0 ? 0 : 1);
    }
    ::close(out[1]);
    std::string said;
    char buffer[1024];
    pollfd ready{out[0], POLLIN, 0};
    for (ssize_t n; ::poll(&ready, 1, 10000) > 0 && (n = ::read(out[0], buffer, sizeof buffer)) > 0;)
      said.append(buffer, static_cast<std::size_t>(n));
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    ::close(out[0]);
    const std::size_t line = said.find('\n');
    ASSERT_NE(line, std::string::npos) << "the read waits at the FIFO";
    const std::string refused = "\"" + fifo + "\" is not a regular file";
    EXPECT_NE(said.find(refused), std::string::npos) << said;
    EXPECT_NE(said.find(refused, line), std::string::npos) << said;
  }
}

TEST(ExcelSheetList, AStoppedListingSaysSo) {
  const std::string file = EngineBook(MakeTestDir("sheetlist-stop") + "/book.xlsx");
  std::atomic<bool> stop{true};
  EXPECT_THROW(UExcelSheetList::NonEmptySheets(file, &stop), UExcelSheetList::EListingStopped);
}

// The whole read that a listing falls back to stops as the short one does:
// asked to stop, the read of a workbook of each road raises between its
// records or cells instead of reading on; not asked, it reads the workbook.
TEST(ExcelSheetList, TheWholeReadStopsWhenAsked) {
  const std::string dir = MakeTestDir("sheetlist-whole-stop");
  const std::string files[] = {
      std::string(STROVIX_TEST_DATA) + "/fixtures/workbooks/sheetjs-biff5.xls",
      EngineBook(dir + "/book.xlsx"),
      EngineBook(dir + "/book.xls"),
  };
  for (const std::string& file : files) {
    SCOPED_TRACE(file);
    std::atomic<bool> stop{false};
    TNativeExcelObject read;
    read.Book().Model().StopRead = &stop;
    read.Open(file);
    EXPECT_FALSE(read.SheetNames.Items().empty());
    stop = true;
    TNativeExcelObject stopped;
    stopped.Book().Model().StopRead = &stop;
    EXPECT_THROW(stopped.Open(file), std::exception);
    EXPECT_TRUE(stopped.SheetNames.Items().empty());
  }
}
