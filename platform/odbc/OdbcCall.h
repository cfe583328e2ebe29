#pragma once
// The owners of the driver's handles and of each call made on them.
//
// A call to the driver (an execution, the fetches of rows ahead) runs on a
// thread of its own as a TOdbcCall: the object holds the thread's state, its
// error and the statement it works on, and is shared by the thread and by
// whoever waits for it. A caller that waits may give the call up: a server
// that does not answer keeps the call inside the driver, perhaps for ever,
// and nothing the call uses may be freed under it. The call then keeps its
// statement (and, through it, the connection) and whatever memory is bound to
// the statement; when it returns, if ever, its thread frees them.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "OdbcError.h"

namespace UOdbc {

// A connection's handle, shared by the connection and the statements made on
// it: whoever lets go of it last disconnects and frees it.
class TLink {
public:
  TLink(void* dbc, std::string server) : Dbc(dbc), Server(std::move(server)) {}
  ~TLink();
  TLink(const TLink&) = delete;
  TLink& operator=(const TLink&) = delete;

  void* const Dbc;
  // The server as the connection text names it, for the error of a
  // connection that serves nothing while a call given up is inside the driver.
  const std::string Server;
  // Held while a statement of the connection is cancelled, and taken by every
  // call before it goes to the driver: a driver that cancels whatever its
  // connection runs, once the statement it was asked to cancel has ended,
  // never meets a statement begun after the cancel.
  std::mutex CancelLock;
  // Taken by each call while it is inside the driver: the connection serves
  // one call at a time. A driver that lets a fetch of one statement in
  // between another statement's error and its rollback to the statement's
  // savepoint leaves the transaction broken for every statement after.
  std::mutex CallLock;
  std::condition_variable CallEnded;
  bool CallInDriver = false;

  // Waits until no call is inside the driver and marks this one inside;
  // `waiting` (when set) is called every few milliseconds meanwhile, without
  // the lock, and raises to end the wait. Once a call given up on the
  // connection is inside the driver, raises that the server does not answer:
  // that call may never return, and nothing waits for it. A call given up
  // only because its result was closed is waited for GiveUpAfter at most;
  // then this raises that the previous statement is still ending.
  void EnterDriver(const std::function<void()>& waiting);
  // Marks a call inside the driver when none is and the connection is not
  // stuck; false (nothing marked) otherwise.
  bool TryEnterDriver();
  // Whether a call is inside the driver now.
  bool Busy();
  // The call has left the driver: the statements freed meanwhile are freed
  // now, before another call goes in.
  void LeaveDriver();
  // Frees a statement handle; while a call is inside the driver, once it
  // has left (a driver that serves its connection one call at a time holds
  // the free until that call returns, which a server that does not answer
  // may never let it do).
  void FreeStatement(void* stmt);
  // Whether a call given up on the connection is still inside the driver:
  // the connection then serves nothing else.
  bool Stuck();
  // Whether a call given up without a cancel (its result closed) is still
  // inside the driver: the server may only be slow, and the connection is
  // not known to be lost.
  bool Ending();
  void CallStuck(bool ending);
  void CallReturned(bool ending);

private:
  std::mutex FLock;
  int FStuck = 0;
  int FEnding = 0;
  std::vector<void*> FDeferred; // under CallLock
};

// The link's one call inside the driver, for as long as the object lives:
// taken as EnterDriver takes it.
class TInDriver {
public:
  TInDriver(TLink& link, const std::function<void()>& waiting) : FLink(link) { FLink.EnterDriver(waiting); }
  ~TInDriver() { FLink.LeaveDriver(); }
  TInDriver(const TInDriver&) = delete;
  TInDriver& operator=(const TInDriver&) = delete;

private:
  TLink& FLink;
};

// A statement's handle, shared by its query and the calls on it, with the
// memory the driver writes into (bound buffers) once its query has let go of
// it while a call was still inside the driver.
class TStmt {
public:
  TStmt(std::shared_ptr<TLink> link, void* handle) : Link(std::move(link)), Handle(handle) {}
  ~TStmt();
  TStmt(const TStmt&) = delete;
  TStmt& operator=(const TStmt&) = delete;

