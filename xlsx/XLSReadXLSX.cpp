/*
 * Reads an XLSX package into the workbook model, part by part, under one memory budget. Read
 * drives it: after the styles and shared strings come the workbook part, then the sheets, then the
 * names of the tables left as raw parts. A part is parsed into schema objects; defined names,
 * columns, rows, cells, merged cells, hyperlinks and comments reach the model through callbacks
 * during the parse, and the other elements are copied once it ends. FWorksheet is the sheet being
 * filled, and the package must have that sheet open while its drawings, tables and pivot tables
 * are looked up. Content the model can't take over is marked unconsumed and stays with the package
 * as read.
 */
#include "XLSReadXLSX.h"

#include <new>
#include <unordered_map>

#include "UException.h"
#include "UStringUtil.h"
#include "UUnicode.h"
#include "WbDataSST.h"
#include "WbDataStyleSheet.h"
#include "WbFileData.h"
#include "XLSCopySheet.h"
#include "XLSCopyWorkbook.h"
#include "XLSCellMMU.h"
#include "XLSSimpleDOM.h"
#include "XPGDocXLSX.h"
#include "XPGSchema.h"
#include "XLSXmlValues.h"
#include "XbStreamAdapters.h"

// ---------------------------------------------------------------------------

TXLSSharedFormula* TXLSSharedFormulaList::Add(int si) {
  // The index comes from the file, and the list grows to whatever it names: the upper bound holds
  // it to 0x100000 slots. Anything outside 0 to 0xFFFFF raises an error instead of allocating.
  if (si < 0 || si > 0xFFFFF) RaiseListIndexError(si);
  // Indexes may arrive in any order and with gaps. Adding 5 to a list of two makes six slots, and
  // 2 to 4 stay null until they are added themselves.
  if (si >= Count()) FItems.resize(static_cast<size_t>(si) + 1);
  // Adding an index a second time frees the formula held there, so a pointer got earlier for the
  // same index is no longer valid.
  FItems[static_cast<size_t>(si)] = std::make_unique<TXLSSharedFormula>();
  return FItems[static_cast<size_t>(si)].get();
}

// Null has two causes the caller can't tell apart: an index outside the list, or a slot inside it
// that was skipped over when the list grew.
TXLSSharedFormula* TXLSSharedFormulaList::GetItems(int si) const {
  if (si < 0 || si >= Count()) return nullptr;
  return FItems[static_cast<size_t>(si)].get();
}

// ---------------------------------------------------------------------------

TXLSReadXLSX::TXLSReadXLSX(TWbManager* manager, TXLSFormulaHandler* formulaHandler) : FManager(manager) {
  (void)formulaHandler;
}

TXLSReadXLSX::~TXLSReadXLSX() = default;

// Reached through the handler NewDoc installs, so it runs in the middle of a parse. It only
// reports and returns; without an error manager the message is dropped.
void TXLSReadXLSX::XmlError(TXbPErrors& sender) {
  // A value left out because it could not be written back is worth telling;
  // the other read problems are not (code 2001 is ignored by default).
  const int code = sender.Kind == TXbPErrors::UnwritableValue ? 2003 : 2001;
  if (TXLSErrorManager* errors = FManager->Errors()) errors->Warning(sender.Message, code);
}

// Part documents are made here so that they share the warning handler and take their memory from
// the budget of the running read. Read must have created FBudget first.
std::unique_ptr<TXPGDocXLSX> TXLSReadXLSX::NewDoc() {
  auto doc = std::make_unique<TXPGDocXLSX>();
  doc->Errors().SetOnError([this](TXbPErrors& sender) { XmlError(sender); });
  doc->SetReadBudget(FBudget.get());
  return doc;
}

// Reads the whole stream from its start, whatever its position was. The size the stream declares
// is only a first reservation, granted through the budget; the loop goes by the bytes that really
// arrive and ends when Read returns zero or less.
std::vector<uint8_t> TXLSReadXLSX::ReadByteVector(TStream& source) {
  source.SetPosition(0);
  std::vector<uint8_t> data;
  data.reserve(static_cast<std::size_t>(FBudget->TakeDeclared(source.GetSize())));
  uint8_t buffer[65536];
  for (int64_t n; (n = source.Read(buffer, sizeof buffer)) > 0;) {
    const auto size = static_cast<int64_t>(data.size());
    const auto capacity = static_cast<int64_t>(data.capacity());
    // Reached when the stream yields more than was reserved. The larger block is charged before
    // the old one is given back, because both exist while reserve copies the bytes across.
    if (size + n > capacity) {
      data.reserve(static_cast<std::size_t>(FBudget->TakeGrowth(size, capacity, n)));
      FBudget->GiveBack(capacity);
    }
    data.insert(data.end(), buffer, buffer + n);
  }
  return data;
}

// The same charging scheme as ReadByteVector, but into a stream the model can own. It is handed
// over rewound, ready to be read from its first byte.
std::unique_ptr<TStream> TXLSReadXLSX::ReadBytes(TStream& source) {
  source.SetPosition(0);
  auto target = std::make_unique<TMemoryStream>();
  target->Reserve(FBudget->TakeDeclared(source.GetSize()));
  uint8_t buffer[65536];
  for (int64_t n; (n = source.Read(buffer, sizeof buffer)) > 0;) {
    const int64_t capacity = target->Capacity();
    const bool grows = target->GetSize() + n > capacity;
    // Only the charge is wanted here, not the returned capacity: the memory stream enlarges itself
    // inside WriteBuffer. The old capacity is given back after that write, when the old block is
    // gone.
    if (grows) FBudget->TakeGrowth(target->GetSize(), capacity, n);
    target->WriteBuffer(buffer, n);
    if (grows) FBudget->GiveBack(capacity);
  }
  target->SetPosition(0);
  return target;
}

