/*
 * Loads one session, runs it through an executor and reduces the outcome to an exit code. The
 * executor reports to two sinks: the outputer made for the log file, and a local collector that
 * remembers whether an item ended in anything but success.
 */
#include "UConvertSessionCmdHandler.h"

#include "UConvertSession.h"
#include "UConvertSessionExecutor.h"
#include "UConvertSessionObjectFactory.h"
#include "UConvertTypeOptions.h"
#include "UOutputer.h"

namespace {
// Collects the items' results, which the log file alone cannot hand to the exit code.
class TResultCollector : public TBatchOutputer {
public:
  void LocateItem(const std::string&) override {}
  void SetItemResult(TItemResult result) override {
    if (result != TItemResult::Success) AnyFailed = true;
  }
  void SetItemRecords(int) override {}
  void SetItemDestName(const std::string&) override {}
  void ResetBatch() override { AnyFailed = false; }
  void SetBatchItemCount(int) override {}
  void SetBatchTotal(int) override {}
  void ShowBatchNotice(const std::string&) override {}

  bool AnyFailed = false;
};
} // namespace

TExitCode TConvertSessionCmdHandler::Run(const std::string& sessionFile, const std::string& logFile) {
  std::unique_ptr<TConvertSession> session = FFactory->LoadSession(sessionFile);
  std::unique_ptr<TConvertOutputer> outputer = FFactory->NewOutputer(sessionFile, logFile);
  std::unique_ptr<TConvertSessionExecutor> executor = FFactory->NewExecutor();
  TConvertTypeOptions::SetCurrent(session->ConvertTypeOptions());
  TResultCollector results;
  executor->SetSession(session.get());
  executor->SetOutputer(outputer.get());
  executor->SetBatchOutputer(&results);
  const bool ran = executor->Execute();
  // The executor was handed raw pointers to the outputer and the session, so it is destroyed
  // before them.
  executor.reset();
  outputer.reset();
  session.reset();
  // A failed item outranks Execute's own answer: one failed item in a completed run gives
  // ecItemFailed, not ecSuccess.
  if (results.AnyFailed) return ecItemFailed;
  return ran ? ecSuccess : ecNotRun;
}
