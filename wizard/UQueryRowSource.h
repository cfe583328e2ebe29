#pragma once
// A database query as the row source of a data grid: the statement is run
// forward only and read a block at a time, so the grid holds only the rows it
// shows. The data viewer and the SQL window show their queries through it.
#include <memory>
#include <string>
#include <vector>

#include "UIRowSource.h"

class TDBDictionary;
class TDBQuery;
class TDBRowUpdater;

class TQueryRowSource : public TUIRowSource {
public:
  // The query is borrowed and must outlive the source; its SQL, connection
  // and record-counting setting are the caller's.
  explicit TQueryRowSource(TDBQuery& query);
  ~TQueryRowSource() override;

  // Lets the rows be written back to the table they come from, when the
  // result allows it: the first Open asks the driver where the fields come
  // from and the dictionary (borrowed) for the table's unique key.
  void SetUpdatable(TDBDictionary* dictionary) { FDictionary = dictionary; }
  // Why the rows cannot be written back; empty when they can or were not to be.
  const std::string& ReadOnlyReason() const { return FReadOnlyReason; }

  void Open() override;
  void Close() override;
  int ColumnCount() const override;
  std::string ColumnName(int col) const override;
  std::size_t ColumnMaxLength(int col) const override;
  // The query's count when record counting is on; a count that fails turns
  // counting off and answers -1: the rows are still shown.
  long RecordCount() override;
  int Fetch(int max, std::vector<TUIRow>& rows) override;
  bool CanModify() const override;
  bool ColumnEditable(int col) const override;
  // A field set to NULL is written as NULL; an emptied text field as an
  // empty text, any other emptied field (a number, a date) as NULL, since it
  // has no empty value.
  void ApplyChange(TChange change, const TUIRow& old, const TUIRow& values, const std::vector<bool>& changed,
                   const std::vector<bool>& nulls) override;

  // The message of the count that failed; empty when it did not.
  const std::string& CountError() const { return FCountError; }
  TDBQuery& Query() const { return FQuery; }
  // The rows read since the last Open.
  long Fetched() const { return FFetched; }

private:
  TDBQuery& FQuery;
  // The columns of the last Open. The query can be closed beneath the grid
  // (a run's reconnect of the shared connection closes every statement on it):
  // the grid keeps the rows it read and asks for its headers as it paints.
  std::vector<std::string> FColumnNames;
  std::vector<std::size_t> FColumnMaxLengths;
  std::string FCountError;
  long FFetched = 0;
  TDBDictionary* FDictionary = nullptr;
  std::unique_ptr<TDBRowUpdater> FUpdater;
  std::string FReadOnlyReason;
  // Which fields hold text, as the query told when it was opened (the query
  // is closed while a change is written).
  std::vector<bool> FTextFields;
};
