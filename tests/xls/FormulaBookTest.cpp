#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "BIFF_Container.h"
#include "BIFF_FormulaBook.h"
#include "BIFF_FormulaDecoder.h"
#include "BIFF_FormulaEncoder.h"
#include "BIFF_Records.h"
#include "TestSupport.h"
#include "UException.h"
#include "XLSNewBook.h"

namespace {

// The target of an entry as one line: kind, book, first and last sheet.
std::string Target(const TBIFFFormulaContext& context, int xti) {
  TBIFFXtiTarget t;
  if (!context.XtiTarget(xti, t)) return "none";
  static const char* const kinds[] = {"this", "other", "addin", "deleted", "dde"};
  return std::string(kinds[t.Kind]) + " [" + t.BookName + "] " + t.FirstSheet + ":" + t.LastSheet;
}

// A new XLS workbook of sheets One, Two and Three.
struct TThreeSheets : TXLSNewBook {
  TThreeSheets() {
    Book.GetItems(0)->SetName("One");
    Book.Add()->SetName("Two");
    Book.Add()->SetName("Three");
  }
};

// A SUPBOOK of another workbook: its encoded path and sheet names, 8-bit.
std::vector<uint8_t> OtherBook(const std::string& path, const std::vector<std::string>& sheets) {
  std::vector<uint8_t> data;
  auto string16 = [&data](const std::string& s) {
    data.push_back(static_cast<uint8_t>(s.size()));
    data.push_back(0);
    data.push_back(0);
    data.insert(data.end(), s.begin(), s.end());
  };
  data.push_back(static_cast<uint8_t>(sheets.size()));
  data.push_back(0);
  string16(path);
  for (const std::string& s : sheets) string16(s);
  return data;
}

// An EXTERNNAME under the last SUPBOOK: options, the sheet it is local to
// (1-based, 0 for a workbook's own), reserved, the name (8-bit), no formula.
void AddExternName(TBIFFExternRefs& refs, const std::string& name, int sheet = 0) {
  std::vector<uint8_t> data = {0, 0, static_cast<uint8_t>(sheet), 0, 0, 0, static_cast<uint8_t>(name.size()), 0};
  data.insert(data.end(), name.begin(), name.end());
  refs.AddToSupBook(static_cast<int>(refs.SupBooks().size()) - 1, BIFFId::EXTERNNAME, data.data(),
                    static_cast<int>(data.size()));
}

// A tNameX token of entry xti and 1-based name index as a stored block.
std::string NameXBlock(int xti, int index) {
  return {'\xFF', '\x59', static_cast<char>(xti), 0, static_cast<char>(index), 0, 0, 0};
}

std::string BlockText(const std::string& block, const TBIFFFormulaContext& context) {
  return BIFFFormulaBook::BlockText(reinterpret_cast<const uint8_t*>(block.data()), static_cast<int>(block.size()),
                                    context, 0);
}

} // namespace

TEST(BIFFFormulaBook, SheetEntriesAreAddedOnceAndFollowTheirSheets) {
  TThreeSheets b;
  TBIFFContainerFormulaContext context(*b.Container);
  // A new workbook has no external references at all: the first entry brings
  // this workbook's SUPBOOK.
  ASSERT_TRUE(b.Container->ExternRefs().Empty());
  const int two = context.XtiForSheets(1, 1);
  const int range = context.XtiForSheets(0, 2);
  ASSERT_GE(two, 0);
  ASSERT_GE(range, 0);
  EXPECT_NE(two, range);
  EXPECT_EQ(context.XtiForSheets(1, 1), two);
  EXPECT_EQ(context.XtiForSheets(2, 0), range) << "the range is the same either way round";
  ASSERT_EQ(b.Container->ExternRefs().SupBooks().size(), 1u);
  EXPECT_TRUE(b.Container->ExternRefs().SupBooks()[0].IsSelf());
  EXPECT_EQ(context.XtiForSheets(3, 3), -1);
  EXPECT_EQ(context.XtiForSheets(-1, 0), -1);

  EXPECT_EQ(Target(context, two), "this [] Two:Two");
  EXPECT_EQ(Target(context, range), "this [] One:Three");
  EXPECT_EQ(Target(context, 99), "none");

  // A sheet inserted before them, and then the middle one deleted: the
  // entries keep naming the same sheets, and the deleted one's names none.
  b.Book.Insert(0, 1);
  EXPECT_EQ(Target(context, two), "this [] Two:Two");
  EXPECT_EQ(Target(context, range), "this [] One:Three");
  b.Book.Delete(2, 1);
  EXPECT_EQ(Target(context, two), "deleted [] :");
  EXPECT_EQ(Target(context, range), "this [] One:Three");
  EXPECT_EQ(context.SheetIndex("three"), 2);
  EXPECT_EQ(context.SheetIndex("Two"), -1);
}

