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
  AttachTo(FConnection);
}

TOdbcStatement::~TOdbcStatement() {
  HandleLost();
  if (FRunner) FRunner->Quit();
  DetachFrom(FConnection);
}

void TOdbcStatement::HandleLost() {
  if (FHandle) {
    // A call given up on the statement may still write into what is bound
    // to it: that goes with the statement, whose last owner frees it.
    UOdbc::Keep(*FHandle, std::move(FParams));
    UOdbc::Keep(*FHandle, std::move(FStatus));
    UOdbc::Keep(*FHandle, std::move(FProcessed));
    FParams.clear();
    FStatus.clear();
  }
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
  AwaitOthersStarted(*FConnection);
  // Allocated and prepared in a call of its own: a driver allocates under
  // its connection's lock, which another statement's call holds until the
  // server answers, and may ask the server to prepare. Nobody takes a
  // statement made by a call given up: it goes with the slot.
  const auto made = std::make_shared<std::shared_ptr<UOdbc::TStmt>>();
  const std::shared_ptr<UOdbc::TLink> link = LinkOf(*FConnection);
  RunCallOn(*FConnection, nullptr, [made, link = std::weak_ptr<UOdbc::TLink>(link), sql](TOdbcCall& call) {
    void* const dbc = call.Link().Dbc;
    SQLHSTMT handle = SQL_NULL_HSTMT;
    UOdbc::Check(call.InDriver([dbc, &handle] { return SQLAllocHandle(SQL_HANDLE_STMT, dbc, &handle); }),
                 SQL_HANDLE_DBC, dbc, "SQLAllocHandle");
    auto stmt = std::make_shared<UOdbc::TStmt>(link.lock(), handle);
    UOdbc::Check(call.InDriver([handle, &sql] {
                   return SQLPrepare(handle, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql.c_str())),
                                     static_cast<SQLINTEGER>(sql.size()));
                 }),
                 SQL_HANDLE_STMT, handle, "SQLPrepare");
    *made = std::move(stmt);
  });
  if (!*made || LinkOf(*FConnection) != link) throw EOdbcError("Connection is not open", "08003");
  FHandle = std::move(*made);
  FStmt = FHandle->Handle;
  SQLHSTMT stmt = FStmt;
  FArraySize = std::max(arraySize, 1);
  FProcessed = std::make_unique<unsigned long>(0);
  try {
    UOdbc::Check(SQLSetStmtAttr(stmt, SQL_ATTR_PARAM_BIND_TYPE, reinterpret_cast<SQLPOINTER>(SQL_PARAM_BIND_BY_COLUMN), 0),
                 SQL_HANDLE_STMT, stmt, "SQLSetStmtAttr");
    FStatus.assign(static_cast<std::size_t>(FArraySize), 0);
    UOdbc::Check(SQLSetStmtAttr(stmt, SQL_ATTR_PARAM_STATUS_PTR, FStatus.data(), 0), SQL_HANDLE_STMT, stmt,
                 "SQLSetStmtAttr");
    UOdbc::Check(SQLSetStmtAttr(stmt, SQL_ATTR_PARAMS_PROCESSED_PTR, FProcessed.get(), 0), SQL_HANDLE_STMT, stmt,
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
  if (FConnection) {
    FConnection->CheckAnswering();
    AwaitOthersStarted(*FConnection);
  }
  // The connection may have gone from its OnWait.
  if (!FStmt || !FConnection) throw EOdbcError("Statement is not prepared", "HY010");
  rows = std::min(rows, FArraySize);
  for (int k = 0; k < ParamCount(); ++k)
    if (!FParams[static_cast<std::size_t>(k)].Bound) Bind(k);
  UOdbc::Check(SQLSetStmtAttr(FStmt, SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(rows)), 0),
               SQL_HANDLE_STMT, FStmt, "SQLSetStmtAttr");
  *FProcessed = 0;
  // Written by the call, which may outlive this frame when it is given up;
  // the row statuses stay with the statement then (HandleLost).
  const auto affected = std::make_shared<long>(-1);
  const unsigned short* const status = FStatus.data();
  const std::shared_ptr<UOdbc::TStmt> handle = FHandle;
  try {
    // The connection serves one call at a time: a fetch of another
    // statement's rows ahead that is under way ends first.
    RunCallOn(*FConnection, handle, [affected, status, rows](TOdbcCall& call) {
      void* const stmt = call.Handle();
      const SQLRETURN rc = call.InDriver([stmt] { return SQLExecute(stmt); });
      if (rc == SQL_NO_DATA) {
        *affected = 0; // an UPDATE or DELETE that found no row
        return;
      }
      // Some drivers answer an array with an error in one row by success
      // with information: the row status tells.
      bool failed = !SQL_SUCCEEDED(rc);
      for (int r = 0; !failed && r < rows; ++r)
        if (status[r] == SQL_PARAM_ERROR) failed = true;
      if (failed) {
        std::string state;
        std::string message = UOdbc::Diagnostics(SQL_HANDLE_STMT, stmt, &state);
        call.InDriver([stmt] { return SQLFreeStmt(stmt, SQL_CLOSE); });
        throw EOdbcError(message.empty() ? "SQLExecute failed" : message, state);
      }
      SQLLEN count = -1;
      if (!SQL_SUCCEEDED(SQLRowCount(stmt, &count))) count = -1;
      *affected = count;
      call.InDriver([stmt] { return SQLFreeStmt(stmt, SQL_CLOSE); });
    }, &FRunner);
  } catch (const EOdbcError& e) {
    // Given up: the statement goes with the call, which frees it.
    if (e.SqlState == "HYT00" || dynamic_cast<const EOdbcCancelled*>(&e)) {
      if (FHandle == handle) Unprepare();
    }
    throw;
  } catch (...) {
    // A raise from the connection's OnWait: the call ended or was given up.
    if (FHandle == handle) Unprepare();
    throw;
  }
  return *affected;
}
