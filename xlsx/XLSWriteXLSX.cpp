#include "XLSWriteXLSX.h"

#include "UException.h"
#include "WbDataSST.h"
#include "WbFileData.h"
#include "XLSReplaceFileStream.h"
#include "XPGDocXLSX.h"
#include "XPGSchema.h"
#include "XbStreamAdapters.h"

TXLSWriteXLSX::TXLSWriteXLSX(TWbManager* manager, TXLSFormulaHandler* formulas)
    : FManager(manager), FFormulas(formulas) {
  NewDoc();
}

void TXLSWriteXLSX::NewDoc() {
  FDoc = std::make_unique<TXPGDocXLSX>();
  FDoc->GetWorksheet()->mergeCells->OnWriteMergeCell = [this](TCT_MergeCell* item, bool& more) {
    MergedCellProvider(item, more);
  };
  FDoc->GetWorksheet()->hyperlinks->OnWriteHyperlink = [this](TCT_Hyperlink* item, bool& more) {
    HyperlinkProvider(item, more);
  };
}

TXLSWriteXLSX::~TXLSWriteXLSX() = default;

TOPC_XLSX& TXLSWriteXLSX::Package() { return FFileData->Package(); }

void TXLSWriteXLSX::SetMainNamespaces(bool relationships) {
  TStringXbList& ns = FDoc->Root().Namespaces;
  ns.Clear();
  ns.AddNameValue("xmlns", XLSXNamespace::Main);
  if (relationships) ns.AddNameValue("xmlns:r", XLSXNamespace::Relationships);
}

void TXLSWriteXLSX::StorePart(TOPCItem* item, std::string_view className) {
  // Small parts are assembled in memory and stored whole.
  TMemoryStream data;
  TXbStreamOutput output(data);
  FDoc->SaveToStream(output, className);
  data.SetPosition(0);
  Package().WriteItemData(item, data);
  Package().CloseItem(item);
}

void TXLSWriteXLSX::Write(TStream& stream) {
  // Numbers are written with "." and lists with "," whatever the process
  // locale says: the texts come from locale-free conversions, so no
  // process-wide setting is switched here.
  FFileData = dynamic_cast<TWbFileData*>(FManager->FileData());
  if (!FFileData) throw Exception("The workbook has no XLSX package data");
  try {
    FFileData->BeginWrite(stream);
    Package().AddWorkbook(MacroEnabled ? OPCContentType::MacroEnabledWorkbook : OPCContentType::Workbook);
    WriteDocPropsApp();
    WriteStyles();
    TWbDataWorksheets& sheets = FManager->Worksheets();
    for (int i = 0; i < sheets.Count(); ++i) {
      if (sheets.GetItems(i)->IsChartsheet) WriteChartsheet(i);
      else WriteWorksheet(i);
    }
    WriteSST();
    WriteWorkbook();
    FFileData->EndWrite();
  } catch (...) {
    // The package's archive is bound to the caller's stream, which may go
    // right after this: it lets go of it without writing anything more, so
    // neither the next save nor the book's end touches it. The half-filled
    // document, whose events refer to this write's locals, is made anew.
    FFileData->AbortWrite();
    FCurrentSheet = nullptr;
    FCurrentSheetPart = nullptr;
    NewDoc();
    throw;
  }
}

void TXLSWriteXLSX::WriteFile(const std::string& fileName) {
  TXLSReplaceFileStream file(fileName);
  Write(file);
  file.Commit();
}

// ---------------------------------------------------------------------------
// docProps/app.xml

void TXLSWriteXLSX::WriteDocPropsApp() {
  TXPGDocDocPropsApp& app = FFileData->AppProperties();
  TCT_Properties& p = app.Properties();
  p.Application = "Microsoft Excel";
  p.AppVersion = "12.000";
  TWbDataWorksheets& sheets = FManager->Worksheets();
  TCT_Vector& pairs = p.HeadingPairs.vector;
  pairs.Clear();
  pairs.baseType = stvbtVariant;
  pairs.size = 2;
  TCT_VariantXbList& variants = pairs.NewVariantList();
  variants.Add()->lpstr = "Worksheets";
  variants.Add()->i4 = sheets.Count();
  TCT_Vector& titles = p.TitlesOfParts.vector;
  titles.Clear();
  titles.baseType = stvbtLpstr;
  titles.size = sheets.Count();
  for (int i = 0; i < sheets.Count(); ++i) titles.lpstr.Add(sheets.GetItems(i)->Name);
  TMemoryStream data;
  TXbStreamOutput output(data);
  app.SaveToStream(output);
  data.SetPosition(0);
  Package().CloseItem(Package().AddAppProperties(data));
}

