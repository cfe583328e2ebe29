#include "BIFF_Writer.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "BIFF_FormulaBook.h"
#include "BIFF_FormulaEncoder.h"
#include "BIFF_LittleEndian.h"
#include "BIFF_Records.h"
#include "BIFF_Utils.h"
#include "UStringUtil.h"
#include "UUnicode.h"
#include "WbDataSST.h"
#include "WbDataStyleSheet.h"
#include "WbManager.h"
#include "XLSCellMMU.h"

namespace {

using LittleEndian::GetU16;
using LittleEndian::GetU32;
using LittleEndian::PutF64;
using LittleEndian::PutU16;
using LittleEndian::PutU32;


constexpr int kMaxRow = BIFF_Utils::MaxRow8;
constexpr int kMaxCol = BIFF_Utils::MaxCol8;
constexpr int kMergedPerRecord = 1027;
// No record of a plain cell is longer than a NUMBER (18 bytes with its
// header), and a MULRK or MULBLANK takes less per cell than that: room for a
// whole row is made once, and the row's records go in without a check each.
constexpr std::size_t kRowRecordRoom = (kMaxCol + 1) * 18 + 64;

// The six STYLE records of the empty-workbook template, in its order.
constexpr uint8_t kTemplateStyles[6][4] = {
    {0x10, 0x80, 0x03, 0xFF}, {0x11, 0x80, 0x06, 0xFF}, {0x12, 0x80, 0x04, 0xFF},
    {0x13, 0x80, 0x07, 0xFF}, {0x00, 0x80, 0x00, 0xFF}, {0x14, 0x80, 0x05, 0xFF},
};

// Room for a sheet's records in a stream, from its used area as it stands
// (CalcDimension): a ROW record per row and at most 14 bytes per cell.
std::size_t SheetRoom(const TXLSCellArea& d) {
  if (d.Row2 < 0 || d.Col2 < 0) return 0;
  const std::size_t rows = static_cast<std::size_t>(std::min(d.Row2, kMaxRow) - std::min(d.Row1, kMaxRow) + 1);
  const std::size_t cols = static_cast<std::size_t>(std::min(d.Col2, kMaxCol) - std::min(d.Col1, kMaxCol) + 1);
  return rows * (20 + 14 * cols) + 4096;
}

uint16_t Clamp16(double v) { return static_cast<uint16_t>(std::clamp<long long>(std::llround(v), 0, 0xFFFF)); }
uint16_t Low16(long long v) { return static_cast<uint16_t>(v & 0xFFFF); }

std::u16string Utf16(std::string_view text) { return UUnicode::Utf8ToUtf16(text); }

// Appends little-endian fields to a record body.
class TRecordBuilder {
public:
  explicit TRecordBuilder(std::vector<uint8_t>& data) : FData(data) { FData.clear(); }
  void U8(uint32_t v) { FData.push_back(static_cast<uint8_t>(v)); }
  void U16(uint32_t v) {
    uint8_t b[2];
    PutU16(b, v);
    Bytes(b, 2);
  }
  void U32(uint32_t v) {
    uint8_t b[4];
    PutU32(b, v);
    Bytes(b, 4);
  }
  void Bytes(const void* p, std::size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    FData.insert(FData.end(), b, b + n);
  }
  void Units(std::u16string_view units) {
    for (char16_t c : units) U16(c);
  }
  // Character count (u32, terminator included), the characters and a 0.
  void HyperlinkString(std::u16string_view units) {
    U32(static_cast<uint32_t>(units.size() + 1));
    Units(units);
    U16(0);
  }
  std::size_t Size() const { return FData.size(); }

private:
  std::vector<uint8_t>& FData;
};

bool Has(const std::string& s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(s[i])) != prefix[i]) return false;
  return true;
}

// Splits a stored token block into tokens and array constants: $FF marks
// tokens alone, $FE a u16 length of constants after the tokens; a block
// without a marker is taken as tokens.
void SplitTokens(const uint8_t* block, int size, const uint8_t*& tokens, int& tokenLength, const uint8_t*& extra,
                 int& extraLength) {
  tokens = block;
  tokenLength = size;
  extra = nullptr;
  extraLength = 0;
  if (size <= 0) return;
  if (block[0] == 0xFF) {
    tokens = block + 1;
    tokenLength = size - 1;
  } else if (block[0] == 0xFE && size >= 3) {
    extraLength = std::min(static_cast<int>(GetU16(block + 1)), size - 3);
    tokens = block + 3;
    tokenLength = size - 3 - extraLength;
    extra = tokens + tokenLength;
  }
}

[[noreturn]] void Raise(const char* format, int a, int b = 0) {
  char text[160];
  std::snprintf(text, sizeof text, format, a, b);
  throw Exception(text);
}

}  // namespace

// ---------------------------------------------------------------------------
// TBoundsheetList

TBoundsheetData* TBoundsheetList::AddChart(int index, const std::string& name) {
  auto entry = std::make_unique<TBoundsheetData>();
  entry->Kind = 1;
  entry->Index = index;
  entry->Name = name;
  FItems.push_back(std::move(entry));
  FChartsByIndex.try_emplace(index, FItems.back().get());
  return FItems.back().get();
}

TBoundsheetData* TBoundsheetList::AddSheet(int index, const std::string& name, uint8_t sheetKind, uint8_t hidden) {
  auto entry = std::make_unique<TBoundsheetData>();
  entry->Kind = sheetKind == 1 ? 2 : sheetKind == 2 ? 3 : 0;
  entry->Index = index;
  entry->Name = name;
  entry->Hidden = hidden;
  FItems.push_back(std::move(entry));
  FSheetsByIndex.try_emplace(index, FItems.back().get());
  return FItems.back().get();
}

TBoundsheetData* TBoundsheetList::GetItems(int index) const {
  if (index < 0 || index >= Count()) RaiseListIndexError(index);
  return FItems[static_cast<std::size_t>(index)].get();
}

TBoundsheetData* TBoundsheetList::GetSheets(int index) const {
  const auto found = FSheetsByIndex.find(index);
  return found == FSheetsByIndex.end() ? nullptr : found->second;
}

TBoundsheetData* TBoundsheetList::GetCharts(int index) const {
  const auto found = FChartsByIndex.find(index);
  return found == FChartsByIndex.end() ? nullptr : found->second;
}

void TBoundsheetList::PatchPosition(const TBoundsheetData& entry, TXLSStream& stream) const {
  if (entry.DirectoryPosition < 0) return;
  const int position = stream.Position();
  stream.Seek(entry.DirectoryPosition, 0);
  stream.WriteU32(static_cast<uint32_t>(position));
  stream.Seek(0, 2);
}

// ---------------------------------------------------------------------------
// THelperWriteExtSST

void THelperWriteExtSST::Write(TXLSStream& stream) const {
  std::vector<uint8_t> data(2 + 8 * FItems.size());
  PutU16(data.data(), static_cast<uint32_t>(FBucketSize));
  uint8_t* p = data.data() + 2;
  for (const TEntry& e : FItems) {
    PutU32(p, e.Position);
    PutU16(p + 4, e.Offset);
    PutU16(p + 6, 0);
    p += 8;
  }
  stream.WriteHeader(BIFFId::EXTSST, static_cast<uint16_t>(data.size()));
  stream.WriteRaw(data.data(), static_cast<int>(data.size()));
}

// ---------------------------------------------------------------------------
// TContinuedRecord

TContinuedRecord::TContinuedRecord(TXLSStream& stream, uint16_t id) : FStream(stream) {
  FLengthPos = FStream.Position() + 2;
  FStream.WriteHeader(id, 0);
}

void TContinuedRecord::Close() {
  const int end = FStream.Position();
  FStream.Seek(FLengthPos, 0);
  FStream.WriteU16(static_cast<uint16_t>(MAXRECSIZE_97 - FFree));
  FStream.Seek(end, 0);
}

void TContinuedRecord::NewContinue() {
  Close();
  FLengthPos = FStream.Position() + 2;
  FStream.WriteHeader(BIFFId::CONTINUE, 0);
  FFree = MAXRECSIZE_97;
}

void TContinuedRecord::PutBytes(const void* data, int count) {
  FStream.WriteRaw(data, count);
  FFree -= count;
}

void TContinuedRecord::WriteChars(const uint8_t* data, int count, bool wide) {
  while (count > FFree) {
    // A UTF-16 character is never cut between two records: an odd byte
    // left stays unused, and so do the two bytes of a surrogate pair's first
    // half, which goes on with its second half (readers decode each record's
    // characters on their own).
    int fit = wide ? FFree & ~1 : FFree;
    if (wide && fit >= 2) {
      const uint16_t last = GetU16(data + fit - 2);
      if (last >= 0xD800 && last <= 0xDBFF) fit -= 2;
    }
    FStream.WriteRaw(data, fit);
    FFree -= fit;
    data += fit;
    count -= fit;
    NewContinue();
    const uint8_t option = wide ? 1 : 0;
    PutBytes(&option, 1);
  }
  PutBytes(data, count);
}

// ---------------------------------------------------------------------------
// THelperWriteSST

THelperWriteSST::THelperWriteSST(TWbManager* manager, TXLSStream& stream) : FManager(manager), FStream(stream) {}

void THelperWriteSST::Write() {
  TWbDataSST& sst = FManager->SST();
  FTotal = sst.Count();
  FWritten = 0;
  FExtSST.Clear();
  FExtSST.SetBucketSize(FTotal / 1027 < 7 ? 8 : FTotal / 1027 + 1);
  const int bucket = FExtSST.BucketSize();

  TContinuedRecord record(FStream, BIFFId::SST);
  const int countsPos = FStream.Position();
  uint8_t counts[8];
  PutU32(counts, static_cast<uint32_t>(FTotal));
  PutU32(counts + 4, static_cast<uint32_t>(FTotal));
  record.PutBytes(counts, 8);

  // Spooled texts are read back in order as they are written.
  TWbDataSST::TItemCursor items(sst);
  for (int k = 0; k < FTotal; ++k) {
    if (record.Free() < 16) record.NewContinue();
    // The bucket's first string: where it starts and how far into the record
    // that holds it (whose header starts 2 bytes before its length field).
    if (k % bucket == 0)
      FExtSST.Add(static_cast<uint32_t>(FStream.Position()),
                  static_cast<uint16_t>(FStream.Position() - record.PartStart()));
    const TXLSString* item = items.Next();
    uint8_t head[9];
    if (!item) {
      head[0] = head[1] = head[2] = 0;
      record.PutBytes(head, 3);
      ++FWritten;
      continue;
    }
    // The model keeps no phonetic blocks, so none is written.
    const uint8_t options = item->Options & ~4;
    if (options != 0 && options != 1 && options != 8 && options != 9)
      Raise("STT: Unhandled string type in Write (%.2X) # %d", item->Options, k);
    const int runCount = TWbDataSST::ItemRunCount(item);
    PutU16(head, item->Len);
    head[2] = options;
    int headSize = 3;
    if (options & 8) {
      PutU16(head + 3, static_cast<uint32_t>(runCount));
      headSize = 5;
    }
    record.PutBytes(head, headSize);
    const bool wide = options & 1;
    record.WriteChars(TWbDataSST::ItemTextPtr(item), item->Len * (wide ? 2 : 1), wide);
    for (int r = 0; r < runCount; ++r) {
      if (record.Free() < 4) record.NewContinue();
      const TWbFontRun run = TWbDataSST::ItemRun(item, r);
      uint8_t bytes[4];
      PutU16(bytes, static_cast<uint32_t>(run.Index));
      // A run on the default font refers to font 0, as cell formats do.
      PutU16(bytes + 2, TBIFFWriter::FontIndex(run.Font ? run.Font->Index : 0));
      record.PutBytes(bytes, 4);
    }
    ++FWritten;
  }
  record.Close();
  const int end = FStream.Position();
  FStream.Seek(countsPos + 4, 0);
  FStream.WriteU32(static_cast<uint32_t>(FWritten));
  FStream.Seek(end, 0);
  FExtSST.Write(FStream);
  FExtSST.Clear();
}

// ---------------------------------------------------------------------------
// TBIFFWriter

TBIFFWriter::TBIFFWriter(TBIFFContainer& container)
    : FContainer(container), FManager(container.Manager()), FStream(std::make_unique<TXLSStream>(container.VBAHolder())) {
  FBuffer.reserve(static_cast<std::size_t>(container.MaxRecordSize()));
  FOut.resize(64 * 1024);
}

TBIFFWriter::~TBIFFWriter() = default;

void TBIFFWriter::WriteBufferRecord(uint16_t id, int length) {
  FStream->WriteHeader(id, static_cast<uint16_t>(length));
  if (length > 0) FStream->WriteRaw(FBuffer.data(), length);
}

void TBIFFWriter::WriteDataRecord(uint16_t id, int length, const void* data) {
  FStream->WriteHeader(id, static_cast<uint16_t>(length));
  if (length > 0) FStream->WriteRaw(data, length);
}

void TBIFFWriter::WriteWord(uint16_t id, uint16_t value) { FStream->WriteWordRecord(id, value); }

void TBIFFWriter::WriteStoredRecord(const TBIFFRecord& record) {
  WriteDataRecord(record.Id, record.Length(), record.Data.data());
}

void TBIFFWriter::WriteStoredRecords(const TBaseRecordStorage& records) {
  for (int i = 0; i < records.Count(); ++i)
    if (const TBIFFRecord* record = records.GetItems(i)) WriteStoredRecord(*record);
}

