#pragma once
// The XLS benchmarks' workbook: 1,000,000 rows of 10 cells (5 numbers, 5
// texts drawn from 1,000 distinct values) over 16 sheets of at most 65,536
// rows, as an export fills it. The writer's benchmark saves it; the reader's
// benchmark reads the file it gives.
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "XLSNewBook.h"

struct TExportRowsBook : TXLSNewBook {
  static constexpr int kRows = 1000000;
  static constexpr int kRowsPerSheet = 65536;
  static constexpr int kCols = 10;

  TExportRowsBook() {
    const std::vector<std::string>& pool = BenchSupport::CustomerNames();
    TXLSCellMMU* cells = nullptr;
    for (int r = 0; r < kRows; ++r) {
      if (r % kRowsPerSheet == 0) {
        if (r > 0) Book.Add();
        Book.GetItems(Book.Count() - 1)->SetName("Data" + std::to_string(r / kRowsPerSheet + 1));
        cells = &Cells(Book.Count() - 1);
      }
      const int row = r % kRowsPerSheet;
      for (int k = 0; k < 5; ++k) cells->StoreFloat(k, row, BenchSupport::ExportNumber(r, k), 0);
      for (int k = 0; k < 5; ++k) cells->StoreString(5 + k, row, pool[static_cast<size_t>((r * 5 + k) % 1000)], 0);
    }
  }
};
