/*
 * Manages the list of an XLS workbook's sheets and gives typed access to settings that live in raw
 * records. Zoom, view and workspace options have no fields of their own: getters and setters work
 * on the words in the sheet's record storage, with two tables pairing options and bits. TSheets
 * owns the sheets, hands out ids and automatic names, and tells the formula handler about inserted
 * and deleted positions. Naming runs the other way: a sheet's SetName consults and updates its
 * owner's count of chosen names, so that count and the sheet's FNamed flag must change together.
 */
#include "BIFF_SheetData.h"

#include "BIFF_Container.h"
#include "BIFF_FormulaHandler.h"
#include "UUnicode.h"
#include "XLSUtils.h"

namespace {

// WINDOW2 fields.
constexpr int Window2Options = 0;
constexpr int Window2ZoomPreview = 10;
constexpr int Window2Zoom = 12;

// An option and the bit of the record word that holds it.
template <class E>
struct TWordBit {
  E Option;
  uint16_t Bit;
};

// Bits without a table entry are dropped, so 0x0006 read with OptionBits gives just soGridlines
// and soRowColHeadings.
template <class Set, class E, size_t N>
Set WordToSet(uint16_t word, const TWordBit<E> (&bits)[N]) {
  Set set;
  for (const auto& b : bits)
    if (word & b.Bit) set.Include(b.Option);
  return set;
}

// An option that the table lacks, such as soProtected in OptionBits, adds nothing to the word.
template <class Set, class E, size_t N>
uint16_t SetToWord(Set set, const TWordBit<E> (&bits)[N]) {
  uint16_t word = 0;
  for (const auto& b : bits)
    if (set.Contains(b.Option)) word |= b.Bit;
  return word;
}

// WINDOW2 option bits; protection, R1C1 and iteration are not kept there.
constexpr TWordBit<TSheetOption> OptionBits[] = {
    {soShowFormulas, 0x0001}, {soGridlines, 0x0002}, {soRowColHeadings, 0x0004},
    {soFrozenPanes, 0x0008},  {soShowZeros, 0x0010},
};

constexpr TWordBit<TWorkspaceOption> WorkspaceBits[] = {
    {woShowAutoBreaks, 0x0001}, {woApplyStyles, 0x0020}, {woRowSumsBelow, 0x0040},
    {woColSumsRight, 0x0080},   {woFitToPage, 0x0100},   {woOutlineSymbols, 0x0400},
};

} // namespace

// ---------------------------------------------------------------------------
// TPane, TSelectedAreas

void TPane::Clear() {
  PaneType = ptNone;
  SplitColX = SplitRowY = LeftCol = TopRow = 0;
  ActivePane = 3;
  Selections.Clear();
}

// Areas are deleted from the end so that the first one survives and is reused; one is added only
// if the list was empty.
void TSelectedAreas::SetActiveCell(int col, int row) {
  while (Count() > 1) Delete(Count() - 1);
  if (Count() == 0) Add();
  GetItems(0)->SetCell(col, row);
  ActiveCol = col;
  ActiveRow = row;
}

// The base class empties the list, and SetActiveCell then puts A1 back, which keeps the rule that
// there is always an area.
void TSelectedAreas::Clear() {
  TCellAreas::Clear();
  SetActiveCell(0, 0);
}

// ---------------------------------------------------------------------------
// TBasicSheet

TBasicSheet::TBasicSheet(TSheets* owner) : FOwner(owner) {}

int TBasicSheet::Index() const { return FOwner ? FOwner->IndexOf(this) : -1; }

void TBasicSheet::SetName(const std::string& name) {
  if (UUnicode::SameText(name, FName)) {
    // Confirming an automatic name makes it a chosen one, so it is counted now, and only once. The
    // old spelling stays: "sheet1" given to "Sheet1" leaves "Sheet1".
    if (!FNamed && FOwner) FOwner->NameTaken(FName);
    FNamed = true;
    return;
  }
  // The automatic names of sheets not named yet ("Sheet" + id) are no names a
  // file or a user chose: a reader naming its sheets one by one must not be
  // refused because a later sheet still carries such a name. Only the chosen
  // names are in the list's index.
  if (FOwner) {
    // Both checks come before any change, so a refused name leaves the sheet and the counts as
    // they were.
    if (FOwner->IsNameTaken(name)) throw Exception("Sheet name \"" + name + "\" allready exists");
    // A chart sheet of the file has no worksheet, yet its name is taken too.
    if (TBIFFContainer* container = FOwner->GetOwner()) {
      const TChartSheets& charts = container->ChartSheets();
      for (int i = 0; i < charts.Count(); ++i)
        if (UUnicode::SameText(charts.GetItems(i)->Name, name))
          throw Exception("Sheet name \"" + name + "\" allready exists");
    }
    // An automatic name was never counted. Releasing it could take away the count of another sheet
    // that had chosen the same name.
    if (FNamed) FOwner->NameReleased(FName);
    FOwner->NameTaken(name);
  }
  FName = name;
  FNamed = true;
}

