#pragma once
// What the workbook model needs of the libraries above it: the package side of
// an XLSX workbook, the BIFF container of an XLS workbook and the formula code.
// The model declares them here; the XLSX and XLS libraries' Register calls
// hand in their implementations, so the model never links upward.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "UObject.h"

class TXbSimpleDOM;

// ---------------------------------------------------------------------------
// XLSX package side

// The package data of one workbook: OPC container, app properties, the core
// properties as a DOM (the fixed template until a read package replaces it),
// the kept parts and the sheet map.
class TWbFileDataIntf : public TObject {
public:
  // Back to the state after creation: template core properties, nothing kept.
  virtual void Clear() = 0;
  // The core-properties document; the document properties read and write in it.
  virtual TXbSimpleDOM* CoreProperties() = 0;
};

// The pivot tables kept for one worksheet; the worksheet model only creates
// and frees the list.
class TXLSPivotTablesIntf : public TObject {};

// The tables of one worksheet, as far as the model looks into them: their
// names, in the sheet's order. A worksheet's Tables holds one when it has any.
class TXLSTablesIntf : public TObject {
public:
  virtual int TableCount() const = 0;
  virtual std::string TableName(int index) const = 0;
  // True when the sheet keeps a drawing part as it was read.
  virtual bool KeepsDrawing() const { return false; }
};

// One table a worksheet holds in the model (read from its part or written
// as one); the model looks only at its name.
class TXLSTableItemIntf : public TObject {
public:
  virtual std::string TableName() const = 0;
};

// The tables a worksheet holds in the model, in the sheet's order.
class TWbTableItems : public TXLSTablesIntf {
public:
  std::vector<std::unique_ptr<TXLSTableItemIntf>> Items;
  int TableCount() const override { return static_cast<int>(Items.size()); }
  std::string TableName(int index) const override { return Items.at(static_cast<std::size_t>(index))->TableName(); }
};

// The pivot caches kept for the workbook.
class TXLSPivotCacheDefinitionsIntf : public TObject {
public:
  virtual void Clear() = 0;
};

// Filled by RegisterXLSX() (XLSXRegistration.h) from the composition root.
// Without it a model has no package data (no core properties to date) and
// keeps no pivot parts; reading or writing an XLSX package then fails.
struct TXLSPackageServices {
  std::function<std::unique_ptr<TWbFileDataIntf>()> CreateFileData;
  std::function<std::unique_ptr<TXLSPivotTablesIntf>()> CreatePivotTables;
  std::function<std::unique_ptr<TXLSPivotCacheDefinitionsIntf>()> CreatePivotCacheDefinitions;
};
TXLSPackageServices& XLSPackageServices();

// ---------------------------------------------------------------------------
// XLS format side

// One sheet of the BIFF container.
class TBIFFSheetIntf {
public:
  virtual ~TBIFFSheetIntf() = default;
  // A name equal to the current one apart from letter case changes nothing; a
  // name another sheet of the container has raises
  // "Sheet name "<name>" allready exists".
  virtual void SetName(const std::string& name) = 0;
};

// The BIFF container of an XLS workbook, as the sheet list keeps it in step.
class TBIFFContainerIntf : public TObject {
public:
  // Appends a sheet with the flag and tells the formula bookkeeping the new
  // last sheet index.
  virtual TBIFFSheetIntf* AddSheet(uint8_t flag) = 0;
  // Inserts a sheet at the index; the sheets from there on move up by one for
  // the formula bookkeeping.
  virtual TBIFFSheetIntf* InsertSheet(int index) = 0;
  // Removes the sheet; when none remains and addWhenEmpty is set a new one is
  // added, otherwise the formula bookkeeping forgets the sheet.
  virtual void DeleteSheet(int index, bool addWhenEmpty) = 0;
  virtual TBIFFSheetIntf* GetSheet(int index) = 0;
};

// ---------------------------------------------------------------------------
// Formula code

// A value a formula function takes or gives.
using TXLSFormulaValue = std::variant<int32_t, double, bool, std::string>;
// Asked for the result of a function the formula code does not know (an
// add-in's or a macro's), by its name and its argument values.
using TXLSUserFunctionEvent = std::function<void(TObject* sender, const std::string& name,
                                                 const std::vector<TXLSFormulaValue>& args, TXLSFormulaValue& result)>;

// Compiles formula texts into tokens and back, and shifts sheet references.
// The model carries formulas as they come; this handler decides whether texts
// become tokens.
class TXLSFormulaHandler : public TObject {
public:
  // Kept for the formula code that calls unknown functions; the model itself
  // evaluates no formula, so nothing here calls it.
  TXLSUserFunctionEvent OnUserFunction;

  // Tokens of a text formula for the sheet (the first cell's of an array
  // formula when array is set), or an empty buffer when the text stays text.
  virtual std::string Compile(const std::string& formula, int sheetIndex, int col, int row, bool array);
  // The text of compiled tokens.
  virtual std::string Decompile(const uint8_t* tokens, int size, int sheetIndex);
  // Shifts references to sheets at or after index by delta in compiled
  // tokens (cells and defined names).
  virtual void AdjustSheetIndexes(int index, int delta);
  // The workbook leaves its XLS form: compiled formulas and names become
  // text while the entries their tokens name sheets through are still there.
  virtual void FormulasToText() {}
};

class TXLSWorkbook;

// Filled by RegisterXLS() (XLSRegistration.h) from the composition root.
// Without it a workbook has the handler above: texts stay text and tokens
// have no text.
struct TXLSFormulaServices {
  std::function<std::unique_ptr<TXLSFormulaHandler>(TXLSWorkbook& workbook)> CreateHandler;
};
TXLSFormulaServices& XLSFormulaServices();
