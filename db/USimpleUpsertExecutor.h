#pragma once
// Per row an UPDATE by key carrying its values as literals, and the INSERT
// when the UPDATE changed no row.
#include <string>

#include "UDBWriteExecutor.h"

class TSimpleUpsertExecutor : public TDBWriteExecutor {
public:
  void Prepare() override;
  void SetValue(int rowIndex, int columnIndex, const std::string& text) override;
  void ExecuteRow(int rowIndex) override;

private:
  long Run(const std::string& sql);

  std::string FUpdateTemplate, FInsertTemplate;
  std::string FUpdate, FInsert;
};
