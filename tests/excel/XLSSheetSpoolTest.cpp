// The finished sheets of an XLS workbook wait for the save in a spool file
// instead of memory: the file written is the same, byte for byte, as the one
// the workbook held whole would give.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "BIFF_Container.h"
#include "ExcelFixture.h"
#include "TestSupport.h"
#include "UDirectExcelWriter.h"
#include "UException.h"
#include "UFileIO.h"
#include "UTableStruct.h"
#include "XLSBook.h"
#include "WbDataSST.h"
#include "WbDataStyleSheet.h"
#include "XLSCellMMU.h"

namespace {

// Every kind of plain cell and row a sheet holds: numbers as RK and NUMBER
// records, texts shared with the other sheets and texts of its own (enough of
// them that the shared strings go on in CONTINUE records and EXTSST has many
// buckets), blanks, booleans, errors, formatted cells, and rows with formats,
// heights, outline levels and hidden rows.
void FillSheet(TXLSWorksheet& sheet, int firstRow, int rows, int seed) {
  TXLSCellMMU& cells = sheet.Cells();
  for (int r = firstRow; r < firstRow + rows; ++r) {
    sheet.SetAsFloat(0, r, r * 1.5 + seed);
    sheet.SetAsFloat(1, r, 1.0 / (r + 3 + seed));
    sheet.SetAsString(2, r, "shared text " + std::to_string(r % 700));
    sheet.SetAsString(3, r, "text of sheet " + std::to_string(seed) + " row " + std::to_string(r));
    if (r % 5 == 0) cells.StoreBlank(4, r, 17);
    if (r % 7 == 0) cells.StoreBoolean(5, r, r % 2 == 0, 0);
    if (r % 11 == 0) cells.StoreError(6, r, errDiv0, 18);
    if (r % 13 == 0) cells.StoreFloat(8, r, -r * 1e10, 20);
    if (r % 17 == 0) cells.StoreString(9, r, "", 19);
  }
  cells.SetRowXF(firstRow + rows + 2, 19);
  TXLSRowHeader* header = cells.GetRowHeader(firstRow + 3);
  header->Flags = XLSRowFlag::Hidden | XLSRowFlag::CustomHeight;
  header->Height = 600;
  header->OutlineLevel = 2;
}

// One way of making a workbook: spool says whether the sheets it finishes go
// to the spool, as an export's do.
struct TSpoolCase {
  const char* Name;
  std::function<void(TXLSBook& book, bool spool)> Make;
};

// A sheet of a read workbook may hold what keeps it in memory (a drawing, a
// formula): whether it goes to the spool is then not asked.
enum TExpect { kStays, kSpooled, kEither };
void Finish(TXLSBook& book, int index, bool spool, TExpect expect = kSpooled) {
  if (!spool) return;
  const bool spooled = book.SpoolSheet(index);
  if (expect != kEither) {
    EXPECT_EQ(spooled, expect == kSpooled) << index;
  }
}

// The new workbook the export makes, or the workbook of the fixture.
void Open(TXLSBook& book, const std::string& file, const char* fixture) {
  book.SetFilename(file);
  if (fixture) {
    ASSERT_EQ(UFileIO::ReplaceFileBytes(file, Bytes(Fixture(fixture))), 0);
    book.Read();
  } else {
    book.SetVersion(xvExcel97);
  }
}

int IndexOf(TXLSBook& book, const std::string& name) {
  for (int i = 0; i < book.Count(); ++i)
    if (book.GetItems(i)->GetName() == name) return i;
  return -1;
}

const TSpoolCase kCases[] = {
    {"continuation sheets of a new workbook",
     [](TXLSBook& book, bool spool) {
       for (int s = 0; s < 4; ++s) {
         const int index = book.Count();
         book.Insert(index, 1);
         book.GetItems(index)->SetName(s == 0 ? "Data" : "Data_" + std::to_string(s + 1));
         FillSheet(*book.GetItems(index), 0, 300, s);
         Finish(book, index, spool);
       }
     }},
    {"sheets added to and appended to in a read workbook",
     [](TXLSBook& book, bool spool) {
       const int first = book.GetItems(0)->IsEmpty() ? 0 : book.GetItems(0)->GetLastRow() + 1;
       FillSheet(*book.GetItems(0), first, 200, 7);
       Finish(book, 0, spool, kEither);
       book.Insert(book.Count(), 1);
       book.GetItems(book.Count() - 1)->SetName("Added");
       FillSheet(*book.GetItems(book.Count() - 1), 0, 300, 8);
       Finish(book, book.Count() - 1, spool);
     }},
    {"a sheet replaced in its place",
     [](TXLSBook& book, bool spool) {
       const std::string name = book.GetItems(0)->GetName();
       book.Delete(0, 1);
       book.Insert(0, 1);
       book.GetItems(0)->SetName(name);
       FillSheet(*book.GetItems(0), 0, 300, 9);
       Finish(book, 0, spool);
     }},
    {"a spooled sheet deleted and one read back to take more rows",
     [](TXLSBook& book, bool spool) {
       book.Insert(0, 1);
       book.GetItems(0)->SetName("Gone");
       FillSheet(*book.GetItems(0), 0, 300, 1);
       Finish(book, 0, spool);
       book.Insert(1, 1);
       book.GetItems(1)->SetName("Back");
       FillSheet(*book.GetItems(1), 0, 300, 2);
       Finish(book, 1, spool);
       book.Delete(IndexOf(book, "Gone"), 1);
       const int back = IndexOf(book, "Back");
       if (spool) {
         EXPECT_TRUE(book.UnspoolSheet(back));
       }
       FillSheet(*book.GetItems(back), 300, 100, 3);
       Finish(book, back, spool);
     }},
    {"a picture placed on a spooled sheet",
     [](TXLSBook& book, bool spool) {
       const int index = book.Count();
       book.Insert(index, 1);
       book.GetItems(index)->SetName("Pictured");
       FillSheet(*book.GetItems(index), 0, 300, 5);
       Finish(book, index, spool);
       // A 3 x 3 red PNG.
       TXLSPicture picture;
       picture.Name = "Red";
       picture.Data = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44, 0x52,
                       0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x03, 0x08, 0x02, 0x00, 0x00, 0x00, 0xD9, 0x4A, 0x22,
                       0xE8, 0x00, 0x00, 0x00, 0x10, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9C, 0x63, 0x38, 0x21, 0xA7, 0x01,
                       0x41, 0x0C, 0x58, 0x58, 0x00, 0x94, 0x20, 0x09, 0x7F, 0x85, 0x34, 0xCF, 0x40, 0x00, 0x00, 0x00,
                       0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};
       const uint16_t anchor[8] = {1, 0, 2, 0, 3, 0, 4, 0};
       std::copy(std::begin(anchor), std::end(anchor), picture.Anchor);
       ASSERT_TRUE(book.AddBiffPicture(picture, index));
       EXPECT_FALSE(book.IsSheetSpooled(index));
     }},
    {"a sheet with a formula stays in memory",
     [](TXLSBook& book, bool spool) {
       TXLSWorksheet& sheet = *book.GetItems(0);
       FillSheet(sheet, 0, 50, 4);
       TXLSFormulaHelper& f = sheet.Cells().FormulaHelper();
       f.Clear();
       f.Col = 1;
       f.Row = 60;
       f.SetFormulaText("2*3");
       f.SetFloatResult(6);
       sheet.Cells().StoreFormula();
       Finish(book, 0, spool, kStays);
       EXPECT_FALSE(book.IsSheetSpooled(0));
     }},
};

} // namespace

