#pragma once
// An INSERT with parameter arrays: 1000 rows go to the server per execution.
#include <memory>
#include <string>

#include "OdbcStatement.h"
#include "UDBWriteExecutor.h"

class TBatchOperateExecutor : public TDBWriteExecutor {
public:
  TBatchOperateExecutor();
  ~TBatchOperateExecutor() override;

  void Prepare() override;
  void Finish() override;
  void SetValue(int rowIndex, int columnIndex, const std::string& text) override;
  void ExecuteRow(int rowIndex) override;

protected:
  // Sends the rows filled since the last run.
  void Flush();
  // The batch size, the statement and how a value is converted differ for the loader.
  virtual int DefaultBatchSize() const { return 1000; }
  virtual std::string StatementSql();
  virtual bool ForLoader() const { return false; }

  std::unique_ptr<TOdbcStatement> FStatement;
  std::string FSql;
  int FPending = 0;
};
