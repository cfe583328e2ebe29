#pragma once
// A data-changing statement prepared once and executed many times, with its
// "?" parameters bound as arrays: one execution sends up to ArraySize rows of
// values in one round trip where the driver supports parameter arrays. Values
// are handed over as text (a binary parameter's as its bytes); the SQL type
// given per parameter tells the driver what the server should make of it.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "OdbcConnection.h"

namespace UOdbc {
class TStmt;
}

class TOdbcStatement final : private TOdbcConnection::TClient {
public:
  explicit TOdbcStatement(TOdbcConnection* connection);
  ~TOdbcStatement();
  TOdbcStatement(const TOdbcStatement&) = delete;
  TOdbcStatement& operator=(const TOdbcStatement&) = delete;

  // One SQL type code (SQL_VARCHAR, SQL_INTEGER, SQL_DOUBLE, ...) per marker;
  // values for up to arraySize rows per execution. Every value starts NULL.
  void Prepare(const std::string& sql, const std::vector<short>& sqlTypes, int arraySize = 1);
  void Unprepare();
  bool Prepared() const { return FStmt != nullptr; }
  int ArraySize() const { return FArraySize; }
  int ParamCount() const { return static_cast<int>(FParams.size()); }

  void SetValue(int row, int param, std::string_view text);
  void SetNull(int row, int param);
  // Runs the statement for rows 0 .. rows - 1 of the arrays, once an
  // execution another query of the connection started has left the driver; answers the rows
  // it affected (-1 when the driver cannot tell; for more than one row some
  // drivers tell only the last row's count). A refused row raises the
  // server's message. The execution (as the prepare) is a call of its own
  // that the caller waits for calling the connection's OnWait: given up
  // (the server does not answer), it leaves the statement unprepared.
  long Execute(int rows);

private:
  // What the connection asks of its statements (see TOdbcConnection::TClient):
  // the statement's calls are the connection's own (RunCall).
  void HandleLost() override;
  void ConnectionGone() override;
  struct TParam {
    short SqlType = 0;
    std::size_t Width = 0;      // bytes per row, the terminating zero included
    std::vector<char> Data;     // ArraySize * Width bytes
    std::vector<long> Ind;      // length or SQL_NULL_DATA per row
    bool Bound = false;         // the buffer is bound as it is now
  };
  void Grow(TParam& p, std::size_t length);
  void Bind(int param);

  TOdbcConnection* FConnection;
  std::shared_ptr<UOdbc::TStmt> FHandle;
  // The thread that makes the executions, one after another.
  std::shared_ptr<TOdbcCall::TRunner> FRunner;
  void* FStmt = nullptr;    // FHandle's handle
  int FArraySize = 1;
  std::vector<TParam> FParams;
  std::vector<unsigned short> FStatus;
  // Bound to the statement, and kept with it when it is let go while a call
  // given up may still write into it.
  std::unique_ptr<unsigned long> FProcessed;
};
