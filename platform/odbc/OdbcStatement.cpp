#include "OdbcStatement.h"

#include "OdbcCall.h"

#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <cstring>

static_assert(sizeof(SQLLEN) == sizeof(long), "length indicators");
static_assert(sizeof(SQLUSMALLINT) == sizeof(unsigned short), "row status");
static_assert(sizeof(SQLULEN) == sizeof(unsigned long), "rows processed");

TOdbcStatement::TOdbcStatement(TOdbcConnection* connection) : FConnection(connection) {
  if (FConnection) FConnection->Attach(this);
}

TOdbcStatement::~TOdbcStatement() {
  HandleLost();
  if (FConnection) FConnection->Detach(this);
}

void TOdbcStatement::HandleLost() {
  FHandle.reset();
  FStmt = nullptr;
}

void TOdbcStatement::ConnectionGone() {
  HandleLost();
  FConnection = nullptr;
}

void TOdbcStatement::Unprepare() {
  HandleLost();
  FParams.clear();
}

void TOdbcStatement::Prepare(const std::string& sql, const std::vector<short>& sqlTypes, int arraySize) {
  Unprepare();
  if (!FConnection || !FConnection->Connected()) throw EOdbcError("Connection is not open", "08003");
  // The connection serves a started execution alone until it has left the driver.
  FConnection->CheckAnswering();
  FConnection->AwaitStarted(nullptr);
  SQLHSTMT stmt = SQL_NULL_HSTMT;
  UOdbc::Check(SQLAllocHandle(SQL_HANDLE_STMT, FConnection->Handle(), &stmt), SQL_HANDLE_DBC, FConnection->Handle(),
               "SQLAllocHandle");
  FHandle = std::make_shared<UOdbc::TStmt>(FConnection->Link(), stmt);
  FStmt = stmt;
  FArraySize = std::max(arraySize, 1);
  try {
    UOdbc::Check(SQLPrepare(stmt, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql.c_str())),
                            static_cast<SQLINTEGER>(sql.size())),
                 SQL_HANDLE_STMT, stmt, "SQLPrepare");
    UOdbc::Check(SQLSetStmtAttr(stmt, SQL_ATTR_PARAM_BIND_TYPE, reinterpret_cast<SQLPOINTER>(SQL_PARAM_BIND_BY_COLUMN), 0),
                 SQL_HANDLE_STMT, stmt, "SQLSetStmtAttr");
    FStatus.assign(static_cast<std::size_t>(FArraySize), 0);
    UOdbc::Check(SQLSetStmtAttr(stmt, SQL_ATTR_PARAM_STATUS_PTR, FStatus.data(), 0), SQL_HANDLE_STMT, stmt,
                 "SQLSetStmtAttr");
    UOdbc::Check(SQLSetStmtAttr(stmt, SQL_ATTR_PARAMS_PROCESSED_PTR, &FProcessed, 0), SQL_HANDLE_STMT, stmt,
                 "SQLSetStmtAttr");
  } catch (...) {
    Unprepare();
    throw;
  }
  FParams.resize(sqlTypes.size());
  for (std::size_t k = 0; k < sqlTypes.size(); ++k) {
    TParam& p = FParams[k];
    p.SqlType = sqlTypes[k];
    p.Width = 0;
    Grow(p, 31);
    p.Ind.assign(static_cast<std::size_t>(FArraySize), SQL_NULL_DATA);
  }
}

void TOdbcStatement::Grow(TParam& p, std::size_t length) {
  if (length < p.Width) return;
  // Widths double, so a column of growing values is copied a few times only.
  std::size_t width = std::max<std::size_t>(p.Width, 32);
  while (width <= length) width *= 2;
  std::vector<char> data(static_cast<std::size_t>(FArraySize) * width, 0);
  for (std::size_t r = 0; p.Width && r < static_cast<std::size_t>(FArraySize); ++r)
    std::memcpy(&data[r * width], &p.Data[r * p.Width], p.Width);
  p.Data.swap(data);
  p.Width = width;
  p.Bound = false;
}

void TOdbcStatement::SetValue(int row, int param, std::string_view text) {
  TParam& p = FParams.at(static_cast<std::size_t>(param));
  const auto r = static_cast<std::size_t>(row);
  if (row < 0 || row >= FArraySize) throw EOdbcError("Parameter row out of range", "07009");
  Grow(p, text.size());
  char* at = &p.Data[r * p.Width];
  std::memcpy(at, text.data(), text.size());
  at[text.size()] = '\0';
  p.Ind[r] = static_cast<long>(text.size());
}

