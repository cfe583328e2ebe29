#include "XLSWorkbook.h"

#include <algorithm>
#include <climits>
#include <vector>

#include "UDateTime.h"
#include "UFormatSettings.h"
#include "UNumberFormatRenderer.h"
#include "UUnicode.h"
#include "WbDataSST.h"
#include "WbDataStyleSheet.h"

namespace {
constexpr int kMaxSheetNameLength = 31;
constexpr int kNoCellSentinel = -2147483646;
} // namespace

// ---------------------------------------------------------------------------
// Settings facades

TXLSPagebreaks::TXLSPagebreaks(TWbPageBreaks& breaks) : Breaks(breaks) {
  for (int i = 0; i < breaks.Count(); ++i) breaks.GetItems(i)->Man = true;
}

TXLSPrintSettings::TXLSPrintSettings(TWbDataWorksheet& sheet)
    : Sheet(sheet), HeaderFooter(sheet.HeaderFooter), VertPagebreaks(sheet.ColBreaks),
      HorizPagebreaks(sheet.RowBreaks) {}

void TXLSSelectedAreas::SetActiveCell(int col, int row) {
  AddCell(col, row);
  ActiveCol = col;
  ActiveRow = row;
}

// ---------------------------------------------------------------------------
// Worksheet

TXLSWorksheet::TXLSWorksheet(TXLSWorkbook* workbook, TWbDataWorksheet* model, TWbManager* manager)
    : FWorkbook(workbook), FModel(model), FManager(manager), FCells(&model->Cells()) {
  Index = model->Index;
  if (model->SheetViews().Count() > 0) {
    FSheetView = model->SheetViews().GetItems(0);
  } else {
    FOwnSheetView = std::make_unique<TWbSheetView>();
    FSheetView = FOwnSheetView.get();
  }
  TWbDataStyleSheet* styleSheet = &manager->StyleSheet();
  FRows = std::make_unique<TXLSRows>(FCells, styleSheet);
  FColumns = std::make_unique<TXLSColumns>(&model->Columns(), styleSheet);
  FColumns->OnChange = [this](TXLSColumn* column, int min, int max) { ColumnsChanged(column, min, max); };
  FCell = std::make_unique<TXLSCell>(styleSheet, FCells);
  FFormattedCell = std::make_unique<TXLSFormattedCell>();
  FPrintSettings = std::make_unique<TXLSPrintSettings>(*model);
  FPane = std::make_unique<TXLSPane>(FSheetView->Pane);
  FSheetProtection = std::make_unique<TXLSSheetProtection>(model->SheetProtection);
  if (model->PageSetup.PaperSize == 0) model->PageSetup.PaperSize = static_cast<uint32_t>(manager->DefaultPaperSize());
}

TXLSWorksheet::~TXLSWorksheet() = default;

TObject* TXLSWorksheet::RequestObject(const std::type_info& kind) {
  if (kind == typeid(TWbDataWorksheet)) return FModel;
  if (kind == typeid(TCellAreas)) return &FSelectedAreas;
  if (kind == typeid(TXLSColumns)) return FColumns.get();
  if (kind == typeid(TXLSRows)) return FRows.get();
  return nullptr;
}

void TXLSWorksheet::SetName(const std::string& name) {
  const std::string cut = UUnicode::Utf16Copy(name, 0, kMaxSheetNameLength);
  if (FManager->Worksheets().Find(cut) >= 0) {
    if (TXLSErrorManager* errors = FManager->Errors()) errors->Warning(cut, 3003);
    return;
  }
  if (TBIFFContainerIntf* biff = FWorkbook->BiffContainer())
    if (TBIFFSheetIntf* sheet = biff->GetSheet(Index)) sheet->SetName(cut);
  FModel->SetName(cut);
}

int TXLSWorksheet::GetDefaultXF(int col, int row) const {
  if (const TWbColumn* column = FColumns->FindColumn(col); column && column->XF && column->XF->Index != 0)
    return column->XF->Index;
  if (const TXLSRowHeader* header = FCells->GetRowHeader(row); header && header->XF != 0) return header->XF;
  return 0;
}