TEST(XLSSheetSpool, AWorkbookWithSpooledSheetsIsWrittenAsTheWholeWorkbookWouldBe) {
  const std::string dir = MakeTestDir("spool-identity");
  for (const char* fixture : {static_cast<const char*>(nullptr), "xlwt-biff8.xls", "libreoffice-features.xls"}) {
    for (const TSpoolCase& c : kCases) {
      SCOPED_TRACE(std::string(c.Name) + " in " + (fixture ? fixture : "a new workbook"));
      std::string written[2];
      for (int spool = 0; spool < 2; ++spool) {
        const std::string file = dir + "/book" + std::to_string(spool) + ".xls";
        TXLSBook book;
        Open(book, file, fixture);
        c.Make(book, spool == 1);
        book.Write();
        written[spool] = Bytes(file);
      }
      ASSERT_GT(written[0].size(), 10000u);
      EXPECT_TRUE(written[0] == written[1]) << "the file differs from byte "
                                            << std::mismatch(written[0].begin(), written[0].end(), written[1].begin(),
                                                             written[1].end()).first - written[0].begin();
    }
  }
}

// The cells of a spooled sheet are out of memory; the save still writes them,
// and a second save of the same workbook writes them again.
TEST(XLSSheetSpool, ASpooledSheetsCellsLeaveMemoryAndComeBackInTheFile) {
  const std::string dir = MakeTestDir("spool-cells");
  const std::string file = dir + "/book.xls";
  TXLSBook book;
  Open(book, file, nullptr);
  FillSheet(*book.GetItems(0), 0, 3000, 0);
  ASSERT_TRUE(book.SpoolSheet(0));
  EXPECT_EQ(book.GetItems(0)->Cells().GetLastRow(), -1);
  EXPECT_EQ(book.GetItems(0)->Cells().BlockCount(), 0);
  EXPECT_FALSE(book.SpoolSheet(0)); // once is enough
  book.Write();
  const std::string first = Bytes(file);
  book.Write();
  EXPECT_TRUE(Bytes(file) == first);

  TXLSBook read;
  read.SetFilename(file);
  read.Read();
  TXLSWorksheet& sheet = *read.GetItems(0);
  EXPECT_EQ(sheet.GetLastRow(), 3002);
  EXPECT_EQ(sheet.GetAsString(3, 2999), "text of sheet 0 row 2999");
  EXPECT_EQ(sheet.GetAsString(0, 10), "15");
}

