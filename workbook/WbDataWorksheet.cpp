/*
 * Holds the in-memory model of a workbook's worksheets and resets its records to their defaults.
 * The sheet list creates a sheet, gives it an id and then registers it; from then on a rename or
 * the sheet's destruction reports back, so that the list's id counts and name index stay in step.
 * Objects with a component subclass are requested from the class factory, and several have a plain
 * class to fall back on. Cell comments keep their text, an author index and a drawing shape, from
 * which the shape to write is prepared without altering the one that was read.
 */
#include "WbDataWorksheet.h"

#include <algorithm>
#include <cstdio>

#include "UException.h"
#include "UFormatSettings.h"
#include "UUnicode.h"
#include "WbDataSST.h"
#include "WbDataStyleSheet.h"
#include "XLSCellMMU.h"

// ---------------------------------------------------------------------------
// Column records

void TWbColumn::Assign(const TWbColumn& other) {
  Min = other.Min;
  Max = other.Max;
  Width = other.Width;
  XF = other.XF;
  OutlineLevel = other.OutlineLevel;
  Flags = other.Flags;
}

// The XF pointer is dropped without releasing its reference. A holder of that reference must
// release it before clearing the record, or it can no longer be reached from here.
void TWbColumn::Clear() {
  Min = Max = 0;
  Width = 0;
  XF = nullptr;
  OutlineLevel = 0;
  Flags = 0;
}

TWbColumn* TWbColumns::Add(TWbXF* xf) { return Append(std::make_unique<TWbColumn>(xf)); }

TWbColumn* TWbColumns::Insert(int index, std::unique_ptr<TWbColumn> column) {
  // An index equal to Count is allowed and appends. The order by Min is not checked here, so the
  // caller must pick the position that keeps the records sorted.
  if (index < 0 || index > Count()) RaiseListIndexError(index);
  return FItems.insert(FItems.begin() + index, std::move(column))->get();
}

// ---------------------------------------------------------------------------
// Records

void TWbSheetPr::Clear() {
  SyncHorizontal = SyncVertical = false;
  SyncRef.Clear();
  TransitionEvaluation = TransitionEntry = false;
  Published = true;
  CodeName.clear();
  FilterMode = false;
  EnableFormatConditionsCalculation = true;
  TabColor = TWbColor();
  // Marked unassigned explicitly, so that a sheet without a tab colour can be told from one that
  // has a colour set.
  TabColor.ColorType = wctUnassigned;
  OutlinePr = TWbOutlinePr();
  PageSetUpPr = TWbPageSetupPr();
}

void TWbSelection::Clear() {
  Pane = xptTopLeft;
  ActiveCell.SetA1();
  ActiveCellId = 0;
  Sqref.Clear();
  // The area list is emptied and then given the one cell A1, so that the selected area agrees with
  // the active cell set above.
  Sqref.AddCell(0, 0);
}

void TWbPivotArea::Clear() {
  Field = 0;
  FieldSet = false;
  Type = 1;
  DataOnly = true;
  LabelOnly = GrandRow = GrandCol = CacheIndex = false;
  Outline = true;
  Offset.Clear();
  CollapsedLevelsAreSubtotals = false;
  // Not 0, which would stand for a real value of the enumeration instead of an absent attribute.
  Axis = XLS_ENUM_NONE;
  FieldPosition = 0;
  References.Clear();
}

void TWbSheetView::Clear() {
  WindowProtection = ShowFormulas = false;
  ShowGridLines = ShowRowColHeaders = ShowZeros = true;
  RightToLeft = TabSelected = ZoomToFit = false;
  ShowRuler = ShowOutlineSymbols = DefaultGridColor = ShowWhiteSpace = true;
  View = 0;
  TopLeftCell.Clear();
  ColorId = 64;
  ZoomScale = 100;
  ZoomScaleNormal = ZoomScaleSheetLayoutView = ZoomScalePageLayoutView = WorkbookViewId = 0;
  Pane.Clear();
  Selections.Clear();
  PivotSelections.Clear();
}

