#include "UGridDataConverter.h"

#include <cstdio>

#include "UBadFileCreator.h"
#include "UConvertItem.h"
#include "UDataReader.h"
#include "UDataWriter.h"
#include "UDestOptions.h"
#include "UException.h"
#include "UFormatSettings.h"
#include "ULog.h"
#include "UStringUtil.h"
#include "UUnicode.h"

namespace {
// Events fired from an error handler: a failing listener (a log file that cannot
// be written) must not replace the error being handled.
void FireSafely(void (TConvertStatus::*fire)(), TConvertStatus& status) noexcept {
  try {
    (status.*fire)();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n(reporting failed: %s)\n", status.ErrorText.c_str(), e.what());
  } catch (...) {
    std::fprintf(stderr, "%s\n(reporting failed)\n", status.ErrorText.c_str());
  }
}
} // namespace

bool TGridDataConverter::SharedDestination() const {
  return FConvertItem->DestOptions && FConvertItem->DestOptions->Shared;
}

void TGridDataConverter::Init() {
  TLogger& log = TLog::Global();
  FReaderOpened = false;
  FBadFileBound = false;
  FDestinationFailed = false;
  FDestinationError.clear();
  FReader = nullptr;
  log.Debug("TGridDataConverter.Init ConvertItem.Prepare");
  FConvertItem->Prepare();
  log.Debug("TGridDataConverter.Init DataReader");
  FReader = FConvertItem->Reader;
  log.Debug("TGridDataConverter.Init DataWriter");
  FWriter = FConvertItem->Writer;
  if (!FWriter) throw Exception("The destination has no writer.");
  BindWriterNotices(*FWriter);
  log.Debug("TGridDataConverter.Init BadFileCreator");
  FBadFileCreator = &FConvertItem->BadFileCreator();
  ErrorsAllowed = FConvertItem->GetErrorsToAllow();
  Status().SourceDescription = FReader->GetDescription();
  Status().DestDescription = FWriter->GetDescription();
  log.Debug("TGridDataConverter.Init DataReader.Open");
  FReading = true;
  FReader->Open();
  FReaderOpened = true;
  log.Debug("TGridDataConverter.Init ConvertItem.DoAfterDataReaderOpen");
  FConvertItem->DoAfterDataReaderOpen();
  FBadFileBound = true;
  log.Debug("TGridDataConverter.Init BadFileCreator.StartCreate");
  FBadFileCreator->StartCreate();
  FColumnCount = FReader->GetColumnCount();
}

void TGridDataConverter::StartConvert() {
  TIterativeConverter::StartConvert();
  TLogger& log = TLog::Global();
  try {
    // A shared destination is opened by the first item that reaches it, so a
    // later item never writes into a destination that was not opened.
    if (!SharedDestination() || !FConvertItem->SharedDestinationOpen) {
      log.Debug("TGridDataConverter.StartConvert DataWriter.BeforeWork");
      FWriter->StopRequested = [this] { return IsStopped(); };
      struct TUnbind {
        TDataWriter& Writer;
        ~TUnbind() { Writer.StopRequested = nullptr; }
      } unbind{*FWriter};
      FWriter->BeforeWork();
      if (SharedDestination()) FConvertItem->SharedDestinationOpen = true;
    }
    log.Debug("TGridDataConverter.StartConvert DataReader.GotoIndex");
    // A source that cannot count (-1) is positioned too, so a row window over it
    // still starts at its first record.
    if (!FReader->IgnoreRecordIndex() && FReader->GetRecordCount() != 0) FReader->GotoIndex(1);
    log.Debug("TGridDataConverter.StartConvert Done");
  } catch (const std::exception& e) {
    // A Stop that ended the opening is no error of a record: the run says
    // it stopped, and what the file holds.
    if (IsStopped()) throw;
    const std::string message = e.what();
    ReportRecordError(message);
    throw Exception(message);
  }
}

void TGridDataConverter::EndConvert() {
  TLogger& log = TLog::Global();
  try {
    // Shared destinations are closed by the executor after the last item that ran.
    if (!SharedDestination()) {
      log.Debug("TGridDataConverter.EndConvert DataWriter.AfterWork");
      FWriter->AfterWork();
    }
    log.Debug("TGridDataConverter.EndConvert Done");
  } catch (const std::exception& e) {
    FDestinationFailed = true;
    FDestinationError = e.what();
    ReportRecordError(FDestinationError);
    return;
  }
  if (FBadFileCreator->HasRows()) ReportRecordError("Please see the Bad File: " + FBadFileCreator->Path() + ".");
  TIterativeConverter::EndConvert();
}

void TGridDataConverter::CloseSharedDestination() {
  if (!FConvertItem || !FConvertItem->SharedDestinationOpen) return;
  FConvertItem->SharedDestinationOpen = false;
  TLog::Global().Debug("TGridDataConverter.EndConvert DataWriter.AfterWork");
  TDataWriter& writer = *FConvertItem->Writer;
  BindWriterNotices(writer);
  struct TUnbind {
    TDataWriter& Writer;
    ~TUnbind() { Writer.OnNotify = nullptr; }
  } unbind{writer};
  writer.AfterWork();
}

void TGridDataConverter::BindWriterNotices(TDataWriter& writer) {
  writer.OnNotify = [this](const std::string& text) { WriterNotice(text); };
}

