#include "UExcelSheetList.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <memory>
#include <set>
#include <string_view>

#include "BIFF_Container.h"
#include "BIFF_Records.h"
#include "BIFF_Utils.h"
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

// A file's bytes read where the package asks for them (the central directory,
// the workbook part, each sheet up to its first value), through a buffer:
// never the whole file.
class TFileReadStream : public TStream {
public:
  ~TFileReadStream() override {
    if (FFile >= 0) ::close(FFile);
  }
  bool Open(const std::string& fileName) {
    if (UFileIO::OpenFileToRead(fileName, FFile) != 0) return false;
    const off_t size = ::lseek(FFile, 0, SEEK_END);
    if (size < 0) return false;
    FSize = size;
    return true;
  }
  int64_t Read(void* buffer, int64_t count) override {
    auto* out = static_cast<uint8_t*>(buffer);
    int64_t done = 0;
    while (done < count && FPosition < FSize) {
      if (FPosition < FBufferStart || FPosition >= FBufferStart + FBufferBytes) Fill();
      const int64_t n = std::min(count - done, FBufferStart + FBufferBytes - FPosition);
      std::memcpy(out + done, FBuffer.data() + (FPosition - FBufferStart), static_cast<std::size_t>(n));
      done += n;
      FPosition += n;
    }
    return done;
  }
  int64_t Write(const void*, int64_t) override { throw Exception("The workbook is open to read only"); }
  int64_t Seek(int64_t offset, TSeekOrigin origin) override {
    const int64_t base = origin == TSeekOrigin::soBeginning ? 0 : origin == TSeekOrigin::soCurrent ? FPosition : FSize;
    FPosition = std::max<int64_t>(base + offset, 0);
    return FPosition;
  }
  int64_t GetSize() override { return FSize; }

private:
  void Fill() {
    FBufferStart = FPosition;
    FBufferBytes = 0;
    const int64_t want = std::min<int64_t>(static_cast<int64_t>(FBuffer.size()), FSize - FPosition);
    while (FBufferBytes < want) {
      const ssize_t n = ::pread(FFile, FBuffer.data() + FBufferBytes, static_cast<std::size_t>(want - FBufferBytes),
                                static_cast<off_t>(FBufferStart + FBufferBytes));
      if (n <= 0) throw Exception("Cannot read the workbook");
      FBufferBytes += n;
    }
  }

  int FFile = -1;
  int64_t FSize = 0;
  int64_t FPosition = 0;
  std::vector<uint8_t> FBuffer = std::vector<uint8_t>(size_t{64} << 10);
  int64_t FBufferStart = 0;
  int64_t FBufferBytes = 0;
};

bool ListXlsx(TStream& stream, std::vector<std::string>& names, const std::atomic<bool>* stop) {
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
  std::set<std::string> keys, parts;
  for (int i = 0; i < root.sheets->sheet.Count(); ++i) {
    CheckStop(stop);
    const TCT_Sheet& sheet = *root.sheets->sheet[i];
    // Two sheets of one name, or of one part, are the whole read's to judge.
    if (!keys.insert(UUnicode::UpperCase(sheet.name)).second) return false;
    const std::string part = package.SheetPartPath(sheet.r_id);
    if (!part.empty() && !parts.insert(UUnicode::AsciiLowerCase(part)).second) return false;
    // A chartsheet holds no cells.
    if (package.IsChartsheet(sheet.r_id)) continue;
    if (SheetHasValue(package, sheet.r_id, stop)) found.push_back(sheet.name);
  }
  names = std::move(found);
  return true;
}

// ---- XLS

// The workbook stream of a compound file, read sector by sector where it is
// asked for: the globals and the start of each worksheet, never the whole
// file. A layout it does not know (a stream in the mini stream, a broken
// chain) leaves the file to the whole read.
class TWorkbookStream {
public:
  ~TWorkbookStream() {
    if (FFile >= 0) ::close(FFile);
  }

