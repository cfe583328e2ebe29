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
  if (TXLSErrorManager* errors = FManager->Errors()) errors->Warning(sender.Message, 2001);
}

std::unique_ptr<TXPGDocXLSX> TXLSReadXLSX::NewDoc() {
  auto doc = std::make_unique<TXPGDocXLSX>();
  doc->Errors().SetOnError([this](TXbPErrors& sender) { XmlError(sender); });
  return doc;
}

void TXLSReadXLSX::Read(TStream& stream) {
  FFileData = dynamic_cast<TWbFileData*>(FManager->FileData());
  if (!FFileData) throw Exception("The workbook has no XLSX package data");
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
  for (int i = 0; i < wb.Sheets.Count(); ++i) {
    const TWbSheet& entry = *wb.Sheets.GetItems(i);
    TWbDataWorksheet* sheet = sheets.Add(entry.SheetId);
    sheet->Name = entry.Name;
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
    std::unique_ptr<TXPGDocXLSX> doc = NewDoc();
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
    ReadWorksheetSettings(ws);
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

void TXLSReadXLSX::ReadWorksheetSettings(TCT_Worksheet& ws) {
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
      if (t.pane->WasRead()) {
        m.Pane.XSplit = t.pane->xSplit;
        m.Pane.YSplit = t.pane->ySplit;
        m.Pane.TopLeftCell = CellPos(t.pane->topLeftCell);
        m.Pane.ActivePane = t.pane->activePane;
        m.Pane.State = t.pane->state;
      }
      for (int s = 0; s < t.selection.Count(); ++s) {
        const TCT_Selection& ts = *t.selection[s];
        TWbSelection& sel = *m.Selections.Add();
        sel.Pane = ts.pane;
        sel.ActiveCell = CellPos(ts.activeCell);
        sel.ActiveCellId = ts.activeCellId;
        if (ts.sqref.Count() > 0) JoinSqref(ts.sqref, sel.Sqref);
      }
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

  if (ws.phoneticPr->WasRead()) {
    sheet.PhoneticPr.FontId = static_cast<uint32_t>(ws.phoneticPr->fontId);
    sheet.PhoneticPr.Type = ws.phoneticPr->type;
    sheet.PhoneticPr.Alignment = ws.phoneticPr->alignment;
  }

  if (ws.printOptions->WasRead()) {
    const TCT_PrintOptions& po = *ws.printOptions;
    sheet.PrintOptions.HorizontalCentered = po.horizontalCentered;
    sheet.PrintOptions.VerticalCentered = po.verticalCentered;
    sheet.PrintOptions.Headings = po.headings;
    sheet.PrintOptions.GridLines = po.gridLines;
    sheet.PrintOptions.GridLinesSet = po.gridLinesSet;
  }
  if (ws.pageMargins->WasRead()) ReadPageMargins(*ws.pageMargins, sheet.PageMargins);
  if (ws.pageSetup->WasRead()) {
    const TCT_PageSetup& t = *ws.pageSetup;
    TWbPageSetup& ps = sheet.PageSetup;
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
  }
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
