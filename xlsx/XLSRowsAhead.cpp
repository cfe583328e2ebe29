#include "XLSRowsAhead.h"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <filesystem>
#include <future>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "USpoolFile.h"
#include "WbDataWorksheet.h"
#include "WbManager.h"
#include "XLSCellMMU.h"
#include "XLSUtils.h"
#include "XLSWriteSheetData.h"
#include "XLSWriteXLSX.h"
#include "XLSWriteXML.h"
#include "XLSZip.h"
#include "XPGDocXLSX.h"
#include "XPGSchema.h"

namespace {
std::atomic<bool> RowsAheadOn{true};
std::atomic<TXLSRowsAhead::TWorkerHook> WorkerHook{nullptr};

// A row or cell whose markup the save could make differently: its format
// may be renumbered when the styles are compacted, a formula is written
// through the workbook's formula handler.
struct TNotAhead {};

// Collects the markup writer's output.
class TTextOutput : public TXbOutputStream {
public:
  std::string Text;
  void Write(const void* data, std::size_t count) override { Text.append(static_cast<const char*>(data), count); }
};

struct TBatch {
  XLSZip::TDeflatedPiece Deflated;
  bool Ahead = false;
};
} // namespace

// The deflated rows wait for the save in an unnamed temporary file, one for
// the workbook, where each sheet's batches are pieces of their own: ten
// million rows deflate to hundreds of megabytes, which held in memory would
// grow with the rows. The file has no name, so nothing is left behind
// whatever way the export ends.
// The spool of the rows written ahead: made in the temporary folder when the
// first batch is done. A temporary folder that is not there (TMPDIR naming a
// missing one) leaves the rows to the save.
TSpoolFile& TXLSRowsAhead::Spool() {
  if (!FSpool) {
    std::error_code error;
    const std::filesystem::path dir = std::filesystem::temp_directory_path(error);
    if (error) throw std::runtime_error("No temporary folder for the rows written ahead");
    FSpool = std::make_unique<TSpoolFile>(dir.string(), "strovix-rows-", "the temporary file of the rows written ahead");
  }
  return *FSpool;
}

// Markup writers free for the next batch. Shared with the batches in flight,
// which hand their writer back when they end.
struct TXLSRowsAhead::TWriters {
  std::mutex Lock;
  std::vector<std::unique_ptr<TXLSWriteXLSX>> Free;

  std::unique_ptr<TXLSWriteXLSX> Get(TWbManager& manager) {
    {
      const std::lock_guard<std::mutex> lock(Lock);
      if (!Free.empty()) {
        std::unique_ptr<TXLSWriteXLSX> writer = std::move(Free.back());
        Free.pop_back();
        return writer;
      }
    }
    return std::make_unique<TXLSWriteXLSX>(&manager, nullptr);
  }
  void Put(std::unique_ptr<TXLSWriteXLSX> writer) {
    const std::lock_guard<std::mutex> lock(Lock);
    Free.push_back(std::move(writer));
  }
};

namespace {
// The markup of the batch written last, and a little more: room made for the
// next one at once, so that its markup is not copied over as it grows.
std::atomic<std::size_t> BatchRoom{0};

// The markup of the copied rows [firstRow, endRow), made on a worker: the
// writer and the cells are the batch's own.
TBatch WriteBatch(TXLSWriteXLSX& writer, TXLSCellMMU& cells, int firstRow, int endRow) {
  TCT_SheetData& sheetData = *writer.Doc().GetWorksheet()->sheetData;
  TXLSWriteSheetData data(&writer, &sheetData, cells);
  data.AttachRowRange(firstRow, endRow);
  const auto rowProvider = sheetData.OnWriteRow;
  const auto cellProvider = sheetData.row->OnWriteCell;
  sheetData.OnWriteRow = [&](TCT_Row& row, bool& more) {
    rowProvider(row, more);
    if (more && row.s != 0) throw TNotAhead();
  };
  sheetData.row->OnWriteCell = [&](TCT_Cell& cell, bool& more) {
    cellProvider(cell, more);
    if (more && (cell.s != 0 || TXLSCellMMU::CellType(cells.IterItem().Code) >= xctFloatFormula)) throw TNotAhead();
  };
  struct TDetach {
    TCT_SheetData& SheetData;
    ~TDetach() {
      SheetData.OnWriteRow = nullptr;
      SheetData.row->OnWriteCell = nullptr;
      SheetData.row->Clear();
    }
  } detach{sheetData};
  TTextOutput output;
  output.Text.reserve(BatchRoom.load(std::memory_order_relaxed));
  TXbWriteXML xml;
  xml.BeginWrite(output);
  xml.Flush();
  output.Text.clear(); // the declaration every part starts with: the rows are the middle of one
  try {
    sheetData.WriteElements(xml);
    xml.Flush();
  } catch (...) {
    xml.Abandon();
    throw;
  }
  BatchRoom.store(output.Text.size() + output.Text.size() / 8, std::memory_order_relaxed);
  TBatch batch;
  batch.Deflated = XLSZip::DeflateFlushed(output.Text.data(), output.Text.size());
  batch.Ahead = true;
  return batch;
}
} // namespace

