#pragma once
// The summary of one workbook file: its sheet names (empty sheets left out),
// each sheet's row count and first-row texts, and the total row count.
#include <map>
#include <string>
#include <vector>

#include "UObject.h"
#include "UStringList.h"
#include "XLSWorkbook.h"

class TExcelObject : public TObject {
public:
  // Empties the summary, keeps the file name, reads the file and summarises it.
  void Open(const std::string& fileName);

  virtual void OpenFile() = 0;
  virtual bool IsSheetEmpty(int i);
  virtual void LoadSheetNames() = 0;
  virtual void AfterLoadSheetNames() {}
  virtual int GetSheetRowCount(int i) = 0;
  virtual TStringList GetSheetHeader(int i) = 0;
  virtual void SetActiveSheet(int i) { ActiveSheet = i; }
  // Cells counted from 1.
  virtual TXLSVariant GetCellVariant(int row, int col) = 0;
  virtual std::string GetCellText(int row, int col) = 0;
  virtual std::string GetCellFmtText(int row, int col) = 0;

  std::string FileName;
  int ActiveSheet = 0;
  TStringList SheetNames;
  std::map<std::string, int> RowCounts;
  std::map<std::string, TStringList> Headers;
  int TotalRows = 0;

private:
  void LoadSummary();
};
