/*
 * Feeds a grid from a query that is read forward in blocks. Open runs the query and copies the
 * column names, lengths and text flags, so these stay available after the query is closed. Fetch
 * then hands out rows from the current position. When a dictionary was set, Open also makes the
 * row updater through which ApplyChange writes edits back; without a usable updater the rows are
 * read only.
 */
#include "UQueryRowSource.h"

#include <exception>

#include "UDBQuery.h"
#include "UDBRowUpdater.h"
#include "UDBUtil.h"
#include "ULog.h"

TQueryRowSource::TQueryRowSource(TDBQuery& query) : FQuery(query) {}
TQueryRowSource::~TQueryRowSource() = default;

namespace {
bool IsTextFieldType(TFieldType type) {
  return type == TFieldType::ftString || type == TFieldType::ftFixedChar || type == TFieldType::ftWideString ||
         type == TFieldType::ftFixedWideChar || UDBUtil::IsTextLobFieldType(type);
}
} // namespace

void TQueryRowSource::Open() {
  FFetched = 0;
  FColumnNames.clear();
  FColumnMaxLengths.clear();
  FQuery.Close();
  // Has to be set before the query opens, and is asked for only when rows may be written back.
  FQuery.SetDescribeBase(FDictionary != nullptr);
  FQuery.Open();
  FTextFields.assign(static_cast<std::size_t>(FQuery.FieldCount()), false);
  for (int i = 0; i < FQuery.FieldCount(); ++i) {
    FColumnNames.push_back(FQuery.FieldName(i));
    FColumnMaxLengths.push_back(TOdbcQuery::MaxTextLength(FQuery.Column(i)));
    FTextFields[static_cast<std::size_t>(i)] = IsTextFieldType(FQuery.FieldType(i));
  }
  // The updater is made once: a later Open keeps the one it has, and a recorded read-only reason
  // also stops another try.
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
                                  const std::vector<bool>& changed, const std::vector<bool>& nulls) {
  if (!CanModify()) {
    TUIRowSource::ApplyChange(change, old, values, changed, nulls);
    return;
  }
  std::vector<TDBRowUpdater::TValue> written;
  for (std::size_t i = 0; i < values.size(); ++i) {
    // A flag list shorter than the row counts as false for the rest. With no NULL flags, an empty
    // text field is written as "" and an empty number field as NULL.
    const bool null = i < nulls.size() && nulls[i];
    const bool text = i < FTextFields.size() && FTextFields[i];
    if (null || (values[i].empty() && !text)) written.emplace_back(std::nullopt);
    else written.emplace_back(values[i]);
  }
  switch (change) {
  case rcUpdate: FUpdater->Update(old, written, changed); break;
  case rcInsert: FUpdater->Insert(written, changed); break;
  case rcDelete: FUpdater->Delete(old); break;
  }
}

void TQueryRowSource::Close() { FQuery.Close(); }

// Drops to 0 once the query is closed, while ColumnName and ColumnMaxLength still answer from the
// last Open.
int TQueryRowSource::ColumnCount() const { return FQuery.Active() ? FQuery.FieldCount() : 0; }

std::string TQueryRowSource::ColumnName(int col) const {
  if (col < 0 || col >= static_cast<int>(FColumnNames.size())) return std::string();
  return FColumnNames[static_cast<std::size_t>(col)];
}

std::size_t TQueryRowSource::ColumnMaxLength(int col) const {
  if (col < 0 || col >= static_cast<int>(FColumnMaxLengths.size())) return 0;
  return FColumnMaxLengths[static_cast<std::size_t>(col)];
}

long TQueryRowSource::RecordCount() {
  if (!FQuery.QueryRecCount) return -1;
  try {
    return FQuery.RecordCount();
  } catch (const std::exception& e) {
    FCountError = e.what();
    // Later calls now return -1 at once instead of repeating a count that fails.
    FQuery.QueryRecCount = false;
    TLog::Global().Debug("record count failed: " + FCountError);
    return -1;
  }
}

int TQueryRowSource::Fetch(int max, std::vector<TUIRow>& rows) {
  int n = 0;
  const int columns = FQuery.FieldCount();
  // Fewer than max rows come back when the query ends or is closed first, and 0 when nothing is
  // left.
  for (; n < max && FQuery.Active() && !FQuery.Eof(); ++n) {
    TUIRow row;
    row.reserve(static_cast<std::size_t>(columns));
    for (int i = 0; i < columns; ++i) row.emplace_back(FQuery.FieldText(i));
    rows.push_back(std::move(row));
    try {
      FQuery.Next();
    } catch (const EOdbcCancelled&) {
      // A Stop while the grid waited for more rows: the rows read so far
      // are what the grid shows.
      FFetched += n + 1;
      // The current row was stored before Next was called, but the loop has not yet counted it. A
      // cancel after the third row finds n at 2 and returns 3.
      return n + 1;
    }
  }
  FFetched += n;
  return n;
}
