#include "OdbcCall.h"

#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <system_error>
#include <utility>

#include "OdbcQuery.h"

namespace {
std::atomic<TOdbcCall::TCallEnded> CallEnded{nullptr};
std::atomic<int> Stuck{0};

// The calls inside the driver now, for a stop that ends the process: a call
// leaves the set before its statement can be freed, so a cancel under the
// lock never meets a freed handle.
std::mutex BusyLock;
std::vector<void*> Busy;
} // namespace

namespace UOdbc {
TLink::~TLink() {
  for (void* stmt : FDeferred) SQLFreeHandle(SQL_HANDLE_STMT, stmt);
  SQLDisconnect(Dbc);
  SQLFreeHandle(SQL_HANDLE_DBC, Dbc);
}

void TLink::EnterDriver(const std::function<void()>& waiting) {
  std::unique_lock<std::mutex> gate(CallLock);
  while (!CallEnded.wait_for(gate, std::chrono::milliseconds(20), [this] { return !CallInDriver; })) {
    // A caller that ended the wait hears its own reason first.
    if (waiting) {
      gate.unlock();
      waiting();
      gate.lock();
    }
    if (CallInDriver && Stuck()) throw EOdbcError(TOdbcConnection::NoAnswerText(Server), "HYT00");
  }
  CallInDriver = true;
}

bool TLink::TryEnterDriver() {
  std::lock_guard<std::mutex> gate(CallLock);
  if (CallInDriver || Stuck()) return false;
  CallInDriver = true;
  return true;
}

void TLink::LeaveDriver() {
  // Still marked inside while the statements freed meanwhile go: no call
  // slips in between.
  for (;;) {
    std::vector<void*> deferred;
    {
      std::lock_guard<std::mutex> gate(CallLock);
      if (FDeferred.empty()) {
        CallInDriver = false;
        break;
      }
      deferred.swap(FDeferred);
    }
    for (void* stmt : deferred) SQLFreeHandle(SQL_HANDLE_STMT, stmt);
  }
  CallEnded.notify_all();
}

void TLink::FreeStatement(void* stmt) {
  {
    std::lock_guard<std::mutex> gate(CallLock);
    if (CallInDriver) {
      FDeferred.push_back(stmt);
      return;
    }
    CallInDriver = true;
  }
  SQLFreeHandle(SQL_HANDLE_STMT, stmt);
  LeaveDriver();
}

bool TLink::Stuck() {
  std::lock_guard<std::mutex> lock(FLock);
  return FStuck > 0;
}

void TLink::CallStuck() {
  std::lock_guard<std::mutex> lock(FLock);
  ++FStuck;
}

void TLink::CallReturned() {
  std::lock_guard<std::mutex> lock(FLock);
  --FStuck;
}

TStmt::~TStmt() { Link->FreeStatement(Handle); }
} // namespace UOdbc

void TOdbcCall::SetCallEnded(TCallEnded ended) { CallEnded = ended; }
int TOdbcCall::StuckCalls() { return Stuck.load(); }

void TOdbcCall::CancelAllInDriver() {
  std::lock_guard<std::mutex> lock(BusyLock);
  for (void* stmt : Busy) SQLCancel(stmt);
}

std::shared_ptr<TOdbcCall> TOdbcCall::Start(std::shared_ptr<UOdbc::TStmt> stmt, TBody body, TThreadStart start,
                                            std::string* why) {
  auto call = std::make_shared<TOdbcCall>(std::move(stmt));
  std::function<void()> run = [call, body = std::move(body)] { call->Run(body); };
  try {
    std::thread thread = start ? start(std::move(run)) : std::thread(std::move(run));
    thread.detach();
  } catch (const std::system_error& e) {
    if (why) *why = e.what();
    return nullptr;
  }
  return call;
}

std::shared_ptr<TOdbcCall> TOdbcCall::RunHere(std::shared_ptr<UOdbc::TStmt> stmt, const TBody& body) {
  auto call = std::make_shared<TOdbcCall>(std::move(stmt));
  call->Run(body);
  return call;
}

void TOdbcCall::Run(const TBody& body) {
  std::exception_ptr error;
  try {
    body(*this);
  } catch (...) {
    error = std::current_exception();
  }
  std::shared_ptr<UOdbc::TStmt> stmt;
  {
    std::lock_guard<std::mutex> lock(FLock);
    stmt.swap(FStmt);
  }
  // The last owner of a statement given up frees it here.
  stmt.reset();
  {
    std::lock_guard<std::mutex> lock(FLock);
    // Moved, not copied: once the caller may take it, this thread holds no
    // part of the error, which the caller's thread then lets go.
    FError = std::move(error);
    FEnded = true;
  }
  FChanged.notify_all();
}

