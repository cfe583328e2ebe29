#pragma once
// The programmer's view of the in-memory workbook: the sheet list with names,
// and per sheet the cells by zero-based column and row, the used area and thin
// facades over the sheet's settings. The spreadsheet component derives from
// TXLSWorkbook, creates the model root and hands it over with SetManager.
#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "CellAreas.h"
#include "WbManager.h"
#include "XLSFormattedObj.h"
#include "XLSServices.h"
#include "XLSUtils.h"

class TXLSWorkbook;

// A picture placed on a sheet: its name, the bytes of its image file and its
// anchor (top-left and bottom-right corner: column, offset in 1/1024 of the
// column, row, offset in 1/256 of the row).
struct TXLSPicture {
  std::string Name;
  std::vector<uint8_t> Data;
  uint16_t Anchor[8] = {};
};

// ---------------------------------------------------------------------------
// Settings facades: each exposes the fields of its model record.

class TXLSHeaderFooter : public TObject {
public:
  explicit TXLSHeaderFooter(TWbHeaderFooter& record) : Record(record) {}
  TWbHeaderFooter& Record;
};

class TXLSPagebreaks : public TObject {
public:
  // Wrapping the breaks makes every one of them manual.
  explicit TXLSPagebreaks(TWbPageBreaks& breaks);
  int Count() const { return Breaks.Count(); }
  TWbBreak* GetItems(int index) const { return Breaks.GetItems(index); }
  TWbPageBreaks& Breaks;
};
class TXLSVertPagebreaks : public TXLSPagebreaks {
public:
  using TXLSPagebreaks::TXLSPagebreaks;
};
class TXLSHorizPagebreaks : public TXLSPagebreaks {
public:
  using TXLSPagebreaks::TXLSPagebreaks;
};

class TXLSPrintSettings : public TObject {
public:
  explicit TXLSPrintSettings(TWbDataWorksheet& sheet);
  int GetPaperSize() const { return static_cast<int>(Sheet.PageSetup.PaperSize); }
  // Keeps the value's low seven bits.
  void SetPaperSize(int value) { Sheet.PageSetup.PaperSize = static_cast<uint32_t>(value) & 0x7F; }
  TWbDataWorksheet& Sheet;
  TXLSHeaderFooter HeaderFooter;
  TXLSVertPagebreaks VertPagebreaks;
  TXLSHorizPagebreaks HorizPagebreaks;
};

class TXLSPane : public TObject {
public:
  explicit TXLSPane(TWbPane& record) : Record(record) {}
  TWbPane& Record;
};

class TXLSSheetProtection : public TObject {
public:
  explicit TXLSSheetProtection(TWbSheetProtection& record) : Record(record) {}
  TWbSheetProtection& Record;
};

class TXLSSelectedArea : public TCellAreaImpl {};

class TXLSSelectedAreas : public TCellAreas {
public:
  TXLSSelectedAreas() { SetActiveCell(0, 0); }
  std::unique_ptr<TCellArea> CreateObject() override { return std::make_unique<TXLSSelectedArea>(); }
  // Adds a one-cell area and makes the cell active.
  void SetActiveCell(int col, int row);
  int ActiveCol = 0;
  int ActiveRow = 0;
};

// ---------------------------------------------------------------------------
// Worksheet

class TXLSWorksheet;

// What a sheet tells its drawing object (the model's Drawing(), made by the
// class factory) when that object listens: the pictures and notes it shows
// may depend on the sheet's columns and on what a read brought.
class TXLSSheetEventsIntf {
public:
  virtual ~TXLSSheetEventsIntf() = default;
  // A file was read into the workbook; the sheet's facade is new.
  virtual void SheetRead(TXLSWorksheet& sheet) = 0;
  // Columns min..max got a format record of their own (the column facade's
  // Apply), split from a wider record or new.
  virtual void ColumnsChanged(TXLSWorksheet& sheet, TXLSColumn* column, int min, int max) = 0;
};

// The events a sheet passes to its drawing object.
enum TXLSSheetEvent { xseSheetRead, xseColumnsChanged };

// A cell value as GetAsVariant gives it: the integer 0 for a blank or missing cell.
using TXLSVariant = std::variant<int32_t, double, bool, std::string>;