void TWbPageSetup::Clear() {
  PaperSize = 0;
  Scale = 100;
  FirstPageNumber = FitToWidth = FitToHeight = 1;
  PageOrder = Orientation = 0;
  UsePrinterDefaults = true;
  BlackAndWhite = Draft = false;
  CellComments = 0;
  UseFirstPageNumber = false;
  Errors = 0;
  HorizontalDpi = VerticalDpi = 600;
  Copies = 1;
  RelId.clear();
  FPrinterSettings.reset();
}

void TWbPageSetup::SetPrinterSettings(std::unique_ptr<TStream> stream) {
  // A null stream removes the stored settings. Otherwise the new copy is completed before it
  // replaces the old one, so an exception while copying leaves the earlier settings in place.
  if (!stream) {
    FPrinterSettings.reset();
    return;
  }
  auto copy = std::make_unique<TMemoryStream>();
  copy->CopyFrom(*stream, 0);
  // Copying leaves the position behind the last byte written; readers are to start at the first.
  copy->SetPosition(0);
  FPrinterSettings = std::move(copy);
}

TWbInputCell* Tx12InputCells::AddRef(const std::string& text) {
  // The cell is appended before the text is parsed and its constructor has already put it at A1,
  // so an unreadable reference still leaves an entry in the list. Parsing goes into locals, which
  // keeps a half-read position out of the record.
  TWbInputCell* cell = Add();
  int col = 0, row = 0;
  if (WbUtils::RefStrToColRow(text, col, row)) {
    cell->Cell.Col = col;
    cell->Cell.Row = row;
  }
  return cell;
}

void TWbScenarios::Clear() {
  // The base class must be named: a plain Clear() would call this override again without end. The
  // same holds for the two smart tag lists below.
  TWbList<TWbScenario>::Clear();
  Current = Show = 0;
  Sqref.Clear();
}

void TWbDataConsolidate::Clear() {
  Function = 8;
  LeftLabels = TopLabels = Link = false;
  DataRefs.Clear();
}

void TWbCellSmartTag::Clear() {
  TWbList<TWbCellSmartTagPr>::Clear();
  Type = 0;
  Deleted = XmlBased = false;
}

void TWbCellSmartTags::Clear() {
  TWbList<TWbCellSmartTag>::Clear();
  Cell.SetA1();
}

// ---------------------------------------------------------------------------
// Merged cells and hyperlinks

TWbMergedCell* TWbMergedCells::Add(const TXLSCellArea& area) {
  std::unique_ptr<TWbMergedCell> cell = FFactory ? FFactory->Create<TWbMergedCell>(xckMergedCell, this) : nullptr;
  // Covers both a missing factory and a factory that returns nothing for this kind of object, so
  // the caller gets a usable record in either case.
  if (!cell) cell = std::make_unique<TWbMergedCell>();
  cell->Area = area;
  // Taken before the move, which leaves the local pointer empty. It stays valid while the list
  // owns the cell, because growing the list moves only the owning pointers.
  TWbMergedCell* raw = cell.get();
  FItems.push_back(std::move(cell));
  return raw;
}

void TWbHyperlink::Clear() {
  Target.Clear();
  Kind = 0;
  TargetFrame.clear();
  // Cleared directly and not through SetAddress, so AddressChanged is not called. The constructor
  // runs this method too, at a time when a subclass's override could not be reached yet.
  FAddress.clear();
  Location.clear();
  Tooltip.clear();
  Display.clear();
  RelId.clear();
}

void TWbHyperlink::SetAddress(const std::string& value) {
  // Stored before the notification, so that an override of AddressChanged already reads the new
  // value from GetAddress. The call is made even when the address is the same as before.
  FAddress = value;
  AddressChanged();
}

TWbHyperlink* TWbHyperlinks::Add() {
  std::unique_ptr<TWbHyperlink> link = FFactory ? FFactory->Create<TWbHyperlink>(xckHyperlink, this) : nullptr;
  if (!link) link = std::make_unique<TWbHyperlink>();
  link->Clear();
  return Append(std::move(link));
}

// ---------------------------------------------------------------------------
// Conditional formats and data validations