void TXLSReadXLSX::Read(TStream& stream) {
  // The parts not taken into the model need a place to stay, which only this kind of file data
  // offers. Without it the read fails before anything has changed.
  FFileData = dynamic_cast<TWbFileData*>(FManager->FileData());
  if (!FFileData) throw Exception("The workbook has no XLSX package data");
  FFileData->Warnings = FManager->Errors();
  const int64_t fileSize = stream.GetSize();
  FBudget = std::make_unique<TXbReadBudget>(SharedStringsCap(fileSize), ReadBytesCap(fileSize));
  // The kept parts' bytes take from the same budget.
  FFileData->Package().ReadBudget = FBudget.get();
  try {
    // The order of these steps matters. Rich shared strings look for their fonts among those
    // ReadStyles made, and ReadSheets works from the entries ReadWorkbook leaves. ReadTableNames
    // needs the TableParts lists the sheets filled and still asks the package for part paths, so
    // Close comes last.
    FFileData->BeginRead(stream);
    ReadStyles();
    ReadSST();
    ReadConnections();
    ReadWorkbook();
    ReadSheets();
    FFileData->KeepUnreadParts();
    ReadTableNames();
    FFileData->Package().Close();
  } catch (...) {
    // Nothing of the half-read package stays: the archive is closed and the
    // parts taken so far are freed; the error goes on unchanged, but for an
    // exhausted memory, which is told with the part that took it (a small
    // package may unpack into millions of shared strings).
    const std::string part = FFileData->Package().ReadingPart();
    // Cleared on this path and on the successful one below, so that the package keeps no pointer
    // to a budget owned by this reader.
    FFileData->Package().ReadBudget = nullptr;
    FSharedFormulas.Clear();
    FArrayAreas.clear();
    FWorksheet = nullptr;
    // A failure to close is swallowed: it would otherwise replace the error that stopped the read,
    // which is the one worth telling.
    try {
      FFileData->Package().Close();
    } catch (...) {
    }
    FFileData->Clear();
    // Builds the tail of a message with its leading space, from what is known. With part P and
    // file F it gives " P of F", with one of them " P" or " F", and with neither an empty text;
    // the names are quoted.
    const auto where = [&] {
      std::string text;
      if (!part.empty()) text += " " + UStringUtil::Quoted(part);
      if (!FManager->FileName.empty()) text += (part.empty() ? " " : " of ") + UStringUtil::Quoted(FManager->FileName);
      return text;
    };
    // A refusal of what the part holds names the part and the workbook.
    const auto refused = [&](const Exception& e) {
      return Exception(e.what() + (where().empty() ? std::string() : " in" + where()));
    };
    try {
      // Throws the read's error again only to sort it by type. The exception swallowed around
      // Close is finished by now, so the current one is the original. A type without a handler
      // below leaves unchanged.
      throw;
    } catch (const std::bad_alloc&) {
      throw Exception("Not enough memory to read" + where());
    } catch (const EXbKeptTooDeep& e) {
      throw refused(e);
    } catch (const EXbOverBudget& e) {
      throw refused(e);
    } catch (const EXLSZipEntryError& e) {
      // The entry is named already; the workbook is not.
      throw Exception(FManager->FileName.empty() ? std::string(e.what()) : e.Within(FManager->FileName));
    }
  }
  FFileData->Package().ReadBudget = nullptr;
  // What the last sheet left behind is dropped here too, since ReadWorksheet clears these lists
  // only when it starts on a sheet.
  FSharedFormulas.Clear();
  FArrayAreas.clear();
  FWorksheet = nullptr;
}

// ---------------------------------------------------------------------------
// The workbook part

void TXLSReadXLSX::ReadDefinedName(TCT_DefinedName& n) {
  // Called while the workbook part is still being parsed, before ReadSheets has added this file's
  // sheets. The local sheet id is therefore passed on as the file's number and not resolved to a
  // sheet here.
  TWbDefinedName* name = FManager->Workbook().DefinedNames().Add(n.name, n.localSheetId);
  name->SetContent(n.formula);
  XLSCopy::ReadDefinedName(n, *name);
}

// Leaves the model's sheets alone: it only fills wb.Sheets with entries, which ReadSheets turns
// into worksheets. A package without a workbook part gives no entries and no error here.
void TXLSReadXLSX::ReadWorkbook() {
  TOPC_XLSX& package = FFileData->Package();
  std::unique_ptr<TStream> stream = package.GetWorkbookStream();
  if (!stream) return;
  std::unique_ptr<TXPGDocXLSX> doc = NewDoc();
  TCT_Workbook& root = *doc->GetWorkbook();
  // Must be set before LoadFromStream, as the names are delivered during the parse and aren't
  // looked for in the tree afterwards.
  root.definedNames->OnReadDefinedName = [this](TCT_DefinedName& n) { ReadDefinedName(n); };
  {
    TXbStreamInput input(*stream);
    doc->LoadFromStream(input);
  }
  // The workbook's stream is released before the external links and pivot caches below open
  // further parts of the package. The schema objects in doc stay usable without it.
  stream.reset();
  TWbDataWorkbook& wb = FManager->Workbook();

  // One call per element, in the order of the schema; defined names came
  // one by one while the part was read.
  XLSCopy::ReadFileVersion(*root.fileVersion, wb.FileVersion);
  XLSCopy::ReadFileSharing(*root.fileSharing, wb.FileSharing);
  XLSCopy::ReadWorkbookPr(*root.workbookPr, wb.WorkbookPr);
  FDate1904 = root.workbookPr->date1904;
  XLSCopy::ReadWorkbookProtection(*root.workbookProtection, wb.WorkbookProtection);
  // The model's own book views give way only when the file brings at least one; otherwise they
  // stay as they are.
  if (root.bookViews->workbookView.Count() > 0) {
    wb.BookViews.Reset(false);
    for (int i = 0; i < root.bookViews->workbookView.Count(); ++i)
      XLSCopy::ReadBookView(*root.bookViews->workbookView[i], *wb.BookViews.Add());
  }
  XLSCopy::ReadFunctionGroups(*root.functionGroups, wb.FunctionGroups);
  for (int i = 0; i < root.externalReferences->externalReference.Count(); ++i)
    ReadExternalLink(root.externalReferences->externalReference[i]->r_id);
  XLSCopy::ReadCalcPr(*root.calcPr, wb.CalcPr);
  if (!root.oleSize->ref.empty()) WbUtils::RefStrToCellArea(root.oleSize->ref, wb.OleSize);
  for (int i = 0; i < root.customWorkbookViews->customWorkbookView.Count(); ++i)
    XLSCopy::ReadCustomWorkbookView(*root.customWorkbookViews->customWorkbookView[i], *wb.CustomWorkbookViews.Add());
  // Pivot caches: each definition kept as a tree, its records as bytes.
  if (auto* caches = dynamic_cast<TXLSPivotCacheDefinitions*>(wb.PivotCaches())) {
    for (int i = 0; i < root.pivotCaches->pivotCache.Count(); ++i) {
      const TCT_PivotCache& c = *root.pivotCaches->pivotCache[i];
      // The entry is made and numbered before its part is opened. A cache whose part is absent
      // therefore still exists under its id, and a pivot table that names the id can be tied to
      // it.
      TXLSPivotCacheDefinition* def = caches->Add();
      def->CacheId = c.cacheId;
      std::unique_ptr<TStream> part = package.GetPivotCacheDefinitionStream(c.r_id);
      if (!part) continue;
      {
        TXbStreamInput input(*part);
        def->Dom->Parse(input, FBudget.get());
      }
      FFileData->KeepWritable(*def->Dom, "pivot cache definition " + c.r_id);
      // An empty tree has no root element, and the next line takes the first one unasked.
      if (def->Dom->IsEmpty()) continue;
      // The records are a relation of the cache definition, not of the workbook: their id stands
      // on the definition's root element and means something only together with c.r_id. That is
      // why both ids go to the package.
      const std::string recordsId = def->Dom->Root().GetItems(0)->Attributes().GetValue("r:id");
      if (recordsId.empty()) continue;
      if (std::unique_ptr<TStream> records = package.GetPivotCacheRecordsStream(c.r_id, recordsId))
        def->Records->Stream->CopyFrom(*ReadBytes(*records), 0);
    }
  }

  XLSCopy::ReadSmartTagPr(*root.smartTagPr, wb.SmartTagPr);
  for (int i = 0; i < root.smartTagTypes->smartTagType.Count(); ++i)
    XLSCopy::ReadSmartTagType(*root.smartTagTypes->smartTagType[i], *wb.SmartTagTypes.Add());
  XLSCopy::ReadWebPublishing(*root.webPublishing, wb.WebPublishing);
  for (int i = 0; i < root.fileRecoveryPr.Count(); ++i)
    XLSCopy::ReadFileRecoveryPr(*root.fileRecoveryPr[i], *wb.FileRecoveryPrs.Add());
  for (int i = 0; i < root.webPublishObjects->webPublishObject.Count(); ++i)
    XLSCopy::ReadWebPublishObject(*root.webPublishObjects->webPublishObject[i], *wb.WebPublishObjects.Add());

  // The sheets' entries; their parts are read once the whole book part is.
  for (int i = 0; i < root.sheets->sheet.Count(); ++i) {
    // Only what ReadSheets needs is noted. RelId is the link to the sheet's part, which
    // CheckSheetParts and the sheet readers resolve through the package.
    const TCT_Sheet& t = *root.sheets->sheet[i];
    TWbSheet& s = *wb.Sheets.Add();
    s.Name = t.name;
    s.SheetId = t.sheetId;
    s.State = t.state;
    s.RelId = t.r_id;
  }
}

