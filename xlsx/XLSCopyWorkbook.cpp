#include "XLSCopyWorkbook.h"

#include "XPGSchema.h"

namespace XLSCopy {

void ReadFileVersion(const TCT_FileVersion& s, TWbFileVersion& t) {
  if (!s.appName.empty()) t.SetAppName(s.appName);
  if (!s.lastEdited.empty()) t.SetLastEdited(s.lastEdited);
  if (!s.lowestEdited.empty()) t.SetLowestEdited(s.lowestEdited);
  if (!s.rupBuild.empty()) t.SetRupBuild(s.rupBuild);
  if (!s.codeName.empty()) t.SetCodeName(s.codeName);
}

void WriteFileVersion(const TWbFileVersion& s, TCT_FileVersion& t) {
  t.appName = s.GetAppName();
  t.lastEdited = s.GetLastEdited();
  t.lowestEdited = s.GetLowestEdited();
  t.rupBuild = s.GetRupBuild();
  t.codeName = s.GetCodeName();
}

// ---------------------------------------------------------------------------

void ReadFileSharing(const TCT_FileSharing& s, TWbFileSharing& t) {
  t.ReadOnlyRecommended = s.readOnlyRecommended;
  t.UserName = s.userName;
  t.ReservationPassword = static_cast<uint16_t>(s.reservationPassword);
  ReadPasswordHash(s, t.ReservationHash);
}

void WriteFileSharing(const TWbFileSharing& s, TCT_FileSharing& t) {
  t.readOnlyRecommended = s.ReadOnlyRecommended;
  t.userName = s.UserName;
  t.reservationPassword = s.ReservationPassword;
  WritePasswordHash(s.ReservationHash, t);
}

// ---------------------------------------------------------------------------

void ReadWorkbookPr(const TCT_WorkbookPr& s, TWbWorkbookPr& t) {
  t.Date1904 = s.date1904;
  t.ShowObjects = s.showObjects;
  t.ShowBorderUnselectedTables = s.showBorderUnselectedTables;
  t.FilterPrivacy = s.filterPrivacy;
  t.PromptedSolutions = s.promptedSolutions;
  t.ShowInkAnnotation = s.showInkAnnotation;
  t.BackupFile = s.backupFile;
  t.SaveExternalLinkValues = s.saveExternalLinkValues;
  t.UpdateLinks = s.updateLinks;
  t.CodeName = s.codeName;
  t.HidePivotFieldList = s.hidePivotFieldList;
  t.ShowPivotChartFilter = s.showPivotChartFilter;
  t.AllowRefreshQuery = s.allowRefreshQuery;
  t.PublishItems = s.publishItems;
  t.CheckCompatibility = s.checkCompatibility;
  t.AutoCompressPictures = s.autoCompressPictures;
  t.RefreshAllConnections = s.refreshAllConnections;
  t.DefaultThemeVersion = static_cast<uint32_t>(s.defaultThemeVersion);
}

void WriteWorkbookPr(const TWbWorkbookPr& s, TCT_WorkbookPr& t) {
  t.date1904 = s.Date1904;
  t.showObjects = s.ShowObjects;
  t.showBorderUnselectedTables = s.ShowBorderUnselectedTables;
  t.filterPrivacy = s.FilterPrivacy;
  t.promptedSolutions = s.PromptedSolutions;
  t.showInkAnnotation = s.ShowInkAnnotation;
  t.backupFile = s.BackupFile;
  t.saveExternalLinkValues = s.SaveExternalLinkValues;
  t.updateLinks = s.UpdateLinks;
  t.codeName = s.CodeName;
  t.hidePivotFieldList = s.HidePivotFieldList;
  t.showPivotChartFilter = s.ShowPivotChartFilter;
  t.allowRefreshQuery = s.AllowRefreshQuery;
  t.publishItems = s.PublishItems;
  t.checkCompatibility = s.CheckCompatibility;
  t.autoCompressPictures = s.AutoCompressPictures;
  t.refreshAllConnections = s.RefreshAllConnections;
  t.defaultThemeVersion = static_cast<int32_t>(s.DefaultThemeVersion);
}

// ---------------------------------------------------------------------------

void ReadWorkbookProtection(const TCT_WorkbookProtection& s, TWbWorkbookProtection& t) {
  t.WorkbookPassword = static_cast<uint16_t>(s.workbookPassword);
  t.RevisionsPassword = static_cast<uint16_t>(s.revisionsPassword);
  t.WorkbookPasswordCharacterSet = s.workbookPasswordCharacterSet;
  t.RevisionsPasswordCharacterSet = s.revisionsPasswordCharacterSet;
  t.WorkbookHash = {s.workbookAlgorithmName, s.workbookHashValue, s.workbookSaltValue,
                    static_cast<int32_t>(s.workbookSpinCount)};
  t.RevisionsHash = {s.revisionsAlgorithmName, s.revisionsHashValue, s.revisionsSaltValue,
                     static_cast<int32_t>(s.revisionsSpinCount)};
  t.LockStructure = s.lockStructure;
  t.LockWindows = s.lockWindows;
  t.LockRevision = s.lockRevision;
}

void WriteWorkbookProtection(const TWbWorkbookProtection& s, TCT_WorkbookProtection& t) {
  t.workbookPassword = s.WorkbookPassword;
  t.revisionsPassword = s.RevisionsPassword;
  t.workbookPasswordCharacterSet = s.WorkbookPasswordCharacterSet;
  t.revisionsPasswordCharacterSet = s.RevisionsPasswordCharacterSet;
  t.workbookAlgorithmName = s.WorkbookHash.AlgorithmName;
  t.workbookHashValue = s.WorkbookHash.HashValue;
  t.workbookSaltValue = s.WorkbookHash.SaltValue;
  t.workbookSpinCount = s.WorkbookHash.SpinCount;
  t.revisionsAlgorithmName = s.RevisionsHash.AlgorithmName;
  t.revisionsHashValue = s.RevisionsHash.HashValue;
  t.revisionsSaltValue = s.RevisionsHash.SaltValue;
  t.revisionsSpinCount = s.RevisionsHash.SpinCount;
  t.lockStructure = s.LockStructure;
  t.lockWindows = s.LockWindows;
  t.lockRevision = s.LockRevision;
}

// ---------------------------------------------------------------------------
// The window of a book view and of a custom workbook view.

namespace {
template <typename TSource, typename TTarget>
void ReadWindow(const TSource& s, TTarget& t) {
  t.Minimized = s.minimized;
  t.ShowHorizontalScroll = s.showHorizontalScroll;
  t.ShowVerticalScroll = s.showVerticalScroll;
  t.ShowSheetTabs = s.showSheetTabs;
  t.XWindow = s.xWindow;
  t.YWindow = s.yWindow;
  t.WindowWidth = static_cast<uint32_t>(s.windowWidth);
  t.WindowHeight = static_cast<uint32_t>(s.windowHeight);
  t.TabRatio = static_cast<uint32_t>(s.tabRatio);
}

template <typename TSource, typename TTarget>
void WriteWindow(const TSource& s, TTarget& t) {
  t.minimized = s.Minimized;
  t.showHorizontalScroll = s.ShowHorizontalScroll;
  t.showVerticalScroll = s.ShowVerticalScroll;
  t.showSheetTabs = s.ShowSheetTabs;
  t.xWindow = s.XWindow;
  t.yWindow = s.YWindow;
  t.windowWidth = static_cast<int32_t>(s.WindowWidth);
  t.windowHeight = static_cast<int32_t>(s.WindowHeight);
  t.tabRatio = static_cast<int32_t>(s.TabRatio);
}
} // namespace

void ReadBookView(const TCT_BookView& s, TWbBookView& t) {
  t.Visibility = s.visibility;
  ReadWindow(s, t);
  t.FirstSheet = static_cast<uint32_t>(s.firstSheet);
  t.ActiveTab = static_cast<uint32_t>(s.activeTab);
  t.AutoFilterDateGrouping = s.autoFilterDateGrouping;
}

void WriteBookView(const TWbBookView& s, TCT_BookView& t) {
  t.visibility = s.Visibility;
  WriteWindow(s, t);
  t.firstSheet = static_cast<int32_t>(s.FirstSheet);
  t.activeTab = static_cast<int32_t>(s.ActiveTab);
  t.autoFilterDateGrouping = s.AutoFilterDateGrouping;
}

// ---------------------------------------------------------------------------

void ReadFunctionGroups(const TCT_FunctionGroups& s, TWbFunctionGroups& t) {
  t.BuiltInGroupCount = static_cast<uint32_t>(s.builtInGroupCount);
  for (int i = 0; i < s.functionGroup.Count(); ++i) t.Add(s.functionGroup[i]->name);
}

// Only a book with groups of its own writes the element.
void WriteFunctionGroups(const TWbFunctionGroups& s, TCT_FunctionGroups& t) {
  if (s.Groups.empty()) return;
  t.builtInGroupCount = static_cast<int32_t>(s.BuiltInGroupCount);
  for (const std::string& name : s.Groups) t.functionGroup.Add()->name = name;
}

// ---------------------------------------------------------------------------

void ReadDefinedName(const TCT_DefinedName& s, TWbDefinedName& t) {
  t.Comment = s.comment;
  t.CustomMenu = s.customMenu;
  t.Description = s.description;
  t.Help = s.help;
  t.StatusBar = s.statusBar;
  t.LocalSheetId = s.localSheetId;
  t.Hidden = s.hidden;
  t.Function = s.function;
  t.VbProcedure = s.vbProcedure;
  t.Xlm = s.xlm;
  t.FunctionGroupId = static_cast<uint32_t>(s.functionGroupId);
  t.ShortcutKey = s.shortcutKey;
  t.PublishToServer = s.publishToServer;
  t.WorkbookParameter = s.workbookParameter;
}

void WriteDefinedName(const TWbDefinedName& s, TCT_DefinedName& t) {
  t.comment = s.Comment;
  t.customMenu = s.CustomMenu;
  t.description = s.Description;
  t.help = s.Help;
  t.statusBar = s.StatusBar;
  // A scope past what the attribute can hold is the workbook's.
  t.localSheetId = s.LocalSheetId >= 0 && s.LocalSheetId <= 65534 ? s.LocalSheetId : -1;
  t.hidden = s.Hidden;
  t.function = s.Function;
  t.vbProcedure = s.VbProcedure;
  t.xlm = s.Xlm;
  t.functionGroupId = static_cast<int32_t>(s.FunctionGroupId);
  t.shortcutKey = s.ShortcutKey;
  t.publishToServer = s.PublishToServer;
  t.workbookParameter = s.WorkbookParameter;
}

// ---------------------------------------------------------------------------

void ReadCalcPr(const TCT_CalcPr& s, TWbCalcPr& t) {
  t.CalcId = static_cast<uint32_t>(s.calcId);
  t.CalcMode = s.calcMode;
  t.FullCalcOnLoad = s.fullCalcOnLoad;
  t.RefMode = s.refMode;
  t.Iterate = s.iterate;
  t.IterateCount = static_cast<uint32_t>(s.iterateCount);
  t.IterateDelta = s.iterateDelta;
  t.FullPrecision = s.fullPrecision;
  t.CalcCompleted = s.calcCompleted;
  t.CalcOnSave = s.calcOnSave;
  t.ConcurrentCalc = s.concurrentCalc;
  t.ConcurrentManualCount = static_cast<uint32_t>(s.concurrentManualCount);
  t.ForceFullCalc = s.forceFullCalc;
}

void WriteCalcPr(const TWbCalcPr& s, TCT_CalcPr& t) {
  t.calcId = static_cast<int32_t>(s.CalcId);
  t.calcMode = s.CalcMode;
  t.fullCalcOnLoad = s.FullCalcOnLoad;
  t.refMode = s.RefMode;
  t.iterate = s.Iterate;
  t.iterateCount = static_cast<int32_t>(s.IterateCount);
  // The iteration delta goes out when it differs from 0.001, the value a
  // reader takes for a missing attribute: a new workbook's part stays as it
  // was, a read delta survives.
  if (s.IterateDelta != 0.001) t.iterateDelta = s.IterateDelta;
  t.fullPrecision = s.FullPrecision;
  t.calcCompleted = s.CalcCompleted;
  t.calcOnSave = s.CalcOnSave;
  t.concurrentCalc = s.ConcurrentCalc;
  t.concurrentManualCount = static_cast<int32_t>(s.ConcurrentManualCount);
  t.forceFullCalc = s.ForceFullCalc;
}

// ---------------------------------------------------------------------------

void ReadCustomWorkbookView(const TCT_CustomWorkbookView& s, TWbCustomWorkbookView& t) {
  t.Name = s.name;
  t.Guid = s.guid;
  t.AutoUpdate = s.autoUpdate;
  t.MergeInterval = static_cast<uint32_t>(s.mergeInterval);
  t.ChangesSavedWin = s.changesSavedWin;
  t.OnlySync = s.onlySync;
  t.PersonalView = s.personalView;
  t.IncludePrintSettings = s.includePrintSettings;
  t.IncludeHiddenRowCol = s.includeHiddenRowCol;
  t.Maximized = s.maximized;
  ReadWindow(s, t);
  t.ActiveSheetId = static_cast<uint32_t>(s.activeSheetId);
  t.ShowFormulaBar = s.showFormulaBar;
  t.ShowStatusbar = s.showStatusbar;
  t.ShowComments = s.showComments;
  t.ShowObjects = s.showObjects;
}

void WriteCustomWorkbookView(const TWbCustomWorkbookView& s, TCT_CustomWorkbookView& t) {
  t.name = s.Name;
  t.guid = s.Guid;
  t.autoUpdate = s.AutoUpdate;
  t.mergeInterval = static_cast<int32_t>(s.MergeInterval);
  t.changesSavedWin = s.ChangesSavedWin;
  t.onlySync = s.OnlySync;
  t.personalView = s.PersonalView;
  t.includePrintSettings = s.IncludePrintSettings;
  t.includeHiddenRowCol = s.IncludeHiddenRowCol;
  t.maximized = s.Maximized;
  WriteWindow(s, t);
  t.activeSheetId = static_cast<int32_t>(s.ActiveSheetId);
  t.showFormulaBar = s.ShowFormulaBar;
  t.showStatusbar = s.ShowStatusbar;
  t.showComments = s.ShowComments;
  t.showObjects = s.ShowObjects;
}

// ---------------------------------------------------------------------------

void ReadSmartTagPr(const TCT_SmartTagPr& s, TWbSmartTagPr& t) {
  t.Embed = s.embed;
  t.Show = s.show;
}

void WriteSmartTagPr(const TWbSmartTagPr& s, TCT_SmartTagPr& t) {
  t.embed = s.Embed;
  t.show = s.Show;
}

void ReadSmartTagType(const TCT_SmartTagType& s, TWbSmartTagType& t) {
  t.NamespaceUri = s.namespaceUri;
  t.Name = s.name;
  t.Url = s.url;
}

void WriteSmartTagType(const TWbSmartTagType& s, TCT_SmartTagType& t) {
  t.namespaceUri = s.NamespaceUri;
  t.name = s.Name;
  t.url = s.Url;
}

// ---------------------------------------------------------------------------

void ReadWebPublishing(const TCT_WebPublishing& s, TWbWebPublishing& t) {
  t.Css = s.css;
  t.Thicket = s.thicket;
  t.LongFileNames = s.longFileNames;
  t.Vml = s.vml;
  t.AllowPng = s.allowPng;
  t.TargetScreenSize = s.targetScreenSize;
  t.Dpi = static_cast<uint32_t>(s.dpi);
  t.CodePage = static_cast<uint32_t>(s.codePage);
}

void WriteWebPublishing(const TWbWebPublishing& s, TCT_WebPublishing& t) {
  t.css = s.Css;
  t.thicket = s.Thicket;
  t.longFileNames = s.LongFileNames;
  t.vml = s.Vml;
  t.allowPng = s.AllowPng;
  t.targetScreenSize = s.TargetScreenSize;
  t.dpi = static_cast<int32_t>(s.Dpi);
  t.codePage = static_cast<int32_t>(s.CodePage);
}

// ---------------------------------------------------------------------------

void ReadFileRecoveryPr(const TCT_FileRecoveryPr& s, TWbFileRecoveryPr& t) {
  t.AutoRecover = s.autoRecover;
  t.CrashSave = s.crashSave;
  t.DataExtractLoad = s.dataExtractLoad;
  t.RepairLoad = s.repairLoad;
}

void WriteFileRecoveryPr(const TWbFileRecoveryPr& s, TCT_FileRecoveryPr& t) {
  t.autoRecover = s.AutoRecover;
  t.crashSave = s.CrashSave;
  t.dataExtractLoad = s.DataExtractLoad;
  t.repairLoad = s.RepairLoad;
}

// ---------------------------------------------------------------------------

void ReadWebPublishObject(const TCT_WebPublishObject& s, TWbWebPublishObject& t) {
  t.Id = static_cast<uint32_t>(s.id);
  t.DivId = s.divId;
  t.SourceObject = s.sourceObject;
  t.DestinationFile = s.destinationFile;
  t.Title = s.title;
  t.AutoRepublish = s.autoRepublish;
}

void WriteWebPublishObject(const TWbWebPublishObject& s, TCT_WebPublishObject& t) {
  t.id = static_cast<int32_t>(s.Id);
  t.divId = s.DivId;
  t.sourceObject = s.SourceObject;
  t.destinationFile = s.DestinationFile;
  t.title = s.Title;
  t.autoRepublish = s.AutoRepublish;
}

} // namespace XLSCopy