// A many-tables run appends to a sheet whose drop-down takes its items from a
// defined name, then replaces a sheet that has names of its own: the names
// after those are renumbered, and the saved drop-down still names its list.
// A sheet whose validations name a defined name stays in memory for that.
TEST(XLSSheetSpool, AValidationOfAFinishedSheetFollowsItsNameWhenNamesAreRenumbered) {
  const std::string dir = MakeTestDir("spool-names");
  std::string written[2];
  for (int spool = 0; spool < 2; ++spool) {
    SCOPED_TRACE(spool ? "spooled" : "in memory");
    const std::string file = dir + "/book" + std::to_string(spool) + ".xls";
    TXLSBook book;
    Open(book, file, nullptr);
    book.GetItems(0)->SetName("Lists");
    book.Insert(1, 1);
    book.GetItems(1)->SetName("Data");
    TWbDefinedNames& names = book.Model().Workbook().DefinedNames();
    names.Add("Area", 0)->Ptgs = {0xFF, 0x1E, 1, 0};
    names.Add("MyList", -1)->Ptgs = {0xFF, 0x1E, 2, 0};
    names.Add("Total", -1)->Ptgs = {0xFF, 0x1E, 3, 0};
    // A list validation of A1:A10 whose items are the name MyList (name 2).
    const std::vector<uint8_t> dv = {0x03, 0x01, 0x0C, 0x00,    // options: a list
                                     1, 0, 0, 'x', 1, 0, 0, 'x',  // prompt and error titles
                                     1, 0, 0, 'x', 1, 0, 0, 'x',  // prompt and error texts
                                     5, 0, 0, 0, 0x23, 2, 0, 0, 0,  // formula 1: MyList
                                     0, 0, 0, 0,                  // no formula 2
                                     1, 0, 0, 0, 9, 0, 0, 0, 0, 0};  // A1:A10
    book.Biff()->GetSheet(1)->Validations().Add(BIFFHeader(BIFFId::DV, static_cast<uint16_t>(dv.size())), dv.data());
    FillSheet(*book.GetItems(1), 10, 300, 1);
    Finish(book, 1, spool == 1, kStays);

    // The sheet replaced in its place takes its name Area along.
    book.Delete(0, 1);
    book.Insert(0, 1);
    book.GetItems(0)->SetName("Lists");
    FillSheet(*book.GetItems(0), 0, 20, 2);
    book.Write();
    written[spool] = Bytes(file);

    TXLSBook read;
    read.SetFilename(file);
    read.Read();
    const int data = IndexOf(read, "Data");
    ASSERT_GE(data, 0);
    const TBIFFValidations& validations = read.Biff()->GetSheet(data)->Validations();
    const TBIFFRecord* saved = nullptr;
    for (int i = 0; i < validations.Count(); ++i)
      if (validations.GetItems(i) && validations.GetItems(i)->Id == BIFFId::DV) saved = validations.GetItems(i);
    ASSERT_NE(saved, nullptr);
    ASSERT_EQ(saved->Data.size(), dv.size());
    ASSERT_EQ(saved->Data[24], 0x23);
    const int index = saved->Data[25] | saved->Data[26] << 8;
    const TWbDefinedNames& readNames = read.Model().Workbook().DefinedNames();
    ASSERT_GE(index, 1);
    ASSERT_LE(index, readNames.Count());
    EXPECT_EQ(readNames.GetItems(index - 1)->GetName(), "MyList");
  }
  EXPECT_TRUE(written[0] == written[1]);
}