namespace {

// The RK form of a number: the double form (upper 32 bits of a double whose
// lower 34 are zero) before the 30-bit integer form, each as it is or
// multiplied by 100. A scaled form counts only when dividing gives back the
// very same double.
inline bool RKForm(double value, uint32_t& rk) {
  const uint64_t bits = std::bit_cast<uint64_t>(value);
  if ((bits & 0x3FFFFFFFFull) == 0) {
    rk = static_cast<uint32_t>(bits >> 32);
    return true;
  }
  if (value >= -536870912.0 && value <= 536870911.0 && static_cast<double>(static_cast<int32_t>(value)) == value) {
    rk = static_cast<uint32_t>(static_cast<int32_t>(value)) * 4 + 2;
    return true;
  }
  const double y = value * 100;
  const uint64_t scaled = std::bit_cast<uint64_t>(y);
  uint32_t candidate;
  if ((scaled & 0x3FFFFFFFFull) == 0 && std::isfinite(y))
    candidate = static_cast<uint32_t>(scaled >> 32) | 1;
  else if (y >= -536870912.0 && y <= 536870911.0 && static_cast<double>(static_cast<int32_t>(y)) == y)
    candidate = (static_cast<uint32_t>(static_cast<int32_t>(y)) * 4 + 2) | 1;
  else
    return false;
  if (std::bit_cast<uint64_t>(BIFF_Utils::DecodeRK(candidate)) != bits) return false;
  rk = candidate;
  return true;
}

}  // namespace

bool TBIFFWriter::EncodeRK(double value, uint32_t& rk) {
  if (!std::isfinite(value)) return false;
  return RKForm(value, rk);
}

uint16_t TBIFFWriter::ColorIndex(const TWbColor& color, uint16_t automatic) const {
  if (color.ColorType == wctAutomatic || color.ColorType == wctUnassigned) return automatic;
  if (color.ColorType == wctIndexed && color.Tint == 0) return color.Index;
  const uint32_t rgb = WbUtils::WbColorToRGB(color, FManager->Palette());
  return static_cast<uint16_t>(BIFF_Utils::NearestPaletteIndex(rgb, FManager->Palette().Colors));
}

void TBIFFWriter::Write(TStream* stream) {
  if (FContainer.Version() == xvExcel40 || FContainer.Version() == xvExcel50)
    throw Exception("Can not write Excel 4.0/5.0 files");
  TWbDataWorksheets& worksheets = FManager->Worksheets();
  TSheets& sheets = FContainer.Sheets();
  // Every worksheet needs its record list; a directory entry without a sheet
  // behind it would make the file unreadable.
  if (sheets.Count() != worksheets.Count())
    throw Exception("The XLS sheet list does not match the workbook's " + std::to_string(worksheets.Count()) +
                    " sheets");

  // 1. The sheet directory: the worksheets with the chart sheets of a read
  // file at their places between them.
  FBoundsheets.Clear();
  const TChartSheets& charts = FContainer.ChartSheets();
  const std::vector<TSheetPlace> order = charts.Order(sheets);
  FFileTabs.assign(static_cast<std::size_t>(sheets.Count()), 0);
  for (std::size_t i = 0; i < order.size(); ++i)
    if (!order[i].Chart) FFileTabs[static_cast<std::size_t>(order[i].Index)] = static_cast<int>(i);
  for (const TSheetPlace& place : order) {
    if (place.Chart) {
      const TChartSheet& chart = *charts.GetItems(place.Index);
      FBoundsheets.AddChart(place.Index, chart.Name)->Hidden = chart.Hidden;
      continue;
    }
    const TSheet* sheet = sheets.GetSheet(place.Index);
    FBoundsheets.AddSheet(place.Index, worksheets.GetItems(place.Index)->Name, sheet->SheetKind,
                          static_cast<uint8_t>(sheet->Hidden));
  }

  // A write that fails is dropped whole: the stream is closed without being
  // stored, so no half file replaces the target.
  struct TCloser {
    TBIFFWriter& Writer;
    bool Done = false;
    ~TCloser() {
      if (!Done) Writer.FStream->Abandon();
      Writer.FBoundsheets.Clear();
      Writer.ReleaseRefusedStrings();
    }
  } closer{*this};
  EncodeTextFormulas();
  EncodeTextNames();

  FStream->SetExtraObjects(FContainer.ExtraObjects());
  FStream->SetTargetStream(stream);
  FStream->OpenWrite(FContainer.Filename(), xvExcel97);
  // Encryption runs over the whole stream once it is complete.
  if (!FContainer.PasswordToOpen.empty()) FStream->HoldWhole();
  // The used areas as the cells stand now (DIMENSIONS and ROW records use
  // them), and room for the whole stream up front, so that it never moves:
  // a ROW record per row and at most 14 bytes per cell of the used areas, and
  // the shared strings. Room that stays unused is never touched; a stream
  // that goes out to its file in blocks takes room for one block only.
  std::size_t estimate = 64 * 1024;
  for (int i = 0; i < worksheets.Count(); ++i) {
    TXLSCellMMU& cells = worksheets.GetItems(i)->Cells();
    cells.CalcDimension();
    estimate += SheetRoom(cells.Dimension());
  }
  TWbDataSST& sst = FManager->SST();
  for (int i = 0; i < sst.MemoryCount(); ++i)
    if (const TXLSString* item = sst.GetItems(i)) estimate += 8 + item->Len * 2u;
  // Spooled texts are kept as SST holds them; a CONTINUE header and an
  // option byte come with every 8224 bytes.
  estimate += static_cast<std::size_t>(sst.SpooledBytes() + sst.SpooledBytes() / 1024);
  FStream->Reserve(estimate);

  if (FContainer.Globals().Count() == 0) FContainer.Globals().UseDefaults();
  FDroppedViews.clear();
  FCurrentSheet = -1;
  FWorksheet = nullptr;
  WriteGlobals();

  for (const TSheetPlace& place : order) {
    if (place.Chart)
      WriteChartSheet(place.Index);
    else if (sheets.GetSheet(place.Index)->Spooled())
      CopySpooledSheet(place.Index);
    else
      WriteSheet(place.Index);
  }

  if (!FContainer.PasswordToOpen.empty()) FStream->EncryptStream();
  if (FContainer.SaveVBA && FContainer.VBAHolder()) FStream->WriteVBA();
  closer.Done = true;
  FStream->Close();
}

// ---------------------------------------------------------------------------
// Globals

void TBIFFWriter::WriteGlobals() {
  const TRecordStorageGlobals& globals = FContainer.Globals();
  const bool hasInterfaceHdr = globals.IndexOfId(BIFFId::INTERFACEHDR) >= 0;
  for (int i = 0; i < globals.Count(); ++i) {
    const TBIFFRecord* record = globals.GetItems(i);
    if (!record) continue;
    try {
      WriteGlobalRecord(*record, hasInterfaceHdr);
    } catch (const std::exception& e) {
      throw Exception("Error on writing record # " + std::to_string(i) + ". " + e.what());
    }
  }
}

void TBIFFWriter::WriteGlobalRecord(const TBIFFRecord& record, bool hasInterfaceHdr) {
  const TWbDataWorkbook& wb = FManager->Workbook();
  switch (record.Id) {
    case BIFFId::BOF:
      WriteStoredRecord(record);
      if (record.Length() >= 4 && record.GetWord(2) == 5) {
        if (!FContainer.PasswordToOpen.empty()) WriteFILEPASS();
        if (!hasInterfaceHdr) {
          WriteWord(BIFFId::INTERFACEHDR, 1200);
          WriteWord(BIFFId::MMS, 0);
          WriteEmpty(BIFFId::INTERFACEEND);
        }
      }
      break;
    case BIFFId::PRECISION: WriteBoolean(record.Id, wb.CalcPr.FullPrecision); break;
    // Workbook protection goes out once, here, and its password at PASSWORD.
    case BIFFId::PROTECT: WriteBoolean(record.Id, wb.WorkbookProtection.LockStructure); break;
    case BIFFId::PASSWORD: WriteWord(BIFFId::PASSWORD, wb.WorkbookProtection.WorkbookPassword); break;
    case BIFFId::DATEMODE: WriteBoolean(record.Id, wb.WorkbookPr.Date1904); break;
    case BIFFId::WINDOW1: WriteWINDOW1(); break;
    case BIFFId::BACKUP: WriteBoolean(record.Id, wb.WorkbookPr.BackupFile); break;
    case BIFFId::WRITEACCESS: WriteWRITEACCESS(); break;
    case BIFFId::OBPROJ:
      if (FContainer.SaveVBA) WriteEmpty(BIFFId::OBPROJ);
      break;
    case BIFFId::BOOKBOOL: WriteWord(record.Id, static_cast<uint16_t>((wb.WorkbookPr.UpdateLinks & 3) << 5)); break;
    case BIFFId::TABID:
      if (record.Length() == 0) {
        FBuffer.resize(2 * static_cast<std::size_t>(FBoundsheets.Count()));
        for (int i = 0; i < FBoundsheets.Count(); ++i) PutU16(FBuffer.data() + 2 * i, static_cast<uint32_t>(i + 1));
        // Past 4,112 sheets the ids no longer fit one record; they go on in
        // CONTINUE records, as every record longer than a record may.
        const int size = static_cast<int>(FBuffer.size());
        int done = std::min(size, MAXRECSIZE_97);
        WriteDataRecord(BIFFId::TABID, done, FBuffer.data());
        while (done < size) {
          const int part = std::min(size - done, MAXRECSIZE_97);
          WriteDataRecord(BIFFId::CONTINUE, part, FBuffer.data() + done);
          done += part;
        }
      }
      break;
    case BIFFId::REFRESHALL: WriteBoolean(record.Id, wb.WorkbookPr.RefreshAllConnections); break;
    case BIFFId::RECALCID: break;
    case BIFFId::PseudoStyles: WriteStyles(); break;
    case BIFFId::PseudoBoundsheets: WriteBOUNDSHEETs(); break;
    case BIFFId::PseudoNames: WriteNames(); break;
    case BIFFId::PseudoMsoDrawingGroup: FContainer.DrawingGroup().Write(*FStream); break;
    case BIFFId::PseudoSST: THelperWriteSST(FManager, *FStream).Write(); break;
    case BIFFId::USERBVIEW: WriteUSERBVIEW(record); break;
    case BIFFId::XFCRC: case BIFFId::XFEXT: WriteXFExtension(record.Id, record.Data); break;
    default:
      if (record.Id < 0x8000) WriteStoredRecord(record);
      break;
  }
}

void TBIFFWriter::WriteUSERBVIEW(const TBIFFRecord& record) {
  if (record.Length() < 24) return;
  const int tab = NewTabId(record.GetWord(4));
  if (tab == 0) {
    FDroppedViews.emplace_back(record.Data.begin() + 8, record.Data.begin() + 24);
    return;
  }
  // A view naming a sheet the file did not list (its TABID written anew, the
  // view kept) names no sheet that could be gone: it stays as read.
  if (tab < 0) {
    WriteStoredRecord(record);
    return;
  }
  TBIFFRecord view = record;
  view.SetWord(4, static_cast<uint16_t>(tab));
  WriteStoredRecord(view);
}

// The file's tab ids are those of its TABID by directory position, or the
// position + 1 without one; the writer's are the position + 1.
int TBIFFWriter::NewTabId(int fileTabId) const {
  int position = fileTabId - 1;
  const TRecordStorageGlobals& globals = FContainer.Globals();
  for (int i = 0; i < globals.Count(); ++i) {
    const TBIFFRecord* record = globals.GetItems(i);
    if (!record || record->Id != BIFFId::TABID || record->Length() == 0) continue;
    position = -1;
    for (int k = 0; k + 1 < record->Length(); k += 2)
      if (record->GetWord(k) == fileTabId) {
        position = k / 2;
        break;
      }
    if (position < 0) return -1;
    break;
  }
  if (position < 0) return 0;
  const TSheets& sheets = FContainer.Sheets();
  const TChartSheets& charts = FContainer.ChartSheets();
  const std::vector<TSheetPlace> order = charts.Order(sheets);
  for (std::size_t i = 0; i < order.size(); ++i) {
    const TSheetPlace& place = order[i];
    // A sheet added in place of one read takes its position, not its views.
    const bool found = place.Chart ? charts.GetItems(place.Index)->SheetIndex == position
                                   : sheets.GetSheet(place.Index)->Read &&
                                         sheets.GetSheet(place.Index)->SheetIndex == position;
    if (found) return static_cast<int>(i) + 1;
  }
  return 0;
}

void TBIFFWriter::WriteWINDOW1() {
  TWbBookViews& views = FManager->Workbook().BookViews;
  uint16_t w[9] = {100, 100, 10000, 7000, 0x0038, 0, 0, 1, 600};
  if (views.Count() > 0) {
    const TWbBookView& v = *views.GetItems(0);
    w[0] = Low16(v.XWindow);
    w[1] = Low16(v.YWindow);
    w[2] = Low16(v.WindowWidth);
    w[3] = Low16(v.WindowHeight);
    uint16_t flags = 0;
    if (v.Visibility != 0) flags |= 0x0001;
    if (v.Minimized) flags |= 0x0002;
    if (v.ShowHorizontalScroll) flags |= 0x0008;
    if (v.ShowVerticalScroll) flags |= 0x0010;
    if (v.ShowSheetTabs) flags |= 0x0020;
    if (!v.AutoFilterDateGrouping) flags |= 0x0040;
    w[4] = flags;
    w[5] = Low16(v.ActiveTab);
    w[6] = Low16(v.FirstSheet);
    w[8] = Low16(v.TabRatio);
  }
  FBuffer.resize(18);
  for (int i = 0; i < 9; ++i) PutU16(FBuffer.data() + 2 * i, w[i]);
  WriteBufferRecord(BIFFId::WINDOW1, 18);
}

void TBIFFWriter::WriteWRITEACCESS() {
  FBuffer.assign(112, ' ');
  std::u16string name = Utf16(FManager->Workbook().UserName);
  if (name.size() > 54) name.resize(54);
  PutU16(FBuffer.data(), static_cast<uint32_t>(name.size()));
  FBuffer[2] = 1;
  for (std::size_t i = 0; i < name.size(); ++i) PutU16(FBuffer.data() + 3 + 2 * i, name[i]);
  WriteBufferRecord(BIFFId::WRITEACCESS, 112);
}

void TBIFFWriter::WriteFILEPASS() {
  FBuffer.assign(54, 0);
  PutU16(FBuffer.data(), 1);
  FBuffer[2] = 1;
  FBuffer[4] = 1;
  FStream->MakeFilePass(FBuffer.data(), 54, FContainer.PasswordToOpen);
  WriteBufferRecord(BIFFId::FILEPASS, 54);
}

