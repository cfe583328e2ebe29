/*
 * Joins one source and one destination for a run. The option pointers are set from outside before
 * Prepare, which readies the source, then the destination, narrows the reader to the chosen rows
 * and lets the writer study the source's structure or a sample. DoAfterDataReaderOpen then
 * connects the bad-row file to the final reader and checks that the columns fit.
 */
#include "UConvertItem.h"

#include "UConvertMiscOptions.h"
#include "UConvertRowsSelectOptions.h"
#include "UDestOptions.h"
#include "UException.h"
#include "UFileWriter.h"
#include "UFormatSettings.h"
#include "ULog.h"
#include "USourceOptions.h"

TConvertItem::TConvertItem() : FBadFileCreator(std::make_unique<TBadFileCreator>()) {}
TConvertItem::~TConvertItem() = default;

bool TConvertItem::NeedConvert() { return DestOptions->NeedConvert(); }
int TConvertItem::GetErrorsToAllow() { return MiscOptions->ErrorsToAllow; }

void TConvertItem::Prepare() {
  TLogger& log = TLog::Global();
  // Before the source is opened: its statement may run here (a table's rows
  // sampled whole within a run), and its read-ahead is laid out then.
  SourceOptions->OriginReader().SetReadAheadRows(DestOptions->ReadAheadRows());
  log.Debug("SourceOptions.PrepareConvert");
  TLog::GetLogger("cmdline").Info("SourceOptions.PrepareConvert");
  SourceOptions->PrepareConvert();
  log.Debug("SourceOptions.DataReader");
  Reader = SourceOptions->DataReader();
  // A shared destination's writer is made once per run, by the first item that
  // gets this far, whichever item that is.
  if (!DestOptions->Shared || !SharedDestinationReady) {
    log.Debug("DestOptions.PrepareConvert");
    DestOptions->PrepareConvert();
    log.Debug("DestOptions.DataWriter");
    Writer = DestOptions->Writer();
    // Set only after the writer was obtained, so an exception above leaves the next item to try
    // again. For an unshared destination it stays false, and each Prepare fetches a writer anew.
    SharedDestinationReady = DestOptions->Shared;
  }
  log.Debug("ConfigDataReaderWithConvertRowsSelectOptions");
  // Reader may be replaced here by the row window, so code that needs the final reader has to come
  // after this call.
  ConfigDataReaderWithConvertRowsSelectOptions();
  if (Writer && Writer->CanInitBySourceTableStruct()) {
    log.Debug("FDataWriter.InitBySourceTableStruct");
    Writer->InitBySourceTableStruct(SourceOptions->TableStruct());
  }
  if (Writer && SeveralItems && Writer->NeedReadSourceSample()) {
    log.Debug("FDataWriter.ReadSourceSample");
    Writer->ReadSourceSample(SourceOptions->SampleRows);
  }
  LogOptions();
}

void TConvertItem::ConfigDataReaderWithConvertRowsSelectOptions() {
  // Frees the window of the previous item. Prepare has already pointed Reader at the new source,
  // so it does not dangle.
  FRowReader.reset();
  if (!RowsSelectOptions || !RowsSelectOptions->IsPart()) return;
  const int n = Reader->GetRecordCount();
  const int skip = RowsSelectOptions->SkipRows;
  // Only a positive count is checked. With 10 rows, skipping 9 passes and leaves one row, while
  // skipping 10 throws.
  if (n > 0 && n < skip + 1)
    throw Exception("Error: Skip rows (" + IntToStr(skip) + ") >= Total rows (" + IntToStr(n) + ")");
  // The start is counted from 1, so skipping 3 rows starts at row 4. FRowReader owns the window,
  // and Reader merely points at it until the next reset.
  FRowReader = std::make_unique<TPartRowDataReader>(Reader, RowsSelectOptions->LoadRows, skip + 1);
  Reader = FRowReader.get();
}

void TConvertItem::LogOptions() {
  TLogger& log = TLog::Global();
  log.Debug(SourceOptions->GetInfo());
  log.Debug(DestOptions->GetInfo());
  if (Reader) log.Debug(Reader->GetInfo());
  if (Writer) log.Debug(Writer->GetInfo());
}

void TConvertItem::DoAfterDataReaderOpen() {
  FBadFileCreator->SetDataReader(Reader);
  auto* file = dynamic_cast<TFileWriter*>(Writer);
  // A writer of another kind makes the cast null, and the empty name also clears what an earlier
  // item may have set.
  FBadFileCreator->SetDestFileName(file ? file->ActualFileName : std::string());
  CheckColumnCount();
}

void TConvertItem::CheckColumnCount() {
  const int readCount = Reader->GetColumnCount();
  const int writeCount = Writer->GetColumnCount();
  // Spare destination columns are accepted: 4 read columns into 5 pass, 5 into 4 throw.
  if (writeCount < readCount)
    throw Exception("ReadColumnCount: " + IntToStr(readCount) + " > WriteColumnCount: " + IntToStr(writeCount) +
                    ", SourceOptions.SelectedColumnCount: " + IntToStr(SourceOptions->SelectedColumnCount()) +
                    ", SourceOptions.OriginColumnCount: " + IntToStr(SourceOptions->OriginColumnCount()) + ". ");
}