void TGridDataConverter::WriterNotice(const std::string& text) {
  TLog::Global().Info(text);
  Status().NotifyText = text;
  Status().DoNotify();
}

void TGridDataConverter::Finish() {
  // The writer may outlive this converter (a destination shared by items).
  if (FWriter) FWriter->OnNotify = nullptr;
  // Only what this item opened is closed.
  if (FBadFileBound) FBadFileCreator->Finish();
  FReading = false;
  if (FReaderOpened) {
    FReaderOpened = false;
    FReader->Close();
  }
}

void TGridDataConverter::StopReading() {
  if (FReading) FReader->Cancel();
}

bool TGridDataConverter::HasNext() { return FReader->HasNext(); }
void TGridDataConverter::Next() { FReader->Next(); }
bool TGridDataConverter::SkipIndexCheck() { return FReader->IgnoreRecordIndex() || Status().Total == -1; }

void TGridDataConverter::CalcTotalRows() {
  Status().Total = FReader->GetRecordCount();
  TLog::Global().Debug("CalcTotalRows: " + IntToStr(Status().Total));
}

int TGridDataConverter::GetCurrentIndex() { return FReader->GetRecordIndex(); }

void TGridDataConverter::ConvertOneRecord() {
  // A record given up is discarded by the writer before its error is
  // reported: the values set before the failing one never reach the
  // destination, whatever the report does.
  FWriter->BeginRecord();
  int i = 0;
  try {
    for (; i < FColumnCount; ++i) {
      // A number the reader holds goes over as it is, when the writer takes it
      // so: no text is made of it only to be parsed back.
      double number;
      bool integer;
      bool sent = false;
      try {
        sent = FReader->NumberValue(i, number, integer) && FWriter->SetNumber(i, number, integer);
      } catch (const EDestinationBroken&) {
        throw;
      } catch (const std::exception& e) {
        FWriter->DiscardRecord();
        ReportSetValueError(i, FReader->FilteredValue(i), e);
        return;
      }
      if (sent) continue;
      const std::string* value;
      try {
        value = &FReader->FilteredValue(i);
      } catch (const std::exception& e) {
        FWriter->DiscardRecord();
        TLog::LogInHandler(TLog::Global(), 0,
                           "TGridDataConverter.ConvertOneRecord DataReader.FilteredValue(" + IntToStr(i) + ")");
        ++Status().Errors;
        ReportStepError("Read Data Error, at: " + FReader->GetPosition(), e.what());
        return;
      }
      try {
        FWriter->SetValue(i, *value);
      } catch (const EDestinationBroken&) {
        throw;
      } catch (const std::exception& e) {
        FWriter->DiscardRecord();
        ReportSetValueError(i, *value, e);
        return;
      }
    }
    FWriter->Write();
  } catch (const EDestinationBroken&) {
    // Not the record's fault: the item ends here, the record with it.
    FWriter->DiscardRecord();
    throw;
  } catch (const std::exception& e) {
    FWriter->DiscardRecord();
    const int errors = Status().Errors;
    if (errors < 20)
      TLog::LogInHandler(TLog::Global(), 0,
                         "TGridDataConverter.ConvertOneRecord DataWriter.Write " + FReader->GetPosition() + ": " + e.what());
    else if (errors == 20)
      TLog::LogInHandler(TLog::Global(), 0, "TGridDataConverter.ConvertOneRecord DataWriter.Write Error Count>20");
    ++Status().Errors;
    std::string text = "Write Data Error, at: " + FReader->GetPosition() + "\r\n";
    for (int c = 0; c < FColumnCount; ++c) {
      const std::string raw = UStringUtil::Trim(FReader->GetValue(c));
      text += "Col: " + IntToStr(c) + "  Value: " + raw + "  Length: " + IntToStr(static_cast<int64_t>(UUnicode::Utf16Length(raw))) + "\r\n";
    }
    FBadFileCreator->WriteBadRow();
    ReportStepError(text, e.what());
  }
}

void TGridDataConverter::ReportSetValueError(int i, const std::string& value, const std::exception& e) {
  TLog::LogInHandler(TLog::Global(), 0, "TGridDataConverter.ConvertOneRecord DataWriter.SetValue(" + IntToStr(i) + ")");
  ++Status().Errors;
  const std::string text = "Set Value Error, at " + FReader->GetPosition() + ", Col: " + IntToStr(i) + " [" +
                           FReader->GetColumnName(i) + "]" + ", Value: " + value;
  FBadFileCreator->WriteBadRow();
  ReportStepError(text, e.what());
}

void TGridDataConverter::ReportStepError(const std::string& stepText, const std::string& message) {
  Status().ErrorText = stepText + "\r\n" + message;
  FireSafely(&TConvertStatus::DoError, Status());
  if (FLoggedErrors < 5) {
    ++FLoggedErrors;
    TLog::LogInHandler(TLog::Global(), 3, message);
  }
}

void TGridDataConverter::ReportRecordError(const std::string& message) {
  int index = 0;
  try {
    index = FReader ? GetCurrentIndex() : 0;
  } catch (const std::exception&) {
  }
  Status().ErrorText = "On record index " + IntToStr(index) + ", " + message;
  FireSafely(&TConvertStatus::DoError, Status());
  TLog::LogInHandler(TLog::Global(), 3, message);
}
