#pragma once
#include <string>

class TConvertStatus;

// A sink of run messages: the progress page in the GUI, a log file on the command line.
class TOutputer {
public:
  virtual ~TOutputer() = default;
  virtual void Init() = 0;
  virtual void Clear() {}
  // Appends the text as one time-stamped line to the log file, when one is set.
  virtual void Output(const std::string& text);
  // Output from inside an error handler: a failing write goes to standard error
  // instead of replacing the error being reported.
  void SafeOutput(const std::string& text) noexcept;
  void SetLogFile(const std::string& fileName) { FLogFile = fileName; }
  const std::string& LogFile() const { return FLogFile; }

private:
  std::string FLogFile;
};

// An outputer bound to the run status of each item.
class TConvertOutputer : public TOutputer {
public:
  void Init() override;
  virtual void DoError(TConvertStatus& status) = 0;
  virtual void DoNotify(TConvertStatus& status) = 0;
  virtual void DoStart(TConvertStatus& status) = 0;
  virtual void DoEnd(TConvertStatus& status) = 0;
  virtual void DoProgress(TConvertStatus& status) = 0;
  void SetStatus(TConvertStatus* status) { FStatus = status; }
  TConvertStatus* Status() const { return FStatus; }

private:
  TConvertStatus* FStatus = nullptr;
};

// The outputer of runs without a window.
class TLogConvertOutputer : public TConvertOutputer {
public:
  void DoError(TConvertStatus& status) override;
  void DoNotify(TConvertStatus& status) override;
  void DoStart(TConvertStatus&) override {}
  void DoEnd(TConvertStatus& status) override;
  void DoProgress(TConvertStatus&) override {}
};

// What one item of a run came to. The outcome is decided by this value; the
// text is only what the result list and the log show.
enum class TItemResult { Success, Partly, Failed };
// "Success", "Partly" or "Failed".
const char* ItemResultText(TItemResult result);

// The per-item result list of the GUI.
class TBatchOutputer {
public:
  virtual ~TBatchOutputer() = default;
  virtual void LocateItem(const std::string& sourceItemName) = 0;
  virtual void SetItemResult(TItemResult result) = 0;
  // Before its result: the run was stopped in the located item, which did
  // not run to its end.
  virtual void SetItemStopped() {}
  virtual void SetItemRecords(int count) = 0;
  virtual void SetItemDestName(const std::string& name) = 0;
  virtual void ResetBatch() = 0;
  virtual void SetBatchItemCount(int count) = 0;
  virtual void SetBatchTotal(int count) = 0;
  virtual void ShowBatchNotice(const std::string& text) = 0;
};