struct TXLSRowsAhead::TSheetRows {
  explicit TSheetRows(TWbDataWorksheet& sheet) : Sheet(sheet) {}
  TWbDataWorksheet& Sheet;
  int EndRow = 0;      // rows before it are handed to workers
  int DoneEndRow = 0;  // rows before it are deflated, spooled and gone from the cell store
  // The sheet's pieces of the spool, in order: offset and size.
  std::vector<std::pair<uint64_t, uint64_t>> Pieces;
  uint64_t DeflatedSize = 0;
  uint32_t Crc = static_cast<uint32_t>(crc32(0, nullptr, 0));
  uint64_t Length = 0;
  // Batches in flight, oldest first, with the row each one ends at. Their
  // futures join the workers when they go.
  std::deque<std::pair<std::future<TBatch>, int>> Pending;
  bool Taken = false;
  // No more rows are written ahead: the save writes those after DoneEndRow.
  bool Stopped = false;

  void Stop() {
    Pending.clear();  // joins their workers
    EndRow = DoneEndRow;
    Stopped = true;
  }
};

void TXLSRowsAhead::SetEnabled(bool enabled) { RowsAheadOn = enabled; }
bool TXLSRowsAhead::Enabled() { return RowsAheadOn; }
void TXLSRowsAhead::SetWorkerHook(TWorkerHook hook) { WorkerHook = hook; }

TXLSRowsAhead::TXLSRowsAhead(TWbManager& manager)
    : FManager(manager), FWriters(std::make_shared<TWriters>()) {}

// The sheets go first: their batches in flight hold writers of the pool.
TXLSRowsAhead::~TXLSRowsAhead() { FSheets.clear(); }

void TXLSRowsAhead::Start(TWbDataWorksheet& sheet) {
  if (!Enabled()) return;
  FSheets[&sheet] = std::make_unique<TSheetRows>(sheet);
}

void TXLSRowsAhead::Forget(TWbDataWorksheet& sheet) { FSheets.erase(&sheet); }

void TXLSRowsAhead::Sealed(TWbDataWorksheet& sheet, int endRow) {
  const auto found = FSheets.find(&sheet);
  if (found == FSheets.end()) return;
  TSheetRows& rows = *found->second;
  const int blockEnd = endRow & ~0xFF;
  if (rows.Taken || rows.Stopped || blockEnd - rows.EndRow < BatchRows) return;
  try {
    Submit(rows, blockEnd);
    if (!Collect(rows, false)) rows.Stop();
  } catch (...) {
    // The save writes the sheet's rows after those spooled: nothing is lost.
    rows.Stop();
    LeftToSave();
  }
}

void TXLSRowsAhead::Finished(TWbDataWorksheet& sheet, int endRow) {
  const auto found = FSheets.find(&sheet);
  if (found == FSheets.end()) return;
  TSheetRows& rows = *found->second;
  if (rows.Taken || rows.Stopped || endRow <= rows.EndRow) return;
  try {
    Submit(rows, endRow);
  } catch (...) {
    // The save writes the sheet's rows after those spooled: nothing is lost.
    rows.Stop();
    LeftToSave();
    return;
  }
  // The batches of the sheets finished before that are done by now go to
  // the spool, rather than wait in memory for the save. A sheet whose rows
  // stop being written ahead keeps what it spooled: its blocks have left the
  // cell store, so the entry must stay for the save.
  for (auto& entry : FSheets) {
    TSheetRows& other = *entry.second;
    if (other.Taken || other.Stopped) continue;
    try {
      if (!Collect(other, false)) other.Stop();
    } catch (...) {
      other.Stop();
      LeftToSave();
    }
  }
}

void TXLSRowsAhead::LeftToSave() {
  std::string reason = "unknown error";
  try {
    throw;
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception& error) {
    reason = error.what();
  } catch (...) {
  }
  if (FLeftToSaveTold) return;
  FLeftToSaveTold = true;
  if (TXLSErrorManager* errors = FManager.Errors()) errors->Warning(reason, 2004);
}

