#pragma once
#include <memory>

#include "UBadFileCreator.h"
#include "UPartRowDataReader.h"

class TSourceOptions;
class TDestOptions;
class TConvertRowsSelectOptions;
class TConvertMiscOptions;
class TDataReader;
class TDataWriter;

// One source item paired with one destination item: assembles the reader (with
// its column and row filters), the writer and the bad-row file of a run.
class TConvertItem {
public:
  TConvertItem();
  ~TConvertItem();

  bool NeedConvert();
  int GetErrorsToAllow();
  void Prepare();
  void ConfigDataReaderWithConvertRowsSelectOptions();
  void LogOptions();
  void DoAfterDataReaderOpen();
  void CheckColumnCount();

  TSourceOptions* SourceOptions = nullptr;
  TDestOptions* DestOptions = nullptr;
  TConvertRowsSelectOptions* RowsSelectOptions = nullptr;
  TConvertMiscOptions* MiscOptions = nullptr;
  bool SeveralItems = false;
  // A destination shared by several items: whether its writer was made for this
  // run and whether it is open. The executor clears both at the start of a run.
  bool SharedDestinationReady = false;
  bool SharedDestinationOpen = false;
  TDataReader* Reader = nullptr;
  TDataWriter* Writer = nullptr;
  TBadFileCreator& BadFileCreator() { return *FBadFileCreator; }

private:
  std::unique_ptr<TPartRowDataReader> FRowReader;
  std::unique_ptr<TBadFileCreator> FBadFileCreator;
};