TWbColor TWbColors::GetItems(int index) const {
  if (index < 0 || index >= Count()) RaiseListIndexError(index);
  // The colour is returned as a copy; changing it leaves the stored one as it was.
  return FItems[static_cast<size_t>(index)];
}

namespace {
// The limits match the three slots of FFormulas and FPtgs, which are plain arrays and check no
// index themselves.
void CheckFormulaIndex(int index) {
  if (index < 0 || index > 2) throw Exception("Index out of range");
}
} // namespace

const std::string& TWbCfRule::GetFormulas(int index) const {
  CheckFormulaIndex(index);
  return FFormulas[index];
}

void TWbCfRule::SerFormulas(int index, const std::string& value) {
  CheckFormulaIndex(index);
  FFormulas[index] = value;
  // Tokens compiled from the old text would no longer match the new one. Only this slot is
  // emptied; the other two formulas keep theirs.
  FPtgs[index].clear();
}

// The caller gets the stored vector itself and may fill it. Set the formula text first and the
// tokens second, since setting the text empties this same vector.
std::vector<uint8_t>& TWbCfRule::Ptgs(int index) {
  CheckFormulaIndex(index);
  return FPtgs[index];
}

// Both branches make a TWbDataValidation or a subclass of it. Add and GetItems cast down without a
// check and depend on that, so an override must keep to it.
TXLSMoveCopyItem* TWbDataValidations::DoAdd() {
  std::unique_ptr<TWbDataValidation> item =
      FFactory ? FFactory->Create<TWbDataValidation>(xckDataValidation, this) : nullptr;
  if (!item) item = std::make_unique<TWbDataValidation>();
  return Append(std::move(item));
}

// ---------------------------------------------------------------------------
// Autofilter

TXLSAutofilterColumn* TXLSAutofilter::AddColumn() {
  std::unique_ptr<TXLSAutofilterColumn> column =
      FFactory ? FFactory->Create<TXLSAutofilterColumn>(xckAutofilterColumn, this) : nullptr;
  if (!column) column = std::make_unique<TXLSAutofilterColumn>();
  FColumns.push_back(std::move(column));
  return FColumns.back().get();
}

TXLSAutofilterColumn* TXLSAutofilter::GetColumns(int index) const {
  if (index < 0 || index >= ColumnCount()) RaiseListIndexError(index);
  return FColumns[static_cast<std::size_t>(index)].get();
}

void TXLSAutofilter::Clear() {
  Ref.Clear();
  FColumns.clear();
  SortState.reset();
}

// ---------------------------------------------------------------------------
// Images

TWbImage* TWbGraphics::Add() {
  // Appending is the only way in, so the positions that pictures store as their Image index do not
  // shift when another image is added.
  FItems.push_back(std::make_unique<TWbImage>());
  return FItems.back().get();
}

TWbImage* TWbGraphics::GetItems(int index) const {
  if (index < 0 || index >= Count()) RaiseListIndexError(index);
  return FItems[static_cast<std::size_t>(index)].get();
}

// ---------------------------------------------------------------------------
// The worksheet

