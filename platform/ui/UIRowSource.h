#pragma once
// A forward-only source of rows for the data grids: it reads from its first
// row onward, a block at a time, and going back means running it again. The
// grids never hold a whole result: they keep a few blocks and read the rest
// as they are shown. Plain C++, so a database layer can serve it without Qt.
#include <cstddef>
#include <string>
#include <vector>

// One row's values as the grid shows them (a NULL shows as empty text).
using TUIRow = std::vector<std::string>;

class TUIRowSource {
public:
  virtual ~TUIRowSource() = default;
  // Runs the source (again) from its first row; the columns are known afterwards.
  virtual void Open() = 0;
  virtual void Close() = 0;
  virtual int ColumnCount() const = 0;
  virtual std::string ColumnName(int col) const = 0;
  // The most characters a value of the column can have, where its type sets
  // a bound (a number, a date); 0 where it does not or the source cannot tell.
  virtual std::size_t ColumnMaxLength(int col) const {
    (void)col;
    return 0;
  }
  // The number of rows when the source can tell before reading them; -1 when
  // it cannot. Asked once, after the first Open.
  virtual long RecordCount() = 0;
  // Appends up to max rows after those read since Open; returns how many it
  // appended, fewer than max only at the end.
  virtual int Fetch(int max, std::vector<TUIRow>& rows) = 0;

  // Writing rows back. A source that can take changes says so; the model
  // holds the user's change of one row until it is posted and then hands it
  // over here, with the source closed (it is run again afterwards).
  enum TChange { rcUpdate, rcInsert, rcDelete };
  virtual bool CanModify() const { return false; }
  virtual bool ColumnEditable(int col) const {
    (void)col;
    return CanModify();
  }
  // Writes one row's change and raises when it is refused. `old` is the row
  // as read (empty for a new row), `values` the row as edited (the row as
  // read for a deletion), `changed` marks the columns the user set and
  // `nulls` those of them the user set to NULL (their text is empty); an
  // empty text not marked there is what the user typed.
  virtual void ApplyChange(TChange change, const TUIRow& old, const TUIRow& values, const std::vector<bool>& changed,
                           const std::vector<bool>& nulls);
};
