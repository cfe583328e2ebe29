// The worksheet and chart-sheet parts and the parts that hang from them.
#include "UException.h"
#include "WbDataStyleSheet.h"
#include "WbFileData.h"
#include "XLSCellMMU.h"
#include "XLSWriteSheetData.h"
#include "XLSWriteXLSX.h"
#include "XPGDocXLSX.h"
#include "XPGSchema.h"
#include "XbStreamAdapters.h"

namespace {
std::string CellPosText(const TWbCellPos& pos) {
  return pos.IsSet() ? WbUtils::ColRowToRefStr(pos.Col, pos.Row) : std::string();
}

// The list replaces the binding's default ("A1" for a selection).
void AddSqref(const TBaseCellAreas& areas, TStringXbList& target) {
  target.Clear();
  for (int i = 0; i < areas.Count(); ++i) target.Add(areas.GetItems(i)->AsText());
}

void FillBreaks(const TWbPageBreaks& breaks, TCT_PageBreak& target) {
  int manual = 0;
  for (int i = 0; i < breaks.Count(); ++i) {
    const TWbBreak& b = *breaks.GetItems(i);
    TCT_Break& t = *target.brk.Add();
    t.id = static_cast<int32_t>(b.Id);
    t.min = static_cast<int32_t>(b.Min);
    t.max = static_cast<int32_t>(b.Max);
    t.man = b.Man;
    t.pt = b.Pt;
    manual += b.Man;
  }
  target.manualBreakCount = manual;
}

void FillPageMargins(const TWbPageMargins& m, TCT_PageMargins& t) {
  t.left = m.Left;
  t.right = m.Right;
  t.top = m.Top;
  t.bottom = m.Bottom;
  t.header = m.Header;
  t.footer = m.Footer;
}

void FillPane(const TWbPane& m, TCT_Pane& t) {
  t.xSplit = m.XSplit;
  t.ySplit = m.YSplit;
  t.topLeftCell = CellPosText(m.TopLeftCell);
  t.activePane = m.ActivePane;
  t.state = m.State;
}

void FillSelection(const TWbSelection& sel, TCT_Selection& t) {
  t.pane = sel.Pane;
  t.activeCell = CellPosText(sel.ActiveCell);
  t.activeCellId = sel.ActiveCellId;
  AddSqref(sel.Sqref, t.sqref);
}

void FillPrintOptions(const TWbPrintOptions& po, TCT_PrintOptions& t) {
  t.horizontalCentered = po.HorizontalCentered;
  t.verticalCentered = po.VerticalCentered;
  t.headings = po.Headings;
  t.gridLines = po.GridLines;
  t.gridLinesSet = po.GridLinesSet;
}

// paperSize: the setup's own, else the default the sheet facade gives.
void FillPageSetup(const TWbPageSetup& ps, int defaultPaper, TCT_PageSetup& t) {
  const int paper = ps.PaperSize != 0 ? static_cast<int>(ps.PaperSize) : defaultPaper;
  t.paperSize = paper != 0 ? paper : 1;
  t.scale = static_cast<int32_t>(ps.Scale);
  t.firstPageNumber = static_cast<int32_t>(ps.FirstPageNumber);
  t.fitToWidth = static_cast<int32_t>(ps.FitToWidth);
  t.fitToHeight = static_cast<int32_t>(ps.FitToHeight);
  t.pageOrder = ps.PageOrder;
  t.orientation = ps.Orientation;
  t.usePrinterDefaults = ps.UsePrinterDefaults;
  t.blackAndWhite = ps.BlackAndWhite;
  t.draft = ps.Draft;
  t.cellComments = ps.CellComments;
  t.useFirstPageNumber = ps.UseFirstPageNumber;
  t.errors = ps.Errors;
  t.horizontalDpi = static_cast<int32_t>(ps.HorizontalDpi);
  t.verticalDpi = static_cast<int32_t>(ps.VerticalDpi);
  t.copies = static_cast<int32_t>(ps.Copies);
}

void FillHeaderFooter(const TWbHeaderFooter& h, TCT_HeaderFooter& t) {
  t.differentOddEven = h.DifferentOddEven;
  t.differentFirst = h.DifferentFirst;
  t.scaleWithDoc = h.ScaleWithDoc;
  t.alignWithMargins = h.AlignWithMargins;
  t.oddHeader = h.OddHeader;
  t.oddFooter = h.OddFooter;
  t.evenHeader = h.EvenHeader;
  t.evenFooter = h.EvenFooter;
  t.firstHeader = h.FirstHeader;
  t.firstFooter = h.FirstFooter;
}
// An id of the sheet part's relationships, or empty when the kept part it
// named was not written (its bytes could not be read).
std::string KeptId(TOPCItem* sheetPart, const std::string& id) {
  return !id.empty() && sheetPart->FindChildById(id) ? id : std::string();
}
} // namespace