// ---------------------------------------------------------------------------
// Sheets

void TXLSReadXLSX::ReadSheets() {
  TWbDataWorkbook& wb = FManager->Workbook();
  TWbDataWorksheets& sheets = FManager->Worksheets();
  // Sheets the model held already keep their places. The second loop starts at this index, so that
  // only the sheets added here are read from the package.
  const int first = sheets.Count();
  // Refused whole before any sheet is made: a small file may name very many.
  TWbDataWorksheets::CheckSheetCount(static_cast<int64_t>(first) + wb.Sheets.Count());
  CheckSheetParts();
  // All the sheets are made, with their names, before the first is read. While one sheet's part is
  // being parsed, the sheets after it are already in the model.
  for (int i = 0; i < wb.Sheets.Count(); ++i) {
    const TWbSheet& entry = *wb.Sheets.GetItems(i);
    TWbDataWorksheet* sheet = sheets.Add(entry.SheetId);
    sheet->SetName(entry.Name);
    sheet->State = entry.State;
    sheet->RelId = entry.RelId;
  }
  TOPC_XLSX& package = FFileData->Package();
  for (int i = first; i < sheets.Count(); ++i) {
    // The callbacks and helpers take no sheet argument: they write to FWorksheet, which has to be
    // set before either reader is called.
    FWorksheet = sheets.GetItems(i);
    FFileData->AddSheetId(FWorksheet->RelId);
    FWorksheet->IsChartsheet = package.IsChartsheet(FWorksheet->RelId);
    if (FWorksheet->IsChartsheet) ReadChartsheet(FWorksheet->RelId);
    else ReadWorksheet(FWorksheet->RelId);
  }
  FWorksheet = nullptr;
  // The entries were only a way station; name, id, state and relation now live in the worksheets.
  wb.Sheets.Clear();
}

// Each sheet has a part of its own. A small package whose many sheets all
// name one part would be read, held and written again once per sheet: a few
// hundred kilobytes could make a workbook of a gigabyte. Such a package is
// refused whole, before any sheet is made.
void TXLSReadXLSX::CheckSheetParts() {
  const TWbDataWorkbook& wb = FManager->Workbook();
  TOPC_XLSX& package = FFileData->Package();
  std::unordered_map<std::string, int> owners; // part name (its letter case ignored) -> first sheet
  owners.reserve(static_cast<std::size_t>(wb.Sheets.Count()));
  for (int i = 0; i < wb.Sheets.Count(); ++i) {
    const std::string path = package.SheetPartPath(wb.Sheets.GetItems(i)->RelId);
    // An entry that leads to no part can't share one, so it is passed over here. If its part can't
    // be opened later, the sheet's reader throws.
    if (path.empty()) continue;
    // emplace leaves an existing entry alone, so owner is the first sheet that named the part. If
    // sheet 0 has "xl/worksheets/Sheet1.xml" and sheet 3 "xl/worksheets/sheet1.xml", both give the
    // same key: added is false for the second, owner->second is 0, and the message names both
    // sheets.
    const auto [owner, added] = owners.emplace(UUnicode::AsciiLowerCase(path), i);
    if (added) continue;
    std::string text = "The sheets " + UStringUtil::Quoted(wb.Sheets.GetItems(owner->second)->Name) + " and " +
                       UStringUtil::Quoted(wb.Sheets.GetItems(i)->Name);
    if (!FManager->FileName.empty()) text += " of " + UStringUtil::Quoted(FManager->FileName);
    throw Exception(text + " share the part " + UStringUtil::Quoted(path) + ": each sheet needs a part of its own");
  }
}