// ---------------------------------------------------------------------------
// xl/sharedStrings.xml

void TXLSWriteXLSX::WriteRichText(const std::string& text, const TWbFontRun* runs, int runCount, TCT_Rst& target) {
  if (runCount <= 0) {
    target.t = text;
    return;
  }
  // Run positions count UTF-16 units; the text is UTF-8.
  auto byteOffset = [&text](int units) {
    std::size_t i = 0;
    int u = 0;
    while (i < text.size() && u < units) {
      const auto c = static_cast<unsigned char>(text[i]);
      const int len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
      u += len == 4 ? 2 : 1;
      i += static_cast<std::size_t>(len);
    }
    return std::min(i, text.size());
  };
  auto addRun = [&](std::size_t from, std::size_t to, const TWbFont* font) {
    TCT_RElt* r = target.r.Add();
    if (font) ConvertRunFont(*font, *r->rPr);
    r->t.assign(text, from, to - from);
  };
  if (runs[0].Index > 0) addRun(0, byteOffset(runs[0].Index), nullptr);
  for (int i = 0; i < runCount; ++i) {
    const std::size_t from = byteOffset(runs[i].Index);
    const std::size_t to = i + 1 < runCount ? byteOffset(runs[i + 1].Index) : text.size();
    addRun(from, std::max(from, to), runs[i].Font);
  }
}

void TXLSWriteXLSX::WriteSST() {
  TWbDataSST& sst = FManager->SST();
  if (sst.Count() == 0) return;
  TOPCItem* item = Package().AddSharedStrings();
  SetMainNamespaces(false);
  TCT_Sst& root = *FDoc->GetSst();
  root.count = sst.Count();
  FItemCounter = 0;
  FItemLimit = sst.Count();
  std::vector<TWbFontRun> runs;
  root.OnWriteSi = [&](TCT_Rst& si, bool& more) {
    more = FItemCounter < FItemLimit;
    if (!more) return;
    const TXLSString* s = sst.GetItems(FItemCounter++);
    // A slot without an item still takes its index: an empty text.
    if (!s) {
      si.t.clear();
      return;
    }
    const std::string text = TWbDataSST::ItemText(s);
    const int runCount = (s->Options & 8) ? TWbDataSST::ItemRunCount(s) : 0;
    runs.clear();
    for (int i = 0; i < runCount; ++i) runs.push_back(TWbDataSST::ItemRun(s, i));
    WriteRichText(text, runs.data(), runCount, si);
  };
  TStream* stream = Package().CreateItemStream(item);
  {
    TXbStreamOutput output(*stream);
    FDoc->SaveToStream<TCT_Sst>(output);
  }
  Package().CloseItemStream(item, stream);
  Package().CloseItem(item);
  root.OnWriteSi = nullptr;
  FDoc->Root().Clear();
}

// ---------------------------------------------------------------------------
// xl/workbook.xml

namespace {
// The window of a book view and of a custom workbook view.
template <typename TView, typename TTarget>
void FillWindow(const TView& v, TTarget& t) {
  t.minimized = v.Minimized;
  t.showHorizontalScroll = v.ShowHorizontalScroll;
  t.showVerticalScroll = v.ShowVerticalScroll;
  t.showSheetTabs = v.ShowSheetTabs;
  t.xWindow = v.XWindow;
  t.yWindow = v.YWindow;
  t.windowWidth = static_cast<int32_t>(v.WindowWidth);
  t.windowHeight = static_cast<int32_t>(v.WindowHeight);
  t.tabRatio = static_cast<int32_t>(v.TabRatio);
}

const char* const BuiltInNames[8] = {"_xlnm.Consolidate_Area", "_xlnm.Extract",      "_xlnm.Database",
                                     "_xlnm.Criteria",         "_xlnm.Print_Area",   "_xlnm.Print_Titles",
                                     "_xlnm.Sheet_Title",      "_xlnm._FilterDatabase"};
} // namespace

