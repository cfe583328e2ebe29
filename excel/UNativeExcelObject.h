#pragma once
// The workbook summary read with the spreadsheet component.
#include <memory>

#include "UExcelObject.h"

class TXLSBook;

class TNativeExcelObject : public TExcelObject {
public:
  TNativeExcelObject();
  ~TNativeExcelObject() override;

  void OpenFile() override;
  void LoadSheetNames() override;
  int GetSheetRowCount(int i) override;
  TStringList GetSheetHeader(int i) override;
  TXLSVariant GetCellVariant(int row, int col) override;
  std::string GetCellText(int row, int col) override;
  std::string GetCellFmtText(int row, int col) override;

  TXLSBook& Book() { return *FBook; }

private:
  std::unique_ptr<TXLSBook> FBook;
};