void TBIFFWriter::WriteStyles() {
  WriteFONTs();
  WriteFORMATs();
  FXFCount = 0;
  FXFChecksum = 0;
  WriteXFs();
  PlaceStyleExtensions();
  WriteStyleExtensions(TStyleExtensions::AfterXFs);
  WriteSTYLEs();
  WritePALETTE();
}

// The XF an XFEXT extends, as a model index, or 0 when it is gone.
int TBIFFWriter::ExtendedXF(uint16_t id, const std::vector<uint8_t>& data) const {
  if (id != BIFFId::XFEXT || data.size() < 16) return 0;
  const TWbXFs& xfs = FManager->StyleSheet().XFs();
  const int xf = GetU16(data.data() + 14) + 1;
  return xf < xfs.Count() && xfs.GetItems(xf) ? xf : 0;
}

// Without an XFEXT XFCRC has no purpose: it is there only with them, in the
// style block or among the globals.
bool TBIFFWriter::AnyXFExtension() const {
  for (const TStyleExtensions::TItem& item : FContainer.StyleExtensions().Items())
    if (ExtendedXF(item.Id, item.Data) > 0) return true;
  const TRecordStorageGlobals& globals = FContainer.Globals();
  for (int i = 0; i < globals.Count(); ++i)
    if (const TBIFFRecord* record = globals.GetItems(i); record && ExtendedXF(record->Id, record->Data) > 0)
      return true;
  return false;
}

// An XFCRC with the count and checksum of the XF records written, or an
// XFEXT naming its XF by the index written; either goes when it has nothing
// to describe (an XFCRC before the XF records are written has nothing yet).
void TBIFFWriter::WriteXFExtension(uint16_t id, const std::vector<uint8_t>& data) {
  if (id == BIFFId::XFCRC) {
    if (data.size() < 20 || FXFCount == 0) return;
    // The same for every XFCRC of the file, of which there may be many.
    if (FAnyXFExtension < 0) FAnyXFExtension = AnyXFExtension() ? 1 : 0;
    if (FAnyXFExtension == 0) return;
    FBuffer.assign(data.begin(), data.begin() + 20);
    PutU16(FBuffer.data() + 14, static_cast<uint32_t>(FXFCount));
    PutU32(FBuffer.data() + 16, FXFChecksum);
    WriteBufferRecord(BIFFId::XFCRC, 20);
    return;
  }
  const int xf = ExtendedXF(id, data);
  if (xf == 0) return;
  FBuffer = data;
  PutU16(FBuffer.data() + 14, XFIndex(xf));
  WriteBufferRecord(BIFFId::XFEXT, static_cast<int>(FBuffer.size()));
}

void TBIFFWriter::PlaceStyleExtensions() {
  // Found once: a file may hold tens of thousands of STYLE records and of
  // extensions, and each place is written in turn.
  const int styles = FContainer.Styles().Count();
  FStyleExtensionsAt.assign(static_cast<std::size_t>(styles) + 1, {});
  FAnyXFExtension = -1;
  for (const TStyleExtensions::TItem& item : FContainer.StyleExtensions().Items()) {
    // Places past the STYLE records written go after the last one.
    const int at = item.Place >= styles && !FContainer.NoFileRead
                       ? std::max(styles - 1, static_cast<int>(TStyleExtensions::AfterXFs))
                       : item.Place;
    if (at >= TStyleExtensions::AfterXFs && at < styles)
      FStyleExtensionsAt[static_cast<std::size_t>(at - TStyleExtensions::AfterXFs)].push_back(&item);
  }
}

void TBIFFWriter::WriteStyleExtensions(int place) {
  const std::size_t at = static_cast<std::size_t>(place - TStyleExtensions::AfterXFs);
  if (place < TStyleExtensions::AfterXFs || at >= FStyleExtensionsAt.size()) return;
  for (const TStyleExtensions::TItem* item : FStyleExtensionsAt[at]) {
    if (item->Id == BIFFId::XFCRC || item->Id == BIFFId::XFEXT)
      WriteXFExtension(item->Id, item->Data);
    else
      WriteDataRecord(item->Id, static_cast<int>(item->Data.size()), item->Data.data());
  }
}

void TBIFFWriter::WriteFONTs() {
  TWbFonts& fonts = FManager->StyleSheet().Fonts();
  for (int i = 1; i < fonts.Count(); ++i) {
    if (i == PlaceholderFont) continue;
    const TWbFont* font = fonts.GetItems(i);
    std::u16string name = font ? Utf16(font->GetName()) : std::u16string();
    if (name.size() > 255) name.resize(255);
    TRecordBuilder b(FBuffer);
    if (!font) {
      // An emptied slot keeps the positions of the fonts after it.
      b.U16(200);
      b.U16(0);
      b.U16(0x7FFF);
      b.U16(400);
      b.U16(0);
      b.U32(0);
      b.U8(0);
      b.U8(1);
    } else {
      const TWbFontStyles style = font->GetStyle();
      b.U16(Clamp16(font->GetSize() * 20));
      // Bit 0 repeats the weight for readers that take boldness from the flags.
      b.U16(((style & xfsBold) ? 0x0001 : 0) | ((style & xfsItalic) ? 0x0002 : 0) |
            ((style & xfsStrikeOut) ? 0x0008 : 0));
      // A font's colour is a palette entry (8 to 63), a system colour or
      // automatic: one of the eight fixed colours (black: 0) is written as
      // the entry nearest it, never as automatic.
      uint16_t color = ColorIndex(font->GetColor(), 0x7FFF);
      if (color < 8)
        color = static_cast<uint16_t>(
            BIFF_Utils::NearestPaletteIndex(WbUtils::DefaultPalette[color], FManager->Palette().Colors));
      b.U16(color);
      b.U16((style & xfsBold) ? 700 : 400);
      b.U16(font->GetSubSuperscript());
      static constexpr uint8_t kUnderline[5] = {0, 1, 2, 0x21, 0x22};
      b.U8(kUnderline[std::min<int>(font->GetUnderline(), 4)]);
      b.U8(static_cast<uint32_t>(font->GetFamily()));
      b.U8(static_cast<uint32_t>(font->GetCharset()));
      b.U8(0);
      b.U8(static_cast<uint32_t>(name.size()));
      b.U8(1);
      b.Units(name);
    }
    WriteBufferRecord(BIFFId::FONT, static_cast<int>(FBuffer.size()));
  }
}

void TBIFFWriter::WriteFORMATs() {
  TWbNumberFormats& formats = FManager->StyleSheet().NumberFormats();
  for (int i = 0; i < formats.Count(); ++i) {
    const TWbNumberFormat* format = formats.GetItems(i);
    if (!format) continue;
    if (i < XLS_BUILTIN_NUMFMT_COUNT ? !format->GetChanged() : format->GetValue().empty()) continue;
    std::u16string text = Utf16(format->GetValue());
    if (text.size() > 255) text.resize(255);
    TRecordBuilder b(FBuffer);
    b.U16(static_cast<uint32_t>(i));
    b.U16(static_cast<uint32_t>(text.size()));
    b.U8(1);
    b.Units(text);
    WriteBufferRecord(BIFFId::FORMAT, static_cast<int>(FBuffer.size()));
  }
}

void TBIFFWriter::WriteXFs() {
  TWbXFs& xfs = FManager->StyleSheet().XFs();
  for (int i = 1; i < xfs.Count(); ++i) {
    const TWbXF* xf = xfs.GetItems(i);
    WriteXF(xf ? *xf : *xfs.GetItems(0));
  }
  // A workbook read with fewer than the 16 XFs the format asks for: the
  // cells of the default format are written with XF 15 (see XFIndex), so the
  // table goes on to it with the default format, as style XFs up to 14.
  for (int i = xfs.Count() - 1; i <= 15; ++i) WriteXF(*xfs.GetItems(0), i < 15 ? 0xFFF5 : 0x0001);
}

void TBIFFWriter::WriteXF(const TWbXF& xf, int typeWord) {
  FBuffer.assign(20, 0);
  uint8_t* d = FBuffer.data();
  PutU16(d, FontIndex(xf.GetFont() ? xf.GetFont()->Index : 0));
  PutU16(d + 2, static_cast<uint32_t>(xf.GetNumberFormat() ? xf.GetNumberFormat()->Index : 0));
  uint16_t type = static_cast<uint16_t>(xf.GetBiffWord() & ~3u);
  type |= xf.GetProtection() & 3;
  PutU16(d + 4, typeWord >= 0 ? static_cast<uint16_t>(typeWord) : type);
  const TWbCellAlignment& a = xf.Alignment();
  const bool wrap = a.Options & 1;
  d[6] = static_cast<uint8_t>((a.Horizontal & 7) | (wrap ? 0x08 : 0) | ((a.Vertical & 7) << 4));
  d[7] = static_cast<uint8_t>(a.Rotation);
  uint16_t w8 = static_cast<uint16_t>((a.Indent & 15) | ((a.Options & 2) ? 0x10 : 0));
  if (wrap || a.Horizontal != 0 || a.Vertical != 0) w8 |= 0x1000;

  uint16_t w10 = 0;
  uint16_t w12 = 0x2040;
  uint32_t d14 = 0x102040;
  uint16_t w18 = 0x20C0;
  if (const TWbBorder* border = xf.GetBorder()) {
    const auto& lines = border->Lines;
    const TWbBorderPr& left = lines[wblLeft];
    const TWbBorderPr& right = lines[wblRight];
    const TWbBorderPr& top = lines[wblTop];
    const TWbBorderPr& bottom = lines[wblBottom];
    const TWbBorderPr& diagonal = lines[wblDiagonal];
    w10 = static_cast<uint16_t>((left.Style & 15) | ((right.Style & 15) << 4) | ((top.Style & 15) << 8) |
                                ((bottom.Style & 15) << 12));
    if (left.Style || right.Style || top.Style || bottom.Style || diagonal.Style) w8 |= 0x2000;
    w12 = static_cast<uint16_t>((ColorIndex(left.Color, 64) & 0x7F) | ((ColorIndex(right.Color, 64) & 0x7F) << 7));
    if (border->GetOptions() & 1) w12 |= 0x4000;
    if (border->GetOptions() & 2) w12 |= 0x8000;
    d14 = (ColorIndex(top.Color, 64) & 0x7Fu) | ((ColorIndex(bottom.Color, 64) & 0x7Fu) << 7) |
          ((ColorIndex(diagonal.Color, 64) & 0x7Fu) << 14) | ((diagonal.Style & 15u) << 21);
  }
  if (const TWbFill* fill = xf.GetFill()) {
    const uint16_t fg = ColorIndex(fill->GetFgColor(), 64);
    const uint16_t bg = ColorIndex(fill->GetBgColor(), 65);
    d14 |= (static_cast<uint32_t>(fill->GetPatternType()) & 0x3F) << 26;
    w18 = static_cast<uint16_t>((fg & 0x7F) | ((bg & 0x7F) << 7));
    if (!(fg == 64 && bg == 64)) w8 |= 0x4000;
  }
  PutU16(d + 8, w8);
  PutU16(d + 10, w10);
  PutU16(d + 12, w12);
  PutU32(d + 14, d14);
  PutU16(d + 18, w18);
  ++FXFCount;
  FXFChecksum = BIFF_Utils::XFChecksum(FXFChecksum, d, 20);
  WriteBufferRecord(BIFFId::XF, 20);
}

void TBIFFWriter::WriteSTYLEs() {
  if (FContainer.NoFileRead) {
    for (const auto& style : kTemplateStyles) WriteDataRecord(BIFFId::STYLE, 4, style);
    return;
  }
  const TStyles& styles = FContainer.Styles();
  for (int i = 0; i < styles.Count(); ++i) {
    const std::vector<uint8_t>& data = styles.GetItems(i);
    WriteDataRecord(BIFFId::STYLE, static_cast<int>(data.size()), data.data());
    WriteStyleExtensions(i);
  }
}

void TBIFFWriter::WritePALETTE() {
  const TWbPalette& palette = FManager->Palette();
  bool changed = false;
  for (int i = 8; i < 66 && !changed; ++i) changed = palette.Colors[i] != WbUtils::DefaultPalette[i];
  if (!changed) return;
  FBuffer.resize(226);
  PutU16(FBuffer.data(), 56);
  for (int i = 8; i < 64; ++i) PutU32(FBuffer.data() + 2 + 4 * (i - 8), palette.Colors[i]);
  WriteBufferRecord(BIFFId::PALETTE, 226);
}

void TBIFFWriter::WriteBOUNDSHEETs() {
  static constexpr uint8_t kType[4] = {0, 2, 6, 1};
  for (int i = 0; i < FBoundsheets.Count(); ++i) {
    TBoundsheetData& entry = *FBoundsheets.GetItems(i);
    std::u16string name = Utf16(entry.Name);
    if (name.size() > 255) name.resize(255);
    TRecordBuilder b(FBuffer);
    b.U32(0);
    b.U8(entry.Hidden);
    b.U8(kType[entry.Kind & 3]);
    b.U8(static_cast<uint32_t>(name.size()));
    b.U8(1);
    b.Units(name);
    entry.DirectoryPosition = FStream->Position() + 4;
    WriteBufferRecord(BIFFId::BOUNDSHEET, static_cast<int>(FBuffer.size()));
  }
}

namespace {

// The EXTERNSHEET entries the names refer to sheets through. Those of a read
// file go back as they stand after the sheets inserted and deleted since: the
// tokens of its names and 3-D references address sheets through them.
// Without them each sheet has the entry of its own position.
class TNameSheetRefs {
public:
  // fileTabs: each model sheet's directory position.
  TNameSheetRefs(const TBIFFExternRefs& kept, const std::vector<int>& fileTabs)
      : FKept(kept), FFileTabs(fileTabs), FXti(kept.Xti()) {
    for (std::size_t i = 0; i < kept.SupBooks().size(); ++i)
      if (kept.SupBooks()[i].IsSelf()) FSelfBook = static_cast<int>(i);
    FAddSelfBook = !kept.Empty() && FSelfBook < 0;
    if (FAddSelfBook) FSelfBook = static_cast<int>(kept.SupBooks().size());
    if (kept.Empty())
      for (const int tab : fileTabs) FXti.push_back({0, static_cast<uint16_t>(tab), static_cast<uint16_t>(tab)});
  }

