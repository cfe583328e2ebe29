#pragma once
// The run page's controller: checks the database connection, runs the whole
// session through the session executor and routes its messages to the page.
// Everything runs on the GUI thread; the record loop lets the window process
// its events between records, so Stop is served while the run goes on.
#include <memory>

#include "UDataConvertController.h"

class TBatchOutputer;
class TConvertSession;
class TConvertSessionExecutor;
class TProgressConvertOutputer;

class TConvertSessionExecuteController : public TDataConvertController {
public:
  TConvertSessionExecuteController();
  ~TConvertSessionExecuteController() override;

  // The session to run; not owned.
  virtual void SetSession(TConvertSession* session);
  TConvertSession* Session() const { return FSession; }
  void InitUI() override;
  // CheckLogon, then Run.
  virtual void Execute();
  // Stops after the current record; the program's title tells it.
  virtual void Stop();
  // True without a database; else whether the source's (and a target's)
  // connection is good, reopened when needed.
  virtual bool CheckLogon();
  void Run();

  TConvertSessionExecutor& Executor() const { return *FExecutor; }
  TProgressConvertOutputer& Outputer() const { return *FOutputer; }

private:
  TConvertSession* FSession = nullptr;
  std::unique_ptr<TConvertSessionExecutor> FExecutor;
  std::unique_ptr<TProgressConvertOutputer> FOutputer;
};

// The run over several items: per-item results in the item grid, or a second
// progress display over the items.
class TNItemConvertSessionExecuteController : public TConvertSessionExecuteController {
public:
  TNItemConvertSessionExecuteController();
  ~TNItemConvertSessionExecuteController() override;
  void InitUI() override;
  TBatchOutputer* BatchOutputer() const { return FBatchOutputer.get(); }

private:
  std::unique_ptr<TBatchOutputer> FBatchOutputer;
};