// Parses one sheet part with the package's current sheet open, then closes it and reads the
// comments. A failure closes the sheet and goes on to Read, which drops the whole package.
void TXLSReadXLSX::ReadWorksheet(const std::string& id) {
  // Shared formula indexes and array areas count within one sheet. Left over from the sheet
  // before, an index could pick up that sheet's formula.
  FSharedFormulas.Clear();
  FArrayAreas.clear();
  FNextCol = 0;
  FRow = -1;
  FNextRow = 0;
  // Set by ReadVmlDrawing during ReadWorksheetSettings and asked for at the end of this method; it
  // has to start false for each worksheet.
  FVmlKept = false;
  TOPC_XLSX& package = FFileData->Package();
  std::unique_ptr<TStream> stream = package.OpenWorksheet(id);
  if (!stream) throw Exception("Can not find worksheet in OPC");
  try {
    std::unique_ptr<TXPGDocXLSX> doc = NewDoc();
    doc->SetKeepExtensions(true);
    TCT_Worksheet& ws = *doc->GetWorksheet();
    // The callbacks must be in place before the parse. They pass columns, rows, cells, merged
    // cells and hyperlinks to the model as each is read, which is why ReadWorksheetSettings has
    // none of these to copy.
    doc->OnReadCol = [this](TCT_Col& col) { ReadCol(col); };
    ws.sheetData->OnReadRow = [this](TCT_Row& row) { ReadRow(row); };
    ws.sheetData->row->OnReadCell = [this](TCT_Cell& cell) { ReadCell(cell); };
    // Points into doc and is good only as long as this document lives.
    FRowObject = ws.sheetData->row.get();
    FRowTouched = false;
    ws.mergeCells->OnReadMergeCell = [this](TCT_MergeCell& cell) { ReadMergeCell(cell); };
    ws.hyperlinks->OnReadHyperlink = [this](TCT_Hyperlink& link) { ReadHyperlink(link); };
    {
      TXbStreamInput input(*stream);
      doc->LoadFromStream(input);
    }
    TXLSCellArea used;
    WbUtils::RefStrToCellArea(ws.dimension->ref, used);
    FWorksheet->Cells().Dimension() = used;
    // Has to run before CloseSheet: printer settings, drawings and tables are found by relation
    // ids that belong to the open sheet.
    ReadWorksheetSettings(ws);
    // Entries of the extension list (validations and formats of later
    // versions among them) stay with the sheet as read.
    XLSCopy::ReadExtensionList(*ws.extLst, FWorksheet->ExtensionList());
    ReadPivotTables();
  } catch (...) {
    // The part's stream is freed before the sheet is closed, on this path as on the normal one.
    stream.reset();
    package.CloseSheet();
    throw;
  }
  stream.reset();
  package.CloseSheet();
  // Comments come last because they take their shapes from the VML tree that ReadVmlDrawing has
  // filled. If that drawing stays as read, its comments must stay with it: read into the model,
  // they would be parted from their shapes.
  if (!FVmlKept) ReadComments(id);
}

// Needs the sheet still open, since the package lists the pivot tables of the current one. The
// caches were filled by ReadWorkbook, which is what allows a table to be tied to its definition
// here.
void TXLSReadXLSX::ReadPivotTables() {
  auto* tables = dynamic_cast<TXLSPivotTables*>(FWorksheet->PivotTables());
  auto* caches = dynamic_cast<TXLSPivotCacheDefinitions*>(FManager->Workbook().PivotCaches());
  if (!tables) return;
  TOPC_XLSX& package = FFileData->Package();
  std::vector<std::string> ids;
  if (!package.GetPivotTableIds(ids)) return;
  for (const std::string& id : ids) {
    // Added before its part is opened, so an id without a part leaves an entry with an empty tree.
    TXLSPivotTable* table = tables->Add();
    std::unique_ptr<TStream> part = package.GetPivotTableStream(id);
    if (!part) continue;
    TXbStreamInput input(*part);
    table->Dom->Parse(input, FBudget.get());
    FFileData->KeepWritable(*table->Dom, "pivot table " + id);
    // Without a cache list the table keeps its tree but gets no definition. The emptiness test
    // also guards the access to the root element below.
    if (table->Dom->IsEmpty() || !caches) continue;
    const std::string cacheId = table->Dom->Root().GetItems(0)->Attributes().GetValue("cacheId");
    // An absent or malformed cacheId is looked up as -1 rather than failing the read.
    int value = -1;
    if (!TryXmlStrToInt(cacheId, value)) value = -1;
    table->Definition = caches->FindByCacheId(value);
  }
}

void TXLSReadXLSX::ReadMergeCell(TCT_MergeCell& cell) {
  TXLSCellArea area;
  WbUtils::RefStrToCellArea(cell.ref, area);
  if (!area.IsValid()) return;
  // An end the reference leaves negative takes the value of the start. With Col1 and Row1 at 1 and
  // both ends at -1, the area becomes the single cell in column 1, row 1.
  if (area.Col2 < 0) area.Col2 = area.Col1;
  if (area.Row2 < 0) area.Row2 = area.Row1;
  FWorksheet->MergedCells()->Add(area);
}

void TXLSReadXLSX::ReadHyperlink(TCT_Hyperlink& link) {
  TWbHyperlink* h = FWorksheet->Hyperlinks()->Add();
  WbUtils::RefStrToCellArea(link.ref, h->Target);
  if (h->Target.Col2 < 0) h->Target.Col2 = h->Target.Col1;
  if (h->Target.Row2 < 0) h->Target.Row2 = h->Target.Row1;
  if (!link.r_id.empty()) {
    std::string target;
    // The id is a relation of the sheet's part, so the address has to be looked up through the
    // package; the element itself holds no URL.
    FFileData->Package().GetSheetRelTarget(FWorksheet->RelId, link.r_id, target);
    h->Kind = whkURL;
    h->SetAddress(target);
  } else {
    // A place in the workbook: it stays a location. As an address the writer
    // would make it a relationship to an outside target of that name.
    h->Kind = whkLocation;
  }
  // Kept for both kinds: a link to an outside target may also name a place inside it.
  h->Location = link.location;
  h->Display = link.display;
  h->Tooltip = link.tooltip;
}

// The printer settings an r:id names belong to the current sheet part.
void TXLSReadXLSX::ReadPageSetup(const TCT_PageSetup& source, TWbPageSetup& target) {
  XLSCopy::ReadPageSetup(source, target);
  if (!source.r_id.empty())
    if (std::unique_ptr<TStream> printer = FFileData->Package().GetPrinterSettingsStream(source.r_id))
      target.SetPrinterSettings(ReadBytes(*printer));
}