  // The entry of one sheet of this workbook; a kept list without one gets it added.
  int SheetRef(int sheet) {
    if (FKept.Empty()) return sheet;
    const int tab = sheet < static_cast<int>(FFileTabs.size()) ? FFileTabs[static_cast<std::size_t>(sheet)] : sheet;
    for (std::size_t i = 0; i < FXti.size(); ++i)
      if (FXti[i].SupBook == FSelfBook && FXti[i].FirstTab == tab && FXti[i].LastTab == tab)
        return static_cast<int>(i);
    FXti.push_back({static_cast<uint16_t>(FSelfBook), static_cast<uint16_t>(tab), static_cast<uint16_t>(tab)});
    return static_cast<int>(FXti.size()) - 1;
  }

  const std::vector<TBIFFExternRefs::TXti>& Xti() const { return FXti; }
  // True when the kept references lack this workbook's own SUPBOOK.
  bool AddSelfBook() const { return FAddSelfBook; }

private:
  const TBIFFExternRefs& FKept;
  const std::vector<int>& FFileTabs;
  std::vector<TBIFFExternRefs::TXti> FXti;
  int FSelfBook = -1;
  bool FAddSelfBook = false;
};

// The text of a name without tokens, without its "=".
std::string NameFormulaText(const TWbDefinedName& name) {
  std::string text = name.Formula;
  if (!text.empty() && text[0] == '=') text.erase(0, 1);
  return text;
}

// The sheet and area of a name whose text is one sheet's area
// ("Sheet!$A$1:$B$2"); false for any other text.
bool NameSheetArea(const TWbDefinedName& name, TWbManager& manager, int& sheet, TXLSCellArea& ref) {
  const std::string text = NameFormulaText(name);
  const std::size_t bang = text.rfind('!');
  sheet = name.LocalSheetId;
  if (bang != std::string::npos) sheet = manager.Worksheets().Find(UStringUtil::UnquoteOnce(text.substr(0, bang), '\''));
  WbUtils::RefStrToCellArea(bang == std::string::npos ? text : text.substr(bang + 1), ref);
  return sheet >= 0 && ref.IsValid();
}

// The stored block (0xFF and a 3-D area token) of a name without tokens
// whose text is one sheet's area; empty for any other text.
std::string NameArea(const TWbDefinedName& name, TWbManager& manager, TNameSheetRefs& refs) {
  int sheet = -1;
  TXLSCellArea ref;
  if (!NameSheetArea(name, manager, sheet, ref)) return {};
  uint8_t area[11];
  area[0] = 0x3B;
  PutU16(area + 1, static_cast<uint32_t>(refs.SheetRef(sheet)));
  PutU16(area + 3, static_cast<uint32_t>(std::min(ref.Row1, kMaxRow)));
  PutU16(area + 5, static_cast<uint32_t>(std::min(ref.Row2 < 0 ? ref.Row1 : ref.Row2, kMaxRow)));
  PutU16(area + 7, static_cast<uint32_t>(std::min(ref.Col1, kMaxCol)));
  PutU16(area + 9, static_cast<uint32_t>(std::min(ref.Col2 < 0 ? ref.Col1 : ref.Col2, kMaxCol)));
  return '\xFF' + std::string(reinterpret_cast<const char*>(area), sizeof area);
}

// A name's text, at most 255 characters.
std::u16string ShortText(const std::string& text) {
  std::u16string units = Utf16(text);
  if (units.size() > 255) units.resize(255);
  return units;
}

} // namespace

void TBIFFWriter::WriteNames() {
  TWbDefinedNames& names = FManager->Workbook().DefinedNames();
  int live = 0;
  for (int i = 0; i < names.Count(); ++i) live += names.GetItems(i)->Deleted ? 0 : 1;
  const TBIFFExternRefs& kept = FContainer.ExternRefs();
  if (live == 0 && kept.Empty()) return;
  TNameSheetRefs refs(kept, FFileTabs);
  // The entries the areas of names without tokens need are known before the
  // EXTERNSHEET record is written; the other texts were encoded before the
  // globals, with the entries they needed.
  std::vector<std::string> blocks(static_cast<std::size_t>(names.Count()));
  for (int i = 0; i < names.Count(); ++i) {
    const TWbDefinedName& name = *names.GetItems(i);
    if (name.Deleted || !name.Ptgs.empty()) continue;
    if (i < static_cast<int>(FNameTokens.size()) && !FNameTokens[static_cast<std::size_t>(i)].empty())
      blocks[static_cast<std::size_t>(i)] = std::move(FNameTokens[static_cast<std::size_t>(i)]);
    else
      blocks[static_cast<std::size_t>(i)] = NameArea(name, *FManager, refs);
  }
  FNameTokens.clear();
  // The workbook's own SUPBOOK counts every sheet of the directory.
  WriteSUPBOOKs(refs.AddSelfBook(), FBoundsheets.Count());
  WriteEXTERNSHEET(refs.Xti());
  for (int i = 0; i < names.Count(); ++i) {
    const TWbDefinedName& name = *names.GetItems(i);
    if (!name.Deleted) WriteNAME(name, blocks[static_cast<std::size_t>(i)]);
  }
}

void TBIFFWriter::EncodeTextNames() {
  TWbDefinedNames& names = FManager->Workbook().DefinedNames();
  FNameTokens.assign(static_cast<std::size_t>(names.Count()), {});
  int refused = 0;
  std::string first;
  for (int i = 0; i < names.Count(); ++i) {
    const TWbDefinedName& name = *names.GetItems(i);
    if (name.Deleted || !name.Ptgs.empty()) continue;
    const std::string text = NameFormulaText(name);
    int sheet = -1;
    TXLSCellArea ref;
    // One sheet's area keeps the 3-D area token it always had.
    if (text.empty() || NameSheetArea(name, *FManager, sheet, ref)) continue;
    if (!FFormulaContext) FFormulaContext = std::make_unique<TBIFFContainerFormulaContext>(FContainer);
    std::string error;
    std::string tokens =
        EncodeBIFFFormula(text, *FFormulaContext, name.LocalSheetId, 0, 0, error, TBIFFFormulaKind::Name);
    if (tokens.empty()) {
      if (refused++ == 0) first = UStringUtil::Quoted(name.GetName()) + ": " + error;
      continue;
    }
    FNameTokens[static_cast<std::size_t>(i)] = std::move(tokens);
  }
  if (refused > 0) FManager->Errors()->Warning(std::to_string(refused) + ", the first " + first, 2006);
}

void TBIFFWriter::WriteSUPBOOKs(bool addSelfBook, int sheetCount) {
  const TBIFFExternRefs& kept = FContainer.ExternRefs();
  for (const TBIFFExternRefs::TSupBook& book : kept.SupBooks()) {
    if (book.IsSelf()) {
      // Counts the sheets the file gets, also those appended since.
      uint8_t self[4];
      PutU16(self, static_cast<uint32_t>(sheetCount));
      PutU16(self + 2, 0x0401);
      FStream->WriteRecord(BIFFId::SUPBOOK, self, 4);
    } else {
      FStream->WriteRecord(BIFFId::SUPBOOK, book.Data.data(), static_cast<int>(book.Data.size()));
    }
    for (const auto& [id, data] : book.Records) FStream->WriteRecord(id, data.data(), static_cast<int>(data.size()));
  }
  // Without kept references the names refer through the workbook's own SUPBOOK.
  if (kept.Empty() || addSelfBook) {
    TRecordBuilder b(FBuffer);
    b.U16(static_cast<uint32_t>(sheetCount));
    b.U16(0x0401);
    WriteBufferRecord(BIFFId::SUPBOOK, static_cast<int>(FBuffer.size()));
  }
}

void TBIFFWriter::WriteEXTERNSHEET(const std::vector<TBIFFExternRefs::TXti>& xti) {
  if (xti.empty()) return;
  std::vector<uint8_t> data;
  TRecordBuilder b(data);
  b.U16(static_cast<uint32_t>(xti.size()));
  for (const TBIFFExternRefs::TXti& x : xti) {
    b.U16(x.SupBook);
    b.U16(x.FirstTab);
    b.U16(x.LastTab);
  }
  FStream->WriteRecord(BIFFId::EXTERNSHEET, data.data(), static_cast<int>(data.size()));
}

// block: the stored block of a name without tokens, empty when it has none.
void TBIFFWriter::WriteNAME(const TWbDefinedName& name, const std::string& block) {
  static constexpr uint8_t kBuiltInCodes[8] = {0, 3, 4, 5, 6, 7, 12, 13};
  // A built-in name the model has no constant for keeps its code.
  const bool rawBuiltIn = name.GetBuiltIn() >= bnNone && name.GetName().empty() && name.BuiltInCode != 0;
  const bool builtIn = name.GetBuiltIn() < bnNone || rawBuiltIn;
  // Tokens as stored; a name without tokens gets those of its text, or an
  // empty formula.
  const uint8_t* tokens = nullptr;
  const uint8_t* extra = nullptr;
  int tokenLength = 0, extraLength = 0;
  if (!name.Ptgs.empty())
    SplitTokens(name.Ptgs.data(), static_cast<int>(name.Ptgs.size()), tokens, tokenLength, extra, extraLength);
  else if (!block.empty())
    SplitTokens(reinterpret_cast<const uint8_t*>(block.data()), static_cast<int>(block.size()), tokens, tokenLength,
                extra, extraLength);
  const std::u16string text = builtIn ? std::u16string() : ShortText(name.GetName());
  const std::u16string menu = ShortText(name.CustomMenu), description = ShortText(name.Description),
                       help = ShortText(name.Help), status = ShortText(name.StatusBar);
  std::vector<uint8_t> data;
  TRecordBuilder b(data);
  uint16_t options = 0;
  if (name.Hidden) options |= 0x0001;
  if (name.Function) options |= 0x0002;
  if (name.VbProcedure) options |= 0x0004;
  if (name.Command) options |= 0x0008;
  if (builtIn) options |= 0x0020;
  if (name.PublishToServer) options |= 0x2000;
  if (name.WorkbookParameter) options |= 0x4000;
  options = static_cast<uint16_t>(options | ((name.FunctionGroupId & 0x3F) << 6) | (name.OtherBiffOptions & 0x9010));
  b.U16(options);
  b.U8(0);
  b.U8(builtIn ? 1 : static_cast<uint32_t>(text.size()));
  b.U16(static_cast<uint32_t>(tokenLength));
  b.U16(0);
  b.U16(static_cast<uint32_t>(name.LocalSheetId < 0 ? 0 : FileTab(name.LocalSheetId) + 1));
  b.U8(static_cast<uint32_t>(menu.size()));
  b.U8(static_cast<uint32_t>(description.size()));
  b.U8(static_cast<uint32_t>(help.size()));
  b.U8(static_cast<uint32_t>(status.size()));
  if (builtIn) {
    b.U8(0);
    b.U8(rawBuiltIn ? name.BuiltInCode : kBuiltInCodes[name.GetBuiltIn()]);
  } else {
    b.U8(1);
    b.Units(text);
  }
  if (tokenLength > 0) b.Bytes(tokens, static_cast<std::size_t>(tokenLength));
  // Array constants follow the tokens, outside the formula length.
  if (extraLength > 0) b.Bytes(extra, static_cast<std::size_t>(extraLength));
  for (const std::u16string* s : {&menu, &description, &help, &status})
    if (!s->empty()) {
      b.U8(1);
      b.Units(*s);
    }
  FStream->WriteRecord(BIFFId::NAME, data.data(), static_cast<int>(data.size()));
}

// ---------------------------------------------------------------------------
// Sheets

const TWbSheetView& TBIFFWriter::FirstView() const {
  static const TWbSheetView kDefault;
  TWbSheetViews& views = FWorksheet->SheetViews();
  return views.Count() > 0 ? *views.GetItems(0) : kDefault;
}

void TBIFFWriter::WriteSheet(int index) {
  TSheet& sheet = *FContainer.Sheets().GetSheet(index);
  sheet.Records().SetPROTECT(sheet.SheetProtection.ToBits() == AllSheetProtections ? 0 : 1);
  if (!sheet.Read) {
    sheet.Records().UseDefaults();
    sheet.Read = true;
  }
  FCurrentSheet = index;
  FWorksheet = FManager->Worksheets().GetItems(index);
  FFormulasAsValues = 0;
  FFirstRefusal = index < static_cast<int>(FRefusalReasons.size()) ? FRefusalReasons[static_cast<std::size_t>(index)]
                                                                   : std::string();
  const TXLSCellArea& dim = FWorksheet->Cells().Dimension();
  FSheetLastCol = dim.Col2 < 0 ? 0 : dim.Col2;
  if (TBoundsheetData* entry = FBoundsheets.GetSheets(index)) FBoundsheets.PatchPosition(*entry, *FStream);
  const TRecordStorageSheet& records = sheet.Records();
  for (int i = 0; i < records.Count(); ++i)
    if (const TBIFFRecord* record = records.GetItems(i)) WriteSheetRecord(*record);
  // The file shows values where the workbook had formulas: the user is told
  // once per sheet.
  if (FFormulasAsValues > 0)
    FManager->Errors()->Warning(std::to_string(FFormulasAsValues) + " in sheet " + UStringUtil::Quoted(FWorksheet->Name) +
                                    ", the first " + FFirstRefusal,
                                2005);
  FWorksheet = nullptr;
  FCurrentSheet = -1;
}

TSheetStream TBIFFWriter::SheetStream(int index) {
  if (FContainer.Version() != xvExcel97) return {};
  // As Write has it: the used area as the cells stand now.
  TXLSCellMMU& cells = FManager->Worksheets().GetItems(index)->Cells();
  cells.CalcDimension();
  struct TCloser {
    TXLSStream& Stream;
    ~TCloser() { Stream.Abandon(); }
  } closer{*FStream};
  FStream->CreateMemory();
  // Room for the whole sheet up front: a stream grown as it goes copies a
  // full sheet (65,536 rows of an export) over and over, while the export's
  // read waits for the sheet to be spooled. Room not used is never touched.
  FStream->Reserve(SheetRoom(cells.Dimension()) + 64 * 1024);
  FDroppedViews.clear();
  FCellsBegin = FCellsEnd = 0;
  WriteSheet(index);
  return {FStream->TakeBytes(), FCellsBegin, FCellsEnd};
}

