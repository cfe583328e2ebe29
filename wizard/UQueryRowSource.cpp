#include "UQueryRowSource.h"

#include <exception>

#include "UDBQuery.h"
#include "UDBRowUpdater.h"
#include "ULog.h"

TQueryRowSource::TQueryRowSource(TDBQuery& query) : FQuery(query) {}
TQueryRowSource::~TQueryRowSource() = default;

void TQueryRowSource::Open() {
  FColumnNames.clear();
  FQuery.Close();
  FQuery.SetDescribeBase(FDictionary != nullptr);
  FQuery.Open();
  for (int i = 0; i < FQuery.FieldCount(); ++i) FColumnNames.push_back(FQuery.FieldName(i));
  if (!FDictionary || FUpdater || !FReadOnlyReason.empty()) return;
  try {
    FUpdater = std::make_unique<TDBRowUpdater>(FQuery, *FDictionary);
    FReadOnlyReason = FUpdater->ReadOnlyReason();
  } catch (const std::exception& e) {
    // The rows are still shown; they cannot be written back.
    FUpdater.reset();
    FReadOnlyReason = std::string("Read only: ") + e.what();
  }
}

bool TQueryRowSource::CanModify() const { return FUpdater && FUpdater->CanModify(); }

bool TQueryRowSource::ColumnEditable(int col) const { return FUpdater && FUpdater->FieldEditable(col); }

void TQueryRowSource::ApplyChange(TChange change, const TUIRow& old, const TUIRow& values,
                                  const std::vector<bool>& changed) {
  if (!CanModify()) {
    TUIRowSource::ApplyChange(change, old, values, changed);
    return;
  }
  std::vector<TDBRowUpdater::TValue> written;
  for (const std::string& value : values) {
    if (value.empty()) written.emplace_back(std::nullopt);
    else written.emplace_back(value);
  }
  switch (change) {
  case rcUpdate: FUpdater->Update(old, written, changed); break;
  case rcInsert: FUpdater->Insert(written, changed); break;
  case rcDelete: FUpdater->Delete(old); break;
  }
}

void TQueryRowSource::Close() { FQuery.Close(); }

int TQueryRowSource::ColumnCount() const { return FQuery.Active() ? FQuery.FieldCount() : 0; }

std::string TQueryRowSource::ColumnName(int col) const {
  if (col < 0 || col >= static_cast<int>(FColumnNames.size())) return std::string();
  return FColumnNames[static_cast<std::size_t>(col)];
}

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
