#pragma once
// The item model of the data grids over a forward-only row source. Rows are
// read in blocks as the view asks for them and only a bounded number of
// blocks is kept: a block that was dropped is read again by running the
// source anew and reading forward to it. So a result of any size is shown
// with a fixed amount of memory, and a view that shows twenty rows reads one
// block.
//
// The row count is the source's own count when it has one; otherwise it grows
// a block at a time as the view scrolls down (canFetchMore/fetchMore). A
// source that turns out shorter than its count shrinks the model once the end
// is read; one that is longer shows its further rows as the view scrolls on.
// A failing read never leaves the model: it is reported through TUIEvents
// once, and the model reads no more until it is opened again.
//
// A view painting never reads: a row not yet read is answered as empty and
// its block is read from a queued call once the paint is over, after which
// the view is told of the rows read. A read may wait for the server with the
// window's events running; while it waits no second read starts (the blocks
// asked for meanwhile are read after it), nor a new run of the source.
//
// Over a source that can write rows back, one row at a time may hold a
// change (edited values, a new row, or a deletion), kept here beside the
// blocks until Post hands it to the source or Cancel drops it. After Post the
// source is run again and the changed row's block is read anew, so what the
// grid shows is what the table holds; the blocks kept stay bounded. A change
// the source refuses stays held, with the user's values, and its row is
// marked with the refusal until a later Post writes it or Cancel drops it.
#include <QAbstractTableModel>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "UIRowSource.h"

class TUIRowModel : public QAbstractTableModel {
public:
  explicit TUIRowModel(QObject* parent = nullptr);
  ~TUIRowModel() override;

  // Takes the source, runs it and reads its first block; raises when the
  // source cannot be run (the model is then closed).
  void Open(std::unique_ptr<TUIRowSource> source, int blockRows = 50);
  // Runs the same source again from its first row.
  void Refresh();
  void Close();
  bool Active() const { return static_cast<bool>(FSource); }
  TUIRowSource* Source() const { return FSource.get(); }

  int BlockRows() const { return FBlockRows; }
  // How many blocks are kept at most (at least 2).
  int MaxCachedBlocks() const { return FMaxBlocks; }
  void SetMaxCachedBlocks(int value);
  // The source's count; -1 when it could not tell.
  long RecordCount() const { return FCount; }
  // Whether the last row of the source has been read.
  bool EndKnown() const { return FEndKnown; }
  // Whether a read of the source is under way (waiting for the server).
  bool Reading() const { return FReading; }

  // A row's values, read when needed; null past the end or after a failure.
  const TUIRow* Row(int row);
  std::string ColumnName(int col) const;
  // The source's bound on a value's length in the column; 0 when it has none.
  std::size_t ColumnMaxLength(int col) const;
  // Reads forward until the end is known and shows every row (Last of a
  // navigator); the rows read on the way are not kept beyond the cache.
  void FetchAll();

  // What the source has delivered, counting rows read again; for the checks
  // that a view reads only what it shows.
  long RowsRead() const { return FRowsRead; }
  int Opens() const { return FOpens; }
  int CachedBlocks() const { return static_cast<int>(FCache.size()); }
  // The message of the read that failed; empty while none has.
  const std::string& LastError() const { return FLastError; }
  // Where a failed read is told; TUIEvents' report when not set.
  std::function<void(const std::string& message)> OnFail;

  // Editing.
  enum TEditState { esBrowse, esEdit, esInsert, esDelete };
  bool CanModify() const { return FSource && FSource->CanModify(); }
  bool ColumnEditable(int col) const;
  TEditState EditState() const { return FPending ? FPending->State : esBrowse; }
  // The row holding the change; -1 when none does.
  int EditRow() const { return FPending ? static_cast<int>(FPending->Row) : -1; }
  // Each answers false when the row cannot take the change: a read-only
  // source, a row past the end, or another row holding a change already.
  bool Edit(int row);
  // A new empty row shown before `row` (after the last row read at most).
  bool Insert(int row);
  bool Delete(int row);
  // Sets a column of the row; starts an edit of the row when none is held.
  // The text is written as it stands, an empty text too.
  bool SetFieldText(int row, int col, const std::string& text);
  // Sets a column of the row to NULL (shown as empty text).
  bool SetFieldNull(int row, int col);
  // Writes the held change through the source. When the source refuses it,
  // the change stays held and marked with the refusal, which is raised;
  // either way the rows are read again from the source.
  void Post();
  void Cancel();
  // The refusal of the change held; empty when it was not refused.
  std::string PostError() const { return FPending ? FPending->Error : std::string(); }
  // The background of a row whose change was refused.
  static constexpr unsigned RefusedRowColor = 0xFFD0D0;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
  bool canFetchMore(const QModelIndex& parent) const override;
  void fetchMore(const QModelIndex& parent) override;

private:
  using TBlock = std::vector<TUIRow>;
  const TBlock* EnsureBlock(long block);
  // The row as read already, without reading; asks for its block otherwise.
  const TUIRow* ShownRow(int row);
  void WantBlock(long block);
  void ReadWanted();
  void ReadBlock();
  void Reopen();
  void Touch(long block);
  void Fail(const std::string& message);
  void ShowKnownRows();
  void ScheduleShrink();
  // The view's row of a source row, and the source's row of a view row (-1
  // for a new row not yet posted).
  long ViewRow(long sourceRow) const;
  long SourceRow(long viewRow) const;
  const TUIRow* SourceRowValues(long row);
  void RowsChanged(long first, long last);
  void ClearPending();
  // Holds an edit or deletion of a row read, with its values as they stand.
  bool Hold(TEditState state, int row);

  struct TPending {
    TEditState State = esBrowse;
    long Row = -1; // in the view
    TUIRow Old;
    TUIRow Values;
    std::vector<bool> Changed;
    std::vector<bool> Null;
    std::string Error; // the source's refusal of the last Post
  };

  std::unique_ptr<TUIRowSource> FSource;
  int FBlockRows = 50;
  int FMaxBlocks = 40;
  int FColumns = 0;
  long FCount = -1;
  long FRows = 0;      // the rows the view has been told of
  long FKnownRows = 0; // the rows known to exist
  long FReadPos = 0;   // the source's position since it was last run
  bool FAtEnd = false; // the source's position is its end
  bool FEndKnown = false;
  bool FFailed = false;
  bool FShrinkPending = false;
  bool FPosting = false;
  bool FReading = false;
  bool FReadQueued = false;
  std::set<long> FWanted; // blocks a view asked for while painting
  long FRowsRead = 0;
  int FOpens = 0;
  std::string FLastError;
  std::map<long, TBlock> FCache;
  std::list<long> FRecent; // most recently used first
  std::unique_ptr<TPending> FPending;
};
