/*
 * Serves a table view from a source that is read only forward, through a bounded cache of blocks
 * and at most one held change. Paints go through data to ShownRow, which answers from the change
 * or the cache and otherwise leaves the block to a queued ReadWanted, while Row and fetchMore read
 * at once through EnsureBlock. Both ways end in ReadBlock, the one place that fetches rows. Post
 * writes the held change, empties the cache and runs the source again. A held new row shifts the
 * rows below it by one, so ViewRow and SourceRow translate between view and source.
 */
#include "UIRowModel.h"

#include <QColor>
#include <QFont>
#include <QMetaObject>
#include <algorithm>
#include <exception>

#include "UException.h"
#include "UIEvents.h"
#include "UIText.h"

// A source that does not override this refuses each change: the throw reaches Post, which keeps
// the change held and marks its row.
void TUIRowSource::ApplyChange(TChange change, const TUIRow& old, const TUIRow& values,
                               const std::vector<bool>& changed, const std::vector<bool>& nulls) {
  (void)change;
  (void)old;
  (void)values;
  (void)changed;
  (void)nulls;
  throw Exception("The rows of this grid cannot be changed");
}

TUIRowModel::TUIRowModel(QObject* parent) : QAbstractTableModel(parent) {}
TUIRowModel::~TUIRowModel() {
  // A source that cannot close cleanly must not take the window down with it.
  try {
    if (FSource) FSource->Close();
  } catch (const std::exception&) {
  }
}

void TUIRowModel::SetMaxCachedBlocks(int value) {
  FMaxBlocks = std::max(2, value);
  // FCache and FRecent hold the same block numbers, so both lose an entry together. The back of
  // FRecent is the block unused for longest.
  while (static_cast<int>(FCache.size()) > FMaxBlocks) {
    FCache.erase(FRecent.back());
    FRecent.pop_back();
  }
}

// The old source is closed before the new one runs, and a held change is dropped unwritten. A null
// source leaves an empty model.
void TUIRowModel::Open(std::unique_ptr<TUIRowSource> source, int blockRows) {
  beginResetModel();
  if (FSource) {
    try {
      FSource->Close();
    } catch (const std::exception&) {
    }
  }
  FSource = std::move(source);
  FBlockRows = std::max(1, blockRows);
  FColumns = 0;
  FCount = -1;
  FRows = FKnownRows = FReadPos = 0;
  FAtEnd = FEndKnown = FFailed = false;
  FRowsRead = 0;
  FOpens = 0;
  FLastError.clear();
  FWanted.clear();
  FCache.clear();
  FRecent.clear();
  FPending.reset();
  // Set while the source opens, so that events run during the wait cannot start a second read
  // through EnsureBlock, ReadWanted or fetchMore.
  FReading = true;
  try {
    if (FSource) {
      FSource->Open();
      ++FOpens;
      FColumns = FSource->ColumnCount();
      FCount = FSource->RecordCount();
      ReadBlock();
      // A count of 120 shows 120 rows although only the first block of 50 is known; without a
      // count 50 are shown. If that first block held just 30 rows, the end is known and 30 wins
      // over both.
      FRows = FCount >= 0 ? FCount : FKnownRows;
      if (FEndKnown) FRows = FKnownRows;
    }
    FReading = false;
  } catch (...) {
    FReading = false;
    FSource.reset();
    FColumns = 0;
    FRows = FKnownRows = 0;
    FCache.clear();
    FRecent.clear();
    // The reset must be ended before the exception leaves, or the view would stay inside it.
    endResetModel();
    throw;
  }
  endResetModel();
}

void TUIRowModel::Refresh() {
  if (!FSource || FReading) return;
  // Taking the source out leaves FSource empty, so Open finds no old source to close a second
  // time.
  std::unique_ptr<TUIRowSource> source = std::move(FSource);
  try {
    source->Close();
  } catch (const std::exception&) {
  }
  Open(std::move(source), FBlockRows);
}

