/*
 * Moves the settings of a worksheet or chart sheet between the XML binding objects (TCT_ types)
 * and the workbook model. The functions come in pairs: Read fills the model from the binding,
 * Write fills the binding from the model, and a pair for a container calls the pairs of its
 * children, so ReadConditionalFormatting leads to ReadCfRule and on to ReadCfvo. Nothing is held
 * between calls; the state is in the two arguments. Optional children are mostly copied after
 * asking WasRead, so an absent element leaves the model's defaults. The differential formats must
 * be loaded before filters and conditional formats are read, because their indexes are looked up
 * on the way.
 */
#include "XLSCopySheet.h"

#include <algorithm>

#include "WbDataStyleSheet.h"
#include "XLSCopyWorkbook.h"
#include "XLSEnumLiterals.h"
#include "XLSReadXLSX.h"
#include "XLSSimpleDOM.h"
#include "XLSWriteXLSX.h"
#include "XLSXmlValues.h"
#include "XPGSchema.h"

namespace XLSCopy {

// Gives the position as constructed when the text is empty or does not parse, so a missing
// attribute and an unusable one look alike to the caller.
TWbCellPos CellPos(const std::string& text) {
  TWbCellPos pos;
  int col, row;
  // col and row have no initial value; they are read only inside this branch, after the parse has
  // reported that it filled them.
  if (!text.empty() && WbUtils::RefStrToColRow(text, col, row)) {
    pos.Col = col;
    pos.Row = row;
  }
  return pos;
}

// The way back from CellPos: an unset position gives an empty text, so an attribute that was
// absent in the file stays empty instead of turning into some cell.
std::string CellPosText(const TWbCellPos& pos) {
  return pos.IsSet() ? WbUtils::ColRowToRefStr(pos.Col, pos.Row) : std::string();
}

namespace {
// A new selection holds A1 already; the file's list replaces it.
void ReadSqref(const TStringXbList& source, TCellAreas& target) {
  // The binding holds the areas as separate strings while SetText takes one text, so they are
  // joined first. The target is cleared even when the list is empty; ReadSelection avoids that by
  // asking for the count beforehand.
  std::string text;
  XPGValue::JoinStringList(source, text);
  target.Clear();
  target.SetText(text);
}

// The list replaces the binding's default ("A1" for a selection).
void WriteSqref(const TBaseCellAreas& source, TStringXbList& target) {
  target.Clear();
  // Each area becomes an entry of its own, so two areas give two strings; ReadSqref joins them
  // again.
  for (int i = 0; i < source.Count(); ++i) target.Add(source.GetItems(i)->AsText());
}
} // namespace

// ---------------------------------------------------------------------------

void ReadSheetPr(const TCT_SheetPr& s, const TWbPalette& palette, TWbSheetPr& t) {
  // The plain values are copied without asking whether the file had them, so the binding's
  // defaults reach the model too. Only the nested elements further down are tested.
  t.SyncHorizontal = s.syncHorizontal;
  t.SyncVertical = s.syncVertical;
  // The binding keeps the reference as text and the model as an area; WriteSheetPr turns it back
  // with AsRefStr.
  WbUtils::RefStrToCellArea(s.syncRef, t.SyncRef);
  t.TransitionEvaluation = s.transitionEvaluation;
  t.TransitionEntry = s.transitionEntry;
  t.Published = s.published;
  t.CodeName = s.codeName;
  t.FilterMode = s.filterMode;
  t.EnableFormatConditionsCalculation = s.enableFormatConditionsCalculation;
  // The child objects of the binding are used without a null test: they exist whether or not the
  // file had the element, and WasRead tells the two cases apart. Without a tab colour TabColor
  // keeps its value, which WriteSheetPr tests for wctUnassigned.
  if (s.tabColor->WasRead()) t.TabColor = TXLSReadXLSX::ReadColor(*s.tabColor, palette);
  if (s.outlinePr->WasRead()) {
    t.OutlinePr.ApplyStyles = s.outlinePr->applyStyles;
    t.OutlinePr.SummaryBelow = s.outlinePr->summaryBelow;
    t.OutlinePr.SummaryRight = s.outlinePr->summaryRight;
    t.OutlinePr.ShowOutlineSymbols = s.outlinePr->showOutlineSymbols;
  }
  if (s.pageSetUpPr->WasRead()) {
    t.PageSetUpPr.AutoPageBreaks = s.pageSetUpPr->autoPageBreaks;
    t.PageSetUpPr.FitToPage = s.pageSetUpPr->fitToPage;
  }
}

// The outline and page setup children are filled unconditionally here, although ReadSheetPr copies
// them only when they were read; the model always has values for them.
void WriteSheetPr(const TWbSheetPr& s, TCT_SheetPr& t) {
  t.syncHorizontal = s.SyncHorizontal;
  t.syncVertical = s.SyncVertical;
  t.syncRef = s.SyncRef.AsRefStr();
  t.transitionEvaluation = s.TransitionEvaluation;
  t.transitionEntry = s.TransitionEntry;
  t.published = s.Published;
  t.codeName = s.CodeName;
  t.filterMode = s.FilterMode;
  t.enableFormatConditionsCalculation = s.EnableFormatConditionsCalculation;
  // An unassigned colour must not reach ConvertColor, or a sheet without a tab colour would be
  // given a tabColor element to fill.
  if (s.TabColor.ColorType != wctUnassigned) TXLSWriteXLSX::ConvertColor(s.TabColor, *t.tabColor);
  t.outlinePr->applyStyles = s.OutlinePr.ApplyStyles;
  t.outlinePr->summaryBelow = s.OutlinePr.SummaryBelow;
  t.outlinePr->summaryRight = s.OutlinePr.SummaryRight;
  t.outlinePr->showOutlineSymbols = s.OutlinePr.ShowOutlineSymbols;
  t.pageSetUpPr->autoPageBreaks = s.PageSetUpPr.AutoPageBreaks;
  t.pageSetUpPr->fitToPage = s.PageSetUpPr.FitToPage;
}

// ---------------------------------------------------------------------------

void ReadSheetView(const TCT_SheetView& s, TWbSheetView& t) {
  // Meant for a view just added to the model: the selections and pivot selections are appended
  // below, so reading into a view twice would double them.
  t.WindowProtection = s.windowProtection;
  t.ShowFormulas = s.showFormulas;
  t.ShowGridLines = s.showGridLines;
  t.ShowRowColHeaders = s.showRowColHeaders;
  t.ShowZeros = s.showZeros;
  t.RightToLeft = s.rightToLeft;
  t.TabSelected = s.tabSelected;
  t.ShowRuler = s.showRuler;
  t.ShowOutlineSymbols = s.showOutlineSymbols;
  t.DefaultGridColor = s.defaultGridColor;
  t.ShowWhiteSpace = s.showWhiteSpace;
  t.View = s.view;
  t.TopLeftCell = CellPos(s.topLeftCell);
  // The binding's numbers are signed and the model's unsigned. The cast keeps the 32 bits, so -1
  // becomes 4294967295 here and WriteSheetView's cast back gives -1 again. The same holds for the
  // other casts of this kind in the file.
  t.ColorId = static_cast<uint32_t>(s.colorId);
  t.ZoomScale = static_cast<uint32_t>(s.zoomScale);
  t.ZoomScaleNormal = static_cast<uint32_t>(s.zoomScaleNormal);
  t.ZoomScaleSheetLayoutView = static_cast<uint32_t>(s.zoomScaleSheetLayoutView);
  t.ZoomScalePageLayoutView = static_cast<uint32_t>(s.zoomScalePageLayoutView);
  t.WorkbookViewId = static_cast<uint32_t>(s.workbookViewId);
  // Without a pane in the file ReadPane is not called, so Present keeps its value.
  if (s.pane->WasRead()) ReadPane(*s.pane, t.Pane);
  // Selections keep the file's order, and each names its own pane, so no matching with the pane
  // element is needed.
  for (int i = 0; i < s.selection.Count(); ++i) ReadSelection(*s.selection[i], *t.Selections.Add());
  for (int i = 0; i < s.pivotSelection.Count(); ++i) ReadPivotSelection(*s.pivotSelection[i], *t.PivotSelections.Add());
}

// Mirror of ReadSheetView. The target is expected to be new as well, since selections are added to
// whatever lists it holds.
void WriteSheetView(const TWbSheetView& s, TCT_SheetView& t) {
  t.windowProtection = s.WindowProtection;
  t.showFormulas = s.ShowFormulas;
  t.showGridLines = s.ShowGridLines;
  t.showRowColHeaders = s.ShowRowColHeaders;
  t.showZeros = s.ShowZeros;
  t.rightToLeft = s.RightToLeft;
  t.tabSelected = s.TabSelected;
  t.showRuler = s.ShowRuler;
  t.showOutlineSymbols = s.ShowOutlineSymbols;
  t.defaultGridColor = s.DefaultGridColor;
  t.showWhiteSpace = s.ShowWhiteSpace;
  t.view = s.View;
  t.topLeftCell = CellPosText(s.TopLeftCell);
  t.colorId = static_cast<int32_t>(s.ColorId);
  t.zoomScale = static_cast<int32_t>(s.ZoomScale);
  t.zoomScaleNormal = static_cast<int32_t>(s.ZoomScaleNormal);
  t.zoomScaleSheetLayoutView = static_cast<int32_t>(s.ZoomScaleSheetLayoutView);
  t.zoomScalePageLayoutView = static_cast<int32_t>(s.ZoomScalePageLayoutView);
  t.workbookViewId = static_cast<int32_t>(s.WorkbookViewId);
  // Copied without looking at Present; a view that never had a pane passes on the model's default
  // values.
  WritePane(s.Pane, *t.pane);
  for (int i = 0; i < s.Selections.Count(); ++i) WriteSelection(*s.Selections.GetItems(i), *t.selection.Add());
  for (int i = 0; i < s.PivotSelections.Count(); ++i)
    WritePivotSelection(*s.PivotSelections.GetItems(i), *t.pivotSelection.Add());
}

// ---------------------------------------------------------------------------

void ReadPane(const TCT_Pane& s, TWbPane& t) {
  // Both callers, for sheet views and for custom views, test WasRead first, so setting Present
  // here without a condition is right.
  t.Present = true;
  t.XSplit = s.xSplit;
  t.YSplit = s.ySplit;
  t.TopLeftCell = CellPos(s.topLeftCell);
  t.ActivePane = s.activePane;
  t.State = s.state;
}

// Present only tells that the file had one: the binding writes the pane
// when any of its values differs from the defaults.
void WritePane(const TWbPane& s, TCT_Pane& t) {
  t.xSplit = s.XSplit;
  t.ySplit = s.YSplit;
  t.topLeftCell = CellPosText(s.TopLeftCell);
  t.activePane = s.ActivePane;
  t.state = s.State;
}

// ---------------------------------------------------------------------------

void ReadSelection(const TCT_Selection& s, TWbSelection& t) {
  t.Pane = s.pane;
  t.ActiveCell = CellPos(s.activeCell);
  t.ActiveCellId = s.activeCellId;
  // A selection element without sqref keeps the areas the new model selection came with; calling
  // ReadSqref regardless would clear them.
  if (s.sqref.Count() > 0) ReadSqref(s.sqref, t.Sqref);
}

// The active cell is written as text and may be empty, while the areas always replace the
// binding's list, even when the model has just the default one.
void WriteSelection(const TWbSelection& s, TCT_Selection& t) {
  t.pane = s.Pane;
  t.activeCell = CellPosText(s.ActiveCell);
  t.activeCellId = s.ActiveCellId;
  WriteSqref(s.Sqref, t.sqref);
}

// ---------------------------------------------------------------------------

void ReadPivotSelection(const TCT_PivotSelection& s, TWbPivotSelection& t) {
  // The row, column and index values are unsigned in the model and go through the same bit-keeping
  // casts as in ReadSheetView.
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
  // No WasRead test here: ReadPivotArea copies the binding's defaults when the element was absent
  // and records the difference in FieldSet.
  ReadPivotArea(*s.pivotArea, t.PivotArea);
}

// Each cast undoes the one in ReadPivotSelection, so values pass through the model unchanged in
// their 32 bits.
void WritePivotSelection(const TWbPivotSelection& s, TCT_PivotSelection& t) {
  t.pane = s.Pane;
  t.showHeader = s.ShowHeader;
  t.label = s.Label;
  t.data = s.Data;
  t.extendable = s.Extendable;
  t.axis = s.Axis;
  t.dimension = static_cast<int32_t>(s.Dimension);
  t.start = static_cast<int32_t>(s.Start);
  t.min = static_cast<int32_t>(s.Min);
  t.max = static_cast<int32_t>(s.Max);
  t.activeRow = static_cast<int32_t>(s.ActiveRow);
  t.activeCol = static_cast<int32_t>(s.ActiveCol);
  t.previousRow = static_cast<int32_t>(s.PreviousRow);
  t.previousCol = static_cast<int32_t>(s.PreviousCol);
  t.click = static_cast<int32_t>(s.Click);
  t.r_id = s.RelId;
  // The area is filled in every case; there is no flag in the model's selection that would say it
  // was absent.
  WritePivotArea(s.PivotArea, *t.pivotArea);
}

// ---------------------------------------------------------------------------
// FieldSet and a reference's FieldSet are read but not written: the binding
// writes field only when it is not 0, so "set to 0" and "not set" come out
// alike whatever the model says.

namespace {
void ReadPivotAreaReference(const TCT_PivotAreaReference& s, TWbPivotAreaReference& t) {
  t.Field = static_cast<uint32_t>(s.field);
  // Tells whether the reference element was read at all, not whether its field attribute was
  // present.
  t.FieldSet = s.WasRead();
  t.Selected = s.selected;
  t.ByPosition = s.byPosition;
  t.Relative = s.relative;
  t.DefaultSubtotal = s.defaultSubtotal;
  t.SumSubtotal = s.sumSubtotal;
  t.CountASubtotal = s.countASubtotal;
  t.AvgSubtotal = s.avgSubtotal;
  t.MaxSubtotal = s.maxSubtotal;
  t.MinSubtotal = s.minSubtotal;
  t.ProductSubtotal = s.productSubtotal;
  t.CountSubtotal = s.countSubtotal;
  t.StdDevSubtotal = s.stdDevSubtotal;
  t.StdDevPSubtotal = s.stdDevPSubtotal;
  t.VarSubtotal = s.varSubtotal;
  t.VarPSubtotal = s.varPSubtotal;
  // Each x element carries one number, and the model keeps just the numbers, in file order.
  for (int i = 0; i < s.x.Count(); ++i) t.Values.push_back(static_cast<uint32_t>(s.x[i]->v));
}

void WritePivotAreaReference(const TWbPivotAreaReference& s, TCT_PivotAreaReference& t) {
  t.field = static_cast<int32_t>(s.Field);
  // The count is taken from the values themselves, so it agrees with the x elements added below:
  // values 0, 2 and 5 give a count of 3 and three elements.
  t.count = static_cast<int32_t>(s.Values.size());
  t.selected = s.Selected;
  t.byPosition = s.ByPosition;
  t.relative = s.Relative;
  t.defaultSubtotal = s.DefaultSubtotal;
  t.sumSubtotal = s.SumSubtotal;
  t.countASubtotal = s.CountASubtotal;
  t.avgSubtotal = s.AvgSubtotal;
  t.maxSubtotal = s.MaxSubtotal;
  t.minSubtotal = s.MinSubtotal;
  t.productSubtotal = s.ProductSubtotal;
  t.countSubtotal = s.CountSubtotal;
  t.stdDevSubtotal = s.StdDevSubtotal;
  t.stdDevPSubtotal = s.StdDevPSubtotal;
  t.varSubtotal = s.VarSubtotal;
  t.varPSubtotal = s.VarPSubtotal;
  // The cast undoes the one made when the values were read; the order of the elements is the order
  // of the list.
  for (uint32_t v : s.Values) t.x.Add()->v = static_cast<int32_t>(v);
}
} // namespace

// Runs for absent elements too, so it must cope with a binding that holds nothing but defaults; in
// that case FieldSet becomes false and no references are added.
void ReadPivotArea(const TCT_PivotArea& s, TWbPivotArea& t) {
  // Kept signed, unlike the field of a reference, so a negative number stays negative in the
  // model.
  t.Field = s.field;
  t.FieldSet = s.WasRead();
  t.Type = s.type;
  t.DataOnly = s.dataOnly;
  t.LabelOnly = s.labelOnly;
  t.GrandRow = s.grandRow;
  t.GrandCol = s.grandCol;
  t.CacheIndex = s.cacheIndex;
  t.Outline = s.outline;
  WbUtils::RefStrToCellArea(s.offset, t.Offset);
  t.CollapsedLevelsAreSubtotals = s.collapsedLevelsAreSubtotals;
  t.Axis = s.axis;
  t.FieldPosition = static_cast<uint32_t>(s.fieldPosition);
  // The references container is used without a test; when the file had none its list is empty and
  // the loop does nothing.
  for (int i = 0; i < s.references->reference.Count(); ++i)
    ReadPivotAreaReference(*s.references->reference[i], *t.References.Add());
}

void WritePivotArea(const TWbPivotArea& s, TCT_PivotArea& t) {
  t.field = s.Field;
  t.type = s.Type;
  t.dataOnly = s.DataOnly;
  t.labelOnly = s.LabelOnly;
  t.grandRow = s.GrandRow;
  t.grandCol = s.GrandCol;
  t.cacheIndex = s.CacheIndex;
  t.outline = s.Outline;
  // An invalid area has no reference text, so the binding's offset is left untouched instead of
  // being overwritten.
  if (s.Offset.IsValid()) t.offset = s.Offset.AsRefStr();
  t.collapsedLevelsAreSubtotals = s.CollapsedLevelsAreSubtotals;
  t.axis = s.Axis;
  t.fieldPosition = static_cast<int32_t>(s.FieldPosition);
  for (int i = 0; i < s.References.Count(); ++i)
    WritePivotAreaReference(*s.References.GetItems(i), *t.references->reference.Add());
  // Set after the loop, from the list just filled, so that the attribute and the elements can not
  // disagree.
  t.references->count = t.references->reference.Count();
}

// ---------------------------------------------------------------------------

void ReadSheetFormatPr(const TCT_SheetFormatPr& s, TWbSheetFormatPr& t) {
  // The sizes are copied as they stand, with no change of unit; code that uses the model must
  // expect the measures of the file.
  t.BaseColWidth = s.baseColWidth;
  t.DefaultColWidth = s.defaultColWidth;
  t.DefaultRowHeight = s.defaultRowHeight;
  t.CustomHeight = s.customHeight;
  t.ZeroHeight = s.zeroHeight;
  t.ThickTop = s.thickTop;
  t.ThickBottom = s.thickBottom;
  t.OutlineLevelRow = s.outlineLevelRow;
  t.OutlineLevelCol = s.outlineLevelCol;
}

// Every value is handed over, defaults included, and none is rounded or limited here.
void WriteSheetFormatPr(const TWbSheetFormatPr& s, TCT_SheetFormatPr& t) {
  t.baseColWidth = s.BaseColWidth;
  t.defaultColWidth = s.DefaultColWidth;
  t.defaultRowHeight = s.DefaultRowHeight;
  t.customHeight = s.CustomHeight;
  t.zeroHeight = s.ZeroHeight;
  t.thickTop = s.ThickTop;
  t.thickBottom = s.ThickBottom;
  t.outlineLevelRow = s.OutlineLevelRow;
  t.outlineLevelCol = s.OutlineLevelCol;
}

// ---------------------------------------------------------------------------

void ReadSheetCalcPr(const TCT_SheetCalcPr& s, TWbSheetCalcPr& t) { t.FullCalcOnLoad = s.fullCalcOnLoad; }

// The one attribute of this element, so there is no presence test on either side.
void WriteSheetCalcPr(const TWbSheetCalcPr& s, TCT_SheetCalcPr& t) { t.fullCalcOnLoad = s.FullCalcOnLoad; }

// ---------------------------------------------------------------------------

void ReadSheetProtection(const TCT_SheetProtection& s, TWbSheetProtection& t) {
  // The model keeps 16 bits of the password value: a binding value of 70000 would arrive as 4464,
  // which is 70000 less 65536. The other hash fields travel separately through ReadPasswordHash.
  t.Password = static_cast<uint16_t>(s.password);
  ReadPasswordHash(s, t.PasswordHash);
  // The flags are copied without inversion, so a flag means in the model exactly what the
  // attribute of the same name means in the file. In SpreadsheetML a true value for an action such
  // as formatCells says that the action is locked.
  t.Sheet = s.sheet;
  t.Objects = s.objects;
  t.Scenarios = s.scenarios;
  t.FormatCells = s.formatCells;
  t.FormatColumns = s.formatColumns;
  t.FormatRows = s.formatRows;
  t.InsertColumns = s.insertColumns;
  t.InsertRows = s.insertRows;
  t.InsertHyperlinks = s.insertHyperlinks;
  t.DeleteColumns = s.deleteColumns;
  t.DeleteRows = s.deleteRows;
  t.SelectLockedCells = s.selectLockedCells;
  t.Sort = s.sort;
  t.AutoFilter = s.autoFilter;
  t.PivotTables = s.pivotTables;
  t.SelectUnlockedCells = s.selectUnlockedCells;
}

// Widening the 16-bit password back to the binding's number loses nothing, and the hash fields are
// written beside it whether or not a password is set.
void WriteSheetProtection(const TWbSheetProtection& s, TCT_SheetProtection& t) {
  t.password = s.Password;
  WritePasswordHash(s.PasswordHash, t);
  t.sheet = s.Sheet;
  t.objects = s.Objects;
  t.scenarios = s.Scenarios;
  t.formatCells = s.FormatCells;
  t.formatColumns = s.FormatColumns;
  t.formatRows = s.FormatRows;
  t.insertColumns = s.InsertColumns;
  t.insertRows = s.InsertRows;
  t.insertHyperlinks = s.InsertHyperlinks;
  t.deleteColumns = s.DeleteColumns;
  t.deleteRows = s.DeleteRows;
  t.selectLockedCells = s.SelectLockedCells;
  t.sort = s.Sort;
  t.autoFilter = s.AutoFilter;
  t.pivotTables = s.PivotTables;
  t.selectUnlockedCells = s.SelectUnlockedCells;
}

// ---------------------------------------------------------------------------

void ReadProtectedRange(const TCT_ProtectedRange& s, TWbProtectedRange& t) {
  // The password is held in the same two forms as for a whole sheet: a 16-bit value and the hash
  // fields.
  t.Password = static_cast<uint16_t>(s.password);
  ReadPasswordHash(s, t.PasswordHash);
  // Called without asking for a count, unlike in ReadSelection, so the areas the range had before
  // are dropped in any case.
  ReadSqref(s.sqref, t.Sqref);
  t.Name = s.name;
  t.SecurityDescriptor = s.securityDescriptor;
}

// The order of the assignments does not matter, since each fills a member of its own; the areas
// replace what the binding's list held.
void WriteProtectedRange(const TWbProtectedRange& s, TCT_ProtectedRange& t) {
  t.password = s.Password;
  WritePasswordHash(s.PasswordHash, t);
  WriteSqref(s.Sqref, t.sqref);
  t.name = s.Name;
  t.securityDescriptor = s.SecurityDescriptor;
}

// ---------------------------------------------------------------------------

void ReadScenarios(const TCT_Scenarios& s, TWbScenarios& t) {
  // A scenarios element without a single scenario is treated as absent: the current and shown
  // numbers and the areas keep the model's defaults.
  if (s.scenario.Count() == 0) return;
  t.Current = static_cast<uint32_t>(s.current);
  t.Show = static_cast<uint32_t>(s.show);
  ReadSqref(s.sqref, t.Sqref);
  // The scenarios are added in file order, which must stay so, because Current and Show are plain
  // numbers kept beside the list and not links to its entries.
  for (int i = 0; i < s.scenario.Count(); ++i) ReadScenario(*s.scenario[i], *t.Add());
}

// Same rule as on reading: with no scenario the target stays as it was made, including its numbers
// and areas.
void WriteScenarios(const TWbScenarios& s, TCT_Scenarios& t) {
  if (s.Count() == 0) return;
  t.current = static_cast<int32_t>(s.Current);
  t.show = static_cast<int32_t>(s.Show);
  WriteSqref(s.Sqref, t.sqref);
  for (int i = 0; i < s.Count(); ++i) WriteScenario(*s.GetItems(i), *t.scenario.Add());
}

void ReadScenario(const TCT_Scenario& s, TWbScenario& t) {
  t.Name = s.name;
  t.Locked = s.locked;
  t.Hidden = s.hidden;
  t.User = s.user;
  t.Comment = s.comment;
  // AddRef makes the model's input cell from the reference text, and ReadInputCell then fills the
  // remaining values; the cell must be given at this point because ReadInputCell does not set it.
  for (int i = 0; i < s.inputCells.Count(); ++i)
    ReadInputCell(*s.inputCells[i], *t.InputCells.AddRef(s.inputCells[i]->r));
}

void WriteScenario(const TWbScenario& s, TCT_Scenario& t) {
  t.name = s.Name;
  t.locked = s.Locked;
  t.hidden = s.Hidden;
  // Derived from the model's list, so it follows when input cells were added or removed after
  // reading.
  t.count = s.InputCells.Count();
  t.user = s.User;
  t.comment = s.Comment;
  for (int i = 0; i < s.InputCells.Count(); ++i) WriteInputCell(*s.InputCells.GetItems(i), *t.inputCells.Add());
}

// The cell itself is given when the model's input cell is made.
void ReadInputCell(const TCT_InputCells& s, TWbInputCell& t) {
  // The value stays as the file gave it, next to its number format id; nothing is evaluated or
  // formatted here.
  t.Deleted = s.deleted;
  t.Undone = s.undone;
  t.Val = s.val;
  t.NumFmtId = static_cast<uint32_t>(s.numFmtId);
}

// Writes the cell reference as well, which the reading side leaves to AddRef in ReadScenario.
void WriteInputCell(const TWbInputCell& s, TCT_InputCells& t) {
  t.r = CellPosText(s.Cell);
  t.deleted = s.Deleted;
  t.undone = s.Undone;
  t.val = s.Val;
  t.numFmtId = static_cast<int32_t>(s.NumFmtId);
}

// ---------------------------------------------------------------------------

void ReadDataConsolidate(const TCT_DataConsolidate& s, TWbDataConsolidate& t) {
  // An absent element leaves the model's defaults, the function among them.
  if (!s.WasRead()) return;
  t.Function = s.function;
  t.LeftLabels = s.leftLabels;
  t.TopLabels = s.topLabels;
  t.Link = s.link;
  // References are appended in file order. Each may name its source by area, name, sheet or
  // relationship id; all four are kept side by side, with no decision here on which one applies.
  for (int i = 0; i < s.dataRefs->dataRef.Count(); ++i) {
    const TCT_DataRef& r = *s.dataRefs->dataRef[i];
    TWbDataRef& m = *t.DataRefs.Add();
    WbUtils::RefStrToCellArea(r.ref, m.Ref);
    m.Name = r.name;
    m.Sheet = r.sheet;
    // The id alone is kept. It finds its target only while the relationship is written under the
    // same id.
    m.RelId = r.r_id;
  }
}

void WriteDataConsolidate(const TWbDataConsolidate& s, TCT_DataConsolidate& t) {
  // The references decide whether anything is written: with none, the function, the labels and the
  // link flag are not passed on either.
  if (s.DataRefs.Count() == 0) return;
  t.function = s.Function;
  t.leftLabels = s.LeftLabels;
  t.topLabels = s.TopLabels;
  t.link = s.Link;
  // Taken from the list that the loop below writes, so the count matches the dataRef elements.
  t.dataRefs->count = s.DataRefs.Count();
  for (int i = 0; i < s.DataRefs.Count(); ++i) {
    const TWbDataRef& m = *s.DataRefs.GetItems(i);
    TCT_DataRef& r = *t.dataRefs->dataRef.Add();
    r.ref = m.Ref.AsRefStr();
    r.name = m.Name;
    r.sheet = m.Sheet;
    r.r_id = m.RelId;
  }
}

// ---------------------------------------------------------------------------

void ReadCustomSheetView(const TCT_CustomSheetView& s, TWbCustomSheetView& t) {
  // A custom view carries its own copy of the pane, breaks, margins and page setup. They are read
  // with the functions used for those elements in general, so a change in one of those functions
  // also affects custom views.
  t.Guid = s.guid;
  t.Scale = static_cast<uint32_t>(s.scale);
  t.ColorId = static_cast<uint32_t>(s.colorId);
  t.ShowPageBreaks = s.showPageBreaks;
  t.ShowFormulas = s.showFormulas;
  t.ShowGridLines = s.showGridLines;
  t.ShowRowCol = s.showRowCol;
  t.OutlineSymbols = s.outlineSymbols;
  t.ZeroValues = s.zeroValues;
  t.FitToPage = s.fitToPage;
  t.PrintArea = s.printArea;
  t.Filter = s.filter;
  t.ShowAutoFilter = s.showAutoFilter;
  t.HiddenRows = s.hiddenRows;
  t.HiddenColumns = s.hiddenColumns;
  t.State = s.state;
  t.FilterUnique = s.filterUnique;
  t.View = s.view;
  t.ShowRuler = s.showRuler;
  t.TopLeftCell = CellPos(s.topLeftCell);
  // Each of these children is copied only when the file had it, leaving the model's defaults in
  // place otherwise.
  if (s.pane->WasRead()) ReadPane(*s.pane, t.Pane);
  if (s.selection->WasRead()) ReadSelection(*s.selection, t.Selection);
  // The breaks need no such test: ReadBreaks walks a list, and an absent element has an empty one.
  ReadBreaks(*s.rowBreaks, t.RowBreaks);
  ReadBreaks(*s.colBreaks, t.ColBreaks);
  if (s.pageMargins->WasRead()) ReadPageMargins(*s.pageMargins, t.PageMargins);
  if (s.printOptions->WasRead()) ReadPrintOptions(*s.printOptions, t.PrintOptions);
  if (s.pageSetup->WasRead()) ReadPageSetup(*s.pageSetup, t.PageSetup);
  if (s.headerFooter->WasRead()) ReadHeaderFooter(*s.headerFooter, t.HeaderFooter);
}

// defaultPaperSize is used for nothing but the page setup below; see WritePageSetup for when it
// applies.
void WriteCustomSheetView(const TWbCustomSheetView& s, int defaultPaperSize, TCT_CustomSheetView& t) {
  t.guid = s.Guid;
  t.scale = static_cast<int32_t>(s.Scale);
  t.colorId = static_cast<int32_t>(s.ColorId);
  t.showPageBreaks = s.ShowPageBreaks;
  t.showFormulas = s.ShowFormulas;
  t.showGridLines = s.ShowGridLines;
  t.showRowCol = s.ShowRowCol;
  t.outlineSymbols = s.OutlineSymbols;
  t.zeroValues = s.ZeroValues;
  t.fitToPage = s.FitToPage;
  t.printArea = s.PrintArea;
  t.filter = s.Filter;
  t.showAutoFilter = s.ShowAutoFilter;
  t.hiddenRows = s.HiddenRows;
  t.hiddenColumns = s.HiddenColumns;
  t.state = s.State;
  t.filterUnique = s.FilterUnique;
  t.view = s.View;
  t.showRuler = s.ShowRuler;
  t.topLeftCell = CellPosText(s.TopLeftCell);
  // From here the children are filled without conditions, apart from the breaks, where WriteBreaks
  // returns at once for an empty list.
  WritePane(s.Pane, *t.pane);
  WriteSelection(s.Selection, *t.selection);
  WriteBreaks(s.RowBreaks, *t.rowBreaks);
  WriteBreaks(s.ColBreaks, *t.colBreaks);
  WritePageMargins(s.PageMargins, *t.pageMargins);
  WritePrintOptions(s.PrintOptions, *t.printOptions);
  WritePageSetup(s.PageSetup, defaultPaperSize, *t.pageSetup);
  WriteHeaderFooter(s.HeaderFooter, *t.headerFooter);
}

// ---------------------------------------------------------------------------

void ReadPhoneticPr(const TCT_PhoneticPr& s, TWbPhoneticPr& t) {
  // Without the element the model keeps its defaults, and a FontId of 0 then makes WritePhoneticPr
  // write nothing.
  if (!s.WasRead()) return;
  t.FontId = static_cast<uint32_t>(s.fontId);
  t.Type = s.type;
  t.Alignment = s.alignment;
}

void WritePhoneticPr(const TWbPhoneticPr& s, TCT_PhoneticPr& t) {
  // A font id of 0 counts as not set: the type and alignment are not passed on either.
  if (s.FontId == 0) return;
  t.fontId = static_cast<int32_t>(s.FontId);
  t.type = s.Type;
  t.alignment = s.Alignment;
}

// ---------------------------------------------------------------------------

void ReadConditionalFormatting(const TCT_ConditionalFormatting& s, const TWbPalette& palette, TWbDXFs& dxfs,
                               TWbConditionalFormatting& t) {
  // The palette and the formats are not used at this level; they go through to the rules, which
  // hold colours and format indexes.
  t.Pivot = s.pivot;
  ReadSqref(s.sqref, t.Sqref);
  // The rules keep the file's order in the list, and each also carries its own Priority, which is
  // copied and not derived from the position.
  for (int i = 0; i < s.cfRule.Count(); ++i) ReadCfRule(*s.cfRule[i], palette, dxfs, *t.Rules.Add());
}

// Needs neither palette nor formats: the rules hold finished colours and plain format indexes.
void WriteConditionalFormatting(const TWbConditionalFormatting& s, TCT_ConditionalFormatting& t) {
  t.pivot = s.Pivot;
  WriteSqref(s.Sqref, t.sqref);
  for (int i = 0; i < s.Rules.Count(); ++i) WriteCfRule(*s.Rules.GetItems(i), *t.cfRule.Add());
}

namespace {
// Each kind of filter is tested by itself and sets its own flag, so a column may come out with
// more than one kind. WriteFilterColumn relies on these flags to know what to write.
void ReadFilterColumn(const TCT_FilterColumn& s, TWbDXFs& dxfs, TXLSAutofilterColumn& t) {
  t.ColId = s.colId;
  t.HiddenButton = s.hiddenButton;
  t.ShowButton = s.showButton;
  if (s.filters->WasRead()) {
    const TCT_Filters& f = *s.filters;
    // Set by the element alone, even when it lists no values: a filter that asks for nothing but
    // blanks has an empty list and must still be written back.
    t.HasFilters = true;
    t.Blank = f.blank;
    t.CalendarType = f.calendarType;
    for (int i = 0; i < f.filter.Count(); ++i) t.Values.push_back(f.filter[i]->val);
    for (int i = 0; i < f.dateGroupItem.Count(); ++i) {
      const TCT_DateGroupItem& d = *f.dateGroupItem[i];
      // Filled by position, so the order must match the members of TXLSFilterDateGroup: year,
      // month, day, hour, minute, second, then the grouping.
      t.DateGroups.push_back({d.year, d.month, d.day, d.hour, d.minute, d.second, d.dateTimeGrouping});
    }
  }
  if (s.top10->WasRead()) {
    t.HasTop10 = true;
    t.Top = s.top10->top;
    t.Percent = s.top10->percent;
    t.Top10Val = s.top10->val;
    t.FilterVal = s.top10->filterVal;
  }
  // An element without any customFilter inside is treated as absent, so HasCustomFilters means
  // there is at least one condition.
  if (s.customFilters->WasRead() && s.customFilters->customFilter.Count() > 0) {
    t.HasCustomFilters = true;
    // The underscore is there because "and" is a reserved word in C++; operator_ has it for the
    // same reason.
    t.And = s.customFilters->and_;
    // The schema allows two; a third would have nowhere to go.
    for (int i = 0; i < s.customFilters->customFilter.Count() && i < 2; ++i)
      t.CustomFilters.push_back({s.customFilters->customFilter[i]->operator_, s.customFilters->customFilter[i]->val});
  }
  // This kind has no flag of its own: a DynamicType other than XbEnumUnset stands for it.
  if (s.dynamicFilter->WasRead()) {
    t.DynamicType = s.dynamicFilter->type;
    t.DynamicVal = s.dynamicFilter->val;
    t.DynamicMaxVal = s.dynamicFilter->maxVal;
  }
  if (s.colorFilter->WasRead()) {
    t.HasColorFilter = true;
    // A negative index names no format, so it is not looked up and ColorDxfId keeps its default; 0
    // is an ordinary index and is checked.
    if (s.colorFilter->dxfId >= 0) {
      dxfs.GetItems(s.colorFilter->dxfId);  // an index that names no format ends the read
      // Stored after the lookup, so an index that fails it never reaches the model.
      t.ColorDxfId = s.colorFilter->dxfId;
    }
    t.CellColor = s.colorFilter->cellColor;
  }
  // The set and the icon's number within it belong together, so both are copied under the one
  // flag.
  if (s.iconFilter->WasRead()) {
    t.HasIconFilter = true;
    t.IconSet = s.iconFilter->iconSet;
    t.IconId = s.iconFilter->iconId;
  }
}

// Only the children whose flag is set are touched; the others stay as the binding made them.
void WriteFilterColumn(const TXLSAutofilterColumn& s, TCT_FilterColumn& t) {
  t.colId = s.ColId;
  t.hiddenButton = s.HiddenButton;
  t.showButton = s.ShowButton;
  if (s.HasFilters) {
    TCT_Filters& f = *t.filters;
    f.blank = s.Blank;
    f.calendarType = s.CalendarType;
    for (const std::string& value : s.Values) f.filter.Add()->val = value;
    for (const TXLSFilterDateGroup& d : s.DateGroups) {
      TCT_DateGroupItem& item = *f.dateGroupItem.Add();
      item.year = d.Year;
      item.month = d.Month;
      item.day = d.Day;
      item.hour = d.Hour;
      item.minute = d.Minute;
      item.second = d.Second;
      item.dateTimeGrouping = d.Grouping;
    }
  }
  if (s.HasTop10) {
    t.top10->top = s.Top;
    t.top10->percent = s.Percent;
    t.top10->val = s.Top10Val;
    t.top10->filterVal = s.FilterVal;
  }
  if (s.HasCustomFilters) {
    t.customFilters->and_ = s.And;
    // The same limit of two as on reading, needed here as well because the model's list may have
    // been filled by other code: of three entries the first two are written.
    for (std::size_t i = 0; i < s.CustomFilters.size() && i < 2; ++i) {
      TCT_CustomFilter& c = *t.customFilters->customFilter.Add();
      c.operator_ = s.CustomFilters[i].Operator;
      c.val = s.CustomFilters[i].Val;
    }
  }
  // The type is the presence test, so DynamicVal and DynamicMaxVal are not written while it is
  // unset.
  if (s.DynamicType != XbEnumUnset) {
    t.dynamicFilter->type = s.DynamicType;
    t.dynamicFilter->val = s.DynamicVal;
    t.dynamicFilter->maxVal = s.DynamicMaxVal;
  }
  // The index goes out as the model holds it, including the default it keeps when the file named
  // no format.
  if (s.HasColorFilter) {
    t.colorFilter->dxfId = s.ColorDxfId;
    t.colorFilter->cellColor = s.CellColor;
  }
  if (s.HasIconFilter) {
    t.iconFilter->iconSet = s.IconSet;
    t.iconFilter->iconId = s.IconId;
  }
}

// Gives an empty text for an area that was never set, which keeps AsRefStr from being asked for
// the name of an invalid area.
std::string AreaText(const TXLSCellArea& area) { return area.IsValid() ? area.AsRefStr() : std::string(); }
} // namespace

// Cleared first, so the target may have been in use: without this the columns of the file would be
// added to the old ones.
void ReadAutoFilter(const TCT_AutoFilter& s, TWbDXFs& dxfs, TXLSAutofilter& t) {
  t.Clear();
  WbUtils::RefStrToCellArea(s.ref, t.Ref);
  // Columns are appended in file order; each carries its ColId, so its place in the list does not
  // say which column it filters.
  for (int i = 0; i < s.filterColumn.Count(); ++i) ReadFilterColumn(*s.filterColumn[i], dxfs, *t.AddColumn());
  if (s.sortState->WasRead()) {
    // The sort state is made only when the file had one. A null pointer therefore means none, and
    // WriteAutoFilter tests it before following it.
    t.SortState = std::make_unique<TXLSSortState>();
    ReadSortState(*s.sortState, *t.SortState);
  }
}

void WriteAutoFilter(const TXLSAutofilter& s, TCT_AutoFilter& t) {
  // A filter with nothing in it leaves the target untouched, its ref included.
  if (!s.HasContent()) return;
  t.ref = AreaText(s.Ref);
  for (int i = 0; i < s.ColumnCount(); ++i) WriteFilterColumn(*s.GetColumns(i), *t.filterColumn.Add());
  if (s.SortState) WriteSortState(*s.SortState, *t.sortState);
}

// Fills a sort state that is expected to be new: the conditions are appended and nothing is
// cleared.
void ReadSortState(const TCT_SortState& s, TXLSSortState& t) {
  t.ColumnSort = s.columnSort;
  t.CaseSensitive = s.caseSensitive;
  t.SortMethod = s.sortMethod;
  WbUtils::RefStrToCellArea(s.ref, t.Ref);
  for (int i = 0; i < s.sortCondition.Count(); ++i) {
    const TCT_SortCondition& c = *s.sortCondition[i];
    // The reference is used only within this pass; the next emplace_back may move the entries, so
    // it must not be kept longer.
    TXLSSortCondition& condition = t.Conditions.emplace_back();
    condition.Descending = c.descending;
    condition.SortBy = c.sortBy;
    WbUtils::RefStrToCellArea(c.ref, condition.Ref);
    condition.CustomList = c.customList;
    condition.DxfId = c.dxfId;
    condition.IconSet = c.iconSet;
    condition.IconId = c.iconId;
  }
}

void WriteSortState(const TXLSSortState& s, TCT_SortState& t) {
  // The conditions decide: a sort state with an area but no condition is not written.
  if (s.Conditions.empty()) return;
  t.columnSort = s.ColumnSort;
  t.caseSensitive = s.CaseSensitive;
  t.sortMethod = s.SortMethod;
  t.ref = AreaText(s.Ref);
  // The list order is kept, as the conditions are applied one after the other and the first is the
  // leading sort key.
  for (const TXLSSortCondition& c : s.Conditions) {
    TCT_SortCondition& condition = *t.sortCondition.Add();
    condition.descending = c.Descending;
    condition.sortBy = c.SortBy;
    condition.ref = AreaText(c.Ref);
    condition.customList = c.CustomList;
    condition.dxfId = c.DxfId;
    condition.iconSet = c.IconSet;
    condition.iconId = c.IconId;
  }
}

// Expects a rule just added to the model: thresholds and colours are appended to its lists.
void ReadCfRule(const TCT_CfRule& s, const TWbPalette& palette, TWbDXFs& dxfs, TWbCfRule& t) {
  // An attribute missing in the file must not overwrite the model's default with the unset value;
  // the operator and the time period are handled likewise.
  if (s.type != XbEnumUnset) t.Type = s.type;
  // A negative index means that the rule names no format; it is not looked up, and DxfId keeps its
  // default.
  if (s.dxfId >= 0) {
    dxfs.GetItems(s.dxfId);  // an index that names no format ends the read
    t.DxfId = s.dxfId;
  }
  t.Priority = s.priority;
  t.StopIfTrue = s.stopIfTrue;
  t.AboveAverage = s.aboveAverage;
  t.Percent = s.percent;
  t.Bottom = s.bottom;
  if (s.operator_ != XbEnumUnset) t.Operator = s.operator_;
  t.Text = s.text;
  if (s.timePeriod != XbEnumUnset) t.TimePeriod = s.timePeriod;
  t.Rank = static_cast<uint32_t>(s.rank);
  t.StdDev = s.stdDev;
  t.EqualAverage = s.equalAverage;
  // The model has three places for formulas, numbered 0 to 2. A file with two fills places 0 and
  // 1, and a fourth one is not read.
  for (int f = 0; f < s.formula.Count() && f < 3; ++f) t.SerFormulas(f, s.formula.GetItems(f));
  if (s.colorScale->WasRead()) {
    // Thresholds and colours are two separate lists tied by position: the first colour goes with
    // the first threshold. Both must keep the file's order.
    for (int i = 0; i < s.colorScale->cfvo.Count(); ++i) ReadCfvo(*s.colorScale->cfvo[i], *t.ColorScale.Cfvos.Add());
    for (int i = 0; i < s.colorScale->color.Count(); ++i)
      t.ColorScale.Colors.Add(TXLSReadXLSX::ReadColor(*s.colorScale->color[i], palette));
  }
  if (s.dataBar->WasRead()) {
    const TCT_DataBar& b = *s.dataBar;
    t.DataBar.MinLength = static_cast<uint32_t>(b.minLength);
    t.DataBar.MaxLength = static_cast<uint32_t>(b.maxLength);
    t.DataBar.ShowValue = b.showValue;
    // The model's data bar has two fixed thresholds instead of a list. The first in the file goes
    // to Cfvo1 and the second to Cfvo2; a missing one leaves the default, and further ones are not
    // read.
    if (b.cfvo.Count() > 0) ReadCfvo(*b.cfvo[0], t.DataBar.Cfvo1);
    if (b.cfvo.Count() > 1) ReadCfvo(*b.cfvo[1], t.DataBar.Cfvo2);
    if (b.color->WasRead()) t.DataBar.Color = TXLSReadXLSX::ReadColor(*b.color, palette);
  }
  if (s.iconSet->WasRead()) {
    const TCT_IconSet& is = *s.iconSet;
    t.IconSet.IconSet = is.iconSet;
    t.IconSet.ShowValue = is.showValue;
    t.IconSet.Percent = is.percent;
    t.IconSet.Reverse = is.reverse;
    // The thresholds are kept in order, as their position says which icon they belong to.
    for (int i = 0; i < is.cfvo.Count(); ++i) ReadCfvo(*is.cfvo[i], *t.IconSet.Cfvos.Add());
  }
  // Needs no test: with an empty extension list the target is simply cleared. The content is moved
  // out of the binding; see ReadKeptElements.
  ReadExtensionList(*s.extLst, t.ExtensionList);
}

void WriteCfRule(const TWbCfRule& s, TCT_CfRule& t) {
  t.type = s.Type;
  t.dxfId = s.DxfId;
  t.priority = s.Priority;
  t.stopIfTrue = s.StopIfTrue;
  t.aboveAverage = s.AboveAverage;
  t.percent = s.Percent;
  t.bottom = s.Bottom;
  t.operator_ = s.Operator;
  t.text = s.Text;
  t.timePeriod = s.TimePeriod;
  t.rank = static_cast<int32_t>(s.Rank);
  t.stdDev = s.StdDev;
  t.equalAverage = s.EqualAverage;
  // Stops at the first empty place, because the elements are told apart by position alone. With
  // places 0 and 2 filled and 1 empty, only the formula in place 0 is written.
  for (int f = 0; f < 3 && !s.GetFormulas(f).empty(); ++f) t.formula.Add(s.GetFormulas(f));
  // Lends the model's nodes to the binding instead of copying them, so the rule must outlive the
  // target; see WriteKeptElements.
  WriteExtensionList(s.ExtensionList, *t.extLst);
  // The rule types whose child element carries the rule.
  if (s.Type == XbEnum::Ordinal(TXbEnumType::ST_CfType, "colorScale") || s.ColorScale.Cfvos.Count() > 0) {
    // Reached for a rule of this type and also for one of another type whose model holds
    // thresholds. For a colour scale with empty lists the loops add nothing.
    for (int i = 0; i < s.ColorScale.Cfvos.Count(); ++i) WriteCfvo(*s.ColorScale.Cfvos.GetItems(i), *t.colorScale->cfvo.Add());
    for (int i = 0; i < s.ColorScale.Colors.Count(); ++i)
      TXLSWriteXLSX::ConvertColor(s.ColorScale.Colors.GetItems(i), *t.colorScale->color.Add());
  }
  // Only the type is asked here: the two thresholds are plain members that always exist, so unlike
  // the lists of the other two they can not show whether the bar is in use.
  if (s.Type == XbEnum::Ordinal(TXbEnumType::ST_CfType, "dataBar")) {
    const TWbDataBar& b = s.DataBar;
    t.dataBar->minLength = static_cast<int32_t>(b.MinLength);
    t.dataBar->maxLength = static_cast<int32_t>(b.MaxLength);
    t.dataBar->showValue = b.ShowValue;
    // Exactly two thresholds are written, in the order in which ReadCfRule takes them back: first
    // Cfvo1, then Cfvo2.
    WriteCfvo(b.Cfvo1, *t.dataBar->cfvo.Add());
    WriteCfvo(b.Cfvo2, *t.dataBar->cfvo.Add());
    if (b.Color.ColorType != wctUnassigned) TXLSWriteXLSX::ConvertColor(b.Color, *t.dataBar->color);
  }
  // Types are held as ordinals of ST_CfType, so the name is looked up instead of relying on a
  // fixed number. As with the colour scale, existing thresholds are reason enough to write the
  // element.
  if (s.Type == XbEnum::Ordinal(TXbEnumType::ST_CfType, "iconSet") || s.IconSet.Cfvos.Count() > 0) {
    const TWbIconSet& is = s.IconSet;
    t.iconSet->iconSet = is.IconSet;
    t.iconSet->showValue = is.ShowValue;
    t.iconSet->percent = is.Percent;
    t.iconSet->reverse = is.Reverse;
    for (int i = 0; i < is.Cfvos.Count(); ++i) WriteCfvo(*is.Cfvos.GetItems(i), *t.iconSet->cfvo.Add());
  }
}

// Shared by colour scales, data bars and icon sets; it knows nothing of the rule around it, so the
// meaning of the value depends on Type.
void ReadCfvo(const TCT_Cfvo& s, TWbCfvo& t) {
  t.Type = s.type;
  t.Val = s.val;
  t.Gte = s.gte;
}

// Sets every member and tests nothing; the caller decides whether a threshold is written at all.
void WriteCfvo(const TWbCfvo& s, TCT_Cfvo& t) {
  t.type = s.Type;
  t.val = s.Val;
  t.gte = s.Gte;
}

// ---------------------------------------------------------------------------

void ReadDataValidations(const TCT_DataValidations& s, TWbDataValidations& t) {
  // Without the element the window position and the prompt flag keep the model's defaults.
  if (!s.WasRead()) return;
  t.DisablePrompts = s.disablePrompts;
  t.XWindow = static_cast<uint32_t>(s.xWindow);
  t.YWindow = static_cast<uint32_t>(s.yWindow);
  for (int i = 0; i < s.dataValidation.Count(); ++i) ReadDataValidation(*s.dataValidation[i], *t.Add());
}

void WriteDataValidations(const TWbDataValidations& s, TCT_DataValidations& t) {
  // No empty dataValidations is filled: without a validation the prompt flag and the window
  // position are not passed on.
  if (s.Count() == 0) return;
  t.disablePrompts = s.DisablePrompts;
  t.xWindow = static_cast<int32_t>(s.XWindow);
  t.yWindow = static_cast<int32_t>(s.YWindow);
  // Counted from the model, so it agrees with the elements added in the loop below even after
  // validations were added or removed.
  t.count = s.Count();
  for (int i = 0; i < s.Count(); ++i) WriteDataValidation(*s.GetItems(i), *t.dataValidation.Add());
}

void ReadDataValidation(const TCT_DataValidation& s, TWbDataValidation& t) {
  t.Type = s.type;
  t.ErrorStyle = s.errorStyle;
  t.ImeMode = s.imeMode;
  t.Operator = s.operator_;
  t.AllowBlank = s.allowBlank;
  // Copied as the file has it. In SpreadsheetML a true showDropDown hides the arrow in the cell,
  // so the flag must not be taken at its word.
  t.ShowDropDown = s.showDropDown;
  t.ShowInputMessage = s.showInputMessage;
  t.ShowErrorMessage = s.showErrorMessage;
  t.ErrorTitle = s.errorTitle;
  t.Error = s.error;
  t.PromptTitle = s.promptTitle;
  t.Prompt = s.prompt;
  // The areas a new validation may hold are replaced by the file's, also when the file lists none.
  ReadSqref(s.sqref, t.Sqref);
  // Both formulas are kept as read, whether or not the type and operator need a second one.
  t.Formula1 = s.formula1;
  t.Formula2 = s.formula2;
}

// Mirror of ReadDataValidation: the second formula is handed over even when it is empty, and no
// member depends on another.
void WriteDataValidation(const TWbDataValidation& s, TCT_DataValidation& t) {
  t.type = s.Type;
  t.errorStyle = s.ErrorStyle;
  t.imeMode = s.ImeMode;
  t.operator_ = s.Operator;
  t.allowBlank = s.AllowBlank;
  t.showDropDown = s.ShowDropDown;
  t.showInputMessage = s.ShowInputMessage;
  t.showErrorMessage = s.ShowErrorMessage;
  t.errorTitle = s.ErrorTitle;
  t.error = s.Error;
  t.promptTitle = s.PromptTitle;
  t.prompt = s.Prompt;
  WriteSqref(s.Sqref, t.sqref);
  t.formula1 = s.Formula1;
  t.formula2 = s.Formula2;
}

// ---------------------------------------------------------------------------

void ReadPrintOptions(const TCT_PrintOptions& s, TWbPrintOptions& t) {
  t.HorizontalCentered = s.horizontalCentered;
  t.VerticalCentered = s.verticalCentered;
  t.Headings = s.headings;
  // Two flags that work together: in SpreadsheetML grid lines are printed when both gridLines and
  // gridLinesSet are true. They are kept apart here so that each comes back as it was.
  t.GridLines = s.gridLines;
  t.GridLinesSet = s.gridLinesSet;
}

// Keeps the two grid line flags separate, as ReadPrintOptions does; merging them would change what
// the file says.
void WritePrintOptions(const TWbPrintOptions& s, TCT_PrintOptions& t) {
  t.horizontalCentered = s.HorizontalCentered;
  t.verticalCentered = s.VerticalCentered;
  t.headings = s.Headings;
  t.gridLines = s.GridLines;
  t.gridLinesSet = s.GridLinesSet;
}

// Copied without conversion; SpreadsheetML gives page margins in inches, so the model holds inches
// too.
void ReadPageMargins(const TCT_PageMargins& s, TWbPageMargins& t) {
  t.Left = s.left;
  t.Right = s.right;
  t.Top = s.top;
  t.Bottom = s.bottom;
  t.Header = s.header;
  t.Footer = s.footer;
}

// The model's inches are written as they stand, with no rounding and no check of the range.
void WritePageMargins(const TWbPageMargins& s, TCT_PageMargins& t) {
  t.left = s.Left;
  t.right = s.Right;
  t.top = s.Top;
  t.bottom = s.Bottom;
  t.header = s.Header;
  t.footer = s.Footer;
}

void ReadPageSetup(const TCT_PageSetup& s, TWbPageSetup& t) {
  // A size of 0 is taken over as it is. The replacement is chosen on writing, so the model still
  // shows that no size was given.
  t.PaperSize = static_cast<uint32_t>(s.paperSize);
  t.Scale = static_cast<uint32_t>(s.scale);
  t.FirstPageNumber = static_cast<uint32_t>(s.firstPageNumber);
  t.FitToWidth = static_cast<uint32_t>(s.fitToWidth);
  t.FitToHeight = static_cast<uint32_t>(s.fitToHeight);
  t.PageOrder = s.pageOrder;
  t.Orientation = s.orientation;
  t.UsePrinterDefaults = s.usePrinterDefaults;
  t.BlackAndWhite = s.blackAndWhite;
  t.Draft = s.draft;
  t.CellComments = s.cellComments;
  t.UseFirstPageNumber = s.useFirstPageNumber;
  t.Errors = s.errors;
  t.HorizontalDpi = static_cast<uint32_t>(s.horizontalDpi);
  t.VerticalDpi = static_cast<uint32_t>(s.verticalDpi);
  t.Copies = static_cast<uint32_t>(s.copies);
}

void WritePageSetup(const TWbPageSetup& s, int defaultPaperSize, TCT_PageSetup& t) {
  // The sheet's own size wins, then the default handed in, and 1 when both are 0. A size of 5 with
  // a default of 9 gives 5, a size of 0 with the same default gives 9, and 0 with 0 gives 1.
  const int paper = s.PaperSize != 0 ? static_cast<int>(s.PaperSize) : defaultPaperSize;
  t.paperSize = paper != 0 ? paper : 1;
  t.scale = static_cast<int32_t>(s.Scale);
  t.firstPageNumber = static_cast<int32_t>(s.FirstPageNumber);
  t.fitToWidth = static_cast<int32_t>(s.FitToWidth);
  t.fitToHeight = static_cast<int32_t>(s.FitToHeight);
  t.pageOrder = s.PageOrder;
  t.orientation = s.Orientation;
  t.usePrinterDefaults = s.UsePrinterDefaults;
  t.blackAndWhite = s.BlackAndWhite;
  t.draft = s.Draft;
  t.cellComments = s.CellComments;
  t.useFirstPageNumber = s.UseFirstPageNumber;
  t.errors = s.Errors;
  t.horizontalDpi = static_cast<int32_t>(s.HorizontalDpi);
  t.verticalDpi = static_cast<int32_t>(s.VerticalDpi);
  t.copies = static_cast<int32_t>(s.Copies);
}

// All six texts are copied whatever the two "different" flags say, so texts that are not in use at
// the moment survive. Their formatting codes are not interpreted.
void ReadHeaderFooter(const TCT_HeaderFooter& s, TWbHeaderFooter& t) {
  t.DifferentOddEven = s.differentOddEven;
  t.DifferentFirst = s.differentFirst;
  t.ScaleWithDoc = s.scaleWithDoc;
  t.AlignWithMargins = s.alignWithMargins;
  t.OddHeader = s.oddHeader;
  t.OddFooter = s.oddFooter;
  t.EvenHeader = s.evenHeader;
  t.EvenFooter = s.evenFooter;
  t.FirstHeader = s.firstHeader;
  t.FirstFooter = s.firstFooter;
}

// The texts are written even when their flag is off, matching ReadHeaderFooter.
void WriteHeaderFooter(const TWbHeaderFooter& s, TCT_HeaderFooter& t) {
  t.differentOddEven = s.DifferentOddEven;
  t.differentFirst = s.DifferentFirst;
  t.scaleWithDoc = s.ScaleWithDoc;
  t.alignWithMargins = s.AlignWithMargins;
  t.oddHeader = s.OddHeader;
  t.oddFooter = s.OddFooter;
  t.evenHeader = s.EvenHeader;
  t.evenFooter = s.EvenFooter;
  t.firstHeader = s.FirstHeader;
  t.firstFooter = s.FirstFooter;
}

// ---------------------------------------------------------------------------

void ReadBreaks(const TCT_PageBreak& s, TWbPageBreaks& t) {
  // Serves row and column breaks alike and appends to the target. An absent element has an empty
  // list, so callers need not test for it.
  for (int i = 0; i < s.brk.Count(); ++i) ReadBreak(*s.brk[i], *t.Add());
}

// The count of manual breaks is the binding's; the model counts them again.
void WriteBreaks(const TWbPageBreaks& s, TCT_PageBreak& t) {
  // Leaves the target untouched when there are no breaks, its count included.
  if (s.Count() == 0) return;
  int manual = 0;
  for (int i = 0; i < s.Count(); ++i) {
    WriteBreak(*s.GetItems(i), *t.brk.Add());
    // A manual break adds 1 and an automatic one 0, so three breaks of which two are manual give
    // 2.
    manual += s.GetItems(i)->Man;
  }
  t.manualBreakCount = manual;
}

// Nothing in a break says whether it is for a row or a column; that follows from the list it
// stands in.
void ReadBreak(const TCT_Break& s, TWbBreak& t) {
  t.Id = static_cast<uint32_t>(s.id);
  t.Min = static_cast<uint32_t>(s.min);
  t.Max = static_cast<uint32_t>(s.max);
  t.Man = s.man;
  t.Pt = s.pt;
}

// Casts back what ReadBreak cast, so the binding gets the numbers it had.
void WriteBreak(const TWbBreak& s, TCT_Break& t) {
  t.id = static_cast<int32_t>(s.Id);
  t.min = static_cast<int32_t>(s.Min);
  t.max = static_cast<int32_t>(s.Max);
  t.man = s.Man;
  t.pt = s.Pt;
}

// ---------------------------------------------------------------------------

void ReadCustomProperty(const TCT_CustomProperty& s, TWbCustomProperty& t) {
  // Only the name and the relationship id are held here; what the id leads to is not touched, so
  // the id has to stay valid in the package that is written.
  t.Name = s.name;
  t.RelId = s.r_id;
}

void WriteCustomProperty(const TWbCustomProperty& s, TCT_CustomProperty& t) {
  t.name = s.Name;
  t.r_id = s.RelId;
}

void ReadIgnoredError(const TCT_IgnoredError& s, TWbIgnoredError& t) {
  // The areas come first but do not affect the flags; each flag switches off one kind of error
  // mark for these areas.
  ReadSqref(s.sqref, t.Sqref);
  t.EvalError = s.evalError;
  t.TwoDigitTextYear = s.twoDigitTextYear;
  t.NumberStoredAsText = s.numberStoredAsText;
  t.Formula = s.formula;
  t.FormulaRange = s.formulaRange;
  t.UnlockedFormula = s.unlockedFormula;
  t.EmptyCellReference = s.emptyCellReference;
  t.ListDataValidation = s.listDataValidation;
  t.CalculatedColumn = s.calculatedColumn;
}

// All flags are written, false ones too, since the model does not record which of them the file
// had.
void WriteIgnoredError(const TWbIgnoredError& s, TCT_IgnoredError& t) {
  WriteSqref(s.Sqref, t.sqref);
  t.evalError = s.EvalError;
  t.twoDigitTextYear = s.TwoDigitTextYear;
  t.numberStoredAsText = s.NumberStoredAsText;
  t.formula = s.Formula;
  t.formulaRange = s.FormulaRange;
  t.unlockedFormula = s.UnlockedFormula;
  t.emptyCellReference = s.EmptyCellReference;
  t.listDataValidation = s.ListDataValidation;
  t.calculatedColumn = s.CalculatedColumn;
}

void ReadCellSmartTags(const TCT_CellSmartTags& s, TWbCellSmartTags& t) {
  // One entry per cell, holding its tags, and each tag holding key and value pairs: the two loops
  // follow these levels. Everything is appended, so the target is expected to be new.
  t.Cell = CellPos(s.r);
  for (int k = 0; k < s.cellSmartTag.Count(); ++k) {
    const TCT_CellSmartTag& st = *s.cellSmartTag[k];
    TWbCellSmartTag& tag = *t.Add();
    tag.Type = static_cast<uint32_t>(st.type);
    tag.Deleted = st.deleted;
    tag.XmlBased = st.xmlBased;
    for (int p = 0; p < st.cellSmartTagPr.Count(); ++p) {
      // Pairs are added in file order, and a key that occurs twice is kept twice.
      TWbCellSmartTagPr& pr = *tag.Add();
      pr.Key = st.cellSmartTagPr[p]->key;
      pr.Val = st.cellSmartTagPr[p]->val;
    }
  }
}

void WriteCellSmartTags(const TWbCellSmartTags& s, TCT_CellSmartTags& t) {
  // An unset cell gives an empty reference; the tags below are written regardless.
  t.r = CellPosText(s.Cell);
  for (int k = 0; k < s.Count(); ++k) {
    const TWbCellSmartTag& tag = *s.GetItems(k);
    TCT_CellSmartTag& st = *t.cellSmartTag.Add();
    st.type = static_cast<int32_t>(tag.Type);
    st.deleted = tag.Deleted;
    st.xmlBased = tag.XmlBased;
    // Walks the pairs of this tag only; the outer loop has already added the element that they
    // belong to.
    for (int p = 0; p < tag.Count(); ++p) {
      TCT_CellSmartTagPr& pr = *st.cellSmartTagPr.Add();
      pr.key = tag.GetItems(p)->Key;
      pr.val = tag.GetItems(p)->Val;
    }
  }
}

void ReadOleObject(const TCT_OleObject& s, TWbOleObject& t) {
  t.ProgId = s.progId;
  t.DvAspect = s.dvAspect;
  t.Link = s.link;
  t.OleUpdate = s.oleUpdate;
  t.AutoLoad = s.autoLoad;
  // The shape id and the relationship id are the object's links to other parts of the sheet. Both
  // are kept as numbers and text without being looked up, so whoever renumbers shapes or
  // relationships must change them here too.
  t.ShapeId = static_cast<uint32_t>(s.shapeId);
  t.RelId = s.r_id;
}

void WriteOleObject(const TWbOleObject& s, TCT_OleObject& t) {
  t.progId = s.ProgId;
  t.dvAspect = s.DvAspect;
  t.link = s.Link;
  t.oleUpdate = s.OleUpdate;
  t.autoLoad = s.AutoLoad;
  t.shapeId = static_cast<int32_t>(s.ShapeId);
  // Writes the id it was read with; the object's data is found again only if the relationship is
  // written under that same id.
  t.r_id = s.RelId;
}

void ReadControl(const TCT_Control& s, TWbControl& t) {
  // The same two links as for an OLE object, by shape and by relationship, and likewise not
  // checked.
  t.ShapeId = static_cast<uint32_t>(s.shapeId);
  t.RelId = s.r_id;
  t.Name = s.name;
}

void WriteControl(const TWbControl& s, TCT_Control& t) {
  // The shape id is cast back to the binding's signed number, the other two members are texts
  // handed over as they are.
  t.shapeId = static_cast<int32_t>(s.ShapeId);
  t.r_id = s.RelId;
  t.name = s.Name;
}

void ReadWebPublishItem(const TCT_WebPublishItem& s, TWbWebPublishItem& t) {
  t.Id = static_cast<uint32_t>(s.id);
  t.DivId = s.divId;
  t.SourceType = s.sourceType;
  // Held as a cell position, not as text: a reference that CellPos can not parse becomes unset and
  // is written back empty.
  t.SourceRef = CellPos(s.sourceRef);
  t.SourceObject = s.sourceObject;
  t.DestinationFile = s.destinationFile;
  t.Title = s.title;
  t.AutoRepublish = s.autoRepublish;
}

void WriteWebPublishItem(const TWbWebPublishItem& s, TCT_WebPublishItem& t) {
  t.id = static_cast<int32_t>(s.Id);
  t.divId = s.DivId;
  t.sourceType = s.SourceType;
  t.sourceRef = CellPosText(s.SourceRef);
  t.sourceObject = s.SourceObject;
  t.destinationFile = s.DestinationFile;
  t.title = s.Title;
  t.autoRepublish = s.AutoRepublish;
}

// ---------------------------------------------------------------------------
// Chart sheets

void ReadChartsheetPr(const TCT_ChartsheetPr& s, const TWbPalette& palette, TWbSheetPr& t) {
  // Chart sheets share the model type of worksheets. Only the members a chart sheet has are set,
  // and the rest keep their defaults.
  t.CodeName = s.codeName;
  t.Published = s.published;
  if (s.tabColor->WasRead()) t.TabColor = TXLSReadXLSX::ReadColor(*s.tabColor, palette);
}

// Writes the same three members that ReadChartsheetPr reads; the worksheet-only ones in the shared
// model type are passed over.
void WriteChartsheetPr(const TWbSheetPr& s, TCT_ChartsheetPr& t) {
  t.published = s.Published;
  t.codeName = s.CodeName;
  if (s.TabColor.ColorType != wctUnassigned) TXLSWriteXLSX::ConvertColor(s.TabColor, *t.tabColor);
}

// Uses the view type of worksheets as well. ZoomToFit is read here and not in ReadSheetView, so it
// has no effect on a worksheet.
void ReadChartsheetView(const TCT_ChartsheetView& s, TWbSheetView& t) {
  t.TabSelected = s.tabSelected;
  t.ZoomScale = static_cast<uint32_t>(s.zoomScale);
  t.WorkbookViewId = static_cast<uint32_t>(s.workbookViewId);
  t.ZoomToFit = s.zoomToFit;
}

// A change to the shared view type that matters to chart sheets needs to be added here and in
// WriteSheetView separately.
void WriteChartsheetView(const TWbSheetView& s, TCT_ChartsheetView& t) {
  t.tabSelected = s.TabSelected;
  t.zoomScale = static_cast<int32_t>(s.ZoomScale);
  t.workbookViewId = static_cast<int32_t>(s.WorkbookViewId);
  t.zoomToFit = s.ZoomToFit;
}

// A chartsheet's protected content is what a worksheet's protected sheet is.
void ReadChartsheetProtection(const TCT_ChartsheetProtection& s, TWbSheetProtection& t) {
  // Only the password, the hash fields and the two flags below are set; the remaining flags of the
  // shared type keep their defaults.
  t.Password = static_cast<uint16_t>(s.password);
  ReadPasswordHash(s, t.PasswordHash);
  t.Sheet = s.content;
  t.Objects = s.objects;
}

void WriteChartsheetProtection(const TWbSheetProtection& s, TCT_ChartsheetProtection& t) {
  t.password = s.Password;
  WritePasswordHash(s.PasswordHash, t);
  // Reverses the mapping made on reading: the model's Sheet flag goes back to the content
  // attribute.
  t.content = s.Sheet;
  t.objects = s.Objects;
}


// Builds one node called name under the target's root for each extension that has content. The
// children are moved out of the source although it is passed as const, since Content is a pointer;
// a second call on the same source would find no children and keep nothing.
void ReadKeptElements(const TCT_ExtensionXbList& source, std::string_view name, TXbSimpleDOM& target) {
  target.Clear();
  for (int i = 0; i < source.Count(); ++i) {
    const TCT_Extension& ext = *source[i];
    // Must come before the children are taken, as it counts them. An extension without child
    // elements is dropped together with its uri.
    if (!ext.Content || ext.Content->Count() == 0) continue;
    TXbDOMNode* node = target.Root().AddChild(name);
    // An empty uri adds no attribute, which WriteKeptElements reads as no uri.
    if (!ext.uri.empty()) node->AddAttribute("uri", ext.uri);
    // Taken over rather than copied: the read part's document goes once it
    // is read, and a copy doubled what millions of kept elements cost.
    node->TakeChildren(*ext.Content);
    // The declarations the content takes from around it came with it.
    const TXbDOMAttributes& own = ext.Content->Attributes();
    // The attributes are added one by one, so the uri set above stays beside them.
    for (int a = 0; a < own.Count(); ++a) node->AddAttribute(own.GetItems(a).Name, own.GetItems(a).Value);
  }
}

// Lends the source's nodes to the target. The source must stay alive and unchanged until the
// target has been written, and the target must not change the content it was lent.
void WriteKeptElements(const TXbSimpleDOM& source, TCT_ExtensionXbList& target) {
  const TXbDOMNode& root = source.Root();
  for (int i = 0; i < root.Count(); ++i) {
    const TXbDOMNode& entry = *root.GetItems(i);
    // The shared pointer set below is built on an empty owner, so it counts no references and
    // frees nothing when the extension goes; the node still belongs to the source.
    TCT_Extension& ext = *target.Add();
    // The entry itself, not a copy: the written document only reads it and
    // goes before the workbook does, and a copy doubled what millions of
    // kept elements cost. Its uri stands among its declarations, which the
    // extension writes all but the uri of.
    ext.Content = std::shared_ptr<TXbDOMNode>(std::shared_ptr<TXbDOMNode>(), const_cast<TXbDOMNode*>(&entry));
    // The attribute is looked for, not assumed: an entry kept without a uri leaves the extension's
    // uri empty.
    if (const TXbDOMAttribute* uri = entry.Attributes().Find("uri")) ext.uri = uri->Value;
  }
}

void ReadKeptElements(const TCT_ExtensionXbList& source, std::string_view name, std::unique_ptr<TXbSimpleDOM>& target) {
  // The old document is dropped first, so a source without extensions leaves a null pointer and
  // costs no document, which matters where there are many small owners.
  target.reset();
  if (source.Count() == 0) return;
  target = std::make_unique<TXbSimpleDOM>();
  ReadKeptElements(source, name, *target);
}

// Accepts the null pointer that the overload above leaves when there was nothing to keep.
void WriteKeptElements(const TXbSimpleDOM* source, TCT_ExtensionXbList& target) {
  if (source) WriteKeptElements(*source, target);
}

void ReadExtensionList(const TCT_ExtensionList& source, TXbSimpleDOM& target) {
  // The entries are named "ext"; the name serves the kept tree only, as WriteKeptElements goes by
  // position and does not look at it.
  ReadKeptElements(source.ext, "ext", target);
}

// The lifetime rule of WriteKeptElements applies: the list refers to the source's nodes and does
// not own them.
void WriteExtensionList(const TXbSimpleDOM& source, TCT_ExtensionList& target) { WriteKeptElements(source, target.ext); }
} // namespace XLSCopy
