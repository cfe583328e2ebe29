#pragma once
// The database writer over the database layer's query: clears the table when
// the write mode asks for it, hands every value and row to the executor its
// write mode chooses, and finishes the executor after the last record.
#include <memory>
#include <string>

#include "UDBQuery.h"
#include "UDBWriteExecutor.h"
#include "UDBWriter.h"

class TDBConnection;

class TUniDBWriter : public TDBWriter {
public:
  TUniDBWriter();
  ~TUniDBWriter() override;

  // Binds the writer's query and gives the generator the connection kind's dialect.
  void SetConnection(TDBConnection* connection);
  TDBQuery& Query() { return *FQuery; }

  void BeforeWork() override;
  void AfterWork() override;
  void SetValue(int i, const std::string& text) override;
  void Write() override;
  std::string GetDescription() override;

  virtual void ChooseWriteMode() { FExecutorName = "one_by_one"; }
  virtual void BeforeOpen() {}
  virtual void AfterClearTable() {}
  virtual void AfterClose() {}

  void ClearTable();
  void CreateExecutor();
  const std::string& ExecutorName() const { return FExecutorName; }
  TDBWriteExecutor* Executor() const { return FExecutor.get(); }
  int RecordIndex() const { return FRecordIndex; }

protected:
  std::unique_ptr<TDBQuery> FQuery;
  std::unique_ptr<TDBWriteExecutor> FExecutor;
  int FRecordIndex = 0;
  std::string FExecutorName;
};