TEST(BIFFFormulaBook, DefinedNamesCountTheNameRecordsWritten) {
  TThreeSheets b;
  TWbDefinedNames& names = b.Manager.Workbook().DefinedNames();
  names.Add("Total", -1);
  names.Add("Gone", -1);
  names.Add("Rate", 1);
  names.Add("rate", -1);
  names.AddBuiltIn(bnPrintArea, 0);
  names.GetItems(1)->Deleted = true;
  TBIFFContainerFormulaContext context(*b.Container);
  // Places among the names that are written: Total 1, Rate (Two) 2, rate 3,
  // Print_Area (One) 4. A sheet's own name comes with its sheet.
  EXPECT_EQ(context.DefinedName(1), "Total");
  EXPECT_EQ(context.DefinedName(2), "Two!Rate");
  EXPECT_EQ(context.DefinedName(3), "rate");
  EXPECT_EQ(context.DefinedName(4), "One!Print_Area");
  EXPECT_EQ(context.DefinedName(5), "");
  // Sheet names a formula has to quote.
  const struct {
    const char* Sheet;
    const char* Shown;
  } sheets[] = {{"My Sheet", "'My Sheet'!Rate"}, {"B12", "'B12'!Rate"},   {"R1C1", "'R1C1'!Rate"},
                {"c", "'c'!Rate"},               {"2024", "'2024'!Rate"}, {"Bob's", "'Bob''s'!Rate"},
                {"TRUE", "'TRUE'!Rate"},         {"ABCD1", "ABCD1!Rate"}, {"Straße", "Straße!Rate"}};
  for (const auto& c : sheets) {
    b.Book.GetItems(1)->SetName(c.Sheet);
    EXPECT_EQ(context.DefinedName(2), c.Shown) << c.Sheet;
  }
  EXPECT_EQ(context.DefinedName(0), "");
  EXPECT_EQ(context.DefinedNameIndex("TOTAL", 0), 1);
  EXPECT_EQ(context.DefinedNameIndex("RATE", 1), 2) << "the sheet's own name first";
  EXPECT_EQ(context.DefinedNameIndex("RATE", 2), 3);
  EXPECT_EQ(context.DefinedNameIndex("Gone", 0), 0);
  EXPECT_EQ(context.DefinedNameIndex("print_area", 0), 4);
  EXPECT_EQ(context.DefinedNameIndex("Print_Area", 1), 0) << "local to another sheet";
}

TEST(BIFFFormulaBook, AddInFunctionsShareOneSupBookAndKeepTheirNames) {
  TThreeSheets b;
  TBIFFContainerFormulaContext context(*b.Container);
  const int sheetXti = context.XtiForSheets(0, 0);
  int xti1 = -1, name1 = 0, xti2 = -1, name2 = 0, xti3 = -1, name3 = 0;
  ASSERT_TRUE(context.AddInFunction("_xlfn.IFERROR", xti1, name1));
  ASSERT_TRUE(context.AddInFunction("MyUdf", xti2, name2));
  ASSERT_TRUE(context.AddInFunction("_XLFN.IFERROR", xti3, name3));
  EXPECT_EQ(xti1, xti2);
  EXPECT_EQ(xti1, xti3);
  EXPECT_NE(xti1, sheetXti);
  EXPECT_EQ(name1, 1);
  EXPECT_EQ(name2, 2);
  EXPECT_EQ(name3, 1);
  EXPECT_EQ(Target(context, xti1), "addin [] :");
  EXPECT_EQ(context.ExternName(xti1, 1), "_xlfn.IFERROR");
  EXPECT_EQ(context.ExternName(xti1, 2), "MyUdf");
  EXPECT_EQ(context.ExternName(xti1, 3), "");
  EXPECT_EQ(b.Container->ExternRefs().SupBooks().size(), 2u);
  // Sheets inserted later leave the add-in entry alone.
  b.Book.Insert(0, 2);
  EXPECT_EQ(Target(context, xti1), "addin [] :");
  EXPECT_EQ(Target(context, sheetXti), "this [] One:One");
}

