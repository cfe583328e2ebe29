#pragma once
// One worksheet of the in-memory workbook apart from the workbook-level data:
// name and identity, cell store, column records, and one record or list per
// element of the worksheet part. Records hold one field per attribute in the
// schema's order and the schema's defaults after Clear; they check nothing.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "CellAreas.h"
#include "WbDataStyleSheet.h"
#include "WbCommon.h"
#include "WbUtils.h"
#include "XLSClassFactory.h"
#include "XLSServices.h"
#include "XLSSimpleDOM.h"

class TWbDataStyleSheet;
class TWbDataSST;
class TWbXF;
class TXLSCellMMU;
class TWbDataWorksheets;

// The most sheets a workbook may hold. Real workbooks have tens, rarely
// thousands; the binary format numbers sheets in 16 bits (a name's sheet, the
// sheet indexes of external references), so 65,535 is past anything a real
// file holds, and a file naming more is refused when its sheet list is read,
// before the sheets take memory.
constexpr int XLS_MAX_SHEETS = 65535;

// Enumeration value of an optional attribute that is not set.
constexpr uint8_t XLS_ENUM_NONE = 255;

// ST_Pane and ST_PaneState
enum TWbPaneType : uint8_t { xptBottomRight = 0, xptTopRight, xptBottomLeft, xptTopLeft };
enum TWbPaneState : uint8_t { xpsSplit = 0, xpsFrozen, xpsFrozenSplit };
// ST_SheetState
enum TWbSheetState : uint8_t { wssVisible = 0, wssHidden, wssVeryHidden };

// A cell position as the schema's ST_CellRef: -1 when not set.
struct TWbCellPos {
  int32_t Col = -1;
  int32_t Row = -1;
  void Clear() { Col = Row = -1; }
  void SetA1() { Col = Row = 0; }
  bool IsSet() const { return Col >= 0 && Row >= 0; }
};

// ---------------------------------------------------------------------------
// Column records

class TWbColumn : public TWbData {
public:
  explicit TWbColumn(TWbXF* xf = nullptr) : XF(xf) {}
  // Copies every field; the caller takes the references of the XF.
  void Assign(const TWbColumn& other);
  void Clear();

  static constexpr double NewWidth = 9.140625;
  enum : uint8_t { HiddenFlag = 0x01, BestFitFlag = 0x02, CustomWidthFlag = 0x04, PhoneticFlag = 0x08, CollapsedFlag = 0x10 };

  int32_t Min = 0;
  int32_t Max = 0;
  double Width = 0;
  TWbXF* XF = nullptr;  // holds one reference, dropped by whoever releases it
  int32_t OutlineLevel = 0;
  uint8_t Flags = 0;
};

// Column records sorted by Min and not overlapping (the column facade keeps it so).
class TWbColumns : public TWbList<TWbColumn> {
public:
  // Appends a cleared record bound to the XF; the caller takes the XF's references.
  TWbColumn* Add(TWbXF* xf);
  TWbColumn* Insert(int index, std::unique_ptr<TWbColumn> column);
};

// ---------------------------------------------------------------------------
// Sheet properties and format

struct TWbOutlinePr {
  bool ApplyStyles = false;
  bool SummaryBelow = true;
  bool SummaryRight = true;
  bool ShowOutlineSymbols = true;
};

struct TWbPageSetupPr {
  bool AutoPageBreaks = true;
  bool FitToPage = false;
};

class TWbSheetPr : public TWbData {
public:
  TWbSheetPr() { Clear(); }
  void Clear();
  bool SyncHorizontal = false;
  bool SyncVertical = false;
  TXLSCellArea SyncRef;
  bool TransitionEvaluation = false;
  bool TransitionEntry = false;
  bool Published = true;
  std::string CodeName;
  bool FilterMode = false;
  bool EnableFormatConditionsCalculation = true;
  TWbColor TabColor;
  TWbOutlinePr OutlinePr;
  TWbPageSetupPr PageSetUpPr;
};

class TWbSheetFormatPr : public TWbData {
public:
  void Clear() { *this = TWbSheetFormatPr(); }
  int32_t BaseColWidth = 8;
  double DefaultColWidth = 0;   // 0: absent
  double DefaultRowHeight = 0;  // 0: absent
  bool CustomHeight = false;
  bool ZeroHeight = false;
  bool ThickTop = false;
  bool ThickBottom = false;
  int32_t OutlineLevelRow = 0;
  int32_t OutlineLevelCol = 0;
};

class TWbSheetCalcPr : public TWbData {
public:
  void Clear() { FullCalcOnLoad = false; }
  bool FullCalcOnLoad = false;
};

// ---------------------------------------------------------------------------
// Views

class TWbPane : public TWbData {
public:
  void Clear() { *this = TWbPane(); }
  bool Present = false;  // a file gave the view a pane
  double XSplit = 0;
  double YSplit = 0;
  TWbCellPos TopLeftCell;
  uint8_t ActivePane = xptTopLeft;
  uint8_t State = xpsSplit;
};

class TWbSelection : public TWbData {
public:
  TWbSelection() { Clear(); }
  void Clear();
  uint8_t Pane = xptTopLeft;
  TWbCellPos ActiveCell;
  int32_t ActiveCellId = 0;
  TCellAreas Sqref;
};
using TWbSelections = TWbList<TWbSelection>;

