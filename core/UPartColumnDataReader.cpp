/*
 * Translates a selected column's position into the inner reader's column number and forwards the
 * call, or gives an empty text where there is no such column.
 */
#include "UPartColumnDataReader.h"

#include "UFormatSettings.h"

TPartColumnDataReader::TPartColumnDataReader(TDataReader* inner, const std::vector<std::string>* indexes)
    : TFilterDataReader(inner) {
  FColumns.reserve(indexes->size());
  // From "2", "x" comes {2, -1}: column 0 reads inner column 2, column 1 reads as empty.
  for (const std::string& k : *indexes) FColumns.push_back(StrToIntDef(k, -1));
}

std::string TPartColumnDataReader::GetColumnName(int i) {
  const int k = OriginColumn(i);
  return k < 0 ? std::string() : FInner->GetColumnName(k);
}

const std::string& TPartColumnDataReader::GetValue(int i) {
  const int k = OriginColumn(i);
  return k < 0 ? EmptyValue : FInner->GetValue(k);
}

const std::string& TPartColumnDataReader::FilteredValue(int i) {
  const int k = OriginColumn(i);
  return k < 0 ? EmptyValue : FInner->FilteredValue(k);
}

TDataReader* TPartColumnDataReaderAdapter::GetDataReader(TDataReader* inner, const std::vector<std::string>* indexes) {
  // The adapter keeps ownership, so a pointer returned by an earlier call dangles from here on.
  FReader = std::make_unique<TPartColumnDataReader>(inner, indexes);
  return FReader.get();
}