TWbDataWorksheet::TWbDataWorksheet(TXLSClassFactory* factory, TWbDataStyleSheet* styleSheet, TWbDataSST* sst,
                                   int index)
    : FFactory(factory), FStyleSheet(styleSheet), FSST(sst) {
  Index = index;
  FCells = std::make_unique<TXLSCellMMU>(index, styleSheet, sst);
  // The factory receives this sheet while it is still being built. The cell store exists by now,
  // but the objects made further down are still null, so a factory must not reach for them here.
  FHyperlinks = factory ? factory->Create<TWbHyperlinks>(xckHyperlinks, this) : nullptr;
  if (!FHyperlinks) FHyperlinks = std::make_unique<TWbHyperlinks>(factory);
  FMergedCells = factory ? factory->Create<TWbMergedCells>(xckMergedCells, this) : nullptr;
  if (!FMergedCells) FMergedCells = std::make_unique<TWbMergedCells>(factory);
  // There is no fallback for the autofilter, nor for the drawing below: without a factory both
  // stay null and callers have to test for that. ModelAutoFilter makes the filter when it is
  // needed.
  if (factory) FAutoFilter = factory->CreateObject(xckAutofilter, this);
  // The pivot table service is optional; when it is not installed, PivotTables() returns nullptr.
  if (XLSPackageServices().CreatePivotTables) FPivotTables = XLSPackageServices().CreatePivotTables();
  FConditionalFormats = factory ? factory->Create<TWbConditionalFormattings>(xckConditionalFormattings, this) : nullptr;
  if (!FConditionalFormats) FConditionalFormats = std::make_unique<TWbConditionalFormattings>();
  FConditionalFormats->SetSheet(this);
  FDataValidations = factory ? factory->Create<TWbDataValidations>(xckDataValidations, this) : nullptr;
  if (!FDataValidations) FDataValidations = std::make_unique<TWbDataValidations>(factory);
  if (factory) FDrawing = factory->CreateObject(xckDrawing, this);
  AddDefaultView();
}

TWbDataWorksheet::~TWbDataWorksheet() {
  // FList is null for a sheet that was not put in a list and for one whose list is itself being
  // destroyed. In other cases the list must drop its pointer to this sheet before the memory goes.
  if (FList) FList->Removed(this);
}

void TWbDataWorksheet::SetName(const std::string& name) {
  if (name == Name) return;
  std::string old = std::move(Name);
  // The new name has to be in place before the list is told: Renamed files the sheet under its
  // current Name and uses the old one only to find the previous entry. A change of letter case
  // alone counts as a rename.
  Name = name;
  if (FList) FList->Renamed(this, old);
}

void TWbDataWorksheet::AddDefaultView() { FSheetViews.Add(); }

TXLSAutofilter& TWbDataWorksheet::ModelAutoFilter() {
  // The cast also fails when the sheet holds no filter or one of another class; both cases lead to
  // a new object.
  if (auto* filter = dynamic_cast<TXLSAutofilter*>(FAutoFilter.get())) return *filter;
  std::unique_ptr<TXLSAutofilter> filter = FFactory ? FFactory->Create<TXLSAutofilter>(xckAutofilter, this) : nullptr;
  if (!filter) filter = std::make_unique<TXLSAutofilter>(FFactory, this);
  TXLSAutofilter& made = *filter;
  // Destroys the object held until now, so pointers obtained earlier from AutoFilter() must not be
  // used after this call.
  FAutoFilter = std::move(filter);
  return made;
}

void TWbDataWorksheet::GetDimension(TXLSCellArea& area) const { area = FCells->Dimension(); }

void TWbDataWorksheet::SetDimension(const TXLSCellArea& area) { FCells->Dimension() = area; }

std::string TWbDataWorksheet::GetQuotedName() const {
  // Spaces, punctuation and the bytes of non-ASCII letters all make a name need quotes. Sheet1 is
  // returned as it is, My Sheet becomes 'My Sheet', and Bob's becomes 'Bob''s'.
  bool plain = true;
  for (char c : Name)
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) {
      plain = false;
      break;
    }
  if (plain) return Name;
  std::string quoted = "'";
  for (char c : Name) {
    quoted.push_back(c);
    if (c == '\'') quoted.push_back('\'');
  }
  quoted.push_back('\'');
  return quoted;
}

TWbDataWorksheets::~TWbDataWorksheets() {
  // The sheets go after this object's members: they must not report back.
  for (auto& item : FItems) static_cast<TWbDataWorksheet*>(item.get())->FList = nullptr;
}

// The count is 64 bits wide so that a number read from a file can be tested before it is narrowed.
// 65535 passes and 65536 raises.
void TWbDataWorksheets::CheckSheetCount(int64_t count) {
  if (count > XLS_MAX_SHEETS)
    throw Exception("Too many sheets in the workbook: " + std::to_string(count) + ", at most " +
                    std::to_string(XLS_MAX_SHEETS) + " are allowed");
}