void TUIRowModel::Close() {
  beginResetModel();
  if (FSource) {
    try {
      FSource->Close();
    } catch (const std::exception&) {
    }
  }
  FSource.reset();
  FColumns = 0;
  FCount = -1;
  FRows = FKnownRows = FReadPos = 0;
  FAtEnd = FEndKnown = false;
  FWanted.clear();
  FCache.clear();
  FRecent.clear();
  FPending.reset();
  endResetModel();
}

// Moves the block to the front. The search through the list stays short because FMaxBlocks bounds
// it.
void TUIRowModel::Touch(long block) {
  FRecent.remove(block);
  FRecent.push_front(block);
}

// Reads the block at the source's position; blocks always start at a multiple
// of the block size, since the source is only ever read a whole block at a time.
void TUIRowModel::ReadBlock() {
  const long block = FReadPos / FBlockRows;
  TBlock rows;
  rows.reserve(static_cast<std::size_t>(FBlockRows));
  const int n = FSource->Fetch(FBlockRows, rows);
  rows.resize(static_cast<std::size_t>(std::max(0, n)));
  // Every row gets exactly FColumns values, so that a copy held for editing can be indexed by any
  // valid column.
  for (TUIRow& row : rows) row.resize(static_cast<std::size_t>(FColumns));
  FRowsRead += n;
  FReadPos += n;
  FKnownRows = std::max(FKnownRows, FReadPos);
  // A short block means the end. When the total is a multiple of the block size, only a further
  // empty fetch shows it: 100 rows in blocks of 50 take three fetches.
  if (n < FBlockRows) {
    FAtEnd = true;
    FEndKnown = true;
    // Set outright and not as a maximum, since a new run may end earlier than the rows known from
    // a former one.
    FKnownRows = FReadPos;
  }
  if (n > 0) {
    FCache[block] = std::move(rows);
    Touch(block);
    while (static_cast<int>(FCache.size()) > FMaxBlocks) {
      FCache.erase(FRecent.back());
      FRecent.pop_back();
    }
  }
}

// Only the position belongs to a single run; FKnownRows and FEndKnown keep what earlier runs
// found. Exceptions pass to the caller.
void TUIRowModel::Reopen() {
  FSource->Close();
  FSource->Open();
  ++FOpens;
  FReadPos = 0;
  FAtEnd = false;
}

// The pointer returned lies in the cache and holds only until the block is evicted or the cache
// cleared. Null means past the end, a failure, or another read under way.
const TUIRowModel::TBlock* TUIRowModel::EnsureBlock(long block) {
  auto it = FCache.find(block);
  if (it != FCache.end()) {
    Touch(block);
    return &it->second;
  }
  if (!FSource || FFailed || FReading) return nullptr;
  const long first = block * FBlockRows;
  if (FEndKnown && first >= FKnownRows) return nullptr;
  // Runs on every way out, error returns included. ReadWanted turns back during a read, so blocks
  // still wanted are queued again here.
  struct TReadEnd {
    TUIRowModel& Model;
    ~TReadEnd() {
      Model.FReading = false;
      if (!Model.FWanted.empty()) Model.WantBlock(*Model.FWanted.begin());
    }
  } readEnd{*this};
  FReading = true;
  try {
    // Block 3 of 50 rows starts at row 150. From position 100, blocks 2 and 3 are read; from
    // position 200 the source is run again and blocks 0 to 3 are read. The blocks passed on the
    // way enter the cache too and may push others out.
    if (first < FReadPos) Reopen();
    while (!FAtEnd && FReadPos <= first) ReadBlock();
  } catch (const std::exception& e) {
    Fail(e.what());
    return nullptr;
  } catch (...) {
    Fail("Unknown error while reading rows");
    return nullptr;
  }
  if (FEndKnown && FKnownRows < FRows) ScheduleShrink();
  // Looked up again, because the source may have ended before reaching this block.
  it = FCache.find(block);
  return it == FCache.end() ? nullptr : &it->second;
}