TEST(BIFFFormulaBook, OtherWorkbooksByNumberAndByTheirFileName) {
  TThreeSheets b;
  TBIFFExternRefs& refs = b.Container->ExternRefs();
  const std::vector<uint8_t> prices = OtherBook("\x01" "C\x03" "data\x03prices.xls", {"Prices", "Costs"});
  const std::vector<uint8_t> unnamed = OtherBook("\x01", {"S"});
  refs.AddSupBook(prices.data(), static_cast<int>(prices.size()));
  refs.AddSupBook(unnamed.data(), static_cast<int>(unnamed.size()));
  TBIFFContainerFormulaContext context(*b.Container);
  const int costs = context.XtiForOtherBook(1, "costs");
  ASSERT_GE(costs, 0);
  EXPECT_EQ(context.XtiForOtherBook(1, "Costs"), costs);
  EXPECT_EQ(Target(context, costs), "other [prices.xls] Costs:Costs");
  EXPECT_EQ(context.XtiForOtherBook(1, "Nothing"), -1);
  EXPECT_EQ(context.XtiForOtherBook(3, "S"), -1);
  EXPECT_EQ(context.XtiForOtherBook(0, "S"), -1);
  const int s = context.XtiForOtherBook(2, "S");
  EXPECT_EQ(Target(context, s), "other [2] S:S");
  // A reference into this workbook gets its own SUPBOOK beside them; sheets
  // inserted into this workbook leave the other workbooks' entries alone.
  const int one = context.XtiForSheets(0, 0);
  EXPECT_EQ(Target(context, one), "this [] One:One");
  b.Book.Insert(0, 1);
  EXPECT_EQ(Target(context, costs), "other [prices.xls] Costs:Costs");
  EXPECT_EQ(Target(context, one), "this [] One:One");

  EXPECT_EQ(BIFFFormulaBook::SupBookFileName("\x01" "C\x03" "data\x03" "book.xls"), "book.xls");
  EXPECT_EQ(BIFFFormulaBook::SupBookFileName("\x01" "book.xls"), "book.xls");
  EXPECT_EQ(BIFFFormulaBook::SupBookFileName("\x01\x02" "dir\x03" "x.xlsx"), "x.xlsx");
  EXPECT_EQ(BIFFFormulaBook::SupBookFileName("C:\\dir\\y.xls"), "y.xls");
}

