/*
 * Feeds a worksheet's rows, cells, columns and comments to the XML binding by callback: the
 * binding asks for the next item, and a provider fills the object handed in or sets more to false
 * at the end. Rows and cells come from the cell store or, in direct write, from the manager's
 * write-cell event. Either way the row and cell callbacks share one cursor, so a row has to be
 * requested before its cells. AttachProviders has to run before the part is written, and
 * ReportFormulasAsValues after it.
 */
#include "XLSWriteSheetData.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>

#include "UException.h"
#include "UStringUtil.h"
#include "WbDataSST.h"
#include "WbDataStyleSheet.h"
#include "WbDataWorksheet.h"
#include "XLSCellMMU.h"
#include "XLSEnumLiterals.h"
#include "XLSOPC.h"
#include "XLSWriteXLSX.h"
#include "XLSXmlValues.h"
#include "XbStreamAdapters.h"
#include "XPGDocXLSX.h"
#include "XPGSchema.h"

namespace C = XLSCellCode;

namespace {

// The error texts by code; any other code has no SpreadsheetML text.
std::string_view ErrorText(TWbCellError error) {
  switch (error) {
  case errNull: return "#NULL!";
  case errDiv0: return "#DIV/0!";
  case errValue: return "#VALUE!";
  case errRef: return "#REF!";
  case errName: return "#NAME?";
  case errNum: return "#NUM!";
  case errNA: return "#N/A";
  case errGettingData: return "#GETTING_DATA";
  // A code without a SpreadsheetML literal is written as the error that
  // stands for a value not available, never as a literal no reader knows.
  default: return "#N/A";
  }
}

// The shortest text that reads back as the same double. A value that is no
// finite number (NaN, an infinity: an XLS file may hold them) has no text a
// reader takes as a number: the cell holds the error such a result shows.
void SetNumber(TCT_Cell& cell, double value) {
  // A finite number leaves cell.t untouched, so the cell handed in must not carry a type over from
  // the one before.
  std::string& target = cell.v;
  if (!std::isfinite(value)) {
    cell.t = XbCellType::E;
    target.assign(ErrorText(errNum));
    return;
  }
  // Number is told it may fill 40 characters, so this size and the limit there have to stay in
  // step.
  char buffer[40];
  target.assign(buffer, static_cast<std::size_t>(XLSXCellText::Number(value, buffer)));
}

void SetUnsigned(std::string& target, uint32_t value) {
  char buffer[16];
  target.assign(buffer, static_cast<std::size_t>(XLSXCellText::Unsigned(value, buffer)));
}

// Writes a zero-based area as text: columns 1 to 3 and rows 1 to 4 give "B2:D5", while equal
// corners give the single reference "B2". Without an area the target is emptied, so a reused
// string keeps no old reference.
void SetArea(std::string& target, bool has, int col1, int row1, int col2, int row2) {
  target.clear();
  if (!has) return;
  char buffer[32];
  int n = XLSXCellText::CellRef(col1, row1, buffer);
  if (col1 != col2 || row1 != row2) {
    buffer[n++] = ':';
    n += XLSXCellText::CellRef(col2, row2, buffer + n);
  }
  target.assign(buffer, static_cast<std::size_t>(n));
}
} // namespace

int XLSXCellText::Number(double value, char* buffer) {
  char* end;
  // Below 1e15 a whole double converts to int64_t without loss, so 100000 comes out as "100000".
  // Larger and fractional values take the shortest form, which may have an exponent.
  if (value == std::trunc(value) && std::fabs(value) < 1e15)
    end = std::to_chars(buffer, buffer + 40, static_cast<int64_t>(value)).ptr;
  else
    end = std::to_chars(buffer, buffer + 40, value).ptr;
  return static_cast<int>(end - buffer);
}

int XLSXCellText::Unsigned(uint32_t value, char* buffer) {
  // Ten characters hold the largest 32-bit value, 4294967295.
  return static_cast<int>(std::to_chars(buffer, buffer + 10, value).ptr - buffer);
}

