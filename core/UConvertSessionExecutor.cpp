#include "UConvertSessionExecutor.h"

#include <algorithm>

#include "UConvertSession.h"
#include "UDataReader.h"
#include "USourceOptions.h"
#include "UCoreHooks.h"
#include "UException.h"
#include "UFileIO.h"
#include "UFileUtil.h"
#include "UFileWriter.h"
#include "UFormatSettings.h"
#include "ULog.h"
#include "UOutputer.h"
#include "URttiUtil.h"
#include "UStringUtil.h"
#include "USystemUtil.h"
#include "UTempFiles.h"

TConvertSessionExecutor::TConvertSessionExecutor() : FConverter(std::make_unique<TGridDataConverter>()) {}
TConvertSessionExecutor::~TConvertSessionExecutor() = default;

void TConvertSessionExecutor::SetSession(TTaskSession* session) {
  TSessionExecutor::SetSession(session);
  FConvertSession = TRttiUtil::Cast<TConvertSession>(session);
  FConverter->SetConvertItem(FConvertSession ? &FConvertSession->ConvertItem() : nullptr);
}

bool TConvertSessionExecutor::Execute() {
  DumpSession();
  bool result = false;
  try {
    FItemCount = FConvertSession->GetItemCount();
    StartBatchOutputer();
    BindOutputer();
    Convert();
    result = true;
  } catch (const std::exception& e) {
    if (FOutputer) FOutputer->SafeOutput(e.what());
    TLog::LogInHandler(TLog::Global(), 3, std::string("In TConvertSessionExecutor.Execute, ") + e.what());
  }
  // The window program goes on after a run: its later files are again
  // those a stop keeps as they were.
  if (TCoreHooks::CallIsGUI()) UFileIO::ExpectLastReplace(false);
  TCoreHooks::CallReportIfErrors("Convert Has Exception.");
  return result;
}

void TConvertSessionExecutor::Stop() {
  FStopped = true;
  FConverter->Stop();
  // Also before the record loop reads: an item being configured (its sample,
  // its count) waits for the same source.
  if (TDataReader* reader = SourceReader()) reader->Cancel();
  if (FOutputer) FOutputer->Output("Stopped");
}

TDataReader* TConvertSessionExecutor::SourceReader() {
  if (!FConvertSession) return nullptr;
  return &FConvertSession->SourceSetOptions().SourceOptions().OriginReader();
}

void TConvertSessionExecutor::StartBatchOutputer() {
  if (!FBatchOutputer) return;
  FBatchOutputer->ResetBatch();
  FBatchOutputer->SetBatchItemCount(FItemCount);
}

void TConvertSessionExecutor::BindOutputer() {
  auto* outputer = dynamic_cast<TConvertOutputer*>(FOutputer);
  if (!outputer) throw Exception("The outputer of a conversion must be a conversion outputer.");
  outputer->SetStatus(&FConverter->Status());
  outputer->Init();
}

void TConvertSessionExecutor::OutputMessage(const std::string& text) {
  FOutputer->Output(text);
  TLog::Global().Debug(text);
}

void TConvertSessionExecutor::Convert() {
  FTotalRecords = 0;
  TRunTally tally;
  TConvertItem& item = FConvertSession->ConvertItem();
  item.SharedDestinationReady = false;
  item.SharedDestinationOpen = false;
  OutputMessage("Start Convert");
  {
    // The source's statements of this run, from the first item's
    // configuration to the last item's rows, are the ones Stop cancels.
    TDataReader* reader = SourceReader();
    struct TInRun {
      TDataReader* Reader;
      ~TInRun() {
        if (Reader) Reader->SetInRun(false);
      }
    } inRun{reader};
    if (reader) reader->SetInRun(true);
    try {
      UFileIO::ExpectLastReplace(false);
      for (int i = 0; i < FItemCount && !FStopped; ++i) {
        ++tally.Attempted;
        // The last item's file, or the run's shared one after it, is the
        // last the run replaces: a stop after its rename keeps nothing.
        if (i == FItemCount - 1) UFileIO::ExpectLastReplace(true);
        ConvertOne(i, tally);
      }
    } catch (...) {
      // What the finished items left for the end of the run still reaches its file.
      CloseSharedDestination(tally);
      DropUntouchedBackup();
      throw;
    }
  }
  CloseSharedDestination(tally);
  DropUntouchedBackup();
  FStopped = false;
  OutputMessage("Total Convert Records: " + IntToStr(FTotalRecords));
  OutputMessage("End Convert");
  if (FItemCount > 1) OutputTotals(tally);
  if (FBatchOutputer) FBatchOutputer->SetBatchTotal(FTotalRecords);
  FConvertSession->SourceSetOptions().SetConvertedItems(tally.Succeeded);
}

std::string TConvertSessionExecutor::CurrentSourceName() {
  try {
    return FConvertSession->SourceSetOptions().SourceOptions().GetSourceName();
  } catch (const std::exception& e) {
    TLog::Global().Debug(std::string("The source name cannot be told: ") + e.what());
    return std::string();
  }
}

