#include "XLSReadXLSX.h"

#include "UException.h"
#include "UUnicode.h"
#include "WbDataSST.h"
#include "WbDataStyleSheet.h"
#include "WbFileData.h"
#include "XLSCellMMU.h"
#include "XPGDocXLSX.h"
#include "XPGSchema.h"
#include "XLSXmlValues.h"
#include "XbStreamAdapters.h"

namespace {
TWbCellPos CellPos(const std::string& text) {
  TWbCellPos pos;
  int col, row;
  if (!text.empty() && WbUtils::RefStrToColRow(text, col, row)) {
    pos.Col = col;
    pos.Row = row;
  }
  return pos;
}

void JoinSqref(const TStringXbList& list, TCellAreas& target) {
  std::string text;
  XPGValue::JoinStringList(list, text);
  // A new selection holds A1 already; the file's list replaces it.
  target.Clear();
  target.SetText(text);
}

void ReadPageMargins(const TCT_PageMargins& m, TWbPageMargins& t) {
  t.Left = m.left;
  t.Right = m.right;
  t.Top = m.top;
  t.Bottom = m.bottom;
  t.Header = m.header;
  t.Footer = m.footer;
}

void ReadHeaderFooter(const TCT_HeaderFooter& h, TWbHeaderFooter& t) {
  t.DifferentOddEven = h.differentOddEven;
  t.DifferentFirst = h.differentFirst;
  t.ScaleWithDoc = h.scaleWithDoc;
  t.AlignWithMargins = h.alignWithMargins;
  t.OddHeader = h.oddHeader;
  t.OddFooter = h.oddFooter;
  t.EvenHeader = h.evenHeader;
  t.EvenFooter = h.evenFooter;
  t.FirstHeader = h.firstHeader;
  t.FirstFooter = h.firstFooter;
}

void ReadBreaks(const TCT_PageBreak& source, TWbPageBreaks& target) {
  for (int i = 0; i < source.brk.Count(); ++i) {
    const TCT_Break& b = *source.brk[i];
    TWbBreak* t = target.Add();
    t->Id = static_cast<uint32_t>(b.id);
    t->Min = static_cast<uint32_t>(b.min);
    t->Max = static_cast<uint32_t>(b.max);
    t->Man = b.man;
    t->Pt = b.pt;
  }
}

void ReadPane(const TCT_Pane& p, TWbPane& t) {
  t.Present = true;
  t.XSplit = p.xSplit;
  t.YSplit = p.ySplit;
  t.TopLeftCell = CellPos(p.topLeftCell);
  t.ActivePane = p.activePane;
  t.State = p.state;
}

void ReadSelection(const TCT_Selection& s, TWbSelection& t) {
  t.Pane = s.pane;
  t.ActiveCell = CellPos(s.activeCell);
  t.ActiveCellId = s.activeCellId;
  if (s.sqref.Count() > 0) JoinSqref(s.sqref, t.Sqref);
}

void ReadPrintOptions(const TCT_PrintOptions& po, TWbPrintOptions& t) {
  t.HorizontalCentered = po.horizontalCentered;
  t.VerticalCentered = po.verticalCentered;
  t.Headings = po.headings;
  t.GridLines = po.gridLines;
  t.GridLinesSet = po.gridLinesSet;
}

void ReadPivotSelection(const TCT_PivotSelection& s, TWbPivotSelection& t) {
  t.Pane = s.pane;
  t.ShowHeader = s.showHeader;
  t.Label = s.label;
  t.Data = s.data;
  t.Extendable = s.extendable;
  t.Axis = s.axis;
  t.Dimension = static_cast<uint32_t>(s.dimension);
  t.Start = static_cast<uint32_t>(s.start);
  t.Min = static_cast<uint32_t>(s.min);
  t.Max = static_cast<uint32_t>(s.max);
  t.ActiveRow = static_cast<uint32_t>(s.activeRow);
  t.ActiveCol = static_cast<uint32_t>(s.activeCol);
  t.PreviousRow = static_cast<uint32_t>(s.previousRow);
  t.PreviousCol = static_cast<uint32_t>(s.previousCol);
  t.Click = static_cast<uint32_t>(s.click);
  t.RelId = s.r_id;
  const TCT_PivotArea& a = *s.pivotArea;
  TWbPivotArea& m = t.PivotArea;
  m.Field = a.field;
  m.FieldSet = a.WasRead();
  m.Type = a.type;
  m.DataOnly = a.dataOnly;
  m.LabelOnly = a.labelOnly;
  m.GrandRow = a.grandRow;
  m.GrandCol = a.grandCol;
  m.CacheIndex = a.cacheIndex;
  m.Outline = a.outline;
  WbUtils::RefStrToCellArea(a.offset, m.Offset);
  m.CollapsedLevelsAreSubtotals = a.collapsedLevelsAreSubtotals;
  m.Axis = a.axis;
  m.FieldPosition = static_cast<uint32_t>(a.fieldPosition);
  for (int i = 0; i < a.references->reference.Count(); ++i) {
    const TCT_PivotAreaReference& r = *a.references->reference[i];
    TWbPivotAreaReference& tr = *m.References.Add();
    tr.Field = static_cast<uint32_t>(r.field);
    tr.FieldSet = r.WasRead();
    tr.Selected = r.selected;
    tr.ByPosition = r.byPosition;
    tr.Relative = r.relative;
    tr.DefaultSubtotal = r.defaultSubtotal;
    tr.SumSubtotal = r.sumSubtotal;
    tr.CountASubtotal = r.countASubtotal;
    tr.AvgSubtotal = r.avgSubtotal;
    tr.MaxSubtotal = r.maxSubtotal;
    tr.MinSubtotal = r.minSubtotal;
    tr.ProductSubtotal = r.productSubtotal;
    tr.CountSubtotal = r.countSubtotal;
    tr.StdDevSubtotal = r.stdDevSubtotal;
    tr.StdDevPSubtotal = r.stdDevPSubtotal;
    tr.VarSubtotal = r.varSubtotal;
    tr.VarPSubtotal = r.varPSubtotal;
    for (int x = 0; x < r.x.Count(); ++x) tr.Values.push_back(static_cast<uint32_t>(r.x[x]->v));
  }
}

void ReadCfvo(const TCT_Cfvo& c, TWbCfvo& t) {
  t.Type = c.type;
  t.Val = c.val;
  t.Gte = c.gte;
}

// The read element moves into a holder that keeps the read document alive;
// a fresh object takes its place in the document.
template <class T>
std::unique_ptr<TObject> KeepElement(const std::shared_ptr<TXPGDocXLSX>& doc, std::unique_ptr<T>& element) {
  auto kept = std::make_unique<TXLSKeptElement<T>>(doc, std::make_unique<T>(doc.get()));
  std::swap(kept->Element, element);
  return kept;
}
} // namespace

