#pragma once
// A database query as the row source of a data grid: the statement is run
// forward only and read a block at a time, so the grid holds only the rows it
// shows. The data viewer and the SQL window show their queries through it.
#include <string>

#include "UIRowSource.h"

class TDBQuery;

class TQueryRowSource : public TUIRowSource {
public:
  // The query is borrowed and must outlive the source; its SQL, connection
  // and record-counting setting are the caller's.
  explicit TQueryRowSource(TDBQuery& query);

  void Open() override;
  void Close() override;
  int ColumnCount() const override;
  std::string ColumnName(int col) const override;
  // The query's count when record counting is on; a count that fails turns
  // counting off and answers -1: the rows are still shown.
  long RecordCount() override;
  int Fetch(int max, std::vector<TUIRow>& rows) override;

  // The message of the count that failed; empty when it did not.
  const std::string& CountError() const { return FCountError; }

private:
  TDBQuery& FQuery;
  std::string FCountError;
};