  bool Open(const std::string& fileName) {
    if (UFileIO::OpenFileToRead(fileName, FFile) != 0) return false;
    uint8_t header[512];
    if (!ReadAt(0, header, sizeof header)) return false;
    static const uint8_t signature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    if (std::memcmp(header, signature, 8) != 0) return false;
    const int shift = U16At(header, 0x1E);
    if (shift != 9 && shift != 12) return false;
    FSectorSize = 1u << shift;
    const uint32_t fatSectors = U32At(header, 0x2C);
    const uint32_t firstDir = U32At(header, 0x30);
    const uint32_t cutoff = U32At(header, 0x38);
    uint32_t difat = U32At(header, 0x44);
    const uint64_t sectors = static_cast<uint64_t>(::lseek(FFile, 0, SEEK_END)) / FSectorSize;
    if (fatSectors == 0 || fatSectors > sectors) return false;
    // The sectors of the allocation table: 109 in the header, the rest in a chain.
    std::vector<uint32_t> fatList;
    for (int i = 0; i < 109 && fatList.size() < fatSectors; ++i) fatList.push_back(U32At(header, 0x4C + 4 * i));
    std::vector<uint8_t> sector(FSectorSize);
    for (uint64_t hops = 0; fatList.size() < fatSectors; ++hops) {
      if (hops > sectors || !ReadSector(difat, sector.data())) return false;
      for (uint32_t i = 0; i + 1 < FSectorSize / 4 && fatList.size() < fatSectors; ++i)
        fatList.push_back(U32At(sector.data(), 4 * i));
      difat = U32At(sector.data(), FSectorSize - 4);
    }
    FFat.resize(static_cast<std::size_t>(fatSectors) * (FSectorSize / 4));
    for (std::size_t i = 0; i < fatList.size(); ++i)
      if (!ReadSector(fatList[i], reinterpret_cast<uint8_t*>(FFat.data()) + i * FSectorSize)) return false;
    if (!IsLittleEndianHost()) return false;
    // The directory: the stream named "Workbook" among the root's children.
    std::vector<uint32_t> dirChain;
    if (!Chain(firstDir, dirChain)) return false;
    std::vector<uint8_t> dir(dirChain.size() * FSectorSize);
    for (std::size_t i = 0; i < dirChain.size(); ++i)
      if (!ReadSector(dirChain[i], dir.data() + i * FSectorSize)) return false;
    const std::size_t entries = dir.size() / 128;
    if (entries == 0) return false;
    std::vector<uint32_t> pending{U32At(dir.data(), 76)};
    std::set<uint32_t> seen;
    while (!pending.empty()) {
      const uint32_t id = pending.back();
      pending.pop_back();
      if (id == 0xFFFFFFFF) continue;
      if (id >= entries || !seen.insert(id).second) return false;
      const uint8_t* e = dir.data() + static_cast<std::size_t>(id) * 128;
      pending.push_back(U32At(e, 68));
      pending.push_back(U32At(e, 72));
      const int nameBytes = U16At(e, 64);
      if (e[66] != 2 || nameBytes != 18) continue;
      static const char workbook[] = "workbook";
      bool same = true;
      for (int i = 0; i < 8 && same; ++i) same = std::tolower(e[2 * i]) == workbook[i] && e[2 * i + 1] == 0;
      if (!same) continue;
      FSize = shift == 9 ? U32At(e, 120) : U32At(e, 120) | static_cast<uint64_t>(U32At(e, 124)) << 32;
      // A small stream lives in the mini stream: the whole read takes it.
      if (FSize < cutoff) return false;
      return Chain(U32At(e, 116), FChain) && FChain.size() * FSectorSize >= FSize;
    }
    return false;
  }

  uint64_t Size() const { return FSize; }

  // The stream's bytes [pos, pos + count); false past its end or on a read error.
  bool Read(uint64_t pos, uint8_t* out, std::size_t count) {
    if (pos + count > FSize) return false;
    while (count > 0) {
      const uint64_t index = pos / FSectorSize;
      if (index != FCached) {
        FBuffer.resize(FSectorSize);
        if (!ReadSector(FChain[index], FBuffer.data())) return false;
        FCached = index;
      }
      const std::size_t at = static_cast<std::size_t>(pos % FSectorSize);
      const std::size_t n = std::min<std::size_t>(count, FSectorSize - at);
      std::memcpy(out, FBuffer.data() + at, n);
      out += n;
      pos += n;
      count -= n;
    }
    return true;
  }

private:
  static bool IsLittleEndianHost() {
    const uint16_t one = 1;
    return *reinterpret_cast<const uint8_t*>(&one) == 1;
  }
  static uint16_t U16At(const uint8_t* p, std::size_t at) { return static_cast<uint16_t>(p[at] | p[at + 1] << 8); }
  static uint32_t U32At(const uint8_t* p, std::size_t at) {
    return p[at] | p[at + 1] << 8 | p[at + 2] << 16 | static_cast<uint32_t>(p[at + 3]) << 24;
  }
  bool ReadAt(uint64_t offset, uint8_t* out, std::size_t count) {
    std::size_t done = 0;
    while (done < count) {
      const ssize_t n = ::pread(FFile, out + done, count - done, static_cast<off_t>(offset + done));
      if (n <= 0) return false;
      done += static_cast<std::size_t>(n);
    }
    return true;
  }
  bool ReadSector(uint32_t sector, uint8_t* out) {
    return sector < 0xFFFFFFFA && ReadAt((static_cast<uint64_t>(sector) + 1) * FSectorSize, out, FSectorSize);
  }
  // The sectors from first to the end of its chain; false for a chain that
  // leaves the table or runs in a circle.
  bool Chain(uint32_t first, std::vector<uint32_t>& chain) const {
    chain.clear();
    for (uint32_t s = first; s != 0xFFFFFFFE; s = FFat[s]) {
      if (s >= FFat.size() || chain.size() >= FFat.size()) return false;
      chain.push_back(s);
    }
    return true;
  }

