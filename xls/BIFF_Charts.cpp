/*
 * Keeps chart sheets in the order they were added and merges them with the worksheets by
 * SheetIndex, so that a worksheet's tab number also counts the chart sheets placed before it.
 */
#include "BIFF_Charts.h"

#include "BIFF_SheetData.h"

TChartSheet* TChartSheets::Add(const std::string& name, uint8_t hidden, int sheetIndex) {
  auto chart = std::make_unique<TChartSheet>();
  chart->Name = name;
  chart->Hidden = hidden;
  chart->SheetIndex = sheetIndex;
  FItems.push_back(std::move(chart));
  return FItems.back().get();
}

std::vector<TSheetPlace> TChartSheets::Order(const TSheets& sheets) const {
  std::vector<TSheetPlace> order;
  order.reserve(static_cast<std::size_t>(sheets.Count()) + FItems.size());
  int next = 0;
  for (int i = 0; i < sheets.Count(); ++i) {
    const int position = sheets.GetSheet(i)->SheetIndex;
    // Only the next pending chart sheet is compared, so one with a high position holds back those
    // added after it. On equal positions the worksheet goes first. Charts at 0 and 3 with
    // worksheets at 1 and 2 give chart, worksheet, worksheet, chart.
    while (next < Count() && FItems[static_cast<std::size_t>(next)]->SheetIndex < position)
      order.push_back({true, next++});
    order.push_back({false, i});
  }
  while (next < Count()) order.push_back({true, next++});
  return order;
}

int TChartSheets::FileTab(const TSheets& sheets, int modelIndex) const {
  if (FItems.empty()) return modelIndex;
  const std::vector<TSheetPlace> order = Order(sheets);
  for (std::size_t i = 0; i < order.size(); ++i)
    if (!order[i].Chart && order[i].Index == modelIndex) return static_cast<int>(i);
  // An index that no worksheet has comes back unchanged.
  return modelIndex;
}
