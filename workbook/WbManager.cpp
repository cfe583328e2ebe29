/*
 * Sets up and tears down the workbook model and carries the hooks that run around reading and
 * writing it. The manager takes its clock and paper size from replaceable sources, and
 * CreateObjects must run before Clear, FindTable, AfterRead or BeforeWrite, which use the model
 * objects without checking them. Style sheet, string table and worksheets build on one another in
 * that order and are released in reverse. Cell events share one event cell: a position, an area
 * and a typed value that handlers receive by reference. The class factory makes feature objects by
 * kind, and the document properties edit nodes of an XML tree.
 */
#include "WbManager.h"

#include <langinfo.h>
#include <locale.h>

#include <chrono>

#include "UException.h"
#include "UFormatSettings.h"
#include "UUnicode.h"
#include "WbDataSST.h"
#include "WbDataStyleSheet.h"
#include "XLSSimpleDOM.h"
#include "XLSXmlValues.h"

// ---------------------------------------------------------------------------
// Class factory

std::unique_ptr<TObject> TXLSBaseClassFactory::CreateObject(int kind, TObject*) {
  // Several collection kinds are handed this factory, while single items need none. The second
  // parameter is ignored, and an unlisted kind gives nullptr, so the result has to be tested.
  switch (kind) {
    case xckDefinedNames: return std::make_unique<TWbDefinedNames>(this);
    case xckDefinedName: return std::make_unique<TWbDefinedName>();
    case xckMergedCells: return std::make_unique<TWbMergedCells>(this);
    case xckMergedCell: return std::make_unique<TWbMergedCell>();
    case xckHyperlinks: return std::make_unique<TWbHyperlinks>(this);
    case xckHyperlink: return std::make_unique<TWbHyperlink>();
    case xckDataValidations: return std::make_unique<TWbDataValidations>(this);
    case xckDataValidation: return std::make_unique<TWbDataValidation>();
    case xckConditionalFormatting: return std::make_unique<TWbConditionalFormatting>();
    case xckConditionalFormattings: return std::make_unique<TWbConditionalFormattings>();
    default: return nullptr;
  }
}

// ---------------------------------------------------------------------------
// System sources

namespace {
TDateTime SystemNowUTC() {
  using namespace std::chrono;
  // Milliseconds are turned into a fraction of a day: noon on 1970-01-02 is 1.5 days after the
  // epoch and yields 25570.5.
  const auto ms = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
  // 25569 days lie between 1899-12-30 and 1970-01-01.
  return 25569.0 + static_cast<double>(ms) / MSecsPerDay;
}

// The paper of the user's LC_PAPER as the spreadsheet's paper-size code.
// A locale object of our own is read; the process locale is not touched.
std::string SystemLocalePaperSize() {
  locale_t loc = newlocale(LC_PAPER_MASK, "", static_cast<locale_t>(0));
  if (loc == static_cast<locale_t>(0)) return {};
  // glibc returns these items as an integer carried in the pointer itself, so the pointer is
  // converted and must not be dereferenced. The sizes are in millimetres.
  const auto height = static_cast<int>(reinterpret_cast<intptr_t>(nl_langinfo_l(_NL_PAPER_HEIGHT, loc)));
  const auto width = static_cast<int>(reinterpret_cast<intptr_t>(nl_langinfo_l(_NL_PAPER_WIDTH, loc)));
  freelocale(loc);
  // Sizes must match exactly, width first: 210 by 297 gives "9", but 297 by 210 falls through to
  // "0".
  if (width == 216 && height == 279) return "1";
  if (width == 216 && height == 356) return "5";
  if (width == 297 && height == 420) return "8";
  if (width == 210 && height == 297) return "9";
  return "0";
}
} // namespace

TWbSystemSources TWbSystemSources::System() { return {SystemNowUTC, SystemLocalePaperSize}; }

// ---------------------------------------------------------------------------
// Document properties

TXbDOMNode* TWbDocProps::Node(const char* path) const { return FDom ? FDom->Root().Find(path) : nullptr; }

// Returns 0 when there is no tree or no such node, which BeforeWrite treats as a missing date.
TDateTime TWbDocProps::GetCreated() const {
  const TXbDOMNode* node = Node("cp:coreProperties/dcterms:created");
  return node ? XmlStrToDateTime(node->Text) : 0;
}

// Only an existing node is changed; without one the call does nothing.
void TWbDocProps::SetCreated(TDateTime value) {
  if (TXbDOMNode* node = Node("cp:coreProperties/dcterms:created")) node->Text = XmlDateTimeToStr(value);
}

