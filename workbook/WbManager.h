#pragma once
// The root of one in-memory workbook: style sheet, shared strings, workbook
// data, worksheet models and the package data, with the file version, the
// reading state, the progress and cell events, and the workbook's own indexed
// palette. The clock and the paper-size source are injectable so that dates
// and page setups can be tested.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "UDateTime.h"
#include "WbDataWorkbook.h"
#include "WbDataWorksheet.h"
#include "WbUtils.h"
#include "XLSClassFactory.h"
#include "XLSExternalLinks.h"
#include "XLSServices.h"
#include "XLSUtils.h"

class TWbDataStyleSheet;
class TWbDataSST;
class TXbSimpleDOM;

// The factory that answers the model's own classes (kinds 0-9); autofilter
// and drawing kinds give nullptr.
class TXLSBaseClassFactory : public TXLSClassFactory {
public:
  std::unique_ptr<TObject> CreateObject(int kind, TObject* owner) override;
};

// What the model reads from the system: the current time in UTC and the paper
// size of the user's locale (the text a Windows locale gives for its paper
// size: "1" letter, "5" legal, "8" A3, "9" A4; empty when it cannot be read).
struct TWbSystemSources {
  std::function<TDateTime()> NowUTC;
  std::function<std::string()> LocalePaperSize;
  // The system clock and the locale's LC_PAPER.
  static TWbSystemSources System();
};

// The created and modified dates of the core properties.
class TWbDocProps : public TObject {
public:
  explicit TWbDocProps(TXbSimpleDOM* dom) : FDom(dom) {}
  // 0 when the node is missing or its text is no date.
  TDateTime GetCreated() const;
  // Only an existing node is written.
  void SetCreated(TDateTime value);
  void SetModified(TDateTime value);
  TXbSimpleDOM* Dom() const { return FDom; }
  bool Update = true;

private:
  TXbDOMNode* Node(const char* path) const;
  TXbSimpleDOM* FDom;
};

// The cell exchanged with the read-cell and write-cell events.
class TXLSEventCell : public TObject {
public:
  TXLSEventCell();
  void BeginIterate();
  bool Advanced() const { return FAdvanced && !Stop; }
  void SetAdvanced(bool value) { FAdvanced = value; }
  void ClearValue();

  void SetCol(int value) { Col = value; }
  void SetRow(int value) { Row = value; }
  // Column and row of an A1 reference; False for a text that is no reference.
  bool SetCellRef(const std::string& ref);
  void SetFormula(const std::string& formula);
  void SetAsFloat(double value);
  void SetAsString(const std::string& value);
  void SetAsBoolean(bool value);
  void SetAsError(TWbCellError value);

  TXLSCellType ValueType() const { return FValueType; }
  bool IsFormula() const { return FIsFormula; }
  const std::string& Formula() const { return FFormula; }
  double AsFloat() const { return FFloat; }
  const std::string& AsString() const { return FString; }
  bool AsBoolean() const { return FBoolean; }
  TWbCellError AsError() const { return FError; }

  TXLSCellArea Area;
  int Col = -1;
  int Row = 0;
  int LastCol = -1;
  int LastRow = -1;
  bool Stop = false;
  int SheetIndex = 0;
  std::string SheetName;

private:
  bool FAdvanced = false;
  TXLSCellType FValueType = xctNone;
  bool FIsFormula = false;
  bool FBoolean = false;
  TWbCellError FError = errUnknown;
  double FFloat = 0;
  std::string FString;
  std::string FFormula;
};

enum TXLSProgressType : uint8_t { xptNone = 0, xptReadFile, xptWriteFile, xptCompileFormulas };
enum TXLSProgressState : uint8_t { xpsBegin = 0, xpsWork, xpsEnd };

// A read stopped through TWbManager::StopRead.
[[noreturn]] void RaiseReadStopped();

class TWbManager : public TObject {
public:
  using TCellEvent = std::function<void(void* data, TXLSEventCell& cell)>;
  using TProgressEvent = std::function<void(TXLSProgressType type, TXLSProgressState state, double value)>;
  using TPasswordEvent = std::function<void(TWbManager* sender, std::string& password)>;

  TWbManager(TXLSClassFactory* factory, TXLSErrorManager* errors,
             TWbSystemSources sources = TWbSystemSources::System());
  ~TWbManager() override;
  TWbManager(const TWbManager&) = delete;
  TWbManager& operator=(const TWbManager&) = delete;

