#pragma once
// Rows of the sheets an export is still filling, written ahead: once a batch
// of rows is complete (an export only adds rows after them), a copy of their
// cells goes to a worker thread, which makes their markup exactly as the
// package writer makes it and deflates it, while the export reads and fills
// later rows. When the workbook is saved, the writer joins the deflated rows
// into the sheet's part instead of writing them again, so the save is left
// with the rows after the last batch and the small parts.
//
// The sheet's part is the same text either way: rows are written ahead only
// when nothing the save decides later can change their markup (cells and
// rows with the default format and no formula, in a sheet the export made);
// anything else stops the sheet's rows ahead and the save writes them all.
// A worker reads only its batch's copy of the cells and a markup writer of
// its own; the filling thread takes the results in order. Every worker is
// joined whenever an object here goes away or a sheet's rows are taken.
//
// Rows written ahead wait in a temporary file for the save, and the sheet's
// cell store lets go of them: the memory an export holds does not grow with
// its rows. A failure of the rows ahead (their temporary file, a worker's
// error) leaves the sheet's later rows to the save, and the run is told once,
// as a warning of the model's error manager; running out of memory is raised
// to the caller.
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>

class TSpoolFile;
class TStream;
class TWbDataWorksheet;
class TWbManager;
class TXLSWriteXLSX;

class TXLSRowsAhead {
public:
  explicit TXLSRowsAhead(TWbManager& manager);
  ~TXLSRowsAhead();
  TXLSRowsAhead(const TXLSRowsAhead&) = delete;
  TXLSRowsAhead& operator=(const TXLSRowsAhead&) = delete;

  // Whether exports write rows ahead (on by default); off, every row is
  // written by the save, one stage after the other.
  static void SetEnabled(bool enabled);
  static bool Enabled();
  // Called on a worker before it writes a batch: a test makes workers fail
  // with it. nullptr for none.
  using TWorkerHook = void (*)();
  static void SetWorkerHook(TWorkerHook hook);

  // The sheet was just made by the export: its rows may be written ahead.
  void Start(TWbDataWorksheet& sheet);
  // The sheet is about to be deleted.
  void Forget(TWbDataWorksheet& sheet);
  // The sheet's rows before endRow are complete; they are written once a
  // batch has gathered.
  void Sealed(TWbDataWorksheet& sheet, int endRow);
  // The sheet is complete with its rows before endRow: the rows not yet
  // written ahead go too, though they make no whole batch.
  void Finished(TWbDataWorksheet& sheet, int endRow);

  // The deflated rows of a sheet, for the writer: the rows before EndRow as
  // independent deflate blocks (DeflatedSize bytes, which WriteDeflated
  // writes to a stream) of Length bytes of markup with CRC-32 Crc.
  struct TSegment {
    std::function<void(TStream&)> WriteDeflated;
    uint64_t DeflatedSize = 0;
    uint32_t Crc = 0;
    uint64_t Length = 0;
    int EndRow = 0;
  };
  // Ends the sheet's rows ahead; false when it has none (never started, or
  // nothing written yet). The segment stays valid while this object lives.
  // The rows before its EndRow are no longer in the sheet's cell store.
  bool Take(TWbDataWorksheet& sheet, TSegment& segment);

  // Rows gathered before a batch is written. Batches end where a block of
  // the cell store (256 rows) ends, so a batch's blocks are complete when
  // they are copied.
  static constexpr int BatchRows = 4096;

private:
  struct TSheetRows;
  struct TWriters;
  void Submit(TSheetRows& rows, int endRow);
  // Takes the finished batches at the front into the spool; with wait, every
  // batch. False when a batch could not be written ahead.
  bool Collect(TSheetRows& rows, bool wait);
  // While a failure of a sheet's rows ahead is handled, the sheet dropped:
  // out of memory goes on to the caller; any other failure is told once.
  void LeftToSave();

  TWbManager& FManager;
  bool FLeftToSaveTold = false;
  // Markup writers, one per batch in flight, made on this thread and reused.
  std::shared_ptr<TWriters> FWriters;
  // The deflated rows of every sheet; the sheets' pieces refer to it.
  // Made when the first batch is spooled (Spool()).
  std::unique_ptr<TSpoolFile> FSpool;
  TSpoolFile& Spool();
  std::unordered_map<const TWbDataWorksheet*, std::unique_ptr<TSheetRows>> FSheets;
};
