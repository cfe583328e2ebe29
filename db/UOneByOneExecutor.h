/*
 * Declares the executor that binds and runs a single row at a time; Prepare must come before the
 * first SetValue, and Finish after the last ExecuteRow.
 */
#pragma once
// One prepared statement executed per row, committed every commit-count rows.
#include <memory>
#include <string>

#include "OdbcStatement.h"
#include "UDBHelper.h"
#include "UDBWriteExecutor.h"

class TOneByOneExecutor : public TDBWriteExecutor {
public:
  TOneByOneExecutor();
  ~TOneByOneExecutor() override;

  void SetDataSet(TDBQuery* dataSet) override;
  void Prepare() override;
  void Finish() override;
  void SetValue(int rowIndex, int columnIndex, const std::string& text) override;
  void ExecuteRow(int rowIndex) override;

  const std::string& Sql() const { return FSql; }

private:
  std::unique_ptr<TDBHelper> FDBHelper;
  std::unique_ptr<TOdbcStatement> FStatement;
  std::string FProviderName;
  std::string FSql;
  // Date texts of the current row, emptied by ExecuteRow.
  std::string FDateLog;
  bool FUnicode = false;
  // Set once Prepare has started a transaction.
  bool FInTransaction = false;
};