// Runs once the sheet's part is parsed and while the sheet is still open in the package. Elements
// guarded by WasRead leave the model's defaults in place when the file doesn't have them.
void TXLSReadXLSX::ReadWorksheetSettings(TCT_Worksheet& ws) {
  TWbDataWorksheet& sheet = *FWorksheet;
  const TWbPalette& palette = FManager->Palette();
  // One call per element, in the order of the schema; the dimension, the
  // columns, the rows, the merged cells and the hyperlinks came while the
  // part was read.
  if (ws.sheetPr->WasRead()) XLSCopy::ReadSheetPr(*ws.sheetPr, palette, sheet.SheetPr);
  if (ws.sheetViews->WasRead()) {
    // The sheet's existing views are cleared only when the file has the element, so that its views
    // replace them instead of following them.
    sheet.SheetViews().Clear();
    for (int i = 0; i < ws.sheetViews->sheetView.Count(); ++i)
      XLSCopy::ReadSheetView(*ws.sheetViews->sheetView[i], *sheet.SheetViews().Add());
  }
  XLSCopy::ReadSheetFormatPr(*ws.sheetFormatPr, sheet.SheetFormatPr);
  XLSCopy::ReadSheetCalcPr(*ws.sheetCalcPr, sheet.SheetCalcPr);
  XLSCopy::ReadSheetProtection(*ws.sheetProtection, sheet.SheetProtection);
  for (int i = 0; i < ws.protectedRanges->protectedRange.Count(); ++i)
    XLSCopy::ReadProtectedRange(*ws.protectedRanges->protectedRange[i], *sheet.ProtectedRanges.Add());
  XLSCopy::ReadScenarios(*ws.scenarios, sheet.Scenarios);
  // Filters and conditional formats refer to differential formats by index. The list was filled by
  // ReadDXFs, which is one more reason why the styles are read before the sheets.
  TWbDXFs& dxfs = sheet.StyleSheet()->DXFs();
  if (ws.autoFilter->WasRead()) XLSCopy::ReadAutoFilter(*ws.autoFilter, dxfs, sheet.ModelAutoFilter());
  if (ws.sortState->WasRead()) {
    if (!sheet.SortState) sheet.SortState = std::make_unique<TXLSSortState>();
    XLSCopy::ReadSortState(*ws.sortState, *sheet.SortState);
  }
  XLSCopy::ReadDataConsolidate(*ws.dataConsolidate, sheet.DataConsolidate);
  for (int i = 0; i < ws.customSheetViews->customSheetView.Count(); ++i) {
    TCT_CustomSheetView& source = *ws.customSheetViews->customSheetView[i];
    TWbCustomSheetView& view = *sheet.CustomSheetViews().Add();
    XLSCopy::ReadCustomSheetView(source, view);
    // Goes through the member function rather than XLSCopy so that the view's own printer settings
    // are fetched as well.
    if (source.pageSetup->WasRead()) ReadPageSetup(*source.pageSetup, view.PageSetup);
    if (source.autoFilter->WasRead()) {
      view.AutoFilter = std::make_unique<TXLSAutofilter>(nullptr, &sheet);
      XLSCopy::ReadAutoFilter(*source.autoFilter, dxfs, *view.AutoFilter);
    }
  }
  XLSCopy::ReadPhoneticPr(*ws.phoneticPr, sheet.PhoneticPr);
  for (int i = 0; i < ws.conditionalFormatting.Count(); ++i)
    XLSCopy::ReadConditionalFormatting(*ws.conditionalFormatting[i], palette, dxfs, *sheet.ConditionalFormats()->Add());
  XLSCopy::ReadDataValidations(*ws.dataValidations, *sheet.DataValidations());
  if (ws.printOptions->WasRead()) XLSCopy::ReadPrintOptions(*ws.printOptions, sheet.PrintOptions);
  if (ws.pageMargins->WasRead()) XLSCopy::ReadPageMargins(*ws.pageMargins, sheet.PageMargins);
  if (ws.pageSetup->WasRead()) ReadPageSetup(*ws.pageSetup, sheet.PageSetup);
  if (ws.headerFooter->WasRead()) XLSCopy::ReadHeaderFooter(*ws.headerFooter, sheet.HeaderFooter);
  XLSCopy::ReadBreaks(*ws.rowBreaks, sheet.RowBreaks);
  XLSCopy::ReadBreaks(*ws.colBreaks, sheet.ColBreaks);
  for (int i = 0; i < ws.customProperties->customPr.Count(); ++i)
    XLSCopy::ReadCustomProperty(*ws.customProperties->customPr[i], *sheet.CustomProperties.Add());
  for (int i = 0; i < ws.cellWatches->cellWatch.Count(); ++i) sheet.CellWatches.Add(ws.cellWatches->cellWatch[i]->r);
  for (int i = 0; i < ws.ignoredErrors->ignoredError.Count(); ++i)
    XLSCopy::ReadIgnoredError(*ws.ignoredErrors->ignoredError[i], *sheet.IgnoredErrors.Add());
  for (int i = 0; i < ws.smartTags->cellSmartTags.Count(); ++i)
    XLSCopy::ReadCellSmartTags(*ws.smartTags->cellSmartTags[i], *sheet.SmartTags.Add());
  for (int i = 0; i < ws.oleObjects->oleObject.Count(); ++i)
    XLSCopy::ReadOleObject(*ws.oleObjects->oleObject[i], *sheet.OleObjects.Add());
  XLSCopy::ReadKeptElements(ws.oleObjects->mc_AlternateContent, "mc:AlternateContent", sheet.OleObjectAlternates);
  for (int i = 0; i < ws.controls->control.Count(); ++i)
    XLSCopy::ReadControl(*ws.controls->control[i], *sheet.Controls.Add());
  XLSCopy::ReadKeptElements(ws.controls->mc_AlternateContent, "mc:AlternateContent", sheet.ControlAlternates);
  for (int i = 0; i < ws.webPublishItems->webPublishItem.Count(); ++i)
    XLSCopy::ReadWebPublishItem(*ws.webPublishItems->webPublishItem[i], *sheet.WebPublishItems.Add());

  // The elements that lead to kept parts: their ids are written back with
  // the parts, which keep the same ids.
  auto refs = std::make_unique<TXLSKeptSheetRefs>();
  if (ws.drawing->WasRead()) {
    // The id is kept whatever ReadDrawing finds, because it only copies images out; the drawing
    // part itself stays with the package.
    refs->Drawing = ws.drawing->r_id;
    ReadDrawing(ws.drawing->r_id);
  }
  // A true result means there is nothing to keep: the shapes are in the model, or the id leads
  // nowhere. Only a drawing left as read needs its id written back.
  if (ws.legacyDrawing->WasRead() && !ReadVmlDrawing(ws.legacyDrawing->r_id)) refs->LegacyDrawing = ws.legacyDrawing->r_id;
  if (ws.legacyDrawingHF->WasRead()) refs->LegacyDrawingHF = ws.legacyDrawingHF->r_id;
  if (ws.picture->WasRead()) refs->Picture = ws.picture->r_id;
  // ReadTable works the same way, so TableParts ends up holding only the tables the model didn't
  // take. ReadTableNames later goes by this list.
  for (int i = 0; i < ws.tableParts->tablePart.Count(); ++i)
    if (const std::string& id = ws.tableParts->tablePart[i]->r_id; !ReadTable(id)) refs->TableParts.push_back(id);
  // Left null when there is nothing to refer to; ReadTableNames skips such a sheet.
  if (!refs->Empty()) sheet.Tables = std::move(refs);
}

