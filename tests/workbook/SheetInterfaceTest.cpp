/*
 * Checks the workbook's sheet layer, where a sheet exists as a model in the manager's list and as
 * a facade in the workbook's list, both at the same index. Most tests build a fresh book, change
 * it through the facades and read the result back from the models, the cell store or the style
 * sheet. Fakes for the BIFF container, the drawing objects and the formula handler write each call
 * they receive into a string log, so the tests can compare the exact order of calls. Cell
 * coordinates are zero-based and go column first, then row.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "HeapBytes.h"
#include "TestSupport.h"
#include "UUnicode.h"
#include "XLSCellMMU.h"
#include "WbDataSST.h"
#include "WorkbookFixture.h"

namespace {
std::vector<std::string> Names(const TXLSWorkbook& book) {
  std::vector<std::string> names;
  for (int i = 0; i < book.Count(); ++i) names.push_back(book.GetItems(i)->GetName());
  return names;
}

// Holds the central rule of the sheet list: both lists have the same length, facade and model at
// position i both carry Index i, and the facade wraps exactly that model. Call it after adds,
// inserts or deletes. A length mismatch ends only this helper, not the calling test, since ASSERT
// merely returns from the function it stands in.
void ExpectIndexesInStep(TTestBook& book) {
  ASSERT_EQ(book.Count(), book.Manager.Worksheets().Count());
  for (int i = 0; i < book.Count(); ++i) {
    EXPECT_EQ(book.GetItems(i)->Index, i);
    EXPECT_EQ(book.Manager.Worksheets().GetItems(i)->Index, i);
    EXPECT_EQ(&book.GetItems(i)->Model(), book.Manager.Worksheets().GetItems(i));
  }
}

// Records what the sheet list tells the BIFF container; refuses one name.
struct TBiffLog {
  std::vector<std::string> Calls;
  std::string Refused;
};

class TFakeBiffSheet : public TBIFFSheetIntf {
public:
  TFakeBiffSheet(TBiffLog& log, int id) : FLog(log), FId(id) {}
  void SetName(const std::string& name) override {
    // The refusal is thrown before anything is logged, so a rejected rename leaves no entry in
    // Calls.
    if (name == FLog.Refused) throw Exception("Sheet name \"" + name + "\" allready exists");
    FLog.Calls.push_back("name " + std::to_string(FId) + " " + name);
  }

private:
  // Held by reference and written only from calls, not on destruction. Keep it so: in the tests
  // the book is declared before the log and therefore destroys its container after the log is
  // gone.
  TBiffLog& FLog;
  // Fixed at creation and unchanged when the sheet moves, so a log entry such as "name 0 Fine"
  // identifies the sheet object and not its current position.
  int FId;
};

class TFakeBiff : public TBIFFContainerIntf {
public:
  explicit TFakeBiff(TBiffLog& log) : FLog(log) {}
  TBIFFSheetIntf* AddSheet(uint8_t flag) override {
    FLog.Calls.push_back("add " + std::to_string(flag));
    // The present size as index makes New insert at the end.
    return New(static_cast<int>(FSheets.size()));
  }
  TBIFFSheetIntf* InsertSheet(int index) override {
    FLog.Calls.push_back("insert " + std::to_string(index));
    return New(index);
  }
  void DeleteSheet(int index, bool addWhenEmpty) override {
    FLog.Calls.push_back("delete " + std::to_string(index) + (addWhenEmpty ? " add" : ""));
    // Destroys the sheet object, so a pointer returned earlier for this index must not be used
    // afterwards.
    FSheets.erase(FSheets.begin() + index);
  }
  // A negative index turns into a huge size_t here, so at() throws for it just as it does for an
  // index past the end.
  TBIFFSheetIntf* GetSheet(int index) override { return FSheets.at(static_cast<size_t>(index)).get(); }
  // Gives the container as many sheets as the book already has, without logging them. It must run
  // before the container is handed to the book, otherwise positions in the two would not
  // correspond.
  void Seed(int count) {
    for (int i = 0; i < count; ++i) New(i);
  }

private:
  // The index must lie in 0..size, where size means append. The returned pointer stays good when
  // the vector grows or shifts, because the vector holds owning pointers and the sheets themselves
  // do not move.
  TBIFFSheetIntf* New(int index) {
    auto sheet = std::make_unique<TFakeBiffSheet>(FLog, FNextId++);
    return FSheets.insert(FSheets.begin() + index, std::move(sheet))->get();
  }
  TBiffLog& FLog;
  int FNextId = 0;
  std::vector<std::unique_ptr<TBIFFSheetIntf>> FSheets;
};
} // namespace

// ---------------------------------------------------------------------------
// The sheet list

TEST(SheetList, NewWorkbookHasOneEmptySheet1) {
  TTestBook book;
  ASSERT_EQ(Names(book), std::vector<std::string>{"Sheet1"});
  EXPECT_EQ(book.Manager.Worksheets().GetItems(0)->SheetId, 1);
  EXPECT_EQ(book.GetItems(0)->GetLastRow(), -1);
  EXPECT_EQ(book.GetItems(0)->GetLastCol(), -1);
  EXPECT_TRUE(book.GetItems(0)->IsEmpty());
  // With one sheet the only valid index is 0; the message carries the offending index.
  EXPECT_EQ(ErrorOf([&] { book.GetItems(1); }), "List index out of bounds (1)");
}

TEST(SheetList, AddInsertDeleteAsTheExcelWriterDoes) {
  TTestBook book;
  book.Add();
  book.Add();
  book.GetItems(1)->SetName("Data");
  EXPECT_EQ(Names(book), (std::vector<std::string>{"Sheet1", "Data", "Sheet3"}));
  book.Delete(1, 1);
  // Two models plus the new one: "Sheet3" is taken, so the new sheet is "Sheet4".
  book.Add();
  EXPECT_EQ(Names(book), (std::vector<std::string>{"Sheet1", "Sheet3", "Sheet4"}));
  // The new model is the fourth. Naming starts from the model count, finds "Sheet4" in use and
  // moves on to "Sheet5".
  book.Insert(0, 1);
  EXPECT_EQ(Names(book), (std::vector<std::string>{"Sheet5", "Sheet1", "Sheet3", "Sheet4"}));
  // An index equal to Count is allowed and appends. The two sheets are named one after the other:
  // "Sheet5" is taken at five models, giving "Sheet6", and then "Sheet6" is taken at six models,
  // giving "Sheet7".
  book.Insert(4, 2);  // at the end
  EXPECT_EQ(Names(book).back(), "Sheet7");
  ExpectIndexesInStep(book);

  book.Delete(book.Count(), 1);   // past the end: nothing
  book.Delete(-1, 1);
  book.Delete(0, 0);
  EXPECT_EQ(book.Count(), 6);
  // Six sheets are there, so a count of 100 from index 1 removes positions 1 to 5 and leaves the
  // first.
  book.Delete(1, 100);  // clipped to the sheets there are
  EXPECT_EQ(Names(book), std::vector<std::string>{"Sheet5"});
  book.Delete(0, book.Count());
  EXPECT_EQ(book.Count(), 0);
  EXPECT_EQ(book.Manager.Worksheets().Count(), 0);
  // An emptied book is still usable: the added model makes the count 1, and "Sheet1" is free
  // again.
  EXPECT_EQ(book.Add()->GetName(), "Sheet1");
}

TEST(SheetList, InsertOnOneSheetAndOutOfRange) {
  TTestBook book;
  // Kept across the insert on purpose: the facade object stays the same and only its Index
  // changes, from 0 to 1.
  TXLSWorksheet* old = book.GetItems(0);
  book.Insert(0, 1);
  EXPECT_EQ(book.GetItems(0)->GetName(), "Sheet2");
  EXPECT_EQ(book.GetItems(0)->Index, 0);
  EXPECT_EQ(old->Index, 1);
  EXPECT_TRUE(book.FormulasCompiled());
  // A negative index or a zero count is ignored without an error, whereas an index beyond Count
  // raises. Here Count is 2, so 2 would still append and 3 is the first that is refused.
  book.Insert(-1, 1);
  book.Insert(0, 0);
  EXPECT_EQ(ErrorOf([&] { book.Insert(3, 1); }), "List index out of bounds (3)");
  EXPECT_EQ(book.Count(), 2);
  ExpectIndexesInStep(book);
}

TEST(SheetList, SheetIdsStayUniqueAfterDeletes) {
  TTestBook book;
  book.Add();
  book.Add();
  // Two sheets remain, with ids 2 and 3. An id derived from the new count would be 3 again, which
  // is the collision this test rules out.
  book.Delete(0, 1);
  book.Add();
  book.Insert(0, 1);
  std::vector<int> ids;
  for (int i = 0; i < book.Manager.Worksheets().Count(); ++i) ids.push_back(book.Manager.Worksheets().GetItems(i)->SheetId);
  // adjacent_find compares neighbours only, so the ids have to be sorted for it to find a
  // duplicate anywhere in the list.
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end()) << testing::PrintToString(ids);
}

TEST(SheetList, SheetByNameFoldsAsciiOnly) {
  TTestBook book;
  book.GetItems(0)->SetName("Übersicht");
  book.Add();
  EXPECT_EQ(book.SheetByName("SHEET2"), book.GetItems(1));
  EXPECT_EQ(book.SheetByName("Übersicht"), book.GetItems(0));
  // This differs from the stored name in the case of a non-ASCII letter as well, and that letter
  // is not folded here, so the lookup finds nothing.
  EXPECT_EQ(book.SheetByName("üBERSICHT"), nullptr);
  EXPECT_EQ(book.SheetByName("Sheet3"), nullptr);
}

TEST(SheetList, NoFreeNameRaisesAndLeavesNoModel) {
  TTestBook book;
  // Makes 1,001 sheets, "Sheet1" to "Sheet1001". The names given next begin at "Sheet1002", so
  // none of the renames meets a name still in use.
  for (int i = 0; i < 1000; ++i) book.Add();
  // With the new model the count is 1,002: "Sheet1002" .. "Sheet2002" are all taken.
  for (int i = 0; i < book.Count(); ++i) book.GetItems(i)->SetName("Sheet" + std::to_string(1002 + i));
  EXPECT_EQ(ErrorOf([&] { book.Add(); }), "Can not create unique worksheet name");
  // The failed Add had already counted a model of its own while searching for a name. Both lists
  // must be back at 1,001, or facades and models would be out of step from here on.
  EXPECT_EQ(book.Count(), 1001);
  EXPECT_EQ(book.Manager.Worksheets().Count(), 1001);
}

// ---------------------------------------------------------------------------
// Names

TEST(SheetName, CutDuplicateAndAtomicRename) {
  TTestBook book;
  // Collects the messages in a list, which the checks further down read.
  book.Errors.SetSaveToList(true);
  TXLSWorksheet* sheet = book.GetItems(0);
  sheet->SetName(std::string(40, 'n'));
  EXPECT_EQ(sheet->GetName(), std::string(31, 'n'));
  // 31 characters, not bytes: a name of 40 umlauts keeps 31 of them.
  std::string umlauts;
  for (int i = 0; i < 40; ++i) umlauts += "ä";
  sheet->SetName(umlauts);
  // Each umlaut takes two bytes in UTF-8, so 31 characters are 62 bytes. A cut at 31 bytes would
  // split the sixteenth letter.
  EXPECT_EQ(sheet->GetName(), umlauts.substr(0, 62));

  sheet->SetName("Sheet1");
  book.Add();
  // Names are compared without regard to case, so "sheet1" collides with the first sheet. A
  // duplicate raises nothing: the second sheet keeps "Sheet2" and a warning is recorded.
  book.GetItems(1)->SetName("sheet1");
  EXPECT_EQ(book.GetItems(1)->GetName(), "Sheet2");
  sheet->SetName("SHEET1");  // its own name in other letters counts as taken too
  EXPECT_EQ(sheet->GetName(), "Sheet1");
  // Both messages come from the refused duplicates; cutting the two long names earlier added none.
  ASSERT_EQ(book.Errors.Messages().size(), 2u);
  EXPECT_EQ(book.Errors.Messages()[0].Text, "W3003: There is allready a sheet with name \"sheet1\"");
  EXPECT_EQ(book.Errors.Messages()[1].Code, 3003);

  // The BIFF side refuses: the model keeps the old name.
  TBiffLog log;
  auto biff = std::make_unique<TFakeBiff>(log);
  biff->Seed(2);
  book.SetBiffContainer(std::move(biff));
  log.Refused = "Taken";
  // The exception from the container passes through SetName to the caller. The model may take the
  // new name only once the container has accepted it, or the two would disagree.
  EXPECT_EQ(ErrorOf([&] { sheet->SetName("Taken"); }), "Sheet name \"Taken\" allready exists");
  EXPECT_EQ(sheet->GetName(), "Sheet1");
  sheet->SetName("Fine");
  EXPECT_EQ(sheet->GetName(), "Fine");
  EXPECT_EQ(log.Calls, std::vector<std::string>{"name 0 Fine"});
}

TEST(SheetName, BiffContainerFollowsTheSheetList) {
  TTestBook book;
  TBiffLog log;
  auto biff = std::make_unique<TFakeBiff>(log);
  biff->Seed(1);
  book.SetBiffContainer(std::move(biff));
  book.Add();
  book.Insert(1, 2);
  book.Delete(0, 2);
  // Inserting or deleting several sheets reaches the container as one call per sheet. Inserts use
  // rising positions, 1 then 2, while deletes repeat position 0 because the following sheet moves
  // down into it. The missing " add" shows that addWhenEmpty is false.
  EXPECT_EQ(log.Calls, (std::vector<std::string>{"add 0", "insert 1", "insert 2", "delete 0", "delete 0"}));
  // Clearing the book lets go of the container too, not just of the sheets.
  book.Clear();
  EXPECT_EQ(book.BiffContainer(), nullptr);
  EXPECT_EQ(book.Count(), 0);
}

// ---------------------------------------------------------------------------
// Cells

TEST(SheetCells, ValuesAsTextVariantAndFormattedText) {
  TTestBook book;
  TXLSWorksheet& s = *book.GetItems(0);
  s.SetAsFloat(0, 0, 1.5);
  s.SetAsString(1, 0, "text");
  s.Cells().StoreBlank(2, 0, 0);
  s.Cells().StoreBoolean(3, 0, true, 0);
  s.Cells().StoreError(4, 0, errDiv0, 0);
  s.Cells().StoreFloat(5, 0, 46052.75, book.AddNumberFormatXF(22));
  s.Cells().StoreFloat(6, 0, 46052, book.AddNumberFormatXF(14));
  s.Cells().StoreFloat(7, 0, 0.75, book.AddNumberFormatXF(20));
  s.Cells().StoreFloat(8, 0, 0.25, book.AddNumberFormatXF(10));  // "0.00%"
  // For this format the displayed text falls back to the plain number, so "1234.5" is expected in
  // both columns of the table.
  s.Cells().StoreFloat(10, 0, 1234.5, book.AddNumberFormatXF(5));  // a built-in id without a text
  s.Cells().StoreString(11, 0, "text", book.AddNumberFormatXF(10));

  struct TCase {
    int Col;
    const char* AsString;
    const char* FmtString;
  };
  // The fraction of a serial is the time of day: 0.75 of 24 hours is 18:00, in column 7 alone and
  // in column 5 behind the date of serial 46052. A format has no effect on text, as column 11
  // shows with a percent format.
  const TCase cases[] = {
      {0, "1.5", "1.5"},     {1, "text", "text"},    {2, "", ""},
      {3, "TRUE", "TRUE"},   {4, "#DIV/0!", "#DIV/0!"}, {5, "46052.75", "2026-01-30 18:00:00"},
      {6, "46052", "2026-01-30"}, {7, "0.75", "18:00:00"}, {8, "0.25", "25.00%"},
      {9, "", ""},  // no cell
      {10, "1234.5", "1234.5"}, {11, "text", "text"},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(s.GetAsString(c.Col, 0), c.AsString) << c.Col;
    EXPECT_EQ(s.GetAsFmtString(c.Col, 0), c.FmtString) << c.Col;
  }
  // std::get throws if the variant holds another type, so these lines check the type as well as
  // the value. A blank cell and an absent cell both come back as the integer 0, and an error comes
  // back as its text.
  EXPECT_EQ(std::get<double>(s.GetAsVariant(0, 0)), 1.5);
  EXPECT_EQ(std::get<std::string>(s.GetAsVariant(1, 0)), "text");
  EXPECT_EQ(std::get<int32_t>(s.GetAsVariant(2, 0)), 0);
  EXPECT_EQ(std::get<bool>(s.GetAsVariant(3, 0)), true);
  EXPECT_EQ(std::get<std::string>(s.GetAsVariant(4, 0)), "#DIV/0!");
  EXPECT_EQ(std::get<int32_t>(s.GetAsVariant(9, 9)), 0);
}

// A custom format code is rendered in the workbook's own date system; the
// three built-in date and time formats keep the platform's texts.
TEST(SheetCells, FormattedTextFollowsTheWorkbooksDateSystem) {
  for (const bool date1904 : {false, true}) {
    SCOPED_TRACE(date1904);
    TTestBook book;
    book.Manager.Workbook().WorkbookPr.Date1904 = date1904;
    TWbDataStyleSheet& ss = book.Manager.StyleSheet();
    ss.NumberFormats().SetFormat("yyyy-mm-dd hh:mm", 164);
    TWbXF* xf = ss.XFs().Add();
    ss.SetXFDefaults(*xf);
    xf->SetNumberFormat(ss.NumberFormats().GetItems(164));
    TXLSWorksheet& s = *book.GetItems(0);
    s.Cells().StoreFloat(0, 0, 0, xf->Index);
    s.Cells().StoreFloat(1, 0, 60.75, xf->Index);
    s.Cells().StoreFloat(2, 0, 46052, book.AddNumberFormatXF(14));
    // Serial 0 is the day before 1 January in the 1900 system, written as day 00, but it is 1
    // January itself in the 1904 system.
    EXPECT_EQ(s.GetAsFmtString(0, 0), date1904 ? "1904-01-01 00:00" : "1900-01-00 00:00");
    // The 1900 system counts a 29 February 1900 that never existed, and serial 60 falls on it. In
    // the 1904 system, 31 days of January and 29 of February bring day 60 to 1 March.
    EXPECT_EQ(s.GetAsFmtString(1, 0), date1904 ? "1904-03-01 18:00" : "1900-02-29 18:00");
    EXPECT_EQ(s.GetAsFmtString(2, 0), "2026-01-30");
  }
}

TEST(SheetCells, EscapedTextsReadBackAsWritten) {
  TTestBook book;
  TXLSWorksheet& s = *book.GetItems(0);
  // Without escaping on the way in, "a_x0041_b" would be read back as "aAb" and "_x005F_" as a
  // single underscore. "_x12_" has too few digits to be an escape and needs no change. In the
  // second text, the letter h ends the \x01 literal because it is no hex digit.
  const std::string texts[] = {"a_x0041_b", "tab\x01here", "_x005F_", "plain_x12_"};
  for (int i = 0; i < 4; ++i) s.SetAsString(i, 0, texts[i]);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(s.GetAsString(i, 0), texts[i]) << i;
  // The table keeps the writer's form.
  TXLSCellItem item;
  ASSERT_TRUE(s.Cells().FindCell(0, 0, item));
  EXPECT_EQ(s.Cells().GetString(item), "a_x005F_x0041_b");
  ASSERT_TRUE(s.Cells().FindCell(1, 0, item));
  EXPECT_EQ(s.Cells().GetString(item), "tab_x0001_here");
}

TEST(SheetCells, NewCellsTakeColumnThenRowFormat) {
  TTestBook book;
  TXLSWorksheet& s = *book.GetItems(0);
  const int colXF = book.AddNumberFormatXF(2);
  const int rowXF = book.AddNumberFormatXF(3);
  TXLSColumn* column = s.Columns().GetItems(1);
  column->SetXF(book.Manager.StyleSheet().XFs().GetItems(colXF));
  column->Apply();
  TXLSRow* row = s.Rows().GetItems(5);
  row->SetXF(book.Manager.StyleSheet().XFs().GetItems(rowXF));
  row->Apply();

  EXPECT_EQ(s.GetDefaultXF(1, 0), colXF);
  EXPECT_EQ(s.GetDefaultXF(1, 5), colXF);  // the column wins
  // The row's format applies only where the column has none; where neither has one, the answer is
  // XF 0.
  EXPECT_EQ(s.GetDefaultXF(0, 5), rowXF);
  EXPECT_EQ(s.GetDefaultXF(0, 0), 0);

  s.SetAsString(1, 0, "in column B");
  s.SetAsFloat(0, 5, 3);
  TXLSCellItem item;
  ASSERT_TRUE(s.Cells().FindCell(1, 0, item));
  EXPECT_EQ(TXLSCellMMU::GetXF(item), colXF);
  ASSERT_TRUE(s.Cells().FindCell(0, 5, item));
  EXPECT_EQ(TXLSCellMMU::GetXF(item), rowXF);

  // An existing cell keeps its own format.
  const int ownXF = book.AddNumberFormatXF(4);
  // The cell lies in formatted column 1, so a replacement that took the default again would show
  // colXF instead of ownXF.
  s.Cells().StoreFloat(1, 2, 1, ownXF);
  s.SetAsString(1, 2, "replaced");
  ASSERT_TRUE(s.Cells().FindCell(1, 2, item));
  EXPECT_EQ(TXLSCellMMU::GetXF(item), ownXF);
  EXPECT_EQ(s.GetAsString(1, 2), "replaced");
}

TEST(SheetCells, FormulaText) {
  TTestBook book;
  TXLSWorksheet& s = *book.GetItems(0);
  // The number in brackets counts from 1: [2] is "second.xlsx", and [3] lies past the end of this
  // two-entry list.
  book.Manager.ExternalBooks = {"other.xlsx", "second.xlsx"};
  auto store = [&](int col, const std::string& formula) {
    // The helper belongs to the cell store and is reused for every formula. Clear it first so
    // nothing of the previous formula stays behind, then set position, text and result, and call
    // StoreFormula last, since that takes its input from the helper.
    TXLSFormulaHelper& f = s.Cells().FormulaHelper();
    f.Clear();
    f.Col = col;
    f.Row = 0;
    f.SetFormulaText(formula);
    f.SetFloatResult(7);
    s.Cells().StoreFormula();
  };
  store(0, "SUM(A2:A9)");
  store(1, "[2]Sheet1!A1");
  store(2, "[3]Sheet1!A1");  // no such book: as stored
  EXPECT_EQ(s.GetAsFormula(0, 0), "SUM(A2:A9)");
  EXPECT_EQ(s.GetAsFormula(1, 0), "[second.xlsx]Sheet1!A1");
  EXPECT_EQ(s.GetAsFormula(2, 0), "[3]Sheet1!A1");
  EXPECT_EQ(s.GetAsString(0, 0), "7");
  s.SetAsFloat(0, 0, 8);  // a new cached result, the formula stays
  EXPECT_EQ(s.GetAsFormula(0, 0), "SUM(A2:A9)");
  EXPECT_EQ(s.GetAsString(0, 0), "8");
  // Compiling with the identity handler leaves text formulas as they are.
  book.CompileFormulas();
  EXPECT_EQ(s.GetAsFormula(0, 0), "SUM(A2:A9)");
  s.SetAsFloat(3, 0, 1);
  // A cell holding a plain number and a cell that does not exist raise the same error, so a caller
  // cannot tell the two apart by the message.
  EXPECT_EQ(ErrorOf([&] { s.GetAsFormula(3, 0); }), "Cell is missing/is of wrong type");
  EXPECT_EQ(ErrorOf([&] { s.GetAsFormula(4, 0); }), "Cell is missing/is of wrong type");
}

// ---------------------------------------------------------------------------
// Dimensions

TEST(SheetDimension, StoredUntilComputed) {
  TTestBook book;
  TXLSWorksheet& s = *book.GetItems(0);
  // Fills rows 0 to 9 and columns 1 to 3, one cell per row. The last row and column still answer
  // -1 afterwards, because storing a cell does not update the stored dimension.
  for (int r = 0; r < 10; ++r) s.SetAsFloat(r % 3 + 1, r, r);
  EXPECT_EQ(s.GetLastRow(), -1);
  EXPECT_EQ(s.GetLastCol(), -1);
  // Placed outside the filled area in both directions, so the two ways of computing the dimension
  // give different answers: row 9 and column 3 without it, row 12 and column 7 with it.
  s.Cells().StoreBlank(7, 12, 0);  // blanks do not count for CalcDimensions
  s.CalcDimensions();
  EXPECT_EQ(s.GetLastRow(), 9);
  EXPECT_EQ(s.GetLastCol(), 3);
  TXLSCellArea area;
  s.Model().GetDimension(area);
  EXPECT_EQ(area.Row1, 0);
  EXPECT_EQ(area.Col1, 1);
  book.BeforeWrite();  // the store's used area, blanks included
  EXPECT_EQ(s.GetLastRow(), 12);
  EXPECT_EQ(s.GetLastCol(), 7);
}

TEST(SheetDimension, EmptySheetAnswersMinusOne) {
  TTestBook book;
  TXLSWorksheet& s = *book.GetItems(0);
  s.CalcDimensions();
  TXLSCellArea area;
  s.Model().GetDimension(area);
  EXPECT_EQ(area.Row2, -2147483646);  // the stored dimension keeps the sentinel
  // The getters turn the sentinel into -1, so code that reads the stored area directly has to deal
  // with the large negative value itself.
  EXPECT_EQ(s.GetLastRow(), -1);
  EXPECT_EQ(s.GetLastCol(), -1);
  s.UpdateDimension();
  EXPECT_EQ(s.GetLastRow(), -1);
  EXPECT_EQ(s.GetLastCol(), -1);
  // Only blank cells: no non-blank cell for CalcDimensions.
  s.Cells().StoreBlank(2, 3, 0);
  s.CalcDimensions();
  EXPECT_EQ(s.GetLastRow(), -1);
}

TEST(SheetDimension, IsEmptyLooksPastRowsWithoutCells) {
  TTestBook book;
  TXLSWorksheet& s = *book.GetItems(0);
  // Formatting row 0 creates a row record with no cells in it. IsEmpty must neither take that
  // record for content nor stop at it, because the later text sits in row 5.
  TXLSRow* row = s.Rows().GetItems(0);
  row->SetXF(book.Manager.StyleSheet().XFs().GetItems(book.AddNumberFormatXF(2)));
  row->Apply();
  EXPECT_TRUE(s.IsEmpty());
  s.SetAsString(0, 5, "data");
  EXPECT_FALSE(s.IsEmpty());
}

// ---------------------------------------------------------------------------
// Rows and columns

TEST(Columns, FormatSplitsARange) {
  TTestBook book;
  TXLSWorksheet& s = *book.GetItems(0);
  TWbDataStyleSheet& ss = book.Manager.StyleSheet();
  TWbXF* oldXF = ss.XFs().GetItems(book.AddNumberFormatXF(2));
  TWbXF* newXF = ss.XFs().GetItems(book.AddNumberFormatXF(3));
  // Builds the record straight in the model. Min and Max are both inclusive, so this one covers
  // columns 0 to 4.
  TWbColumn* range = s.Model().Columns().Add(oldXF);
  range->Min = 0;
  range->Max = 4;
  range->Width = 20;
  // Assigning a format to a record by hand does not count the reference, so it is taken here. The
  // counts checked below rely on one reference per record.
  ss.XFEditor().UseXF(oldXF);

  TXLSColumn* c = s.Columns().GetItems(2);
  EXPECT_EQ(c->GetXF(), oldXF);
  c->SetXF(newXF);
  c->Apply();
  TWbColumns& cols = s.Model().Columns();
  ASSERT_EQ(cols.Count(), 3);
  // Formatting column 2 cuts 0..4 into three records. The outer two keep the old format, and all
  // three keep the width of 20.
  const int expected[3][2] = {{0, 1}, {2, 2}, {3, 4}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(cols.GetItems(i)->Min, expected[i][0]);
    EXPECT_EQ(cols.GetItems(i)->Max, expected[i][1]);
    EXPECT_EQ(cols.GetItems(i)->Width, 20);
    EXPECT_EQ(cols.GetItems(i)->XF, i == 1 ? newXF : oldXF);
  }
  // Maps a column to the position of the record covering it: columns 0 and 1 share record 0, and
  // columns 3 and 4 share record 2. A column outside all records gives -1.
  const int recordOf[5] = {0, 0, 1, 2, 2};
  for (int col = 0; col <= 4; ++col) EXPECT_EQ(s.Columns().FindIndex(col), recordOf[col]) << col;
  EXPECT_EQ(s.Columns().FindIndex(5), -1);
  EXPECT_EQ(oldXF->RefCount(), 2);  // one per record
  EXPECT_EQ(newXF->RefCount(), 1);

  // The edges of a range: the first and the last column.
  c = s.Columns().GetItems(0);
  c->SetXF(newXF);
  c->Apply();
  c = s.Columns().GetItems(4);
  c->SetXF(newXF);
  c->Apply();
  ASSERT_EQ(cols.Count(), 5);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(cols.GetItems(i)->Min, i);
  EXPECT_EQ(oldXF->RefCount(), 2);
  EXPECT_EQ(newXF->RefCount(), 3);
}

TEST(Columns, FormatWithoutRecord) {
  TTestBook book;
  TXLSWorksheet& s = *book.GetItems(0);
  TWbDataStyleSheet& ss = book.Manager.StyleSheet();
  int changes = 0;
  // Reports the columns of the record that was changed. The expectations inside hold for column 3
  // only, so the callback has to be removed before another column is formatted.
  s.Columns().OnChange = [&](TXLSColumn*, int min, int max) {
    ++changes;
    EXPECT_EQ(min, 3);
    EXPECT_EQ(max, 3);
  };
  TXLSColumn* c = s.Columns().GetItems(3);
  EXPECT_EQ(c->GetXF(), ss.XFs().GetItems(0));
  c->Apply();  // XF 0 to a column without record: nothing
  EXPECT_EQ(s.Model().Columns().Count(), 0);
  TWbXF* xf = ss.XFs().GetItems(book.AddNumberFormatXF(2));
  c->SetXF(xf);
  c->Apply();
  ASSERT_EQ(s.Model().Columns().Count(), 1);
  EXPECT_EQ(s.Model().Columns().GetItems(0)->Width, 9.140625);
  EXPECT_EQ(xf->RefCount(), 1);
  EXPECT_EQ(changes, 1);
  c->Apply();  // the record has the XF already
  EXPECT_EQ(changes, 1);
  // A record before it keeps the list sorted.
  c = s.Columns().GetItems(1);
  c->SetXF(xf);
  s.Columns().OnChange = nullptr;
  c->Apply();
  EXPECT_EQ(s.Model().Columns().GetItems(0)->Min, 1);
  // The record for column 1 was put in front, which moved the one for column 3 from position 0 to
  // 1. Record positions are therefore not stable across Apply.
  EXPECT_EQ(s.Columns().FindIndex(3), 1);
}

TEST(Rows, FormatResetsTheRowRecord) {
  TTestBook book;
  TXLSWorksheet& s = *book.GetItems(0);
  // The row needs a cell first, so that it has a header to fill with unusual values.
  s.SetAsFloat(0, 2, 1);
  TXLSRowHeader* header = s.Cells().GetRowHeader(2);
  ASSERT_NE(header, nullptr);
  header->Height = 600;
  header->Flags = XLSRowFlag::CustomHeight | XLSRowFlag::Hidden;
  header->OutlineLevel = 2;
  const int xf = book.AddNumberFormatXF(2);
  TXLSRow* row = s.Rows().GetItems(2);
  row->SetXF(book.Manager.StyleSheet().XFs().GetItems(xf));
  // Applying a row format writes the whole record afresh: besides the format, the height returns
  // to 300, the flags are cleared and the outline level drops to 0. Code that wants its own height
  // or a hidden row must set these after the format.
  row->Apply();
  // Fetched again after Apply instead of relying on the pointer obtained before the record was
  // rewritten.
  header = s.Cells().GetRowHeader(2);
  // Copied out: the packed record's fields are not aligned.
  const int height = header->Height, flags = header->Flags, level = header->OutlineLevel, rowXF = header->XF;
  EXPECT_EQ(height, 300);
  EXPECT_EQ(flags, 0);
  EXPECT_EQ(level, 0);
  EXPECT_EQ(rowXF, xf);
  EXPECT_EQ(s.Rows().GetItems(2)->GetXF()->Index, xf);
}

// ---------------------------------------------------------------------------
// Sheet facade

TEST(SheetFacade, SettingsAndRequests) {
  TTestBook book(FixedSources(0, "1"));
  TXLSWorksheet& s = *book.GetItems(0);
  EXPECT_EQ(s.PrintSettings().GetPaperSize(), 1);
  s.PrintSettings().SetPaperSize(0x85);
  // 0x85 is 0x80 plus 5, and only the 5 is kept.
  EXPECT_EQ(s.PrintSettings().GetPaperSize(), 5);
  EXPECT_EQ(&s.SheetView(), s.Model().SheetViews().GetItems(0));
  EXPECT_EQ(s.SelectedAreas().Count(), 1);
  EXPECT_EQ(s.SelectedAreas().GetText(), "A1");
  s.SelectedAreas().SetActiveCell(2, 3);
  EXPECT_EQ(s.SelectedAreas().ActiveCol, 2);
  // Column 2, row 3 is "C4" in the one-based letter form. Setting the active cell also moves the
  // last selected area onto it.
  EXPECT_EQ(s.SelectedAreas().Last()->AsText(), "C4");
  // The lookup goes by type and returns the sheet's own parts, not copies. A type the sheet does
  // not serve, such as the workbook, yields null and no exception.
  EXPECT_EQ(s.RequestObject(typeid(TWbDataWorksheet)), &s.Model());
  EXPECT_EQ(s.RequestObject(typeid(TCellAreas)), &s.SelectedAreas());
  EXPECT_EQ(s.RequestObject(typeid(TXLSColumns)), &s.Columns());
  EXPECT_EQ(s.RequestObject(typeid(TXLSRows)), &s.Rows());
  EXPECT_EQ(s.RequestObject(typeid(TXLSWorkbook)), nullptr);

  // Page breaks become manual once wrapped.
  TWbDataWorksheet& model = *book.Manager.Worksheets().Add(-1);
  // Only the id is set, so the Man flag seen below can come only from wrapping the model in a
  // facade.
  model.RowBreaks.Add()->Id = 10;
  book.AddSheetFacade(model.Index);
  EXPECT_TRUE(book.GetItems(1)->PrintSettings().HorizPagebreaks.GetItems(0)->Man);
}

TEST(SheetFacade, AfterReadRebuildsFacades) {
  TTestBook book;
  // Follows the order of a real read: empty both sides, announce the read, add the models, let the
  // manager finish, and only then let the book build one facade per model. Called earlier, the
  // book's AfterRead would have no models to wrap.
  book.Manager.Clear();
  book.Clear();
  book.Manager.BeforeRead();
  for (const char* name : {"Alpha", "Beta"}) book.Manager.Worksheets().Add(-1)->Name = name;
  book.Manager.AfterRead();
  book.AfterRead();
  EXPECT_EQ(Names(book), (std::vector<std::string>{"Alpha", "Beta"}));
  // After a read the formulas count as not compiled, unlike after an insert.
  EXPECT_FALSE(book.FormulasCompiled());
  ExpectIndexesInStep(book);
}

// ---------------------------------------------------------------------------
// What a sheet tells its drawing

namespace {
// A drawing object that logs what its sheet tells it, and whether the sheet
// that told it is the one whose drawing it is.
class TListeningDrawing : public TObject, public TXLSSheetEventsIntf {
public:
  explicit TListeningDrawing(std::vector<std::string>& log) : FLog(log) {}
  void SheetRead(TXLSWorksheet& sheet) override { FLog.push_back("read " + Who(sheet)); }
  // Besides the column span, this checks that the column passed is the very object the sheet gives
  // out for that number; otherwise the entry is marked "(another facade)".
  void ColumnsChanged(TXLSWorksheet& sheet, TXLSColumn* column, int min, int max) override {
    FLog.push_back("columns " + Who(sheet) + " " + std::to_string(min) + ".." + std::to_string(max) +
                   (column == sheet.Columns().GetItems(column->Col()) ? "" : " (another facade)"));
  }

private:
  // Yields for example "Beta@1", and adds "(not mine)" when the sheet's model holds a different
  // drawing. An event sent to the wrong drawing therefore fails the log comparison.
  std::string Who(TXLSWorksheet& sheet) const {
    return sheet.GetName() + "@" + std::to_string(sheet.Index) + (sheet.Model().Drawing() == this ? "" : " (not mine)");
  }
  std::vector<std::string>& FLog;
};

class TListeningFactory : public TXLSBaseClassFactory {
public:
  std::unique_ptr<TObject> CreateObject(int kind, TObject* owner) override {
    // Only drawings are replaced; other kinds go to the base factory, so the rest of the workbook
    // behaves as usual. The drawings refer to this factory's Log, which is why the factory has to
    // outlive them.
    if (kind == xckDrawing) return std::make_unique<TListeningDrawing>(Log);
    return TXLSBaseClassFactory::CreateObject(kind, owner);
  }
  std::vector<std::string> Log;
};

class TListeningBook : public TXLSWorkbook {
public:
  // The base class is constructed before Model, so the manager can be handed over only here in the
  // body.
  TListeningBook() : Model(std::make_unique<TListeningFactory>(), FixedSources()) { InitNewWorkbook(&Model.Manager); }
  // The cast is unchecked and holds because the constructor always gives Model a
  // TListeningFactory.
  std::vector<std::string>& Log() { return static_cast<TListeningFactory&>(Model.Factory()).Log; }
  TWbModel Model;
};
} // namespace

// After a read every sheet's drawing hears it once, from the sheet's new
// facade, when all facades stand; every read again.
TEST(SheetEvents, AfterReadReachesEverySheetsDrawing) {
  TListeningBook book;
  TWbManager& manager = book.Model.Manager;
  // The second round shows that facades and drawings of the first read are gone: any left over
  // would add lines to the log or shift the indexes.
  for (int read = 0; read < 2; ++read) {
    SCOPED_TRACE(read);
    manager.Clear();
    book.Clear();
    manager.BeforeRead();
    for (const char* name : {"Alpha", "Beta", "Gamma"}) manager.Worksheets().Add(-1)->Name = name;
    manager.AfterRead();
    // Cleared after the manager has finished, so that only what the book's AfterRead sends is
    // compared.
    book.Log().clear();
    book.AfterRead();
    EXPECT_EQ(book.Log(), (std::vector<std::string>{"read Alpha@0", "read Beta@1", "read Gamma@2"}));
  }
}

// GetDrawing gives the sheet's drawing object, and DrawingCallback passes an
// event to it as the sheet's own events do.
TEST(SheetEvents, DrawingCallbackReachesTheObjectGetDrawingGives) {
  TListeningBook book;
  book.Add()->SetName("Beta");
  TXLSWorksheet& second = *book.GetItems(1);
  ASSERT_NE(second.GetDrawing(), nullptr);
  EXPECT_EQ(second.GetDrawing(), second.Model().Drawing());
  EXPECT_NE(book.GetItems(0)->GetDrawing(), second.GetDrawing());
  book.Log().clear();
  second.DrawingCallback(xseSheetRead);
  EXPECT_EQ(book.Log(), (std::vector<std::string>{"read Beta@1"}));
}

// A column format that gets a record of its own is told to the drawing of
// that sheet with the record's columns; a format the record has already
// changes nothing and tells nothing.
TEST(SheetEvents, ColumnChangesReachTheSheetsDrawing) {
  TListeningBook book;
  book.Add();
  TXLSWorksheet& second = *book.GetItems(1);
  TWbDataStyleSheet& ss = book.Model.Manager.StyleSheet();
  TWbXF* wide = ss.XFs().Add();
  ss.SetXFDefaults(*wide);
  wide->SetNumberFormat(ss.NumberFormats().GetItems(2));
  TWbXF* narrow = ss.XFs().Add();
  ss.SetXFDefaults(*narrow);
  narrow->SetNumberFormat(ss.NumberFormats().GetItems(3));
  TWbColumn* range = second.Model().Columns().Add(wide);
  range->Min = 0;
  range->Max = 4;
  // Counts the reference of the record built by hand above, as the split below goes by one
  // reference per record.
  ss.XFEditor().UseXF(wide);
  book.Log().clear();

  TXLSColumn* c = second.Columns().GetItems(2);
  c->SetXF(narrow);
  c->Apply();  // splits 0..4
  c->Apply();  // unchanged
  c = second.Columns().GetItems(7);
  c->SetXF(wide);
  c->Apply();  // a new record
  c = book.GetItems(0)->Columns().GetItems(0);
  c->SetXF(ss.XFs().GetItems(0));
  c->Apply();  // XF 0 where no record is: nothing
  EXPECT_EQ(book.Log(), (std::vector<std::string>{"columns Sheet2@1 2..2", "columns Sheet2@1 7..7"}));
}

// ---------------------------------------------------------------------------
// Defined names local to sheets (a workbook in XLSX form)

namespace {
// "<name>@<local sheet index>", the print area as "Print_Area", sorted.
std::vector<std::string> NameScopes(TTestBook& book) {
  // The print area gets a fixed label by its built-in id. The result is sorted so that the order
  // of the names in the book does not matter, which means the expected lists have to be written in
  // sorted order too. A local sheet index of -1 marks a name valid for the whole workbook.
  std::vector<std::string> out;
  TWbDefinedNames& names = book.GetNames();
  for (int i = 0; i < names.Count(); ++i) {
    const TWbDefinedName* n = names.GetItems(i);
    const std::string name = n->GetBuiltIn() == bnPrintArea ? "Print_Area" : n->GetName();
    out.push_back(name + "@" + std::to_string(n->LocalSheetId));
  }
  std::sort(out.begin(), out.end());
  return out;
}
} // namespace

// Each local name follows its sheet through inserts before, between and after
// the sheets; the names of a deleted sheet go with it, also when the sheet is
// replaced by a new one at the same place, as an export replaces a sheet.
TEST(SheetNames, LocalNamesFollowTheirSheets) {
  using TOp = std::function<void(TTestBook&)>;
  // The expected scopes follow from the shift of the indexes. Inserting two sheets at 1 leaves 0
  // alone and moves 1 to 3 and 2 to 4, so "Far" ends at 4 and the second sheet's names at 3.
  const struct {
    const char* What;
    TOp Op;
    std::vector<std::string> Scopes;
  } cases[] = {
      {"insert before all", [](TTestBook& b) { b.Insert(0, 1); },
       {"Book@-1", "Far@3", "Here@1", "Here@2", "Print_Area@2", "Rate@2"}},
      {"insert two between", [](TTestBook& b) { b.Insert(1, 2); },
       {"Book@-1", "Far@4", "Here@0", "Here@3", "Print_Area@3", "Rate@3"}},
      {"insert at the end", [](TTestBook& b) { b.Insert(3, 1); },
       {"Book@-1", "Far@2", "Here@0", "Here@1", "Print_Area@1", "Rate@1"}},
      {"delete the first", [](TTestBook& b) { b.Delete(0, 1); },
       {"Book@-1", "Far@1", "Here@0", "Print_Area@0", "Rate@0"}},
      {"delete the middle", [](TTestBook& b) { b.Delete(1, 1); }, {"Book@-1", "Far@1", "Here@0"}},
      {"delete the first two", [](TTestBook& b) { b.Delete(0, 2); }, {"Book@-1", "Far@0"}},
      {"delete every sheet", [](TTestBook& b) { b.Delete(0, 3); }, {"Book@-1"}},
      {"replace the first",
       [](TTestBook& b) {
         // The delete takes "Here" of sheet 0 along and moves the others down; the insert moves
         // them up again, 1 to 0 to 1. The new first sheet must not inherit the old one's names.
         b.Delete(0, 1);
         b.Insert(0, 1);
       },
       {"Book@-1", "Far@2", "Here@1", "Print_Area@1", "Rate@1"}},
      {"replace the second",
       [](TTestBook& b) {
         // All three names of the second sheet disappear, while "Far" goes from 2 to 1 and back to
         // 2.
         b.Delete(1, 1);
         b.Insert(1, 1);
       },
       {"Book@-1", "Far@2", "Here@0"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    TTestBook book;
    book.Add();
    book.Add();
    TWbDefinedNames& names = book.GetNames();
    names.Add("Here", 0)->SetContent("Sheet1!$A$1");
    // The same name may exist once per sheet, so the pair of "Here" entries shows whether a delete
    // goes by scope and not by name alone.
    names.Add("Here", 1)->SetContent("Sheet2!$B$1");
    names.Add("Rate", 1)->SetContent("Sheet2!$C$2");
    names.AddBuiltIn(bnPrintArea, 1)->SetContent("Sheet2!$A$1:$C$5");
    names.Add("Far", 2)->SetContent("Sheet3!$A$1");
    // Its content points at the third sheet, yet its scope is the workbook, so it survives even
    // when every sheet is deleted.
    names.Add("Book", -1)->SetContent("Sheet3!$A$1:$C$5");
    c.Op(book);
    EXPECT_EQ(NameScopes(book), c.Scopes);
  }
}

// ---------------------------------------------------------------------------
// Formula code

namespace {
// Compiles every text to two token bytes and logs the sheet shifts.
class TRecordingFormulas : public TXLSFormulaHandler {
public:
  explicit TRecordingFormulas(std::vector<std::string>& log) : FLog(log) {}
  std::string Compile(const std::string& formula, int sheetIndex, int col, int row, bool) override {
    FLog.push_back("compile " + formula + " @" + std::to_string(sheetIndex) + ":" + std::to_string(col) + "," +
                   std::to_string(row));
    return std::string("\x24\x07", 2);
  }
  std::string Decompile(const uint8_t* tokens, int size, int sheetIndex) override {
    return "tokens " + std::to_string(size) + " first " + std::to_string(tokens[0]) + " @" +
           std::to_string(sheetIndex);
  }
  void AdjustSheetIndexes(int index, int delta) override {
    FLog.push_back("shift " + std::to_string(index) + " by " + std::to_string(delta));
  }

private:
  std::vector<std::string>& FLog;
};
} // namespace

TEST(SheetFormulas, CompiledBeforeSheetsMoveAndShiftedAroundIt) {
  TTestBook book;
  std::vector<std::string> log;
  book.SetFormulaHandler(std::make_unique<TRecordingFormulas>(log));
  book.Add();
  // The reference is used through the insert and the delete below; the facade stays the same
  // object while its Index goes from 1 to 2 and back to 1.
  TXLSWorksheet& second = *book.GetItems(1);
  TXLSFormulaHelper& f = second.Cells().FormulaHelper();
  f.Clear();
  f.Col = 2;
  f.Row = 4;
  f.SetFormulaText("Sheet1!A1*2");
  f.SetFloatResult(6);
  second.Cells().StoreFormula();

  book.Insert(1, 1);
  // The text is compiled while the sheet still has index 1, and only then are the sheet indexes
  // shifted. In the other order, the handler would be given a position that no longer fits the
  // formula.
  EXPECT_EQ(log, (std::vector<std::string>{"compile Sheet1!A1*2 @1:2,4", "shift 1 by 1"}));
  EXPECT_EQ(second.Index, 2);
  EXPECT_EQ(second.GetAsFormula(2, 4), "tokens 2 first 36 @2");
  EXPECT_EQ(second.GetAsString(2, 4), "6");  // the cached result stays

  log.clear();
  book.Delete(0, 1);  // compiled already: only the shift, after the removal
  EXPECT_EQ(log, std::vector<std::string>{"shift 0 by -1"});
  EXPECT_EQ(second.Index, 1);
}

// The name index answers as a search through the list would, through adds,
// renames, inserts and deletes of many sheets; ASCII-only and Unicode folding
// each as before.
TEST(SheetList, NameLookupsFollowRenamesInsertsAndDeletes) {
  TTestBook book;
  for (int i = 0; i < 2999; ++i) book.Add();
  TWbDataWorksheets& models = book.Manager.Worksheets();
  // Mixing renamed and default names, then deleting and inserting, forces the name index to drop,
  // add and renumber entries. The counts run from 3,000 sheets to 2,950, 2,953 and finally 2,952.
  for (int i = 0; i < book.Count(); i += 7) book.GetItems(i)->SetName("Ärger " + std::to_string(i));
  book.Delete(100, 50);
  book.Insert(10, 3);
  for (int i = 0; i < book.Count(); i += 11) book.GetItems(i)->SetName("x" + std::to_string(i));
  book.Delete(0, 1);
  // A plain search from the front serves as the reference answer. The first match wins, under
  // either ASCII or full Unicode folding.
  auto scan = [&](const std::string& name, bool ascii) {
    for (int i = 0; i < models.Count(); ++i)
      if (ascii ? UUnicode::AsciiSameText(models.GetItems(i)->Name, name)
                : UUnicode::SameText(models.GetItems(i)->Name, name))
        return i;
    return -1;
  };
  std::vector<std::string> queries;
  // Runs past the highest default number in places and asks for many names that were replaced, so
  // misses are covered as well as hits. The case is changed in each query to put the folding to
  // work.
  for (int i = 0; i < 3200; i += 3) {
    queries.push_back("SHEET" + std::to_string(i));
    queries.push_back("ärger " + std::to_string(i));
    queries.push_back("X" + std::to_string(i));
  }
  for (const std::string& q : queries) {
    // Find folds Unicode and SheetByName folds ASCII only. "ärger 14" can therefore match "Ärger
    // 14" in the first lookup but not in the second.
    ASSERT_EQ(models.Find(q), scan(q, false)) << q;
    const int ascii = scan(q, true);
    ASSERT_EQ(book.SheetByName(q), ascii < 0 ? nullptr : book.GetItems(ascii)) << q;
  }
  // A deleted sheet's name is free again; a renamed sheet answers only to its new name.
  const std::string gone = book.GetItems(5)->GetName();
  book.Delete(5, 1);
  EXPECT_EQ(models.Find(gone), -1);
  // After the delete another sheet has moved to index 5, and it can take the freed name only if
  // the old entry has left the index.
  book.GetItems(5)->SetName(gone);
  EXPECT_EQ(models.Find(gone), 5);
  EXPECT_EQ(book.SheetByName(gone), book.GetItems(5));
}

// A new sheet holds no cell storage until a cell arrives, so a workbook of
// very many empty sheets stays small.
TEST(SheetList, EmptySheetsCostLittle) {
  TTestBook book;
  constexpr int kSheets = 20000;
  TWbDataWorksheets& models = book.Manager.Worksheets();
  // Measured once the book stands, so that its own fixed cost is not spread over the added sheets.
  const std::size_t before = HeapBytesInUse();
  for (int i = 0; i < kSheets; ++i) models.Add(-1)->SetName("S" + std::to_string(i));
  const std::size_t perSheet = (HeapBytesInUse() - before) / kSheets;
  EXPECT_LT(perSheet, 4u * 1024) << perSheet << " bytes per empty sheet";
  // The book started with one sheet, so index 20,000 is the last one and its id is 20,001.
  EXPECT_EQ(models.GetItems(kSheets)->SheetId, kSheets + 1);
  TXLSCellMMU& cells = models.GetItems(kSheets)->Cells();
  EXPECT_EQ(cells.BlockCount(), 0);
  cells.StoreFloat(3, 300, 1.5, 0);
  EXPECT_EQ(cells.BlockCount(), 2);
  // Clearing returns the storage, and the store has to work again afterwards, which the next write
  // and lookup confirm.
  cells.Clear();
  EXPECT_EQ(cells.BlockCount(), 0);
  cells.StoreFloat(0, 0, 2, 0);
  TXLSCellItem item;
  ASSERT_TRUE(cells.FindCell(0, 0, item));
  EXPECT_EQ(TXLSCellMMU::GetFloat(item), 2);
  // The check takes just a number, so both sides of the limit can be tried without creating that
  // many sheets: 65,535 passes and 65,536 raises.
  EXPECT_NO_THROW(TWbDataWorksheets::CheckSheetCount(XLS_MAX_SHEETS));
  EXPECT_EQ(ErrorOf([] { TWbDataWorksheets::CheckSheetCount(XLS_MAX_SHEETS + 1); }),
            "Too many sheets in the workbook: 65536, at most 65535 are allowed");
}
