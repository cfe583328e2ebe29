#pragma once
// The copies between the elements of a worksheet or chart-sheet part and the
// sheet model, one Read and one Write per element, side by side, so that a
// field one of them copies and the other does not shows at a glance. Each
// Read takes an element as the file gave it and leaves the model as it was
// when the element was not in the file; each Write leaves a freshly cleared
// element alone when the model has nothing for it. What needs the package
// (printer settings, relationships) or the document (elements kept as read)
// stays with the reader and the writer.
#include "WbDataWorksheet.h"
#include "XPGBase.h"

class TCT_AutoFilter;
class TCT_Break;
class TCT_CellSmartTags;
class TCT_CfRule;
class TCT_Cfvo;
class TCT_ChartsheetPr;
class TCT_ChartsheetProtection;
class TCT_ChartsheetView;
class TCT_ConditionalFormatting;
class TCT_Control;
class TCT_CustomProperty;
class TCT_CustomSheetView;
class TCT_DataConsolidate;
class TCT_DataValidation;
class TCT_DataValidations;
class TCT_Extension;
class TCT_ExtensionList;
class TStringXbList;
class TXbSimpleDOM;
class TCT_HeaderFooter;
class TCT_IgnoredError;
class TCT_InputCells;
class TCT_OleObject;
class TCT_PageBreak;
class TCT_PageMargins;
class TCT_PageSetup;
class TCT_Pane;
class TCT_PhoneticPr;
class TCT_PivotArea;
class TCT_PivotSelection;
class TCT_PrintOptions;
class TCT_ProtectedRange;
class TCT_Scenario;
class TCT_Scenarios;
class TCT_Selection;
class TCT_SheetCalcPr;
class TCT_SheetFormatPr;
class TCT_SheetPr;
class TCT_SheetProtection;
class TCT_SheetView;
class TCT_SortState;
class TCT_WebPublishItem;
class TWbDXFs;
class TWbPalette;