void TXLSWorksheet::SetAsFloat(int col, int row, double value) {
  FCells->UpdateFloat(col, row, GetDefaultXF(col, row), value);
}

void TXLSWorksheet::SetAsString(int col, int row, const std::string& value) {
  FCells->UpdateString(col, row, GetDefaultXF(col, row), value);
}

std::string TXLSWorksheet::GetAsString(int col, int row) {
  TXLSCellItem item;
  if (!FCells->FindCell(col, row, item)) return {};
  switch (TXLSCellMMU::CellTypeOf(item)) {
    case xctBoolean: return TXLSCellMMU::GetBoolean(item) ? WbUtils::BoolTrueText : WbUtils::BoolFalseText;
    case xctError: return WbUtils::CellErrorToErrorText(TXLSCellMMU::GetError(item));
    case xctString: {
      std::string text = FCells->GetString(item);
      // The table keeps texts in their XLSX-escaped form for the writer.
      if (!FManager->SST().BIFFMode()) TWbDataSST::UnescapeUnderscoreX(text);
      return text;
    }
    case xctFloat: return FloatToStr(TXLSCellMMU::GetFloat(item));
    case xctFloatFormula: return FloatToStr(TXLSCellMMU::GetFormulaFloat(item));
    case xctStringFormula: return TXLSCellMMU::GetFormulaString(item);
    case xctBooleanFormula:
      return TXLSCellMMU::GetFormulaBoolean(item) ? WbUtils::BoolTrueText : WbUtils::BoolFalseText;
    case xctErrorFormula: return WbUtils::CellErrorToErrorText(TXLSCellMMU::GetFormulaError(item));
    default: return {};
  }
}

TXLSVariant TXLSWorksheet::GetAsVariant(int col, int row) {
  TXLSCellItem item;
  if (!FCells->FindCell(col, row, item)) return int32_t(0);
  switch (TXLSCellMMU::CellTypeOf(item)) {
    case xctBoolean: return TXLSCellMMU::GetBoolean(item);
    case xctError:
    case xctString:
    case xctErrorFormula:
    case xctStringFormula: return GetAsString(col, row);
    case xctFloat: return TXLSCellMMU::GetFloat(item);
    case xctFloatFormula: return TXLSCellMMU::GetFormulaFloat(item);
    case xctBooleanFormula: return TXLSCellMMU::GetFormulaBoolean(item);
    default: return int32_t(0);
  }
}

std::string TXLSWorksheet::GetAsFmtString(int col, int row) {
  TXLSCellItem item;
  if (!FCells->FindCell(col, row, item)) return {};
  const TXLSCellType type = TXLSCellMMU::CellTypeOf(item);
  if (type != xctFloat && type != xctFloatFormula) return GetAsString(col, row);
  const double value = type == xctFloat ? TXLSCellMMU::GetFloat(item) : TXLSCellMMU::GetFormulaFloat(item);
  const TWbXF* xf = FManager->StyleSheet().XFs().GetItems(TXLSCellMMU::GetXF(item));
  const TWbNumberFormat* format = xf ? xf->GetNumberFormat() : nullptr;
  switch (format ? format->Index : 0) {
    case 14: return DateToStr(value);
    case 20: return TimeToStr(value);
    case 22: return DateTimeToStr(value);
    default:
      if (!format || format->GetValue().empty()) return FloatToStr(value);
      return TNumberFormatRenderer::FormatNumber(value, format->GetValue(), FManager->Workbook().WorkbookPr.Date1904);
  }
}