class TWbPivotAreaReference : public TWbData {
public:
  uint32_t Field = 0;
  bool FieldSet = false;
  uint32_t Count = 0;
  bool Selected = true;
  bool ByPosition = false;
  bool Relative = false;
  bool DefaultSubtotal = false, SumSubtotal = false, CountASubtotal = false, AvgSubtotal = false,
       MaxSubtotal = false, MinSubtotal = false, ProductSubtotal = false, CountSubtotal = false,
       StdDevSubtotal = false, StdDevPSubtotal = false, VarSubtotal = false, VarPSubtotal = false;
  std::vector<uint32_t> Values;
};
using TWbPivotAreaReferences = TWbList<TWbPivotAreaReference>;

class TWbPivotArea : public TWbData {
public:
  TWbPivotArea() { Clear(); }
  void Clear();
  int32_t Field = 0;
  bool FieldSet = false;
  uint8_t Type = 1;  // ST_PivotAreaType: none 0, normal 1, data, all, origin, button, topRight
  bool DataOnly = true;
  bool LabelOnly = false;
  bool GrandRow = false;
  bool GrandCol = false;
  bool CacheIndex = false;
  bool Outline = true;
  TXLSCellArea Offset;
  bool CollapsedLevelsAreSubtotals = false;
  uint8_t Axis = XLS_ENUM_NONE;
  uint32_t FieldPosition = 0;
  TWbPivotAreaReferences References;
};

class TWbPivotSelection : public TWbData {
public:
  uint8_t Pane = xptTopLeft;
  bool ShowHeader = false;
  bool Label = false;
  bool Data = false;
  bool Extendable = false;
  uint32_t Count = 0;
  uint8_t Axis = XLS_ENUM_NONE;
  uint32_t Dimension = 0, Start = 0, Min = 0, Max = 0, ActiveRow = 0, ActiveCol = 0, PreviousRow = 0,
           PreviousCol = 0, Click = 0;
  std::string RelId;
  TWbPivotArea PivotArea;
};
using TWbPivotSelections = TWbList<TWbPivotSelection>;

class TWbSheetView : public TWbData {
public:
  TWbSheetView() { Clear(); }
  void Clear();
  bool WindowProtection = false;
  bool ShowFormulas = false;
  bool ShowGridLines = true;
  bool ShowRowColHeaders = true;
  bool ShowZeros = true;
  bool RightToLeft = false;
  bool TabSelected = false;
  bool ShowRuler = true;
  bool ShowOutlineSymbols = true;
  bool DefaultGridColor = true;
  bool ShowWhiteSpace = true;
  uint8_t View = 0;  // ST_SheetViewType: normal 0, pageBreakPreview 1, pageLayout 2
  TWbCellPos TopLeftCell;
  uint32_t ColorId = 64;
  uint32_t ZoomScale = 100;
  uint32_t ZoomScaleNormal = 0;
  uint32_t ZoomScaleSheetLayoutView = 0;
  uint32_t ZoomScalePageLayoutView = 0;
  uint32_t WorkbookViewId = 0;
  bool ZoomToFit = false;  // a chart sheet's chart fills the window
  TWbPane Pane;
  TWbSelections Selections;
  TWbPivotSelections PivotSelections;
};

class TWbSheetViews : public TWbList<TWbSheetView> {};

// ---------------------------------------------------------------------------
// Printing

class TWbPrintOptions : public TWbData {
public:
  void Clear() { *this = TWbPrintOptions(); }
  bool HorizontalCentered = false;
  bool VerticalCentered = false;
  bool Headings = false;
  bool GridLines = false;
  bool GridLinesSet = true;
};

class TWbPageMargins : public TWbData {
public:
  void Clear() { *this = TWbPageMargins(); }
  double Left = 0.7;
  double Right = 0.7;
  double Top = 0.75;
  double Bottom = 0.75;
  double Header = 0.3;
  double Footer = 0.3;
};

class TWbPageSetup : public TWbData {
public:
  TWbPageSetup() = default;
  TWbPageSetup(const TWbPageSetup&) = delete;
  TWbPageSetup& operator=(const TWbPageSetup&) = delete;
  void Clear();
  // Keeps a copy of the printer-settings part and frees the given stream.
  void SetPrinterSettings(std::unique_ptr<TStream> stream);
  const TMemoryStream* PrinterSettings() const { return FPrinterSettings.get(); }

  uint32_t PaperSize = 0;  // 0: unset, the sheet facade gives the default
  uint32_t Scale = 100;
  uint32_t FirstPageNumber = 1;
  uint32_t FitToWidth = 1;
  uint32_t FitToHeight = 1;
  uint8_t PageOrder = 0;    // ST_PageOrder: downThenOver 0, overThenDown 1
  uint8_t Orientation = 0;  // ST_Orientation: default 0, portrait 1, landscape 2
  bool UsePrinterDefaults = true;
  bool BlackAndWhite = false;
  bool Draft = false;
  uint8_t CellComments = 0;  // ST_CellComments: none 0, asDisplayed 1, atEnd 2
  bool UseFirstPageNumber = false;
  uint8_t Errors = 0;  // ST_PrintError: displayed 0, blank, dash, NA
  uint32_t HorizontalDpi = 600;
  uint32_t VerticalDpi = 600;
  uint32_t Copies = 1;
  std::string RelId;

private:
  std::unique_ptr<TMemoryStream> FPrinterSettings;
};

