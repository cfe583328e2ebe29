#include "UExcelSheetList.h"

#include <cstdint>
#include <memory>
#include <set>
#include <string_view>

#include "BIFF_Container.h"
#include "BIFF_Records.h"
#include "BIFF_Utils.h"
#include "CompoundFile.h"
#include "UExcelUtil.h"
#include "UFileIO.h"
#include "UNativeExcelObject.h"
#include "UUnicode.h"
#include "XLSBook.h"
#include "XLSEnumLiterals.h"
#include "XLSOPC.h"
#include "XLSUtils.h"
#include "XPGDocXLSX.h"
#include "XPGSchema.h"
#include "XbStreamAdapters.h"

namespace {
// Ends a worksheet part's read at its first cell with a value.
struct TFoundCell {};

void CheckStop(const std::atomic<bool>* stop) {
  if (stop && stop->load(std::memory_order_relaxed)) throw UExcelSheetList::EListingStopped();
}

// ---- XLSX

// The reader stores a cell as blank when it has no formula, no value and no
// inline text: such a cell alone leaves its sheet out.
bool HasValue(TCT_Cell& cell) {
  if (cell.f->WasRead()) {
    // A shared formula's member gets its text from a master before it; with
    // none, the reader keeps only the member's value.
    if (cell.f->t != XbFormulaType::Shared || !cell.f->Text.empty()) return true;
  }
  if (cell.t == XbCellType::InlineStr) return cell.is->WasRead();
  return !cell.v.empty();
}

bool SheetHasValue(TOPC_XLSX& package, const std::string& id, const std::atomic<bool>* stop) {
  std::unique_ptr<TStream> stream = package.OpenWorksheet(id);
  if (!stream) throw Exception("Can not find worksheet in OPC");
  struct TClose {
    TOPC_XLSX& Package;
    std::unique_ptr<TStream>& Stream;
    ~TClose() {
      Stream.reset();
      Package.CloseSheet();
    }
  } close{package, stream};
  TXPGDocXLSX doc;
  TCT_Worksheet& ws = *doc.GetWorksheet();
  ws.sheetData->row->OnReadCell = [stop](TCT_Cell& cell) {
    CheckStop(stop);
    if (HasValue(cell)) throw TFoundCell();
  };
  try {
    TXbStreamInput input(*stream);
    doc.LoadFromStream(input);
  } catch (const TFoundCell&) {
    return true;
  }
  return false;
}

bool ListXlsx(std::string_view bytes, std::vector<std::string>& names, const std::atomic<bool>* stop) {
  TPointerMemoryStream stream;
  stream.SetPointer(const_cast<char*>(bytes.data()), static_cast<int64_t>(bytes.size()));
  TOPC_XLSX package;
  package.OpenRead(stream);
  struct TClose {
    TOPC_XLSX& Package;
    ~TClose() {
      try {
        Package.Close();
      } catch (...) {
      }
    }
  } close{package};
  std::unique_ptr<TStream> part = package.GetWorkbookStream();
  if (!part) return false;
  TXPGDocXLSX doc;
  TCT_Workbook& root = *doc.GetWorkbook();
  {
    TXbStreamInput input(*part);
    doc.LoadFromStream(input);
  }
  part.reset();
  std::vector<std::string> found;
  std::set<std::string> keys;
  for (int i = 0; i < root.sheets->sheet.Count(); ++i) {
    CheckStop(stop);
    const TCT_Sheet& sheet = *root.sheets->sheet[i];
    // Two sheets of one name are the whole read's to judge.
    if (!keys.insert(UUnicode::UpperCase(sheet.name)).second) return false;
    // A chartsheet holds no cells.
    if (package.IsChartsheet(sheet.r_id)) continue;
    if (SheetHasValue(package, sheet.r_id, stop)) found.push_back(sheet.name);
  }
  names = std::move(found);
  return true;
}

// ---- XLS

struct TRecord {
  uint16_t Id = 0;
  const uint8_t* Data = nullptr;
  int Length = 0;
};

// Reads the record at pos and moves pos past it; false at the stream's end
// or at a record cut short.
bool NextRecord(std::string_view stream, std::size_t& pos, TRecord& record) {
  if (pos + 4 > stream.size()) return false;
  const auto* p = reinterpret_cast<const uint8_t*>(stream.data()) + pos;
  record.Id = static_cast<uint16_t>(p[0] | p[1] << 8);
  record.Length = p[2] | p[3] << 8;
  if (pos + 4 + static_cast<std::size_t>(record.Length) > stream.size()) return false;
  record.Data = p + 4;
  pos += 4 + static_cast<std::size_t>(record.Length);
  return true;
}

uint16_t U16(const TRecord& r, int at) { return static_cast<uint16_t>(r.Data[at] | r.Data[at + 1] << 8); }

bool IsBiff8Bof(const TRecord& r, uint16_t kind) {
  return r.Id == BIFFId::BOF && r.Length >= 4 && U16(r, 0) == 0x0600 && U16(r, 2) == kind;
}

// The records the reader makes a cell with a value of. Blank cells and the
// records it keeps as they are (RSTRING among them) make none.
enum class TCellKind { None, Value, Unknown };
TCellKind CellKind(const TRecord& r) {
  switch (r.Id) {
  case BIFFId::NUMBER: case BIFFId::RK: case BIFFId::RK_BIFF3: case BIFFId::LABELSST: case BIFFId::LABEL:
  case BIFFId::BOOLERR: case BIFFId::FORMULA:
    return TCellKind::Value;
  case BIFFId::MULRK: return (r.Length - 6) / 6 > 0 ? TCellKind::Value : TCellKind::None;
  case BIFFId::INTEGER_BIFF2: case BIFFId::NUMBER_BIFF2: case BIFFId::LABEL_BIFF2: case BIFFId::BOOLERR_BIFF2:
    return TCellKind::Unknown;
  default: return TCellKind::None;
  }
}

// 1: the worksheet at pos has a cell with a value, 0: it has none, -1: the
// records are not what a worksheet of a BIFF8 file holds.
int WorksheetHasValue(std::string_view stream, std::size_t pos, const std::atomic<bool>* stop) {
  TRecord r;
  if (!NextRecord(stream, pos, r) || !IsBiff8Bof(r, BIFFSubstream::Worksheet)) return -1;
  // Charts embedded in the sheet are substreams of their own, with cells of
  // their data that are not the sheet's.
  int depth = 1;
  while (NextRecord(stream, pos, r)) {
    if (r.Id == BIFFId::BOF) {
      ++depth;
    } else if (r.Id == BIFFId::EOF_) {
      if (--depth == 0) return 0;
    } else if (depth == 1) {
      const TCellKind kind = CellKind(r);
      if (kind == TCellKind::Value) return 1;
      if (kind == TCellKind::Unknown) return -1;
    }
    CheckStop(stop);
  }
  return -1;
}

bool ListXls(const std::string& fileName, std::vector<std::string>& names, const std::atomic<bool>* stop) {
  if (!BIFFServices().CreateReader || !TCompoundFile::IsCompoundFileName(fileName)) return false;
  TCompoundFile file;
  file.LoadFromFile(fileName);
  const TCfbEntry* entry = file.Root().Find("Workbook");
  if (!entry || !entry->IsStream()) return false;
  const std::string_view stream = entry->Data;
  std::size_t pos = 0;
  TRecord r;
  if (!NextRecord(stream, pos, r) || !IsBiff8Bof(r, BIFFSubstream::Globals)) return false;
  struct TEntry {
    std::string Name;
    uint32_t Position;
  };
  std::vector<TEntry> worksheets;
  std::set<std::string> keys;
  for (;;) {
    if (!NextRecord(stream, pos, r)) return false;
    if (r.Id == BIFFId::EOF_) break;
    // The globals of an encrypted file are read whole.
    if (r.Id == BIFFId::FILEPASS || r.Id == BIFFId::BOF) return false;
    if (r.Id != BIFFId::BOUNDSHEET) continue;
    if (r.Length < 8) return false;
    const uint8_t type = r.Data[5];
    const int count = r.Data[6];
    const int bytes = count * ((r.Data[7] & 1) ? 2 : 1);
    if (8 + bytes > r.Length) return false;
    const std::string name = BIFF_Utils::ReadBIFF8Chars(r.Data + 7, count);
    // Two sheets of one name, or a sheet kind the reader refuses, fail the
    // whole read: that read says why.
    if (!keys.insert(UUnicode::UpperCase(name)).second) return false;
    if (type == 0)
      worksheets.push_back({name, static_cast<uint32_t>(r.Data[0] | r.Data[1] << 8 | r.Data[2] << 16 |
                                                        static_cast<uint32_t>(r.Data[3]) << 24)});
    else if (type != 2)
      return false;
  }
  std::vector<std::string> found;
  for (const TEntry& sheet : worksheets) {
    CheckStop(stop);
    const int has = WorksheetHasValue(stream, sheet.Position, stop);
    if (has < 0) return false;
    if (has) found.push_back(sheet.Name);
  }
  names = std::move(found);
  return true;
}
} // namespace

namespace UExcelSheetList {
bool ListQuickly(const std::string& fileName, std::vector<std::string>& names, const std::atomic<bool>* stop) {
  try {
    if (UExcelUtil::IsXlsbFile(fileName)) return false;
    if (UExcelUtil::IsBiffFileName(fileName)) return ListXls(fileName, names, stop);
    std::string bytes;
    if (UFileIO::ReadFileBytes(fileName, bytes) != 0) return false;
    if (bytes.size() >= 4 && bytes.compare(0, 4, std::string_view("PK\x03\x04", 4)) == 0)
      return XLSBookFormats().ReadXLSX && ListXlsx(bytes, names, stop);
    bytes.clear();
    return ListXls(fileName, names, stop);
  } catch (const EListingStopped&) {
    throw;
  } catch (...) {
    // Whatever the short road stumbles on, the whole read says in its words.
    return false;
  }
}

std::vector<std::string> NonEmptySheets(const std::string& fileName, const std::atomic<bool>* stop) {
  std::vector<std::string> names;
  if (ListQuickly(fileName, names, stop)) return names;
  CheckStop(stop);
  TNativeExcelObject summary;
  summary.Open(fileName);
  return summary.SheetNames.Items();
}
} // namespace UExcelSheetList