const TUIRow* TUIRowModel::ShownRow(int row) {
  if (row < 0 || row >= rowCount()) return nullptr;
  if (FPending && FPending->Row == row && FPending->State != esDelete) return &FPending->Values;
  const long source = SourceRow(row);
  if (source < 0 || source >= FRows) return nullptr;
  const long block = source / FBlockRows;
  auto it = FCache.find(block);
  if (it == FCache.end()) {
    WantBlock(block);
    return nullptr;
  }
  Touch(block);
  // The last block may be shorter than FBlockRows, so the offset is checked against its real size.
  const std::size_t i = static_cast<std::size_t>(source % FBlockRows);
  return i < it->second.size() ? &it->second[i] : nullptr;
}

void TUIRowModel::WantBlock(long block) {
  if (!FSource || FFailed) {
    FWanted.clear();
    return;
  }
  if (FEndKnown && block * FBlockRows >= FKnownRows) return;
  // The set merges repeated requests and FReadQueued keeps a single call queued for them, so a
  // paint asking for many cells of one block causes one read.
  FWanted.insert(block);
  if (FReadQueued) return;
  FReadQueued = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        FReadQueued = false;
        ReadWanted();
      },
      Qt::QueuedConnection);
}

// The blocks a view asked for, in order, so that a forward-only source is
// read forward once; the view is told of each block's rows as it comes.
void TUIRowModel::ReadWanted() {
  // A read under way asks again when it ends.
  if (FReading) return;
  // The conditions are tested on each turn, since events run during a read can close the model or
  // add blocks.
  while (!FWanted.empty() && FSource && !FFailed && !FReading) {
    const long block = *FWanted.begin();
    // Removed before the read, so that a block that cannot be delivered is not tried forever.
    FWanted.erase(FWanted.begin());
    if (FCache.count(block)) continue;
    if (!EnsureBlock(block)) continue;
    const long first = block * FBlockRows;
    // Cut at FRows, because the view has not been told of rows beyond it.
    const long last = std::min(FRows, first + FBlockRows) - 1;
    if (first <= last) RowsChanged(ViewRow(first), ViewRow(last));
  }
  if (!FSource || FFailed) FWanted.clear();
}

void TUIRowModel::Fail(const std::string& message) {
  // Set before the message is handed on, so that a handler asking for rows starts no further read.
  FFailed = true;
  FLastError = message;
  if (OnFail) OnFail(message);
  else TUIEvents::Report(message);
}

// The count promised more rows than the source had: the view learns it
// outside the read that found out, since a model must not change while the
// view is asking it for data.
void TUIRowModel::ScheduleShrink() {
  if (FShrinkPending) return;
  FShrinkPending = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        FShrinkPending = false;
        // Tested again when the call runs, since FetchAll or a new Open may have settled the count
        // meanwhile.
        if (!FEndKnown || FKnownRows >= FRows) return;
        beginRemoveRows(QModelIndex(), static_cast<int>(ViewRow(FKnownRows)), static_cast<int>(ViewRow(FRows - 1)));
        FRows = FKnownRows;
        endRemoveRows();
      },
      Qt::QueuedConnection);
}

// Unlike ShownRow this may read from the source and wait for it. A row held for deletion still
// answers its stored values.
const TUIRow* TUIRowModel::Row(int row) {
  if (row < 0 || row >= rowCount()) return nullptr;
  if (FPending && FPending->Row == row && FPending->State != esDelete) return &FPending->Values;
  return SourceRowValues(SourceRow(row));
}

const TUIRow* TUIRowModel::SourceRowValues(long row) {
  if (row < 0 || row >= FRows) return nullptr;
  const TBlock* block = EnsureBlock(row / FBlockRows);
  if (!block) return nullptr;
  const std::size_t i = static_cast<std::size_t>(row % FBlockRows);
  return i < block->size() ? &(*block)[i] : nullptr;
}