void TConvertSessionExecutor::ConvertOne(int i, TRunTally& tally) {
  // The name is read after ConfigOne, also when it failed.
  try {
    FConvertSession->ConfigOne(i);
  } catch (const std::exception& e) {
    const std::string failedName = CurrentSourceName();
    const std::string shown = failedName.empty() ? "Item on index: " + IntToStr(i) : failedName;
    if (FStopped) {
      ReportStoppedBeforeRows(e.what(), shown, tally);
      return;
    }
    ReportItemError(e.what(), "ConvertSession.ConfigOne(" + IntToStr(i) + ")");
    tally.Failed.push_back(shown);
    return;
  }
  const std::string name = CurrentSourceName();
  if (FStopped) {
    // Stopped while the item was configured: its rows are not read.
    ReportStoppedBeforeRows("Stopped before the rows were read", name, tally);
    return;
  }
  const TConvertItem& item = FConvertSession->ConvertItem();
  const bool shared = item.DestOptions && (item.DestOptions->Shared || item.DestOptions->WrittenAtRunEnd);
  // A file of this item alone is written, or left as it was, once the item
  // ends; a shared one once the run ends (see Convert).
  struct TItemEnd {
    TConvertSessionExecutor& Executor;
    bool Shared;
    ~TItemEnd() {
      if (!Shared) Executor.DropUntouchedBackup();
    }
  } itemEnd{*this, shared};
  if (FConvertSession->NeedConvertItem()) {
    try {
      FConverter->Execute();
    } catch (const std::exception& e) {
      const std::string step = FConverter->StepName().empty() ? std::string(e.what()) : FConverter->StepName();
      TLog::LogInHandler(TLog::Global(), 0,
                         "MaybeExceptReason: " + step + " , DataIndex: " + IntToStr(FConverter->RecordsLooped()) + ". ");
      tally.Failed.push_back(name);
      if (FConverter->IsStopped()) {
        // Stopped while its source was still reading (a statement cancelled
        // on the server): the item never reached its end, so its file was
        // not written and keeps what it held.
        TLog::Global().Debug(std::string("Stopped: ") + e.what());
        FConverter->Status().Converted = 0;
        ReportStoppedWrite(false, shared);
        ReportItemResult(TItemResult::Partly, true);
        return;
      }
      ReportItemError(e.what(), "GridDataConverter.Execute");
      return;
    }
  }
  try {
    FConvertSession->AfterConvertOne(i);
  } catch (const std::exception& e) {
    TLog::LogInHandler(TLog::Global(), 0, "ConvertSession.AfterConvertOne(" + IntToStr(i) + "): " + e.what());
  }
  if (FConverter->DestinationFailed()) {
    // The records never reached their file.
    ReportItemError(FConverter->DestinationError(), "GridDataConverter.EndConvert");
    tally.Failed.push_back(name);
    return;
  }
  FTotalRecords += FConverter->Status().Converted;
  if (shared) tally.Shared.push_back({name, FConvertSession->GetSourceItemName()});
  if (FConverter->IsStopped() || FConverter->Status().Errors > 0) {
    tally.Failed.push_back(name);
    // A stopped item's file holds the records before the Stop: the user is
    // told how many, and where the file it replaced went.
    if (FConverter->IsStopped()) ReportStoppedWrite(true, shared);
    ReportItemResult(TItemResult::Partly, FConverter->IsStopped());
  } else {
    tally.Succeeded.push_back(name);
    ReportItemResult(TItemResult::Success);
  }
}

void TConvertSessionExecutor::ReportStoppedBeforeRows(const std::string& reason, const std::string& name,
                                                      TRunTally& tally) {
  // As a Stop during the rows: the item ends "Partly", with nothing converted.
  TLog::Global().Debug("Stopped: " + reason);
  tally.Failed.push_back(name);
  FConverter->Status().Converted = 0;
  OutputMessage("Stopped before the item's records were read: nothing of it was written.");
  ReportItemResult(TItemResult::Partly, true);
}

void TConvertSessionExecutor::ReportStoppedWrite(bool written, bool shared) {
  const auto* writer = dynamic_cast<const TFileWriter*>(FConvertSession->ConvertItem().Writer);
  if (!writer || writer->ActualFileName.empty()) {
    if (!written) OutputMessage("Stopped before the item's records were written: nothing of it was written.");
    return;
  }
  const std::string file = "\"" + writer->ActualFileName + "\"";
  if (!written) {
    OutputMessage("Stopped: nothing was written to " + file +
                  (UFileUtil::FileExists(writer->ActualFileName) ? ", which is left as it was." : "."));
    return;
  }
  // A destination the run writes when it ends (many tables into one
  // workbook) holds them once the run has written it. A destination the
  // items share holds the records of the items before too: those of the run.
  const int records = shared ? FTotalRecords : FConverter->Status().Converted;
  OutputMessage("Stopped: " + file + " holds the " + IntToStr(records) +
                " records converted before the Stop" +
                (writer->BackupName.empty() ? "." : "; the previous file is \"" + writer->BackupName + "\"."));
}