namespace {

// The export's writer with its finished sheets kept in memory until the save.
class TWholeBookWriter : public TDirectExcelWriter {
protected:
  void FinishSheet() override {}
};

// Rows of an integer, a text from a pool of 50 and a double go into the
// writer's file, perSheet rows a sheet; first numbers the rows.
void Export(TDirectExcelWriter& writer, const std::string& file, int rows, int perSheet, const std::string& saveType,
            int first = 0, bool finish = true) {
  writer.SetFileName(file);
  writer.SetSheetName("Data");
  writer.SetRecordsPerSheet(perSheet);
  writer.SetSaveType(saveType);
  writer.FieldNames = {"ID", "NAME", "RATIO"};
  TTableStruct source;
  source.FieldNames.Assign(writer.FieldNames);
  source.FieldTypes["ID"] = TFieldType::ftInteger;
  source.FieldTypes["RATIO"] = TFieldType::ftFloat;
  writer.InitBySourceTableStruct(source);
  writer.BeforeWork();
  for (int r = first; r < first + rows; ++r) {
    writer.SetValue(0, std::to_string(r));
    writer.SetValue(1, "name " + std::to_string(r % 50));
    writer.SetValue(2, std::to_string(r / 7.0));
    writer.Write();
  }
  if (finish) writer.AfterWork();
}

// Entries of the folder other than . and ..
std::vector<std::string> Entries(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = ::opendir(dir.c_str())) {
    while (dirent* e = ::readdir(d))
      if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.push_back(e->d_name);
    ::closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Descriptors of this process open on files inside the folder, removed ones included.
std::vector<std::pair<int, std::string>> OpenDescriptorsIn(const std::string& dir) {
  std::vector<std::pair<int, std::string>> open;
  for (const std::string& fd : Entries("/proc/self/fd")) {
    char target[4096];
    const ssize_t n = ::readlink(("/proc/self/fd/" + fd).c_str(), target, sizeof target - 1);
    if (n > 0 && std::string(target, static_cast<std::size_t>(n)).rfind(dir + "/", 0) == 0)
      open.emplace_back(std::stoi(fd), std::string(target, static_cast<std::size_t>(n)));
  }
  return open;
}

// Their files' names.
std::vector<std::string> OpenFilesIn(const std::string& dir) {
  std::vector<std::string> open;
  for (const auto& entry : OpenDescriptorsIn(dir)) open.push_back(entry.second);
  return open;
}

} // namespace

// The export's own runs: continuation sheets of a new workbook, a workbook
// appended to on its last sheet and on continuation sheets after it, and a
// sheet replaced, each written as the workbook held whole writes it.
TEST(XLSSheetSpool, AnExportWritesTheSameFileAsWithItsSheetsInMemory) {
  const std::string dir = MakeTestDir("spool-export");
  struct {
    const char* Name;
    std::function<void(TDirectExcelWriter& writer, const std::string& file)> Run;
  } cases[] = {
      {"new", [](TDirectExcelWriter& w, const std::string& f) { Export(w, f, 1000, 300, "Replace"); }},
      {"append", [](TDirectExcelWriter& w, const std::string& f) { Export(w, f, 700, 300, "", 1000); }},
      {"replace", [](TDirectExcelWriter& w, const std::string& f) { Export(w, f, 450, 200, "Replace", 5000); }},
  };
  TDirectExcelWriter spooling;
  TWholeBookWriter whole;
  const std::string spooled = dir + "/spooled.xls", held = dir + "/held.xls";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    c.Run(spooling, spooled);
    c.Run(whole, held);
    const std::string a = Bytes(spooled), b = Bytes(held);
    ASSERT_GT(a.size(), 10000u);
    EXPECT_TRUE(a == b);
  }
  TXLSBook book;
  book.SetFilename(spooled);
  book.Read();
  std::vector<std::string> names;
  for (int i = 0; i < book.Count(); ++i) names.push_back(book.GetItems(i)->GetName());
  EXPECT_EQ(names, (std::vector<std::string>{"Data", "Data_2", "Data_3", "Data_4", "Data_5", "Data_6"}));
  EXPECT_EQ(book.GetItems(1)->GetAsString(1, 150), "name 48");
  EXPECT_EQ(book.GetItems(5)->GetAsString(0, 205), "1699");
}