// ---------------------------------------------------------------------------

TXLSSharedFormula* TXLSSharedFormulaList::Add(int si) {
  if (si < 0 || si > 0xFFFFF) RaiseListIndexError(si);
  if (si >= Count()) FItems.resize(static_cast<size_t>(si) + 1);
  FItems[static_cast<size_t>(si)] = std::make_unique<TXLSSharedFormula>();
  return FItems[static_cast<size_t>(si)].get();
}

TXLSSharedFormula* TXLSSharedFormulaList::GetItems(int si) const {
  if (si < 0 || si >= Count()) return nullptr;
  return FItems[static_cast<size_t>(si)].get();
}

// ---------------------------------------------------------------------------

TXLSReadXLSX::TXLSReadXLSX(TWbManager* manager, TXLSFormulaHandler* formulaHandler) : FManager(manager) {
  (void)formulaHandler;
}

TXLSReadXLSX::~TXLSReadXLSX() = default;

void TXLSReadXLSX::XmlError(TXbPErrors& sender) {
  // A value left out because it could not be written back is worth telling;
  // the other read problems are not (code 2001 is ignored by default).
  const int code = sender.Kind == TXbPErrors::UnwritableValue ? 2003 : 2001;
  if (TXLSErrorManager* errors = FManager->Errors()) errors->Warning(sender.Message, code);
}

std::unique_ptr<TXPGDocXLSX> TXLSReadXLSX::NewDoc() {
  auto doc = std::make_unique<TXPGDocXLSX>();
  doc->Errors().SetOnError([this](TXbPErrors& sender) { XmlError(sender); });
  return doc;
}

void TXLSReadXLSX::Read(TStream& stream) {
  FFileData = dynamic_cast<TWbFileData*>(FManager->FileData());
  if (!FFileData) throw Exception("The workbook has no XLSX package data");
  FFileData->Warnings = FManager->Errors();
  try {
    FFileData->BeginRead(stream);
    ReadStyles();
    ReadSST();
    ReadConnections();
    ReadWorkbook();
    ReadSheets();
    FFileData->KeepUnreadParts();
    FFileData->Package().Close();
  } catch (...) {
    // Nothing of the half-read package stays: the archive is closed and the
    // parts taken so far are freed; the error goes on unchanged.
    FSharedFormulas.Clear();
    FArrayAreas.clear();
    FWorksheet = nullptr;
    try {
      FFileData->Package().Close();
    } catch (...) {
    }
    FFileData->Clear();
    throw;
  }
  FSharedFormulas.Clear();
  FArrayAreas.clear();
  FWorksheet = nullptr;
}

void TXLSReadXLSX::ReadConnections() {
  // The connections part is not held by the model: it is carried over as read.
}

// ---------------------------------------------------------------------------
// The workbook part

void TXLSReadXLSX::ReadDefinedName(TCT_DefinedName& n) {
  TWbDefinedName* name = FManager->Workbook().DefinedNames().Add(n.name, n.localSheetId);
  name->SetContent(n.formula);
  name->Comment = n.comment;
  name->CustomMenu = n.customMenu;
  name->Description = n.description;
  name->Help = n.help;
  name->StatusBar = n.statusBar;
  name->LocalSheetId = n.localSheetId;
  name->FunctionGroupId = static_cast<uint32_t>(n.functionGroupId);
  name->ShortcutKey = n.shortcutKey;
  name->Hidden = n.hidden;
  name->Function = n.function;
  name->VbProcedure = n.vbProcedure;
  name->Xlm = n.xlm;
  name->PublishToServer = n.publishToServer;
  name->WorkbookParameter = n.workbookParameter;
}