  void CreateObjects();
  // Empties the whole model; the palette goes back to a new workbook's.
  void Clear();
  void SetVersion(TExcelVersion version);
  TExcelVersion Version() const { return FVersion; }
  void BeforeRead() { FReading = true; }
  void AfterRead();
  // Before an XLSX write: compacts the style sheet and dates the document.
  void BeforeWrite();
  bool Reading() const { return FReading; }

  void BeginProgress(TXLSProgressType type, int max);
  void WorkProgress(int position);
  void EndProgress();

  // The first table of any worksheet, sheets in order, whose name equals
  // name without regard to letter case: its index in the list of its sheet,
  // with that list and the sheet's index; -1 (and nullptr, -1) when none.
  int FindTable(const std::string& name, TXLSTablesIntf*& list, int& sheetIndex);

  void FireReadCell();
  // Raises an error once StopRead is set; the readers ask between records
  // and cells.
  void CheckStopRead() const {
    if (StopRead && StopRead->load(std::memory_order_relaxed)) RaiseReadStopped();
  }
  void FireWriteCell(bool skipCall);
  bool EventCellAdvanced();

  TWbDataStyleSheet& StyleSheet() { return *FStyleSheet; }
  TWbDataSST& SST() { return *FSST; }
  TWbDataWorkbook& Workbook() { return *FWorkbook; }
  TWbDataWorksheets& Worksheets() { return *FWorksheets; }
  TWbFileDataIntf* FileData() { return FFileData.get(); }
  TWbDocProps& DocProps() { return *FDocProps; }
  TXLSExternalLinks& ExternalLinks() { return FExternalLinks; }
  // The images of the workbook's drawings.
  TWbGraphics& Graphics() { return FGraphics; }
  TWbPalette& Palette() { return FPalette; }
  TXLSEventCell& EventCell() { return FEventCell; }
  TXLSErrorManager* Errors() const { return FErrors; }
  TXLSClassFactory* ClassFactory() const { return FFactory; }
  // 0 when the locale's paper size could not be read.
  int DefaultPaperSize() const { return FDefaultPaperSize; }
  char ArrayColSeparator() const { return FArrayColSeparator; }
  char ListSeparator() const { return FListSeparator; }
  const std::string& SeriesPrefix() const { return FSeriesPrefix; }

  std::string FileName;
  bool DirectRead = false;
  bool DirectWrite = false;
  TCellEvent OnReadCell;
  void* ReadCellData = nullptr;
  TCellEvent OnWriteCell;
  void* WriteCellData = nullptr;
  TProgressEvent OnProgress;
  std::function<void()> OnAfterRead;
  TPasswordEvent OnPassword;
  std::string Password;
  // A flag of the caller's that stops a read in progress (nullptr: none).
  const std::atomic<bool>* StopRead = nullptr;
  // File names of the external workbooks formulas refer to, in file order.
  std::vector<std::string> ExternalBooks;
  // The BIFF reader's name tables; nullptr for other files.
  std::unique_ptr<TObject> BiffExternNames;
  std::unique_ptr<TObject> BiffInternalNames;

private:
  void ReadPaperSize();

  TXLSClassFactory* FFactory;
  TXLSErrorManager* FErrors;
  TWbSystemSources FSources;
  TExcelVersion FVersion = xvNone;
  bool FReading = false;
  int FDefaultPaperSize = 0;
  char FArrayColSeparator = ',';
  char FListSeparator = ',';
  std::string FSeriesPrefix = "Series";
  TXLSProgressType FProgressType = xptNone;
  int FProgressMax = 0;
  TXLSEventCell FEventCell;
  TXLSExternalLinks FExternalLinks;
  TWbGraphics FGraphics;
  // Declared so that cells go before the formats and strings they refer to,
  // and the palette outlives the style sheet.
  TWbPalette FPalette;
  std::unique_ptr<TWbFileDataIntf> FFileData;
  std::unique_ptr<TWbDocProps> FDocProps;
  std::unique_ptr<TWbDataStyleSheet> FStyleSheet;
  std::unique_ptr<TWbDataSST> FSST;
  std::unique_ptr<TWbDataWorkbook> FWorkbook;
  std::unique_ptr<TWbDataWorksheets> FWorksheets;
};
