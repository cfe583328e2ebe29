#include "UQueryRowSource.h"

#include <exception>

#include "UDBQuery.h"
#include "ULog.h"

TQueryRowSource::TQueryRowSource(TDBQuery& query) : FQuery(query) {}

void TQueryRowSource::Open() {
  FQuery.Close();
  FQuery.Open();
}

void TQueryRowSource::Close() { FQuery.Close(); }

int TQueryRowSource::ColumnCount() const { return FQuery.Active() ? FQuery.FieldCount() : 0; }

std::string TQueryRowSource::ColumnName(int col) const { return FQuery.FieldName(col); }

long TQueryRowSource::RecordCount() {
  if (!FQuery.QueryRecCount) return -1;
  try {
    return FQuery.RecordCount();
  } catch (const std::exception& e) {
    FCountError = e.what();
    FQuery.QueryRecCount = false;
    TLog::Global().Debug("record count failed: " + FCountError);
    return -1;
  }
}

int TQueryRowSource::Fetch(int max, std::vector<TUIRow>& rows) {
  int n = 0;
  const int columns = FQuery.FieldCount();
  for (; n < max && FQuery.Active() && !FQuery.Eof(); ++n) {
    TUIRow row;
    row.reserve(static_cast<std::size_t>(columns));
    for (int i = 0; i < columns; ++i) row.emplace_back(FQuery.FieldText(i));
    rows.push_back(std::move(row));
    FQuery.Next();
  }
  return n;
}
