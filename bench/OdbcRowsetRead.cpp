// The floor of an export: the ODBC layer alone reading every row of a query
// into bound rowsets (all columns as text, as the program takes them), with
// nothing written. Peer of scripts/bench-export.
//   odbc_rowset_read "<connection string>" "<select>" [rows per rowset]
#include <sql.h>
#include <sqlext.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {
// Connects, runs one select and fetches its result in blocks of rows into one buffer per column,
// adding up rows and text bytes. The handles are allocated from environment to connection to
// statement and freed in reverse. The statement keeps pointers to the buffers, the length arrays
// and the row counter, so these must stay in place until the last fetch. Check ends the program
// with the first diagnostic record when a call fails; success with information passes.
void Check(SQLRETURN rc, SQLSMALLINT type, SQLHANDLE handle, const char* what) {
  if (SQL_SUCCEEDED(rc)) return;
  SQLCHAR state[6] = {}, text[1024] = {};
  SQLINTEGER native = 0;
  SQLSMALLINT len = 0;
  SQLGetDiagRec(type, handle, 1, state, &native, text, sizeof text, &len);
  std::fprintf(stderr, "%s failed: %s %s\n", what, state, text);
  std::exit(1);
}
} // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s CONNECTION SELECT [ROWSET]\n", argv[0]);
    return 2;
  }
  const SQLULEN rowset = argc > 3 ? std::strtoul(argv[3], nullptr, 10) : 1000;
  SQLHENV env;
  SQLHDBC dbc;
  SQLHSTMT stmt;
  SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
  // The ODBC version has to be set before a connection handle can be allocated from the
  // environment.
  SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
  Check(SQLDriverConnect(dbc, nullptr, reinterpret_cast<SQLCHAR*>(argv[1]), SQL_NTS, nullptr, 0, nullptr,
                         SQL_DRIVER_NOPROMPT),
        SQL_HANDLE_DBC, dbc, "connect");
  SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
  Check(SQLExecDirect(stmt, reinterpret_cast<SQLCHAR*>(argv[2]), SQL_NTS), SQL_HANDLE_STMT, stmt, "execute");
  SQLSMALLINT columns = 0;
  SQLNumResultCols(stmt, &columns);
  // Each value gets 256 bytes, the terminating zero included, so at most 255 bytes of text are
  // stored.
  const SQLLEN width = 256;
  // Row r of a column starts at byte r * 256; a rowset of 1000 takes 256,000 bytes per column.
  std::vector<std::vector<char>> data(columns, std::vector<char>(rowset * width));
  std::vector<std::vector<SQLLEN>> lengths(columns, std::vector<SQLLEN>(rowset));
  SQLULEN fetched = 0;
  SQLSetStmtAttr(stmt, SQL_ATTR_ROW_BIND_TYPE, SQL_BIND_BY_COLUMN, 0);
  SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(rowset), 0);
  // Each fetch writes its row count here. With a rowset of 1000, a result of 2,500 rows gives
  // 1000, 1000 and 500.
  SQLSetStmtAttr(stmt, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0);
  for (SQLSMALLINT c = 0; c < columns; ++c)
    Check(SQLBindCol(stmt, c + 1, SQL_C_CHAR, data[c].data(), width, lengths[c].data()), SQL_HANDLE_STMT, stmt,
          "bind");
  unsigned long long rows = 0, bytes = 0;
  for (;;) {
    const SQLRETURN rc = SQLFetch(stmt);
    if (rc == SQL_NO_DATA) break;
    Check(rc, SQL_HANDLE_STMT, stmt, "fetch");
    // A null arrives as a negative length, so the test for lengths above zero keeps it out of the
    // sum.
    for (SQLSMALLINT c = 0; c < columns; ++c)
      for (SQLULEN r = 0; r < fetched; ++r)
        if (lengths[c][r] > 0) bytes += static_cast<unsigned long long>(lengths[c][r]);
    rows += fetched;
  }
  std::printf("%llu rows, %llu bytes\n", rows, bytes);
  SQLFreeHandle(SQL_HANDLE_STMT, stmt);
  SQLDisconnect(dbc);
  SQLFreeHandle(SQL_HANDLE_DBC, dbc);
  SQLFreeHandle(SQL_HANDLE_ENV, env);
  return 0;
}
