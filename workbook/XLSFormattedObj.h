#pragma once
// Facades through which a cell, a row or a column of a sheet is read and given
// a cell format (XF). The rows and columns facades each hold one reusable
// object that they move to the requested row or column. A formatting command
// sets the facade's XF and then calls Apply; the export only reads column XFs.
#include <functional>
#include <memory>

#include "UObject.h"
#include "WbDataWorksheet.h"
#include "XLSCellMMU.h"

class TWbDataStyleSheet;
class TWbXF;

class TXLSFormattedObj : public TObject {
public:
  explicit TXLSFormattedObj(TWbDataStyleSheet* styleSheet) : FStyleSheet(styleSheet) {}
  virtual void Apply() = 0;
  TWbXF* GetXF() const { return FXF; }
  void SetXF(TWbXF* xf) { FXF = xf; }
  // The index of the current XF; 0 when there is none.
  int XFIndex() const;

protected:
  TWbDataStyleSheet* FStyleSheet;
  TWbXF* FXF = nullptr;
};

class TXLSCell : public TXLSFormattedObj {
public:
  TXLSCell(TWbDataStyleSheet* styleSheet, TXLSCellMMU* cells) : TXLSFormattedObj(styleSheet), FCells(cells) {}
  // Positions the facade on a stored cell; False (and no item) when there is none.
  bool SetCell(int col, int row);
  void Apply() override;
  int Col = -1;
  int Row = -1;
  TXLSCellItem Item;

private:
  TXLSCellMMU* FCells;
};

class TXLSRows;

class TXLSRow : public TXLSFormattedObj {
public:
  explicit TXLSRow(TXLSRows* rows);
  // Resets the row record to the default one and gives it the XF.
  void Apply() override;
  int Row = 0;

private:
  TXLSRows* FRows;
};

class TXLSRows : public TObject {
public:
  TXLSRows(TXLSCellMMU* cells, TWbDataStyleSheet* styleSheet);
  ~TXLSRows() override;
  TXLSRow* GetItems(int row);
  TXLSCellMMU* Cells() const { return FCells; }
  TWbDataStyleSheet* StyleSheet() const { return FStyleSheet; }

private:
  TWbDataStyleSheet* FStyleSheet;
  TXLSCellMMU* FCells;
  std::unique_ptr<TXLSRow> FRow;
};

class TXLSColumns;

class TXLSColumn : public TXLSFormattedObj {
public:
  TXLSColumn(TXLSColumns* columns, TWbDataStyleSheet* styleSheet);
  void SetCol(int col);
  int Col() const { return FCol; }
  TWbColumn* Record() const { return FRecord; }
  void Apply() override;

private:
  void InitColumn();
  void SplitColumn();
  TXLSColumns* FColumns;
  int FCol = 0;
  TWbColumn* FRecord = nullptr;
};

class TXLSColumns : public TObject {
public:
  using TChangeEvent = std::function<void(TXLSColumn* column, int min, int max)>;

  TXLSColumns(TWbColumns* records, TWbDataStyleSheet* styleSheet);
  ~TXLSColumns() override;
  // The one column facade, moved to the column.
  TXLSColumn* GetItems(int col);
  TWbColumn* FindColumn(int col) const;
  // Bisection over the records (sorted by Min, not overlapping); -1 when none holds the column.
  int FindIndex(int col) const;
  TWbColumns& Records() const { return *FRecords; }
  TChangeEvent OnChange;

private:
  TWbColumns* FRecords;
  TWbDataStyleSheet* FStyleSheet;
  std::unique_ptr<TXLSColumn> FColumn;
};

// Owned by the sheet facade; it has no behaviour of its own here.
class TXLSFormattedCell : public TObject {};