std::unique_ptr<TWbDataWorksheet> TWbDataWorksheets::NewSheet(int index) {
  // Checked before the sheet is built, so a refused sheet costs nothing and leaves the list
  // unchanged. The sheet returned has no id and no list yet; Add and Insert supply both.
  CheckSheetCount(static_cast<int64_t>(Count()) + 1);
  return std::make_unique<TWbDataWorksheet>(FFactory, FStyleSheet, FSST, index);
}

int TWbDataWorksheets::NewSheetId() const {
  // Count + 1, unless a sheet already has that id (after a deletion): ids
  // must stay unique in the written workbook.
  const int id = Count() + 1;
  const auto taken = FIds.find(id);
  if (taken == FIds.end()) return id;
  // The map is ordered by id, so its last key is the highest. With ids 1, 2 and 3 and sheet 2
  // deleted, the count gives 3, which is taken, and the result is 4; had sheet 3 been deleted, 3
  // would be free and returned.
  const int highest = FIds.rbegin()->first;
  return highest > 0 ? highest + 1 : 1;
}

void TWbDataWorksheets::Added(TWbDataWorksheet* sheet) {
  sheet->FList = this;
  // Needs SheetId to be set already. Ids are counted because Add accepts any id that is not
  // negative, including one in use. Removed looks up the id the sheet has at that time, so it must
  // not change while the sheet is in the list.
  ++FIds[sheet->SheetId];
  if (FNamesBuilt) FNames[UUnicode::UpperCase(sheet->Name)].push_back(sheet);
}

void TWbDataWorksheets::Renamed(TWbDataWorksheet* sheet, const std::string& oldName) {
  // Nothing to move before the first lookup: the index will then be built from the current names.
  if (!FNamesBuilt) return;
  const auto old = FNames.find(UUnicode::UpperCase(oldName));
  if (old != FNames.end()) {
    // Only this sheet leaves the entry; others whose names differ at most in letter case remain
    // under the same key.
    std::erase(old->second, sheet);
    if (old->second.empty()) FNames.erase(old);
  }
  FNames[UUnicode::UpperCase(sheet->Name)].push_back(sheet);
}

void TWbDataWorksheets::Removed(TWbDataWorksheet* sheet) {
  sheet->FList = nullptr;
  // An id leaves the map with its last sheet. A leftover entry would make NewSheetId treat the id
  // as taken or as the highest.
  if (const auto id = FIds.find(sheet->SheetId); id != FIds.end() && --id->second <= 0) FIds.erase(id);
  // The name the sheet was indexed under may not be its name now: start over.
  FNames.clear();
  FNamesBuilt = false;
}

int TWbDataWorksheets::PositionOf(const TWbDataWorksheet* sheet) const {
  const int i = sheet->Index;
  // The sheet's own Index is only a hint and is believed when that slot really holds this sheet.
  // After a move it may be out of date, and then the list is searched.
  if (i >= 0 && i < Count() && FItems[static_cast<size_t>(i)].get() == sheet) return i;
  return IndexOfItem(sheet);
}

// Runs inside the const Find and writes mutable members, so lookups from several threads at once
// need a lock outside.
void TWbDataWorksheets::BuildNameIndex() const {
  FNames.clear();
  for (int i = 0; i < Count(); ++i) {
    TWbDataWorksheet* sheet = GetItems(i);
    FNames[UUnicode::UpperCase(sheet->Name)].push_back(sheet);
  }
  FNamesBuilt = true;
}

TWbDataWorksheet* TWbDataWorksheets::Add(int sheetId) {
  // Zero is accepted as a given id; only a negative number asks for a new one.
  const int id = sheetId >= 0 ? sheetId : NewSheetId();
  std::unique_ptr<TWbDataWorksheet> sheet = NewSheet(Count());
  // The id must be assigned before Added counts it.
  sheet->SheetId = id;
  TWbDataWorksheet* raw = sheet.get();
  TIndexObjectList::Add(std::move(sheet));
  Added(raw);
  return raw;
}