class TWbHeaderFooter : public TWbData {
public:
  void Clear() { *this = TWbHeaderFooter(); }
  bool DifferentOddEven = false;
  bool DifferentFirst = false;
  bool ScaleWithDoc = true;
  bool AlignWithMargins = true;
  std::string OddHeader, OddFooter, EvenHeader, EvenFooter, FirstHeader, FirstFooter;
};

class TWbBreak : public TWbData {
public:
  uint32_t Id = 0;
  uint32_t Min = 0;
  uint32_t Max = 0;
  bool Man = false;
  bool Pt = false;
};
using TWbPageBreaks = TWbList<TWbBreak>;

// ---------------------------------------------------------------------------
// Protection and scenarios

class TWbSheetProtection : public TWbData {
public:
  void Clear() { *this = TWbSheetProtection(); }
  uint16_t Password = 0;
  TWbPasswordHash PasswordHash;
  bool Sheet = false;
  bool Objects = false;
  bool Scenarios = false;
  bool FormatCells = true;
  bool FormatColumns = true;
  bool FormatRows = true;
  bool InsertColumns = true;
  bool InsertRows = true;
  bool InsertHyperlinks = true;
  bool DeleteColumns = true;
  bool DeleteRows = true;
  bool SelectLockedCells = false;
  bool Sort = true;
  bool AutoFilter = true;
  bool PivotTables = true;
  bool SelectUnlockedCells = false;
};

class TWbProtectedRange : public TWbData {
public:
  uint16_t Password = 0;
  TWbPasswordHash PasswordHash;
  TCellAreas Sqref;
  std::string Name;
  std::string SecurityDescriptor;
};
using TWbProtectedRanges = TWbList<TWbProtectedRange>;

class TWbInputCell : public TWbData {
public:
  TWbInputCell() { Cell.SetA1(); }
  TWbCellPos Cell;
  bool Deleted = false;
  bool Undone = false;
  std::string Val;
  uint32_t NumFmtId = 0;
};

class Tx12InputCells : public TWbList<TWbInputCell> {
public:
  // An input cell at the A1 reference (A1 when the text is no reference).
  TWbInputCell* AddRef(const std::string& text);
};

class TWbScenario : public TWbData {
public:
  std::string Name;
  bool Locked = false;
  bool Hidden = false;
  std::string User;
  std::string Comment;
  Tx12InputCells InputCells;
};

class TWbScenarios : public TWbList<TWbScenario> {
public:
  void Clear() override;
  uint32_t Current = 0;
  uint32_t Show = 0;
  TCellAreas Sqref;
};

class TWbDataRef : public TWbData {
public:
  TXLSCellArea Ref;
  std::string Name;
  std::string Sheet;
  std::string RelId;
};
using TWbDataRefs = TWbList<TWbDataRef>;

class TWbDataConsolidate : public TWbData {
public:
  void Clear();
  // ST_DataConsolidateFunction: average 0, count, countNums, max, min, product,
  // stdDev, stdDevp, sum 8, var, varp
  uint8_t Function = 8;
  bool LeftLabels = false;
  bool TopLabels = false;
  bool Link = false;
  TWbDataRefs DataRefs;
};

class TWbPhoneticPr : public TWbData {
public:
  void Clear() { *this = TWbPhoneticPr(); }
  uint32_t FontId = 0;
  uint8_t Type = 1;       // ST_PhoneticType: halfwidthKatakana 0, fullwidthKatakana 1, Hiragana, noConversion
  uint8_t Alignment = 1;  // ST_PhoneticAlignment: noControl 0, left 1, center, distributed
};

// ---------------------------------------------------------------------------
// Merged cells and hyperlinks

class TWbMergedCell : public TCellArea {
public:
  int GetCol1() const override { return Area.Col1; }
  int GetRow1() const override { return Area.Row1; }
  int GetCol2() const override { return Area.Col2; }
  int GetRow2() const override { return Area.Row2; }
  void SetCol1(int value) override { Area.Col1 = value; }
  void SetRow1(int value) override { Area.Row1 = value; }
  void SetCol2(int value) override { Area.Col2 = value; }
  void SetRow2(int value) override { Area.Row2 = value; }
  TXLSCellArea Area;
};

class TWbMergedCells : public TSolidCellAreas {
public:
  explicit TWbMergedCells(TXLSClassFactory* factory) : FFactory(factory) {}
  std::unique_ptr<TCellArea> CreateObject() override { return std::make_unique<TWbMergedCell>(); }
  TWbMergedCell* Add(const TXLSCellArea& area);

private:
  TXLSClassFactory* FFactory;
};

// What a hyperlink's address is.
enum TWbHyperlinkKind : uint8_t { whkNone = 0, whkURL = 1, whkFile = 2, whkNetworkPath = 3, whkLocation = 4 };