void TXLSReadXLSX::ReadWorkbook() {
  TOPC_XLSX& package = FFileData->Package();
  std::unique_ptr<TStream> stream = package.GetWorkbookStream();
  if (!stream) return;
  std::unique_ptr<TXPGDocXLSX> doc = NewDoc();
  TCT_Workbook& root = *doc->GetWorkbook();
  root.definedNames->OnReadDefinedName = [this](TCT_DefinedName& n) { ReadDefinedName(n); };
  {
    TXbStreamInput input(*stream);
    doc->LoadFromStream(input);
  }
  stream.reset();
  TWbDataWorkbook& wb = FManager->Workbook();

  const TCT_FileVersion& fv = *root.fileVersion;
  if (!fv.appName.empty()) wb.FileVersion.SetAppName(fv.appName);
  if (!fv.lastEdited.empty()) wb.FileVersion.SetLastEdited(fv.lastEdited);
  if (!fv.lowestEdited.empty()) wb.FileVersion.SetLowestEdited(fv.lowestEdited);
  if (!fv.rupBuild.empty()) wb.FileVersion.SetRupBuild(fv.rupBuild);
  if (!fv.codeName.empty()) wb.FileVersion.SetCodeName(fv.codeName);

  const TCT_FileSharing& fs = *root.fileSharing;
  wb.FileSharing.ReadOnlyRecommended = fs.readOnlyRecommended;
  wb.FileSharing.UserName = fs.userName;
  wb.FileSharing.ReservationPassword = static_cast<uint16_t>(fs.reservationPassword);

  const TCT_WorkbookPr& pr = *root.workbookPr;
  TWbWorkbookPr& wp = wb.WorkbookPr;
  wp.Date1904 = pr.date1904;
  wp.ShowObjects = pr.showObjects;
  wp.ShowBorderUnselectedTables = pr.showBorderUnselectedTables;
  wp.FilterPrivacy = pr.filterPrivacy;
  wp.PromptedSolutions = pr.promptedSolutions;
  wp.ShowInkAnnotation = pr.showInkAnnotation;
  wp.BackupFile = pr.backupFile;
  wp.SaveExternalLinkValues = pr.saveExternalLinkValues;
  wp.UpdateLinks = pr.updateLinks;
  wp.CodeName = pr.codeName;
  wp.HidePivotFieldList = pr.hidePivotFieldList;
  wp.ShowPivotChartFilter = pr.showPivotChartFilter;
  wp.AllowRefreshQuery = pr.allowRefreshQuery;
  wp.PublishItems = pr.publishItems;
  wp.CheckCompatibility = pr.checkCompatibility;
  wp.AutoCompressPictures = pr.autoCompressPictures;
  wp.RefreshAllConnections = pr.refreshAllConnections;
  wp.DefaultThemeVersion = static_cast<uint32_t>(pr.defaultThemeVersion);
  FDate1904 = pr.date1904;

  const TCT_WorkbookProtection& prot = *root.workbookProtection;
  wb.WorkbookProtection.WorkbookPassword = static_cast<uint16_t>(prot.workbookPassword);
  wb.WorkbookProtection.RevisionsPassword = static_cast<uint16_t>(prot.revisionsPassword);
  wb.WorkbookProtection.LockStructure = prot.lockStructure;
  wb.WorkbookProtection.LockWindows = prot.lockWindows;
  wb.WorkbookProtection.LockRevision = prot.lockRevision;

  if (root.bookViews->workbookView.Count() > 0) {
    wb.BookViews.Reset(false);
    for (int i = 0; i < root.bookViews->workbookView.Count(); ++i) {
      const TCT_BookView& t = *root.bookViews->workbookView[i];
      TWbBookView& v = *wb.BookViews.Add();
      v.Visibility = t.visibility;
      v.Minimized = t.minimized;
      v.ShowHorizontalScroll = t.showHorizontalScroll;
      v.ShowVerticalScroll = t.showVerticalScroll;
      v.ShowSheetTabs = t.showSheetTabs;
      v.XWindow = t.xWindow;
      v.YWindow = t.yWindow;
      v.WindowWidth = static_cast<uint32_t>(t.windowWidth);
      v.WindowHeight = static_cast<uint32_t>(t.windowHeight);
      v.TabRatio = static_cast<uint32_t>(t.tabRatio);
      v.FirstSheet = static_cast<uint32_t>(t.firstSheet);
      v.ActiveTab = static_cast<uint32_t>(t.activeTab);
      v.AutoFilterDateGrouping = t.autoFilterDateGrouping;
    }
  }

  wb.FunctionGroups.BuiltInGroupCount = static_cast<uint32_t>(root.functionGroups->builtInGroupCount);
  for (int i = 0; i < root.functionGroups->functionGroup.Count(); ++i)
    wb.FunctionGroups.Add(root.functionGroups->functionGroup[i]->name);

  const TCT_CalcPr& calc = *root.calcPr;
  TWbCalcPr& cp = wb.CalcPr;
  cp.CalcId = static_cast<uint32_t>(calc.calcId);
  cp.CalcMode = calc.calcMode;
  cp.FullCalcOnLoad = calc.fullCalcOnLoad;
  cp.RefMode = calc.refMode;
  cp.Iterate = calc.iterate;
  cp.IterateCount = static_cast<uint32_t>(calc.iterateCount);
  cp.IterateDelta = calc.iterateDelta;
  cp.FullPrecision = calc.fullPrecision;
  cp.CalcCompleted = calc.calcCompleted;
  cp.CalcOnSave = calc.calcOnSave;
  cp.ConcurrentCalc = calc.concurrentCalc;
  cp.ConcurrentManualCount = static_cast<uint32_t>(calc.concurrentManualCount);
  cp.ForceFullCalc = calc.forceFullCalc;

  if (!root.oleSize->ref.empty()) WbUtils::RefStrToCellArea(root.oleSize->ref, wb.OleSize);

  for (int i = 0; i < root.customWorkbookViews->customWorkbookView.Count(); ++i) {
    const TCT_CustomWorkbookView& t = *root.customWorkbookViews->customWorkbookView[i];
    TWbCustomWorkbookView& v = *wb.CustomWorkbookViews.Add();
    v.Name = t.name;
    v.Guid = t.guid;
    v.AutoUpdate = t.autoUpdate;
    v.MergeInterval = static_cast<uint32_t>(t.mergeInterval);
    v.ChangesSavedWin = t.changesSavedWin;
    v.OnlySync = t.onlySync;
    v.PersonalView = t.personalView;
    v.IncludePrintSettings = t.includePrintSettings;
    v.IncludeHiddenRowCol = t.includeHiddenRowCol;
    v.Maximized = t.maximized;
    v.Minimized = t.minimized;
    v.ShowHorizontalScroll = t.showHorizontalScroll;
    v.ShowVerticalScroll = t.showVerticalScroll;
    v.ShowSheetTabs = t.showSheetTabs;
    v.XWindow = t.xWindow;
    v.YWindow = t.yWindow;
    v.WindowWidth = static_cast<uint32_t>(t.windowWidth);
    v.WindowHeight = static_cast<uint32_t>(t.windowHeight);
    v.TabRatio = static_cast<uint32_t>(t.tabRatio);
    v.ActiveSheetId = static_cast<uint32_t>(t.activeSheetId);
    v.ShowFormulaBar = t.showFormulaBar;
    v.ShowStatusbar = t.showStatusbar;
    v.ShowComments = t.showComments;
    v.ShowObjects = t.showObjects;
  }

  // Pivot caches: each definition kept as a tree, its records as bytes.
  if (auto* caches = dynamic_cast<TXLSPivotCacheDefinitions*>(wb.PivotCaches())) {
    for (int i = 0; i < root.pivotCaches->pivotCache.Count(); ++i) {
      const TCT_PivotCache& c = *root.pivotCaches->pivotCache[i];
      TXLSPivotCacheDefinition* def = caches->Add();
      def->CacheId = c.cacheId;
      std::unique_ptr<TStream> part = package.GetPivotCacheDefinitionStream(c.r_id);
      if (!part) continue;
      {
        TXbStreamInput input(*part);
        def->Dom->Parse(input);
      }
      FFileData->KeepWritable(*def->Dom, "pivot cache definition " + c.r_id);
      if (def->Dom->IsEmpty()) continue;
      const std::string recordsId = def->Dom->Root().GetItems(0)->Attributes().GetValue("r:id");
      if (recordsId.empty()) continue;
      if (std::unique_ptr<TStream> records = package.GetPivotCacheRecordsStream(c.r_id, recordsId))
        def->Records->Stream->CopyFrom(*records, 0);
    }
  }

  wb.SmartTagPr.Embed = root.smartTagPr->embed;
  wb.SmartTagPr.Show = root.smartTagPr->show;
  for (int i = 0; i < root.smartTagTypes->smartTagType.Count(); ++i) {
    const TCT_SmartTagType& t = *root.smartTagTypes->smartTagType[i];
    TWbSmartTagType& s = *wb.SmartTagTypes.Add();
    s.NamespaceUri = t.namespaceUri;
    s.Name = t.name;
    s.Url = t.url;
  }
  const TCT_WebPublishing& web = *root.webPublishing;
  TWbWebPublishing& wpub = wb.WebPublishing;
  wpub.Css = web.css;
  wpub.Thicket = web.thicket;
  wpub.LongFileNames = web.longFileNames;
  wpub.Vml = web.vml;
  wpub.AllowPng = web.allowPng;
  wpub.TargetScreenSize = web.targetScreenSize;
  wpub.Dpi = static_cast<uint32_t>(web.dpi);
  wpub.CodePage = static_cast<uint32_t>(web.codePage);
  for (int i = 0; i < root.fileRecoveryPr.Count(); ++i) {
    const TCT_FileRecoveryPr& t = *root.fileRecoveryPr[i];
    TWbFileRecoveryPr& f = *wb.FileRecoveryPrs.Add();
    f.AutoRecover = t.autoRecover;
    f.CrashSave = t.crashSave;
    f.DataExtractLoad = t.dataExtractLoad;
    f.RepairLoad = t.repairLoad;
  }
  for (int i = 0; i < root.webPublishObjects->webPublishObject.Count(); ++i) {
    const TCT_WebPublishObject& t = *root.webPublishObjects->webPublishObject[i];
    TWbWebPublishObject& o = *wb.WebPublishObjects.Add();
    o.Id = static_cast<uint32_t>(t.id);
    o.DivId = t.divId;
    o.SourceObject = t.sourceObject;
    o.DestinationFile = t.destinationFile;
    o.Title = t.title;
    o.AutoRepublish = t.autoRepublish;
  }

  for (int i = 0; i < root.sheets->sheet.Count(); ++i) {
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
  const int first = sheets.Count();
  // Refused whole before any sheet is made: a small file may name very many.
  TWbDataWorksheets::CheckSheetCount(static_cast<int64_t>(first) + wb.Sheets.Count());
  for (int i = 0; i < wb.Sheets.Count(); ++i) {
    const TWbSheet& entry = *wb.Sheets.GetItems(i);
    TWbDataWorksheet* sheet = sheets.Add(entry.SheetId);
    sheet->SetName(entry.Name);
    sheet->State = entry.State;
    sheet->RelId = entry.RelId;
  }
  TOPC_XLSX& package = FFileData->Package();
  for (int i = first; i < sheets.Count(); ++i) {
    FWorksheet = sheets.GetItems(i);
    FFileData->AddSheetId(FWorksheet->RelId);
    FWorksheet->IsChartsheet = package.IsChartsheet(FWorksheet->RelId);
    if (FWorksheet->IsChartsheet) ReadChartsheet(FWorksheet->RelId);
    else ReadWorksheet(FWorksheet->RelId);
  }
  FWorksheet = nullptr;
  wb.Sheets.Clear();
}

void TXLSReadXLSX::ReadWorksheet(const std::string& id) {
  FSharedFormulas.Clear();
  FArrayAreas.clear();
  FNextCol = 0;
  FRow = -1;
  FNextRow = 0;
  TOPC_XLSX& package = FFileData->Package();
  std::unique_ptr<TStream> stream = package.OpenWorksheet(id);
  if (!stream) throw Exception("Can not find worksheet in OPC");
  try {
    // Shared: the elements the sheet keeps as read hold the document.
    std::shared_ptr<TXPGDocXLSX> doc = NewDoc();
    TCT_Worksheet& ws = *doc->GetWorksheet();
    doc->OnReadCol = [this](TCT_Col& col) { ReadCol(col); };
    ws.sheetData->OnReadRow = [this](TCT_Row& row) { ReadRow(row); };
    ws.sheetData->row->OnReadCell = [this](TCT_Cell& cell) { ReadCell(cell); };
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
    ReadWorksheetSettings(ws, doc);
    ReadPivotTables();
  } catch (...) {
    stream.reset();
    package.CloseSheet();
    throw;
  }
  stream.reset();
  package.CloseSheet();
}

void TXLSReadXLSX::ReadPivotTables() {
  auto* tables = dynamic_cast<TXLSPivotTables*>(FWorksheet->PivotTables());
  auto* caches = dynamic_cast<TXLSPivotCacheDefinitions*>(FManager->Workbook().PivotCaches());
  if (!tables) return;
  TOPC_XLSX& package = FFileData->Package();
  std::vector<std::string> ids;
  if (!package.GetPivotTableIds(ids)) return;
  for (const std::string& id : ids) {
    TXLSPivotTable* table = tables->Add();
    std::unique_ptr<TStream> part = package.GetPivotTableStream(id);
    if (!part) continue;
    TXbStreamInput input(*part);
    table->Dom->Parse(input);
    FFileData->KeepWritable(*table->Dom, "pivot table " + id);
    if (table->Dom->IsEmpty() || !caches) continue;
    const std::string cacheId = table->Dom->Root().GetItems(0)->Attributes().GetValue("cacheId");
    int value = -1;
    if (!TryXmlStrToInt(cacheId, value)) value = -1;
    table->Definition = caches->FindByCacheId(value);
  }
}

void TXLSReadXLSX::ReadMergeCell(TCT_MergeCell& cell) {
  TXLSCellArea area;
  WbUtils::RefStrToCellArea(cell.ref, area);
  if (!area.IsValid()) return;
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
    FFileData->Package().GetSheetRelTarget(FWorksheet->RelId, link.r_id, target);
    h->Kind = 1;
    h->SetAddress(target);
  } else {
    // A place in the workbook: it stays a location. As an address the writer
    // would make it a relationship to an outside target of that name.
    h->Kind = 4;
  }
  h->Location = link.location;
  h->Display = link.display;
  h->Tooltip = link.tooltip;
}

