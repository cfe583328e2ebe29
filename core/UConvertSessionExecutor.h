#pragma once
#include <memory>
#include <string>
#include <vector>

#include "UGridDataConverter.h"
#include "UOutputer.h"

class TTaskSession;
class TConvertSession;
class TOutputer;
class TConvertOutputer;
class TBatchOutputer;

class TSessionExecutor {
public:
  virtual ~TSessionExecutor() = default;
  virtual void SetSession(TTaskSession* session) { FSession = session; }
  virtual bool Execute() = 0;
  virtual void Stop() = 0;
  void SetOutputer(TOutputer* outputer) { FOutputer = outputer; }

protected:
  TTaskSession* FSession = nullptr;
  TOutputer* FOutputer = nullptr;
};

// Runs a session item by item and reports what each item came to.
class TConvertSessionExecutor : public TSessionExecutor {
public:
  TConvertSessionExecutor();
  ~TConvertSessionExecutor() override;

  void SetSession(TTaskSession* session) override;
  bool Execute() override;
  void Stop() override;
  virtual void Convert();
  void SetBatchOutputer(TBatchOutputer* outputer) { FBatchOutputer = outputer; }

  void DumpSession();
  void OutputMessage(const std::string& text);
  void BindOutputer();
  void StartBatchOutputer();
  void ReportItemError(const std::string& message, const std::string& step);
  // stopped: the run was stopped in the item, which did not reach its end.
  void ReportItemResult(TItemResult result, bool stopped = false);

  TGridDataConverter& Converter() { return *FConverter; }
  int TotalRecords() const { return FTotalRecords; }

private:
  struct TItemRun {
    std::string Name;       // the source name, as the failed list shows it
    std::string LocateName; // the item's name in the result list
  };
  // What the items of one run came to.
  struct TRunTally {
    std::vector<std::string> Failed, Succeeded;
    std::vector<TItemRun> Shared; // items written into a shared destination
    int Attempted = 0;
  };
  // Configures, converts and reports the item at index i.
  void ConvertOne(int i, TRunTally& tally);
  // The current item's source name; empty when it cannot be told.
  std::string CurrentSourceName();
  // The session's source reader, which Stop reaches at any point of a run.
  TDataReader* SourceReader();
  void ReportStoppedBeforeRows(const std::string& reason, const std::string& name, TRunTally& tally);
  // Tells what a stopped item's file holds: the records converted before the
  // Stop (the run's, when the items share the file) and the previous file's
  // backup (written), or that it was not touched.
  void ReportStoppedWrite(bool written, bool shared);
  // Removes the backup the current item's writer made when its file was
  // never replaced: the backup is then only a second name of the same file.
  void DropUntouchedBackup() noexcept;
  void OutputTotals(const TRunTally& tally);
  // Closes a destination shared by the items of the run; when that fails, the
  // items written into it did not reach their file.
  void CloseSharedDestination(TRunTally& tally);

  bool FStopped = false;
  int FItemCount = 0;
  int FTotalRecords = 0;
  TConvertSession* FConvertSession = nullptr;
  std::unique_ptr<TGridDataConverter> FConverter;
  TBatchOutputer* FBatchOutputer = nullptr;
};