class TWbHyperlink : public TCellArea {
public:
  TWbHyperlink() { Clear(); }
  int GetCol1() const override { return Target.Col1; }
  int GetRow1() const override { return Target.Row1; }
  int GetCol2() const override { return Target.Col2; }
  int GetRow2() const override { return Target.Row2; }
  void SetCol1(int value) override { Target.Col1 = value; }
  void SetRow1(int value) override { Target.Row1 = value; }
  void SetCol2(int value) override { Target.Col2 = value; }
  void SetRow2(int value) override { Target.Row2 = value; }
  void Clear();
  void SetAddress(const std::string& value);
  const std::string& GetAddress() const { return FAddress; }
  // Called after the address changed.
  virtual void AddressChanged() {}

  TXLSCellArea Target;
  uint8_t Kind = whkNone;  // a TWbHyperlinkKind
  std::string Location;
  std::string Tooltip;
  std::string Display;
  std::string TargetFrame;
  std::string RelId;

private:
  std::string FAddress;
};

class TWbHyperlinks : public TWbList<TWbHyperlink> {
public:
  explicit TWbHyperlinks(TXLSClassFactory* factory) : FFactory(factory) {}
  // A cleared hyperlink from the class factory.
  TWbHyperlink* Add();

private:
  TXLSClassFactory* FFactory;
};

// ---------------------------------------------------------------------------
// Conditional formats and data validations

// Items that follow cell moves and copies; the component's subclasses do the moving.
class TXLSMoveCopyItem : public TObject {};

class TXLSMoveCopyList : public TWbList<TXLSMoveCopyItem> {
public:
  TXLSMoveCopyItem* Add() { return DoAdd(); }

protected:
  virtual TXLSMoveCopyItem* DoAdd() = 0;
};

class TWbCfvo : public TWbData {
public:
  uint8_t Type = 0;  // ST_CfvoType: num 0, percent, max, min, formula, percentile
  std::string Val;
  bool Gte = true;
  std::vector<uint8_t> Ptgs;  // compiled value
};
using TWbCfvos = TWbList<TWbCfvo>;

// Colour records kept by value.
class TWbColors : public TObject {
public:
  void Add(const TWbColor& color) { FItems.push_back(color); }
  TWbColor GetItems(int index) const;
  int Count() const { return static_cast<int>(FItems.size()); }
  void Clear() { FItems.clear(); }

private:
  std::vector<TWbColor> FItems;
};

class TWbColorScale : public TWbData {
public:
  TWbCfvos Cfvos;
  TWbColors Colors;
};

class TWbDataBar : public TWbData {
public:
  TWbDataBar() { Color.ColorType = wctUnassigned; }
  uint32_t MinLength = 10;
  uint32_t MaxLength = 90;
  bool ShowValue = true;
  TWbCfvo Cfvo1;
  TWbCfvo Cfvo2;
  TWbColor Color;
};

class TWbIconSet : public TWbData {
public:
  uint8_t IconSet = 3;  // ST_IconSetType: 3Arrows 0, 3ArrowsGray, 3Flags, 3TrafficLights1 3, ...
  bool ShowValue = true;
  bool Percent = true;
  bool Reverse = false;
  TWbCfvos Cfvos;
};

class TWbCfRule : public TWbData {
public:
  const std::string& GetFormulas(int index) const;
  // Setting a text drops that formula's compiled tokens.
  void SerFormulas(int index, const std::string& value);
  std::vector<uint8_t>& Ptgs(int index);

  uint8_t Type = XLS_ENUM_NONE;
  int32_t DxfId = -1;  // -1: no differential format
  int32_t Priority = 0;
  bool StopIfTrue = false;
  bool AboveAverage = true;
  bool Percent = false;
  bool Bottom = false;
  uint8_t Operator = XLS_ENUM_NONE;
  std::string Text;
  uint8_t TimePeriod = XLS_ENUM_NONE;
  uint32_t Rank = 0;
  int32_t StdDev = 0;
  bool EqualAverage = false;
  TWbColorScale ColorScale;
  TWbDataBar DataBar;
  TWbIconSet IconSet;
  // The rule's extension list as read, as the sheet's own (the link of a
  // data bar to its extended half in the sheet's list).
  TXbSimpleDOM ExtensionList;

private:
  std::string FFormulas[3];
  std::vector<uint8_t> FPtgs[3];
};
using TWbCfRules = TWbList<TWbCfRule>;

class TWbConditionalFormatting : public TXLSMoveCopyItem {
public:
  bool Pivot = false;
  TCellAreas Sqref;
  TWbCfRules Rules;
};

class TWbConditionalFormattings : public TXLSMoveCopyList {
public:
  void SetSheet(TObject* sheet) { FSheet = sheet; }
  TObject* Sheet() const { return FSheet; }
  TWbConditionalFormatting* Add() { return static_cast<TWbConditionalFormatting*>(DoAdd()); }
  TWbConditionalFormatting* GetItems(int index) const {
    return static_cast<TWbConditionalFormatting*>(TWbList::GetItems(index));
  }

protected:
  TXLSMoveCopyItem* DoAdd() override { return Append(CreateItem()); }
  virtual std::unique_ptr<TWbConditionalFormatting> CreateItem() { return std::make_unique<TWbConditionalFormatting>(); }

private:
  TObject* FSheet = nullptr;
};