std::string TUIRowModel::ColumnName(int col) const {
  if (!FSource || col < 0 || col >= FColumns) return std::string();
  return FSource->ColumnName(col);
}

std::size_t TUIRowModel::ColumnMaxLength(int col) const {
  if (!FSource || col < 0 || col >= FColumns) return 0;
  return FSource->ColumnMaxLength(col);
}

void TUIRowModel::ShowKnownRows() {
  if (FKnownRows <= FRows) return;
  beginInsertRows(QModelIndex(), static_cast<int>(ViewRow(FRows)), static_cast<int>(ViewRow(FKnownRows - 1)));
  FRows = FKnownRows;
  endInsertRows();
}

void TUIRowModel::FetchAll() {
  if (FReading) return;
  while (canFetchMore(QModelIndex())) fetchMore(QModelIndex());
  // Removed at once here; a shrink already queued then finds nothing left to remove.
  if (FEndKnown && FKnownRows < FRows) {
    beginRemoveRows(QModelIndex(), static_cast<int>(ViewRow(FKnownRows)), static_cast<int>(ViewRow(FRows - 1)));
    FRows = FKnownRows;
    endRemoveRows();
  }
}

int TUIRowModel::rowCount(const QModelIndex& parent) const {
  if (parent.isValid()) return 0;
  // Only a new row adds to the count; an edit or deletion sits on a row already counted.
  return static_cast<int>(FRows + (FPending && FPending->State == esInsert ? 1 : 0));
}
int TUIRowModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : FColumns; }

QVariant TUIRowModel::data(const QModelIndex& index, int role) const {
  if (role == Qt::FontRole && index.isValid() && FPending && FPending->State == esDelete && FPending->Row == index.row()) {
    QFont font;
    font.setStrikeOut(true);
    return font;
  }
  if (index.isValid() && FPending && FPending->Row == index.row() && !FPending->Error.empty()) {
    if (role == Qt::BackgroundRole) return QColor::fromRgb(RefusedRowColor);
    if (role == Qt::ToolTipRole) return ToQt(FPending->Error);
  }
  if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole)) return QVariant();
  // Never a read here: a paint must not wait for the server.
  const TUIRow* row = const_cast<TUIRowModel*>(this)->ShownRow(index.row());
  if (!row || index.column() >= static_cast<int>(row->size())) return QVariant();
  return ToQt((*row)[static_cast<std::size_t>(index.column())]);
}

QVariant TUIRowModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole) return QVariant();
  if (orientation == Qt::Vertical) return section + 1;
  return ToQt(ColumnName(section));
}

// More rows may follow those shown when the end has not been read and the
// view has been told of every row known (a count, while reads have not yet
// passed it, already tells of more).
bool TUIRowModel::canFetchMore(const QModelIndex& parent) const {
  return !parent.isValid() && FSource && !FFailed && !FReading && !FEndKnown && FKnownRows >= FRows;
}

void TUIRowModel::fetchMore(const QModelIndex& parent) {
  if (!canFetchMore(parent)) return;
  // Reads only when all known rows are shown. If a count said 120 but the third block of 50
  // brought the known rows to 150, the further 30 are shown without a read.
  if (FKnownRows == FRows) EnsureBlock(FKnownRows / FBlockRows);
  ShowKnownRows();
}

// ---- editing

long TUIRowModel::ViewRow(long sourceRow) const {
  // With a new row held at view row 3, source row 2 stays at 2 and source row 3 is shown at 4.
  return sourceRow + (FPending && FPending->State == esInsert && sourceRow >= FPending->Row ? 1 : 0);
}

long TUIRowModel::SourceRow(long viewRow) const {
  // The inverse: view row 3 has no source row and gives -1, and view row 4 is source row 3.
  if (!FPending || FPending->State != esInsert || viewRow < FPending->Row) return viewRow;
  return viewRow == FPending->Row ? -1 : viewRow - 1;
}