void TXLSRowsAhead::Submit(TSheetRows& rows, int endRow) {
  // Copied here: the worker never reads the store this thread goes on filling.
  // A finished sheet's last block is complete though it ends inside it.
  std::unique_ptr<TXLSCellMMU> cells = rows.Sheet.Cells().CopyBlocks(rows.EndRow >> 8, (endRow + 0xFF) >> 8);
  std::unique_ptr<TXLSWriteXLSX> writer = FWriters->Get(FManager);
  const int firstRow = rows.EndRow;
  const int threads = XLSZip::DeflateThreads();
  const TWorkerHook hook = WorkerHook;
  auto job = [writers = FWriters, writer = std::move(writer), cells = std::move(cells), firstRow, endRow, hook]() mutable {
    TBatch batch;
    try {
      if (hook) hook();
      batch = WriteBatch(*writer, *cells, firstRow, endRow);
    } catch (const TNotAhead&) {
      batch.Ahead = false;
    }
    // A failure other than that goes to the filling thread with the batch's
    // future, and the writer with this job.
    cells.reset();
    writers->Put(std::move(writer));
    return batch;
  };
  rows.Pending.emplace_back(std::async(threads > 1 ? std::launch::async : std::launch::deferred, std::move(job)), endRow);
  rows.EndRow = endRow;
}

bool TXLSRowsAhead::Collect(TSheetRows& rows, bool wait) {
  // Writing and deflating the rows takes about one and a half cores for an
  // export running at the speed of its read: a few batches in flight keep up,
  // more would only crowd the cores the read and the database server need.
  const int threads = XLSZip::DeflateThreads();
  const std::size_t most = static_cast<std::size_t>(threads <= 1 ? 1 : std::clamp(threads / 2, 2, 4));
  while (!rows.Pending.empty()) {
    std::future<TBatch>& front = rows.Pending.front().first;
    const bool must = wait || rows.Pending.size() >= most;
    if (!must && front.wait_for(std::chrono::seconds(0)) != std::future_status::ready) break;
    TBatch batch = front.get();
    const int endRow = rows.Pending.front().second;
    rows.Pending.pop_front();
    if (!batch.Ahead) return false;
    const uint64_t at = static_cast<uint64_t>(
        Spool().Append(std::string_view(reinterpret_cast<const char*>(batch.Deflated.Data.get()), batch.Deflated.Size)));
    if (!rows.Pieces.empty() && rows.Pieces.back().first + rows.Pieces.back().second == at)
      rows.Pieces.back().second += batch.Deflated.Size;
    else
      rows.Pieces.emplace_back(at, batch.Deflated.Size);
    rows.DeflatedSize += batch.Deflated.Size;
    rows.Crc = static_cast<uint32_t>(crc32_combine(rows.Crc, batch.Deflated.Crc, static_cast<z_off_t>(batch.Deflated.Length)));
    rows.Length += batch.Deflated.Length;
    rows.DoneEndRow = endRow;
    // The save takes these rows from the spool: the cell store lets go of
    // them, so that its memory does not grow with the sheet.
    rows.Sheet.Cells().ReleaseBlocks(endRow >> 8);
  }
  return true;
}

bool TXLSRowsAhead::Take(TWbDataWorksheet& sheet, TSegment& segment) {
  const auto found = FSheets.find(&sheet);
  if (found == FSheets.end()) return false;
  TSheetRows& rows = *found->second;
  if (rows.EndRow == 0) return false;  // nothing handed to a worker yet
  if (!rows.Taken) {
    rows.Taken = true;
    try {
      if (!Collect(rows, true)) rows.Stop();
    } catch (...) {
      // The save writes the sheet's rows after those spooled: nothing is lost.
      rows.Stop();
      LeftToSave();
    }
  }
  if (rows.DoneEndRow == 0) return false;
  const TSpoolFile& spool = *FSpool;
  segment.WriteDeflated = [&spool, &rows](TStream& target) {
    for (const auto& [at, size] : rows.Pieces)
      spool.Read(static_cast<int64_t>(at), static_cast<int64_t>(size),
                 [&target](std::string_view piece) { target.WriteBuffer(piece.data(), piece.size()); });
  };
  segment.DeflatedSize = rows.DeflatedSize;
  segment.Crc = rows.Crc;
  segment.Length = rows.Length;
  segment.EndRow = rows.DoneEndRow;
  return true;
}
