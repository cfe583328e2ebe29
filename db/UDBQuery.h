#pragma once
// The query component of the database layer: a statement on a TDBConnection,
// read forward in blocks of rows, with its fields typed as the engine knows
// them and a record count obtained by a separate count statement.
#include <optional>
#include <string>
#include <string_view>

#include "OdbcQuery.h"
#include "UDBConnection.h"
#include "UException.h"
#include "UFieldType.h"
#include "UObject.h"

class TDBQuery : public TObject {
public:
  explicit TDBQuery(TDBConnection* connection = nullptr);
  ~TDBQuery() override;

  void SetConnection(TDBConnection* connection);
  TDBConnection* Connection() const { return FConnection; }

  std::string SQL;
  // The record count comes from "select count(*)" over SQL, or from the rows
  // in hand when the first block held them all; without it a forward-only
  // query cannot tell its count.
  bool QueryRecCount = false;
  // Fixed-length character values keep their trailing blanks unless this is set.
  bool TrimFixedChar = false;
  void SetFetchRows(int rows) { FQuery.SetFetchRows(rows); }
  int FetchRows() const { return FQuery.FetchRows(); }
  void SetForwardOnly(bool forwardOnly) { FQuery.SetForwardOnly(forwardOnly); }
  void SetReadAheadRows(int rows) { FQuery.SetReadAheadRows(rows); }
  int ReadAheadRows() const { return FQuery.ReadAheadRows(); }
  bool ForwardOnly() const { return FQuery.ForwardOnly(); }
  // Whether opening asks where each field comes from (Column(i).BaseTable, ...).
  void SetDescribeBase(bool on) { FQuery.SetDescribeBase(on); }
  void ClearParams() { FQuery.ClearParams(); }
  void AddParam(std::optional<std::string> value) { FQuery.AddParam(std::move(value)); }

  // Runs SQL (ended by a line break when its last line is a "--" comment);
  // a statement that returns rows stays open on its first row.
  void Open();
  // Open in two steps (TOdbcQuery::StartExecute): SQL is sent and the
  // caller goes on; FinishOpen waits for the server and opens the result.
  void StartOpen();
  void FinishOpen() { FQuery.FinishExecute(); }
  bool OpenStarted() const { return FQuery.ExecuteStarted(); }
  // Runs SQL for its effect; returns the rows it affected (-1 when unknown).
  long ExecSQL();
  void Close() { FQuery.Close(); }
  // Asks the server to end the statement and its record count under way
  // (TOdbcQuery::Cancel); from the OnWait of either.
  void Cancel();
  bool Active() const { return FQuery.Active(); }
  bool Eof() const { return FQuery.Eof(); }
  void Next() { FQuery.Next(); }
  long RecNo() const { return FQuery.RecNo(); }
  // Raises when the count statement fails or the query cannot count.
  int RecordCount();

  int FieldCount() const { return FQuery.ColumnCount(); }
  const std::string& FieldName(int i) const { return FQuery.Column(i).Name; }
  const TOdbcColumn& Column(int i) const { return FQuery.Column(i); }
  TFieldType FieldType(int i) const;
  // Case-insensitive; -1 when there is no such field.
  int FindField(std::string_view name) const { return FQuery.ColumnIndex(name); }
  // Raises "Field '<name>' not found" for an unknown name.
  int FieldIndex(std::string_view name) const;
  bool IsNull(int i) { return FQuery.IsNull(i); }
  // The platform's text of the value (empty for NULL).
  std::string_view FieldText(int i);
  // The value as the number FieldText gives, when the query holds it as one.
  bool FieldNumber(int i, double& AValue, bool& AInteger) { return FQuery.Number(i, AValue, AInteger); }
  std::string AsString(std::string_view name) { return std::string(FieldText(FieldIndex(name))); }

  TOdbcQuery& Odbc() { return FQuery; }

private:
  TDBConnection* FConnection = nullptr;
  TOdbcQuery FQuery;
  TDBQuery* FCount = nullptr; // the count statement while RecordCount runs it
};

// The field type of an ODBC SQL type code (IBM's CLI codes included).
TFieldType FieldTypeOfSqlType(short sqlType);