void TXLSWriteXLSX::MergedCellProvider(TCT_MergeCell* item, bool& more) {
  TWbMergedCells* merged = FCurrentSheet ? FCurrentSheet->MergedCells() : nullptr;
  const int count = merged ? merged->Count() : 0;
  if (!item) {
    more = count > 0;
    return;
  }
  more = FMergedCounter < count;
  if (more) item->ref = merged->GetItems(FMergedCounter++)->AsText();
}

void TXLSWriteXLSX::HyperlinkProvider(TCT_Hyperlink* item, bool& more) {
  TWbHyperlinks* links = FCurrentSheet ? FCurrentSheet->Hyperlinks() : nullptr;
  const int count = links ? links->Count() : 0;
  if (!item) {
    more = count > 0;
    return;
  }
  more = FHyperlinkCounter < count;
  if (!more) return;
  const TWbHyperlink& link = *links->GetItems(FHyperlinkCounter++);
  item->ref = link.AsText();
  item->tooltip = link.Tooltip;
  item->display = link.Display;
  item->location = link.Location;
  // A link without an address points into the workbook; any other gets a
  // relationship to its address, outside the package.
  if (!link.GetAddress().empty())
    item->r_id = Package().AddHyperlink(FCurrentSheetPart, link.GetAddress())->GetId();
}

std::string TXLSWriteXLSX::StorePrinterSettings(const TWbPageSetup& setup) {
  const TMemoryStream* printer = setup.PrinterSettings();
  if (!printer) return {};
  TPointerMemoryStream data;
  data.SetPointer(printer->Memory(), const_cast<TMemoryStream*>(printer)->GetSize());
  std::string id;
  Package().AddPrinterSettings(FCurrentSheetPart, data, id);
  return id;
}

void TXLSWriteXLSX::WritePivotTables(int index) {
  auto* tables = dynamic_cast<TXLSPivotTables*>(FCurrentSheet->PivotTables());
  if (!tables) return;
  for (int i = 0; i < tables->Count(); ++i) {
    TXLSPivotTable& table = *tables->GetItems(i);
    // A pivot table whose cache was not found on reading has no cache to
    // point at; it is left out rather than written broken.
    if (!table.Definition || table.Dom->IsEmpty()) continue;
    const int number = table.Definition->Index + 1;
    table.Dom->Root().GetItems(0)->Attributes().SetIntValue("cacheId", number);
    TOPCItem* part = Package().AddPivotTable();
    TMemoryStream data;
    {
      TXbStreamOutput output(data);
      table.Dom->SaveToStream(output);
    }
    data.SetPosition(0);
    Package().WriteItemData(part, data);
    // The definition part is written with the workbook; this relationship
    // only points at it, so it registers no content type of its own.
    Package().AddChild(part, OPCRel::PivotCacheDefinition,
                       "../pivotCache/pivotCacheDefinition" + std::to_string(number) + ".xml");
    Package().CloseItem(part);
  }
  (void)index;
}

