#include "UPartRowDataReader.h"

int TPartRowDataReader::GetRecordCount() {
  const int inner = FInner->GetRecordCount();
  // A source that cannot count stays uncountable; the window then ends in HasNext.
  if (inner < 0) return -1;
  int count = inner - (FFirstRecord - 1);
  if (count > FRowsToLoad) count = FRowsToLoad;
  return count < 0 ? 0 : count;
}

bool TPartRowDataReader::HasNext() {
  if (!FInner->HasNext()) return false;
  // With a known count the record loop stops at the total itself; with an
  // unknown one the window must end here.
  return FInner->GetRecordCount() >= 0 || GetRecordIndex() <= FRowsToLoad;
}
