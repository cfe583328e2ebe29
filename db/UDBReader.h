#pragma once
// What every database reader knows: the source kind ("Table" or "Query"),
// the statement, the table, the count found when opening, and the column
// names of the open result.
#include <string>
#include <utility>
#include <vector>

#include "UDataReader.h"
#include "UFieldType.h"
#include "UStringList.h"

class TDBConnection;

class TDBReader : public TDataReader {
public:
  int GetRecordCount() override { return RecordCount; }
  int GetColumnCount() override { return FieldNames.Count(); }
  // "From Query: " + Sql, or "From Table: " + [schema "."] table.
  std::string GetDescription() override;
  // Documents/Strovix/<lower-case table>_bad.csv (the folder made when missing).
  std::string GetBadFileName() override;
  virtual void SetFetchRows(int rows) = 0;
  virtual int GetFetchRows() = 0;
  virtual void SetConnection(TDBConnection* connection) = 0;
  // The names and field types of sql's result columns when the reader holds
  // an execution of sql open (so that nobody runs it again to learn them);
  // false when it holds none.
  virtual bool KeptColumns(const std::string& sql, std::vector<std::pair<std::string, TFieldType>>& columns) {
    (void)sql;
    (void)columns;
    return false;
  }
  // The names and field types of sql's result columns as the reader's last
  // sample of a table described them, when that sample ran sql with its rows
  // limited (a limit leaves the columns as they are) or whole: nobody need
  // run sql again to learn them. False when the last sample was of another statement or
  // failed, and once the reader opened for its rows.
  virtual bool SampledColumns(const std::string& sql, std::vector<std::pair<std::string, TFieldType>>& columns) {
    (void)sql;
    (void)columns;
    return false;
  }

  // Which run the reader is in: a number of its own for each run, 0 outside
  // of one. What a run read ahead for its later items is for that run alone.
  virtual int RunNumber() const { return 0; }
  // Whether the reader keeps, from a table's sample within a run, an
  // execution of the whole of sql that the next Open of sql reads its rows
  // and count from.
  virtual bool KeepsWholeSample(const std::string& sql) const {
    (void)sql;
    return false;
  }

  std::string Kind;
  std::string Sql;
  // Set for a table whose item takes every column in the table's order: its
  // sample within a run runs Sql whole, so that the item's rows are read from
  // that execution instead of a statement of their own (one statement less
  // per table of a many-tables run). Otherwise the sample reads the first
  // rows through the dialect's limit.
  bool SampleWhole = false;
  // Within a run, the whole statement (as SampleWhole runs it) of the item
  // after this one, when that item takes every column; empty otherwise. Once
  // the server has sent this item's last row, the reader may run that
  // statement while this item's rows are written: the next item's sample of
  // the same statement takes that execution, as slow as the server is.
  std::string NextWholeSql;
  std::string SchemaName;
  std::string TableName;
  // 0 before opening and after closing; -1 when the count failed.
  int RecordCount = 0;
  TStringList FieldNames;
};