void TBIFFWriter::CopySpooledSheet(int index) {
  if (TBoundsheetData* entry = FBoundsheets.GetSheets(index)) FBoundsheets.PatchPosition(*entry, *FStream);
  FContainer.ReadSpooled(*FContainer.Sheets().GetSheet(index), [this](std::string_view piece) {
    FStream->WriteRaw(piece.data(), static_cast<int>(piece.size()));
  });
}

// A chart sheet goes back as read, BOF to EOF.
// The substream as read, but for its custom views: their tab id is the
// chart sheet's as written, and those of a view dropped go.
void TBIFFWriter::WriteChartSheet(int index) {
  if (TBoundsheetData* entry = FBoundsheets.GetCharts(index)) FBoundsheets.PatchPosition(*entry, *FStream);
  const TBaseRecordStorage& records = FContainer.ChartSheets().GetItems(index)->Records;
  const std::vector<TSheetPlace> order = FContainer.ChartSheets().Order(FContainer.Sheets());
  int tab = 0;
  for (std::size_t i = 0; i < order.size(); ++i)
    if (order[i].Chart && order[i].Index == index) tab = static_cast<int>(i) + 1;
  int depth = 0;
  bool dropped = false;
  for (int i = 0; i < records.Count(); ++i) {
    const TBIFFRecord* record = records.GetItems(i);
    if (!record) continue;
    if (IsBOFId(record->Id)) ++depth;
    const bool own = depth == 1;
    if (record->Id == BIFFId::EOF_) --depth;
    if (own && record->Id == BIFFId::USERSVIEWBEGIN) {
      const std::string guid(record->Data.begin(), record->Data.begin() + std::min<int>(16, record->Length()));
      dropped = record->Length() < 20 ||
                std::find(FDroppedViews.begin(), FDroppedViews.end(), guid) != FDroppedViews.end();
      if (!dropped) {
        TBaseRecordStorage begin;
        begin.Add(record->Header(), record->Data.data())->SetLong(16, static_cast<uint32_t>(tab));
        begin.WriteRecord(0, *FStream);
        continue;
      }
    }
    if (!dropped) records.WriteRecord(i, *FStream);
    if (own && record->Id == BIFFId::USERSVIEWEND) dropped = false;
  }
}

void TBIFFWriter::WriteSheetRecord(const TBIFFRecord& record) {
  const TWbDataWorkbook& wb = FManager->Workbook();
  const TWbDataWorksheet& ws = *FWorksheet;
  switch (record.Id) {
    case BIFFId::CALCCOUNT: WriteWord(record.Id, Low16(wb.CalcPr.IterateCount)); break;
    case BIFFId::CALCMODE: WriteWord(record.Id, wb.CalcPr.CalcMode == 2 ? 0xFFFF : wb.CalcPr.CalcMode); break;
    case BIFFId::REFMODE: WriteBoolean(record.Id, wb.CalcPr.RefMode == 0); break;
    case BIFFId::DELTA: {
      uint8_t d[8];
      PutF64(d, wb.CalcPr.IterateDelta);
      WriteDataRecord(record.Id, 8, d);
      break;
    }
    case BIFFId::ITERATION: WriteBoolean(record.Id, wb.CalcPr.Iterate); break;
    case BIFFId::PROTECT: {
      // Written once, here: the sheet is protected when the model says so or
      // when the sheet allows less than every action.
      const TSheet& sheet = *FContainer.Sheets().GetSheet(FCurrentSheet);
      const bool locked = ws.SheetProtection.Sheet || ws.SheetProtection.Password != 0 ||
                          sheet.SheetProtection.ToBits() != AllSheetProtections;
      WriteBoolean(record.Id, locked);
      break;
    }
    case BIFFId::PASSWORD: WriteSheetPassword(); break;
    case BIFFId::PRINTHEADERS: WriteBoolean(record.Id, ws.PrintOptions.Headings); break;
    case BIFFId::PRINTGRIDLINES: WriteBoolean(record.Id, ws.PrintOptions.GridLines); break;
    case BIFFId::DEFCOLWIDTH:
      // The field the reader fills from this record.
      if (ws.SheetFormatPr.BaseColWidth > 0) WriteWord(record.Id, Low16(ws.SheetFormatPr.BaseColWidth));
      WriteStoredRecords(FContainer.Sheets().GetSheet(FCurrentSheet)->AutoFilters());
      break;
    case BIFFId::SAVERECALC: WriteBoolean(record.Id, wb.CalcPr.CalcOnSave); break;
    case BIFFId::GUTS: WriteGUTS(); break;
    case BIFFId::WSBOOL: WriteWSBOOL(); break;
    case BIFFId::GRIDSET: WriteBoolean(record.Id, ws.PrintOptions.GridLinesSet); break;
    case BIFFId::HCENTER: WriteBoolean(record.Id, ws.PrintOptions.HorizontalCentered); break;
    case BIFFId::VCENTER: WriteBoolean(record.Id, ws.PrintOptions.VerticalCentered); break;
    case BIFFId::SETUP: WriteSETUP(); break;
    case BIFFId::DIMENSIONS: WriteDIMENSIONS(); break;
    case BIFFId::INDEX: break;
    case BIFFId::DEFAULTROWHEIGHT: WriteDEFAULTROWHEIGHT(); break;
    case BIFFId::WINDOW2: WriteWINDOW2(); break;
    case BIFFId::PseudoPageBreaks: WritePageBreaks(); break;
    case BIFFId::PseudoHeaderFooter: WriteHeaderFooter(); break;
    case BIFFId::PseudoMargins: WriteMargins(); break;
    case BIFFId::PseudoColInfo: WriteCOLINFO(); break;
    case BIFFId::PseudoCells:
      FlushOut();
      FCellsBegin = static_cast<std::size_t>(FStream->Position());
      WriteROWs();
      WriteCells();
      FCellsEnd = static_cast<std::size_t>(FStream->Position());
      break;
    case BIFFId::PseudoSheetObjects: WriteSheetObjects(); break;
    default:
      if (record.Id < 0x8000) WriteStoredRecord(record);
      break;
  }
}

void TBIFFWriter::WriteSheetPassword() {
  const TWbSheetProtection& p = FWorksheet->SheetProtection;
  if (p.Password != 0) {
    WriteBoolean(BIFFId::SCENPROTECT, p.Scenarios);
    WriteBoolean(BIFFId::OBJPROTECT, p.Objects);
  }
  WriteWord(BIFFId::PASSWORD, p.Password);
}

void TBIFFWriter::WriteGUTS() {
  int rowLevel = 0;
  TXLSCellMMU& cells = FWorksheet->Cells();
  cells.BeginIterateRows(-1);
  while (cells.NextRow()) {
    if (cells.IterRow() > kMaxRow) break;
    TXLSRowHeader header;
    std::memcpy(&header, cells.IterRowHeader(), sizeof header);
    rowLevel = std::max<int>(rowLevel, header.OutlineLevel);
  }
  int colLevel = 0;
  TWbColumns& columns = FWorksheet->Columns();
  for (int i = 0; i < columns.Count(); ++i) colLevel = std::max(colLevel, columns.GetItems(i)->OutlineLevel);
  rowLevel = std::min(rowLevel, 7);
  colLevel = std::min(colLevel, 7);
  FBuffer.assign(8, 0);
  PutU16(FBuffer.data() + 4, static_cast<uint32_t>(rowLevel > 0 ? rowLevel + 1 : 0));
  PutU16(FBuffer.data() + 6, static_cast<uint32_t>(colLevel > 0 ? colLevel + 1 : 0));
  WriteBufferRecord(BIFFId::GUTS, 8);
}

void TBIFFWriter::WriteWSBOOL() {
  const TWbSheetPr& pr = FWorksheet->SheetPr;
  uint16_t w = 0;
  if (pr.PageSetUpPr.AutoPageBreaks) w |= 0x0001;
  if (pr.OutlinePr.ApplyStyles) w |= 0x0020;
  if (pr.OutlinePr.SummaryBelow) w |= 0x0040;
  if (pr.OutlinePr.SummaryRight) w |= 0x0080;
  if (pr.PageSetUpPr.FitToPage) w |= 0x0100;
  WriteWord(BIFFId::WSBOOL, w);
}

void TBIFFWriter::WriteSETUP() {
  const TWbPageSetup& s = FWorksheet->PageSetup;
  FBuffer.assign(34, 0);
  uint8_t* d = FBuffer.data();
  PutU16(d, Low16(s.PaperSize));
  PutU16(d + 2, Low16(s.Scale));
  PutU16(d + 4, Low16(s.FirstPageNumber));
  PutU16(d + 6, Low16(s.FitToWidth));
  PutU16(d + 8, Low16(s.FitToHeight));
  uint16_t flags = 0;
  // Bit 0 set prints over, then down.
  if (s.PageOrder == 1) flags |= 0x0001;
  if (s.Orientation != 2) flags |= 0x0002;
  if (s.BlackAndWhite) flags |= 0x0008;
  if (s.Draft) flags |= 0x0010;
  if (s.CellComments == 1) flags |= 0x0020;
  if (s.CellComments == 2) flags |= 0x0220;
  flags = static_cast<uint16_t>(flags | ((s.Errors & 3) << 10));
  PutU16(d + 10, flags);
  PutU16(d + 12, Low16(s.HorizontalDpi));
  PutU16(d + 14, Low16(s.VerticalDpi));
  PutF64(d + 16, FWorksheet->PageMargins.Header);
  PutF64(d + 24, FWorksheet->PageMargins.Footer);
  PutU16(d + 32, Low16(s.Copies));
  WriteBufferRecord(BIFFId::SETUP, 34);
}

void TBIFFWriter::WriteDIMENSIONS() {
  const TXLSCellArea& a = FWorksheet->Cells().Dimension();
  FBuffer.assign(14, 0);
  uint8_t* d = FBuffer.data();
  const int row1 = std::max(0, a.Row1), row2 = std::max(0, a.Row2);
  const int col1 = std::max(0, a.Col1), col2 = std::max(0, a.Col2);
  PutU32(d, static_cast<uint32_t>(std::min(row1, kMaxRow)));
  PutU32(d + 4, static_cast<uint32_t>(row2 > kMaxRow ? kMaxRow + 1 : row2 + 1));
  PutU16(d + 8, static_cast<uint32_t>(std::min(col1, kMaxCol)));
  PutU16(d + 10, static_cast<uint32_t>(col2 > kMaxCol ? kMaxCol + 1 : col2 + 1));
  WriteBufferRecord(BIFFId::DIMENSIONS, 14);
}

void TBIFFWriter::WriteDEFAULTROWHEIGHT() {
  const double height = FWorksheet->SheetFormatPr.DefaultRowHeight;
  FBuffer.assign(4, 0);
  if (height > 0) {
    PutU16(FBuffer.data(), 1);
    PutU16(FBuffer.data() + 2, Clamp16(height));
  } else {
    PutU16(FBuffer.data() + 2, 255);
  }
  WriteBufferRecord(BIFFId::DEFAULTROWHEIGHT, 4);
}

void TBIFFWriter::WriteWINDOW2() {
  const TWbSheetView& v = FirstView();
  uint16_t o = 0x04A0;
  if (v.ShowFormulas) o |= 0x0001;
  if (v.ShowGridLines) o |= 0x0002;
  if (v.ShowRowColHeaders) o |= 0x0004;
  if (v.ShowZeros) o |= 0x0010;
  if (v.DefaultGridColor) o |= 0x0020;
  if (v.RightToLeft) o |= 0x0040;
  if (v.ShowOutlineSymbols) o |= 0x0080;
  if (v.TabSelected) o |= 0x0200;
  const bool hasPane = v.Pane.XSplit > 0 || v.Pane.YSplit > 0;
  if (hasPane && v.Pane.State != xpsSplit) o |= 0x0108;
  TWbCustomSheetViews& custom = FWorksheet->CustomSheetViews();
  if (custom.Count() > 0 && custom.GetItems(0)->View == 1) o |= 0x0800;
  FBuffer.assign(18, 0);
  uint8_t* d = FBuffer.data();
  PutU16(d, o);
  PutU32(d + 6, v.ColorId);
  PutU16(d + 10, Low16(v.ZoomScalePageLayoutView));
  PutU16(d + 12, Low16(v.ZoomScaleNormal));
  WriteBufferRecord(BIFFId::WINDOW2, 18);
}

void TBIFFWriter::WritePageBreaks() {
  auto write = [this](uint16_t id, const TWbPageBreaks& breaks) {
    if (breaks.Count() == 0) return;
    std::vector<uint8_t> data;
    TRecordBuilder b(data);
    b.U16(static_cast<uint32_t>(breaks.Count()));
    for (int i = 0; i < breaks.Count(); ++i) {
      const TWbBreak& br = *breaks.GetItems(i);
      b.U16(Low16(br.Id));
      b.U16(Low16(br.Min));
      b.U16(Low16(br.Max));
    }
    FStream->WriteRecord(id, data.data(), static_cast<int>(data.size()));
  };
  write(BIFFId::HORIZONTALPAGEBREAKS, FWorksheet->RowBreaks);
  write(BIFFId::VERTICALPAGEBREAKS, FWorksheet->ColBreaks);
}

void TBIFFWriter::WriteTextRecord(uint16_t id, const std::string& text) {
  if (text.empty()) {
    WriteEmpty(id);
    return;
  }
  std::u16string units = Utf16(text);
  if (units.size() > 255) units.resize(255);
  TRecordBuilder b(FBuffer);
  b.U16(static_cast<uint32_t>(units.size()));
  b.U8(1);
  b.Units(units);
  WriteBufferRecord(id, static_cast<int>(FBuffer.size()));
}

void TBIFFWriter::WriteHeaderFooter() {
  WriteTextRecord(BIFFId::HEADER, FWorksheet->HeaderFooter.OddHeader);
  WriteTextRecord(BIFFId::FOOTER, FWorksheet->HeaderFooter.OddFooter);
}