// Column letters count in base 26 without a zero digit, hence the c - 1 in both steps. Column 27
// gives c = 28: remainder 1 is 'B', the quotient 1 then gives 'A', and the reversed letters read
// "AB".
int XLSXCellText::CellRef(int col, int row, char* buffer) {
  char letters[4];
  int n = 0;
  int c = col + 1;
  // The bound on n keeps the loop inside letters; the last sheet column, 16383, needs three
  // letters, "XFD".
  while (c > 0 && n < 4) {
    const int m = (c - 1) % 26;
    letters[n++] = static_cast<char>('A' + m);
    c = (c - 1) / 26;
  }
  for (int i = 0; i < n; ++i) buffer[i] = letters[n - 1 - i];
  return n + Unsigned(static_cast<uint32_t>(row) + 1, buffer + n);
}

TXLSWriteSheetData::TXLSWriteSheetData(TXLSWriteXLSX* writer, TCT_SheetData* sheetData, TWbDataWorksheet* sheet)
    : FWriter(writer), FSheetData(sheetData), FSheet(sheet), FCells(&sheet->Cells()) {}

// FSheet stays null here, so AttachRowRange is the way in: the column and comment methods
// dereference the sheet, and ReportFormulasAsValues returns without a word.
TXLSWriteSheetData::TXLSWriteSheetData(TXLSWriteXLSX* writer, TCT_SheetData* sheetData, TXLSCellMMU& cells)
    : FWriter(writer), FSheetData(sheetData), FSheet(nullptr), FCells(&cells) {}

void TXLSWriteSheetData::AttachProviders(int firstRow, std::function<void()> beforeRows) {
  FColumnCounter = 0;
  FEndRow = INT_MAX;
  // RowProvider is what runs this callback; the event's row provider takes neither it nor
  // firstRow.
  FBeforeRows = std::move(beforeRows);
  if (DirectWrite()) {
    TXLSEventCell& event = FWriter->Manager().EventCell();
    event.BeginIterate();
    event.Stop = false;
    event.SheetName = FSheet->Name;
    // No row is open yet; EventRowProvider sets the row before it asks for the first cell.
    FEventRow = -1;
    FEventCellPending = false;
    FSheetData->OnWriteRow = [this](TCT_Row& row, bool& more) { EventRowProvider(row, more); };
    FSheetData->row->OnWriteCell = [this](TCT_Cell& cell, bool& more) { EventCellProvider(cell, more); };
    return;
  }
  AttachRowRange(firstRow, INT_MAX);
}

void TXLSWriteSheetData::AttachRowRange(int firstRow, int endRow) {
  FEndRow = endRow;
  // The si numbers start again at 0 with each range. A range that begins below a shared formula's
  // master therefore finds no si for its members, and they are written with their own text.
  FSharedIndexes.clear();
  FNextSharedIndex = 0;
  // NextRow steps before RowProvider reads a row, so the cursor starts one row ahead of the first
  // one wanted.
  FCells->BeginIterateRows(firstRow - 1);
  FSheetData->OnWriteRow = [this](TCT_Row& row, bool& more) { RowProvider(row, more); };
  FSheetData->row->OnWriteCell = [this](TCT_Cell& cell, bool& more) { CellProvider(cell, more); };
}

bool TXLSWriteSheetData::DirectWrite() const {
  TWbManager& manager = FWriter->Manager();
  // The event serves the one sheet whose index it names; other sheets are still written from the
  // cell store.
  return manager.DirectWrite && manager.OnWriteCell && manager.EventCell().SheetIndex == FSheet->Index;
}

// Finding out whether a row has a value means fetching its first one. That cell is then already in
// the event, and the pending flag tells EventCellProvider to write it before it asks for another.
void TXLSWriteSheetData::EventRowProvider(TCT_Row& row, bool& more) {
  TXLSEventCell& event = FWriter->Manager().EventCell();
  // A row the event gives no value in is not written.
  for (;;) {
    more = !event.Stop && event.Row <= event.Area.Row2;
    if (!more) return;
    // NextEventCell checks the handler's row against this one, and at the row's end moves
    // event.Row to the row after it, which lets this loop go on past empty rows.
    FEventRow = event.Row;
    if (NextEventCell()) break;
  }
  FEventCellPending = true;
  row.Clear();
  row.r = FEventRow + 1;
}