// A DDE conversation's SUPBOOK (application, 3, topic) is no workbook: its
// items show as Excel shows them, MTX|DATA!ITEM, and no workbook number or
// file name stands for it.
TEST(BIFFFormulaBook, ADdeConversationShowsItsApplicationAndTopic) {
  TThreeSheets b;
  TBIFFExternRefs& refs = b.Container->ExternRefs();
  for (const char* path : {"MTX\x03" "DATA", "Excel\x03" "[other.xls]My Sheet"}) {
    const std::vector<uint8_t> dde = OtherBook(path, {});
    refs.AddSupBook(dde.data(), static_cast<int>(dde.size()));
    const std::string item = "BRISA.SON";
    std::vector<uint8_t> name = {0, 0, 0, 0, 0, 0, static_cast<uint8_t>(item.size()), 0};
    name.insert(name.end(), item.begin(), item.end());
    refs.AddToSupBook(static_cast<int>(refs.SupBooks().size()) - 1, BIFFId::EXTERNNAME, name.data(),
                      static_cast<int>(name.size()));
    refs.AddXti({static_cast<uint16_t>(refs.SupBooks().size() - 1), 0xFFFE, 0xFFFE});
  }
  TBIFFContainerFormulaContext context(*b.Container);
  EXPECT_EQ(Target(context, 0), "dde [MTX|DATA] :");
  const uint8_t item[] = {0xFF, 0x39, 0, 0, 1, 0, 0, 0};
  EXPECT_EQ(BIFFFormulaBook::BlockText(item, sizeof item, context, 0), "MTX|DATA!BRISA.SON");
  const uint8_t quoted[] = {0xFF, 0x39, 1, 0, 1, 0, 0, 0};
  EXPECT_EQ(BIFFFormulaBook::BlockText(quoted, sizeof quoted, context, 0), "Excel|'[other.xls]My Sheet'!BRISA.SON");
  const uint8_t cell[] = {0xFF, 0x3A, 0, 0, 0, 0, 0, 0};
  EXPECT_THROW(BIFFFormulaBook::BlockText(cell, sizeof cell, context, 0), Exception);
  EXPECT_EQ(context.OtherBookNumber("DATA"), 0);
  // The texts encode back to the conversations' items.
  const std::pair<const char*, std::string> texts[] = {
      {"MTX|DATA!BRISA.SON", std::string("\xFF\x59\0\0\x01\0\0\0", 8)},
      {"mtx|data!BRISA.SON*2", std::string("\xFF\x59\0\0\x01\0\0\0\x1E\x02\0\x05", 12)},
      {"Excel|'[other.xls]My Sheet'!BRISA.SON", std::string("\xFF\x59\x01\0\x01\0\0\0", 8)}};
  for (const auto& [text, block] : texts) {
    std::string error;
    EXPECT_EQ(EncodeBIFFFormula(text, context, 0, 0, 0, error), block) << text << ": " << error;
  }
  std::string error;
  EXPECT_EQ(EncodeBIFFFormula("MTX|DATA!OTHER", context, 0, 0, 0, error), "");
  EXPECT_EQ(error, "Unknown name \"OTHER\"");
  EXPECT_EQ(EncodeBIFFFormula("MTX|DATA!A1", context, 0, 0, 0, error), "");

  // Workbook paths as a link's target.
  EXPECT_EQ(BIFFFormulaBook::SupBookTarget("\x01" "prices.xls"), "prices.xls");
  EXPECT_EQ(BIFFFormulaBook::SupBookTarget("\x01\x04" "data\x03" "prices.xls"), "../data/prices.xls");
  EXPECT_EQ(BIFFFormulaBook::SupBookTarget("\x01\x01" "C\x03" "data\x03" "prices.xls"), "file:///C:/data/prices.xls");
  EXPECT_EQ(BIFFFormulaBook::SupBookTarget("\x01\x01@server\x03" "share\x03" "p.xls"), "file://server/share/p.xls");
  // A URL stays the URL it is.
  EXPECT_EQ(BIFFFormulaBook::SupBookTarget("\x01\x05\x21" "http://example.com/data/rates.xls"),
            "http://example.com/data/rates.xls");
  EXPECT_EQ(BIFFFormulaBook::SupBookTarget("\x01\x05\x13" "https://example.com/" "rates.xls"),
            "https://example.com/rates.xls");
}