void TWbDocProps::SetModified(TDateTime value) {
  if (TXbDOMNode* node = Node("cp:coreProperties/dcterms:modified")) node->Text = XmlDateTimeToStr(value);
}

// ---------------------------------------------------------------------------
// Event cell

TXLSEventCell::TXLSEventCell() { Area.Assign(0, 0, 255, 65535); }

// The column starts one before the area because FireWriteCell increments it before each call. With
// both last positions at -1, the first cell at row 0 or beyond counts as an advance.
void TXLSEventCell::BeginIterate() {
  Col = Area.Col1 - 1;
  Row = Area.Row1;
  LastCol = LastRow = -1;
  ClearValue();
}

// The stored number, string, boolean and error stay behind; the value type alone tells which of
// them is current.
void TXLSEventCell::ClearValue() {
  FValueType = xctNone;
  FIsFormula = false;
  FFormula.clear();
}

// Parsing goes into locals, so a reference that fails leaves the position unchanged.
bool TXLSEventCell::SetCellRef(const std::string& ref) {
  int col = 0, row = 0;
  if (!WbUtils::RefStrToColRow(ref, col, row)) return false;
  Col = col;
  Row = row;
  return true;
}

// Call this before the SetAs methods: they pick the formula or plain value type from this flag at
// the moment they run.
void TXLSEventCell::SetFormula(const std::string& formula) {
  FFormula = formula;
  FIsFormula = true;
}

void TXLSEventCell::SetAsFloat(double value) {
  FFloat = value;
  FValueType = FIsFormula ? xctFloatFormula : xctFloat;
}

void TXLSEventCell::SetAsString(const std::string& value) {
  FString = value;
  FValueType = FIsFormula ? xctStringFormula : xctString;
}

void TXLSEventCell::SetAsBoolean(bool value) {
  FBoolean = value;
  FValueType = FIsFormula ? xctBooleanFormula : xctBoolean;
}

void TXLSEventCell::SetAsError(TWbCellError value) {
  FError = value;
  FValueType = FIsFormula ? xctErrorFormula : xctError;
}

// ---------------------------------------------------------------------------
// Model root

TWbManager::TWbManager(TXLSClassFactory* factory, TXLSErrorManager* errors, TWbSystemSources sources)
    : FFactory(factory), FErrors(errors), FSources(std::move(sources)) {
  ReadPaperSize();
  const TFormatSettings& fs = TFormatSettings::Default();
  // With a decimal comma, "1,5" could be one number or two columns, so the backslash separates
  // columns there.
  FArrayColSeparator = fs.DecimalSeparator == ',' ? '\\' : ',';
  FListSeparator = fs.ListSeparator;
}

TWbManager::~TWbManager() {
  // Cells hold references into the strings and formats: they go first.
  FWorksheets.reset();
  FWorkbook.reset();
  FSST.reset();
  FStyleSheet.reset();
}

void TWbManager::ReadPaperSize() {
  const std::string text = FSources.LocalePaperSize ? FSources.LocalePaperSize() : std::string();
  // No answer from the source keeps the default already set. Otherwise the first character
  // decides, and "0" for an unmatched size ends up as 9.
  if (text.empty()) return;
  switch (text[0]) {
    case '1': FDefaultPaperSize = 1; break;
    case '5': FDefaultPaperSize = 5; break;
    case '8': FDefaultPaperSize = 8; break;
    default: FDefaultPaperSize = 9; break;
  }
}

void TWbManager::CreateObjects() {
  if (XLSPackageServices().CreateFileData) FFileData = XLSPackageServices().CreateFileData();
  // Order matters: the string table takes the style sheet's pointer, and the worksheets take both.
  FStyleSheet = std::make_unique<TWbDataStyleSheet>(&FPalette);
  FSST = std::make_unique<TWbDataSST>(FStyleSheet.get());
  FWorkbook = std::make_unique<TWbDataWorkbook>(FFactory);
  FWorksheets = std::make_unique<TWbDataWorksheets>(FFactory, FStyleSheet.get(), FSST.get());
  // Without file data the properties get a null tree, which turns their getters and setters into
  // harmless no-ops.
  FDocProps = std::make_unique<TWbDocProps>(FFileData ? FFileData->CoreProperties() : nullptr);
}

void TWbManager::Clear() {
  FExternalLinks.Clear();
  FGraphics.Clear();
  ExternalBooks.clear();
  // Cells go before the strings and formats they refer to, as in the destructor.
  FWorksheets->Clear();
  FWorkbook->Clear();
  FSST->Clear();
  FStyleSheet->Clear();
  if (FFileData) FFileData->Clear();
  BiffExternNames.reset();
  FPalette.Reset();
}

