#pragma once
// Multi-row INSERT statements carrying their values as literals, 500 rows each.
#include <string>

#include "UDBWriteExecutor.h"

class TValuesArrayExecutor : public TDBWriteExecutor {
public:
  void Prepare() override;
  void Finish() override;
  void SetValue(int rowIndex, int columnIndex, const std::string& text) override;
  void ExecuteRow(int rowIndex) override;

private:
  void Flush();

  std::string FHead;
  std::string FTemplate;
  std::string FRow;
  std::string FPendingRows;
};