// A DDE item is the server's word as it stands: one that is no name (a
// list, a cell's address) is quoted, and the encoder finds an item only in
// its own letter case (dgate.SON and DGATE.SON are two), while the
// conversation's application and topic match in any case.
TEST(BIFFFormulaBook, DdeItemsAreQuotedWhereNeededAndFoundAsWritten) {
  TThreeSheets b;
  TBIFFExternRefs& refs = b.Container->ExternRefs();
  const std::vector<uint8_t> dde = OtherBook("IDT\x03" "IMKB", {});
  refs.AddSupBook(dde.data(), static_cast<int>(dde.size()));
  for (const char* item : {"SAGYO.IS,Son,1,0,2", "DGATE.SON", "dgate.SON", "B2", "R1C1", "2ND", "_x.y"})
    AddExternName(refs, item);
  refs.AddXti({0, 0xFFFE, 0xFFFE});
  TBIFFContainerFormulaContext context(*b.Container);
  const char* const texts[] = {"IDT|IMKB!'SAGYO.IS,Son,1,0,2'", "IDT|IMKB!DGATE.SON", "IDT|IMKB!dgate.SON",
                               "IDT|IMKB!'B2'", "IDT|IMKB!R1C1", "IDT|IMKB!'2ND'", "IDT|IMKB!_x.y"};
  for (int index = 1; index <= 7; ++index) {
    const std::string& text = texts[index - 1];
    SCOPED_TRACE(text);
    EXPECT_EQ(BlockText(NameXBlock(0, index), context), text);
    std::string error;
    EXPECT_EQ(EncodeBIFFFormula(text, context, 0, 0, 0, error), NameXBlock(0, index)) << error;
  }
  std::string error;
  EXPECT_EQ(EncodeBIFFFormula("idt|imkb!dgate.SON", context, 0, 0, 0, error), NameXBlock(0, 3)) << error;
  for (const char* text : {"IDT|IMKB!Dgate.son", "IDT|IMKB!'sagyo.is,son,1,0,2'"}) {
    EXPECT_EQ(EncodeBIFFFormula(text, context, 0, 0, 0, error), "") << text;
    EXPECT_EQ(error.rfind("Unknown name", 0), 0u) << error;
  }
  EXPECT_EQ(EncodeBIFFFormula("IDT|IMKB!'DGATE.SON", context, 0, 0, 0, error), "");
  EXPECT_EQ(error, "Item without its closing quote at position 10");
}