// Case is ignored and the first match in sheet order wins. The returned index is valid only within
// the list passed back with it; a miss gives -1, a null list and sheet -1.
int TWbManager::FindTable(const std::string& name, TXLSTablesIntf*& list, int& sheetIndex) {
  list = nullptr;
  sheetIndex = -1;
  const std::string wanted = UUnicode::UpperCase(name);
  for (int s = 0; s < FWorksheets->Count(); ++s) {
    // The tables the model holds, then those kept as read because their part
    // did not parse.
    TWbDataWorksheet* sheet = FWorksheets->GetItems(s);
    for (TXLSTablesIntf* tables : {static_cast<TXLSTablesIntf*>(&sheet->TableItems),
                                   dynamic_cast<TXLSTablesIntf*>(sheet->Tables.get())}) {
      if (!tables) continue;
      for (int i = 0; i < tables->TableCount(); ++i)
        if (UUnicode::UpperCase(tables->TableName(i)) == wanted) {
          list = tables;
          sheetIndex = s;
          return i;
        }
    }
  }
  return -1;
}

void TWbManager::SetVersion(TExcelVersion version) {
  FVersion = version;
  // Before CreateObjects there is no string table, so only the version is recorded.
  if (FSST) FSST->SetBIFFMode(version < xvExcel2007);
}

void TWbManager::AfterRead() {
  FReading = false;
  FStyleSheet->ResolveIndexedColors();
  FSST->RebuildHash();
  if (OnAfterRead) OnAfterRead();
}

void TWbManager::BeforeWrite() {
  // Compacting happens on each write, even when the property dates are not to be updated.
  FStyleSheet->Compact();
  if (!FDocProps->Update) return;
  const TDateTime now = FSources.NowUTC ? FSources.NowUTC() : 0;
  const TDateTime created = FDocProps->GetCreated();
  // A creation date that is missing or falls in 2000 or earlier is replaced; a later one is kept,
  // and only the modified date moves.
  if (created == 0 || DecodeDateTime(created).Year <= 2000) FDocProps->SetCreated(now);
  FDocProps->SetModified(now);
}

void TWbManager::BeginProgress(TXLSProgressType type, int max) {
  FProgressType = type;
  FProgressMax = max;
  if (OnProgress) OnProgress(type, xpsBegin, 0);
}

void TWbManager::WorkProgress(int position) {
  // Position 50 of 200 reports 0.25; a maximum of zero reports nothing, which avoids dividing by
  // it.
  if (OnProgress && FProgressMax > 0)
    OnProgress(FProgressType, xpsWork, static_cast<double>(position) / FProgressMax);
}

void TWbManager::EndProgress() {
  if (OnProgress) OnProgress(FProgressType, xpsEnd, 1.0);
}

void RaiseReadStopped() { throw Exception("Reading the workbook was stopped"); }

void TWbManager::FireReadCell() {
  if (OnReadCell) OnReadCell(ReadCellData, FEventCell);
}

// One call handles one row. For columns 0 to 2 the cursor starts at -1, the handler runs at 0, 1
// and 2, then the cursor returns to -1 on the next row. Rows past the area are ignored. Stop ends
// the row early, yet the row number still moves on.
void TWbManager::FireWriteCell(bool skipCall) {
  if (!OnWriteCell) return;
  TXLSEventCell& cell = FEventCell;
  cell.SetAdvanced(cell.Row <= cell.Area.Row2);
  if (!cell.Advanced()) return;
  // A skipped call still moves the cursor, so a row ends either way.
  while (cell.Col < cell.Area.Col2 && !cell.Stop) {
    if (cell.Row < 0) cell.Row = cell.Area.Row1;
    ++cell.Col;
    if (!skipCall) OnWriteCell(WriteCellData, cell);
  }
  cell.Col = cell.Area.Col1 - 1;
  ++cell.Row;
  cell.SetAdvanced(false);
}

bool TWbManager::EventCellAdvanced() {
  TXLSEventCell& cell = FEventCell;
  // Moving from column 5 of row 1 to column 0 of row 2 counts through the row, while an unchanged
  // position does not. The position is remembered in both cases, so a second call without movement
  // returns false.
  const bool advanced = cell.Col > cell.LastCol || cell.Row > cell.LastRow;
  cell.SetAdvanced(advanced);
  cell.LastCol = cell.Col;
  cell.LastRow = cell.Row;
  return advanced;
}