void TXLSReadXLSX::ReadWorksheetSettings(TCT_Worksheet& ws, const std::shared_ptr<TXPGDocXLSX>& doc) {
  TWbDataWorksheet& sheet = *FWorksheet;
  const TWbPalette& palette = FManager->Palette();
  if (ws.sheetPr->WasRead()) {
    const TCT_SheetPr& p = *ws.sheetPr;
    TWbSheetPr& sp = sheet.SheetPr;
    sp.SyncHorizontal = p.syncHorizontal;
    sp.SyncVertical = p.syncVertical;
    WbUtils::RefStrToCellArea(p.syncRef, sp.SyncRef);
    sp.TransitionEvaluation = p.transitionEvaluation;
    sp.TransitionEntry = p.transitionEntry;
    sp.Published = p.published;
    sp.CodeName = p.codeName;
    sp.FilterMode = p.filterMode;
    sp.EnableFormatConditionsCalculation = p.enableFormatConditionsCalculation;
    if (p.tabColor->WasRead()) sp.TabColor = ReadColor(*p.tabColor, palette);
    if (p.outlinePr->WasRead()) {
      sp.OutlinePr.ApplyStyles = p.outlinePr->applyStyles;
      sp.OutlinePr.SummaryBelow = p.outlinePr->summaryBelow;
      sp.OutlinePr.SummaryRight = p.outlinePr->summaryRight;
      sp.OutlinePr.ShowOutlineSymbols = p.outlinePr->showOutlineSymbols;
    }
    if (p.pageSetUpPr->WasRead()) {
      sp.PageSetUpPr.AutoPageBreaks = p.pageSetUpPr->autoPageBreaks;
      sp.PageSetUpPr.FitToPage = p.pageSetUpPr->fitToPage;
    }
  }

  if (ws.sheetViews->WasRead()) {
    sheet.SheetViews().Clear();
    for (int v = 0; v < ws.sheetViews->sheetView.Count(); ++v) {
      const TCT_SheetView& t = *ws.sheetViews->sheetView[v];
      TWbSheetView& m = *sheet.SheetViews().Add();
      m.WindowProtection = t.windowProtection;
      m.ShowFormulas = t.showFormulas;
      m.ShowGridLines = t.showGridLines;
      m.ShowRowColHeaders = t.showRowColHeaders;
      m.ShowZeros = t.showZeros;
      m.RightToLeft = t.rightToLeft;
      m.TabSelected = t.tabSelected;
      m.ShowRuler = t.showRuler;
      m.ShowOutlineSymbols = t.showOutlineSymbols;
      m.DefaultGridColor = t.defaultGridColor;
      m.ShowWhiteSpace = t.showWhiteSpace;
      m.View = t.view;
      m.TopLeftCell = CellPos(t.topLeftCell);
      m.ColorId = static_cast<uint32_t>(t.colorId);
      m.ZoomScale = static_cast<uint32_t>(t.zoomScale);
      m.ZoomScaleNormal = static_cast<uint32_t>(t.zoomScaleNormal);
      m.ZoomScaleSheetLayoutView = static_cast<uint32_t>(t.zoomScaleSheetLayoutView);
      m.ZoomScalePageLayoutView = static_cast<uint32_t>(t.zoomScalePageLayoutView);
      m.WorkbookViewId = static_cast<uint32_t>(t.workbookViewId);
      if (t.pane->WasRead()) ReadPane(*t.pane, m.Pane);
      for (int s = 0; s < t.selection.Count(); ++s) ReadSelection(*t.selection[s], *m.Selections.Add());
      for (int s = 0; s < t.pivotSelection.Count(); ++s)
        ReadPivotSelection(*t.pivotSelection[s], *m.PivotSelections.Add());
    }
  }

  const TCT_SheetFormatPr& f = *ws.sheetFormatPr;
  TWbSheetFormatPr& fp = sheet.SheetFormatPr;
  fp.BaseColWidth = f.baseColWidth;
  fp.DefaultColWidth = f.defaultColWidth;
  fp.DefaultRowHeight = f.defaultRowHeight;
  fp.CustomHeight = f.customHeight;
  fp.ZeroHeight = f.zeroHeight;
  fp.ThickTop = f.thickTop;
  fp.ThickBottom = f.thickBottom;
  fp.OutlineLevelRow = f.outlineLevelRow;
  fp.OutlineLevelCol = f.outlineLevelCol;

  sheet.SheetCalcPr.FullCalcOnLoad = ws.sheetCalcPr->fullCalcOnLoad;

  const TCT_SheetProtection& p = *ws.sheetProtection;
  TWbSheetProtection& sprot = sheet.SheetProtection;
  sprot.Password = static_cast<uint16_t>(p.password);
  sprot.Sheet = p.sheet;
  sprot.Objects = p.objects;
  sprot.Scenarios = p.scenarios;
  sprot.FormatCells = p.formatCells;
  sprot.FormatColumns = p.formatColumns;
  sprot.FormatRows = p.formatRows;
  sprot.InsertColumns = p.insertColumns;
  sprot.InsertRows = p.insertRows;
  sprot.InsertHyperlinks = p.insertHyperlinks;
  sprot.DeleteColumns = p.deleteColumns;
  sprot.DeleteRows = p.deleteRows;
  sprot.SelectLockedCells = p.selectLockedCells;
  sprot.Sort = p.sort;
  sprot.AutoFilter = p.autoFilter;
  sprot.PivotTables = p.pivotTables;
  sprot.SelectUnlockedCells = p.selectUnlockedCells;

  for (int i = 0; i < ws.protectedRanges->protectedRange.Count(); ++i) {
    const TCT_ProtectedRange& r = *ws.protectedRanges->protectedRange[i];
    TWbProtectedRange& t = *sheet.ProtectedRanges.Add();
    t.Password = static_cast<uint16_t>(r.password);
    JoinSqref(r.sqref, t.Sqref);
    t.Name = r.name;
    t.SecurityDescriptor = r.securityDescriptor;
  }
  if (ws.scenarios->scenario.Count() > 0) {
    TWbScenarios& sc = sheet.Scenarios;
    sc.Current = static_cast<uint32_t>(ws.scenarios->current);
    sc.Show = static_cast<uint32_t>(ws.scenarios->show);
    JoinSqref(ws.scenarios->sqref, sc.Sqref);
    for (int i = 0; i < ws.scenarios->scenario.Count(); ++i) {
      const TCT_Scenario& t = *ws.scenarios->scenario[i];
      TWbScenario& m = *sc.Add();
      m.Name = t.name;
      m.Locked = t.locked;
      m.Hidden = t.hidden;
      m.User = t.user;
      m.Comment = t.comment;
      for (int c = 0; c < t.inputCells.Count(); ++c) {
        const TCT_InputCells& tc = *t.inputCells[c];
        TWbInputCell& in = *m.InputCells.AddRef(tc.r);
        in.Deleted = tc.deleted;
        in.Undone = tc.undone;
        in.Val = tc.val;
        in.NumFmtId = static_cast<uint32_t>(tc.numFmtId);
      }
    }
  }
  // The model has no record for these: the read elements are kept whole.
  if (ws.autoFilter->WasRead()) sheet.SetAutoFilter(KeepElement(doc, ws.autoFilter));
  if (ws.sortState->WasRead()) sheet.SortState = KeepElement(doc, ws.sortState);

  if (ws.dataConsolidate->WasRead()) {
    const TCT_DataConsolidate& t = *ws.dataConsolidate;
    TWbDataConsolidate& dc = sheet.DataConsolidate;
    dc.Function = t.function;
    dc.LeftLabels = t.leftLabels;
    dc.TopLabels = t.topLabels;
    dc.Link = t.link;
    for (int i = 0; i < t.dataRefs->dataRef.Count(); ++i) {
      const TCT_DataRef& r = *t.dataRefs->dataRef[i];
      TWbDataRef& m = *dc.DataRefs.Add();
      WbUtils::RefStrToCellArea(r.ref, m.Ref);
      m.Name = r.name;
      m.Sheet = r.sheet;
      m.RelId = r.r_id;
    }
  }

  // The printer settings an r:id names belong to the current sheet part.
  auto readPageSetup = [this](const TCT_PageSetup& t, TWbPageSetup& ps) {
    ps.PaperSize = static_cast<uint32_t>(t.paperSize);
    ps.Scale = static_cast<uint32_t>(t.scale);
    ps.FirstPageNumber = static_cast<uint32_t>(t.firstPageNumber);
    ps.FitToWidth = static_cast<uint32_t>(t.fitToWidth);
    ps.FitToHeight = static_cast<uint32_t>(t.fitToHeight);
    ps.PageOrder = t.pageOrder;
    ps.Orientation = t.orientation;
    ps.UsePrinterDefaults = t.usePrinterDefaults;
    ps.BlackAndWhite = t.blackAndWhite;
    ps.Draft = t.draft;
    ps.CellComments = t.cellComments;
    ps.UseFirstPageNumber = t.useFirstPageNumber;
    ps.Errors = t.errors;
    ps.HorizontalDpi = static_cast<uint32_t>(t.horizontalDpi);
    ps.VerticalDpi = static_cast<uint32_t>(t.verticalDpi);
    ps.Copies = static_cast<uint32_t>(t.copies);
    if (!t.r_id.empty())
      if (std::unique_ptr<TStream> printer = FFileData->Package().GetPrinterSettingsStream(t.r_id))
        ps.SetPrinterSettings(std::move(printer));
  };

  for (int i = 0; i < ws.customSheetViews->customSheetView.Count(); ++i) {
    TCT_CustomSheetView& t = *ws.customSheetViews->customSheetView[i];
    TWbCustomSheetView& v = *sheet.CustomSheetViews().Add();
    v.Guid = t.guid;
    v.Scale = static_cast<uint32_t>(t.scale);
    v.ColorId = static_cast<uint32_t>(t.colorId);
    v.ShowPageBreaks = t.showPageBreaks;
    v.ShowFormulas = t.showFormulas;
    v.ShowGridLines = t.showGridLines;
    v.ShowRowCol = t.showRowCol;
    v.OutlineSymbols = t.outlineSymbols;
    v.ZeroValues = t.zeroValues;
    v.FitToPage = t.fitToPage;
    v.PrintArea = t.printArea;
    v.Filter = t.filter;
    v.ShowAutoFilter = t.showAutoFilter;
    v.HiddenRows = t.hiddenRows;
    v.HiddenColumns = t.hiddenColumns;
    v.State = t.state;
    v.FilterUnique = t.filterUnique;
    v.View = t.view;
    v.ShowRuler = t.showRuler;
    v.TopLeftCell = CellPos(t.topLeftCell);
    if (t.pane->WasRead()) ReadPane(*t.pane, v.Pane);
    if (t.selection->WasRead()) ReadSelection(*t.selection, v.Selection);
    if (t.rowBreaks->brk.Count() > 0) ReadBreaks(*t.rowBreaks, v.RowBreaks);
    if (t.colBreaks->brk.Count() > 0) ReadBreaks(*t.colBreaks, v.ColBreaks);
    if (t.pageMargins->WasRead()) ReadPageMargins(*t.pageMargins, v.PageMargins);
    if (t.printOptions->WasRead()) ReadPrintOptions(*t.printOptions, v.PrintOptions);
    if (t.pageSetup->WasRead()) readPageSetup(*t.pageSetup, v.PageSetup);
    if (t.headerFooter->WasRead()) ReadHeaderFooter(*t.headerFooter, v.HeaderFooter);
    if (t.autoFilter->WasRead()) v.AutoFilter = KeepElement(doc, t.autoFilter);
  }

  if (ws.phoneticPr->WasRead()) {
    sheet.PhoneticPr.FontId = static_cast<uint32_t>(ws.phoneticPr->fontId);
    sheet.PhoneticPr.Type = ws.phoneticPr->type;
    sheet.PhoneticPr.Alignment = ws.phoneticPr->alignment;
  }

  TWbDXFs& dxfs = sheet.StyleSheet()->DXFs();
  for (int i = 0; i < ws.conditionalFormatting.Count(); ++i) {
    const TCT_ConditionalFormatting& t = *ws.conditionalFormatting[i];
    TWbConditionalFormatting& cf = *sheet.ConditionalFormats()->Add();
    cf.Pivot = t.pivot;
    JoinSqref(t.sqref, cf.Sqref);
    for (int r = 0; r < t.cfRule.Count(); ++r) {
      const TCT_CfRule& tr = *t.cfRule[r];
      TWbCfRule& rule = *cf.Rules.Add();
      if (tr.type != XbEnumUnset) rule.Type = tr.type;
      if (tr.dxfId >= 0) {
        dxfs.GetItems(tr.dxfId);  // an index that names no format ends the read
        rule.DxfId = tr.dxfId;
      }
      rule.Priority = tr.priority;
      rule.StopIfTrue = tr.stopIfTrue;
      rule.AboveAverage = tr.aboveAverage;
      rule.Percent = tr.percent;
      rule.Bottom = tr.bottom;
      if (tr.operator_ != XbEnumUnset) rule.Operator = tr.operator_;
      rule.Text = tr.text;
      if (tr.timePeriod != XbEnumUnset) rule.TimePeriod = tr.timePeriod;
      rule.Rank = static_cast<uint32_t>(tr.rank);
      rule.StdDev = tr.stdDev;
      rule.EqualAverage = tr.equalAverage;
      for (int f = 0; f < tr.formula.Count() && f < 3; ++f) rule.SerFormulas(f, tr.formula.GetItems(f));
      if (tr.colorScale->WasRead()) {
        for (int c = 0; c < tr.colorScale->cfvo.Count(); ++c) ReadCfvo(*tr.colorScale->cfvo[c], *rule.ColorScale.Cfvos.Add());
        for (int c = 0; c < tr.colorScale->color.Count(); ++c)
          rule.ColorScale.Colors.Add(ReadColor(*tr.colorScale->color[c], FManager->Palette()));
      }
      if (tr.dataBar->WasRead()) {
        const TCT_DataBar& b = *tr.dataBar;
        rule.DataBar.MinLength = static_cast<uint32_t>(b.minLength);
        rule.DataBar.MaxLength = static_cast<uint32_t>(b.maxLength);
        rule.DataBar.ShowValue = b.showValue;
        if (b.cfvo.Count() > 0) ReadCfvo(*b.cfvo[0], rule.DataBar.Cfvo1);
        if (b.cfvo.Count() > 1) ReadCfvo(*b.cfvo[1], rule.DataBar.Cfvo2);
        if (b.color->WasRead()) rule.DataBar.Color = ReadColor(*b.color, FManager->Palette());
      }
      if (tr.iconSet->WasRead()) {
        const TCT_IconSet& is = *tr.iconSet;
        rule.IconSet.IconSet = is.iconSet;
        rule.IconSet.ShowValue = is.showValue;
        rule.IconSet.Percent = is.percent;
        rule.IconSet.Reverse = is.reverse;
        for (int c = 0; c < is.cfvo.Count(); ++c) ReadCfvo(*is.cfvo[c], *rule.IconSet.Cfvos.Add());
      }
    }
  }
  if (ws.dataValidations->WasRead()) {
    const TCT_DataValidations& t = *ws.dataValidations;
    TWbDataValidations& dv = *sheet.DataValidations();
    dv.DisablePrompts = t.disablePrompts;
    dv.XWindow = static_cast<uint32_t>(t.xWindow);
    dv.YWindow = static_cast<uint32_t>(t.yWindow);
    for (int i = 0; i < t.dataValidation.Count(); ++i) {
      const TCT_DataValidation& d = *t.dataValidation[i];
      TWbDataValidation& m = *dv.Add();
      m.Type = d.type;
      m.ErrorStyle = d.errorStyle;
      m.ImeMode = d.imeMode;
      m.Operator = d.operator_;
      m.AllowBlank = d.allowBlank;
      m.ShowDropDown = d.showDropDown;
      m.ShowInputMessage = d.showInputMessage;
      m.ShowErrorMessage = d.showErrorMessage;
      m.ErrorTitle = d.errorTitle;
      m.Error = d.error;
      m.PromptTitle = d.promptTitle;
      m.Prompt = d.prompt;
      JoinSqref(d.sqref, m.Sqref);
      m.Formula1 = d.formula1;
      m.Formula2 = d.formula2;
    }
  }

  if (ws.printOptions->WasRead()) ReadPrintOptions(*ws.printOptions, sheet.PrintOptions);
  if (ws.pageMargins->WasRead()) ReadPageMargins(*ws.pageMargins, sheet.PageMargins);
  if (ws.pageSetup->WasRead()) readPageSetup(*ws.pageSetup, sheet.PageSetup);
  if (ws.headerFooter->WasRead()) ReadHeaderFooter(*ws.headerFooter, sheet.HeaderFooter);
  if (ws.rowBreaks->WasRead()) ReadBreaks(*ws.rowBreaks, sheet.RowBreaks);
  if (ws.colBreaks->WasRead()) ReadBreaks(*ws.colBreaks, sheet.ColBreaks);

  for (int i = 0; i < ws.customProperties->customPr.Count(); ++i) {
    const TCT_CustomProperty& c = *ws.customProperties->customPr[i];
    TWbCustomProperty* t = sheet.CustomProperties.Add();
    t->Name = c.name;
    t->RelId = c.r_id;
  }
  for (int i = 0; i < ws.cellWatches->cellWatch.Count(); ++i) sheet.CellWatches.Add(ws.cellWatches->cellWatch[i]->r);
  for (int i = 0; i < ws.ignoredErrors->ignoredError.Count(); ++i) {
    const TCT_IgnoredError& e = *ws.ignoredErrors->ignoredError[i];
    TWbIgnoredError& t = *sheet.IgnoredErrors.Add();
    JoinSqref(e.sqref, t.Sqref);
    t.EvalError = e.evalError;
    t.TwoDigitTextYear = e.twoDigitTextYear;
    t.NumberStoredAsText = e.numberStoredAsText;
    t.Formula = e.formula;
    t.FormulaRange = e.formulaRange;
    t.UnlockedFormula = e.unlockedFormula;
    t.EmptyCellReference = e.emptyCellReference;
    t.ListDataValidation = e.listDataValidation;
    t.CalculatedColumn = e.calculatedColumn;
  }
  for (int i = 0; i < ws.smartTags->cellSmartTags.Count(); ++i) {
    const TCT_CellSmartTags& t = *ws.smartTags->cellSmartTags[i];
    TWbCellSmartTags& m = *sheet.SmartTags.Add();
    m.Cell = CellPos(t.r);
    for (int k = 0; k < t.cellSmartTag.Count(); ++k) {
      const TCT_CellSmartTag& tt = *t.cellSmartTag[k];
      TWbCellSmartTag& tag = *m.Add();
      tag.Type = static_cast<uint32_t>(tt.type);
      tag.Deleted = tt.deleted;
      tag.XmlBased = tt.xmlBased;
      for (int p = 0; p < tt.cellSmartTagPr.Count(); ++p) {
        TWbCellSmartTagPr& pr = *tag.Add();
        pr.Key = tt.cellSmartTagPr[p]->key;
        pr.Val = tt.cellSmartTagPr[p]->val;
      }
    }
  }
  for (int i = 0; i < ws.webPublishItems->webPublishItem.Count(); ++i) {
    const TCT_WebPublishItem& t = *ws.webPublishItems->webPublishItem[i];
    TWbWebPublishItem& m = *sheet.WebPublishItems.Add();
    m.Id = static_cast<uint32_t>(t.id);
    m.DivId = t.divId;
    m.SourceType = t.sourceType;
    m.SourceRef = CellPos(t.sourceRef);
    m.SourceObject = t.sourceObject;
    m.DestinationFile = t.destinationFile;
    m.Title = t.title;
    m.AutoRepublish = t.autoRepublish;
  }
  for (int i = 0; i < ws.oleObjects->oleObject.Count(); ++i) {
    const TCT_OleObject& o = *ws.oleObjects->oleObject[i];
    TWbOleObject& t = *sheet.OleObjects.Add();
    t.ProgId = o.progId;
    t.DvAspect = o.dvAspect;
    t.Link = o.link;
    t.OleUpdate = o.oleUpdate;
    t.AutoLoad = o.autoLoad;
    t.ShapeId = static_cast<uint32_t>(o.shapeId);
    t.RelId = o.r_id;
  }
  for (int i = 0; i < ws.controls->control.Count(); ++i) {
    const TCT_Control& c = *ws.controls->control[i];
    TWbControl& t = *sheet.Controls.Add();
    t.ShapeId = static_cast<uint32_t>(c.shapeId);
    t.RelId = c.r_id;
    t.Name = c.name;
  }

  // The elements that lead to kept parts: their ids are written back with
  // the parts, which keep the same ids.
  auto refs = std::make_unique<TXLSKeptSheetRefs>();
  if (ws.drawing->WasRead()) refs->Drawing = ws.drawing->r_id;
  if (ws.legacyDrawing->WasRead()) refs->LegacyDrawing = ws.legacyDrawing->r_id;
  if (ws.legacyDrawingHF->WasRead()) refs->LegacyDrawingHF = ws.legacyDrawingHF->r_id;
  if (ws.picture->WasRead()) refs->Picture = ws.picture->r_id;
  for (int i = 0; i < ws.tableParts->tablePart.Count(); ++i) refs->TableParts.push_back(ws.tableParts->tablePart[i]->r_id);
  if (!refs->Empty()) sheet.Tables = std::move(refs);
}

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
    if (cs.sheetPr->WasRead()) {
      sheet.SheetPr.CodeName = cs.sheetPr->codeName;
      sheet.SheetPr.Published = cs.sheetPr->published;
      if (cs.sheetPr->tabColor->WasRead()) sheet.SheetPr.TabColor = ReadColor(*cs.sheetPr->tabColor, FManager->Palette());
    }
    if (cs.sheetViews->WasRead()) {
      sheet.SheetViews().Clear();
      for (int v = 0; v < cs.sheetViews->sheetView.Count(); ++v) {
        const TCT_ChartsheetView& t = *cs.sheetViews->sheetView[v];
        TWbSheetView& m = *sheet.SheetViews().Add();
        m.TabSelected = t.tabSelected;
        m.ZoomScale = static_cast<uint32_t>(t.zoomScale);
        m.WorkbookViewId = static_cast<uint32_t>(t.workbookViewId);
      }
    }
    sheet.SheetProtection.Password = static_cast<uint16_t>(cs.sheetProtection->password);
    sheet.SheetProtection.Objects = cs.sheetProtection->objects;
    if (cs.pageMargins->WasRead()) ReadPageMargins(*cs.pageMargins, sheet.PageMargins);
    if (cs.headerFooter->WasRead()) ReadHeaderFooter(*cs.headerFooter, sheet.HeaderFooter);
    auto refs = std::make_unique<TXLSKeptSheetRefs>();
    if (cs.drawing->WasRead()) refs->Drawing = cs.drawing->r_id;
    if (cs.legacyDrawing->WasRead()) refs->LegacyDrawing = cs.legacyDrawing->r_id;
    if (!refs->Empty()) sheet.Tables = std::move(refs);
  } catch (...) {
    stream.reset();
    package.CloseSheet();
    throw;
  }
  stream.reset();
  package.CloseSheet();
}
