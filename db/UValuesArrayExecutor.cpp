#include "UValuesArrayExecutor.h"

#include "UDBQuery.h"
#include "USqlCreator.h"
#include "UUnicode.h"

void TValuesArrayExecutor::Prepare() {
  FBatchSize = 500;
  std::string s = FSqlCreator->GetWriteSql();
  if (UUnicode::LowerCase(FDataSet->Connection()->ProviderName) == "mysql") {
    const std::size_t at = s.find("insert into");
    if (at != std::string::npos) s.replace(at, 11, "insert ignore into");
  }
  const std::size_t values = s.find("values");
  FHead = (values == std::string::npos ? s : s.substr(0, values)) + "values";
  FTemplate = "\r\n" + (values == std::string::npos ? std::string() : s.substr(values + 6)) + ",";
  FPendingRows.clear();
  FRow = FTemplate;
}

void TValuesArrayExecutor::SetValue(int rowIndex, int i, const std::string& text) {
  (void)rowIndex;
  FRow = FSqlCreator->SubstituteValue(FRow, i, text);
}

void TValuesArrayExecutor::ExecuteRow(int rowIndex) {
  FPendingRows += FRow;
  FRow = FTemplate;
  if ((rowIndex + 1) % FBatchSize == 0) Flush();
}

void TValuesArrayExecutor::Flush() {
  if (!FPendingRows.empty() && FPendingRows.back() == ',') FPendingRows.pop_back();
  const std::string sql = FHead + FPendingRows;
  FPendingRows.clear();
  try {
    FDataSet->SQL = sql;
    FDataSet->ExecSQL();
  } catch (const std::exception& e) {
    RaiseStatementError(sql, e.what());
  }
}

void TValuesArrayExecutor::Finish() {
  if (!FPendingRows.empty()) Flush();
}