void TXLSReadXLSX::ReadTableNames() {
  // The table parts are kept as read; their names are all the model looks
  // at (to find a table by name). A part that does not parse has none.
  TWbDataWorksheets& sheets = FManager->Worksheets();
  for (int i = 0; i < sheets.Count(); ++i) {
    auto* refs = dynamic_cast<TXLSKeptSheetRefs*>(sheets.GetItems(i)->Tables.get());
    const TXLSSavedFileDataSheet* parts = FFileData->FindSheetParts(sheets.GetItems(i)->RelId);
    if (!refs) continue;
    // TableNames runs parallel to TableParts: each id below adds exactly one name, an empty one if
    // its part is absent or unreadable, so that an index means the same table in both lists.
    refs->TableNames.clear();
    for (const std::string& id : refs->TableParts) {
      std::string name;
      for (int t = 0; parts && t < parts->Tables.Count(); ++t) {
        const TXLSSavedFileData& part = *parts->Tables.GetItems(t);
        // Ids are compared without regard to case, and a saved part without bytes is passed over.
        // The first match decides, whether or not it parses.
        if (!part.Data || UUnicode::UpperCase(part.Id) != UUnicode::UpperCase(id)) continue;
        try {
          // A failure of the read is about this part from here.
          const std::string sheetPath = FFileData->Package().SheetPartPath(sheets.GetItems(i)->RelId);
          // The target is relative to the folder of the sheet's part. For
          // "xl/worksheets/sheet1.xml" the folder is "xl/worksheets/", and "../tables/table1.xml"
          // resolves to "xl/tables/table1.xml". In a path without a slash, rfind gives npos,
          // adding 1 wraps to 0, and the folder is empty.
          FFileData->Package().SetReadingPart(
              ResolvePartPath(std::string_view(sheetPath).substr(0, sheetPath.rfind('/') + 1), part.Target));
          TXbSimpleDOM dom;
          TPointerMemoryStream bytes;
          bytes.SetPointer(part.Data->Memory(), part.Data->GetSize());
          TXbStreamInput input(bytes);
          dom.Parse(input, FBudget.get());
          if (!dom.IsEmpty()) {
            const TXbDOMAttributes& a = dom.Root().GetItems(0)->Attributes();
            // The display name is preferred, as it is the one formulas use; the plain name stands
            // in when the attribute is absent.
            name = a.Find("displayName") ? a.GetValue("displayName") : a.GetValue("name");
          }
        } catch (const EXbOverBudget&) {
          // The read's own limits must stop it even here, so they are caught ahead of the general
          // handler, which merely leaves the name empty.
          throw;
        } catch (const EXbKeptTooDeep&) {
          throw;
        } catch (const std::exception&) {
          name.clear();
        }
        break;
      }
      refs->TableNames.push_back(name);
    }
  }
}

// The counterpart of ReadWorksheet for a sheet without cells: no callbacks are needed, and
// everything is copied after the parse. The same rule holds that parts named by id are fetched
// before CloseSheet.
void TXLSReadXLSX::ReadChartsheet(const std::string& id) {
  TOPC_XLSX& package = FFileData->Package();
  std::unique_ptr<TStream> stream = package.OpenChartsheet(id);
  if (!stream) throw Exception("Can not find chartsheet in OPC");
  try {
    std::unique_ptr<TXPGDocXLSX> doc = NewDoc();
    {
      TXbStreamInput input(*stream);
      doc->LoadFromStream(input);
    }
    TCT_Chartsheet& cs = *doc->Root().chartsheet;
    TWbDataWorksheet& sheet = *FWorksheet;
    if (cs.sheetPr->WasRead()) XLSCopy::ReadChartsheetPr(*cs.sheetPr, FManager->Palette(), sheet.SheetPr);
    if (cs.sheetViews->WasRead()) {
      sheet.SheetViews().Clear();
      for (int i = 0; i < cs.sheetViews->sheetView.Count(); ++i)
        XLSCopy::ReadChartsheetView(*cs.sheetViews->sheetView[i], *sheet.SheetViews().Add());
    }
    XLSCopy::ReadChartsheetProtection(*cs.sheetProtection, sheet.SheetProtection);
    if (cs.pageMargins->WasRead()) XLSCopy::ReadPageMargins(*cs.pageMargins, sheet.PageMargins);
    if (cs.headerFooter->WasRead()) XLSCopy::ReadHeaderFooter(*cs.headerFooter, sheet.HeaderFooter);
    for (int i = 0; i < cs.webPublishItems->webPublishItem.Count(); ++i)
      XLSCopy::ReadWebPublishItem(*cs.webPublishItems->webPublishItem[i], *sheet.WebPublishItems.Add());
    // Of the page setup only the printer settings are kept, which the
    // writer gives the chart sheet back.
    if (cs.pageSetup->WasRead() && !cs.pageSetup->r_id.empty())
      if (std::unique_ptr<TStream> printer = package.GetPrinterSettingsStream(cs.pageSetup->r_id))
        sheet.PageSetup.SetPrinterSettings(ReadBytes(*printer));
    auto refs = std::make_unique<TXLSKeptSheetRefs>();
    if (cs.drawing->WasRead()) {
      refs->Drawing = cs.drawing->r_id;
      ReadDrawing(cs.drawing->r_id);
    }
    // As for a worksheet, the id is kept only if the drawing wasn't taken into the model.
    if (cs.legacyDrawing->WasRead() && !ReadVmlDrawing(cs.legacyDrawing->r_id)) refs->LegacyDrawing = cs.legacyDrawing->r_id;
    if (!refs->Empty()) sheet.Tables = std::move(refs);
  } catch (...) {
    stream.reset();
    package.CloseSheet();
    throw;
  }
  stream.reset();
  package.CloseSheet();
}

// ---------------------------------------------------------------------------
// Drawings

