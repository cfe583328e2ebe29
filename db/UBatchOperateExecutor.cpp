/*
 * Collects rows in the parameter arrays of one prepared statement and executes them a batch at a
 * time. Prepare must run first; a row's values are bound before ExecuteRow counts it and flushes a
 * full batch. Finish sends the remainder and releases the statement.
 */
#include "UBatchOperateExecutor.h"

#include "UDBQuery.h"
#include "USqlCreator.h"

TBatchOperateExecutor::TBatchOperateExecutor() = default;
TBatchOperateExecutor::~TBatchOperateExecutor() = default;

std::string TBatchOperateExecutor::StatementSql() { return FSqlCreator->GetInsertParamSql(); }

void TBatchOperateExecutor::Prepare() {
  FBatchSize = DefaultBatchSize();
  FPending = 0;
  try {
    FSql = StatementSql();
    FStatement = std::make_unique<TOdbcStatement>(&FDataSet->Connection()->Odbc());
    PrepareParamStatement(*FStatement, FSql, FBatchSize);
  } catch (const std::exception& e) {
    RaiseStatementError(FSql, e.what());
  }
}

void TBatchOperateExecutor::SetValue(int rowIndex, int i, const std::string& text) {
  // Rows reuse the array slots: with a batch size of 1000, row 1000 lands in slot 0 again.
  BindValue(*FStatement, rowIndex % FBatchSize, i, ConvertValue(i, text, ForLoader()));
}

void TBatchOperateExecutor::ExecuteRow(int rowIndex) {
  FPending = rowIndex % FBatchSize + 1;
  if ((rowIndex + 1) % FBatchSize == 0) Flush();
}

void TBatchOperateExecutor::Flush() {
  const int rows = FPending;
  // Reset before executing, so a batch that fails is not sent again by the Flush in Finish.
  FPending = 0;
  if (rows == 0) return;
  try {
    FStatement->Execute(rows);
  } catch (const std::exception& e) {
    RaiseStatementError(FSql, e.what());
  }
  // The next batch starts with every value NULL, so a column a row leaves
  // unset never takes an earlier row's value.
  for (int r = 0; r < rows; ++r)
    for (int i = 0; i < FieldCount(); ++i) BindValue(*FStatement, r, i, std::nullopt);
}

void TBatchOperateExecutor::Finish() {
  Flush();
  FStatement.reset();
}
