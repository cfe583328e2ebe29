#pragma once
#include <stdexcept>
#include <string>

#include "UIterativeConverter.h"

class TConvertItem;
class TDataReader;
class TDataWriter;
class TBadFileCreator;

// Moves every record of one item column by column from the reader to the writer,
// counting and storing the records that fail.
class TGridDataConverter : public TIterativeConverter {
public:
  void SetConvertItem(TConvertItem* item) { FConvertItem = item; }
  TConvertItem* ConvertItem() const { return FConvertItem; }
  // Set when the destination could not be closed at the end of the item: the
  // file is not what the run claims, so the item must not count as converted.
  bool DestinationFailed() const { return FDestinationFailed; }
  const std::string& DestinationError() const { return FDestinationError; }
  // Closes a destination shared by several items once, after the last item that
  // ran; raises when the close fails.
  void CloseSharedDestination();
  // A notice of a writer: to the log and to the run's output.
  void WriterNotice(const std::string& text);

protected:
  void Init() override;
  void StartConvert() override;
  void EndConvert() override;
  void Finish() override;
  void StopReading() override;
  bool HasNext() override;
  void Next() override;
  void ConvertOneRecord() override;
  bool SkipIndexCheck() override;
  void CalcTotalRows() override;
  int GetCurrentIndex() override;

private:
  void ReportStepError(const std::string& stepText, const std::string& message);
  void ReportSetValueError(int i, const std::string& value, const std::exception& e);
  void ReportRecordError(const std::string& message);
  bool SharedDestination() const;
  // The writer's notices go to this item's run output.
  void BindWriterNotices(TDataWriter& writer);

  TConvertItem* FConvertItem = nullptr;
  int FColumnCount = 0;
  TDataReader* FReader = nullptr;
  TDataWriter* FWriter = nullptr;
  TBadFileCreator* FBadFileCreator = nullptr;
  bool FReaderOpened = false;
  bool FReading = false; // from the reader's Open to its Close
  bool FBadFileBound = false;
  bool FDestinationFailed = false;
  std::string FDestinationError;
};