class TXLSWorksheet : public TIndexObject {
public:
  TXLSWorksheet(TXLSWorkbook* workbook, TWbDataWorksheet* model, TWbManager* manager);
  ~TXLSWorksheet() override;
  TXLSWorksheet(const TXLSWorksheet&) = delete;
  TXLSWorksheet& operator=(const TXLSWorksheet&) = delete;

  TObject* RequestObject(const std::type_info& kind) override;

  const std::string& GetName() const { return FModel->Name; }
  // Cuts the name to 31 characters. A name any sheet already has (letter case
  // ignored) is refused with warning 3003. The BIFF sheet is renamed first, so
  // a name it refuses leaves the model's name as it was.
  void SetName(const std::string& name);

  void SetAsFloat(int col, int row, double value);
  void SetAsString(int col, int row, const std::string& value);
  int GetDefaultXF(int col, int row) const;
  std::string GetAsString(int col, int row);
  TXLSVariant GetAsVariant(int col, int row);
  std::string GetAsFmtString(int col, int row);
  std::string GetAsFormula(int col, int row);
  // True when the sheet holds no cell.
  bool IsEmpty();

  // The used area of the non-blank cells becomes the stored dimension.
  void CalcDimensions();
  // The cell store's used area (blanks and row records included) becomes the
  // stored dimension.
  void UpdateDimension();
  // Last row / column of the stored dimension; -1 for a sheet without cells.
  int GetLastRow() const;
  int GetLastCol() const;

  void CompileFormulas();
  // Both tell the sheet's drawing object when it listens (TXLSSheetEventsIntf),
  // through DrawingCallback.
  void AfterRead();
  void ColumnsChanged(TXLSColumn* column, int min, int max);
  // Passes the event to the drawing object (the model's Drawing(), made by
  // the class factory) when it listens; column, min and max only go with
  // xseColumnsChanged.
  void DrawingCallback(TXLSSheetEvent event, TXLSColumn* column = nullptr, int min = 0, int max = 0);
  // The drawing object of the sheet; nullptr when the class factory made none.
  TObject* GetDrawing() const { return FModel->Drawing(); }

  TWbDataWorksheet& Model() { return *FModel; }
  TXLSCellMMU& Cells() { return *FCells; }
  TWbSheetView& SheetView() { return *FSheetView; }
  TXLSRows& Rows() { return *FRows; }
  TXLSColumns& Columns() { return *FColumns; }
  TXLSCell& Cell() { return *FCell; }
  TXLSPrintSettings& PrintSettings() { return *FPrintSettings; }
  TXLSPane& Pane() { return *FPane; }
  TXLSSheetProtection& SheetProtection() { return *FSheetProtection; }
  TXLSSelectedAreas& SelectedAreas() { return FSelectedAreas; }
  TCellAreas& CellAreas() { return FCellAreas; }
  TWbMergedCells* MergedCells() { return FModel->MergedCells(); }
  TWbHyperlinks* Hyperlinks() { return FModel->Hyperlinks(); }
  TWbConditionalFormattings* ConditionalFormats() { return FModel->ConditionalFormats(); }
  TObject* AutoFilter() { return FModel->AutoFilter(); }
  // The cell comments (SetAsPlainText adds or replaces one).
  TWbComments& Comments() { return FModel->Comments; }

  // Places a picture on the sheet: in XLS form into the BIFF sheet's
  // drawing, in XLSX form into the model, from which the writer makes a
  // drawing part of the sheet's own. Raises for an image that is not PNG,
  // JPEG, BMP, EMF or WMF, an anchor off the sheet, and in XLSX form for a
  // chart sheet or a sheet that keeps the drawing it was read with. True
  // when the picture was placed.
  bool AddPicture(const TXLSPicture& picture);

private:
  int LastOf(int value) const;
  // The file name of external workbook n (1-based) as formula texts number
  // them; empty when the workbook does not know it.
  std::string ExternalBookName(int n) const;
  TXLSSheetEventsIntf* EventsListener() const;

  TXLSWorkbook* FWorkbook;
  TWbDataWorksheet* FModel;
  TWbManager* FManager;
  TXLSCellMMU* FCells;
  std::unique_ptr<TWbSheetView> FOwnSheetView;
  TWbSheetView* FSheetView;
  std::unique_ptr<TXLSRows> FRows;
  std::unique_ptr<TXLSColumns> FColumns;
  std::unique_ptr<TXLSCell> FCell;
  std::unique_ptr<TXLSFormattedCell> FFormattedCell;
  std::unique_ptr<TXLSPrintSettings> FPrintSettings;
  std::unique_ptr<TXLSPane> FPane;
  std::unique_ptr<TXLSSheetProtection> FSheetProtection;
  TXLSSelectedAreas FSelectedAreas;
  TCellAreas FCellAreas;
};

