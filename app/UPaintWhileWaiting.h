#pragma once
// While it lives, the connection's waits for calls to leave the driver (a
// logoff, a statement closed while its fetch ahead is still out) run the
// windows' painting and timers, though not the user's input: the program
// does not look frozen for the few seconds such a wait may last. A wait
// function already set (an outer one) stays.
#include <QCoreApplication>
#include <QEventLoop>

#include "UDBConnection.h"

class TPaintWhileWaiting {
public:
  explicit TPaintWhileWaiting(TDBConnection* connection)
      : FConnection(connection && !connection->Odbc().OnWait ? connection : nullptr) {
    if (FConnection)
      FConnection->Odbc().OnWait = [] { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); };
  }
  ~TPaintWhileWaiting() {
    if (FConnection) FConnection->Odbc().OnWait = nullptr;
  }
  TPaintWhileWaiting(const TPaintWhileWaiting&) = delete;
  TPaintWhileWaiting& operator=(const TPaintWhileWaiting&) = delete;

private:
  TDBConnection* const FConnection;
};