// A sheet the export has filled leaves memory once the export goes on to the
// next sheet: the rows the workbook holds stay those of one sheet.
TEST(XLSSheetSpool, AFullSheetsCellsLeaveMemoryWhenTheExportGoesOnToTheNext) {
  const std::string dir = MakeTestDir("spool-memory");
  TDirectExcelWriter writer;
  Export(writer, dir + "/book.xls", 1000, 300, "Replace", 0, false);
  TXLSBook& book = *writer.Book();
  ASSERT_EQ(book.Count(), 4);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(book.GetItems(i)->Cells().GetLastRow(), -1) << i;
  EXPECT_EQ(book.GetItems(3)->Cells().GetLastRow(), 103);
  writer.AfterWork();
  TXLSBook read;
  read.SetFilename(dir + "/book.xls");
  read.Read();
  ASSERT_EQ(read.Count(), 4);
  EXPECT_EQ(read.GetItems(0)->GetLastRow(), 299);
  EXPECT_EQ(read.GetItems(2)->GetAsString(0, 299), "896");
  EXPECT_EQ(read.GetItems(3)->GetAsString(0, 103), "999");
}

// The spool file has no name in the folder while it is in use, so neither a
// run that fails nor one that is killed leaves it behind; a failed run lets
// go of it.
TEST(XLSSheetSpool, AFailedOrKilledExportLeavesNoSpoolFile) {
  const std::string dir = MakeTestDir("spool-left");
  {
    const std::string folder = dir + "/failed";
    ASSERT_TRUE(std::filesystem::create_directories(folder));
    TDirectExcelWriter writer;
    Export(writer, folder + "/book.xls", 1000, 300, "Replace", 0, false);
    EXPECT_EQ(Entries(folder), std::vector<std::string>{});
    EXPECT_FALSE(OpenFilesIn(folder).empty());
    // The save cannot make its file: the folder is gone.
    std::filesystem::remove_all(folder);
    EXPECT_THROW(writer.AfterWork(), Exception);
    EXPECT_EQ(OpenFilesIn(folder), std::vector<std::string>{});
  }
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(ready[0]);
    TDirectExcelWriter writer;
    Export(writer, dir + "/book.xls", 1000, 300, "Replace", 0, false);
    // Three sheets are in the spool.
    const char byte = writer.Book()->IsSheetSpooled(2) ? 'y' : 'n';
    if (::write(ready[1], &byte, 1) != 1) ::_exit(1);
    for (;;) ::pause();
  }
  ::close(ready[1]);
  char byte = 0;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  ::close(ready[0]);
  EXPECT_EQ(byte, 'y');
  EXPECT_EQ(Entries(dir), std::vector<std::string>{});
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(Entries(dir), std::vector<std::string>{});
}