void TXLSReadXLSX::ReadDrawing(const std::string& id) {
  // Copies the images of one drawing into the model's graphics. It needs the sheet open, because
  // the id is looked up among the current sheet's relations.
  TOPC_XLSX& package = FFileData->Package();
  TOPCItem* item = package.CurrentSheet ? package.CurrentSheet->FindChildById(id) : nullptr;
  // A drawing element that names no drawing part leads nowhere.
  // One the archive lacks stays a kept part, which is told when it is left out.
  if (!item || item->RelType != OPCRel::Drawing || item->IsExternal() ||
      package.Archive()->FindFile(item->GetPath()) < 0)
    return;
  // The drawing part and its images stay kept as read; the graphics get a
  // copy of each image the drawing holds in the package.
  std::unique_ptr<TStream> stream = package.OpenDrawing(id);
  // The drawing was opened to make it the package's current one, which the image calls below rely
  // on. Its content isn't read here, so the stream can go at once.
  stream.reset();
  try {
    std::vector<std::string> ids;
    package.GetImageIds(ids);
    for (const std::string& imageId : ids) {
      TOPCItem* image = item->FindChildById(imageId);
      if (!image || image->IsExternal() || package.Archive()->FindFile(image->GetPath()) < 0) continue;
      std::string target;
      std::vector<uint8_t> data;
      // Tells an image that was read but is empty from one that couldn't be read; the size of data
      // alone wouldn't.
      bool read = false;
      try {
        if (std::unique_ptr<TStream> bytes = package.GetImageStream(imageId, target)) {
          data = ReadByteVector(*bytes);
          read = true;
          // Notes that ReadByteVector has already taken these bytes from the budget.
          image->Charged = true;
        }
      } catch (const EXbOverBudget&) {
        throw;
      } catch (const std::exception&) {
        // Bytes that can not be read stay with the kept part, which tells it.
      }
      // Fetching the image was only for the copy. It is handed back to the kept parts before the
      // test below, so an image that couldn't be read stays with them as well.
      image->Consumed = false;
      if (!read) continue;
      TWbImage& taken = *FManager->Graphics().Add();
      // A dot counts only after the last slash. "../media/image1.png" gives "png", while in
      // "../media.d/image1" the dot at 8 lies before the slash at 10 and no extension is set.
      const std::size_t slash = target.rfind('/');
      const std::size_t dot = target.rfind('.');
      if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) taken.Extension = target.substr(dot + 1);
      taken.Data = std::move(data);
      taken.ImageRelId = imageId;
      taken.SheetRelId = FWorksheet->RelId;
      taken.Target = target;
    }
  } catch (...) {
    // The drawing is marked unread and closed on the way out of a failure too, so that it doesn't
    // remain the package's current one.
    item->Consumed = false;
    package.CloseDrawing();
    throw;
  }
  item->Consumed = false;
  package.CloseDrawing();
}

// ---------------------------------------------------------------------------
// VML drawing and comments

bool TXLSReadXLSX::ReadVmlDrawing(const std::string& id) {
  // Returns whether the sheet is done with the drawing: true when its tree is now in
  // FWorksheet->VmlDrawing or the id names no VML part, false when the part has to stay as read.
  TOPC_XLSX& package = FFileData->Package();
  TOPCItem* item = package.CurrentSheet ? package.CurrentSheet->FindChildById(id) : nullptr;
  // A legacyDrawing that names no part leads nowhere; nothing is kept for it.
  if (!item || item->RelType != OPCRel::VmlDrawing) return true;
  std::unique_ptr<TStream> stream = package.GetVmlDrawingStream(id);
  TXbSimpleDOM& dom = FWorksheet->VmlDrawing;
  // Parts of its own (pictures of a shape's fill) would be lost with a
  // drawing written anew; such a drawing and its comments stay as read.
  bool kept = item->ChildCount() > 0;
  if (!kept) {
    try {
      TXbStreamInput input(*stream);
      dom.Parse(input, FBudget.get());
      FFileData->KeepWritable(dom, "VML drawing " + id);
    } catch (const EXbOverBudget&) {
      // Running into a limit of the read ends it. Any other failure to parse only means that the
      // drawing is kept in its original form.
      throw;
    } catch (const EXbKeptTooDeep&) {
      throw;
    } catch (const std::exception&) {
      kept = true;
    }
  }
  if (kept) {
    // A failed parse may have left half a tree, which ReadComments must not find. Clearing it,
    // returning the part to the kept ones and setting FVmlKept belong together: they leave the
    // drawing and its comments to the package.
    dom.Clear();
    item->Consumed = false;
    FVmlKept = true;
  }
  return !kept;
}

namespace {
// A VML colour: "#rrggbb" (or "#rgb") in hexadecimal, else a decimal number;
// any other text (a colour name) gives the note colour.
uint32_t VmlColor(std::string_view text) {
  constexpr uint32_t note = 0xFFFFE1;
  // Only the text before the first space counts: "#ffffe1 [80]" is read as "#ffffe1".
  const std::size_t space = text.find(' ');
  if (space != std::string_view::npos) text = text.substr(0, space);
  if (text.empty() || text.front() != '#') {
    int64_t number = 0;
    // The low 24 bits of the number are the colour. Negative numbers and text that isn't a number
    // fall back to the note colour.
    return TryXmlStrToInt(text, number) && number >= 0 ? static_cast<uint32_t>(number) & 0xFFFFFF : note;
  }
  text.remove_prefix(1);
  // Eight hexadecimal digits fill the 32 bits of value; more would push the first ones out
  // unnoticed.
  if (text.empty() || text.size() > 8) return note;
  uint32_t value = 0;
  for (const char c : text) {
    int digit;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    else return note;
    value = value << 4 | static_cast<uint32_t>(digit);
  }
  // Three digits are each doubled. "#1a3" is 0x1a3: 1 gives 0x110000, a gives 0xaa00 and 3 gives
  // 0x33, together 0x11aa33.
  if (text.size() == 3)
    value = (value >> 8 & 0xF) * 0x110000 + (value >> 4 & 0xF) * 0x1100 + (value & 0xF) * 0x11;
  // Of seven or eight digits the last six are the colour: "#80ffffe1" gives 0xffffe1.
  return value & 0xFFFFFF;
}

// Gives -1 both when the shape lacks the item and when its text is no number. ReadComments takes a
// negative column or row to mean that the shape belongs to no cell.
int VmlInt(const TXbDOMNode& shape, std::string_view localName) {
  const TXbDOMNode* node = TWbComment::ClientDataItem(shape, localName);
  int value = -1;
  if (!node || !TryXmlStrToInt(node->Text, value)) return -1;
  return value;
}
} // namespace

