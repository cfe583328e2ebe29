#include "UIRowModel.h"

#include <QMetaObject>
#include <algorithm>
#include <exception>

#include "UIEvents.h"
#include "UIText.h"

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
  while (static_cast<int>(FCache.size()) > FMaxBlocks) {
    FCache.erase(FRecent.back());
    FRecent.pop_back();
  }
}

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
  FCache.clear();
  FRecent.clear();
  try {
    if (FSource) {
      FSource->Open();
      ++FOpens;
      FColumns = FSource->ColumnCount();
      FCount = FSource->RecordCount();
      ReadBlock();
      FRows = FCount >= 0 ? FCount : FKnownRows;
      if (FEndKnown) FRows = FKnownRows;
    }
  } catch (...) {
    FSource.reset();
    FColumns = 0;
    FRows = FKnownRows = 0;
    FCache.clear();
    FRecent.clear();
    endResetModel();
    throw;
  }
  endResetModel();
}

void TUIRowModel::Refresh() {
  if (!FSource) return;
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
  FCache.clear();
  FRecent.clear();
  endResetModel();
}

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
  for (TUIRow& row : rows) row.resize(static_cast<std::size_t>(FColumns));
  FRowsRead += n;
  FReadPos += n;
  FKnownRows = std::max(FKnownRows, FReadPos);
  if (n < FBlockRows) {
    FAtEnd = true;
    FEndKnown = true;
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

void TUIRowModel::Reopen() {
  FSource->Close();
  FSource->Open();
  ++FOpens;
  FReadPos = 0;
  FAtEnd = false;
}

const TUIRowModel::TBlock* TUIRowModel::EnsureBlock(long block) {
  auto it = FCache.find(block);
  if (it != FCache.end()) {
    Touch(block);
    return &it->second;
  }
  if (!FSource || FFailed) return nullptr;
  const long first = block * FBlockRows;
  if (FEndKnown && first >= FKnownRows) return nullptr;
  try {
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
  it = FCache.find(block);
  return it == FCache.end() ? nullptr : &it->second;
}

void TUIRowModel::Fail(const std::string& message) {
  FFailed = true;
  FLastError = message;
  TUIEvents::Report(message);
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
        if (!FEndKnown || FKnownRows >= FRows) return;
        beginRemoveRows(QModelIndex(), static_cast<int>(FKnownRows), static_cast<int>(FRows - 1));
        FRows = FKnownRows;
        endRemoveRows();
      },
      Qt::QueuedConnection);
}

const TUIRow* TUIRowModel::Row(int row) {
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

void TUIRowModel::ShowKnownRows() {
  if (FKnownRows <= FRows) return;
  beginInsertRows(QModelIndex(), static_cast<int>(FRows), static_cast<int>(FKnownRows - 1));
  FRows = FKnownRows;
  endInsertRows();
}

void TUIRowModel::FetchAll() {
  while (canFetchMore(QModelIndex())) fetchMore(QModelIndex());
  if (FEndKnown && FKnownRows < FRows) {
    beginRemoveRows(QModelIndex(), static_cast<int>(FKnownRows), static_cast<int>(FRows - 1));
    FRows = FKnownRows;
    endRemoveRows();
  }
}

int TUIRowModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(FRows);
}
int TUIRowModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : FColumns; }

QVariant TUIRowModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole)) return QVariant();
  // Reading a block changes only the cache, never what the view was told.
  const TUIRow* row = const_cast<TUIRowModel*>(this)->Row(index.row());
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
  return !parent.isValid() && FSource && !FFailed && !FEndKnown && FKnownRows >= FRows;
}

void TUIRowModel::fetchMore(const QModelIndex& parent) {
  if (!canFetchMore(parent)) return;
  if (FKnownRows == FRows) EnsureBlock(FKnownRows / FBlockRows);
  ShowKnownRows();
}