namespace {

// Everything the cells of a sheet hold: each row's header, each cell's code
// and item bytes (the number, the shared string's index, the XF), and the
// references the cell formats and shared strings have.
std::string CellsOf(TXLSCellMMU& cells) {
  std::ostringstream out;
  cells.BeginIterateRows(-1);
  while (cells.NextRow()) {
    TXLSRowHeader h;
    std::memcpy(&h, cells.IterRowHeader(), sizeof h);
    out << "row " << cells.IterRow() << " flags " << +h.Flags << " xf " << h.XF << " level " << +h.OutlineLevel
        << " height " << h.Height << ":";
    cells.BeginIterateRow();
    while (cells.NextCol()) {
      const TXLSCellItem& item = cells.IterItem();
      out << " " << cells.IterCol() << "=" << +item.Code;
      const int size = TXLSCellMMU::Settings().ItemSizes[item.Code];
      for (int i = 0; i < size; ++i) out << (i ? "." : "/") << +item.Item[i];
    }
    out << "\n";
  }
  TWbXFs& xfs = cells.StyleSheet()->XFs();
  out << "xf refs";
  for (int i = 0; i < xfs.Count(); ++i) out << " " << (xfs.GetItems(i) ? xfs.GetItems(i)->RefCount() : -1);
  out << "\nstring refs";
  TWbDataSST& sst = *cells.SST();
  for (int i = 0; i < sst.Count(); ++i) out << " " << (sst.GetItems(i) ? sst.GetItems(i)->RefCount : -1);
  return out.str();
}

} // namespace