// Every margin goes out, 0 too: a sheet without the record takes the default
// margin, not none.
void TBIFFWriter::WriteMargins() {
  const TWbPageMargins& m = FWorksheet->PageMargins;
  const std::pair<uint16_t, double> margins[4] = {
      {BIFFId::LEFTMARGIN, m.Left}, {BIFFId::TOPMARGIN, m.Top}, {BIFFId::RIGHTMARGIN, m.Right}, {BIFFId::BOTTOMMARGIN, m.Bottom}};
  for (const auto& [id, value] : margins) {
    uint8_t d[8];
    PutF64(d, value);
    WriteDataRecord(id, 8, d);
  }
}

void TBIFFWriter::WriteSheetObjects() {
  TSheet& sheet = *FContainer.Sheets().GetSheet(FCurrentSheet);
  sheet.Drawing().Write(*FStream);
  const TWbSheetView& view = FirstView();
  WritePANE(view);
  WriteSELECTIONs(view);
  WriteCustomViews(sheet);
  WriteMERGEDCELLS();
  WriteStoredRecords(sheet.ConditionalFormats());
  WriteHLINKs();
  WriteStoredRecords(sheet.Validations());
  WriteSheetProtection();
}

void TBIFFWriter::WriteCustomViews(const TSheet& sheet) {
  const TBaseRecordStorage& views = sheet.CustomViews();
  bool dropped = false;
  for (int i = 0; i < views.Count(); ++i) {
    const TBIFFRecord* record = views.GetItems(i);
    if (!record) continue;
    if (record->Id == BIFFId::USERSVIEWBEGIN) {
      const std::string guid(record->Data.begin(), record->Data.begin() + std::min<int>(16, record->Length()));
      dropped = record->Length() < 18 ||
                std::find(FDroppedViews.begin(), FDroppedViews.end(), guid) != FDroppedViews.end();
      if (!dropped) {
        // The sheet's own tab id, which moves with the sheets before it.
        TBIFFRecord begin = *record;
        begin.SetWord(16, static_cast<uint16_t>(FileTab(FCurrentSheet) + 1));
        WriteStoredRecord(begin);
        continue;
      }
    }
    if (!dropped) WriteStoredRecord(*record);
    if (record->Id == BIFFId::USERSVIEWEND) dropped = false;
  }
}

void TBIFFWriter::WritePANE(const TWbSheetView& view) {
  const TWbPane& pane = view.Pane;
  if (!(pane.XSplit > 0 || pane.YSplit > 0)) return;
  // A split pane keeps its position in points; the file counts twips. A frozen
  // pane counts rows and columns.
  const double scale = pane.State == xpsSplit ? 20 : 1;
  FBuffer.assign(10, 0);
  uint8_t* d = FBuffer.data();
  PutU16(d, Clamp16(pane.XSplit * scale));
  PutU16(d + 2, Clamp16(pane.YSplit * scale));
  PutU16(d + 4, static_cast<uint32_t>(std::clamp(pane.TopLeftCell.Row, 0, kMaxRow)));
  PutU16(d + 6, static_cast<uint32_t>(std::clamp(pane.TopLeftCell.Col, 0, kMaxCol)));
  PutU16(d + 8, pane.ActivePane);
  WriteBufferRecord(BIFFId::PANE, 10);
}

void TBIFFWriter::WriteSELECTIONs(const TWbSheetView& view) {
  auto clampRow = [](int r) { return static_cast<uint32_t>(std::clamp(r, 0, kMaxRow)); };
  auto clampCol = [](int c) { return static_cast<uint32_t>(std::clamp(c, 0, kMaxCol)); };
  if (view.Selections.Count() == 0) {
    const uint8_t d[15] = {3, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0};
    WriteDataRecord(BIFFId::SELECTION, 15, d);
    return;
  }
  for (int i = 0; i < view.Selections.Count(); ++i) {
    const TWbSelection& s = *view.Selections.GetItems(i);
    const int count = std::min(s.Sqref.Count(), (MAXRECSIZE_97 - 9) / 6);
    TRecordBuilder b(FBuffer);
    b.U8(s.Pane);
    b.U16(clampRow(s.ActiveCell.Row));
    b.U16(clampCol(s.ActiveCell.Col));
    b.U16(static_cast<uint32_t>(count > 0 ? std::min(s.ActiveCellId, count - 1) : 0));
    b.U16(static_cast<uint32_t>(std::max(count, 1)));
    if (count == 0) {
      b.U16(clampRow(s.ActiveCell.Row));
      b.U16(clampRow(s.ActiveCell.Row));
      b.U8(clampCol(s.ActiveCell.Col));
      b.U8(clampCol(s.ActiveCell.Col));
    }
    for (int k = 0; k < count; ++k) {
      const TCellArea& a = *s.Sqref.GetItems(k);
      b.U16(clampRow(a.GetRow1()));
      b.U16(clampRow(a.GetRow2()));
      b.U8(clampCol(a.GetCol1()));
      b.U8(clampCol(a.GetCol2()));
    }
    WriteBufferRecord(BIFFId::SELECTION, static_cast<int>(FBuffer.size()));
  }
}

void TBIFFWriter::WriteMERGEDCELLS() {
  TWbMergedCells* merged = FWorksheet->MergedCells();
  if (!merged) return;
  std::vector<const TCellArea*> areas;
  for (int i = 0; i < merged->Count(); ++i) {
    const TCellArea* a = merged->GetItems(i);
    if (a->GetCol2() <= kMaxCol && a->GetRow2() <= kMaxRow && a->GetCol1() >= 0 && a->GetRow1() >= 0)
      areas.push_back(a);
  }
  for (std::size_t at = 0; at < areas.size(); at += kMergedPerRecord) {
    const std::size_t n = std::min<std::size_t>(kMergedPerRecord, areas.size() - at);
    TRecordBuilder b(FBuffer);
    b.U16(static_cast<uint32_t>(n));
    for (std::size_t k = at; k < at + n; ++k) {
      b.U16(static_cast<uint32_t>(areas[k]->GetRow1()));
      b.U16(static_cast<uint32_t>(areas[k]->GetRow2()));
      b.U16(static_cast<uint32_t>(areas[k]->GetCol1()));
      b.U16(static_cast<uint32_t>(areas[k]->GetCol2()));
    }
    WriteBufferRecord(BIFFId::MERGEDCELLS, static_cast<int>(FBuffer.size()));
  }
}

void TBIFFWriter::WriteHLINKs() {
  TWbHyperlinks* links = FWorksheet->Hyperlinks();
  if (!links) return;
  static constexpr uint8_t kStdLink[16] = {0xD0, 0xC9, 0xEA, 0x79, 0xF9, 0xBA, 0xCE, 0x11,
                                           0x8C, 0x82, 0x00, 0xAA, 0x00, 0x4B, 0xA9, 0x0B};
  static constexpr uint8_t kURLMoniker[16] = {0xE0, 0xC9, 0xEA, 0x79, 0xF9, 0xBA, 0xCE, 0x11,
                                              0x8C, 0x82, 0x00, 0xAA, 0x00, 0x4B, 0xA9, 0x0B};
  static constexpr uint8_t kFileMoniker[16] = {0x03, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                               0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};
  std::vector<uint8_t> data;
  for (int i = 0; i < links->Count(); ++i) {
    const TWbHyperlink& link = *links->GetItems(i);
    const int row1 = link.GetRow1(), col1 = link.GetCol1();
    if (row1 < 0 || col1 < 0 || row1 > kMaxRow || col1 > kMaxCol) continue;
    const uint32_t row2 = static_cast<uint32_t>(std::clamp(link.GetRow2() < 0 ? row1 : link.GetRow2(), row1, kMaxRow));
    const uint32_t col2 = static_cast<uint32_t>(std::clamp(link.GetCol2() < 0 ? col1 : link.GetCol2(), col1, kMaxCol));
    const std::string& address = link.GetAddress();
    const bool url = !address.empty() && (address.find("://") != std::string::npos || Has(address, "mailto:"));
    const bool unc = !address.empty() && !url && address.size() >= 2 && address[0] == '\\' && address[1] == '\\';
    const bool file = !address.empty() && !url && !unc;
    uint32_t flags = url ? 0x03 : unc ? 0x0103 : file ? 0x01 : 0;
    // Every text written gets its flag, so that readers find what follows.
    if (!link.Location.empty()) flags |= 0x08;
    if (!link.Display.empty()) flags |= 0x14;
    if (flags == 0) continue;
    TRecordBuilder b(data);
    b.U16(static_cast<uint32_t>(row1));
    b.U16(row2);
    b.U16(static_cast<uint32_t>(col1));
    b.U16(col2);
    b.Bytes(kStdLink, 16);
    b.U32(2);
    b.U32(flags);
    if (!link.Display.empty()) b.HyperlinkString(Utf16(link.Display));
    if (url) {
      const std::u16string target = Utf16(address);
      b.Bytes(kURLMoniker, 16);
      b.U32(static_cast<uint32_t>((target.size() + 1) * 2));
      b.Units(target);
      b.U16(0);
    } else if (unc) {
      b.HyperlinkString(Utf16(address));
    } else if (file) {
      std::string path = address;
      uint32_t upLevels = 0;
      while (path.rfind("..\\", 0) == 0 || path.rfind("../", 0) == 0) {
        path.erase(0, 3);
        ++upLevels;
      }
      const std::u16string target = Utf16(path);
      b.Bytes(kFileMoniker, 16);
      b.U16(upLevels);
      b.U32(1);  // the 8-bit path: only its terminator
      b.U8(0);
      b.U16(0xFFFF);
      b.U16(0xDEAD);
      for (int k = 0; k < 20; ++k) b.U8(0);
      b.U32(static_cast<uint32_t>(6 + target.size() * 2));
      b.U32(static_cast<uint32_t>(target.size() * 2));
      b.U16(3);
      b.Units(target);
    }
    if (!link.Location.empty()) b.HyperlinkString(Utf16(link.Location));
    FStream->WriteRecord(BIFFId::HLINK, data.data(), static_cast<int>(data.size()));
    if (!link.Tooltip.empty()) {
      TRecordBuilder t(data);
      t.U16(BIFFId::HLINKTOOLTIP);
      t.U16(static_cast<uint32_t>(row1));
      t.U16(row2);
      t.U16(static_cast<uint32_t>(col1));
      t.U16(col2);
      t.Units(Utf16(link.Tooltip));
      t.U16(0);
      FStream->WriteRecord(BIFFId::HLINKTOOLTIP, data.data(), static_cast<int>(data.size()));
    }
  }
}

void TBIFFWriter::WriteSheetProtection() {
  const TSheet& sheet = *FContainer.Sheets().GetSheet(FCurrentSheet);
  if (sheet.SheetProtection.ToBits() == AllSheetProtections) return;
  const TWbSheetProtection& p = FWorksheet->SheetProtection;
  // Bit set: the action stays allowed on the protected sheet.
  const bool allowed[15] = {!p.Objects,          !p.Scenarios,     !p.FormatCells,     !p.FormatColumns,
                            !p.FormatRows,       !p.InsertColumns, !p.InsertRows,      !p.InsertHyperlinks,
                            !p.DeleteColumns,    !p.DeleteRows,    !p.SelectLockedCells, !p.Sort,
                            !p.AutoFilter,       !p.PivotTables,   !p.SelectUnlockedCells};
  uint32_t options = 0;
  for (int i = 0; i < 15; ++i)
    if (allowed[i]) options |= 1u << i;
  FBuffer.assign(23, 0);
  uint8_t* d = FBuffer.data();
  PutU16(d, BIFFId::FEATHDR);
  PutU16(d + 12, 2);
  d[14] = 1;
  PutU32(d + 15, 0xFFFFFFFF);
  PutU32(d + 19, options);
  WriteBufferRecord(BIFFId::FEATHDR, 23);
}

// ---------------------------------------------------------------------------
// Cells

void TBIFFWriter::WriteCOLINFO() {
  TWbColumns& columns = FWorksheet->Columns();
  for (int i = 0; i < columns.Count(); ++i) {
    const TWbColumn& c = *columns.GetItems(i);
    FBuffer.assign(12, 0);
    uint8_t* d = FBuffer.data();
    PutU16(d, static_cast<uint32_t>(std::clamp(c.Min, 0, kMaxCol)));
    PutU16(d + 2, static_cast<uint32_t>(std::clamp(c.Max, 0, kMaxCol)));
    PutU16(d + 4, Clamp16(c.Width * 255));
    PutU16(d + 6, XFIndex(c.XF ? c.XF->Index : 0));
    uint16_t options = 0;
    if (c.Flags & TWbColumn::HiddenFlag) options |= 0x0001;
    if (c.Flags & TWbColumn::CustomWidthFlag) options |= 0x0002;
    if (c.Flags & TWbColumn::CollapsedFlag) options |= 0x1000;
    options = static_cast<uint16_t>(options | ((std::clamp(c.OutlineLevel, 0, 7)) << 8));
    PutU16(d + 8, options);
    WriteBufferRecord(BIFFId::COLINFO, 12);
  }
}

void TBIFFWriter::WriteROWs() {
  TXLSCellMMU& cells = FWorksheet->Cells();
  const uint16_t lastCol = static_cast<uint16_t>(FSheetLastCol > kMaxCol ? kMaxCol + 1 : FSheetLastCol + 1);
  // A row without a height of its own takes the sheet's default.
  const double defaultHeight = FWorksheet->SheetFormatPr.DefaultRowHeight;
  const uint16_t standard = defaultHeight > 0 ? Clamp16(defaultHeight) : 255;
  cells.BeginIterateRows(-1);
  while (cells.NextRow()) {
    const int row = cells.IterRow();
    if (row > kMaxRow) break;
    TXLSRowHeader h;
    std::memcpy(&h, cells.IterRowHeader(), sizeof h);
    const uint16_t xf = XFIndex(h.XF);
    uint16_t options = static_cast<uint16_t>((h.OutlineLevel & 7) | 0x0100);
    if (h.Flags & XLSRowFlag::Collapsed) options |= 0x0010;
    if (h.Flags & XLSRowFlag::Hidden) options |= 0x0020;
    if (h.Flags & XLSRowFlag::CustomHeight) options |= 0x0040;
    if (xf != 15) options |= 0x0080;
    uint8_t* d = OutRecord(BIFFId::ROW, 16);
    PutU16(d, static_cast<uint32_t>(row));
    PutU16(d + 2, 0);
    PutU16(d + 4, lastCol);
    PutU16(d + 6, h.Height == 0xFFFF ? standard : h.Height);
    PutU32(d + 8, 0);
    PutU16(d + 12, options);
    PutU16(d + 14, xf);
  }
  FlushOut();
}