// ---------------------------------------------------------------------------
// TSheet

TSheet::TSheet(TSheets* owner) : TBasicSheet(owner) {}

// Resets content and protection, but leaves the name, id, kind, hidden state and list position
// alone.
void TSheet::Clear() {
  TabColor = 64;
  SheetProtection = TSheetProtections::FromBits(AllSheetProtections);
  FRecords.SetDefaultData();
  Read = false;
  // A zero SpoolSize is what makes Spooled() report the sheet as held in memory.
  SpoolOffset = SpoolSize = SpoolCellsAt = SpoolCellsSize = 0;
  FMergedCells.Clear();
  FPane.Clear();
  FSelectedAreas.Clear();
  FCopiedAreas.Clear();
  FConditionalFormats.Clear();
  FValidations.Clear();
  FCustomViews.Clear();
  FAutoFilters.Clear();
  FDrawing.Clear();
  FirstRow = LastRow = FirstCol = LastCol = 0;
}

// Copies settings and merged areas only; cells, pane, selection, drawing and name are not carried
// over.
void TSheet::Assign(const TObject& source) {
  const TSheet* sheet = dynamic_cast<const TSheet*>(&source);
  if (!sheet) throw Exception("Object is not TSheet");
  // Without this, clearing the merged areas below would empty the source as well.
  if (sheet == this) return;
  SetDefaultColWidth(sheet->GetDefaultColWidth());
  SetOptions(sheet->GetOptions());
  SetWorkspaceOptions(sheet->GetWorkspaceOptions());
  SheetProtection = sheet->SheetProtection;
  SetZoom(sheet->GetZoom());
  SetZoomPreview(sheet->GetZoomPreview());
  RecalcFormulas = sheet->RecalcFormulas;
  Hidden = sheet->Hidden;
  FMergedCells.Clear();
  for (int i = 0; i < sheet->FMergedCells.Count(); ++i) FMergedCells.AddAreaRec(sheet->FMergedCells.GetItems(i)->GetArea());
}

void TSheet::TakeDimensions(TExcelVersion version) {
  if (version > xvExcel97) return;
  const TBIFFRecord* dimensions = FRecords.DIMENSIONS();
  if (!dimensions) return;
  int32_t rowLimit, colLimit;
  // BIFF8 stores 32-bit rows (14 bytes); older files 16-bit rows (10 bytes).
  if (dimensions->Length() >= 14) {
    FirstRow = static_cast<int32_t>(dimensions->GetLong(0));
    rowLimit = static_cast<int32_t>(dimensions->GetLong(4));
    FirstCol = dimensions->GetWord(8);
    colLimit = dimensions->GetWord(10);
  } else if (dimensions->Length() >= 8) {
    FirstRow = dimensions->GetWord(0);
    rowLimit = dimensions->GetWord(2);
    FirstCol = dimensions->GetWord(4);
    colLimit = dimensions->GetWord(6);
  } else {
    return;
  }
  // DIMENSIONS stores limits one past the last used index: a column limit of 5 gives LastCol 4. A
  // limit of 0 stays 0 instead of becoming -1.
  LastCol = colLimit == 0 ? 0 : colLimit - 1;
  LastRow = rowLimit <= 0 ? 0 : rowLimit - 1;
}

// Gives 0 when the record is missing or too short; the zoom word at offset 12 needs at least 14
// bytes.
uint16_t TSheet::Window2Word(int offset) const {
  const TBIFFRecord* window2 = FRecords.WINDOW2();
  return window2 && window2->Length() >= offset + 2 ? window2->GetWord(offset) : 0;
}

// The record is never created or lengthened here, so a value that has no room is silently dropped.
void TSheet::SetWindow2Word(int offset, uint16_t value) {
  TBIFFRecord* window2 = FRecords.WINDOW2();
  if (window2 && window2->Length() >= offset + 2) window2->SetWord(offset, value);
}