TWbDataWorksheet* TWbDataWorksheets::Insert(int index) {
  if (index < 0 || index > Count()) RaiseListIndexError(index);
  const int id = NewSheetId();
  std::unique_ptr<TWbDataWorksheet> sheet = NewSheet(index);
  sheet->SheetId = id;
  TWbDataWorksheet* raw = sheet.get();
  TIndexObjectList::Insert(index, std::move(sheet));
  // Sheets behind the insertion point have moved up one place, so their Index values must be set
  // again. Inserting at 1 among three sheets moves those at 1 and 2 to 2 and 3.
  ReIndex(0);
  Added(raw);
  return raw;
}

int TWbDataWorksheets::Find(const std::string& name, bool asciiOnly) const {
  if (!FNamesBuilt) BuildNameIndex();
  const auto found = FNames.find(UUnicode::UpperCase(name));
  if (found == FNames.end()) return -1;
  // Several sheets may carry the name (a file may name two sheets alike): the
  // first in the list answers.
  int first = -1;
  for (const TWbDataWorksheet* sheet : found->second) {
    // The key ignores case for all letters, so an entry can hold more than an ASCII-only search
    // wants: "ÉTÉ" is found under the key of "été", but with asciiOnly the accented letters differ
    // and the sheet is passed over.
    const bool same = asciiOnly ? UUnicode::AsciiSameText(sheet->Name, name) : UUnicode::SameText(sheet->Name, name);
    if (!same) continue;
    const int position = PositionOf(sheet);
    // The order within an entry follows adding and renaming, not the list, so the lowest position
    // is picked out here. A sheet no longer in the list gives -1 and is skipped.
    if (position >= 0 && (first < 0 || position < first)) first = position;
  }
  return first;
}

void TWbDataWorksheets::Clear() {
  // The sheets go first, because their cell stores were given the shared strings and the style
  // sheet that are emptied next.
  ClearItems();
  if (FSST) FSST->Clear();
  if (FStyleSheet) FStyleSheet->Clear();
}

// ---------------------------------------------------------------------------
// Cell comments

namespace {
// The result is a view into the caller's text and lives no longer than that text. Text made up
// only of these characters gives an empty view.
std::string_view TrimSpaces(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\r' || text.front() == '\n'))
    text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
    text.remove_suffix(1);
  return text;
}

// The text of the first child of that local name, appended with the
// parent's prefix when missing.
void SetChildText(TXbDOMNode& parent, std::string_view localName, const std::string& text) {
  TXbDOMNode* child = TWbComment::FindLocal(parent, localName);
  if (!child) {
    const std::size_t colon = parent.Name.find(':');
    // The colon is kept with the prefix: under x:ClientData a missing Row is added as x:Row, under
    // a plain ClientData as Row.
    const std::string prefix = colon == std::string::npos ? std::string() : parent.Name.substr(0, colon + 1);
    child = parent.AddChild(prefix + std::string(localName));
  }
  child->Text = text;
}

std::string HexColor(uint32_t rgb) {
  static const char digits[] = "0123456789abcdef";
  std::string text = "#";
  // Six hex digits from the highest down, with leading zeros kept: 0xFFFFE1 gives #ffffe1 and
  // 0x0000FF gives #0000ff. Bits above the lower 24 are ignored.
  for (int shift = 20; shift >= 0; shift -= 4) text += digits[(rgb >> shift) & 0xF];
  return text;
}

std::string Points(double value) {
  char buffer[32];
  const int n = std::snprintf(buffer, sizeof buffer, "%.2f", value);
  std::string text(buffer, static_cast<std::size_t>(n));
  while (text.back() == '0') text.pop_back();
  // The two decimals stop the zero trimming at the point, so zeros of the whole number survive:
  // 100.00 becomes 100pt, 7.50 becomes 7.5pt and 59.25 stays 59.25pt.
  if (text.back() == '.') text.pop_back();
  return text + "pt";
}
} // namespace