// Another workbook's names of its own and of its sheets: each shows its
// scope, [book]!Name or [book]Sheet!Name, and its text encodes back to that
// very EXTERNNAME, not to the first of its name.
TEST(BIFFFormulaBook, AnotherWorkbooksSheetNamesShowTheirSheet) {
  TThreeSheets b;
  TBIFFExternRefs& refs = b.Container->ExternRefs();
  const std::vector<uint8_t> other = OtherBook("\x01" "XRefCalcData.xls", {"MarkupSheet", "Other Sheet"});
  refs.AddSupBook(other.data(), static_cast<int>(other.size()));
  for (const int sheet : {1, 0, 2}) AddExternName(refs, "Markup_Cost", sheet);
  refs.AddXti({0, 0xFFFE, 0xFFFE});
  TBIFFContainerFormulaContext context(*b.Container);
  const struct {
    int Index;
    const char* Text;
    const char* Numbered;  // by the workbook's number
  } cases[] = {{1, "[XRefCalcData.xls]MarkupSheet!Markup_Cost", "[1]MarkupSheet!Markup_Cost"},
               {2, "[XRefCalcData.xls]!Markup_Cost", "[1]!markup_cost"},
               {3, "'[XRefCalcData.xls]Other Sheet'!Markup_Cost", "'[1]other sheet'!Markup_Cost"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    EXPECT_EQ(BlockText(NameXBlock(0, c.Index), context), c.Text);
    EXPECT_EQ(context.ExternNameSheet(0, c.Index), c.Index == 2 ? "" : c.Index == 1 ? "MarkupSheet" : "Other Sheet");
    for (const char* text : {c.Text, c.Numbered}) {
      std::string error;
      EXPECT_EQ(EncodeBIFFFormula(text, context, 0, 0, 0, error), NameXBlock(0, c.Index)) << text << ": " << error;
    }
  }
  std::string error;
  EXPECT_EQ(EncodeBIFFFormula("[1]Nowhere!Markup_Cost", context, 0, 0, 0, error), "");
  EXPECT_EQ(EncodeBIFFFormula("[1]MarkupSheet!Other", context, 0, 0, 0, error), "");
  EXPECT_EQ(error, "Unknown name \"Other\"");
}

// The entries added go into the file: the workbook's own SUPBOOK (counting
// the sheets the file gets), the add-in SUPBOOK with its EXTERNNAME, and the
// EXTERNSHEET, which a read brings back as written.
TEST(BIFFFormulaBook, AddedEntriesAreWrittenAndReadBack) {
  const std::string dir = MakeTestDir("formula-book");
  const std::string file = dir + "/entries.xls";
  {
    TThreeSheets b;
    TBIFFContainerFormulaContext context(*b.Container);
    ASSERT_GE(context.XtiForSheets(2, 2), 0);
    int xti = -1, index = 0;
    ASSERT_TRUE(context.AddInFunction("MyUdf", xti, index));
    // A sheet appended after the entries were made still counts.
    b.Book.Add()->SetName("Four");
    b.Manager.Workbook().DefinedNames().Add("Total", -1)->Formula = "One!$A$1";
    b.Book.BeforeWrite();
    b.Container->SetFilename(file);
    b.Container->SaveToFile();
  }
  TXLSReadWriteBook r;
  r.Load(file);
  const TBIFFExternRefs& refs = r.Container->ExternRefs();
  ASSERT_EQ(refs.SupBooks().size(), 2u);
  ASSERT_TRUE(refs.SupBooks()[0].IsSelf());
  EXPECT_EQ(refs.SupBooks()[0].Data[0], 4) << "four sheets";
  ASSERT_EQ(refs.SupBooks()[1].Records.size(), 1u);
  EXPECT_EQ(refs.SupBooks()[1].Records[0].first, BIFFId::EXTERNNAME);
  TBIFFContainerFormulaContext context(*r.Container);
  EXPECT_EQ(Target(context, 0), "this [] Three:Three");
  EXPECT_EQ(Target(context, 1), "addin [] :");
  EXPECT_EQ(context.ExternName(1, 1), "MyUdf");
  // The name's area went through an entry of the same list.
  EXPECT_EQ(refs.Xti().size(), 3u);
  EXPECT_EQ(Target(context, 2), "this [] One:One");
  EXPECT_EQ(context.DefinedName(1), "Total");
}

// A cell's marker of an array or data table names its host cell by a 32-bit
// row: one past the last row finds no host and says so.
TEST(BIFFFormulaBook, AHostRowPastTheLastRowFindsNoFormula) {
  TThreeSheets b;
  TBIFFContainerFormulaContext context(*b.Container);
  for (const uint32_t row : {0x00100000u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
    const uint8_t block[7] = {0xB8, 1, 0, static_cast<uint8_t>(row), static_cast<uint8_t>(row >> 8),
                              static_cast<uint8_t>(row >> 16), static_cast<uint8_t>(row >> 24)};
    EXPECT_EQ(ErrorOf([&] { BIFFFormulaBook::BlockText(block, 7, context, 0); }).rfind("No formula at the host cell B", 0), 0u)
        << row;
  }
}

// A data table's input cells name their rows in 32 bits: a row past the last
// row of a sheet (or a column past its last column) is no cell, and the
// table's formula has no text, rather than a row counted past the int.
TEST(BIFFFormulaBook, ADataTablesInputCellPastTheSheetHasNoText) {
  TThreeSheets b;
  TBIFFContainerFormulaContext context(*b.Container);
  const auto table = [](uint16_t col, uint32_t row) {
    std::vector<uint8_t> block = {0xBA, 0, static_cast<uint8_t>(col), static_cast<uint8_t>(col >> 8),
                                  static_cast<uint8_t>(row), static_cast<uint8_t>(row >> 8),
                                  static_cast<uint8_t>(row >> 16), static_cast<uint8_t>(row >> 24),
                                  0xFF, 0xFF, 0, 0, 0, 0};
    return block;
  };
  const std::vector<uint8_t> last = table(16383, 1048575);
  EXPECT_EQ(BIFFFormulaBook::BlockText(last.data(), static_cast<int>(last.size()), context, 0), "TABLE(,XFD1048576)");
  for (const auto& [col, row] : {std::pair<uint16_t, uint32_t>{1, 0x00100000u}, {1, 0x7FFFFFFFu}, {1, 0xFFFFFFFFu},
                                 {16384, 0}, {0xFFFE, 0x7FFFFFFFu}}) {
    const std::vector<uint8_t> block = table(col, row);
    EXPECT_EQ(ErrorOf([&] { BIFFFormulaBook::BlockText(block.data(), static_cast<int>(block.size()), context, 0); }),
              "Data table input cell outside the sheet")
        << col << " " << row;
  }
}

// What the decoder writes of the formulas of XLS files the encoder takes back:
// every cell formula of the fixtures' BIFF8 workbooks, decoded, encodes again
// in its own workbook to tokens that read as the same text. A sheet that is
// gone and another workbook known by its file name come back to the very
// entries their tokens had.
TEST(BIFFFormulaBook, DecodedTextsOfTheFixturesEncodeBack) {
  namespace fs = std::filesystem;
  const fs::path data = fs::path(XLS_TEST_DIR) / ".." / "data";
  std::vector<fs::path> files;
  for (const fs::path& dir : {data / "fixtures" / "workbooks", data / "xls", data / "xls" / "features"})
    for (const fs::directory_entry& e : fs::directory_iterator(dir))
      if (e.path().extension() == ".xls") files.push_back(e.path());
  std::sort(files.begin(), files.end());
  int formulas = 0;
  // The cells of gone-and-other-book.xls: text, tokens as read, tokens encoded.
  std::map<std::string, std::tuple<std::string, std::string, std::string>> gone;
  for (const fs::path& file : files) {
    SCOPED_TRACE(file.filename().string());
    TXLSReadWriteBook book;
    try {
      book.Load(file.string());
    } catch (const std::exception&) {
      continue;  // files other tests have the reader refuse
    }
    if (book.Container->VersionRead() < xvExcel97) continue;
    TBIFFContainerFormulaContext context(*book.Container);
    for (int s = 0; s < book.Manager.Worksheets().Count(); ++s) {
      TXLSCellMMU& cells = book.Manager.Worksheets().GetItems(s)->Cells();
      if (!cells.BeginIterate(0)) continue;
      while (cells.NextCell()) {
        const TXLSCellItem& item = cells.IterItem();
        if (TXLSCellMMU::CellTypeOf(item) < xctFloatFormula || !TXLSCellMMU::IsFormulaCompiled(item)) continue;
        const auto type = static_cast<TXLSCellFormulaType>(item.Item[2] & 7);
        if (type != xcftNormal && type != xcftArray) continue;
        int size = 0;
        const uint8_t* block = TXLSCellMMU::GetFormulaPtgs(item, size);
        std::string text;
        try {
          text = DecodeBIFFFormula(block, size, context, s);
        } catch (const std::exception&) {
          continue;  // tokens the decoder refuses have no text to take back
        }
        const std::string cell = WbUtils::ColRowToRefStr(cells.IterCol(), cells.IterRow());
        ++formulas;
        std::string error;
        const std::string again = EncodeBIFFFormula(text, context, s, cells.IterCol(), cells.IterRow(), error,
                                                    type == xcftArray ? TBIFFFormulaKind::Array : TBIFFFormulaKind::Cell);
        ASSERT_EQ(error, "") << cell << ": " << text;
        EXPECT_EQ(DecodeBIFFFormula(reinterpret_cast<const uint8_t*>(again.data()), static_cast<int>(again.size()),
                                    context, s),
                  text)
            << cell;
        if (file.filename() == "gone-and-other-book.xls")
          gone[cell] = {text, std::string(reinterpret_cast<const char*>(block), static_cast<std::size_t>(size)), again};
      }
    }
  }
  EXPECT_GT(formulas, 100);
  const std::pair<const char*, const char*> sameTokens[] = {
      {"B1", "#REF!A2"}, {"B3", "[prices.xls]Prices!B2*2"}, {"B4", "[prices.xls]Prices!A1+#REF!A1"}};
  for (const auto& [cell, text] : sameTokens) {
    EXPECT_EQ(std::get<0>(gone[cell]), text) << cell;
    EXPECT_EQ(std::get<2>(gone[cell]), std::get<1>(gone[cell])) << cell;
  }
  // SUM of one argument was written as tAttrSum, which the encoder writes as a call.
  EXPECT_EQ(std::get<0>(gone["B2"]), "SUM(#REF!A1:B2)");
}