// A spooled sheet read back holds what it held, cell for cell, row for row,
// with the same references; a sheet whose rows or cells its records would
// not give back so stays in memory.
TEST(XLSSheetSpool, ASheetReadBackFromTheSpoolHoldsWhatItHeld) {
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  struct {
    const char* Name;
    std::function<void(TXLSWorksheet& sheet, TXLSCellMMU& cells)> Fill;
    bool Spooled;
  } cases[] = {
      {"numbers in runs and alone, as RK and as NUMBER",
       [=](TXLSWorksheet&, TXLSCellMMU& cells) {
         const double numbers[] = {0, 1, -1, 1.5, 0.01, -2.5e-3, 1.0 / 3, 536870911, 536870912, -1e10,
                                   1e308, 5e-324, -0.0, nan, inf, -inf};
         int col = 0;
         for (double v : numbers) cells.StoreFloat(col++, 0, v, 0);
         for (double v : numbers) cells.StoreFloat(col, 1, v, col % 3), col += 2;
       },
       true},
      {"texts, blanks, booleans and errors",
       [](TXLSWorksheet& sheet, TXLSCellMMU& cells) {
         sheet.SetAsString(0, 0, "shared");
         sheet.SetAsString(0, 1, "shared");
         cells.StoreString(1, 0, "", 19);
         cells.StoreString(2, 0, "x\ty\nz \xC3\xA9", 0);
         for (int col = 3; col < 9; ++col) cells.StoreBlank(col, 0, col % 2 ? 17 : 0);
         cells.StoreBlank(10, 0, 18);
         cells.StoreBoolean(0, 2, true, 0);
         cells.StoreBoolean(1, 2, false, 20);
         int col = 2;
         for (TWbCellError e : {errNull, errDiv0, errValue, errRef, errName, errNum, errNA})
           cells.StoreError(col++, 2, e, 0);
         cells.StoreBlank(255, 3, 17);
       },
       true},
      {"rows with formats, heights, levels, hidden and collapsed",
       [](TXLSWorksheet&, TXLSCellMMU& cells) {
         cells.SetRowXF(0, 19);
         cells.StoreFloat(0, 1, 1, 0);
         TXLSRowHeader* h = cells.GetRowHeader(1);
         h->Flags = XLSRowFlag::Hidden | XLSRowFlag::CustomHeight | XLSRowFlag::Collapsed;
         h->Height = 600;
         h->OutlineLevel = 7;
         cells.SetRowXF(2, 0);
         cells.GetRowHeader(2)->Height = 0;
         cells.SetRowXF(65535, 20);
         cells.StoreBlank(3, 65535, 0);
       },
       true},
      {"a row of thick borders", [](TXLSWorksheet&, TXLSCellMMU& cells) {
         cells.StoreFloat(0, 0, 1, 0);
         cells.GetRowHeader(0)->Flags = XLSRowFlag::ThickTop | XLSRowFlag::ThickBottom;
       }, false},
      {"a row without a height", [](TXLSWorksheet&, TXLSCellMMU& cells) {
         cells.StoreFloat(0, 0, 1, 0);
         cells.GetRowHeader(0)->Height = 0xFFFF;
       }, false},
      {"a row of outline level 8", [](TXLSWorksheet&, TXLSCellMMU& cells) {
         cells.StoreFloat(0, 0, 1, 0);
         cells.GetRowHeader(0)->OutlineLevel = 8;
       }, false},
      {"a row past the last row", [](TXLSWorksheet&, TXLSCellMMU& cells) {
         cells.StoreFloat(0, 0, 1, 0);
         cells.StoreFloat(0, 65536, 2, 0);
       }, false},
      {"a cell past the last column", [](TXLSWorksheet&, TXLSCellMMU& cells) {
         cells.StoreFloat(0, 0, 1, 0);
         cells.StoreFloat(256, 0, 2, 0);
       }, false},
      {"an error the file has no code of",
       [](TXLSWorksheet&, TXLSCellMMU& cells) { cells.StoreError(0, 0, errGettingData, 0); }, false},
      {"a cell of format 16", [](TXLSWorksheet&, TXLSCellMMU& cells) { cells.StoreFloat(0, 0, 1, 16); }, false},
      // Cells side by side of one kind: the one that does not come back is
      // the last of them, not the first.
      {"a cell of format 16 after formatted numbers beside it", [](TXLSWorksheet&, TXLSCellMMU& cells) {
         for (int col = 0; col < 5; ++col) cells.StoreFloat(col, 0, col, 20);
         cells.StoreFloat(5, 0, 5, 16);
       }, false},
      {"an error the file has no code of after errors beside it", [](TXLSWorksheet&, TXLSCellMMU& cells) {
         for (int col = 0; col < 5; ++col) cells.StoreError(col, 0, errDiv0, 0);
         cells.StoreError(5, 0, errGettingData, 0);
       }, false},
      {"numbers running past the last column", [](TXLSWorksheet&, TXLSCellMMU& cells) {
         for (int col = 250; col < 260; ++col) cells.StoreFloat(col, 0, col, 0);
       }, false},
      {"a row of format 16", [](TXLSWorksheet&, TXLSCellMMU& cells) { cells.SetRowXF(0, 16); }, false},
  };
  const std::string dir = MakeTestDir("spool-read-back");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TXLSBook book;
    Open(book, dir + "/book.xls", nullptr);
    TXLSCellMMU& cells = book.GetItems(0)->Cells();
    FillSheet(*book.GetItems(0), 10, 20, 3);
    c.Fill(*book.GetItems(0), cells);
    const std::string before = CellsOf(cells);
    const bool spooled = book.SpoolSheet(0);
    EXPECT_EQ(spooled, c.Spooled);
    if (spooled) {
      EXPECT_EQ(cells.GetLastRow(), -1);
      ASSERT_TRUE(book.UnspoolSheet(0));
      EXPECT_FALSE(book.IsSheetSpooled(0));
    }
    EXPECT_EQ(CellsOf(cells), before);
  }
}

