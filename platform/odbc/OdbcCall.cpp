#include "OdbcCall.h"

#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <list>
#include <system_error>
#include <utility>

namespace {
std::atomic<TOdbcCall::TCallEnded> CallEnded{nullptr};
std::atomic<int> Stuck{0};

// The calls inside the driver now, for a stop that ends the process: a call
// leaves the set before its statement can be freed, so a cancel under the
// lock never meets a freed handle.
std::mutex BusyLock;
std::vector<void*> Busy;

// Every thread this layer starts. The driver's TLS library frees its state
// for a thread at that thread's exit and its whole state at the process's
// exit; a call thread still leaving while the process ends would free the
// same state twice. A process that ends normally therefore joins the
// threads that are done before its exit handlers run (JoinThreads).
struct TThreadList {
  struct TEntry {
    std::thread Thread;
    bool Done = false;
  };
  std::mutex Lock;
  std::condition_variable Changed;
  std::list<TEntry> Entries;

  // Joins the threads that are done; called with Lock held. A thread done
  // has left its body: what is left of it is its exit, which is short.
  void JoinDone() {
    for (auto it = Entries.begin(); it != Entries.end();) {
      if (!it->Done) {
        ++it;
        continue;
      }
      if (it->Thread.joinable()) it->Thread.join();
      it = Entries.erase(it);
    }
  }
};

// Never destroyed: a thread given up inside the driver may outlive every
// static object of the process.
TThreadList& Threads() {
  static TThreadList* const threads = new TThreadList;
  return *threads;
}

// A process that ends without JoinThreads (a test program) joins the
// threads at its exit all the same, before the TLS library's own exit
// handler: handlers run last registered first, and the library registers
// its handler when the first connection starts it, inside the first call,
// so this one is registered once a call has returned.
std::once_flag JoinAtExit;
void JoinAtExitOnce() {
  std::call_once(JoinAtExit, [] {
    std::atexit([] { TOdbcCall::JoinThreads(std::chrono::milliseconds(100)); });
  });
}

// Runs body on a new thread (made by start when given), listed until it is
// joined. Raises std::system_error when no thread can be started.
void StartListed(std::function<void()> body, TOdbcCall::TThreadStart start = nullptr) {
  TThreadList& list = Threads();
  std::lock_guard<std::mutex> lock(list.Lock);
  list.JoinDone();
  const auto entry = list.Entries.emplace(list.Entries.end());
  std::function<void()> run = [&list, entry, body = std::move(body)]() mutable {
    body();
    // What the body holds goes on this thread, before it counts as done.
    body = nullptr;
    JoinAtExitOnce();
    {
      std::lock_guard<std::mutex> done(list.Lock);
      entry->Done = true;
    }
    list.Changed.notify_all();
  };
  try {
    entry->Thread = start ? start(std::move(run)) : std::thread(std::move(run));
  } catch (...) {
    list.Entries.erase(entry);
    throw;
  }
}
} // namespace

bool TOdbcCall::JoinThreads(std::chrono::milliseconds bound) {
  TThreadList& list = Threads();
  std::unique_lock<std::mutex> lock(list.Lock);
  list.Changed.wait_for(lock, bound, [&list] {
    return std::all_of(list.Entries.begin(), list.Entries.end(), [](const TThreadList::TEntry& e) { return e.Done; });
  });
  list.JoinDone();
  // A thread still inside the driver is left to the process's end; its
  // entry stays listed for the thread to mark when it is done.
  for (TThreadList::TEntry& e : list.Entries)
    if (e.Thread.joinable()) e.Thread.detach();
  return list.Entries.empty();
}