void TXLSWriteSheetData::EventCellProvider(TCT_Cell& cell, bool& more) {
  // The order of the two operands matters: calling NextEventCell while a cell is pending would
  // overwrite the row's first value.
  more = FEventCellPending || NextEventCell();
  FEventCellPending = false;
  if (!more) return;
  const TXLSEventCell& event = FWriter->Manager().EventCell();
  char ref[16];
  cell.r.assign(ref, static_cast<std::size_t>(XLSXCellText::CellRef(event.Col, event.Row, ref)));
  WriteEventValue(cell);
}

// Steps through the columns of FEventRow, calling the handler until it gives a value. With an area
// of columns 1 to 3, the call after column 3 sets Col to 0 and moves to the next row, so the next
// step lands on column 1 again.
bool TXLSWriteSheetData::NextEventCell() {
  TWbManager& manager = FWriter->Manager();
  TXLSEventCell& event = manager.EventCell();
  for (;;) {
    if (event.Stop || event.Col >= event.Area.Col2) {
      // The row ends: the next one starts at the area's first column.
      event.Col = event.Area.Col1 - 1;
      // Counted from FEventRow and not from event.Row, which the handler can have changed in the
      // call that set Stop.
      event.Row = FEventRow + 1;
      return false;
    }
    ++event.Col;
    event.ClearValue();
    manager.OnWriteCell(manager.WriteCellData, event);
    // Back at the top the Stop branch ends the row, so a value given in the same call as Stop is
    // not written; cells of the row handed out earlier stay.
    if (event.Stop) continue;
    // The event may move the cell on, never back nor onto the cell before.
    if (!manager.EventCellAdvanced() || event.Row != FEventRow || event.Col < 0 || event.Col > 16383) {
      // The error manager is optional, so the exception is what stops the write in either case.
      if (TXLSErrorManager* errors = manager.Errors()) errors->Error({}, 1005);
      throw Exception("Direct write: Cell columna and row can not be the same as previous");
    }
    if (event.ValueType() != xctNone) return true;
  }
}

void TXLSWriteSheetData::WriteEventValue(TCT_Cell& cell) {
  const TXLSEventCell& event = FWriter->Manager().EventCell();
  switch (event.ValueType()) {
  case xctBoolean:
  case xctBooleanFormula:
    cell.t = XbCellType::B;
    cell.v.assign(event.AsBoolean() ? "1" : "0");
    break;
  case xctError:
  case xctErrorFormula:
    cell.t = XbCellType::E;
    cell.v.assign(ErrorText(event.AsError()));
    break;
  case xctString:
    cell.t = XbCellType::S;
    // The string enters the shared table while the sheet is being written, so the shared strings
    // part has to be written after this sheet to contain it.
    SetUnsigned(cell.v, static_cast<uint32_t>(FWriter->Manager().SST().AddString(event.AsString())));
    break;
  case xctStringFormula:
    // A formula's text result stays in the cell itself and does not go through the shared strings.
    cell.t = XbCellType::Str;
    cell.v = event.AsString();
    TWbDataSST::EscapeUnderscoreX(cell.v, true);
    break;
  case xctFloat:
  case xctFloatFormula: SetNumber(cell, event.AsFloat()); break;
  default: break;
  }
  // The value is already in place; the formula is added as an ordinary one with the handler's text
  // as given.
  if (event.IsFormula()) {
    cell.f->t = XbFormulaType::Normal;
    cell.f->Text = event.Formula();
  }
}