namespace XLSCopy {
// Cell references as the model keeps them and as the schema writes them.
TWbCellPos CellPos(const std::string& text);
std::string CellPosText(const TWbCellPos& pos);

void ReadSheetPr(const TCT_SheetPr& source, const TWbPalette& palette, TWbSheetPr& target);
void WriteSheetPr(const TWbSheetPr& source, TCT_SheetPr& target);

void ReadSheetView(const TCT_SheetView& source, TWbSheetView& target);
void WriteSheetView(const TWbSheetView& source, TCT_SheetView& target);

void ReadPane(const TCT_Pane& source, TWbPane& target);
void WritePane(const TWbPane& source, TCT_Pane& target);

void ReadSelection(const TCT_Selection& source, TWbSelection& target);
void WriteSelection(const TWbSelection& source, TCT_Selection& target);

void ReadPivotSelection(const TCT_PivotSelection& source, TWbPivotSelection& target);
void WritePivotSelection(const TWbPivotSelection& source, TCT_PivotSelection& target);

void ReadPivotArea(const TCT_PivotArea& source, TWbPivotArea& target);
void WritePivotArea(const TWbPivotArea& source, TCT_PivotArea& target);

void ReadSheetFormatPr(const TCT_SheetFormatPr& source, TWbSheetFormatPr& target);
void WriteSheetFormatPr(const TWbSheetFormatPr& source, TCT_SheetFormatPr& target);

void ReadSheetCalcPr(const TCT_SheetCalcPr& source, TWbSheetCalcPr& target);
void WriteSheetCalcPr(const TWbSheetCalcPr& source, TCT_SheetCalcPr& target);

void ReadSheetProtection(const TCT_SheetProtection& source, TWbSheetProtection& target);
void WriteSheetProtection(const TWbSheetProtection& source, TCT_SheetProtection& target);

void ReadProtectedRange(const TCT_ProtectedRange& source, TWbProtectedRange& target);
void WriteProtectedRange(const TWbProtectedRange& source, TCT_ProtectedRange& target);

// The scenarios with their input cells; the element only when there are any.
void ReadScenarios(const TCT_Scenarios& source, TWbScenarios& target);
void WriteScenarios(const TWbScenarios& source, TCT_Scenarios& target);

void ReadScenario(const TCT_Scenario& source, TWbScenario& target);
void WriteScenario(const TWbScenario& source, TCT_Scenario& target);

void ReadInputCell(const TCT_InputCells& source, TWbInputCell& target);
void WriteInputCell(const TWbInputCell& source, TCT_InputCells& target);

// The element only when it names data references.
void ReadDataConsolidate(const TCT_DataConsolidate& source, TWbDataConsolidate& target);
void WriteDataConsolidate(const TWbDataConsolidate& source, TCT_DataConsolidate& target);

// Without the view's autofilter, which is kept as read, and without the
// printer settings of its page setup, which are a part of the package.
void ReadCustomSheetView(const TCT_CustomSheetView& source, TWbCustomSheetView& target);
void WriteCustomSheetView(const TWbCustomSheetView& source, int defaultPaperSize, TCT_CustomSheetView& target);

// The element only with a font.
void ReadPhoneticPr(const TCT_PhoneticPr& source, TWbPhoneticPr& target);
void WritePhoneticPr(const TWbPhoneticPr& source, TCT_PhoneticPr& target);

// A rule's format index must name a differential format of the list.
void ReadConditionalFormatting(const TCT_ConditionalFormatting& source, const TWbPalette& palette, TWbDXFs& dxfs,
                               TWbConditionalFormatting& target);
void WriteConditionalFormatting(const TWbConditionalFormatting& source, TCT_ConditionalFormatting& target);

// The autofilter replaces what the target held; a colour filter's dxfId must
// name a DXF of the style sheet.
void ReadAutoFilter(const TCT_AutoFilter& source, TWbDXFs& dxfs, TXLSAutofilter& target);
// Nothing when the filter has neither a range nor columns.
void WriteAutoFilter(const TXLSAutofilter& source, TCT_AutoFilter& target);
// The conditions are appended to those the target holds.
void ReadSortState(const TCT_SortState& source, TXLSSortState& target);
// Nothing when the sort state has no condition.
void WriteSortState(const TXLSSortState& source, TCT_SortState& target);

void ReadCfRule(const TCT_CfRule& source, const TWbPalette& palette, TWbDXFs& dxfs, TWbCfRule& target);
void WriteCfRule(const TWbCfRule& source, TCT_CfRule& target);

void ReadCfvo(const TCT_Cfvo& source, TWbCfvo& target);
void WriteCfvo(const TWbCfvo& source, TCT_Cfvo& target);

// The element only when there are validations.
void ReadDataValidations(const TCT_DataValidations& source, TWbDataValidations& target);
void WriteDataValidations(const TWbDataValidations& source, TCT_DataValidations& target);

void ReadDataValidation(const TCT_DataValidation& source, TWbDataValidation& target);
void WriteDataValidation(const TWbDataValidation& source, TCT_DataValidation& target);

void ReadPrintOptions(const TCT_PrintOptions& source, TWbPrintOptions& target);
void WritePrintOptions(const TWbPrintOptions& source, TCT_PrintOptions& target);

void ReadPageMargins(const TCT_PageMargins& source, TWbPageMargins& target);
void WritePageMargins(const TWbPageMargins& source, TCT_PageMargins& target);

// The paper size: the setup's own, else the default the caller gives.
void ReadPageSetup(const TCT_PageSetup& source, TWbPageSetup& target);
void WritePageSetup(const TWbPageSetup& source, int defaultPaperSize, TCT_PageSetup& target);

void ReadHeaderFooter(const TCT_HeaderFooter& source, TWbHeaderFooter& target);
void WriteHeaderFooter(const TWbHeaderFooter& source, TCT_HeaderFooter& target);

// Row or column breaks; the element only when there are any.
void ReadBreaks(const TCT_PageBreak& source, TWbPageBreaks& target);
void WriteBreaks(const TWbPageBreaks& source, TCT_PageBreak& target);

void ReadBreak(const TCT_Break& source, TWbBreak& target);
void WriteBreak(const TWbBreak& source, TCT_Break& target);

void ReadCustomProperty(const TCT_CustomProperty& source, TWbCustomProperty& target);
void WriteCustomProperty(const TWbCustomProperty& source, TCT_CustomProperty& target);

void ReadIgnoredError(const TCT_IgnoredError& source, TWbIgnoredError& target);
void WriteIgnoredError(const TWbIgnoredError& source, TCT_IgnoredError& target);

void ReadCellSmartTags(const TCT_CellSmartTags& source, TWbCellSmartTags& target);
void WriteCellSmartTags(const TWbCellSmartTags& source, TCT_CellSmartTags& target);

void ReadOleObject(const TCT_OleObject& source, TWbOleObject& target);
void WriteOleObject(const TWbOleObject& source, TCT_OleObject& target);

void ReadControl(const TCT_Control& source, TWbControl& target);
void WriteControl(const TWbControl& source, TCT_Control& target);

void ReadWebPublishItem(const TCT_WebPublishItem& source, TWbWebPublishItem& target);
void WriteWebPublishItem(const TWbWebPublishItem& source, TCT_WebPublishItem& target);

// A chart sheet's few settings, held in the same model as a worksheet's.
void ReadChartsheetPr(const TCT_ChartsheetPr& source, const TWbPalette& palette, TWbSheetPr& target);
void WriteChartsheetPr(const TWbSheetPr& source, TCT_ChartsheetPr& target);

void ReadChartsheetView(const TCT_ChartsheetView& source, TWbSheetView& target);
void WriteChartsheetView(const TWbSheetView& source, TCT_ChartsheetView& target);

void ReadChartsheetProtection(const TCT_ChartsheetProtection& source, TWbSheetProtection& target);
void WriteChartsheetProtection(const TWbSheetProtection& source, TCT_ChartsheetProtection& target);

// The sheet's extension-list entries, which the model holds as read: each an
// "ext" node under the tree's root with its uri, the namespace declarations
// its content needs (those in force around it that it uses, as the reader
// added them) and its content.
void ReadExtensionList(const TCT_ExtensionList& source, TXbSimpleDOM& target);
// The same for other elements kept whole where they stand (an object's
// alternate forms): each a node of the given name.
void ReadKeptElements(const TXPGList<TCT_Extension>& source, std::string_view name, TXbSimpleDOM& target);
void WriteKeptElements(const TXbSimpleDOM& source, TXPGList<TCT_Extension>& target);
// The same into a tree made only when there is any (none else), and from one
// that may be missing.
void ReadKeptElements(const TXPGList<TCT_Extension>& source, std::string_view name,
                      std::unique_ptr<TXbSimpleDOM>& target);
void WriteKeptElements(const TXbSimpleDOM* source, TXPGList<TCT_Extension>& target);
void WriteExtensionList(const TXbSimpleDOM& source, TCT_ExtensionList& target);
} // namespace XLSCopy