short TOdbcCall::InDriver(const std::function<short()>& call) {
  UOdbc::TLink& link = *FStmt->Link;
  // A cancel of another statement of the connection being sent now is out
  // before this call starts.
  { const std::lock_guard<std::mutex> wait(link.CancelLock); }
  const UOdbc::TInDriver alone(link, [this] {
    std::lock_guard<std::mutex> lock(FLock);
    if (FEnd) throw EOdbcCancelled();
  });
  {
    std::lock_guard<std::mutex> lock(FLock);
    if (FEnd) throw EOdbcCancelled();
    FInDriver = true;
  }
  bool busy = false;
  try {
    std::lock_guard<std::mutex> lock(BusyLock);
    Busy.push_back(FHandle);
    busy = true;
  } catch (...) {
    // Not cancelled by a stop of the process, but run all the same.
  }
  const short rc = call();
  if (busy) {
    std::lock_guard<std::mutex> lock(BusyLock);
    const auto it = std::find(Busy.begin(), Busy.end(), FHandle);
    if (it != Busy.end()) Busy.erase(it);
  }
  bool returned = false;
  {
    // A cancel being sent is out before the call is over for its thread.
    std::lock_guard<std::mutex> send(FSendLock);
    std::lock_guard<std::mutex> lock(FLock);
    FInDriver = false;
    returned = FStuck;
    FStuck = false;
  }
  if (returned) {
    link.CallReturned();
    --Stuck;
  }
  if (const TCallEnded ended = CallEnded) ended();
  return rc;
}

bool TOdbcCall::Ended() const {
  std::lock_guard<std::mutex> lock(FLock);
  return FEnded;
}

bool TOdbcCall::WaitUntil(TClock::time_point until) const {
  std::unique_lock<std::mutex> lock(FLock);
  return FChanged.wait_until(lock, until, [this] { return FEnded; });
}

std::exception_ptr TOdbcCall::TakeError() {
  std::lock_guard<std::mutex> lock(FLock);
  return std::exchange(FError, nullptr);
}

void TOdbcCall::Cancel() {
  {
    std::lock_guard<std::mutex> lock(FLock);
    if (!FInDriver || FCancelling || FAbandoned || FNeverCancel) return;
    const TClock::time_point now = TClock::now();
    if (FCancelSent != TClock::time_point::min() && now - FCancelSent < CancelAgain) return;
    FCancelSent = now;
    FCancelling = true;
  }
  std::shared_ptr<TOdbcCall> self = shared_from_this();
  try {
    std::thread([self] {
      {
        // While this is held the call stays inside the driver, with its statement.
        std::lock_guard<std::mutex> send(self->FSendLock);
        bool inside = false;
        {
          std::lock_guard<std::mutex> lock(self->FLock);
          inside = self->FInDriver;
        }
        if (inside) {
          std::lock_guard<std::mutex> cancel(self->FStmt->Link->CancelLock);
          SQLCancel(self->FHandle);
        }
      }
      std::lock_guard<std::mutex> lock(self->FLock);
      self->FCancelling = false;
    }).detach();
  } catch (const std::system_error&) {
    std::lock_guard<std::mutex> lock(FLock);
    FCancelling = false;
  }
}

void TOdbcCall::NeverCancel() {
  std::lock_guard<std::mutex> lock(FLock);
  FNeverCancel = true;
}

void TOdbcCall::End() {
  {
    std::lock_guard<std::mutex> lock(FLock);
    FEnd = true;
  }
  Cancel();
}

bool TOdbcCall::EndAsked() const {
  std::lock_guard<std::mutex> lock(FLock);
  return FEnd;
}

void TOdbcCall::Abandon() {
  std::lock_guard<std::mutex> lock(FLock);
  if (FEnded || FAbandoned) return;
  FAbandoned = true;
  FEnd = true;
  if (FInDriver) {
    FStuck = true;
    ++Stuck;
    FStmt->Link->CallStuck();
  }
}

bool TOdbcCall::Abandoned() const {
  std::lock_guard<std::mutex> lock(FLock);
  return FAbandoned;
}

std::shared_ptr<TOdbcCall::TRunner> TOdbcCall::TRunner::Start() {
  auto runner = std::make_shared<TRunner>();
  try {
    std::thread([runner] { runner->Loop(); }).detach();
  } catch (const std::system_error&) {
    return nullptr;
  }
  return runner;
}

std::shared_ptr<TOdbcCall> TOdbcCall::TRunner::Run(std::shared_ptr<UOdbc::TStmt> stmt, TBody body) {
  auto call = std::make_shared<TOdbcCall>(std::move(stmt));
  {
    std::unique_lock<std::mutex> lock(FLock);
    if (FQuit) return nullptr;
    if (FBusy) {
      // A call that has ended leaves the runner at once; one given up may never.
      if (!FRunning || !FRunning->Ended()) return nullptr;
      FChanged.wait(lock, [this] { return !FBusy; });
    }
    FBusy = true;
    FRunning = call;
    FCall = call;
    FBody = std::move(body);
  }
  FChanged.notify_all();
  return call;
}

void TOdbcCall::TRunner::Quit() {
  {
    std::lock_guard<std::mutex> lock(FLock);
    FQuit = true;
  }
  FChanged.notify_all();
}

void TOdbcCall::TRunner::Loop() {
  std::unique_lock<std::mutex> lock(FLock);
  for (;;) {
    FChanged.wait(lock, [this] { return FQuit || FCall; });
    if (!FCall) return;
    std::shared_ptr<TOdbcCall> call = std::move(FCall);
    TBody body = std::move(FBody);
    FCall.reset();
    FBody = nullptr;
    lock.unlock();
    call->Run(body);
    // What the body holds goes before the runner takes the next call.
    body = nullptr;
    call.reset();
    lock.lock();
    FBusy = false;
    FRunning.reset();
    FChanged.notify_all();
  }
}