void TWbComment::SetAnchorText(std::string_view text) {
  // The box starts one column right of the cell and one row above it, or at row 0 when the cell is
  // in the first two rows. For column 1, row 4 the defaults are 2, 15, 3, 10, 4, 31, 7, 9.
  const int defaults[8] = {Col + 1, 15, Row <= 1 ? 0 : Row - 1, 10, Col + 3, 31, Row + 3, 9};
  for (int i = 0; i < 8; ++i) {
    const std::size_t comma = text.find(',');
    const std::string_view piece = TrimSpaces(text.substr(0, comma));
    // After the last comma the rest is empty, so the remaining numbers take their defaults. "5,,7"
    // sets the first to 5 and the third to 7 and leaves the other six at their defaults; anything
    // past the eighth number is ignored.
    text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
    int value = 0;
    Anchor[i] = !piece.empty() && TryStrToInt(piece, value) ? value : defaults[i];
  }
}

std::string TWbComment::AnchorText() const {
  std::string text;
  for (int i = 0; i < 8; ++i) {
    if (i > 0) text += ", ";
    text += std::to_string(Anchor[i]);
  }
  return text;
}

std::unique_ptr<TXbDOMNode> TWbComment::PrepareShape(int shapeId) const {
  if (Shape) {
    // Work is done on a copy, so the shape as read stays unchanged and can be prepared again.
    std::unique_ptr<TXbDOMNode> shape = Shape->Clone();
    TXbDOMNode* data = FindLocal(*shape, "ClientData");
    if (!data) {
      data = shape->AddChild("x:ClientData");
      data->AddAttribute("ObjectType", "Note");
    }
    // The read anchor text (or its absence) is kept unless the anchor changed.
    TWbComment read(Col, Row);
    const TXbDOMNode* anchor = FindLocal(*data, "Anchor");
    // The stored text is parsed by the same rules that filled Anchor, and the numbers are
    // compared, not the texts. Different spacing or a missing number therefore does not count as a
    // change.
    read.SetAnchorText(anchor ? std::string_view(anchor->Text) : std::string_view());
    if (!std::equal(std::begin(Anchor), std::end(Anchor), std::begin(read.Anchor)))
      SetChildText(*data, "Anchor", AnchorText());
    // Written whether or not the anchor changed, because the comment may belong to another cell by
    // now.
    SetChildText(*data, "Row", std::to_string(Row));
    SetChildText(*data, "Column", std::to_string(Col));
    return shape;
  }
  // A note as spreadsheet programs draw one: hidden until the cell is
  // pointed at, on a pale yellow box beside the cell.
  auto shape = std::make_unique<TXbDOMNode>();
  shape->Name = "v:shape";
  shape->AddAttribute("id", "_x0000_s" + std::to_string(shapeId));
  shape->AddAttribute("type", "#_x0000_t202");
  // The position is estimated at 48 points a column, 15 points a row and 0.75 points an offset
  // unit; actual column widths are not consulted. For cell A1 the anchor starts 1, 15, 0, 10,
  // giving a left margin of 59.25pt and a top margin of 7.5pt. The Anchor element below carries
  // the cell positions themselves.
  shape->AddAttribute("style", "position:absolute;margin-left:" + Points(Anchor[0] * 48.0 + Anchor[1] * 0.75) +
                                   ";margin-top:" + Points(Anchor[2] * 15.0 + Anchor[3] * 0.75) +
                                   ";width:108pt;height:59.25pt;z-index:1;visibility:hidden");
  shape->AddAttribute("fillcolor", HexColor(FillColor));
  shape->AddAttribute("o:insetmode", "auto");
  shape->AddChild("v:fill")->AddAttribute("color2", HexColor(FillColor));
  TXbDOMNode* shadow = shape->AddChild("v:shadow");
  shadow->AddAttribute("on", "t");
  shadow->AddAttribute("color", "black");
  shadow->AddAttribute("obscured", "t");
  shape->AddChild("v:path")->AddAttribute("o:connecttype", "none");
  TXbDOMNode* box = shape->AddChild("v:textbox");
  box->AddAttribute("style", "mso-direction-alt:auto");
  box->AddChild("div")->AddAttribute("style", "text-align:left");
  TXbDOMNode* data = shape->AddChild("x:ClientData");
  data->AddAttribute("ObjectType", "Note");
  data->AddChild("x:MoveWithCells");
  data->AddChild("x:SizeWithCells");
  data->AddChild("x:Anchor")->Text = AnchorText();
  data->AddChild("x:AutoFill")->Text = "False";
  data->AddChild("x:Row")->Text = std::to_string(Row);
  data->AddChild("x:Column")->Text = std::to_string(Col);
  return shape;
}