// ---------------------------------------------------------------------------
// Workbook

// Calculation and workbook properties as the options dialog shows them.
class TXLSOptionsDialog : public TObject {
public:
  explicit TXLSOptionsDialog(TWbDataWorkbook& data) : Data(data) {}
  void Clear() { Flag1 = Flag2 = Flag3 = false; }
  TWbDataWorkbook& Data;
  bool Flag1 = false, Flag2 = false, Flag3 = false;
};

// The workbook's book views.
class TXLSWorkbookData : public TObject {
public:
  explicit TXLSWorkbookData(TWbBookViews& views) : BookViews(views) {}
  TWbBookViews& BookViews;
};

class TXLSWorkbook : public TObject {
public:
  TXLSWorkbook();
  ~TXLSWorkbook() override;
  TXLSWorkbook(const TXLSWorkbook&) = delete;
  TXLSWorkbook& operator=(const TXLSWorkbook&) = delete;

  // Places a picture on the sheet at that index in the BIFF container; there
  // is none here.
  virtual bool AddBiffPicture(const TXLSPicture& picture, int sheetIndex) {
    (void)picture;
    (void)sheetIndex;
    return false;
  }

  void CreateObjects();
  void Clear();
  int Count() const { return FSheets.Count(); }
  // Raises a list index error outside 0 .. Count - 1.
  TXLSWorksheet* GetItems(int index) const { return static_cast<TXLSWorksheet*>(FSheets.GetItems(index)); }
  TXLSWorksheet* Add();
  void Insert(int index, int count);
  void Delete(int index, int count);
  // ASCII letters compared without case; nullptr when absent.
  TXLSWorksheet* SheetByName(const std::string& name) const;
  std::string GetUniqueSheetName() const;
  void AddSheetFacade(int index);
  void AfterRead();
  void UpdateDimensions();
  void BeforeWrite();
  void CompileFormulas();
  // Sheets were inserted at index (delta > 0) or deleted from there (delta <
  // 0): the defined names local to sheets follow them (those of a deleted
  // sheet go), and the formula code shifts the sheet references of compiled
  // formulas.
  void AdjustSheetIndexes(int index, int delta);

  TWbManager* Manager() const { return FManager; }
  TWbDefinedNames& GetNames() { return FManager->Workbook().DefinedNames(); }
  TXLSFormulaHandler& FormulaHandler() { return *FFormulaHandler; }
  void SetFormulaHandler(std::unique_ptr<TXLSFormulaHandler> handler) { FFormulaHandler = std::move(handler); }
  TBIFFContainerIntf* BiffContainer() const { return FBiffContainer.get(); }
  // Dropping the container turns compiled formulas into text first.
  void SetBiffContainer(std::unique_ptr<TBIFFContainerIntf> container);
  bool FormulasCompiled() const { return FFormulasCompiled; }
  TXLSOptionsDialog& Options() { return *FOptions; }
  TXLSWorkbookData& WorkbookData() { return *FWorkbookData; }
  const std::string& SheetPrefix() const { return FSheetPrefix; }

protected:
  // The model root the component created; it outlives this object's use of it.
  void SetManager(TWbManager* manager) { FManager = manager; }
  // A new workbook over the component's model root: the model's parts and this
  // object's are created, both emptied, and one sheet "Sheet1" added.
  void InitNewWorkbook(TWbManager* manager);

private:
  // A new sheet model's name; the model is removed again when none is free.
  void NameNewModel(TWbDataWorksheet* model);
  void Renumber();

  TIndexObjectList FSheets;
  TWbManager* FManager = nullptr;
  std::string FSheetPrefix;
  std::unique_ptr<TXLSFormulaHandler> FFormulaHandler;
  std::unique_ptr<TXLSOptionsDialog> FOptions;
  std::unique_ptr<TXLSWorkbookData> FWorkbookData;
  std::unique_ptr<TBIFFContainerIntf> FBiffContainer;
  bool FFormulasCompiled = false;
};