  int FFile = -1;
  uint32_t FSectorSize = 512;
  std::vector<uint32_t> FFat;
  std::vector<uint32_t> FChain;
  uint64_t FSize = 0;
  std::vector<uint8_t> FBuffer;
  uint64_t FCached = UINT64_MAX;
};

struct TRecord {
  uint16_t Id = 0;
  const uint8_t* Data = nullptr;
  int Length = 0;
  std::vector<uint8_t> Bytes;
};

// Reads the record at pos and moves pos past it; false at the stream's end
// or at a record cut short.
bool NextRecord(TWorkbookStream& stream, uint64_t& pos, TRecord& record) {
  uint8_t head[4];
  if (!stream.Read(pos, head, 4)) return false;
  record.Id = static_cast<uint16_t>(head[0] | head[1] << 8);
  record.Length = head[2] | head[3] << 8;
  if (pos + 4 + static_cast<uint64_t>(record.Length) > stream.Size()) return false;
  // Only a BOF's and a sheet entry's bytes are looked at; the rest (the
  // shared strings above all) is passed over unread.
  record.Bytes.assign(static_cast<std::size_t>(record.Length) + 1, 0);
  if ((record.Id == BIFFId::BOF || record.Id == BIFFId::BOUNDSHEET) &&
      !stream.Read(pos + 4, record.Bytes.data(), static_cast<std::size_t>(record.Length)))
    return false;
  record.Data = record.Bytes.data();
  pos += 4 + static_cast<uint64_t>(record.Length);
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
  case BIFFId::BOOLERR: case BIFFId::FORMULA: case BIFFId::FORMULA_BIFF4:
    return TCellKind::Value;
  case BIFFId::MULRK: return (r.Length - 6) / 6 > 0 ? TCellKind::Value : TCellKind::None;
  case BIFFId::INTEGER_BIFF2: case BIFFId::NUMBER_BIFF2: case BIFFId::LABEL_BIFF2: case BIFFId::BOOLERR_BIFF2:
    return TCellKind::Unknown;
  default: return TCellKind::None;
  }
}

// 1: the worksheet at pos has a cell with a value, 0: it has none, -1: the
// records are not what a worksheet of a BIFF8 file holds.
int WorksheetHasValue(TWorkbookStream& stream, uint64_t pos, const std::atomic<bool>* stop) {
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
  if (!BIFFServices().CreateReader) return false;
  TWorkbookStream stream;
  if (!stream.Open(fileName)) return false;
  uint64_t pos = 0;
  TRecord r;
  if (!NextRecord(stream, pos, r) || !IsBiff8Bof(r, BIFFSubstream::Globals)) return false;
  struct TEntry {
    std::string Name;
    uint32_t Position;
  };
  std::vector<TEntry> worksheets;
  std::set<std::string> keys;
  std::set<uint32_t> positions;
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
    if (type != 0 && type != 2) return false;
    // Nor do two entries at one position: the whole read takes the records
    // in their order, not where an entry says, and judges such a workbook.
    const uint32_t position =
        r.Data[0] | r.Data[1] << 8 | r.Data[2] << 16 | static_cast<uint32_t>(r.Data[3]) << 24;
    if (!positions.insert(position).second) return false;
    if (type == 0) worksheets.push_back({name, position});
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
    // Nor is a file that is no workbook read whole here.
    TXLSBook::RefuseNonWorkbook(fileName);
    if (UExcelUtil::IsBiffFileName(fileName)) return ListXls(fileName, names, stop);
    TFileReadStream file;
    if (!file.Open(fileName)) return false;
    char signature[4] = {};
    if (file.Read(signature, 4) == 4 && std::string_view(signature, 4) == std::string_view("PK\x03\x04", 4)) {
      file.SetPosition(0);
      return XLSBookFormats().ReadXLSX && ListXlsx(file, names, stop);
    }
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
  // The whole read stops too, between records and cells, as the short one does.
  TNativeExcelObject summary;
  summary.Book().Model().StopRead = stop;
  try {
    summary.Open(fileName);
  } catch (...) {
    CheckStop(stop);
    throw;
  }
  CheckStop(stop);
  return summary.SheetNames.Items();
}
} // namespace UExcelSheetList
