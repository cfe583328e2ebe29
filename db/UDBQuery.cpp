#include "UDBQuery.h"

#include <sql.h>
#include <sqlext.h>

#include "OdbcScript.h"
#include "UException.h"
#include "UFormatSettings.h"

TFieldType FieldTypeOfSqlType(short sqlType) {
  switch (sqlType) {
    case SQL_CHAR: return TFieldType::ftFixedChar;
    case SQL_VARCHAR: return TFieldType::ftString;
    case SQL_WCHAR: case SQL_WVARCHAR:
    case kSqlGraphic: case kSqlVarGraphic:
      return TFieldType::ftWideString;
    case SQL_LONGVARCHAR: case kSqlClob:
      return TFieldType::ftMemo;
    case SQL_WLONGVARCHAR: case kSqlLongVarGraphic: case kSqlDbClob: case kSqlXml:
      return TFieldType::ftWideMemo;
    case SQL_BINARY: return TFieldType::ftBytes;
    case SQL_VARBINARY: return TFieldType::ftVarBytes;
    case SQL_LONGVARBINARY: case kSqlBlob:
      return TFieldType::ftBlob;
    case SQL_TINYINT: case SQL_SMALLINT: return TFieldType::ftSmallint;
    case SQL_INTEGER: return TFieldType::ftInteger;
    case SQL_BIGINT: return TFieldType::ftLargeint;
    case SQL_REAL: case SQL_FLOAT: case SQL_DOUBLE: return TFieldType::ftFloat;
    case SQL_DECIMAL: case SQL_NUMERIC: return TFieldType::ftBCD;
    case SQL_TYPE_DATE: case SQL_DATE: return TFieldType::ftDate;
    case SQL_TYPE_TIME: case SQL_TIME: return TFieldType::ftTime;
    case SQL_TYPE_TIMESTAMP: case SQL_TIMESTAMP: return TFieldType::ftTimeStamp;
    case SQL_BIT: return TFieldType::ftBoolean;
    case SQL_GUID: return TFieldType::ftGuid;
    default: return TFieldType::ftUnknown;
  }
}

TDBQuery::TDBQuery(TDBConnection* connection) { SetConnection(connection); }
TDBQuery::~TDBQuery() = default;

void TDBQuery::SetConnection(TDBConnection* connection) {
  FConnection = connection;
  FQuery.SetConnection(connection ? &connection->Odbc() : nullptr);
}

void TDBQuery::Open() {
  if (!FConnection) throw Exception("Connection is not set");
  FQuery.Execute(TOdbcScript::EndLineComment(SQL));
}

void TDBQuery::StartOpen() {
  if (!FConnection) throw Exception("Connection is not set");
  FQuery.StartExecute(TOdbcScript::EndLineComment(SQL));
}

void TDBQuery::Cancel() {
  FQuery.Cancel();
  if (FCount) FCount->FQuery.Cancel();
}

long TDBQuery::ExecSQL() {
  Open();
  const long affected = FQuery.RowsAffected();
  FQuery.Close();
  return affected;
}

int TDBQuery::RecordCount() {
  if (!QueryRecCount) throw Exception("Record count is not available for a forward-only query");
  // A result that its first block of rows holds whole is counted by them:
  // the count statement would run the statement once more for that answer.
  if (const long rows = FQuery.WholeResultRows(); rows >= 0) return static_cast<int>(rows);
  TDBQuery count(FConnection);
  // A cancel of this query (a Stop seen by whichever wait comes first, the
  // count's or one of the rows beside it) ends its count too.
  count.Odbc().OnWait = [this](TOdbcQuery& waiting) {
    if (FQuery.OnWait) FQuery.OnWait(waiting);
    if (FQuery.Cancelled()) waiting.Cancel();
  };
  FCount = &count;
  struct TCounted {
    TDBQuery*& Count;
    ~TCounted() { Count = nullptr; }
  } counted{FCount};
  // The closing parenthesis on a line of its own: a query whose last line is
  // a "--" comment would take it into the comment.
  count.SQL = "select count(*) from (" + SQL + "\n) a";
  count.Open();
  if (count.Eof()) throw Exception("Record count query returned no row");
  return StrToInt(count.FieldText(0));
}

TFieldType TDBQuery::FieldType(int i) const { return FieldTypeOfSqlType(FQuery.Column(i).SqlType); }

int TDBQuery::FieldIndex(std::string_view name) const {
  const int i = FindField(name);
  if (i < 0) throw Exception("Field '" + std::string(name) + "' not found");
  return i;
}

std::string_view TDBQuery::FieldText(int i) {
  std::string_view text = FQuery.Text(i);
  if (TrimFixedChar && FQuery.Column(i).SqlType == SQL_CHAR)
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}