class TWbDataValidation : public TXLSMoveCopyItem {
public:
  uint8_t Type = 0;        // ST_DataValidationType: none 0, whole, decimal, list, date, time, textLength, custom
  uint8_t ErrorStyle = 0;  // ST_DataValidationErrorStyle: stop 0, warning, information
  uint8_t ImeMode = 0;     // ST_DataValidationImeMode: noControl 0, ...
  uint8_t Operator = 0;    // ST_DataValidationOperator: between 0, ...
  bool AllowBlank = false;
  bool ShowDropDown = false;
  bool ShowInputMessage = false;
  bool ShowErrorMessage = false;
  std::string ErrorTitle, Error, PromptTitle, Prompt;
  TCellAreas Sqref;
  std::string Formula1, Formula2;
};

class TWbDataValidations : public TXLSMoveCopyList {
public:
  explicit TWbDataValidations(TXLSClassFactory* factory) : FFactory(factory) {}
  TWbDataValidation* Add() { return static_cast<TWbDataValidation*>(DoAdd()); }
  TWbDataValidation* GetItems(int index) const {
    return static_cast<TWbDataValidation*>(TWbList::GetItems(index));
  }
  bool DisablePrompts = false;
  uint32_t XWindow = 0;
  uint32_t YWindow = 0;

protected:
  TXLSMoveCopyItem* DoAdd() override;

private:
  TXLSClassFactory* FFactory;
};

// ---------------------------------------------------------------------------
// Autofilter and sort state

// A date group of a filter column's value list.
struct TXLSFilterDateGroup {
  int32_t Year = 0, Month = 0, Day = 0, Hour = 0, Minute = 0, Second = 0;
  uint8_t Grouping = 255;  // ST_DateTimeGrouping: year 0, month, day, hour, minute, second; 255 unset
};

// One custom filter: a comparison (ST_FilterOperator: equal 0, lessThan,
// lessThanOrEqual, notEqual, greaterThanOrEqual, greaterThan) with a value.
struct TXLSCustomFilter {
  uint8_t Operator = 0;
  std::string Val;
};

// One column of the filter range that carries criteria. A column holds one
// kind of criteria as a rule; each kind is marked present on its own, so a
// column read from a file is written back with the elements it had.
class TXLSAutofilterColumn : public TObject {
public:
  // Position in the filter range, 0 for its first column.
  int ColId = 0;
  bool HiddenButton = false;
  bool ShowButton = true;

  // The values shown.
  bool HasFilters = false;
  bool Blank = false;
  uint8_t CalendarType = 0;  // ST_CalendarType: none 0, ...
  std::vector<std::string> Values;
  std::vector<TXLSFilterDateGroup> DateGroups;

  // The top or bottom items or percent.
  bool HasTop10 = false;
  bool Top = true;
  bool Percent = false;
  double Top10Val = 0;
  double FilterVal = 0;

  // One or two comparisons, joined by and or by or.
  bool HasCustomFilters = false;
  bool And = false;
  std::vector<TXLSCustomFilter> CustomFilters;  // at most two

  // A filter by a moving date or the average (ST_DynamicFilterType); 255: none.
  uint8_t DynamicType = 255;
  double DynamicVal = 0;
  double DynamicMaxVal = 0;

  // Cells of a differential format's fill or font colour.
  bool HasColorFilter = false;
  int32_t ColorDxfId = -1;  // the style sheet's DXF, -1 none
  bool CellColor = true;

  // Cells showing one icon of an icon set (ST_IconSetType, 255 unset).
  bool HasIconFilter = false;
  uint8_t IconSet = 255;
  int32_t IconId = 0;
};

// One key of a sort: the column or row range and how it is ordered.
struct TXLSSortCondition {
  bool Descending = false;
  uint8_t SortBy = 0;  // ST_SortBy: value 0, cellColor, fontColor, icon
  TXLSCellArea Ref;
  std::string CustomList;
  int32_t DxfId = -1;  // kept as a number: the file's DXF index
  uint8_t IconSet = 0;  // ST_IconSetType: 3Arrows 0, ...
  int32_t IconId = 0;
};

// The last sort applied to a range: of a sheet or of its autofilter.
class TXLSSortState : public TObject {
public:
  bool ColumnSort = false;
  bool CaseSensitive = false;
  uint8_t SortMethod = 2;  // ST_SortMethod: stroke 0, pinYin, none
  TXLSCellArea Ref;
  std::vector<TXLSSortCondition> Conditions;
};

// A sheet's (or a custom view's) autofilter: the filter range, the columns
// with criteria and the sort state of the range. An XLS file's own records
// stay with the BIFF sheet, which writes them back; the XLS reader gives this
// object only the range and the columns. The XLSX writer writes it whole.
class TXLSAutofilter : public TObject {
public:
  TXLSAutofilter(TXLSClassFactory* factory, TObject* owner) : FFactory(factory), FOwner(owner) {}
  // The worksheet model the filter belongs to.
  TObject* Owner() const { return FOwner; }
  // A new column from the class factory (kind 11), appended.
  TXLSAutofilterColumn* AddColumn();
  int ColumnCount() const { return static_cast<int>(FColumns.size()); }
  TXLSAutofilterColumn* GetColumns(int index) const;
  // No range, no columns, no sort state.
  void Clear();
  // Something to write: a range or columns.
  bool HasContent() const { return Ref.IsValid() || ColumnCount() > 0; }