void TXLSWriteXLSX::WritePivotCaches() {
  auto* caches = dynamic_cast<TXLSPivotCacheDefinitions*>(FManager->Workbook().PivotCaches());
  if (!caches) return;
  TCT_PivotCaches& target = *FDoc->GetWorkbook()->pivotCaches;
  for (int n = 0; n < caches->Count(); ++n) {
    TXLSPivotCacheDefinition& cache = *caches->GetItems(n);
    TOPCItem* definition = Package().AddPivotCacheDefinition(Package().Workbook, n + 1);
    {
      TMemoryStream data;
      TXbStreamOutput output(data);
      cache.Dom->SaveToStream(output);
      data.SetPosition(0);
      Package().WriteItemData(definition, data);
    }
    // A cache saved without its records (saveData="0") gets no records part:
    // an empty one would not be XML.
    if (cache.Records->Stream->GetSize() > 0) {
      TOPCItem* records = Package().AddPivotCacheRecords(definition, n + 1);
      cache.Records->Stream->SetPosition(0);
      Package().WriteItemData(records, *cache.Records->Stream);
      Package().CloseItem(records);
    }
    Package().CloseItem(definition);
    TCT_PivotCache* item = target.pivotCache.Add();
    item->cacheId = n + 1;
    item->r_id = definition->GetId();
  }
}