void TXLSWriteSheetData::RowProvider(TCT_Row& row, bool& more) {
  if (FBeforeRows) {
    // Moved out and cleared before the call, so the callback runs once per attachment even if it
    // throws or more rows are requested.
    const std::function<void()> before = std::move(FBeforeRows);
    FBeforeRows = nullptr;
    before();
  }
  // A row at or past FEndRow ends the part just as running out of rows does.
  more = FCells->NextRow() && FCells->IterRow() < FEndRow;
  if (!more) return;
  // The header is unaligned: its fields are read by value.
  const TXLSRowHeader header = *FCells->IterRowHeader();
  row.Clear();
  row.r = FCells->IterRow() + 1;
  // Format 0 is left out; for another one customFormat has to go with s, or a reader does not
  // apply the row's style.
  if (header.XF != 0) {
    row.s = header.XF;
    row.customFormat = true;
  }
  // Heights are stored in twentieths of a point: 300 gives 15. 0xFFFF marks a row without a height
  // and gives 0.
  row.ht = header.Height == 0xFFFF ? 0 : header.Height / 20.0;
  row.hidden = header.Flags & XLSRowFlag::Hidden;
  row.customHeight = header.Flags & XLSRowFlag::CustomHeight;
  row.collapsed = header.Flags & XLSRowFlag::Collapsed;
  row.thickTop = header.Flags & XLSRowFlag::ThickTop;
  row.thickBot = header.Flags & XLSRowFlag::ThickBottom;
  row.ph = header.Flags & XLSRowFlag::Phonetic;
  row.outlineLevel = header.OutlineLevel;
  // CellProvider only steps on from here, so the cell cursor has to be placed before the binding
  // asks for the row's cells.
  FCells->BeginIterateRow();
}

void TXLSWriteSheetData::CellProvider(TCT_Cell& cell, bool& more) {
  more = FCells->NextCol();
  if (!more) return;
  const TXLSCellItem& item = FCells->IterItem();
  char ref[16];
  cell.r.assign(ref, static_cast<std::size_t>(XLSXCellText::CellRef(FCells->IterCol(), FCells->IterRow(), ref)));
  cell.s = TXLSCellMMU::GetXF(item);
  switch (TXLSCellMMU::CellType(item.Code)) {
  // A blank cell carries its reference and style alone.
  case xctBlank: break;
  case xctBoolean:
    cell.t = XbCellType::B;
    cell.v.assign(TXLSCellMMU::GetBoolean(item) ? "1" : "0");
    break;
  case xctError:
    cell.t = XbCellType::E;
    cell.v.assign(ErrorText(TXLSCellMMU::GetError(item)));
    break;
  case xctString: {
    const int index = TXLSCellMMU::GetSSTIndex(item);
    // Without this check -1 would be cast to 4294967295 and written as a string index.
    if (index < 0) throw Exception("Invalid string XLate");
    cell.t = XbCellType::S;
    SetUnsigned(cell.v, static_cast<uint32_t>(index));
    break;
  }
  case xctFloat: SetNumber(cell, TXLSCellMMU::GetFloat(item)); break;
  case xctFloatFormula:
    // The value goes in before WriteFormula, which clears it again when the formula has no result;
    // the other formula cases keep the same order.
    SetNumber(cell, TXLSCellMMU::GetFormulaFloat(item));
    WriteFormula(cell);
    break;
  case xctStringFormula:
    cell.t = XbCellType::Str;
    cell.v = TXLSCellMMU::GetFormulaString(item);
    // The cached text takes the escapes the shared strings take.
    TWbDataSST::EscapeUnderscoreX(cell.v, true);
    WriteFormula(cell);
    break;
  case xctBooleanFormula:
    cell.t = XbCellType::B;
    cell.v.assign(TXLSCellMMU::GetFormulaBoolean(item) ? "1" : "0");
    WriteFormula(cell);
    break;
  case xctErrorFormula:
    cell.t = XbCellType::E;
    cell.v.assign(ErrorText(TXLSCellMMU::GetFormulaError(item)));
    WriteFormula(cell);
    break;
  default: break;
  }
}