// Works in two steps: the comments part fills the list of texts, then the shapes of the sheet's
// VML tree are handed to the comments by cell. The sheet may be closed by now, as the part is
// found by the sheet's id.
void TXLSReadXLSX::ReadComments(const std::string& id) {
  std::unique_ptr<TStream> stream = FFileData->Package().GetSheetCommentsStream(id);
  TWbComments& comments = FWorksheet->Comments;
  if (stream) {
    std::unique_ptr<TXPGDocXLSX> doc = NewDoc();
    TCT_Comments& root = *doc->GetComments();
    std::vector<TWbFontRun> runs;
    root.commentList->OnReadComment = [&](TCT_Comment& source) {
      int col = 0, row = 0;
      // A comment whose reference names no cell is left out, without an error.
      if (!WbUtils::RefStrToColRow(source.ref, col, row)) return;
      TWbComment* comment = comments.Add(col, row);
      comment->Guid = source.guid;
      comment->Author = source.authorId;
      if (source.text->r.Count() == 0) {
        comment->Text = source.text->t;
      } else {
        // The runs vector is shared by all comments of the part; ReadRichText empties it first,
        // and the comment gets a copy.
        ReadRichText(*source.text, comment->Text, runs);
        comment->Runs = runs;
      }
    };
    {
      TXbStreamInput input(*stream);
      doc->LoadFromStream(input);
    }
    // The comments hold only the author's index, so the check has to wait until the author list is
    // complete. An index outside it raises an error, which ends the whole read.
    for (int i = 0; i < root.authors->author.Count(); ++i) comments.Authors.push_back(root.authors->author.GetItems(i));
    for (int i = 0; i < comments.Count(); ++i) {
      const int author = comments.GetItems(i)->Author;
      if (author < 0 || author >= static_cast<int>(comments.Authors.size())) RaiseListIndexError(author);
    }
  }
  // The shapes of the comments move from the drawing to their comments.
  TXbSimpleDOM& dom = FWorksheet->VmlDrawing;
  // Without a drawing there are no shapes to hand out, and the comments stay without one.
  if (dom.IsEmpty()) return;
  TXbDOMNode& xml = *dom.Root().GetItems(0);
  // A sheet may hold a note in every cell of its range: each shape finds its
  // comment by its cell at once, and the shapes that stay are put back in
  // order in one pass.
  std::unordered_map<int64_t, TWbComment*> byCell;
  // Row in the high half, column in the low: column 2 of row 3 gives 3 * 2^32 + 2. The unsigned
  // cast keeps a negative column from spreading its sign bits over the row.
  const auto cellKey = [](int col, int row) { return (static_cast<int64_t>(row) << 32) | static_cast<uint32_t>(col); };
  for (int c = 0; c < comments.Count(); ++c) {
    TWbComment* comment = comments.GetItems(c);
    // If two comments name the same cell, emplace keeps the first, and that one gets the shape.
    byCell.emplace(cellKey(comment->Col, comment->Row), comment);
  }
  for (std::unique_ptr<TXbDOMNode>& shape : xml.ExtractAll()) {
    TWbComment* comment = nullptr;
    if (TWbComment::IsLocal(*shape, "shape")) {
      const int col = VmlInt(*shape, "Column");
      const int row = VmlInt(*shape, "Row");
      const auto found = col >= 0 && row >= 0 ? byCell.find(cellKey(col, row)) : byCell.end();
      if (found != byCell.end()) comment = found->second;
    }
    // The nodes that stay are put back in their old order: those that aren't shapes, shapes
    // without a comment at their cell, and a further shape for a comment that already has one.
    if (!comment || comment->Shape) {
      xml.Add(std::move(shape));
      continue;
    }
    if (const TXbDOMAttribute* fill = shape->Attributes().Find("fillcolor")) comment->FillColor = VmlColor(fill->Value);
    const TXbDOMNode* anchor = TWbComment::ClientDataItem(*shape, "Anchor");
    comment->SetAnchorText(anchor ? std::string_view(anchor->Text) : std::string_view());
    // Moved last: colour and anchor are read through shape, which is null after the move.
    comment->Shape = std::move(shape);
  }
}

// ---------------------------------------------------------------------------
// Tables

bool TXLSReadXLSX::ReadTable(const std::string& id) {
  // Returns true when nothing of the table has to be kept as a raw part: it is in TableItems, or
  // the id names no table. On false the caller notes the id.
  TOPC_XLSX& package = FFileData->Package();
  TOPCItem* item = package.CurrentSheet ? package.CurrentSheet->FindChildById(id) : nullptr;
  // A tablePart that names no table leads nowhere; nothing is kept for it.
  if (!item || item->RelType != OPCRel::Table) return true;
  std::unique_ptr<TStream> stream = package.OpenTable(id);
  bool kept = false;
  // The model has room for a query table beside the table, but for no other kind of child. One
  // child of another kind keeps the whole table as read.
  for (int i = 0; i < item->ChildCount(); ++i) kept = kept || item->Childs(i)->RelType != OPCRel::QueryTable;
  try {
    if (!kept) {
      // Shared because the table taken into the model holds on to the document its schema element
      // came from.
      std::shared_ptr<TXPGDocXLSX> doc = NewDoc();
      try {
        TXbStreamInput input(*stream);
        doc->LoadFromStream(input);
      } catch (const std::exception&) {
        kept = true;
      }
      if (!kept && doc->Root().table->WasRead()) {
        auto table = std::make_unique<TXLSTable>(doc, std::make_unique<TCT_Table>(doc.get()));
        // The parsed element moves into the table by exchange with the fresh one made for it, so
        // that the document's root isn't left without a table element.
        std::swap(table->Element, doc->Root().table);
        // The query table is looked up as belonging to the currently open table, hence before
        // CloseTable.
        if (std::unique_ptr<TStream> query = package.GetQueryTableStream()) {
          TXbStreamInput input(*query);
          table->QueryTable.Parse(input, FBudget.get());
          FFileData->KeepWritable(table->QueryTable, "query table of table " + id);
        }
        FWorksheet->TableItems.Items.push_back(std::move(table));
      } else {
        kept = true;
      }
    }
  } catch (...) {
    package.CloseTable();
    throw;
  }
  // Hands the part back to those the package keeps. It goes with the false result below: the id is
  // then written back and must find its part.
  if (kept) item->Consumed = false;
  package.CloseTable();
  return !kept;
}