bool TWbComment::IsLocal(const TXbDOMNode& node, std::string_view localName) {
  const std::string_view name = node.Name;
  const std::size_t colon = name.find(':');
  // Both x:Row and Row match the local name Row. The prefix is cut off without looking up the
  // namespace it stands for.
  return (colon == std::string_view::npos ? name : name.substr(colon + 1)) == localName;
}

TXbDOMNode* TWbComment::FindLocal(const TXbDOMNode& parent, std::string_view localName) {
  for (int i = 0; i < parent.Count(); ++i)
    if (IsLocal(*parent.GetItems(i), localName)) return parent.GetItems(i);
  return nullptr;
}

// The result is the child node itself, still owned by the shape. A shape without ClientData and a
// ClientData without that child both give nullptr.
const TXbDOMNode* TWbComment::ClientDataItem(const TXbDOMNode& shape, std::string_view localName) {
  const TXbDOMNode* data = FindLocal(shape, "ClientData");
  return data ? FindLocal(*data, localName) : nullptr;
}

TWbComment* TWbComments::GetItems(int index) const {
  if (index < 0 || index >= Count()) RaiseListIndexError(index);
  return FItems[static_cast<std::size_t>(index)].get();
}

TWbComment* TWbComments::Find(int col, int row) const {
  for (const auto& item : FItems)
    if (item->Col == col && item->Row == row) return item.get();
  return nullptr;
}

TWbComment* TWbComments::Add(int col, int row) {
  // Neither the cell's range nor an existing comment on it is checked. If two comments share a
  // cell, Find and Delete see the first; SetAsPlainText looks for one before adding.
  return FItems.emplace_back(std::make_unique<TWbComment>(col, row)).get();
}

TWbComment* TWbComments::SetAsPlainText(int col, int row, const std::string& text, const std::string& author) {
  // Positions count from 0, so the limits are the 16,384 columns and 1,048,576 rows of an XLSX
  // sheet. The test comes before the lookup, so a refused cell leaves the list unchanged.
  if (col < 0 || col > 16383 || row < 0 || row > 1048575)
    throw Exception("Invalid comment cell: column " + std::to_string(col) + ", row " + std::to_string(row));
  TWbComment* comment = Find(col, row);
  if (!comment) comment = Add(col, row);
  // Held as a read comment is held: in the part's escaped form, so that a
  // carriage return or a literal "_xHHHH_" comes back as given.
  comment->Text = text;
  TWbDataSST::EscapeUnderscoreX(comment->Text, true);
  // The runs' font references stay with the style sheet's fonts, which a
  // referenced font is never purged from.
  comment->Runs.clear();
  comment->Author = AuthorIndex(author);
  return comment;
}

bool TWbComments::Delete(int col, int row) {
  for (auto it = FItems.begin(); it != FItems.end(); ++it)
    if ((*it)->Col == col && (*it)->Row == row) {
      // Erasing invalidates the iterator, hence the immediate return. The author's name stays
      // listed even if no comment uses it, since removing it would shift the positions other
      // comments hold.
      FItems.erase(it);
      return true;
    }
  return false;
}

void TWbComments::Clear() {
  FItems.clear();
  // Comments refer to authors by position, so the names may be dropped only together with the
  // comments.
  Authors.clear();
}

int TWbComments::AuthorIndex(const std::string& name) {
  // Names are compared exactly, so two spellings that differ in case become two authors. New names
  // go to the end, which keeps positions already handed out valid.
  for (std::size_t i = 0; i < Authors.size(); ++i)
    if (Authors[i] == name) return static_cast<int>(i);
  Authors.push_back(name);
  return static_cast<int>(Authors.size()) - 1;
}