TSheetOptions TSheet::GetOptions() const {
  return WordToSet<TSheetOptions>(Window2Word(Window2Options), OptionBits);
}

void TSheet::SetOptions(TSheetOptions value) {
  // The whole word is replaced, not merged. Gridlines and zeros give 0x0012, stored as 0x04B2; the
  // fixed bits overlap none in OptionBits, so they never read back as options.
  SetWindow2Word(Window2Options, 0x04A0 | SetToWord(value, OptionBits));
}

TWorkspaceOptions TSheet::GetWorkspaceOptions() const {
  return WordToSet<TWorkspaceOptions>(FRecords.GetWSBOOL(), WorkspaceBits);
}

void TSheet::SetWorkspaceOptions(TWorkspaceOptions value) { FRecords.SetWSBOOL(SetToWord(value, WorkspaceBits)); }

uint16_t TSheet::GetZoom() const { return Window2Word(Window2Zoom); }
void TSheet::SetZoom(uint16_t value) { SetWindow2Word(Window2Zoom, value); }
uint16_t TSheet::GetZoomPreview() const { return Window2Word(Window2ZoomPreview); }
void TSheet::SetZoomPreview(uint16_t value) { SetWindow2Word(Window2ZoomPreview, value); }

// ---------------------------------------------------------------------------
// TSheets

TSheets::TSheets(TBIFFContainer* container, TWbManager* manager, TFormulaHandler* formulaHandler)
    : FContainer(container), FManager(manager), FFormulaHandler(formulaHandler) {}

// Ids start at 0 and the first name is "Sheet1". FNextId never goes back, so neither a deletion
// nor Clear makes an id come round again.
std::unique_ptr<TSheet> TSheets::NewSheet() {
  auto sheet = std::make_unique<TSheet>(this);
  sheet->FId = FNextId++;
  sheet->FName = "Sheet" + std::to_string(sheet->FId + 1);
  return sheet;
}

TSheet* TSheets::Add(uint8_t sheetKind) {
  FItems.push_back(NewSheet());
  FItems.back()->SheetKind = sheetKind;
  return FItems.back().get();
}

TSheet* TSheets::Insert(int index) {
  // An index equal to Count() is allowed and appends.
  if (index < 0 || index > Count()) RaiseListIndexError(index);
  FItems.insert(FItems.begin() + index, NewSheet());
  if (FFormulaHandler) FFormulaHandler->SheetInserted(index);
  return FItems[index].get();
}

void TSheets::Delete(int index, bool addWhenEmpty) {
  if (index < 0 || index >= Count()) RaiseListIndexError(index);
  // This has to precede the erase, which destroys the sheet and its name.
  if (FItems[index]->FNamed) NameReleased(FItems[index]->FName);
  FItems.erase(FItems.begin() + index);
  if (FItems.empty() && addWhenEmpty)
    Add(0);
  else if (FFormulaHandler)
    FFormulaHandler->SheetDeleted(index);
}

void TSheets::Clear() {
  FItems.clear();
  // The counts belong to the sheets just removed; left behind, they would block those names for
  // new sheets.
  FNamedCount.clear();
}

bool TSheets::IsNameTaken(const std::string& name) const {
  return FNamedCount.find(UUnicode::UpperCase(name)) != FNamedCount.end();
}

void TSheets::NameTaken(const std::string& name) { ++FNamedCount[UUnicode::UpperCase(name)]; }

void TSheets::NameReleased(const std::string& name) {
  // The entry goes when its count reaches zero, because IsNameTaken tests only for presence.
  const auto it = FNamedCount.find(UUnicode::UpperCase(name));
  if (it != FNamedCount.end() && --it->second <= 0) FNamedCount.erase(it);
}

void TSheets::ClearAndAddOne() {
  Clear();
  Add(0);
}

TSheet* TSheets::GetSheet(int index) const {
  if (index < 0 || index >= Count()) RaiseListIndexError(index);
  return FItems[index].get();
}

// Searches the sheets themselves, so unlike IsNameTaken it finds automatic names too.
TSheet* TSheets::FindByName(const std::string& name) const {
  for (const auto& sheet : FItems)
    if (UUnicode::SameText(name, sheet->GetName())) return sheet.get();
  return nullptr;
}

int TSheets::IndexOf(const TBasicSheet* sheet) const {
  for (int i = 0; i < Count(); ++i)
    if (FItems[i].get() == sheet) return i;
  return -1;
}
