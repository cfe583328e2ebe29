/*
 * Writes rows one at a time through a single prepared statement. SetDataSet picks the helper that
 * Prepare needs; Prepare builds the SQL and may start a transaction; SetValue then binds a row's
 * fields and ExecuteRow runs it. Committing in batches relies on row indexes that count up from 0,
 * and Finish commits the remainder and releases the statement.
 */
#include "UOneByOneExecutor.h"

#include "UDBObjectFactory.h"
#include "UDBQuery.h"
#include "UDBUtil.h"
#include "ULog.h"
#include "USqlCreator.h"
#include "UStringUtil.h"
#include "UUnicode.h"

TOneByOneExecutor::TOneByOneExecutor() = default;
TOneByOneExecutor::~TOneByOneExecutor() = default;

void TOneByOneExecutor::SetDataSet(TDBQuery* dataSet) {
  TDBWriteExecutor::SetDataSet(dataSet);
  FDBHelper = TDBObjectFactory::NewDBHelper(dataSet->Connection()->ProviderName);
}

void TOneByOneExecutor::Prepare() {
  FDateLog.clear();
  TDBConnection& connection = *FDataSet->Connection();
  FProviderName = UUnicode::LowerCase(connection.ProviderName);
  FBatchSize = FDBHelper->GetCommitCount();
  FUnicode = FlagValue(connection.SpecificOptions.Value("UseUnicode"));
  // Ends a transaction left open earlier, so its changes are not committed with this run's rows.
  if (FDBHelper->UseTransaction() && connection.InTransaction()) connection.Rollback();
  FStatement.reset();
  try {
    FSql = FSqlCreator->GetWriteSql();
    FStatement = std::make_unique<TOdbcStatement>(&connection.Odbc());
    PrepareParamStatement(*FStatement, FSql, 1);
    if (FDBHelper->UseTransaction()) {
      connection.StartTransaction();
      FInTransaction = true;
    }
  } catch (const std::exception& e) {
    RaiseStatementError(FSql, e.what());
  }
}

void TOneByOneExecutor::SetValue(int rowIndex, int i, const std::string& text) {
  (void)rowIndex;
  const TFieldType type = FSqlCreator->GetFieldType(i);
  std::string value = text;
  // Numbers written between round brackets are taken from between them.
  if (UDBUtil::IsNumericFieldType(type) && value.find('(') != std::string::npos)
    value = UStringUtil::SubstringBetween(value, "(", ")");
  std::optional<std::string> bound;
  // N/A in a boolean field leaves bound without a value, the same state ExecuteRow uses to clear a
  // column.
  if (!(type == TFieldType::ftBoolean && UUnicode::SameText(UStringUtil::Trim(value), "N/A")))
    bound = ConvertValue(i, value);
  if (UDBUtil::IsDateTimeFieldType(type)) FDateLog += FieldName(i) + "=>\"" + text + "\"    ";
  BindValue(*FStatement, 0, i, bound);
}

void TOneByOneExecutor::ExecuteRow(int rowIndex) {
  TDBConnection& connection = *FDataSet->Connection();
  try {
    FStatement->Execute(1);
    // With a batch size of 500, the row with index 499 triggers the first commit, and a new
    // transaction starts at once for the next row.
    if (FInTransaction && (rowIndex + 1) % FBatchSize == 0) {
      connection.Commit();
      connection.StartTransaction();
    }
  } catch (const std::exception& e) {
    // Limits the date log to failures at row indexes up to 20.
    if (rowIndex <= 20 && !FDateLog.empty())
      TLog::Global().Error("In TUniDBWriter.Write, All Date: " + FDateLog);
    FDateLog.clear();
    RaiseStatementError(FSql, e.what());
  }
  FDateLog.clear();
  // A row's values never leak into the next row's unset columns.
  for (int i = 0; i < FieldCount(); ++i) BindValue(*FStatement, 0, i, std::nullopt);
}

void TOneByOneExecutor::Finish() {
  TDBConnection& connection = *FDataSet->Connection();
  if (FInTransaction && connection.InTransaction()) connection.Commit();
  FInTransaction = false;
  FStatement.reset();
}