namespace UOdbc {
std::string NoAnswerText(const std::string& server) {
  return (server.empty() ? std::string("The database server") : "The database server " + server) +
         " does not answer: its statement was given up.";
}

std::string StillEndingText(const std::string& server) {
  return (server.empty() ? std::string("The database server") : "The database server " + server) +
         " is still ending the previous statement; try again in a moment.";
}

TLink::~TLink() {
  for (void* stmt : FDeferred) SQLFreeHandle(SQL_HANDLE_STMT, stmt);
  SQLDisconnect(Dbc);
  SQLFreeHandle(SQL_HANDLE_DBC, Dbc);
}

void TLink::EnterDriver(const std::function<void()>& waiting) {
  std::unique_lock<std::mutex> gate(CallLock);
  auto endingSince = std::chrono::steady_clock::time_point::max();
  while (!CallEnded.wait_for(gate, std::chrono::milliseconds(20), [this] { return !CallInDriver; })) {
    // A caller that ended the wait hears its own reason first.
    if (waiting) {
      gate.unlock();
      waiting();
      gate.lock();
    }
    if (!CallInDriver) break;
    if (Stuck()) throw EOdbcError(NoAnswerText(Server), "HYT00");
    if (!Ending()) {
      endingSince = std::chrono::steady_clock::time_point::max();
      continue;
    }
    const auto now = std::chrono::steady_clock::now();
    if (endingSince == std::chrono::steady_clock::time_point::max()) endingSince = now;
    else if (now - endingSince >= TOdbcCall::GiveUpAfter) throw EOdbcError(StillEndingText(Server), "HYT00");
  }
  CallInDriver = true;
}

bool TLink::TryEnterDriver() {
  std::lock_guard<std::mutex> gate(CallLock);
  if (CallInDriver || Stuck()) return false;
  CallInDriver = true;
  return true;
}

bool TLink::Busy() {
  std::lock_guard<std::mutex> gate(CallLock);
  return CallInDriver;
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

bool TLink::Ending() {
  std::lock_guard<std::mutex> lock(FLock);
  return FEnding > 0;
}

void TLink::CallStuck(bool ending) {
  std::lock_guard<std::mutex> lock(FLock);
  ++(ending ? FEnding : FStuck);
}

void TLink::CallReturned(bool ending) {
  std::lock_guard<std::mutex> lock(FLock);
  --(ending ? FEnding : FStuck);
}

TStmt::~TStmt() { Link->FreeStatement(Handle); }
} // namespace UOdbc

void TOdbcCall::SetCallEnded(TCallEnded ended) { CallEnded = ended; }
int TOdbcCall::StuckCalls() { return Stuck.load(); }

void TOdbcCall::CancelAllInDriver() {
  std::lock_guard<std::mutex> lock(BusyLock);
  for (void* stmt : Busy) SQLCancel(stmt);
}

TOdbcCall::TOdbcCall(std::shared_ptr<UOdbc::TStmt> stmt, std::shared_ptr<UOdbc::TLink> link)
    : FStmt(std::move(stmt)), FLink(FStmt ? FStmt->Link : std::move(link)), FHandle(FStmt ? FStmt->Handle : nullptr) {}

std::shared_ptr<TOdbcCall> TOdbcCall::Start(std::shared_ptr<UOdbc::TStmt> stmt, TBody body, TThreadStart start,
                                            std::string* why, std::shared_ptr<UOdbc::TLink> link) {
  auto call = std::make_shared<TOdbcCall>(std::move(stmt), std::move(link));
  std::function<void()> run = [call, body = std::move(body)]() mutable {
    call->Run(body);
    body = nullptr;
    call->LetGo();
  };
  try {
    StartListed(std::move(run), start);
  } catch (const std::system_error& e) {
    if (why) *why = e.what();
    return nullptr;
  }
  return call;
}

std::shared_ptr<TOdbcCall> TOdbcCall::RunHere(std::shared_ptr<UOdbc::TStmt> stmt, const TBody& body,
                                            std::function<void()> waiting, std::shared_ptr<UOdbc::TLink> link) {
  auto call = std::make_shared<TOdbcCall>(std::move(stmt), std::move(link));
  call->FGateWaiting = std::move(waiting);
  call->Run(body);
  call->LetGo();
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
  std::shared_ptr<UOdbc::TLink> link;
  {
    std::lock_guard<std::mutex> lock(FLock);
    stmt.swap(FStmt);
    link.swap(FLink);
  }
  // The last owner of a statement given up frees it here, and of the link
  // disconnects.
  stmt.reset();
  link.reset();
  {
    std::lock_guard<std::mutex> lock(FLock);
    // Moved, not copied: once the caller may take it, this thread holds no
    // part of the error, which the caller's thread then lets go.
    FError = std::move(error);
    FEnded = true;
  }
  FChanged.notify_all();
}

void TOdbcCall::LetGo() {
  bool counted = false;
  {
    std::lock_guard<std::mutex> lock(FLock);
    counted = std::exchange(FCounted, false);
  }
  // A process that ends at once may do so now: this thread is done with the driver.
  if (counted) --Stuck;
}

short TOdbcCall::InDriver(const std::function<short()>& call) {
  UOdbc::TLink& link = *FLink;
  // A cancel of another statement of the connection being sent now is out
  // before this call starts.
  { const std::lock_guard<std::mutex> wait(link.CancelLock); }
  const UOdbc::TInDriver alone(link, [this] {
    {
      std::lock_guard<std::mutex> lock(FLock);
      if (FEnd) throw EOdbcCancelled();
    }
    if (FGateWaiting) FGateWaiting();
  });
  {
    std::lock_guard<std::mutex> lock(FLock);
    if (FEnd) throw EOdbcCancelled();
    FInDriver = true;
  }
  bool busy = false;
  try {
    std::lock_guard<std::mutex> lock(BusyLock);
    if (FHandle) Busy.push_back(FHandle);
    busy = FHandle != nullptr;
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
  bool ending = false;
  {
    // A cancel being sent is out before the call is over for its thread.
    std::lock_guard<std::mutex> send(FSendLock);
    std::lock_guard<std::mutex> lock(FLock);
    FInDriver = false;
    returned = FStuck;
    ending = FEnding;
    FStuck = false;
  }
  if (returned) link.CallReturned(ending);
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
    if (!FInDriver || FCancelling || FAbandoned || FNeverCancel || !FHandle) return;
    const TClock::time_point now = TClock::now();
    if (FCancelSent != TClock::time_point::min() && now - FCancelSent < CancelAgain) return;
    FCancelSent = now;
    FCancelling = true;
  }
  std::shared_ptr<TOdbcCall> self = shared_from_this();
  try {
    StartListed([self] {
      {
        // While this is held the call stays inside the driver, with its statement.
        std::lock_guard<std::mutex> send(self->FSendLock);
        bool inside = false;
        {
          std::lock_guard<std::mutex> lock(self->FLock);
          inside = self->FInDriver;
        }
        if (inside) {
          std::lock_guard<std::mutex> cancel(self->FLink->CancelLock);
          SQLCancel(self->FHandle);
        }
      }
      std::lock_guard<std::mutex> lock(self->FLock);
      self->FCancelling = false;
    });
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

void TOdbcCall::Abandon(bool silent) {
  std::lock_guard<std::mutex> lock(FLock);
  if (FEnded || FAbandoned) return;
  FAbandoned = true;
  FEnd = true;
  if (FInDriver) {
    FStuck = true;
    FEnding = !silent;
    FCounted = true;
    ++Stuck;
    FLink->CallStuck(FEnding);
  }
}

bool TOdbcCall::Await(const std::vector<std::shared_ptr<TOdbcCall>>& calls, const TAwait& how,
                      std::exception_ptr* raised) {
  constexpr std::chrono::milliseconds step{20};
  std::exception_ptr error;
  TClock::time_point giveUp = TClock::time_point::max();
  TClock::time_point cancelAgain = TClock::time_point::min();
  for (;;) {
    TOdbcCall* waited = nullptr;
    bool endAsked = false;
    for (const std::shared_ptr<TOdbcCall>& call : calls) {
      if (!call || call->Ended() || call->Abandoned()) continue;
      if (!waited) waited = call.get();
      endAsked = endAsked || call->EndAsked();
    }
    if (!waited) break;
    if (waited->WaitUntil(TClock::now() + step)) continue;
    const bool stop = error || (how.Stop && how.Stop());
    if (how.EndNow || stop || endAsked) {
      const TClock::time_point now = TClock::now();
      if (giveUp == TClock::time_point::max()) {
        giveUp = now + GiveUpAfter;
        // A call stopped starts nothing more: one still waiting for another
        // call to leave the driver ends at once. A close or a disconnect
        // (EndNow) lets its own call go on to the driver.
        if (stop)
          for (const std::shared_ptr<TOdbcCall>& call : calls)
            if (call && !call->Ended()) call->End();
      }
      if (now >= giveUp) {
        for (const std::shared_ptr<TOdbcCall>& call : calls)
          if (call) call->Abandon(how.Silent);
        break;
      }
      // A cancel that reached the driver before its call began is lost: sent again.
      if (now >= cancelAgain) {
        for (const std::shared_ptr<TOdbcCall>& call : calls)
          if (call && !call->Ended()) call->Cancel();
        cancelAgain = now + CancelAgain;
      }
    }
    if (error || !how.Waiting) continue;
    try {
      how.Waiting();
    } catch (...) {
      // The calls are not waited for any longer than it takes to end them.
      error = std::current_exception();
    }
  }
  if (raised) *raised = error;
  for (const std::shared_ptr<TOdbcCall>& call : calls)
    if (call && call->Abandoned()) return false;
  return true;
}

bool TOdbcCall::Abandoned() const {
  std::lock_guard<std::mutex> lock(FLock);
  return FAbandoned;
}

std::shared_ptr<TOdbcCall::TRunner> TOdbcCall::TRunner::Start() {
  auto runner = std::make_shared<TRunner>();
  try {
    StartListed([runner] { runner->Loop(); });
  } catch (const std::system_error&) {
    return nullptr;
  }
  return runner;
}

std::shared_ptr<TOdbcCall> TOdbcCall::TRunner::Run(std::shared_ptr<UOdbc::TStmt> stmt, TBody body,
                                                   std::shared_ptr<UOdbc::TLink> link) {
  auto call = std::make_shared<TOdbcCall>(std::move(stmt), std::move(link));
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
    call->LetGo();
    call.reset();
    lock.lock();
    FBusy = false;
    FRunning.reset();
    FChanged.notify_all();
  }
}