void TXLSWriteXLSX::WriteWorksheet(int index) {
  TWbDataWorksheet& sheet = *FManager->Worksheets().GetItems(index);
  FCurrentSheet = &sheet;
  FMergedCounter = 0;
  FHyperlinkCounter = 0;
  FCurrentSheetPart = Package().AddWorksheet(index + 1);
  FFileData->WriteSheetParts(sheet.RelId, FCurrentSheetPart);

  TCT_Worksheet& ws = *FDoc->GetWorksheet();
  ws.pageSetup->r_id = StorePrinterSettings(sheet.PageSetup);
  WritePivotTables(index);

  SetMainNamespaces(true);

  const TWbSheetPr& sp = sheet.SheetPr;
  TCT_SheetPr& pr = *ws.sheetPr;
  pr.syncHorizontal = sp.SyncHorizontal;
  pr.syncVertical = sp.SyncVertical;
  pr.syncRef = sp.SyncRef.AsRefStr();
  pr.transitionEvaluation = sp.TransitionEvaluation;
  pr.transitionEntry = sp.TransitionEntry;
  pr.published = sp.Published;
  pr.codeName = sp.CodeName;
  pr.filterMode = sp.FilterMode;
  pr.enableFormatConditionsCalculation = sp.EnableFormatConditionsCalculation;
  if (sp.TabColor.ColorType != wctUnassigned) ConvertColor(sp.TabColor, *pr.tabColor);
  pr.outlinePr->applyStyles = sp.OutlinePr.ApplyStyles;
  pr.outlinePr->summaryBelow = sp.OutlinePr.SummaryBelow;
  pr.outlinePr->summaryRight = sp.OutlinePr.SummaryRight;
  pr.outlinePr->showOutlineSymbols = sp.OutlinePr.ShowOutlineSymbols;
  pr.pageSetUpPr->autoPageBreaks = sp.PageSetUpPr.AutoPageBreaks;
  pr.pageSetUpPr->fitToPage = sp.PageSetUpPr.FitToPage;

  TXLSCellArea used;
  sheet.GetDimension(used);
  ws.dimension->ref = used.IsValid() ? used.AsRefStr() : "A1";

  for (int v = 0; v < sheet.SheetViews().Count(); ++v) {
    const TWbSheetView& m = *sheet.SheetViews().GetItems(v);
    TCT_SheetView& t = *ws.sheetViews->sheetView.Add();
    t.windowProtection = m.WindowProtection;
    t.showFormulas = m.ShowFormulas;
    t.showGridLines = m.ShowGridLines;
    t.showRowColHeaders = m.ShowRowColHeaders;
    t.showZeros = m.ShowZeros;
    t.rightToLeft = m.RightToLeft;
    t.tabSelected = m.TabSelected;
    t.showRuler = m.ShowRuler;
    t.showOutlineSymbols = m.ShowOutlineSymbols;
    t.defaultGridColor = m.DefaultGridColor;
    t.showWhiteSpace = m.ShowWhiteSpace;
    t.view = m.View;
    t.topLeftCell = CellPosText(m.TopLeftCell);
    t.colorId = static_cast<int32_t>(m.ColorId);
    t.zoomScale = static_cast<int32_t>(m.ZoomScale);
    t.zoomScaleNormal = static_cast<int32_t>(m.ZoomScaleNormal);
    t.zoomScaleSheetLayoutView = static_cast<int32_t>(m.ZoomScaleSheetLayoutView);
    t.zoomScalePageLayoutView = static_cast<int32_t>(m.ZoomScalePageLayoutView);
    t.workbookViewId = static_cast<int32_t>(m.WorkbookViewId);
    FillPane(m.Pane, *t.pane);
    for (int s = 0; s < m.Selections.Count(); ++s) FillSelection(*m.Selections.GetItems(s), *t.selection.Add());
  }

  const TWbSheetFormatPr& fp = sheet.SheetFormatPr;
  TCT_SheetFormatPr& f = *ws.sheetFormatPr;
  f.baseColWidth = fp.BaseColWidth;
  f.defaultColWidth = fp.DefaultColWidth;
  f.defaultRowHeight = fp.DefaultRowHeight;
  f.customHeight = fp.CustomHeight;
  f.zeroHeight = fp.ZeroHeight;
  f.thickTop = fp.ThickTop;
  f.thickBottom = fp.ThickBottom;
  f.outlineLevelRow = fp.OutlineLevelRow;
  f.outlineLevelCol = fp.OutlineLevelCol;

  ws.sheetCalcPr->fullCalcOnLoad = sheet.SheetCalcPr.FullCalcOnLoad;

  const TWbSheetProtection& sprot = sheet.SheetProtection;
  TCT_SheetProtection& p = *ws.sheetProtection;
  p.password = sprot.Password;
  p.sheet = sprot.Sheet;
  p.objects = sprot.Objects;
  p.scenarios = sprot.Scenarios;
  p.formatCells = sprot.FormatCells;
  p.formatColumns = sprot.FormatColumns;
  p.formatRows = sprot.FormatRows;
  p.insertColumns = sprot.InsertColumns;
  p.insertRows = sprot.InsertRows;
  p.insertHyperlinks = sprot.InsertHyperlinks;
  p.deleteColumns = sprot.DeleteColumns;
  p.deleteRows = sprot.DeleteRows;
  p.selectLockedCells = sprot.SelectLockedCells;
  p.sort = sprot.Sort;
  p.autoFilter = sprot.AutoFilter;
  p.pivotTables = sprot.PivotTables;
  p.selectUnlockedCells = sprot.SelectUnlockedCells;

  for (int i = 0; i < sheet.ProtectedRanges.Count(); ++i) {
    const TWbProtectedRange& r = *sheet.ProtectedRanges.GetItems(i);
    TCT_ProtectedRange& t = *ws.protectedRanges->protectedRange.Add();
    t.password = r.Password;
    AddSqref(r.Sqref, t.sqref);
    t.name = r.Name;
    t.securityDescriptor = r.SecurityDescriptor;
  }
  if (sheet.Scenarios.Count() > 0) {
    const TWbScenarios& sc = sheet.Scenarios;
    ws.scenarios->current = static_cast<int32_t>(sc.Current);
    ws.scenarios->show = static_cast<int32_t>(sc.Show);
    AddSqref(sc.Sqref, ws.scenarios->sqref);
    for (int i = 0; i < sc.Count(); ++i) {
      const TWbScenario& m = *sc.GetItems(i);
      TCT_Scenario& t = *ws.scenarios->scenario.Add();
      t.name = m.Name;
      t.locked = m.Locked;
      t.hidden = m.Hidden;
      t.count = m.InputCells.Count();
      t.user = m.User;
      t.comment = m.Comment;
      for (int c = 0; c < m.InputCells.Count(); ++c) {
        const TWbInputCell& in = *m.InputCells.GetItems(c);
        TCT_InputCells& tc = *t.inputCells.Add();
        tc.r = CellPosText(in.Cell);
        tc.deleted = in.Deleted;
        tc.undone = in.Undone;
        tc.val = in.Val;
        tc.numFmtId = static_cast<int32_t>(in.NumFmtId);
      }
    }
  }
  if (sheet.DataConsolidate.DataRefs.Count() > 0) {
    const TWbDataConsolidate& dc = sheet.DataConsolidate;
    TCT_DataConsolidate& t = *ws.dataConsolidate;
    t.function = dc.Function;
    t.leftLabels = dc.LeftLabels;
    t.topLabels = dc.TopLabels;
    t.link = dc.Link;
    t.dataRefs->count = dc.DataRefs.Count();
    for (int i = 0; i < dc.DataRefs.Count(); ++i) {
      const TWbDataRef& r = *dc.DataRefs.GetItems(i);
      TCT_DataRef& tr = *t.dataRefs->dataRef.Add();
      tr.ref = r.Ref.AsRefStr();
      tr.name = r.Name;
      tr.sheet = r.Sheet;
      tr.r_id = r.RelId;
    }
  }

  if (sheet.PhoneticPr.FontId != 0) {
    ws.phoneticPr->fontId = static_cast<int32_t>(sheet.PhoneticPr.FontId);
    ws.phoneticPr->type = sheet.PhoneticPr.Type;
    ws.phoneticPr->alignment = sheet.PhoneticPr.Alignment;
  }

  for (int i = 0; i < sheet.CustomSheetViews().Count(); ++i) {
    const TWbCustomSheetView& v = *sheet.CustomSheetViews().GetItems(i);
    TCT_CustomSheetView& t = *ws.customSheetViews->customSheetView.Add();
    t.guid = v.Guid;
    t.scale = static_cast<int32_t>(v.Scale);
    t.colorId = static_cast<int32_t>(v.ColorId);
    t.showPageBreaks = v.ShowPageBreaks;
    t.showFormulas = v.ShowFormulas;
    t.showGridLines = v.ShowGridLines;
    t.showRowCol = v.ShowRowCol;
    t.outlineSymbols = v.OutlineSymbols;
    t.zeroValues = v.ZeroValues;
    t.fitToPage = v.FitToPage;
    t.printArea = v.PrintArea;
    t.filter = v.Filter;
    t.showAutoFilter = v.ShowAutoFilter;
    t.hiddenRows = v.HiddenRows;
    t.hiddenColumns = v.HiddenColumns;
    t.state = v.State;
    t.filterUnique = v.FilterUnique;
    t.view = v.View;
    t.showRuler = v.ShowRuler;
    t.topLeftCell = CellPosText(v.TopLeftCell);
    FillPane(v.Pane, *t.pane);
    FillSelection(v.Selection, *t.selection);
    if (v.RowBreaks.Count() > 0) FillBreaks(v.RowBreaks, *t.rowBreaks);
    if (v.ColBreaks.Count() > 0) FillBreaks(v.ColBreaks, *t.colBreaks);
    FillPageMargins(v.PageMargins, *t.pageMargins);
    FillPrintOptions(v.PrintOptions, *t.printOptions);
    FillPageSetup(v.PageSetup, FManager->DefaultPaperSize(), *t.pageSetup);
    FillHeaderFooter(v.HeaderFooter, *t.headerFooter);
  }

  FillPrintOptions(sheet.PrintOptions, *ws.printOptions);
  FillPageMargins(sheet.PageMargins, *ws.pageMargins);
  FillPageSetup(sheet.PageSetup, FManager->DefaultPaperSize(), *ws.pageSetup);
  FillHeaderFooter(sheet.HeaderFooter, *ws.headerFooter);
  if (sheet.RowBreaks.Count() > 0) FillBreaks(sheet.RowBreaks, *ws.rowBreaks);
  if (sheet.ColBreaks.Count() > 0) FillBreaks(sheet.ColBreaks, *ws.colBreaks);

  for (int i = 0; i < sheet.CustomProperties.Count(); ++i) {
    const TWbCustomProperty& m = *sheet.CustomProperties.GetItems(i);
    TCT_CustomProperty& t = *ws.customProperties->customPr.Add();
    t.name = m.Name;
    t.r_id = m.RelId;
  }
  for (int i = 0; i < sheet.IgnoredErrors.Count(); ++i) {
    const TWbIgnoredError& e = *sheet.IgnoredErrors.GetItems(i);
    TCT_IgnoredError& te = *ws.ignoredErrors->ignoredError.Add();
    AddSqref(e.Sqref, te.sqref);
    te.evalError = e.EvalError;
    te.twoDigitTextYear = e.TwoDigitTextYear;
    te.numberStoredAsText = e.NumberStoredAsText;
    te.formula = e.Formula;
    te.formulaRange = e.FormulaRange;
    te.unlockedFormula = e.UnlockedFormula;
    te.emptyCellReference = e.EmptyCellReference;
    te.listDataValidation = e.ListDataValidation;
    te.calculatedColumn = e.CalculatedColumn;
  }

  for (int i = 0; i < sheet.SmartTags.Count(); ++i) {
    const TWbCellSmartTags& m = *sheet.SmartTags.GetItems(i);
    TCT_CellSmartTags& t = *ws.smartTags->cellSmartTags.Add();
    t.r = CellPosText(m.Cell);
    for (int k = 0; k < m.Count(); ++k) {
      const TWbCellSmartTag& tag = *m.GetItems(k);
      TCT_CellSmartTag& tt = *t.cellSmartTag.Add();
      tt.type = static_cast<int32_t>(tag.Type);
      tt.deleted = tag.Deleted;
      tt.xmlBased = tag.XmlBased;
      for (int p = 0; p < tag.Count(); ++p) {
        TCT_CellSmartTagPr& pr = *tt.cellSmartTagPr.Add();
        pr.key = tag.GetItems(p)->Key;
        pr.val = tag.GetItems(p)->Val;
      }
    }
  }
  for (int i = 0; i < sheet.OleObjects.Count(); ++i) {
    const TWbOleObject& m = *sheet.OleObjects.GetItems(i);
    TCT_OleObject& t = *ws.oleObjects->oleObject.Add();
    t.progId = m.ProgId;
    t.dvAspect = m.DvAspect;
    t.link = m.Link;
    t.oleUpdate = m.OleUpdate;
    t.autoLoad = m.AutoLoad;
    t.shapeId = static_cast<int32_t>(m.ShapeId);
    t.r_id = m.RelId;
  }
  for (int i = 0; i < sheet.Controls.Count(); ++i) {
    const TWbControl& m = *sheet.Controls.GetItems(i);
    TCT_Control& t = *ws.controls->control.Add();
    t.shapeId = static_cast<int32_t>(m.ShapeId);
    t.r_id = m.RelId;
    t.name = m.Name;
  }
  for (int i = 0; i < sheet.WebPublishItems.Count(); ++i) {
    const TWbWebPublishItem& m = *sheet.WebPublishItems.GetItems(i);
    TCT_WebPublishItem& t = *ws.webPublishItems->webPublishItem.Add();
    t.id = static_cast<int32_t>(m.Id);
    t.divId = m.DivId;
    t.sourceType = m.SourceType;
    t.sourceRef = CellPosText(m.SourceRef);
    t.sourceObject = m.SourceObject;
    t.destinationFile = m.DestinationFile;
    t.title = m.Title;
    t.autoRepublish = m.AutoRepublish;
  }
  ws.webPublishItems->count = sheet.WebPublishItems.Count();
  for (int i = 0; i < sheet.CellWatches.Count(); ++i)
    ws.cellWatches->cellWatch.Add()->r = sheet.CellWatches.GetItems(i)->GetAsString();
  // The elements that lead to the kept parts, under the ids those parts kept.
  if (const auto* refs = dynamic_cast<const TXLSKeptSheetRefs*>(sheet.Tables.get())) {
    if (const std::string id = KeptId(FCurrentSheetPart, refs->Drawing); !id.empty()) ws.drawing->r_id = id;
    if (const std::string id = KeptId(FCurrentSheetPart, refs->LegacyDrawing); !id.empty()) ws.legacyDrawing->r_id = id;
    if (const std::string id = KeptId(FCurrentSheetPart, refs->LegacyDrawingHF); !id.empty())
      ws.legacyDrawingHF->r_id = id;
    if (const std::string id = KeptId(FCurrentSheetPart, refs->Picture); !id.empty()) ws.picture->r_id = id;
    for (const std::string& table : refs->TableParts)
      if (const std::string id = KeptId(FCurrentSheetPart, table); !id.empty()) ws.tableParts->tablePart.Add()->r_id = id;
    ws.tableParts->count = ws.tableParts->tablePart.Count();
  }

  if (TWbMergedCells* merged = sheet.MergedCells()) ws.mergeCells->count = merged->Count();

  // Rows, cells and columns are asked for while the part is written.
  TXLSWriteSheetData data(this, ws.sheetData.get(), &sheet);
  data.AttachProviders();
  if (sheet.Columns().Count() > 0) {
    ws.cols.Add();
    FDoc->OnWriteCol = [&data](TCT_Col& col, bool& more) { data.ColumnProvider(col, more); };
  }
  TStream* stream = Package().CreateItemStream(FCurrentSheetPart);
  {
    TXbStreamOutput output(*stream);
    FDoc->SaveToStream<TCT_Worksheet>(output);
  }
  Package().CloseItemStream(FCurrentSheetPart, stream);
  Package().CloseItem(FCurrentSheetPart);
  FDoc->OnWriteCol = nullptr;
  ws.sheetData->OnWriteRow = nullptr;
  ws.sheetData->row->OnWriteCell = nullptr;
  FDoc->Root().Clear();
  FCurrentSheet = nullptr;
}

