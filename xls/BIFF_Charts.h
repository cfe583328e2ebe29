#pragma once
// The chart sheets of an XLS workbook. A chart sheet has no worksheet in the
// workbook model: its substream (BOF to EOF) is kept as read and written back
// at its place among the worksheets, which its position in the file's sheet
// directory and the worksheets' positions decide.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "BIFF_RecordStorage.h"
#include "UObject.h"

class TSheets;
class TXLSStream;

class TChartSheet : public TObject {
public:
  std::string Name;
  uint8_t Hidden = 0;
  // Position in the file's sheet directory.
  int SheetIndex = 0;
  // The substream, BOF to EOF.
  TBaseRecordStorage Records;
};

// One entry of the sheet directory as it is written: a worksheet (its model
// index) or a chart sheet (its index in the chart sheets).
struct TSheetPlace {
  bool Chart = false;
  int Index = 0;
};

class TChartSheets : public TObject {
public:
  TChartSheet* Add(const std::string& name, uint8_t hidden, int sheetIndex);
  int Count() const { return static_cast<int>(FItems.size()); }
  TChartSheet* GetItems(int index) const { return FItems.at(static_cast<std::size_t>(index)).get(); }
  void Clear() { FItems.clear(); }

  // The sheet directory in file order: before each worksheet every chart
  // sheet still pending whose position lies before the worksheet's, the rest
  // after the last worksheet.
  std::vector<TSheetPlace> Order(const TSheets& sheets) const;
  // The directory position of the worksheet at that model index.
  int FileTab(const TSheets& sheets, int modelIndex) const;

private:
  std::vector<std::unique_ptr<TChartSheet>> FItems;
};
