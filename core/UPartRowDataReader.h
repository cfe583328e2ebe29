#pragma once
#include "UFilterDataReader.h"

// Shows a window of the inner reader's records: rowsToLoad records from firstRecord (1-based).
class TPartRowDataReader : public TFilterDataReader {
public:
  TPartRowDataReader(TDataReader* inner, int rowsToLoad, int firstRecord)
      : TFilterDataReader(inner), FRowsToLoad(rowsToLoad), FFirstRecord(firstRecord) {}
  int GetRecordCount() override;
  void GotoIndex(int index) override { FInner->GotoIndex(index + FFirstRecord - 1); }
  int GetRecordIndex() override { return FInner->GetRecordIndex() - FFirstRecord + 1; }
  bool HasNext() override;

  int FirstRecord() const { return FFirstRecord; }
  int RowsToLoad() const { return FRowsToLoad; }

private:
  int FRowsToLoad;
  int FFirstRecord;
};