void TXLSWriteXLSX::WriteWorkbook() {
  TWbDataWorkbook& wb = FManager->Workbook();
  SetMainNamespaces(true);
  TCT_Workbook& root = *FDoc->GetWorkbook();

  TWbDataWorksheets& sheets = FManager->Worksheets();
  for (int i = 0; i < sheets.Count(); ++i) {
    const TWbDataWorksheet& model = *sheets.GetItems(i);
    TCT_Sheet* sheet = root.sheets->sheet.Add();
    sheet->name = model.Name;
    sheet->sheetId = i + 1;
    sheet->state = model.State;
    const std::string target = model.IsChartsheet ? "chartsheets/sheet" + std::to_string(i + 1) + ".xml"
                                                  : "worksheets/sheet" + std::to_string(i + 1) + ".xml";
    TOPCItem* part = Package().Workbook->FindChildByTarget(target);
    if (!part) throw Exception("Sheet part " + target + " was not written");
    sheet->r_id = part->GetId();
  }
  WritePivotCaches();

  TCT_FileVersion& fv = *root.fileVersion;
  fv.appName = wb.FileVersion.GetAppName();
  fv.lastEdited = wb.FileVersion.GetLastEdited();
  fv.lowestEdited = wb.FileVersion.GetLowestEdited();
  fv.rupBuild = wb.FileVersion.GetRupBuild();
  fv.codeName = wb.FileVersion.GetCodeName();

  TCT_FileSharing& fs = *root.fileSharing;
  fs.readOnlyRecommended = wb.FileSharing.ReadOnlyRecommended;
  fs.userName = wb.FileSharing.UserName;
  fs.reservationPassword = wb.FileSharing.ReservationPassword;

  const TWbWorkbookPr& wp = wb.WorkbookPr;
  TCT_WorkbookPr& pr = *root.workbookPr;
  pr.date1904 = wp.Date1904;
  pr.showObjects = wp.ShowObjects;
  pr.showBorderUnselectedTables = wp.ShowBorderUnselectedTables;
  pr.filterPrivacy = wp.FilterPrivacy;
  pr.promptedSolutions = wp.PromptedSolutions;
  pr.showInkAnnotation = wp.ShowInkAnnotation;
  pr.backupFile = wp.BackupFile;
  pr.saveExternalLinkValues = wp.SaveExternalLinkValues;
  pr.updateLinks = wp.UpdateLinks;
  pr.codeName = wp.CodeName;
  pr.hidePivotFieldList = wp.HidePivotFieldList;
  pr.showPivotChartFilter = wp.ShowPivotChartFilter;
  pr.allowRefreshQuery = wp.AllowRefreshQuery;
  pr.publishItems = wp.PublishItems;
  pr.checkCompatibility = wp.CheckCompatibility;
  pr.autoCompressPictures = wp.AutoCompressPictures;
  pr.refreshAllConnections = wp.RefreshAllConnections;
  pr.defaultThemeVersion = static_cast<int32_t>(wp.DefaultThemeVersion);

  const TWbWorkbookProtection& wpr = wb.WorkbookProtection;
  TCT_WorkbookProtection& prot = *root.workbookProtection;
  prot.workbookPassword = wpr.WorkbookPassword;
  prot.revisionsPassword = wpr.RevisionsPassword;
  prot.lockStructure = wpr.LockStructure;
  prot.lockWindows = wpr.LockWindows;
  prot.lockRevision = wpr.LockRevision;

  for (int i = 0; i < wb.BookViews.Count(); ++i) {
    const TWbBookView& v = *wb.BookViews.GetItems(i);
    TCT_BookView& t = *root.bookViews->workbookView.Add();
    t.visibility = v.Visibility;
    FillWindow(v, t);
    t.firstSheet = static_cast<int32_t>(v.FirstSheet);
    t.activeTab = static_cast<int32_t>(v.ActiveTab);
    t.autoFilterDateGrouping = v.AutoFilterDateGrouping;
  }

  if (!wb.FunctionGroups.Groups.empty()) {
    root.functionGroups->builtInGroupCount = static_cast<int32_t>(wb.FunctionGroups.BuiltInGroupCount);
    for (const std::string& name : wb.FunctionGroups.Groups) root.functionGroups->functionGroup.Add()->name = name;
  }

  const TWbCalcPr& cp = wb.CalcPr;
  TCT_CalcPr& calc = *root.calcPr;
  calc.calcId = static_cast<int32_t>(cp.CalcId);
  calc.calcMode = cp.CalcMode;
  calc.fullCalcOnLoad = cp.FullCalcOnLoad;
  calc.refMode = cp.RefMode;
  calc.iterate = cp.Iterate;
  calc.iterateCount = static_cast<int32_t>(cp.IterateCount);
  calc.fullPrecision = cp.FullPrecision;
  calc.calcCompleted = cp.CalcCompleted;
  calc.calcOnSave = cp.CalcOnSave;
  calc.concurrentCalc = cp.ConcurrentCalc;
  calc.concurrentManualCount = static_cast<int32_t>(cp.ConcurrentManualCount);
  calc.forceFullCalc = cp.ForceFullCalc;

  // Defined names are handed out one per request; deleted ones are skipped.
  TWbDefinedNames& names = wb.DefinedNames();
  bool namesDone = names.Count() == 0;
  root.OnWriteDefinedNames = [&](TCT_DefinedNames&, bool& more) {
    more = !namesDone;
    namesDone = true;
  };
  FItemCounter = 0;
  root.definedNames->OnWriteDefinedName = [&](TCT_DefinedName& t, bool& more) {
    t.Clear();
    while (FItemCounter < names.Count() && names.GetItems(FItemCounter)->Deleted) ++FItemCounter;
    more = FItemCounter < names.Count();
    if (!more) return;
    const TWbDefinedName& n = *names.GetItems(FItemCounter++);
    t.name = n.GetBuiltIn() < 8 ? std::string(BuiltInNames[n.GetBuiltIn()]) : n.GetName();
    t.comment = n.Comment;
    t.customMenu = n.CustomMenu;
    t.description = n.Description;
    t.help = n.Help;
    t.statusBar = n.StatusBar;
    t.localSheetId = n.LocalSheetId >= 0 && n.LocalSheetId <= 65534 ? n.LocalSheetId : -1;
    t.hidden = n.Hidden;
    t.function = n.Function;
    t.vbProcedure = n.VbProcedure;
    t.xlm = n.Xlm;
    t.publishToServer = n.PublishToServer;
    t.workbookParameter = n.WorkbookParameter;
    if (!n.Ptgs.empty() && FFormulas)
      t.formula = FFormulas->Decompile(n.Ptgs.data(), static_cast<int>(n.Ptgs.size()), n.LocalSheetId);
    else
      t.formula = n.GetContent();
  };

  if (wb.OleSize.IsValid()) root.oleSize->ref = wb.OleSize.AsRefStr();

  for (int i = 0; i < wb.CustomWorkbookViews.Count(); ++i) {
    const TWbCustomWorkbookView& v = *wb.CustomWorkbookViews.GetItems(i);
    TCT_CustomWorkbookView& t = *root.customWorkbookViews->customWorkbookView.Add();
    t.name = v.Name;
    t.guid = v.Guid;
    t.autoUpdate = v.AutoUpdate;
    t.mergeInterval = static_cast<int32_t>(v.MergeInterval);
    t.changesSavedWin = v.ChangesSavedWin;
    t.onlySync = v.OnlySync;
    t.personalView = v.PersonalView;
    t.includePrintSettings = v.IncludePrintSettings;
    t.includeHiddenRowCol = v.IncludeHiddenRowCol;
    t.maximized = v.Maximized;
    FillWindow(v, t);
    t.activeSheetId = static_cast<int32_t>(v.ActiveSheetId);
    t.showFormulaBar = v.ShowFormulaBar;
    t.showStatusbar = v.ShowStatusbar;
    t.showComments = v.ShowComments;
    t.showObjects = v.ShowObjects;
  }

  root.smartTagPr->embed = wb.SmartTagPr.Embed;
  root.smartTagPr->show = wb.SmartTagPr.Show;
  const TWbWebPublishing& web = wb.WebPublishing;
  TCT_WebPublishing& wpub = *root.webPublishing;
  wpub.css = web.Css;
  wpub.thicket = web.Thicket;
  wpub.longFileNames = web.LongFileNames;
  wpub.vml = web.Vml;
  wpub.allowPng = web.AllowPng;
  wpub.targetScreenSize = web.TargetScreenSize;
  wpub.dpi = static_cast<int32_t>(web.Dpi);
  wpub.codePage = static_cast<int32_t>(web.CodePage);
  for (int i = 0; i < wb.SmartTagTypes.Count(); ++i) {
    const TWbSmartTagType& s = *wb.SmartTagTypes.GetItems(i);
    TCT_SmartTagType& t = *root.smartTagTypes->smartTagType.Add();
    t.namespaceUri = s.NamespaceUri;
    t.name = s.Name;
    t.url = s.Url;
  }
  for (int i = 0; i < wb.WebPublishObjects.Count(); ++i) {
    const TWbWebPublishObject& o = *wb.WebPublishObjects.GetItems(i);
    TCT_WebPublishObject& t = *root.webPublishObjects->webPublishObject.Add();
    t.id = static_cast<int32_t>(o.Id);
    t.divId = o.DivId;
    t.sourceObject = o.SourceObject;
    t.destinationFile = o.DestinationFile;
    t.title = o.Title;
    t.autoRepublish = o.AutoRepublish;
  }
  for (int i = 0; i < wb.FileRecoveryPrs.Count(); ++i) {
    const TWbFileRecoveryPr& f = *wb.FileRecoveryPrs.GetItems(i);
    TCT_FileRecoveryPr& t = *root.fileRecoveryPr.Add();
    t.autoRecover = f.AutoRecover;
    t.crashSave = f.CrashSave;
    t.dataExtractLoad = f.DataExtractLoad;
    t.repairLoad = f.RepairLoad;
  }

  TOPCItem* part = Package().Workbook;
  TMemoryStream data;
  {
    TXbStreamOutput output(data);
    FDoc->SaveToStream<TCT_Workbook>(output);
  }
  data.SetPosition(0);
  Package().WriteItemData(part, data);
  Package().CloseItem(part);
  root.OnWriteDefinedNames = nullptr;
  root.definedNames->OnWriteDefinedName = nullptr;
  FDoc->Root().Clear();
}