  const std::shared_ptr<TLink> Link;
  void* const Handle;
  std::vector<std::shared_ptr<void>> Kept;
};

// Keeps a value alive as long as the statement: memory bound to it.
template <typename T> void Keep(TStmt& stmt, T&& value) {
  stmt.Kept.push_back(std::make_shared<std::decay_t<T>>(std::forward<T>(value)));
}

} // namespace UOdbc

class TOdbcCall : public std::enable_shared_from_this<TOdbcCall> {
public:
  using TBody = std::function<void(TOdbcCall&)>;
  using TThreadStart = std::thread (*)(std::function<void()> body);
  using TClock = std::chrono::steady_clock;
  // How long a cancelled call may stay inside the driver before it is given
  // up: a server that answers ends a cancelled statement within a second;
  // one that does not (stopped, or its network gone) may hold it for ever.
  static constexpr std::chrono::seconds GiveUpAfter{3};
  // How often a call is cancelled again while it has not ended: a cancel
  // that reaches the driver before the call has begun is lost. Not at once:
  // a second cancel that comes while the driver ends the first one's
  // statement (a rollback to the statement's savepoint) ends that instead,
  // and leaves the connection's transaction broken.
  static constexpr std::chrono::milliseconds CancelAgain{1000};

  // Starts body on a thread of its own (made by start when given); nullptr
  // when no thread could be started, with the system's reason in why. A call
  // without a statement works on the link's connection itself (a statement
  // allocated, a transaction ended); nothing cancels it.
  static std::shared_ptr<TOdbcCall> Start(std::shared_ptr<UOdbc::TStmt> stmt, TBody body,
                                          TThreadStart start = nullptr, std::string* why = nullptr,
                                          std::shared_ptr<UOdbc::TLink> link = nullptr);
  // Runs body on the caller's thread: a caller that waits anyway. `waiting`
  // is called while the call waits for another call to leave the driver,
  // and raises to end that wait.
  static std::shared_ptr<TOdbcCall> RunHere(std::shared_ptr<UOdbc::TStmt> stmt, const TBody& body,
                                            std::function<void()> waiting = nullptr,
                                            std::shared_ptr<UOdbc::TLink> link = nullptr);

  explicit TOdbcCall(std::shared_ptr<UOdbc::TStmt> stmt, std::shared_ptr<UOdbc::TLink> link = nullptr);
  TOdbcCall(const TOdbcCall&) = delete;
  TOdbcCall& operator=(const TOdbcCall&) = delete;

  // For the body: the statement's handle (nullptr for a call on the
  // connection itself) and its connection's link, valid while the body runs.
  void* Handle() const { return FHandle; }
  UOdbc::TLink& Link() const { return *FLink; }
  // For the body: makes a driver call on the statement that the server may
  // work on. Raises EOdbcCancelled, without calling, once the call is ended.
  short InDriver(const std::function<short()>& call);

  bool Ended() const;
  // Waits until the call has ended or the time has come; true when it ended.
  bool WaitUntil(TClock::time_point until) const;
  // The error the body raised, once it has ended, handed to the caller: the
  // caller's thread, which reads it, is then the one that lets it go, never
  // the runner's thread that ends the call after it.
  std::exception_ptr TakeError();

  // Asks the driver to end what the call does inside it now (SQLCancel),
  // from a thread of its own: a driver may hold a cancel until the call has
  // ended. Nothing is sent while the call is not inside the driver; called
  // again, the cancel is sent again once CancelAgain has passed (one that
  // reaches the driver before the call does is lost).
  void Cancel();
  // Cancel sends nothing to the driver from now on: for a call whose
  // statement is not executing (a fetch), which some drivers take a cancel
  // of for a close of its cursor made at once beside the fetch.
  void NeverCancel();
  // No further driver call starts, and the one inside is cancelled.
  void End();
  bool EndAsked() const;
  // Gives the call up: the caller goes on without waiting for it. Its thread
  // keeps the statement and frees it when the call returns. `silent`: the
  // server did not end it in time, and the connection serves nothing until
  // it returns; otherwise it was given up only because nobody wants what it
  // brings (its result closed), and the connection's next call waits for it
  // a while.
  void Abandon(bool silent = true);
  bool Abandoned() const;
  // Calls of the process given up while inside the driver whose threads have
  // not let go of the driver yet (freed what they kept, and disconnected as
  // the link's last owner).
  static int StuckCalls();
  // For a process about to end normally: waits up to bound for every thread
  // of this layer to be done, and joins those that are. False when one is
  // still running (inside the driver): the process must then end without
  // its exit handlers (std::_Exit), which that thread could meet.
  static bool JoinThreads(std::chrono::milliseconds bound);