  // Invalid when the file named no range (no _FilterDatabase name).
  TXLSCellArea Ref;
  std::unique_ptr<TXLSSortState> SortState;

private:
  TXLSClassFactory* FFactory;
  TObject* FOwner;
  std::vector<std::unique_ptr<TXLSAutofilterColumn>> FColumns;
};

// ---------------------------------------------------------------------------
// Smaller lists

class TWbCustomProperty : public TWbData {
public:
  std::string Name;
  std::string RelId;
};
using TWbCustomProperties = TWbList<TWbCustomProperty>;

class TWbIgnoredError : public TWbData {
public:
  TCellAreas Sqref;
  bool EvalError = false, TwoDigitTextYear = false, NumberStoredAsText = false, Formula = false,
       FormulaRange = false, UnlockedFormula = false, EmptyCellReference = false, ListDataValidation = false,
       CalculatedColumn = false;
};
using TWbIgnoredErrors = TWbList<TWbIgnoredError>;

class TWbCellSmartTagPr : public TWbData {
public:
  std::string Key;
  std::string Val;
};

class TWbCellSmartTag : public TWbList<TWbCellSmartTagPr> {
public:
  void Clear() override;
  uint32_t Type = 0;
  bool Deleted = false;
  bool XmlBased = false;
};

class TWbCellSmartTags : public TWbList<TWbCellSmartTag> {
public:
  TWbCellSmartTags() { Cell.SetA1(); }
  void Clear() override;
  TWbCellPos Cell;
};
using TWbSmartTags = TWbList<TWbCellSmartTags>;

class TWbOleObject : public TWbData {
public:
  std::string ProgId;
  uint8_t DvAspect = 0;  // ST_DvAspect: DVASPECT_CONTENT 0, DVASPECT_ICON 1
  std::string Link;
  uint8_t OleUpdate = 0;
  bool AutoLoad = false;
  uint32_t ShapeId = 0;
  std::string RelId;
};
using TWbOleObjects = TWbList<TWbOleObject>;

class TWbControl : public TWbData {
public:
  uint32_t ShapeId = 0;
  std::string RelId;
  std::string Name;
};
using TWbControls = TWbList<TWbControl>;

class TWbWebPublishItem : public TWbData {
public:
  TWbWebPublishItem() { SourceRef.SetA1(); }
  uint32_t Id = 0;
  std::string DivId;
  uint8_t SourceType = 0;
  TWbCellPos SourceRef;
  std::string SourceObject;
  std::string DestinationFile;
  std::string Title;
  bool AutoRepublish = false;
};
using TWbWebPublishItems = TWbList<TWbWebPublishItem>;

class TWbCustomSheetView : public TWbData {
public:
  std::string Guid;
  uint32_t Scale = 100;
  uint32_t ColorId = 64;
  bool ShowPageBreaks = false;
  bool ShowFormulas = false;
  bool ShowGridLines = true;
  bool ShowRowCol = true;
  bool OutlineSymbols = true;
  bool ZeroValues = true;
  bool FitToPage = false;
  bool PrintArea = false;
  bool Filter = false;
  bool ShowAutoFilter = false;
  bool HiddenRows = false;
  bool HiddenColumns = false;
  uint8_t State = wssVisible;
  bool FilterUnique = false;
  uint8_t View = 0;
  bool ShowRuler = true;
  TWbCellPos TopLeftCell;
  TWbPane Pane;
  TWbSelection Selection;
  TWbPageBreaks RowBreaks;
  TWbPageBreaks ColBreaks;
  TWbPageMargins PageMargins;
  TWbPrintOptions PrintOptions;
  TWbPageSetup PageSetup;
  TWbHeaderFooter HeaderFooter;
  std::unique_ptr<TXLSAutofilter> AutoFilter;  // nullptr: the view has none
};
using TWbCustomSheetViews = TWbList<TWbCustomSheetView>;

// ---------------------------------------------------------------------------
// Cell comments

// One cell comment: its text with font runs (each run holds a reference on
// its font), its author, and the VML shape that shows it.
class TWbComment : public TObject {
public:
  TWbComment(int col, int row) : Col(col), Row(row) { SetAnchorText({}); }
  int Col;
  int Row;
  std::string Text;
  std::vector<TWbFontRun> Runs;
  int Author = 0; // position in the list's authors
  std::string Guid;
  uint32_t FillColor = 0xFFFFE1; // RGB
  // Where the note box lies: left column, left offset, top row, top offset,
  // right column, right offset, bottom row, bottom offset.
  int Anchor[8] = {};
  // The shape as read, nullptr for a comment made in the model.
  std::unique_ptr<TXbDOMNode> Shape;

  // The eight numbers of a VML anchor text, each missing or unreadable one
  // taking its default from the comment's cell.
  void SetAnchorText(std::string_view text);
  std::string AnchorText() const;
  // The shape to write: a copy of the read one with its cell and anchor
  // brought up to date, or a new note shape. shapeId is used only for a new one.
  std::unique_ptr<TXbDOMNode> PrepareShape(int shapeId) const;

