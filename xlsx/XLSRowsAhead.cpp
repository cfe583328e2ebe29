#include "XLSRowsAhead.h"

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

#include "UException.h"
#include "WbDataWorksheet.h"
#include "WbManager.h"
#include "XLSCellMMU.h"
#include "XLSWriteSheetData.h"
#include "XLSWriteXLSX.h"
#include "XLSWriteXML.h"
#include "XLSZip.h"
#include "XPGDocXLSX.h"
#include "XPGSchema.h"

namespace {
std::atomic<bool> RowsAheadOn{true};

// A row or cell whose markup the save could make differently: its format
// may be renumbered when the styles are compacted, a formula is written
// through the workbook's formula handler.
struct TNotAhead {};

// Hands the markup writer's output on, once the declaration it starts every
// part with has been dropped: the rows are the middle of a part.
class TRowsOutput : public TXbOutputStream {
public:
  TStream* Target = nullptr;
  void Write(const void* data, std::size_t count) override {
    if (Target) Target->WriteBuffer(data, static_cast<int64_t>(count));
  }
};
// The deflated rows, kept in pieces: a copy of everything at each doubling
// would hold the rows twice at its peak.
class TPiecesStream : public TStream {
public:
  int64_t Read(void*, int64_t) override { throw Exception("Stream read error"); }
  int64_t Seek(int64_t offset, TSeekOrigin origin) override {
    if (offset == 0 && origin == TSeekOrigin::soCurrent) return FSize;
    throw Exception("Invalid stream operation");
  }
  int64_t Write(const void* buffer, int64_t count) override {
    if (count <= 0) return 0;
    const char* p = static_cast<const char*>(buffer);
    std::size_t left = static_cast<std::size_t>(count);
    while (left > 0) {
      if (FPieces.empty() || FPieces.back().size() == PieceSize) {
        FPieces.emplace_back();
        FPieces.back().reserve(PieceSize);
      }
      std::string& piece = FPieces.back();
      const std::size_t take = std::min(left, PieceSize - piece.size());
      piece.append(p, take);
      p += take;
      left -= take;
    }
    FSize += count;
    return count;
  }
  std::vector<std::string_view> Pieces() const { return {FPieces.begin(), FPieces.end()}; }

private:
  static constexpr std::size_t PieceSize = std::size_t{4} << 20;
  std::vector<std::string> FPieces;
  int64_t FSize = 0;
};
} // namespace

struct TXLSRowsAhead::TSheetRows {
  explicit TSheetRows(TWbDataWorksheet& sheet)
      : Sheet(sheet), Stream(Deflated, TXLSZipArchive::MaxZipSize, "xl/worksheets/sheet.xml") {
    Xml.BeginWrite(Output);
    Xml.Flush(); // the declaration, dropped
    Output.Target = &Stream;
  }
  ~TSheetRows() {
    // Nothing buffered goes anywhere any more; the deflate workers are
    // joined by the stream.
    Xml.Abandon();
  }
  TWbDataWorksheet& Sheet;
  int EndRow = 0; // rows before it are written ahead
  bool Taken = false;
  TPiecesStream Deflated;
  TCompressionStream Stream;
  TRowsOutput Output;
  TXbWriteXML Xml;
};

void TXLSRowsAhead::SetEnabled(bool enabled) { RowsAheadOn = enabled; }
bool TXLSRowsAhead::Enabled() { return RowsAheadOn; }

TXLSRowsAhead::TXLSRowsAhead(TWbManager& manager)
    : FManager(manager), FWriter(std::make_unique<TXLSWriteXLSX>(&manager, nullptr)) {}

TXLSRowsAhead::~TXLSRowsAhead() = default;

void TXLSRowsAhead::Start(TWbDataWorksheet& sheet) {
  if (!Enabled()) return;
  FSheets[&sheet] = std::make_unique<TSheetRows>(sheet);
}

void TXLSRowsAhead::Forget(TWbDataWorksheet& sheet) { FSheets.erase(&sheet); }

void TXLSRowsAhead::Sealed(TWbDataWorksheet& sheet, int endRow) {
  const auto found = FSheets.find(&sheet);
  if (found == FSheets.end()) return;
  TSheetRows& rows = *found->second;
  if (rows.Taken || endRow - rows.EndRow < BatchRows) return;
  try {
    WriteRows(rows, endRow);
  } catch (...) {
    // The save writes the sheet's rows itself: nothing is lost.
    FSheets.erase(found);
  }
}

void TXLSRowsAhead::WriteRows(TSheetRows& rows, int endRow) {
  TCT_SheetData& sheetData = *FWriter->Doc().GetWorksheet()->sheetData;
  TXLSWriteSheetData data(FWriter.get(), &sheetData, &rows.Sheet);
  data.AttachRowRange(rows.EndRow, endRow);
  TXLSCellMMU& cells = rows.Sheet.Cells();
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
  sheetData.WriteElements(rows.Xml);
  rows.Xml.Flush();
  rows.EndRow = endRow;
}

bool TXLSRowsAhead::Take(TWbDataWorksheet& sheet, TSegment& segment) {
  const auto found = FSheets.find(&sheet);
  if (found == FSheets.end()) return false;
  TSheetRows& rows = *found->second;
  if (rows.EndRow == 0) return false;
  if (!rows.Taken) {
    try {
      rows.Stream.FlushSegment();
    } catch (...) {
      FSheets.erase(found);
      return false;
    }
    rows.Taken = true;
  }
  segment.Deflated = rows.Deflated.Pieces();
  segment.Crc = rows.Stream.Crc32();
  segment.Length = rows.Stream.TotalIn();
  segment.EndRow = rows.EndRow;
  return true;
}