  // How a caller waits for calls (TOdbcCall::Await).
  struct TAwait {
    // Called every few milliseconds; a raise ends the wait as Stop does.
    std::function<void()> Waiting;
    // Whether the caller now wants the calls ended.
    std::function<bool()> Stop;
    // The calls are ended from the start (a close, a disconnect).
    bool EndNow = false;
    // See Abandon.
    bool Silent = true;
  };
  // The one wait of a caller for calls on its connection: until each has
  // ended, calling Waiting. Once the calls are to end (EndNow, Stop, a raise
  // from Waiting, or End called on one by another), each is cancelled, again
  // every CancelAgain, and those that have not left the driver GiveUpAfter
  // after the first cancel are given up. False when one was given up; what
  // Waiting raised, in raised (which must then be given).
  static bool Await(const std::vector<std::shared_ptr<TOdbcCall>>& calls, const TAwait& how,
                    std::exception_ptr* raised = nullptr);

  // Called on the call's thread once a driver call has left the driver,
  // before its caller hears of its end: a test holds a call there.
  using TCallEnded = void (*)();
  static void SetCallEnded(TCallEnded ended);
  // Cancels every call of the process that is inside the driver now, from
  // any thread (a stop signal).
  static void CancelAllInDriver();

  // A thread that makes the calls of one caller one after another (a
  // script of many statements, the fetches of a long read) instead of a
  // thread each. A call given up keeps its runner: the caller takes another.
  class TRunner {
  public:
    // nullptr when no thread could be started.
    static std::shared_ptr<TRunner> Start();
    // The call of body on stmt (or, without one, on link), begun on the
    // runner's thread; nullptr when the runner is still in a call given up.
    std::shared_ptr<TOdbcCall> Run(std::shared_ptr<UOdbc::TStmt> stmt, TBody body,
                                   std::shared_ptr<UOdbc::TLink> link = nullptr);
    // The thread ends once its call has.
    void Quit();

  private:
    void Loop();
    std::mutex FLock;
    std::condition_variable FChanged;
    std::shared_ptr<TOdbcCall> FCall;    // the call handed over, not yet taken
    std::shared_ptr<TOdbcCall> FRunning; // the call the thread makes
    TBody FBody;
    bool FBusy = false;
    bool FQuit = false;
  };

private:
  void Run(const TBody& body);
  // After Run, once the thread has let go of the body too: a call given up
  // stops counting as stuck.
  void LetGo();

  std::shared_ptr<UOdbc::TStmt> FStmt; // dropped by the thread at the end
  std::shared_ptr<UOdbc::TLink> FLink; // likewise
  void* const FHandle;
  std::function<void()> FGateWaiting;
  mutable std::mutex FLock;
  mutable std::condition_variable FChanged;
  bool FEnded = false;
  bool FInDriver = false;
  bool FEnd = false;
  bool FAbandoned = false;
  bool FStuck = false;      // given up while inside the driver, not returned
  bool FEnding = false;     // ... given up without the server being silent
  bool FCounted = false;    // counted in StuckCalls until the thread lets go
  bool FCancelling = false; // a cancel thread is under way
  bool FNeverCancel = false;
  TClock::time_point FCancelSent = TClock::time_point::min();
  std::exception_ptr FError;
  // Held by a cancel being sent: the call leaves the driver for good only
  // after it, so that no cancel meets the statement's next call.
  std::mutex FSendLock;
};