  // VML parts name their namespaces with prefixes of their own choice: nodes
  // are matched by the name after the prefix. The first child of that local
  // name, nullptr when none.
  static TXbDOMNode* FindLocal(const TXbDOMNode& parent, std::string_view localName);
  static bool IsLocal(const TXbDOMNode& node, std::string_view localName);
  // The text of ClientData's child of that local name, nullptr when absent.
  static const TXbDOMNode* ClientDataItem(const TXbDOMNode& shape, std::string_view localName);
};

class TWbComments : public TObject {
public:
  int Count() const { return static_cast<int>(FItems.size()); }
  TWbComment* GetItems(int index) const;
  TWbComment* Find(int col, int row) const;
  // A new comment at the end of the list.
  TWbComment* Add(int col, int row);
  // The comment of the cell (a new one when it has none) with a plain text by
  // that author; the cell's earlier text and runs are replaced.
  TWbComment* SetAsPlainText(int col, int row, const std::string& text, const std::string& author = {});
  // Removes the cell's comment; false when it had none.
  bool Delete(int col, int row);
  void Clear();
  // The position of the author's name, added when not yet listed.
  int AuthorIndex(const std::string& name);
  std::vector<std::string> Authors;

private:
  std::vector<std::unique_ptr<TWbComment>> FItems;
};

// ---------------------------------------------------------------------------
// Images and pictures

// One image of the workbook's drawings. An image read from a file names the
// drawing relationship and the sheet it came from: it stays with that drawing,
// which is written back as read. An image the program added names neither.
class TWbImage : public TObject {
public:
  std::string Extension;  // the file kind, without the dot: png, jpeg, ...
  std::vector<uint8_t> Data;
  std::string ImageRelId;  // the drawing's relationship to it, as read
  std::string SheetRelId;  // the sheet whose drawing showed it, as read
  std::string Target;      // its stored target, as read
};

// The images of the workbook: those of the read drawings, then those the
// program added, in that order.
class TWbGraphics : public TObject {
public:
  TWbImage* Add();
  int Count() const { return static_cast<int>(FItems.size()); }
  TWbImage* GetItems(int index) const;
  void Clear() { FItems.clear(); }

private:
  std::vector<std::unique_ptr<TWbImage>> FItems;
};

// A picture the program placed on a sheet: an image of the workbook's
// graphics and the two cells its corners lie in, each with an offset into
// its cell in EMUs (914,400 to the inch).
struct TWbPicture {
  std::string Name;
  int Image = -1;  // index into the graphics
  int Col1 = 0, Row1 = 0, Col2 = 0, Row2 = 0;
  int64_t Col1Offset = 0, Row1Offset = 0, Col2Offset = 0, Row2Offset = 0;
};

// ---------------------------------------------------------------------------
// The worksheet

class TWbDataWorksheet : public TIndexObject {
public:
  TWbDataWorksheet(TXLSClassFactory* factory, TWbDataStyleSheet* styleSheet, TWbDataSST* sst, int index);
  ~TWbDataWorksheet() override;
  TWbDataWorksheet(const TWbDataWorksheet&) = delete;
  TWbDataWorksheet& operator=(const TWbDataWorksheet&) = delete;

  void AddDefaultView();
  void GetDimension(TXLSCellArea& area) const;
  void SetDimension(const TXLSCellArea& area);
  // The name in single quotes unless it is only ASCII letters and digits;
  // apostrophes inside are doubled so that the quoted name reads back whole.
  std::string GetQuotedName() const;

  TXLSCellMMU& Cells() { return *FCells; }
  TWbColumns& Columns() { return FColumns; }
  TWbHyperlinks* Hyperlinks() { return FHyperlinks.get(); }
  TWbMergedCells* MergedCells() { return FMergedCells.get(); }
  TObject* AutoFilter() { return FAutoFilter.get(); }
  void SetAutoFilter(std::unique_ptr<TObject> value) { FAutoFilter = std::move(value); }
  // The sheet's autofilter as the model's object: the one the factory made,
  // else a new one that replaces what the sheet had.
  TXLSAutofilter& ModelAutoFilter();
  // The factory the sheet's optional objects come from; may be nullptr.
  TXLSClassFactory* ClassFactory() const { return FFactory; }
  TWbCustomSheetViews& CustomSheetViews() { return FCustomSheetViews; }
  TWbSheetViews& SheetViews() { return FSheetViews; }
  TXLSPivotTablesIntf* PivotTables() { return FPivotTables.get(); }
  TWbConditionalFormattings* ConditionalFormats() { return FConditionalFormats.get(); }
  TWbDataValidations* DataValidations() { return FDataValidations.get(); }
  TObject* Drawing() { return FDrawing.get(); }
  TXbSimpleDOM& ExtensionList() { return FExtensionList; }
  TWbDataStyleSheet* StyleSheet() const { return FStyleSheet; }
  TWbDataSST* SST() const { return FSST; }

