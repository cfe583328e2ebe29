/*
 * Fills a copy of an UPDATE and of an INSERT template for each row, then runs the INSERT only if
 * the UPDATE reports no row. Prepare must come first, then SetValue for the row's columns, then
 * ExecuteRow.
 */
#include "USimpleUpsertExecutor.h"

#include "UDBQuery.h"
#include "USqlCreator.h"

void TSimpleUpsertExecutor::Prepare() {
  FSqlCreator->Prepare();
  FUpdateTemplate = FSqlCreator->GetUpdateSql();
  FInsertTemplate = FSqlCreator->GetInsertSql();
  FUpdate = FUpdateTemplate;
  FInsert = FInsertTemplate;
}

void TSimpleUpsertExecutor::SetValue(int rowIndex, int i, const std::string& text) {
  (void)rowIndex;
  FUpdate = FSqlCreator->SubstituteValue(FUpdate, i, text);
  FInsert = FSqlCreator->SubstituteValue(FInsert, i, text);
}

long TSimpleUpsertExecutor::Run(const std::string& sql) {
  try {
    FDataSet->SQL = sql;
    return FDataSet->ExecSQL();
  } catch (const std::exception& e) {
    RaiseStatementError(sql, e.what());
  }
}

void TSimpleUpsertExecutor::ExecuteRow(int rowIndex) {
  (void)rowIndex;
  // The filled statements are taken out and the templates put back before anything runs, so a
  // failing statement leaves no values behind for the next row.
  const std::string update = std::move(FUpdate), insert = std::move(FInsert);
  FUpdate = FUpdateTemplate;
  FInsert = FInsertTemplate;
  if (Run(update) == 0) Run(insert);
}