void TBIFFWriter::WriteCellRecord(uint16_t id, int row, int col, uint16_t xf, const void* value, int size) {
  uint8_t* d = PutRecord(id, 6 + size);
  PutU16(d, static_cast<uint32_t>(row));
  PutU16(d + 2, static_cast<uint32_t>(col));
  PutU16(d + 4, xf);
  if (size > 0) std::memcpy(d + 6, value, static_cast<std::size_t>(size));
}

uint8_t* TBIFFWriter::OutRecord(uint16_t id, int length) {
  // Cell records are gathered and reach the stream in large pieces.
  if (FOutUsed + 4 + static_cast<std::size_t>(length) > FOut.size()) {
    FlushOut();
    if (4 + static_cast<std::size_t>(length) > FOut.size()) FOut.resize(4 + static_cast<std::size_t>(length));
  }
  uint8_t* p = FOut.data() + FOutUsed;
  PutU16(p, id);
  PutU16(p + 2, static_cast<uint32_t>(length));
  FOutUsed += 4 + static_cast<std::size_t>(length);
  return p + 4;
}

uint8_t* TBIFFWriter::PutRecord(uint16_t id, int length) {
  uint8_t* p = FOut.data() + FOutUsed;
  PutU16(p, id);
  PutU16(p + 2, static_cast<uint32_t>(length));
  FOutUsed += 4 + static_cast<std::size_t>(length);
  return p + 4;
}

void TBIFFWriter::RoomForRow() {
  if (FOutUsed + kRowRecordRoom > FOut.size()) FlushOut();
}

void TBIFFWriter::FlushOut() {
  if (FOutUsed > 0) FStream->WriteRaw(FOut.data(), static_cast<int>(FOutUsed));
  FOutUsed = 0;
}

bool TBIFFWriter::AddBlank(uint16_t xf, int col) {
  if (FBlankFirst >= 0 && col != FBlankLast + 1) return false;
  if (FBlankFirst < 0) FBlankFirst = col;
  if (col - FBlankFirst >= 256) throw Exception("Mulblank Cache overflow");
  FBlanks[static_cast<std::size_t>(col - FBlankFirst)] = xf;
  FBlankLast = col;
  return true;
}

void TBIFFWriter::FlushBlanks(int row) {
  if (FBlankFirst < 0) return;
  const int n = FBlankLast - FBlankFirst + 1;
  if (n == 1) {
    WriteCellRecord(BIFFId::BLANK, row, FBlankFirst, FBlanks[0], nullptr, 0);
  } else {
    uint8_t* d = PutRecord(BIFFId::MULBLANK, 6 + 2 * n);
    PutU16(d, static_cast<uint32_t>(row));
    PutU16(d + 2, static_cast<uint32_t>(FBlankFirst));
    for (int i = 0; i < n; ++i) PutU16(d + 4 + 2 * i, FBlanks[static_cast<std::size_t>(i)]);
    PutU16(d + 4 + 2 * n, static_cast<uint32_t>(FBlankLast));
  }
  FBlankFirst = FBlankLast = -1;
}

bool TBIFFWriter::AddRK(uint32_t rk, uint16_t xf, int col) {
  if (FRKFirst >= 0 && col != FRKLast + 1) return false;
  if (FRKFirst < 0) FRKFirst = col;
  if (col - FRKFirst >= 256) throw Exception("RK Cache overflow");
  FRKs[static_cast<std::size_t>(col - FRKFirst)] = {xf, rk};
  FRKLast = col;
  return true;
}

void TBIFFWriter::FlushRKs(int row) {
  if (FRKFirst < 0) return;
  const int n = FRKLast - FRKFirst + 1;
  if (n == 1) {
    uint8_t v[4];
    PutU32(v, FRKs[0].RK);
    WriteCellRecord(BIFFId::RK, row, FRKFirst, FRKs[0].XF, v, 4);
  } else {
    uint8_t* d = PutRecord(BIFFId::MULRK, 6 + 6 * n);
    PutU16(d, static_cast<uint32_t>(row));
    PutU16(d + 2, static_cast<uint32_t>(FRKFirst));
    for (int i = 0; i < n; ++i) {
      PutU16(d + 4 + 6 * i, FRKs[static_cast<std::size_t>(i)].XF);
      PutU32(d + 6 + 6 * i, FRKs[static_cast<std::size_t>(i)].RK);
    }
    PutU16(d + 4 + 6 * n, static_cast<uint32_t>(FRKLast));
  }
  FRKFirst = FRKLast = -1;
}

void TBIFFWriter::FlushGathered(int row) {
  if (FRKFirst >= 0) FlushRKs(row);
  if (FBlankFirst >= 0) FlushBlanks(row);
}

void TBIFFWriter::WriteCells() {
  namespace C = XLSCellCode;
  TXLSCellMMU& cells = FWorksheet->Cells();
  FBlankFirst = FBlankLast = FRKFirst = FRKLast = -1;
  cells.BeginIterateRows(-1);
  while (cells.NextRow()) {
    const int row = cells.IterRow();
    if (row > kMaxRow) break;
    RoomForRow();
    // The code, and so the kind of record, is decided once per run of cells.
    TXLSRowRuns runs(cells.IterRowHeader());
    TXLSCellRun run;
    while (runs.Next(run) && run.FirstCol <= kMaxCol) {
      const int count = std::min(run.Count, kMaxCol + 1 - run.FirstCol);
      const uint8_t kind = run.Code & C::TypeMask;
      if (run.Code & C::Variable) {
        // Formulas go to the stream themselves, after what was gathered.
        FlushGathered(row);
        const TXLSCellItem item{run.Code, run.Items};
        WriteFormula(row, run.FirstCol, XFIndex(TXLSCellMMU::GetXF(item)), item);
        continue;
      }
      const int valueOffset = (run.Code & C::HasXF) ? 2 : 0;
      uint8_t* p = run.Items;
      if (kind == C::Blank) {
        for (int i = 0; i < count; ++i, p += run.ItemSize) {
          const int col = run.FirstCol + i;
          const uint16_t xf = XFIndex(TXLSCellMMU::GetXF(TXLSCellItem{run.Code, p}));
          if (!AddBlank(xf, col)) {
            FlushBlanks(row);
            WriteCellRecord(BIFFId::BLANK, row, col, xf, nullptr, 0);
          }
        }
        continue;
      }
      if (kind >= C::Int8 && kind <= C::Float64) {
        for (int i = 0; i < count; ++i, p += run.ItemSize) {
          const int col = run.FirstCol + i;
          const uint16_t xf = XFIndex(TXLSCellMMU::GetXF(TXLSCellItem{run.Code, p}));
          const double number = TXLSCellMMU::NumberAt(kind, p + valueOffset);
          uint32_t rk = 0;
          if (std::isfinite(number) && RKForm(number, rk) && AddRK(rk, xf, col)) continue;
          FlushRKs(row);
          uint8_t v[8];
          PutF64(v, number);
          WriteCellRecord(BIFFId::NUMBER, row, col, xf, v, 8);
        }
        continue;
      }
      FlushGathered(row);
      for (int i = 0; i < count; ++i, p += run.ItemSize) {
        const int col = run.FirstCol + i;
        const TXLSCellItem item{run.Code, p};
        const uint16_t xf = XFIndex(TXLSCellMMU::GetXF(item));
        switch (kind) {
          case C::SST16:
          case C::SST32: {
            uint8_t v[4];
            PutU32(v, static_cast<uint32_t>(TXLSCellMMU::GetSSTIndex(item)));
            WriteCellRecord(BIFFId::LABELSST, row, col, xf, v, 4);
            break;
          }
          case C::Boolean: {
            const uint8_t v[2] = {static_cast<uint8_t>(TXLSCellMMU::GetBoolean(item) ? 1 : 0), 0};
            WriteCellRecord(BIFFId::BOOLERR, row, col, xf, v, 2);
            break;
          }
          case C::Error: {
            const TWbCellError e = TXLSCellMMU::GetError(item);
            if (e < errNull || e > errGettingData) Raise("Invalid error value in cell %d:%d", row, col);
            const uint8_t v[2] = {BIFF_Utils::ErrorToBIFFCode(e), 1};
            WriteCellRecord(BIFFId::BOOLERR, row, col, xf, v, 2);
            break;
          }
          default:
            // No plain cell has this code: the store's own reading raises.
            WriteFormula(row, col, xf, item);
            break;
        }
      }
    }
    FlushGathered(row);
  }
  FlushOut();
}

namespace {

// The 8 bytes of a FORMULA record that hold its cached result.
void FormulaResult(const TXLSFormulaHelper& h, int row, int col, uint8_t* result) {
  switch (h.ResultType) {
    case xctFloatFormula: PutF64(result, h.FloatResult); break;
    case xctStringFormula:
      result[0] = h.StringResult.empty() ? 3 : 0;
      result[6] = result[7] = 0xFF;
      break;
    case xctBooleanFormula:
      result[0] = 1;
      result[2] = h.ByteResult ? 1 : 0;
      result[6] = result[7] = 0xFF;
      break;
    default: {
      const int e = h.ByteResult;
      if (e < errNull || e > errGettingData) Raise("Invalid error value in cell %d:%d", row, col);
      result[0] = 2;
      result[2] = BIFF_Utils::ErrorToBIFFCode(e);
      result[6] = result[7] = 0xFF;
      break;
    }
  }
}

// The tokens of a FORMULA record: the formula's own, or one token that
// points at the first cell of its array or data table (ptgExp, ptgTbl).
struct TFormulaTokens {
  uint8_t Exp[5] = {0x01, 0, 0, 0, 0};
  const uint8_t* Tokens = nullptr;
  const uint8_t* Extra = nullptr;
  int TokenLength = 0;
  int ExtraLength = 0;

  void Point(uint8_t ptg, int row, int col) {
    Exp[0] = ptg;
    PutU16(Exp + 1, static_cast<uint32_t>(row));
    PutU16(Exp + 3, static_cast<uint32_t>(col));
    Tokens = Exp;
    TokenLength = 5;
  }
};

// False for a formula kind that is not written. block: the stored token
// block of an ordinary formula (size bytes).
bool FormulaTokens(const TXLSFormulaHelper& h, const uint8_t* block, int size, int row, int col, TFormulaTokens& t) {
  switch (h.FormulaType) {
    case xcftNormal:
      SplitTokens(block, size, t.Tokens, t.TokenLength, t.Extra, t.ExtraLength);
      return true;
    case xcftArray: t.Point(0x01, row, col); return true;
    case xcftArrayChild:
    case xcftArrayChild97: t.Point(0x01, std::max(0, h.ParentRow), std::max(0, h.ParentCol)); return true;
    // Every cell of a data table points at its first cell, which has the
    // TABLE record.
    case xcftDataTable: t.Point(0x02, row, col); return true;
    case xcftDataTableChild: t.Point(0x02, std::max(0, h.ParentRow), std::max(0, h.ParentCol)); return true;
    default: return false;
  }
}

} // namespace

void TBIFFWriter::WriteFormula(int row, int col, uint16_t xf, const TXLSCellItem& item) {
  // Formula records may need CONTINUE records: they go to the stream itself.
  FlushOut();
  TXLSCellMMU& cells = FWorksheet->Cells();
  cells.LoadFormula(item);
  const TXLSFormulaHelper& h = cells.FormulaHelper();
  uint8_t result[8] = {};
  FormulaResult(h, row, col, result);
  // A formula the encoder refused (or a member of an array formula it
  // refused) keeps its cached value as a plain cell instead of being lost.
  const bool member = h.FormulaType == xcftArrayChild || h.FormulaType == xcftArrayChild97;
  if ((!h.IsCompiled() || member) && !FRefused.empty()) {
    if (const TRefusedFormula* refused = Refused(col, row)) {
      WriteCachedValue(row, col, xf, h, refused->SSTIndex);
      ++FFormulasAsValues;
      return;
    }
  }
  const uint8_t* block = h.Ptgs();
  int blockSize = h.PtgsSize;
  std::string encoded;
  if ((h.FormulaType == xcftNormal || h.FormulaType == xcftArray) && !h.IsCompiled()) {
    // Encoded once before the globals, when its entries were added; only a
    // sheet written without that walk encodes here.
    std::string error;
    if (!TakeEncoded(col, row, encoded)) encoded = EncodeTextFormula(h.FormulaText(), FCurrentSheet, col, row, h.FormulaType == xcftArray, error);
    if (encoded.empty()) {
      WriteCachedValue(row, col, xf, h, -1);
      if (FFormulasAsValues++ == 0) FFirstRefusal = "at " + WbUtils::ColRowToRefStr(col, row) + ": " + error;
      return;
    }
    block = reinterpret_cast<const uint8_t*>(encoded.data());
    blockSize = static_cast<int>(encoded.size());
  }
  TFormulaTokens t;
  if (!FormulaTokens(h, block, blockSize, row, col, t)) return;
  std::vector<uint8_t> data;
  TRecordBuilder b(data);
  b.U16(static_cast<uint32_t>(row));
  b.U16(static_cast<uint32_t>(col));
  b.U16(xf);
  b.Bytes(result, 8);
  b.U16(FManager->Workbook().CalcPr.FullCalcOnLoad ? 0x0002 : 0);
  b.U32(0);
  b.U16(static_cast<uint32_t>(t.TokenLength));
  b.Bytes(t.Tokens, static_cast<std::size_t>(t.TokenLength));
  if (t.ExtraLength > 0) b.Bytes(t.Extra, static_cast<std::size_t>(t.ExtraLength));
  FStream->WriteRecord(BIFFId::FORMULA, data.data(), static_cast<int>(data.size()));
  if (h.FormulaType == xcftArray) WriteARRAY(h, block, blockSize, row, col);
  if (h.FormulaType == xcftDataTable) WriteTABLE(h, row, col);
  if (h.ResultType == xctStringFormula && !h.StringResult.empty()) WriteSTRING(h.StringResult);
}