void TUIRowModel::RowsChanged(long first, long last) {
  // Without rows or columns there is no valid index to report.
  if (first > last || columnCount() == 0) return;
  emit dataChanged(index(static_cast<int>(first), 0), index(static_cast<int>(last), columnCount() - 1));
}

bool TUIRowModel::ColumnEditable(int col) const {
  // CanModify comes first because it also makes sure that there is a source to ask.
  return CanModify() && col >= 0 && col < FColumns && FSource->ColumnEditable(col);
}

bool TUIRowModel::Edit(int row) {
  if (!CanModify() || row < 0 || row >= rowCount()) return false;
  // Asking again for the row already being edited or inserted succeeds and leaves its values
  // alone.
  if (FPending) return FPending->Row == row && FPending->State != esDelete;
  return Hold(esEdit, row);
}

bool TUIRowModel::Hold(TEditState state, int row) {
  // May read the row's block. The values are copied below because the pointer leads into the
  // cache, where a later read can evict them.
  const TUIRow* values = Row(row);
  if (!values) return false;
  auto pending = std::make_unique<TPending>();
  pending->State = state;
  pending->Row = row;
  pending->Old = *values;
  pending->Values = *values;
  pending->Changed.assign(static_cast<std::size_t>(FColumns), false);
  pending->Null.assign(static_cast<std::size_t>(FColumns), false);
  FPending = std::move(pending);
  RowsChanged(row, row);
  return true;
}

bool TUIRowModel::Insert(int row) {
  if (!CanModify() || FPending) return false;
  // Never past the rows read: the rows a count promised but the source has
  // not delivered yet may still turn out not to exist.
  const long at = std::clamp<long>(row, 0, std::min(FRows, FKnownRows));
  auto pending = std::make_unique<TPending>();
  pending->State = esInsert;
  pending->Row = at;
  pending->Values.assign(static_cast<std::size_t>(FColumns), std::string());
  pending->Changed.assign(static_cast<std::size_t>(FColumns), false);
  pending->Null.assign(static_cast<std::size_t>(FColumns), false);
  // rowCount includes the new row as soon as FPending is set, so it is set between the two
  // notices.
  beginInsertRows(QModelIndex(), static_cast<int>(at), static_cast<int>(at));
  FPending = std::move(pending);
  endInsertRows();
  return true;
}

bool TUIRowModel::Delete(int row) {
  if (!CanModify() || FPending || row < 0 || row >= rowCount()) return false;
  return Hold(esDelete, row);
}

bool TUIRowModel::SetFieldText(int row, int col, const std::string& text) {
  if (!ColumnEditable(col)) return false;
  if (!FPending && !Edit(row)) return false;
  if (FPending->Row != row || FPending->State == esDelete) return false;
  FPending->Values[static_cast<std::size_t>(col)] = text;
  // Marked even when the text equals the old value, so Post will write it.
  FPending->Changed[static_cast<std::size_t>(col)] = true;
  FPending->Null[static_cast<std::size_t>(col)] = false;
  RowsChanged(row, row);
  return true;
}

bool TUIRowModel::SetFieldNull(int row, int col) {
  if (!SetFieldText(row, col, std::string())) return false;
  // Must follow SetFieldText, which clears this mark.
  FPending->Null[static_cast<std::size_t>(col)] = true;
  return true;
}

void TUIRowModel::ClearPending() {
  if (!FPending) return;
  const long row = FPending->Row;
  if (FPending->State == esInsert) {
    beginRemoveRows(QModelIndex(), static_cast<int>(row), static_cast<int>(row));
    FPending.reset();
    endRemoveRows();
  } else {
    FPending.reset();
    RowsChanged(row, row);
  }
}

void TUIRowModel::Cancel() {
  // While Post runs it still uses the held change, so a Cancel arriving then does nothing.
  if (!FPosting) ClearPending();
}