void TXLSWriteSheetData::WriteFormula(TCT_Cell& cell) {
  // A shared formula's member is written without its own text where it can.
  FCells->LoadFormula(FCells->IterItem(), false);
  const TXLSFormulaHelper& h = FCells->FormulaHelper();
  // A formula without a result goes out with no value at all, not with a zero or an empty text
  // that looks calculated.
  if (!h.HasResult) cell.v.clear();
  // Cells inside an array or data table other than its first carry only
  // their value; the first one carries the formula for the whole range.
  if (h.FormulaType == xcftArrayChild || h.FormulaType == xcftDataTableChild) return;
  TCT_CellFormula& f = *cell.f;
  switch (h.FormulaType) {
  case xcftArray: f.t = XbFormulaType::Array; break;
  case xcftDataTable: f.t = XbFormulaType::DataTable; break;
  // A child of an array read from an XLS file has no SpreadsheetML type:
  // written as an ordinary formula.
  default: f.t = XbFormulaType::Normal; break;
  }
  SetArea(f.ref, h.HasArea, h.AreaCol1, static_cast<int>(h.AreaRow1), h.AreaCol2, static_cast<int>(h.AreaRow2));
  // A data table has no formula text: its input cells and flags describe it, so this test comes
  // before those that look for a text.
  if (h.FormulaType == xcftDataTable || h.IsDataTable) {
    f.t = XbFormulaType::DataTable;
    f.r1 = h.GetR1();
    f.r2 = h.GetR2();
    f.dt2D = h.DataTableOptions & TXLSFormulaHelper::Dt2D;
    f.dtr = h.DataTableOptions & TXLSFormulaHelper::DtR;
    f.del1 = h.DataTableOptions & TXLSFormulaHelper::DtDel1;
    f.del2 = h.DataTableOptions & TXLSFormulaHelper::DtDel2;
  } else if (h.IsCompiled() && FWriter->FormulaHandler()) {
    // Tokens that cannot be read (another producer's) leave the cell its
    // value: a formula without text is not written, and the user is told.
    std::string reason = "its tokens cannot be read";
    // An exception is caught per formula, so one that cannot be read costs its own text and not
    // the whole sheet.
    try {
      f.Text = FWriter->FormulaHandler()->Decompile(h.Ptgs(), h.PtgsSize, FCells->SheetIndex());
    } catch (const std::exception& e) {
      f.Text.clear();
      reason = e.what();
    }
    // The counter rises for each formula lost, but the place and reason are kept for the first
    // alone, such as "at B7: its tokens cannot be read".
    if (f.Text.empty() && FFormulasAsValues++ == 0) FFirstFormulaAsValue = "at " + cell.r + ": " + reason;
  } else if (h.SharedIndex >= 0) {
    WriteSharedFormula(f, h);
  } else {
    f.Text = h.FormulaText();
  }
  f.aca = h.Options & TXLSFormulaHelper::OptAca;
  f.bx = h.Options & TXLSFormulaHelper::OptBx;
  f.ca = h.Options & TXLSFormulaHelper::OptCa;
}

// Shared formulas are renumbered in the order their masters are written: if the store's formula 3
// comes first, it gets si 0, and FSharedIndexes[3] = 0 leads its members there.
void TXLSWriteSheetData::WriteSharedFormula(TCT_CellFormula& f, const TXLSFormulaHelper& h) {
  const TXLSSharedFormulaText& shared = FCells->SharedFormula(h.SharedIndex);
  if (FSharedIndexes.size() < static_cast<std::size_t>(FCells->SharedFormulaCount()))
    FSharedIndexes.resize(static_cast<std::size_t>(FCells->SharedFormulaCount()), -1);
  // A reference into the vector, so the resize has to come before it.
  int& si = FSharedIndexes[static_cast<std::size_t>(h.SharedIndex)];
  // The master carries the text and the area, its members the number alone:
  // the part costs what the file read held. The binding leaves out an si of
  // 65535, so the masters past that go out as formulas of their own.
  if (h.SharedDeltaCol == 0 && h.SharedDeltaRow == 0 && FNextSharedIndex < 65535) {
    si = FNextSharedIndex++;
    f.t = XbFormulaType::Shared;
    f.si = si;
    SetArea(f.ref, true, shared.Col1, shared.Row1, shared.Col2, shared.Row2);
    f.Text = shared.Text;
  } else if (si >= 0) {
    f.t = XbFormulaType::Shared;
    f.si = si;
  } else {
    // Its master was overwritten, or comes later: the member's own text.
    f.Text = FCells->GetFormulaText(FCells->IterItem());
  }
}