// The first cell of an array formula: the area and the formula's tokens.
void TBIFFWriter::WriteARRAY(const TXLSFormulaHelper& h, const uint8_t* block, int size, int row, int col) {
  const uint8_t* tokens = nullptr;
  const uint8_t* extra = nullptr;
  int tokenLength = 0, extraLength = 0;
  SplitTokens(block, block ? size : 0, tokens, tokenLength, extra, extraLength);
  std::vector<uint8_t> data;
  TRecordBuilder a(data);
  const int row2 = h.HasArea ? static_cast<int>(h.AreaRow2) : row;
  const int col2 = h.HasArea ? h.AreaCol2 : col;
  a.U16(h.HasArea ? std::min<uint32_t>(h.AreaRow1, kMaxRow) : static_cast<uint32_t>(row));
  a.U16(static_cast<uint32_t>(std::min(row2, kMaxRow)));
  a.U8(h.HasArea ? std::min<uint32_t>(h.AreaCol1, kMaxCol) : static_cast<uint32_t>(col));
  a.U8(static_cast<uint32_t>(std::min(col2, kMaxCol)));
  a.U16((h.Options & TXLSFormulaHelper::OptCa) ? 1 : 0);
  a.U32(0);
  a.U16(static_cast<uint32_t>(tokenLength));
  if (tokenLength > 0) a.Bytes(tokens, static_cast<std::size_t>(tokenLength));
  // The array's constants follow its tokens, outside the token length.
  if (extraLength > 0) a.Bytes(extra, static_cast<std::size_t>(extraLength));
  FStream->WriteRecord(BIFFId::ARRAY, data.data(), static_cast<int>(data.size()));
}

// The first cell of a data table: its area, options and input cells.
void TBIFFWriter::WriteTABLE(const TXLSFormulaHelper& h, int row, int col) {
  std::vector<uint8_t> data;
  TRecordBuilder t(data);
  t.U16(h.HasArea ? std::min<uint32_t>(h.AreaRow1, kMaxRow) : static_cast<uint32_t>(row));
  t.U16(h.HasArea ? std::min<uint32_t>(h.AreaRow2, kMaxRow) : static_cast<uint32_t>(row));
  t.U8(h.HasArea ? std::min<uint32_t>(h.AreaCol1, kMaxCol) : static_cast<uint32_t>(col));
  t.U8(h.HasArea ? std::min<uint32_t>(h.AreaCol2, kMaxCol) : static_cast<uint32_t>(col));
  const uint8_t o = h.DataTableOptions;
  t.U8(((h.Options & TXLSFormulaHelper::OptCa) ? 0x01 : 0) | ((o & TXLSFormulaHelper::DtR) ? 0x04 : 0) |
       ((o & TXLSFormulaHelper::Dt2D) ? 0x08 : 0) | ((o & TXLSFormulaHelper::DtDel1) ? 0x10 : 0) |
       ((o & TXLSFormulaHelper::DtDel2) ? 0x20 : 0));
  t.U8(0);
  // Row input cell (the only one of a one-variable table), then column input cell.
  const bool second = h.R2Col != 0xFFFF;
  t.U16(std::min<uint32_t>(h.R1Row, kMaxRow));
  t.U16(h.R1Col == 0xFFFF ? 0 : std::min<uint32_t>(h.R1Col, kMaxCol));
  t.U16(second ? std::min<uint32_t>(h.R2Row, kMaxRow) : 0);
  t.U16(second ? std::min<uint32_t>(h.R2Col, kMaxCol) : 0);
  FStream->WriteRecord(BIFFId::TABLE, data.data(), static_cast<int>(data.size()));
}

// The text result of a formula, after its FORMULA record. A long text goes
// on in CONTINUE records, each starting with the option byte.
void TBIFFWriter::WriteSTRING(const std::u16string& text) {
  std::vector<uint8_t> units;
  TRecordBuilder u(units);
  u.Units(text);
  uint8_t head[3];
  PutU16(head, static_cast<uint32_t>(text.size()));
  head[2] = 1;
  TContinuedRecord record(*FStream, BIFFId::STRING);
  record.PutBytes(head, 3);
  record.WriteChars(units.data(), static_cast<int>(units.size()), true);
  record.Close();
}

void TBIFFWriter::WriteCachedValue(int row, int col, uint16_t xf, const TXLSFormulaHelper& h, int sstIndex) {
  std::vector<uint8_t> data;
  TRecordBuilder b(data);
  b.U16(static_cast<uint32_t>(row));
  b.U16(static_cast<uint32_t>(col));
  b.U16(xf);
  switch (h.ResultType) {
    case xctFloatFormula: {
      uint8_t v[8];
      PutF64(v, h.FloatResult);
      b.Bytes(v, 8);
      FStream->WriteRecord(BIFFId::NUMBER, data.data(), static_cast<int>(data.size()));
      return;
    }
    case xctStringFormula: {
      // The text whole, through the shared strings, as any text cell.
      if (sstIndex >= 0) {
        b.U32(static_cast<uint32_t>(sstIndex));
        FStream->WriteRecord(BIFFId::LABELSST, data.data(), static_cast<int>(data.size()));
        return;
      }
      // Without one (a text the writer found refused only now) the LABEL
      // record holds what it can, never half a surrogate pair.
      std::u16string text = h.StringResult;
      if (text.size() > 255) text.resize(text[254] >= 0xD800 && text[254] <= 0xDBFF ? 254 : 255);
      b.U16(static_cast<uint32_t>(text.size()));
      b.U8(1);
      b.Units(text);
      FStream->WriteRecord(BIFFId::LABEL, data.data(), static_cast<int>(data.size()));
      return;
    }
    case xctBooleanFormula:
      b.U8(h.ByteResult ? 1 : 0);
      b.U8(0);
      break;
    default:
      if (h.ByteResult < errNull || h.ByteResult > errGettingData) Raise("Invalid error value in cell %d:%d", row, col);
      b.U8(BIFF_Utils::ErrorToBIFFCode(h.ByteResult));
      b.U8(1);
      break;
  }
  FStream->WriteRecord(BIFFId::BOOLERR, data.data(), static_cast<int>(data.size()));
}

// ---------------------------------------------------------------------------
// The template's styles

std::string TBIFFWriter::EncodeTextFormula(const std::string& text, int sheet, int col, int row, bool array,
                                           std::string& error) {
  if (!FFormulaContext) FFormulaContext = std::make_unique<TBIFFContainerFormulaContext>(FContainer);
  error.clear();
  std::string tokens = EncodeBIFFFormula(text, *FFormulaContext, sheet, col, row, error,
                                         array ? TBIFFFormulaKind::Array : TBIFFFormulaKind::Cell);
  if (tokens.empty() && error.empty()) error = "the formula has no tokens";
  return tokens;
}

void TBIFFWriter::EncodeTextFormulas() {
  TWbDataWorksheets& worksheets = FManager->Worksheets();
  FRefused.assign(static_cast<std::size_t>(worksheets.Count()), {});
  FEncoded.assign(static_cast<std::size_t>(worksheets.Count()), {});
  FRefusalReasons.assign(static_cast<std::size_t>(worksheets.Count()), {});
  for (int s = 0; s < worksheets.Count(); ++s) {
    TXLSCellMMU& cells = worksheets.GetItems(s)->Cells();
    // Runs, not cells: a sheet of plain values costs a step per run of them.
    cells.BeginIterateRows(-1);
    while (cells.NextRow()) {
      const int row = cells.IterRow();
      if (row > kMaxRow) break;
      TXLSRowRuns runs(cells.IterRowHeader());
      TXLSCellRun run;
      while (runs.Next(run) && run.FirstCol <= kMaxCol)
        if (run.Code & XLSCellCode::Variable) NoteTextFormula(cells, s, run.FirstCol, row, TXLSCellItem{run.Code, run.Items});
    }
  }
}

void TBIFFWriter::NoteTextFormula(const TXLSCellMMU& cells, int sheet, int col, int row, const TXLSCellItem& item) {
  if (TXLSCellMMU::CellTypeOf(item) < xctFloatFormula) return;
  std::unordered_map<uint32_t, TRefusedFormula>& refused = FRefused[static_cast<std::size_t>(sheet)];
  const auto type = static_cast<TXLSCellFormulaType>(item.Item[2] & 7);
  const bool compiled = TXLSCellMMU::IsFormulaCompiled(item);
  if ((type == xcftNormal || type == xcftArray) && !compiled) {
    std::string error;
    std::string tokens = EncodeTextFormula(cells.GetFormulaText(item), sheet, col, row, type == xcftArray, error);
    if (!tokens.empty()) {
      FEncoded[static_cast<std::size_t>(sheet)][RefusedKey(col, row)] = std::move(tokens);
      return;
    }
    std::string& reason = FRefusalReasons[static_cast<std::size_t>(sheet)];
    if (reason.empty()) reason = "at " + WbUtils::ColRowToRefStr(col, row) + ": " + error;
  } else if (type == xcftArrayChild || type == xcftArrayChild97) {
    // A member of a refused array formula goes out as its value too.
    int size = 0;
    const uint8_t* block = TXLSCellMMU::GetFormulaPtgs(item, size);
    if (refused.empty() || size < 7 ||
        !refused.count(RefusedKey(GetU16(block + 1), static_cast<int>(GetU32(block + 3)))))
      return;
  } else {
    return;
  }
  TRefusedFormula& entry = refused[RefusedKey(col, row)];
  // A text result goes out whole through the shared strings, which the
  // globals write before the sheets. The text may be a cell's too: the
  // reference taken here is the one the write's end gives back.
  if (TXLSCellMMU::CellTypeOf(item) == xctStringFormula) {
    TWbDataSST& sst = FManager->SST();
    entry.SSTIndex = sst.AddString(TXLSCellMMU::GetFormulaString(item));
    sst.AddRef(entry.SSTIndex);
    FRefusedStrings.push_back(entry.SSTIndex);
  }
}

const TBIFFWriter::TRefusedFormula* TBIFFWriter::Refused(int col, int row) const {
  if (FCurrentSheet < 0 || FCurrentSheet >= static_cast<int>(FRefused.size()) || col < 0 || row < 0) return nullptr;
  const auto& refused = FRefused[static_cast<std::size_t>(FCurrentSheet)];
  const auto found = refused.find(RefusedKey(col, row));
  return found == refused.end() ? nullptr : &found->second;
}

bool TBIFFWriter::TakeEncoded(int col, int row, std::string& tokens) {
  if (FCurrentSheet < 0 || FCurrentSheet >= static_cast<int>(FEncoded.size()) || col < 0 || row < 0) return false;
  auto& encoded = FEncoded[static_cast<std::size_t>(FCurrentSheet)];
  const auto found = encoded.find(RefusedKey(col, row));
  if (found == encoded.end()) return false;
  tokens = std::move(found->second);
  encoded.erase(found);
  return true;
}

void TBIFFWriter::ReleaseRefusedStrings() {
  TWbDataSST& sst = FManager->SST();
  for (const int index : FRefusedStrings) sst.Release(index);
  FRefusedStrings.clear();
}

void TBIFFWriter::UseTemplateStyles(TWbManager& manager) {
  TWbDataStyleSheet& ss = manager.StyleSheet();
  TWbFonts& fonts = ss.Fonts();
  // Model positions 1-4 are the template's fonts 0-3; position 5 stands for
  // the font index 4 that the format leaves out.
  while (fonts.Count() < 5) {
    TWbFont* font = fonts.Add();
    font->SetName("Arial");
    font->SetSize(10);
  }
  if (fonts.Count() == 5) fonts.Add();

  static const std::pair<int, const char*> kFormats[8] = {
      {5, "#,##0\\ \"kr\";\\-#,##0\\ \"kr\""},
      {6, "#,##0\\ \"kr\";[Red]\\-#,##0\\ \"kr\""},
      {7, "#,##0.00\\ \"kr\";\\-#,##0.00\\ \"kr\""},
      {8, "#,##0.00\\ \"kr\";[Red]\\-#,##0.00\\ \"kr\""},
      {42, "_-* #,##0\\ \"kr\"_-;\\-* #,##0\\ \"kr\"_-;_-* \"-\"\\ \"kr\"_-;_-@_-"},
      {41, "_-* #,##0\\ _k_r_-;\\-* #,##0\\ _k_r_-;_-* \"-\"\\ _k_r_-;_-@_-"},
      {44, "_-* #,##0.00\\ \"kr\"_-;\\-* #,##0.00\\ \"kr\"_-;_-* \"-\"??\\ \"kr\"_-;_-@_-"},
      {43, "_-* #,##0.00\\ _k_r_-;\\-* #,##0.00\\ _k_r_-;_-* \"-\"??\\ _k_r_-;_-@_-"},
  };
  for (const auto& [id, text] : kFormats) ss.NumberFormats().SetFormat(text, id);

  // XF n of the template is model position n + 1.
  struct TTemplateXF {
    int Font;  // BIFF font index
    int Format;
    uint16_t Type;
  };
  TWbXFs& xfs = ss.XFs();
  if (xfs.Count() > 1) return;
  for (int n = 0; n < 21; ++n) {
    TTemplateXF t{0, 0, 0xFFF5};
    if (n == 1 || n == 2) t.Font = 1;
    if (n == 3 || n == 4) t.Font = 2;
    if (n == 15) t.Type = 0x0001;
    static constexpr int kStyleFormats[5] = {43, 41, 44, 42, 9};
    if (n >= 16) {
      t.Font = 1;
      t.Format = kStyleFormats[n - 16];
    }
    TWbXF* xf = xfs.Add();
    ss.SetXFDefaults(*xf);
    xf->SetFont(fonts.GetItems(t.Font + 1));
    xf->SetNumberFormat(ss.NumberFormats().GetItems(t.Format));
    xf->SetBiffWord(t.Type);
    xf->SetProtection(1);
  }
  ss.XFEditor().LockAll();
}