// A spool whose records of a sheet's cells are not what reading back knows
// (a kind it does not read, a record cut off) is refused by name, and the
// sheet stays spooled, nothing of its cells passed over.
TEST(XLSSheetSpool, AForeignRecordInTheSpoolFailsTheReadBackByName) {
  const std::string dir = MakeTestDir("spool-foreign");
  struct {
    const char* Name;
    // The record's id and length, from where the first cell record starts.
    uint16_t Id;
    uint16_t Length;
    const char* Said;
  } cases[] = {
      {"a LABEL record", 0x0204, 0, "record 0x0204 is no cell record"},
      {"a record longer than the spool", 0, 0xFFFF, "a record is cut off"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string folder = dir + "/" + std::to_string(&c - cases);
    ASSERT_TRUE(std::filesystem::create_directories(folder));
    TXLSBook book;
    Open(book, folder + "/book.xls", nullptr);
    book.GetItems(0)->SetName("Data");
    FillSheet(*book.GetItems(0), 0, 30, 1);
    ASSERT_TRUE(book.SpoolSheet(0));
    const auto open = OpenDescriptorsIn(folder);
    ASSERT_EQ(open.size(), 1u);
    const int fd = open[0].first;
    // The sheet's substream, and the first record after its ROW records.
    std::string bytes(static_cast<std::size_t>(::lseek(fd, 0, SEEK_END)), '\0');
    ASSERT_EQ(::pread(fd, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
    const auto u16 = [&bytes](std::size_t at) {
      return static_cast<uint16_t>(static_cast<uint8_t>(bytes[at]) | static_cast<uint8_t>(bytes[at + 1]) << 8);
    };
    std::size_t pos = 0;
    bool rows = false;
    while (pos + 4 <= bytes.size() && !(rows && u16(pos) != 0x0208)) {
      rows = rows || u16(pos) == 0x0208;
      pos += 4 + u16(pos + 2);
    }
    ASSERT_TRUE(rows);
    ASSERT_EQ(u16(pos), 0x00BD);  // A1 and B1's numbers
    const uint16_t id = c.Id ? c.Id : u16(pos), length = c.Length ? c.Length : u16(pos + 2);
    const uint8_t header[4] = {static_cast<uint8_t>(id), static_cast<uint8_t>(id >> 8), static_cast<uint8_t>(length),
                               static_cast<uint8_t>(length >> 8)};
    // The spool's own descriptor is opened again to write to it.
    const int writable = ::open(("/proc/self/fd/" + std::to_string(fd)).c_str(), O_WRONLY);
    ASSERT_GE(writable, 0);
    EXPECT_EQ(::pwrite(writable, header, 4, static_cast<off_t>(pos)), 4);
    ::close(writable);

    const std::string message = ErrorOf([&book] { book.UnspoolSheet(0); });
    EXPECT_NE(message.find("the spool file of the sheets of \"" + folder + "/book.xls\""), std::string::npos) << message;
    EXPECT_NE(message.find("\"Data\""), std::string::npos) << message;
    EXPECT_NE(message.find(c.Said), std::string::npos) << message;
    EXPECT_TRUE(book.IsSheetSpooled(0));
    EXPECT_EQ(book.GetItems(0)->Cells().GetLastRow(), -1);
  }
}