void TXLSWriteXLSX::WriteChartsheet(int index) {
  TWbDataWorksheet& sheet = *FManager->Worksheets().GetItems(index);
  FCurrentSheet = &sheet;
  FCurrentSheetPart = Package().AddChartsheet(index + 1);
  FFileData->WriteSheetParts(sheet.RelId, FCurrentSheetPart);
  TCT_Chartsheet& cs = *FDoc->Root().chartsheet;
  cs.pageSetup->r_id = StorePrinterSettings(sheet.PageSetup);
  SetMainNamespaces(true);
  cs.sheetPr->published = sheet.SheetPr.Published;
  cs.sheetPr->codeName = sheet.SheetPr.CodeName;
  if (sheet.SheetPr.TabColor.ColorType != wctUnassigned) ConvertColor(sheet.SheetPr.TabColor, *cs.sheetPr->tabColor);
  for (int v = 0; v < sheet.SheetViews().Count(); ++v) {
    const TWbSheetView& m = *sheet.SheetViews().GetItems(v);
    TCT_ChartsheetView& t = *cs.sheetViews->sheetView.Add();
    t.zoomScale = static_cast<int32_t>(m.ZoomScale);
    t.workbookViewId = static_cast<int32_t>(m.WorkbookViewId);
  }
  cs.sheetProtection->password = sheet.SheetProtection.Password;
  cs.sheetProtection->objects = sheet.SheetProtection.Objects;
  FillPageMargins(sheet.PageMargins, *cs.pageMargins);
  FillHeaderFooter(sheet.HeaderFooter, *cs.headerFooter);
  if (const auto* refs = dynamic_cast<const TXLSKeptSheetRefs*>(sheet.Tables.get())) {
    if (const std::string id = KeptId(FCurrentSheetPart, refs->Drawing); !id.empty()) cs.drawing->r_id = id;
    if (const std::string id = KeptId(FCurrentSheetPart, refs->LegacyDrawing); !id.empty()) cs.legacyDrawing->r_id = id;
  }
  StorePart(FCurrentSheetPart, TCT_Chartsheet::ClassNameOf);
  FDoc->Root().Clear();
  FCurrentSheet = nullptr;
}