  TWbSheetPr SheetPr;
  TWbSheetFormatPr SheetFormatPr;
  TWbSheetCalcPr SheetCalcPr;
  TWbSheetProtection SheetProtection;
  TWbProtectedRanges ProtectedRanges;
  TWbScenarios Scenarios;
  TWbDataConsolidate DataConsolidate;
  TWbPhoneticPr PhoneticPr;
  TWbPrintOptions PrintOptions;
  TWbPageMargins PageMargins;
  TWbPageSetup PageSetup;
  TWbHeaderFooter HeaderFooter;
  TWbPageBreaks RowBreaks;
  TWbPageBreaks ColBreaks;
  TWbCustomProperties CustomProperties;
  TCellRefs CellWatches;
  TWbIgnoredErrors IgnoredErrors;
  TWbSmartTags SmartTags;
  TWbOleObjects OleObjects;
  // Objects given in alternate forms, kept as read: each an
  // mc:AlternateContent node with the declarations it needs. Made only for a
  // sheet that has such: every sheet carries the member.
  std::unique_ptr<TXbSimpleDOM> OleObjectAlternates;
  TWbControls Controls;
  // Controls given in alternate forms (their properties and anchor in the
  // newer one), kept as the objects' are.
  std::unique_ptr<TXbSimpleDOM> ControlAlternates;
  TWbWebPublishItems WebPublishItems;
  TWbComments Comments;
  // The sheet's VML drawing as read, without the shapes of its comments,
  // which the comments hold; empty when the sheet has none.
  TXbSimpleDOM VmlDrawing;
  // The sheet's tables in the form their reader keeps them, in sheet order.
  TWbTableItems TableItems;
  // The pictures the program placed on the sheet, in the order they were
  // added; a drawing read from a file stays apart from them.
  std::vector<TWbPicture> Pictures;
  // The sheet's own sort state; nullptr when it has none.
  std::unique_ptr<TXLSSortState> SortState;
  // The elements that lead to the parts a read sheet keeps as they were.
  std::unique_ptr<TObject> Tables;

  // Set through SetName once the sheet is in a list, so that the list's name
  // index follows it.
  std::string Name;
  int32_t SheetId = 0;
  uint8_t State = wssVisible;
  std::string RelId;
  bool IsChartsheet = false;

  void SetName(const std::string& name);

private:
  friend class TWbDataWorksheets;
  TWbDataWorksheets* FList = nullptr;
  TXLSClassFactory* FFactory;
  TWbDataStyleSheet* FStyleSheet;
  TWbDataSST* FSST;
  std::unique_ptr<TXLSCellMMU> FCells;
  TWbColumns FColumns;
  std::unique_ptr<TWbHyperlinks> FHyperlinks;
  std::unique_ptr<TWbMergedCells> FMergedCells;
  std::unique_ptr<TObject> FAutoFilter;
  TWbCustomSheetViews FCustomSheetViews;
  TWbSheetViews FSheetViews;
  std::unique_ptr<TXLSPivotTablesIntf> FPivotTables;
  std::unique_ptr<TWbConditionalFormattings> FConditionalFormats;
  std::unique_ptr<TWbDataValidations> FDataValidations;
  std::unique_ptr<TObject> FDrawing;
  TXbSimpleDOM FExtensionList;
};

class TWbDataWorksheets : public TIndexObjectList {
public:
  TWbDataWorksheets(TXLSClassFactory* factory, TWbDataStyleSheet* styleSheet, TWbDataSST* sst)
      : FFactory(factory), FStyleSheet(styleSheet), FSST(sst) {}

  ~TWbDataWorksheets() override;
  // Sheet id: the given one when not negative, else NewSheetId. Both raise
  // past XLS_MAX_SHEETS sheets.
  TWbDataWorksheet* Add(int sheetId);
  // A new model at the index with sheet id NewSheetId; raises past the end.
  TWbDataWorksheet* Insert(int index);
  // The first model whose name equals the text ignoring letter case (all of
  // Unicode's simple case pairs), -1 when none; with asciiOnly only ASCII
  // letters are compared without case.
  int Find(const std::string& name, bool asciiOnly = false) const;
  // "Too many sheets in the workbook" when count is past XLS_MAX_SHEETS.
  static void CheckSheetCount(int64_t count);
  // Frees every model, then empties the shared strings and the style sheet.
  void Clear();
  TWbDataWorksheet* GetItems(int index) const {
    return static_cast<TWbDataWorksheet*>(TIndexObjectList::GetItems(index));
  }

  // The count + 1, or when a model already has that id, the highest id + 1.
  int NewSheetId() const;

private:
  friend class TWbDataWorksheet;
  std::unique_ptr<TWbDataWorksheet> NewSheet(int index);
  void Added(TWbDataWorksheet* sheet);
  void Renamed(TWbDataWorksheet* sheet, const std::string& oldName);
  void Removed(TWbDataWorksheet* sheet);
  // -1 for a sheet no longer in the list.
  int PositionOf(const TWbDataWorksheet* sheet) const;
  void BuildNameIndex() const;

  TXLSClassFactory* FFactory;
  TWbDataStyleSheet* FStyleSheet;
  TWbDataSST* FSST;
  // Sheets by upper-cased name, built on the first lookup and kept in step by
  // adding, renaming and removing; lookups check what they find, so a list
  // changed behind the index's back (a moved item) answers right all the same.
  mutable std::unordered_map<std::string, std::vector<TWbDataWorksheet*>> FNames;
  mutable bool FNamesBuilt = false;
  // How many sheets carry each id, highest last.
  std::map<int32_t, int> FIds;
};