std::string TXLSWorksheet::GetAsFormula(int col, int row) {
  TXLSCellItem item;
  if (!FCells->FindCell(col, row, item) || TXLSCellMMU::CellTypeOf(item) < xctFloatFormula)
    throw Exception("Cell is missing/is of wrong type");
  if (TXLSCellMMU::IsFormulaCompiled(item)) {
    int size = 0;
    const uint8_t* tokens = TXLSCellMMU::GetFormulaPtgs(item, size);
    return FWorkbook->FormulaHandler().Decompile(tokens, size, Index);
  }
  std::string text = FCells->GetFormulaText(item);
  // "[n]" names external workbook n (1-based).
  if (text.size() > 2 && text[0] == '[') {
    const size_t close = text.find(']');
    int n = 0;
    if (close != std::string::npos && close > 1 && TryStrToInt(std::string_view(text).substr(1, close - 1), n) && n > 0) {
      const std::string book = ExternalBookName(n);
      if (!book.empty()) text = "[" + book + text.substr(close);
    }
  }
  return text;
}

std::string TXLSWorksheet::ExternalBookName(int n) const {
  // The links a read file brought, numbered as its formulas number them.
  TXLSExternalLinks& links = FManager->ExternalLinks();
  if (n <= links.Count()) {
    const TXLSExternalLink* link = links.GetItems(n - 1);
    if (!link || !link->Book) return {};
    // The target is a relative path or a URL: its last part, %-escapes undone.
    const std::string& target = link->Book->FileName;
    const std::size_t slash = target.find_last_of("/\\");
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    const auto hex = [](char c) {
      return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    };
    std::string plain;
    for (std::size_t i = 0; i < name.size(); ++i) {
      if (name[i] == '%' && i + 2 < name.size() && hex(name[i + 1]) >= 0 && hex(name[i + 2]) >= 0) {
        plain += static_cast<char>(hex(name[i + 1]) * 16 + hex(name[i + 2]));
        i += 2;
      } else {
        plain += name[i];
      }
    }
    return plain;
  }
  if (n <= static_cast<int>(FManager->ExternalBooks.size())) return FManager->ExternalBooks[static_cast<size_t>(n - 1)];
  return {};
}

bool TXLSWorksheet::IsEmpty() {
  // Any cell counts, also one after rows that only hold a row record, and
  // one of the rows written out already.
  if (FCells->ReleasedAnyCell()) return false;
  FCells->BeginIterate(0);
  return !FCells->NextCell();
}