void TXLSWriteSheetData::ReportFormulasAsValues() {
  if (FFormulasAsValues == 0 || !FSheet) return;
  if (TXLSErrorManager* errors = FWriter->Manager().Errors())
    errors->Warning(std::to_string(FFormulasAsValues) + " in sheet " + UStringUtil::Quoted(FSheet->Name) +
                        ", the first " + FFirstFormulaAsValue,
                    2005);
  // With the count back at 0 a second call stays silent, and the next formula lost counts as the
  // first again.
  FFormulasAsValues = 0;
}

void TXLSWriteSheetData::ColumnProvider(TCT_Col& col, bool& more) {
  TWbColumns& columns = FSheet->Columns();
  more = FColumnCounter < columns.Count();
  if (!more) return;
  const TWbColumn& c = *columns.GetItems(FColumnCounter++);
  // The model counts columns from 0 and the file from 1: Min 0 and Max 2 become 1 and 3, both ends
  // included.
  col.min = c.Min + 1;
  col.max = c.Max + 1;
  col.width = c.Width;
  col.style = c.XF ? c.XF->Index : 0;
  col.hidden = c.Flags & TWbColumn::HiddenFlag;
  col.bestFit = c.Flags & TWbColumn::BestFitFlag;
  col.customWidth = c.Flags & TWbColumn::CustomWidthFlag;
  col.phonetic = c.Flags & TWbColumn::PhoneticFlag;
  col.collapsed = c.Flags & TWbColumn::CollapsedFlag;
  col.outlineLevel = c.OutlineLevel;
}

void TXLSWriteSheetData::CommentProvider(TCT_Comment& item, bool& more) {
  const TWbComments& comments = FSheet->Comments;
  more = FCommentCounter < comments.Count();
  if (!more) return;
  const int index = FCommentCounter++;
  const TWbComment& comment = *comments.GetItems(index);
  char ref[16];
  item.ref.assign(ref, static_cast<std::size_t>(XLSXCellText::CellRef(comment.Col, comment.Row, ref)));
  // WriteComments fills this list in the order of the sheet's comments, so the same index serves
  // both.
  item.authorId = FCommentAuthorIds[static_cast<std::size_t>(index)];
  item.guid = comment.Guid;
  TXLSWriteXLSX::WriteRichText(comment.Text, comment.Runs.data(), static_cast<int>(comment.Runs.size()), *item.text);
}

void TXLSWriteSheetData::WriteComments(TOPCItem* sheetPart) {
  const TWbComments& comments = FSheet->Comments;
  std::vector<std::string>& authors = FWriter->CommentAuthors();
  FCommentAuthorIds.clear();
  for (int i = 0; i < comments.Count(); ++i) {
    const int author = comments.GetItems(i)->Author;
    // A comment made without a listed author is written with an empty name.
    const std::string name =
        author >= 0 && author < static_cast<int>(comments.Authors.size()) ? comments.Authors[static_cast<std::size_t>(author)] : std::string();
    const auto found = std::find(authors.begin(), authors.end(), name);
    // The id is taken before the name is added: for a new name the distance to the end is the
    // list's size, which is the place it gets. With two authors listed, a third gets id 2.
    FCommentAuthorIds.push_back(static_cast<int>(found - authors.begin()));
    if (found == authors.end()) authors.push_back(name);
  }
  TOPCItem* part = FWriter->AddCommentsPart(sheetPart);
  FWriter->SetMainNamespaces(false);
  TCT_Comments& root = *FWriter->Doc().GetComments();
  root.Clear();
  // The whole list is written, names from earlier sheets included, because the ids count from its
  // beginning.
  for (const std::string& name : authors) root.authors->author.Add(name);
  FCommentCounter = 0;
  root.commentList->OnWriteComment = [this](TCT_Comment& item, bool& more) { CommentProvider(item, more); };
  try {
    FWriter->StorePart(part, TCT_Comments::ClassNameOf);
  } catch (...) {
    // The document object outlives this call, so the callback, which holds this, must be detached
    // on failure as well as on success.
    root.commentList->OnWriteComment = nullptr;
    root.Clear();
    throw;
  }
  root.commentList->OnWriteComment = nullptr;
  root.Clear();
}