void TUIRowModel::Post() {
  // A read under way also stops Post, which would otherwise close the source beneath it.
  if (!FPending || FPosting || !FSource || FReading) return;
  const TEditState state = FPending->State;
  const bool anyChange = std::find(FPending->Changed.begin(), FPending->Changed.end(), true) != FPending->Changed.end();
  // An edit without changes, or a new row never filled in, is dropped without a write. A deletion
  // has no changed columns, so it is exempt.
  if (state != esDelete && !anyChange) {
    ClearPending();
    return;
  }
  FPosting = true;
  const long row = FPending->Row;
  std::exception_ptr error;
  // The source is closed while the change is written: an open cursor on the
  // same connection would hold the change in its own transaction.
  try {
    FSource->Close();
  } catch (const std::exception&) {
  }
  try {
    const TUIRowSource::TChange change = state == esInsert   ? TUIRowSource::rcInsert
                                         : state == esDelete ? TUIRowSource::rcDelete
                                                             : TUIRowSource::rcUpdate;
    FSource->ApplyChange(change, FPending->Old, FPending->Values, FPending->Changed, FPending->Null);
  } catch (...) {
    error = std::current_exception();
  }
  if (!error && state == esInsert) {
    // The new row is one of the source's now, where the view shows it.
    FPending.reset();
    // The view needs no notice: 10 rows and the held one made 11, and now FRows alone is 11.
    ++FRows;
    ++FKnownRows;
    if (FCount >= 0) ++FCount;
  } else if (!error && state == esDelete) {
    // A held deletion shifts no rows, so its view row is also its source row.
    beginRemoveRows(QModelIndex(), static_cast<int>(row), static_cast<int>(row));
    FPending.reset();
    FRows = std::max(0L, FRows - 1);
    FKnownRows = std::max(0L, FKnownRows - 1);
    if (FCount > 0) --FCount;
    endRemoveRows();
  } else if (!error) {
    // The edit is the source's now: the row shows what it holds.
    ClearPending();
  } else {
    // A refused change stays with the user's values for a correction or a
    // Cancel; its row is marked with the reason.
    try {
      std::rethrow_exception(error);
    } catch (const std::exception& e) {
      FPending->Error = e.what();
    } catch (...) {
      FPending->Error = "Unknown error while writing the row";
    }
    // The row is marked only when Error has text, so an empty message gets a stand-by one.
    if (FPending->Error.empty()) FPending->Error = "The change was refused";
  }
  // Every block kept may be stale now; the changed row's block is read anew
  // from a fresh run of the source, the others as they are shown again.
  FCache.clear();
  FRecent.clear();
  try {
    FSource->Open();
    ++FOpens;
    FReadPos = 0;
    FAtEnd = false;
  } catch (const std::exception& e) {
    Fail(e.what());
  }
  // A refused new row has no source row, so its view row is used. The limit covers a deleted last
  // row: with row 50 of 51 gone, row 49 leads to block 0.
  if (FRows > 0) EnsureBlock(std::min(SourceRow(row) < 0 ? row : SourceRow(row), FRows - 1) / FBlockRows);
  RowsChanged(0, rowCount() - 1);
  // Cleared before the rethrow, or later calls of Post and Cancel would be turned away.
  FPosting = false;
  if (error) std::rethrow_exception(error);
}

Qt::ItemFlags TUIRowModel::flags(const QModelIndex& index) const {
  Qt::ItemFlags f = QAbstractTableModel::flags(index);
  // While a change is held only its own row is editable, and not even that one when it is to be
  // deleted.
  if (index.isValid() && ColumnEditable(index.column()) &&
      !(FPending && (FPending->Row != index.row() || FPending->State == esDelete)))
    f |= Qt::ItemIsEditable;
  return f;
}

bool TUIRowModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (!index.isValid() || role != Qt::EditRole) return false;
  // An emptied cell is held as empty text, not as NULL, which takes SetFieldNull.
  return SetFieldText(index.row(), index.column(), ToStd(value.toString()));
}