void TConvertSessionExecutor::DropUntouchedBackup() noexcept {
  const auto* writer = FConvertSession ? dynamic_cast<const TFileWriter*>(FConvertSession->ConvertItem().Writer) : nullptr;
  if (!writer || writer->BackupName.empty()) return;
  // The backup was made as a second name of the file the run would replace:
  // a run that never replaced it leaves no second name of it behind.
  if (UFileIO::RemoveBackupOfUntouched(writer->ActualFileName, writer->BackupName))
    TLog::LogInHandler(TLog::Global(), 0, "The file was left as it was; its backup is removed: " + writer->BackupName);
}

void TConvertSessionExecutor::OutputTotals(const TRunTally& tally) {
  const std::string word = GetSetItemsWord(FConvertSession->ConvertTypeOptions().SourceType);
  const int f = static_cast<int>(tally.Failed.size());
  OutputMessage("Total " + IntToStr(FItemCount) + " " + word);
  OutputMessage("Converted " + IntToStr(tally.Attempted) + " " + word);
  OutputMessage("Succeeded " + IntToStr(tally.Attempted - f) + " " + word);
  OutputMessage("Failed (partly) " + IntToStr(f) + " " + word);
  if (f > 0) {
    OutputMessage("Failed (partly) " + word + ":");
    for (const std::string& n : tally.Failed) OutputMessage(n);
  }
}

void TConvertSessionExecutor::CloseSharedDestination(TRunTally& tally) {
  std::string error;
  try {
    FConverter->CloseSharedDestination();
  } catch (const std::exception& e) {
    error = e.what();
  }
  // A destination set that writes its items' work when the run ends (many
  // tables into one workbook) is ended also after a failed or stopped item.
  try {
    FConvertSession->DestSetOptions().EndRun([this](const std::string& text) { FConverter->WriterNotice(text); },
                                             !tally.Failed.empty());
  } catch (const std::exception& e) {
    if (error.empty()) error = e.what();
  }
  if (!error.empty()) {
    ReportItemError(error, "GridDataConverter.EndConvert");
    for (const TItemRun& run : tally.Shared) {
      auto it = std::find(tally.Succeeded.begin(), tally.Succeeded.end(), run.Name);
      if (it != tally.Succeeded.end()) tally.Succeeded.erase(it);
      if (std::find(tally.Failed.begin(), tally.Failed.end(), run.Name) == tally.Failed.end())
        tally.Failed.push_back(run.Name);
      if (FBatchOutputer) {
        FBatchOutputer->LocateItem(run.LocateName);
        FBatchOutputer->SetItemResult(TItemResult::Failed);
      }
    }
    FTotalRecords = 0;
  }
}

void TConvertSessionExecutor::ReportItemError(const std::string& error, const std::string& step) {
  // A source that went away (its server's connection lost) is no fault of
  // the program: the run's message names the server, and no error report opens.
  TDataReader* reader = SourceReader();
  const bool lost = reader && reader->SourceLost();
  const std::string message = lost ? reader->SourceLostText(error) : error;
  FOutputer->SafeOutput("Convert Failed");
  FOutputer->SafeOutput("ConvertSessionExecutor.Convert " + step + " Exception");
  FOutputer->SafeOutput(message);
  if (UStringUtil::Trim(message) == "I/O error 32")
    FOutputer->SafeOutput("Please close data file if it is opened in other application.");
  try {
    ReportItemResult(TItemResult::Failed);
  } catch (const std::exception& e) {
    TLog::LogInHandler(TLog::Global(), 0, std::string("Cannot show the item result: ") + e.what());
  }
  TLog::LogInHandler(TLog::Global(), lost ? 2 : 3, "In " + step + ", " + message);
}

void TConvertSessionExecutor::ReportItemResult(TItemResult result, bool stopped) {
  if (!FBatchOutputer) return;
  FBatchOutputer->LocateItem(FConvertSession->GetSourceItemName());
  if (stopped) FBatchOutputer->SetItemStopped();
  FBatchOutputer->SetItemResult(result);
  if (result != TItemResult::Failed) FBatchOutputer->SetItemRecords(FConverter->Status().Converted);
  FBatchOutputer->SetItemDestName(FConvertSession->GetDestItemName());
}

void TConvertSessionExecutor::DumpSession() {
  if (!TCoreHooks::CallIsGUI() || !FConvertSession) return;
  TLogger& log = TLog::Global();
  std::string path;
  try {
    path = USystemUtil::GetAppDataSubFolder(USystemUtil::AppFolderName) + "recent." + FConvertSession->DefaultExt();
  } catch (const std::exception& e) {
    log.Debug(std::string("Cannot create template session file: ") + e.what());
    return;
  }
  const std::string error = UFileUtil::TryCreateFile(path);
  if (!error.empty()) {
    log.Debug("Cannot create template session file \"" + path + "\": " + error);
    return;
  }
  try {
    FConvertSession->SaveOptions(path);
    log.Debug(UFileUtil::LoadStringFromFile(path));
  } catch (const std::exception& e) {
    log.Debug(std::string("Cannot dump session file: ") + e.what());
  }
}