void TOdbcStatement::SetNull(int row, int param) {
  TParam& p = FParams.at(static_cast<std::size_t>(param));
  if (row < 0 || row >= FArraySize) throw EOdbcError("Parameter row out of range", "07009");
  p.Ind[static_cast<std::size_t>(row)] = SQL_NULL_DATA;
}

void TOdbcStatement::Bind(int param) {
  TParam& p = FParams[static_cast<std::size_t>(param)];
  // Character columns are described by the widest value the buffer holds;
  // numbers by their usual precision.
  SQLULEN size = p.Width - 1;
  SQLSMALLINT digits = 0;
  switch (p.SqlType) {
    case SQL_INTEGER: size = 10; break;
    case SQL_SMALLINT: size = 5; break;
    case SQL_BIGINT: size = 19; break;
    case SQL_DOUBLE: case SQL_FLOAT: size = 15; break;
    case SQL_DECIMAL: case SQL_NUMERIC: size = 31; digits = 10; break;
    case SQL_TYPE_DATE: size = 10; break;
    case SQL_TYPE_TIME: size = 8; break;
    case SQL_TYPE_TIMESTAMP: size = 26; digits = 6; break;
    default: break;
  }
  // Binary parameters take the value's bytes as they are; drivers read
  // character data for a binary type as hexadecimal, or not at all.
  const bool binary = p.SqlType == SQL_BINARY || p.SqlType == SQL_VARBINARY || p.SqlType == SQL_LONGVARBINARY;
  UOdbc::Check(SQLBindParameter(FStmt, static_cast<SQLUSMALLINT>(param + 1), SQL_PARAM_INPUT,
                                binary ? SQL_C_BINARY : SQL_C_CHAR, p.SqlType,
                                size, digits, p.Data.data(), static_cast<SQLLEN>(p.Width),
                                reinterpret_cast<SQLLEN*>(p.Ind.data())),
               SQL_HANDLE_STMT, FStmt, "SQLBindParameter");
  p.Bound = true;
}

long TOdbcStatement::Execute(int rows) {
  if (!FStmt) throw EOdbcError("Statement is not prepared", "HY010");
  if (rows <= 0) return 0;
  // Kept while the waits below call OnWait, from which the connection may go.
  const std::shared_ptr<UOdbc::TStmt> handle = FHandle;
  if (FConnection) {
    FConnection->CheckAnswering();
    FConnection->AwaitStarted(nullptr);
  }
  // The connection serves one call at a time: a fetch of another statement's
  // rows ahead that is under way ends first.
  const UOdbc::TInDriver alone(*handle->Link, FConnection ? FConnection->OnWait : std::function<void()>());
  if (!FStmt) throw EOdbcError("Statement is not prepared", "HY010");
  rows = std::min(rows, FArraySize);
  for (int k = 0; k < ParamCount(); ++k)
    if (!FParams[static_cast<std::size_t>(k)].Bound) Bind(k);
  UOdbc::Check(SQLSetStmtAttr(FStmt, SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(rows)), 0),
               SQL_HANDLE_STMT, FStmt, "SQLSetStmtAttr");
  FProcessed = 0;
  const SQLRETURN rc = SQLExecute(FStmt);
  if (rc == SQL_NO_DATA) return 0; // an UPDATE or DELETE that found no row
  std::string state;
  // Some drivers answer an array with an error in one row by success with
  // information: the row status tells.
  bool failed = !SQL_SUCCEEDED(rc);
  for (int r = 0; !failed && r < rows; ++r)
    if (FStatus[static_cast<std::size_t>(r)] == SQL_PARAM_ERROR) failed = true;
  if (failed) {
    std::string message = UOdbc::Diagnostics(SQL_HANDLE_STMT, FStmt, &state);
    SQLFreeStmt(FStmt, SQL_CLOSE);
    throw EOdbcError(message.empty() ? "SQLExecute failed" : message, state);
  }
  SQLLEN affected = -1;
  if (!SQL_SUCCEEDED(SQLRowCount(FStmt, &affected))) affected = -1;
  SQLFreeStmt(FStmt, SQL_CLOSE);
  return affected;
}