namespace {
// The file kind of an image by its first bytes, as its part's extension;
// empty for a kind the workbook does not take.
std::string ImageExtension(const std::vector<uint8_t>& d) {
  static const uint8_t png[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  auto u32 = [&d](std::size_t at) {
    return static_cast<uint32_t>(d[at]) | static_cast<uint32_t>(d[at + 1]) << 8 | static_cast<uint32_t>(d[at + 2]) << 16 |
           static_cast<uint32_t>(d[at + 3]) << 24;
  };
  if (d.size() > 8 && std::equal(png, png + 8, d.begin())) return "png";
  if (d.size() > 3 && d[0] == 0xFF && d[1] == 0xD8 && d[2] == 0xFF) return "jpeg";
  if (d.size() > 26 && d[0] == 'B' && d[1] == 'M') return "bmp";
  if (d.size() >= 88 && u32(0) == 1 && u32(40) == 0x464D4520) return "emf";
  if (d.size() > 40 && u32(0) == 0x9AC6CDD7) return "wmf";
  return {};
}

// The anchor's offsets are fractions of a cell (1/1024 of a column, 1/256 of
// a row); an XLSX drawing counts them in EMUs, taken here against a column of
// 64 pixels and a row of 20 pixels (9,525 EMUs to the pixel).
constexpr int64_t ColumnEmus = 64 * 9525;
constexpr int64_t RowEmus = 20 * 9525;
} // namespace

bool TXLSWorksheet::AddPicture(const TXLSPicture& picture) {
  if (FWorkbook->AddBiffPicture(picture, Index)) return true;
  // In XLSX form the picture goes into the model; the writer makes the
  // sheet's drawing part of it.
  const std::string failed = "Can not add the picture \"" + picture.Name + "\" to sheet \"" + FModel->Name + "\": ";
  const std::string extension = ImageExtension(picture.Data);
  if (extension.empty()) throw Exception(failed + "it is not a PNG, JPEG, BMP, EMF or WMF image");
  const uint16_t* a = picture.Anchor;
  if (a[1] > 1023 || a[3] > 255 || a[5] > 1023 || a[7] > 255 || a[0] >= 16384 || a[4] >= 16384 ||
      a[4] < a[0] || a[6] < a[2] || (a[4] == a[0] && a[5] < a[1]) || (a[6] == a[2] && a[7] < a[3]))
    throw Exception(failed + "its anchor does not lie on the sheet with its corners in order");
  if (FModel->IsChartsheet) throw Exception(failed + "it is a chart sheet");
  // A sheet has one drawing: the one it was read with is written back as
  // read, and pictures are not put into it.
  if (const auto* kept = dynamic_cast<const TXLSTablesIntf*>(FModel->Tables.get()); kept && kept->KeepsDrawing())
    throw Exception(failed + "the sheet keeps the drawing it was read with");
  TWbImage& image = *FManager->Graphics().Add();
  image.Extension = extension;
  image.Data = picture.Data;
  TWbPicture placed;
  placed.Name = picture.Name;
  placed.Image = FManager->Graphics().Count() - 1;
  placed.Col1 = a[0];
  placed.Col1Offset = a[1] * ColumnEmus / 1024;
  placed.Row1 = a[2];
  placed.Row1Offset = a[3] * RowEmus / 256;
  placed.Col2 = a[4];
  placed.Col2Offset = a[5] * ColumnEmus / 1024;
  placed.Row2 = a[6];
  placed.Row2Offset = a[7] * RowEmus / 256;
  FModel->Pictures.push_back(std::move(placed));
  return true;
}

void TXLSWorksheet::CalcDimensions() {
  TXLSCellArea area;
  area.Row1 = area.Col1 = INT_MAX;
  area.Row2 = area.Col2 = kNoCellSentinel;
  // The rows written out already are no longer there to be walked.
  if (FCells->ReleasedValueArea().IsValid()) area = FCells->ReleasedValueArea();
  FCells->BeginIterate(0);
  while (FCells->NextCell()) {
    if (TXLSCellMMU::CellTypeOf(FCells->IterItem()) == xctBlank) continue;
    const int col = FCells->IterCol();
    const int row = FCells->IterRow();
    if (row < area.Row1) area.Row1 = row;
    if (row > area.Row2) area.Row2 = row;
    if (col < area.Col1) area.Col1 = col;
    if (col > area.Col2) area.Col2 = col;
  }
  FModel->SetDimension(area);
}

void TXLSWorksheet::UpdateDimension() { FCells->CalcDimension(); }

int TXLSWorksheet::LastOf(int value) const {
  // An empty sheet answers -1, so that an append starts at row or column 0.
  if (value < 0 || FCells->GetLastRow() < 0) return -1;
  return value;
}

int TXLSWorksheet::GetLastRow() const { return LastOf(FCells->Dimension().Row2); }

int TXLSWorksheet::GetLastCol() const { return LastOf(FCells->Dimension().Col2); }

void TXLSWorksheet::CompileFormulas() {
  struct TPending {
    int Col, Row;
    bool Array;
  };
  // Places first, each text when its turn comes: storing tokens moves items
  // under the iteration, and the members of a shared formula hold no text of
  // their own, which a list of all the texts would give each of them at once.
  std::vector<TPending> pending;
  FCells->BeginIterate(0);
  while (FCells->NextCell()) {
    const TXLSCellItem& item = FCells->IterItem();
    if (TXLSCellMMU::CellTypeOf(item) >= xctFloatFormula && !TXLSCellMMU::IsFormulaCompiled(item))
      pending.push_back({FCells->IterCol(), FCells->IterRow(),
                         static_cast<TXLSCellFormulaType>(item.Item[2] & 7) == xcftArray});
  }
  TXLSFormulaHandler& handler = FWorkbook->FormulaHandler();
  // Whether a shared formula's text compiles at its master: the members of
  // one that does not stay text without each being moved and tried.
  std::vector<int8_t> sharedCompiles(static_cast<size_t>(FCells->SharedFormulaCount()), -1);
  for (const TPending& p : pending) {
    TXLSCellItem item;
    if (!FCells->FindCell(p.Col, p.Row, item)) continue;
    int dc = 0, dr = 0;
    const int shared = TXLSCellMMU::SharedFormulaOf(item, dc, dr);
    if (shared >= 0) {
      int8_t& compiles = sharedCompiles[static_cast<size_t>(shared)];
      if (compiles < 0) {
        const TXLSSharedFormulaText& f = FCells->SharedFormula(shared);
        compiles = handler.Compile(f.Text, Index, f.Col, f.Row, false).empty() ? 0 : 1;
      }
      if (!compiles) continue;
    }
    const std::string tokens = handler.Compile(FCells->GetFormulaText(item), Index, p.Col, p.Row, p.Array);
    if (tokens.empty()) continue;
    if (FCells->FindCell(p.Col, p.Row, item))
      FCells->StoreFormulaPtgs(p.Col, p.Row, static_cast<int>(tokens.size()),
                               reinterpret_cast<const uint8_t*>(tokens.data()), item);
  }
}

TXLSSheetEventsIntf* TXLSWorksheet::EventsListener() const {
  return dynamic_cast<TXLSSheetEventsIntf*>(FModel->Drawing());
}

void TXLSWorksheet::AfterRead() { DrawingCallback(xseSheetRead); }

void TXLSWorksheet::ColumnsChanged(TXLSColumn* column, int min, int max) {
  DrawingCallback(xseColumnsChanged, column, min, max);
}

void TXLSWorksheet::DrawingCallback(TXLSSheetEvent event, TXLSColumn* column, int min, int max) {
  TXLSSheetEventsIntf* listener = EventsListener();
  if (!listener) return;
  switch (event) {
    case xseSheetRead: listener->SheetRead(*this); break;
    case xseColumnsChanged: listener->ColumnsChanged(*this, column, min, max); break;
  }
}

// ---------------------------------------------------------------------------
// Workbook

TXLSWorkbook::TXLSWorkbook() = default;

TXLSWorkbook::~TXLSWorkbook() = default;

void TXLSWorkbook::InitNewWorkbook(TWbManager* manager) {
  manager->CreateObjects();
  SetManager(manager);
  CreateObjects();
  manager->Clear();
  Clear();
  Add();
}

void TXLSWorkbook::CreateObjects() {
  FSheetPrefix = "Sheet";
  FFormulaHandler = XLSFormulaServices().CreateHandler ? XLSFormulaServices().CreateHandler(*this)
                                                      : std::make_unique<TXLSFormulaHandler>();
  FOptions = std::make_unique<TXLSOptionsDialog>(FManager->Workbook());
  FWorkbookData = std::make_unique<TXLSWorkbookData>(FManager->Workbook().BookViews);
}

void TXLSWorkbook::SetBiffContainer(std::unique_ptr<TBIFFContainerIntf> container) {
  // Formula tokens name other sheets through the container's entries: a
  // workbook that leaves its XLS form keeps its formulas as text.
  if (FBiffContainer && !container && FFormulaHandler) FFormulaHandler->FormulasToText();
  FBiffContainer = std::move(container);
}

void TXLSWorkbook::Clear() {
  FSheets.ClearItems();
  if (FOptions) FOptions->Clear();
  FFormulasCompiled = false;
  FBiffContainer.reset();
}

TXLSWorksheet* TXLSWorkbook::SheetByName(const std::string& name) const {
  // The model's name index answers; a sheet object stands at its model's
  // index except while sheets are being inserted.
  TWbDataWorksheets& models = FManager->Worksheets();
  const int index = models.Find(name, true);
  if (index < 0) return nullptr;
  if (index < Count() && &GetItems(index)->Model() == models.GetItems(index)) return GetItems(index);
  for (int i = 0; i < Count(); ++i)
    if (&GetItems(i)->Model() == models.GetItems(index)) return GetItems(i);
  return nullptr;
}

std::string TXLSWorkbook::GetUniqueSheetName() const {
  // The count includes a sheet model just being added.
  const int count = FManager->Worksheets().Count();
  for (int i = 0; i <= 1000; ++i) {
    std::string name = FSheetPrefix + std::to_string(count + i);
    if (FManager->Worksheets().Find(name, true) < 0) return name;
  }
  throw Exception("Can not create unique worksheet name");
}

void TXLSWorkbook::NameNewModel(TWbDataWorksheet* model) {
  try {
    model->SetName(GetUniqueSheetName());
  } catch (...) {
    FManager->Worksheets().Delete(model->Index);
    throw;
  }
}

void TXLSWorkbook::AddSheetFacade(int index) {
  FSheets.Add(std::make_unique<TXLSWorksheet>(this, FManager->Worksheets().GetItems(index), FManager));
}

TXLSWorksheet* TXLSWorkbook::Add() {
  TWbDataWorksheet* model = FManager->Worksheets().Add(-1);
  NameNewModel(model);
  AddSheetFacade(model->Index);
  if (FBiffContainer) FBiffContainer->AddSheet(0);
  return GetItems(Count() - 1);
}

void TXLSWorkbook::Renumber() {
  for (int i = 0; i < Count(); ++i) GetItems(i)->Index = i;
}

void TXLSWorkbook::Insert(int index, int count) {
  if (index < 0 || count < 1) return;
  if (index > Count()) RaiseListIndexError(index);
  if (!FFormulasCompiled) CompileFormulas();
  AdjustSheetIndexes(index, count);
  for (int n = 0; n < count; ++n) {
    TWbDataWorksheet* model = FManager->Worksheets().Insert(index + n);
    NameNewModel(model);
    FSheets.Insert(index + n, std::make_unique<TXLSWorksheet>(this, model, FManager));
    if (FBiffContainer) FBiffContainer->InsertSheet(index + n);
  }
  Renumber();
}

void TXLSWorkbook::Delete(int index, int count) {
  if (index < 0 || index >= Count() || count < 1) return;
  if (!FFormulasCompiled) CompileFormulas();
  if (count > Count() - index) count = Count() - index;
  for (int n = 0; n < count; ++n) {
    FManager->Worksheets().Delete(index);
    FSheets.Delete(index);
    if (FBiffContainer) FBiffContainer->DeleteSheet(index, false);
  }
  Renumber();
  AdjustSheetIndexes(index, -count);
}

void TXLSWorkbook::AfterRead() {
  FFormulasCompiled = false;
  FSheets.ClearItems();
  for (int i = 0; i < FManager->Worksheets().Count(); ++i) AddSheetFacade(i);
  for (int i = 0; i < Count(); ++i) GetItems(i)->AfterRead();
}

void TXLSWorkbook::UpdateDimensions() {
  for (int i = 0; i < Count(); ++i) GetItems(i)->UpdateDimension();
}

void TXLSWorkbook::BeforeWrite() { UpdateDimensions(); }

void TXLSWorkbook::CompileFormulas() {
  FManager->BeginProgress(xptCompileFormulas, Count());
  UpdateDimensions();
  for (int i = 0; i < Count(); ++i) {
    FManager->WorkProgress(i + 1);
    GetItems(i)->CompileFormulas();
  }
  FManager->EndProgress();
  FFormulasCompiled = true;
}

void TXLSWorkbook::AdjustSheetIndexes(int index, int delta) {
  // The BIFF container moves the names of an XLS workbook itself, one sheet
  // at a time as its sheets come and go (formulas there refer to names by
  // their place). Formula texts of an XLSX workbook name sheets by their
  // names, so only the names' own sheet indexes change with the positions.
  if (!FBiffContainer) GetNames().ShiftSheetScopes(index, delta);
  FFormulaHandler->AdjustSheetIndexes(index, delta);
}
