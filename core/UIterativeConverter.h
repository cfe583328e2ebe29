#pragma once
#include <memory>
#include <string>

#include "UConvertStatus.h"

// The template of a record-by-record run of one item.
class TIterativeConverter {
public:
  TIterativeConverter();
  virtual ~TIterativeConverter();

  // Init, StartConvert, the record loop and EndConvert; Finish runs in every case
  // and an error continues to the caller after it.
  bool Execute();
  // The run ends after its current record; a read still waiting for its
  // source is given up (StopReading).
  void Stop() {
    FStopped = true;
    StopReading();
  }
  bool IsStopped() const { return FStopped; }

  TConvertStatus& Status() { return *FStatus; }
  const std::string& StepName() const { return FStepName; }
  int RecordsLooped() const { return FRecordsLooped; }
  int ErrorsAllowed = 0; // 0 or below: no limit

protected:
  virtual void Init() {}
  virtual void StartConvert();
  virtual void EndConvert();
  virtual void Finish() {}
  virtual void StopReading() {}
  virtual bool HasNext() = 0;
  virtual void Next() = 0;
  virtual void ConvertOneRecord() = 0;
  virtual bool SkipIndexCheck() { return FStatus->Total == -1; }
  virtual void CalcTotalRows() = 0;
  virtual int GetCurrentIndex() = 0;

  void ConvertRecords();
  bool ShouldStop();
  void DoAfterConvertOneRecord();

  int FLoggedErrors = 0;

private:
  bool FStopped = false;
  std::unique_ptr<TConvertStatus> FStatus;
  int FRecordsLooped = 0;
  std::string FStepName;
};
