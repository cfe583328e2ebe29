#include "UIterativeConverter.h"

#include "UCoreHooks.h"
#include "UFormatSettings.h"
#include "ULog.h"

TIterativeConverter::TIterativeConverter() : FStatus(std::make_unique<TConvertStatus>()) {}

TIterativeConverter::~TIterativeConverter() { FStopped = true; }

bool TIterativeConverter::Execute() {
  // A Stop while the source opens (a long statement) holds for this run, and
  // a run that ends there has converted nothing yet.
  FStopped = false;
  FStatus->Converted = 0;
  FStatus->Errors = 0;
  try {
    Init();
    StartConvert();
    ConvertRecords();
    EndConvert();
  } catch (...) {
    Finish();
    throw;
  }
  Finish();
  return true;
}

void TIterativeConverter::StartConvert() {
  FLoggedErrors = 0;
  CalcTotalRows();
  FStatus->Start();
}

void TIterativeConverter::EndConvert() {
  if (!FStopped) FStatus->AdjustTotal();
  FStatus->Finish();
}

void TIterativeConverter::ConvertRecords() {
  FRecordsLooped = 0;
  FStepName = "HasNext";
  while (HasNext() && !ShouldStop()) {
    FStepName = "ConvertOneRecord";
    ConvertOneRecord();
    FStepName = "DoAfterConvertOneRecord";
    DoAfterConvertOneRecord();
    FStepName = "Next";
    Next();
    ++FRecordsLooped;
  }
}

bool TIterativeConverter::ShouldStop() {
  if (FStopped) return true;
  if (ErrorsAllowed > 0 && FStatus->Errors > ErrorsAllowed) {
    FStatus->NotifyText = "Maxinum error count (" + IntToStr(ErrorsAllowed) + ") exceeded. ";
    TLog::Global().Info(FStatus->NotifyText);
    FStatus->DoNotify();
    return true;
  }
  return !SkipIndexCheck() && GetCurrentIndex() > FStatus->Total;
}

void TIterativeConverter::DoAfterConvertOneRecord() {
  const int converted = GetCurrentIndex() - FStatus->Errors;
  FStatus->Converted = converted < 0 ? 0 : converted;
  FStatus->DoProgress();
  TCoreHooks::CallProcessMessages();
}
