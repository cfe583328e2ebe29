#include "UUniDBWriter.h"

#include "UBatchOperateExecutor.h"
#include "UDBObjectFactory.h"
#include "UException.h"
#include "ULoaderExecutor.h"
#include "UOneByOneExecutor.h"
#include "USimpleUpsertExecutor.h"
#include "UUnicode.h"
#include "UValuesArrayExecutor.h"

TUniDBWriter::TUniDBWriter() : FQuery(std::make_unique<TDBQuery>()) {}

TUniDBWriter::~TUniDBWriter() = default;

void TUniDBWriter::SetConnection(TDBConnection* connection) {
  FQuery->SetConnection(connection);
  FSqlCreator->SetDBHelper(TDBObjectFactory::NewDBHelper(connection->ProviderName));
}

void TUniDBWriter::BeforeWork() {
  FRecordIndex = 0;
  if (GetFieldNames().empty()) throw Exception("FieldNames is not init.");
  if (!FQuery->Connection()) throw Exception("Connection is not set");
  BeforeOpen();
  ClearTable();
  AfterClearTable();
  CreateExecutor();
}

void TUniDBWriter::ClearTable() {
  if (!UUnicode::SameText(FTableStruct->WriteMode, "replace")) return;
  try {
    FQuery->SQL = FSqlCreator->GetTruncateSql();
    FQuery->ExecSQL();
  } catch (const std::exception&) {
    // Not every database truncates with this text (DB2 wants IMMEDIATE);
    // a DELETE empties any table.
    FQuery->SQL = FSqlCreator->GetDeleteSql();
    try {
      FQuery->ExecSQL();
    } catch (const std::exception& e) {
      throw Exception(FQuery->SQL + "\r\n" + "\r\n" + e.what());
    }
  }
}

void TUniDBWriter::CreateExecutor() {
  ChooseWriteMode();
  std::unique_ptr<TDBWriteExecutor> executor;
  if (FExecutorName == "loader") executor = std::make_unique<TLoaderExecutor>();
  else if (FExecutorName == "batch_operate") executor = std::make_unique<TBatchOperateExecutor>();
  else if (FExecutorName == "values_array") executor = std::make_unique<TValuesArrayExecutor>();
  else if (FExecutorName == "simple_upsert") executor = std::make_unique<TSimpleUpsertExecutor>();
  else executor = std::make_unique<TOneByOneExecutor>();
  executor->SetSqlCreator(FSqlCreator.get());
  executor->SetFieldNames(&GetFieldNames());
  executor->SetDataSet(FQuery.get());
  executor->Prepare();
  FExecutor = std::move(executor);
}

void TUniDBWriter::SetValue(int i, const std::string& text) { FExecutor->SetValue(FRecordIndex, i, text); }

void TUniDBWriter::Write() {
  FExecutor->ExecuteRow(FRecordIndex);
  ++FRecordIndex;
}

void TUniDBWriter::AfterWork() {
  if (FExecutor) {
    // The executor goes even when its last statement fails.
    std::unique_ptr<TDBWriteExecutor> executor = std::move(FExecutor);
    executor->Finish();
  }
  AfterClose();
}

std::string TUniDBWriter::GetDescription() { return "To Table: " + FSqlCreator->GetQualifiedTableName(); }
