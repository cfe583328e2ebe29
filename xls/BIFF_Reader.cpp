#include "BIFF_Reader.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "BIFF_LittleEndian.h"
#include "BIFF_Records.h"
#include "BIFF_SharedFormula.h"
#include "BIFF_Template.h"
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

constexpr uint8_t kPtgTbl = 0x02;
// The sheet's size in an XLS file.
constexpr uint32_t kMaxRows = 65536;
constexpr uint16_t kMaxCols = 256;

std::string Printf(const char* format, auto... args) {
  char text[256];
  std::snprintf(text, sizeof text, format, args...);
  return text;
}



std::string ColRowText(int col, int row) {
  std::string letters;
  for (int c = col + 1; c > 0; c = (c - 1) / 26) letters.insert(letters.begin(), static_cast<char>('A' + (c - 1) % 26));
  return letters + std::to_string(row + 1);
}

// Text of 8-bit characters as a BIFF5 file holds them (the Windows code page).
std::string CodePageText(const uint8_t* p, int count) {
  return UUnicode::Cp1252ToUtf8(std::string_view(reinterpret_cast<const char*>(p), count));
}

TWbUnderline UnderlineOf(uint8_t value) {
  switch (value) {
  case 1: return xulSingle;
  case 2: return xulDouble;
  case 0x21: return xulSingleAccount;
  case 0x22: return xulDoubleAccount;
  default: return xulNone;
  }
}

} // namespace

TBIFFReader::TBIFFReader(TBIFFContainer& container)
    : FContainer(container), FManager(container.Manager()),
      FStream(std::make_unique<TXLSStream>(container.VBAHolder())) {}

TBIFFReader::~TBIFFReader() = default;

// ---------------------------------------------------------------------------
// Record fields

void TBIFFReader::RaiseTooShort(int offset, int size) const {
  throw Exception(Printf("Record too short: %d bytes at offset %d of %d", size, offset, FHeader.Length));
}

std::string TBIFFReader::String8(int offset, bool longCount, int* size) const {
  const int count = longCount ? U16(offset) : U8(offset);
  const int head = longCount ? 2 : 1;
  if (!Biff8()) {
    if (size) *size = head + count;
    return CodePageText(At(offset + head, count), count);
  }
  // An empty text at the record's end may lack its option byte.
  if (count == 0 && offset + head >= FHeader.Length) {
    if (size) *size = head;
    return {};
  }
  const uint8_t option = U8(offset + head);
  const int bytes = count * ((option & 1) ? 2 : 1);
  if (size) *size = head + 1 + bytes;
  return BIFF_Utils::ReadBIFF8Chars(At(offset + head, 1 + bytes), count);
}

int TBIFFReader::ModelXF(int biffXF) const {
  // A sheet without globals names cell formats that are not there: its
  // cells take the default one (XF 15), as other readers show them, unless
  // the sheet brought its own (BIFF4 XF records).
  if (FStandInGlobals) {
    if (biffXF >= 0 && biffXF < static_cast<int>(FSheetXFs.size())) return FSheetXFs[static_cast<std::size_t>(biffXF)];
    biffXF = 15;
  }
  const int xf = biffXF + 1;
  if (xf >= FManager->StyleSheet().XFs().Count()) throw Exception(Printf("Invalid XF index %d", biffXF));
  return xf;
}

int TBIFFReader::ModelFont(int biffFont) const {
  const int font = biffFont + 1;
  // An index past the FONT records (files without any exist) is shown in
  // the workbook's first font, or the default one, as other readers do.
  if (font >= FManager->StyleSheet().Fonts().Count()) return FManager->StyleSheet().Fonts().Count() > 1 ? 1 : 0;
  return font;
}

void TBIFFReader::CheckCol(int col) const {
  if (col > 255) throw Exception(Printf("Invalid column %d", col));
}

// ---------------------------------------------------------------------------
// The record loop

void TBIFFReader::CheckLength(int length) const {
  if (length > FContainer.MaxRecordSize())
    throw Exception(Printf("Record too long: %d bytes, at most %d", length, FContainer.MaxRecordSize()));
}

// The record's place, then the reason, on one line: a log line shows a
// line break between them as nothing, and the position's last digits would
// run into the reason. An exhausted memory (a small file may hold millions
// of shared strings) is told with the workbook, not as a bare std::bad_alloc.
std::string TBIFFReader::RecordErrorText(int position, const std::exception& e) const {
  std::string reason = e.what();
  if (dynamic_cast<const std::bad_alloc*>(&e))
    reason = "Not enough memory to read " +
             (FContainer.Filename().empty() ? std::string("the workbook") : "\"" + FContainer.Filename() + "\"");
  return Printf("Error on reading record # %d, %.4X Offs: %.8X", FRecordCount, FHeader.RecID, position) + ". " +
         reason;
}

void TBIFFReader::ReadRecordData() {
  const int length = FHeader.Length;
  CheckLength(length);
  if (!FStream->Encrypted()) {
    // A plain file's record is used where the stream holds it.
    const std::string_view bytes = FStream->Bytes();
    const std::size_t at = static_cast<std::size_t>(FStream->Position());
    if (at + length > bytes.size()) throw Exception("Unexpected end of file");
    FRecord = reinterpret_cast<const uint8_t*>(bytes.data()) + at;
    FStream->Seek(length, 1);
    return;
  }
  if (FHeader.Length > FBuffer.size()) FBuffer.resize(FHeader.Length);
  FRecord = FBuffer.data();
  int done;
  if ((FHeader.RecID == BIFFId::INTERFACEHDR || FHeader.RecID == BIFFId::RRDHEAD || FHeader.RecID == BIFFId::USREXCL ||
                               FHeader.RecID == BIFFId::FILELOCK || FHeader.RecID == BIFFId::RRDINFO)) {
    // Records an encrypted file keeps plain.
    done = FStream->ReadUnencrypted(FBuffer.data(), length);
  } else if (FHeader.RecID == BIFFId::BOUNDSHEET && length >= 4) {
    // So is a sheet's stream position.
    done = FStream->ReadUnencrypted(FBuffer.data(), 4);
    if (done == 4) done += FStream->Read(FBuffer.data() + 4, length - 4);
  } else {
    done = length > 0 ? FStream->Read(FBuffer.data(), length) : 0;
  }
  if (done != length) throw Exception("Unexpected end of file");
}

uint8_t* TBIFFReader::Writable(int size) {
  const std::size_t need = static_cast<std::size_t>(std::max<int>(size, FHeader.Length));
  if (FRecord != FBuffer.data()) {
    if (FBuffer.size() < need) FBuffer.resize(need);
    std::memcpy(FBuffer.data(), FRecord, FHeader.Length);
  } else if (FBuffer.size() < need) {
    FBuffer.resize(need);
  }
  FRecord = FBuffer.data();
  return FBuffer.data();
}

void TBIFFReader::Read(TStream* stream) {
  FSheetIndex = -1;
  FNameIndex = -1;
  FSheetNames.clear();
  FSheetNameKeys.clear();
  FSheetPositions.clear();
  FStylePlace = OutsideStyles;
  FStandInGlobals = false;
  FContainer.NoFileRead = false;
  FStream->SetExtraObjects(FContainer.ExtraObjects());
  FStream->SetSourceStream(stream);
  struct TCloser {
    TXLSStream& Stream;
    ~TCloser() {
      try {
        Stream.Close();
      } catch (...) {
      }
    }
  } closer{*FStream};
  const TExcelVersion version = FStream->OpenRead(FContainer.Filename());
  if (version == xvExcel21 || version == xvExcel30) throw Exception("Can not read Excel 2.1/3.0 files");
  FContainer.SetVersion(version);
  FVersion = version;
  FBuffer.assign(FContainer.MaxRecordSize(), 0);
  FStorage = &FContainer.Globals();
  if (FContainer.OnProgress) FContainer.OnProgress(this, 0);
  FLastProgress = 0;

  if (FStream->PeekRecordId() == BIFFId::BOF_BIFF4) {
    ReadBiff4Worksheet();
    return;
  }
  if (StartsWithWorksheet()) ReadStandInGlobals();
  RecordLoop();
  // A stream that ends inside a worksheet (its EOF cut off) closes the sheet
  // as its EOF would: the rows read so far are set and the sheet's record
  // list gets the records it still lacks (cells, window, EOF), so the sheet
  // is written out whole again.
  if (InSheet() && !FContainer.Abort) {
    FHeader.RecID = BIFFId::EOF_;
    FHeader.Length = 0;
    ReadEOF();
  }
  if (!FContainer.Abort) CloseGlobals();
  if (FContainer.OnProgress) FContainer.OnProgress(this, 100);
}

bool TBIFFReader::StartsWithWorksheet() const {
  const std::string_view bytes = FStream->Bytes();
  return FStream->Position() == 0 && bytes.size() >= 8 &&
         GetU16(reinterpret_cast<const uint8_t*>(bytes.data())) == BIFFId::BOF &&
         GetU16(reinterpret_cast<const uint8_t*>(bytes.data()) + 6) == BIFFSubstream::Worksheet;
}

// A worksheet substream on its own (other readers open it as a workbook of
// one sheet) gets the globals of the empty workbook new ones start from:
// their fonts, cell formats and number formats, and one sheet entry, which
// takes the name xlrd gives such a sheet. The sheet's records follow.
void TBIFFReader::ReadStandInGlobals() {
  const std::string_view bytes = EmptyWorkbookTemplate();
  TPointerMemoryStream source;
  source.SetPointer(bytes.data(), static_cast<int64_t>(bytes.size()));
  auto globals = std::make_unique<TXLSStream>();
  globals->SetSourceStream(&source);
  globals->OpenRead({});
  // The sheet's stream comes back whatever happens: the caller closes it.
  struct TSwap {
    TBIFFReader& Reader;
    std::unique_ptr<TXLSStream>& Other;
    TExcelVersion Version;
    ~TSwap() {
      std::swap(Reader.FStream, Other);
      Reader.FVersion = Version;
      Reader.FContainer.SetVersion(Version);
    }
  } swap{*this, globals, FVersion};
  std::swap(FStream, globals);
  FVersion = xvExcel97;
  FContainer.SetVersion(xvExcel97);
  FStandInGlobals = true;
  RecordLoop();
  FLastProgress = 0;
  if (FSheetNames.size() != 1) throw Exception("Worksheet without BOUNDSHEET record");
  const std::string name = "Sheet 1";
  FSheetNameKeys = {UUnicode::UpperCase(name)};
  FSheetNames[0].Name = name;
  FSheetXFs.clear();
  StartOldFormats();
}

void TBIFFReader::RecordLoop() {
  FRecordCount = 0;
  for (;;) {
    const int position = FStream->Position();
    if (FStream->ReadHeader(FHeader) != 4) break;
    if (FContainer.Abort) return;
    FManager->CheckStopRead();
    // Some producers write empty records of id 0 between others: they hold
    // nothing (in BIFF5 and BIFF8 the id names no record) and are dropped.
    if (FHeader.RecID == 0 && FHeader.Length == 0) continue;
    try {
      const uint16_t id = FHeader.RecID;
      if (!IsBOFId(id)) ReadRecordData();
      if (FContainer.OnProgress && FStream->StreamSize() > 0) {
        const int percent = static_cast<int>(std::lround(100.0 * FStream->Position() / FStream->StreamSize()));
        if (percent > FLastProgress) {
          FLastProgress = percent;
          FContainer.OnProgress(this, percent);
        }
      }
      if (id == BIFFId::USERSVIEWBEGIN) {
        ReadCustomView();
        continue;
      }
      FKeep = true;
      bool stop = false;
      const bool continuesDrawing = FLastInDrawing;
      if (id != BIFFId::CONTINUE) FLastInDrawing = false;
      if (IsBOFId(id)) {
        stop = ReadBOF();
        FKeep = false;
      } else if (id == BIFFId::EOF_) {
        stop = ReadEOF();
        FKeep = false;
      } else if (id == BIFFId::CONTINUE) {
        FKeep = FLastKeptRaw;
        if (FFormatRecords) {
          FFormatRecords->Add(BIFFHeader(id, FHeader.Length), FRecord);
          FKeep = false;
        }
        if (continuesDrawing) KeepDrawingRecord();
      } else {
        Dispatch();
      }
      if (FKeep) FStorage->Add(BIFFHeader(id, FHeader.Length), FRecord);
      if (id != BIFFId::CONTINUE) FLastKeptRaw = FKeep;
      ++FRecordCount;
      if (stop) break;
    } catch (const std::exception& e) {
      throw Exception(RecordErrorText(position, e));
    }
  }
}

void TBIFFReader::ReadCustomView() {
  // Its records are the view's settings, not the sheet's: none goes to the
  // model. A view the stream ends in is not kept: its end would be missing.
  const bool keep = InSheet() && Biff8();
  std::vector<std::pair<uint16_t, std::vector<uint8_t>>> block;
  auto add = [&] {
    if (keep) block.emplace_back(FHeader.RecID, std::vector<uint8_t>(FRecord, FRecord + FHeader.Length));
  };
  add();
  TBIFFHeader header;
  while (FStream->ReadHeader(header) == 4) {
    FHeader = header;
    ReadRecordData();
    add();
    if (header.RecID != BIFFId::USERSVIEWEND) continue;
    for (const auto& [id, data] : block)
      FSheet->CustomViews().Add(BIFFHeader(id, static_cast<uint16_t>(data.size())), data.data());
    return;
  }
}

template <class F>
void TBIFFReader::ReadSubstream(F&& sink) {
  int depth = 1;
  TBIFFHeader header;
  while (depth > 0 && FStream->ReadHeader(header) == 4) {
    FHeader = header;
    CheckLength(header.Length);
    if (IsBOFId(header.RecID)) {
      // BOF data is never encrypted.
      if (header.Length > FBuffer.size()) FBuffer.resize(header.Length);
      if (FStream->ReadBOFData(FBuffer.data(), header.Length) != header.Length) throw Exception("Unexpected end of file");
      FRecord = FBuffer.data();
      ++depth;
    } else {
      ReadRecordData();
      if (header.RecID == BIFFId::EOF_) --depth;
    }
    sink(header.RecID, FRecord, static_cast<int>(header.Length));
  }
  // A substream the stream ends in is closed as its EOF would close it: kept
  // open, it would be written back open and swallow the records after it.
  for (; depth > 0; --depth) sink(BIFFId::EOF_, nullptr, 0);
}

// A substream of a version or kind the program does not keep: up to its EOF.
void TBIFFReader::SkipSubstream() {
  ReadSubstream([](uint16_t, const uint8_t*, int) {});
}

// An embedded chart goes with its sheet's drawing, after the OBJ that
// anchors it; a chart sheet is kept whole with its directory entry. Both are
// kept as read, BOF to EOF.
void TBIFFReader::ReadChartSubstream() {
  if (InSheet()) {
    TSheetDrawing& drawing = FSheet->Drawing();
    drawing.Add(BIFFId::BOF, FRecord, FHeader.Length);
    ReadSubstream([&](uint16_t id, const uint8_t* data, int length) { drawing.Add(id, data, length); });
    return;
  }
  if (FNameIndex < 0 || FNameIndex >= static_cast<int>(FSheetNames.size())) {
    SkipSubstream();
    return;
  }
  const TSheetName& entry = FSheetNames[FNameIndex];
  // Taking a worksheet's entry, the chart would stand beside that worksheet
  // under its name, and no copy of the workbook would load.
  if (!entry.Chart) throw Exception("Chart sheet without BOUNDSHEET record");
  TChartSheet* chart = FContainer.ChartSheets().Add(entry.Name, entry.Hidden, FNameIndex);
  chart->Records.Add(BIFFHeader(BIFFId::BOF, FHeader.Length), FRecord);
  ReadSubstream([&](uint16_t id, const uint8_t* data, int length) {
    chart->Records.Add(BIFFHeader(id, static_cast<uint16_t>(length)), data);
  });
}

void TBIFFReader::KeepDrawingRecord() {
  FKeep = false;
  FLastInDrawing = true;
  if (InSheet())
    FSheet->Drawing().Add(FHeader.RecID, FRecord, FHeader.Length);
  else
    FContainer.DrawingGroup().Add(FRecord, FHeader.Length);
}

// True when the substream read was the last one the sheet list names (a
// chart sheet at the end).
bool TBIFFReader::ReadBOF() {
  CheckLength(FHeader.Length);
  FSharedFormulas.clear();
  FDataTables.clear();
  FArrays.clear();
  FDimensionFromCells = false;
  if (FHeader.Length > FBuffer.size()) FBuffer.resize(FHeader.Length);
  if (FStream->ReadBOFData(FBuffer.data(), FHeader.Length) != FHeader.Length) throw Exception("Unexpected end of file");
  FRecord = FBuffer.data();
  const uint16_t type = U16(2);
  switch (type) {
  case BIFFSubstream::Globals:
    // A stream holds one globals substream, before its sheets: a second one
    // (two workbook streams run together) would be read into the first
    // one's records and written back as a file that does not load.
    if (InSheet()) throw Exception("Workbook globals inside a worksheet");
    if (FContainer.Globals().IndexOfId(BIFFId::BOF) >= 0) throw Exception("Workbook globals met twice");
    if (FHeader.Length > 256) throw Exception("Invalid BOF size");
    LittleEndian::PutU16(Writable(0) + 4, 0x18AF);
    FStorage = &FContainer.Globals();
    StoreDefault();
    break;
  case BIFFSubstream::Worksheet: {
    if (InSheet()) throw Exception("Worksheet inside a worksheet");
    CloseGlobals();
    ++FNameIndex;
    ++FSheetIndex;
    if (FSheetIndex >= FManager->Worksheets().Count() || FSheetIndex >= FContainer.Sheets().Count() ||
        FNameIndex >= static_cast<int>(FSheetNames.size()) || !FSheetNames[FNameIndex].Worksheet)
      throw Exception("Worksheet without BOUNDSHEET record");
    FWorksheet = FManager->Worksheets().GetItems(FSheetIndex);
    FSheet = FContainer.Sheets().GetSheet(FSheetIndex);
    FSheet->Read = true;
    const TSheetName& entry = FSheetNames[FNameIndex];
    FSheet->SheetIndex = FNameIndex;
    FSheet->SetName(entry.Name);
    FSheet->Hidden = static_cast<THiddenState>(entry.Hidden);
    FStorage = &FSheet->Records();
    if (FStandInGlobals && U16(0) != 0x0500 && U16(0) != 0x0600) {
      // A sheet under a BOF whose version says nothing (its records those
      // of several versions) goes out under the globals' BIFF8 BOF.
      const TBIFFRecord* globals = FContainer.Globals().GetItems(FContainer.Globals().IndexOfId(BIFFId::BOF));
      uint8_t* p = Writable(globals->Length());
      std::memcpy(p, globals->Data.data(), globals->Length());
      LittleEndian::PutU16(p + 2, BIFFSubstream::Worksheet);
      FHeader.Length = globals->Length();
    }
    StoreDefault();
    FWorksheet->SetName(entry.Name);
    FWorksheet->State = entry.Hidden;
    break;
  }
  case BIFFSubstream::VBModule:
  case BIFFSubstream::MacroSheet:
    ++FNameIndex;
    ++FSheetIndex;
    throw Exception("Invalid sheet type in file");
  case BIFFSubstream::Chart:
    // An embedded chart keeps the sheet-name index where it is; a chart
    // sheet takes its name entry. Before BIFF8 charts are not kept.
    if (!InSheet()) ++FNameIndex;
    if (Biff8())
      ReadChartSubstream();
    else
      SkipSubstream();
    return !InSheet() && (FSheetNames.empty() || FNameIndex >= static_cast<int>(FSheetNames.size()) - 1);
  case BIFFSubstream::Workspace:
    throw Exception("BIFF4 Workbook unhandled");
  default:
    break;
  }
  return false;
}

// Globals that end without their EOF (a sheet's BOF follows, or the stream
// ends) are closed as it would close them, so that their record list gets
// what it still lacks (shared strings, EOF) and is written out whole again.
void TBIFFReader::CloseGlobals() {
  if (TRecordStorageGlobals& globals = FContainer.Globals(); globals.IndexOfId(BIFFId::EOF_) < 0)
    globals.StoreDefault(BIFFHeader(BIFFId::EOF_, 0), nullptr);
}

bool TBIFFReader::ReadEOF() {
  if (FStandInGlobals && !InSheet()) {
    StoreDefault();
    return true;
  }
  FlushRows();
  StoreDefault();
  if (FDimensionFromCells && FWorksheet) FWorksheet->Cells().CalcDimension();
  FDimensionFromCells = false;
  FSharedFormulas.clear();
  FDataTables.clear();
  FArrays.clear();
  FFormatRecords = nullptr;
  FSheet = nullptr;
  FWorksheet = nullptr;
  return FSheetNames.empty() || FNameIndex >= static_cast<int>(FSheetNames.size()) - 1;
}

void TBIFFReader::Dispatch() {
  // Only a CONTINUE or CONTINUEFRT12 goes on with the format record before it.
  if (FHeader.RecID != BIFFId::CONTINUEFRT12) FFormatRecords = nullptr;
  if (InSheet())
    DispatchSheet();
  else
    DispatchGlobals();
}

// Records whose handler consumes them fall through to the end of the switch;
// those that stay in the storage as they are (raw) return early.
void TBIFFReader::DispatchGlobals() {
  TWbWorkbookPr& pr = FManager->Workbook().WorkbookPr;
  switch (FHeader.RecID) {
  case BIFFId::PRECISION: FManager->Workbook().CalcPr.FullPrecision = U16(0) == 1; break;
  case BIFFId::PROTECT: case BIFFId::HIDEOBJ: case BIFFId::FNGROUPCOUNT: case BIFFId::DSF: case BIFFId::PROT4REV:
  case BIFFId::RECALCID: case BIFFId::CODEPAGE: break;
  case BIFFId::COUNTRY:
    if (!Biff8()) {
      FKeep = false;
      return;
    }
    break;
  case BIFFId::PASSWORD: FManager->Workbook().WorkbookProtection.WorkbookPassword = U16(0); break;
  case BIFFId::WINDOWPROTECT: FManager->Workbook().WorkbookProtection.LockWindows = U16(0) == 1; break;
  case BIFFId::DATEMODE: pr.Date1904 = U16(0) == 1; break;
  case BIFFId::BACKUP: pr.BackupFile = U16(0) == 1; break;
  case BIFFId::REFRESHALL: pr.RefreshAllConnections = U16(0) == 1; break;
  case BIFFId::BOOKBOOL: {
    const uint16_t v = U16(0);
    pr.SaveExternalLinkValues = !(v & 1);
    pr.UpdateLinks = static_cast<uint8_t>((v >> 5) & 3);
    StoreDefault();
    FStorage->PlacePseudo(BIFFId::PseudoStyles);
    return;
  }
  case BIFFId::CALCCOUNT: case BIFFId::CALCMODE: case BIFFId::REFMODE: case BIFFId::DELTA: case BIFFId::ITERATION:
  case BIFFId::SAVERECALC: ReadCalcSetting(); break;
  case BIFFId::WINDOW1:
    FKeep = false;
    if (Biff8()) {
      ReadWindow1();
      break;
    }
    return;
  case BIFFId::WRITEACCESS: ReadWriteAccess(); return;
  case BIFFId::EXTERNCOUNT: case BIFFId::OBJPROTECT: case BIFFId::SCENPROTECT: case BIFFId::PROT4REVPASS:
    return;  // kept raw
  case BIFFId::EXTERNSHEET: case BIFFId::EXTERNNAME: case BIFFId::EXTERNNAME_BIFF3: case BIFFId::SUPBOOK:
    ReadExternal(); return;
  default: {
    FKeep = false;
    switch (FHeader.RecID) {
    case BIFFId::XCT: ReadXCT(); break;
    case BIFFId::NAME: case BIFFId::NAME_BIFF3: if (Biff8()) ReadName(); break;
    case BIFFId::FILEPASS: ReadFilePass(); break;
    case BIFFId::FONT: case BIFFId::FONT_BIFF3: ReadFont(); break;
    case BIFFId::FILESHARING:
      // Kept where it stands too: its read-only recommendation goes with the file.
      FContainer.FileSharing.assign(FRecord, FRecord + FHeader.Length);
      FKeep = Biff8();
      break;
    case BIFFId::BOUNDSHEET:
      FStylePlace = OutsideStyles;
      ReadBoundSheet();
      break;
    case BIFFId::PALETTE:
      FStylePlace = OutsideStyles;
      ReadPalette();
      break;
    case BIFFId::XF:
      ReadXF();
      if (Biff8()) FStylePlace = TStyleExtensions::AfterXFs;
      break;
    case BIFFId::MSODRAWINGGROUP:
      FStorage->PlacePseudo(BIFFId::PseudoMsoDrawingGroup);
      if (Biff8()) KeepDrawingRecord();
      break;
    case BIFFId::SST:
      // The records after the strings (BOOKEXT, THEME, ...) stay after them.
      FStorage->PlacePseudo(BIFFId::PseudoSST);
      ReadSST();
      break;
    case BIFFId::STYLE:
      ReadStyle();
      if (FStylePlace != OutsideStyles) FStylePlace = FContainer.Styles().Count() - 1;
      break;
    case BIFFId::FORMAT: ReadFormat(); break;
    case BIFFId::XFCRC: case BIFFId::XFEXT: case BIFFId::DXF: case BIFFId::STYLEEXT: case BIFFId::TABLESTYLES:
    case BIFFId::TABLESTYLE: case BIFFId::TABLESTYLEELEMENT:
      KeepStyleExtension();
      break;
    case BIFFId::BOOKEXT: case BIFFId::COMPAT12: case BIFFId::THEME: case BIFFId::MTRSETTINGS:
    case BIFFId::COMPRESSPICTURES: case BIFFId::FORCEFULLCALCULATION:
      FKeep = Biff8();
      break;
    // A custom view's workbook settings; the writer sets the sheet it names.
    case BIFFId::USERBVIEW: FKeep = Biff8(); break;
    case BIFFId::EXTSST: break;
    default: FKeep = true; break;  // any other record is kept raw
    }
    return;
  }
  }
  // The records of the default list.
  StoreDefault();
}

void TBIFFReader::StoreDefault() {
  FStorage->StoreDefault(BIFFHeader(FHeader.RecID, FHeader.Length), FRecord);
  FKeep = false;
}

void TBIFFReader::DispatchSheet() {
  switch (FHeader.RecID) {
  // Records of the default list.
  case BIFFId::DIMENSIONS: ReadDimensions(); return;
  case BIFFId::DIMENSIONS_BIFF2:
    if (FVersion == xvExcel50) break;
    ReadDimensions();
    return;
  case BIFFId::CALCCOUNT: case BIFFId::CALCMODE: case BIFFId::REFMODE: case BIFFId::DELTA: case BIFFId::ITERATION:
  case BIFFId::SAVERECALC: ReadCalcSetting(); StoreDefault(); return;
  case BIFFId::PRINTHEADERS: case BIFFId::PRINTGRIDLINES: case BIFFId::GRIDSET: case BIFFId::HCENTER:
  case BIFFId::VCENTER: ReadPrintOption(); StoreDefault(); return;
  case BIFFId::GUTS: StoreDefault(); return;
  case BIFFId::WSBOOL: ReadWSBool(); StoreDefault(); return;
  case BIFFId::SETUP: ReadSetup(); StoreDefault(); return;
  case BIFFId::WINDOW2: ReadWindow2(); StoreDefault(); return;
  // Records that stay raw (the handler may consume them itself).
  case BIFFId::PASSWORD: FWorksheet->SheetProtection.Password = U16(0); return;
  case BIFFId::SHEETEXT: ReadSheetExt(); return;
  case BIFFId::FEATHDR: ReadFeatHeader(); return;
  // Records whose place a pseudo record keeps.
  case BIFFId::HEADER: case BIFFId::FOOTER:
    ReadHeaderFooter(); FStorage->PlacePseudo(BIFFId::PseudoHeaderFooter); break;
  case BIFFId::VERTICALPAGEBREAKS: case BIFFId::HORIZONTALPAGEBREAKS:
    FStorage->PlacePseudo(BIFFId::PseudoPageBreaks); ReadPageBreaks(); break;
  case BIFFId::NOTE: case BIFFId::MSODRAWING:
    FStorage->PlacePseudo(BIFFId::PseudoSheetObjects);
    if (Biff8()) KeepDrawingRecord();
    break;
  case BIFFId::MERGEDCELLS: FStorage->PlacePseudo(BIFFId::PseudoSheetObjects); ReadMergedCells(); break;
  case BIFFId::LEFTMARGIN: case BIFFId::RIGHTMARGIN: case BIFFId::TOPMARGIN: case BIFFId::BOTTOMMARGIN:
    ReadMargin(); FStorage->PlacePseudo(BIFFId::PseudoMargins); break;
  // Records the model takes.
  case BIFFId::INTEGER_BIFF2: case BIFFId::NUMBER_BIFF2: case BIFFId::LABEL_BIFF2: case BIFFId::BOOLERR_BIFF2:
    ReadBiff2Cell(); break;
  case BIFFId::FORMULA: ReadFormula(); break;
  // In a BIFF8 stream it has BIFF8's fields; other readers take it as a
  // formula cell, and kept raw it would be lost on the way to XLSX.
  case BIFFId::FORMULA_BIFF4:
    if (!Biff8()) return;  // kept raw
    ReadFormula();
    break;
  case BIFFId::SELECTION: ReadSelection(); break;
  case BIFFId::PANE: ReadPane(); break;
  case BIFFId::DEFCOLWIDTH: FWorksheet->SheetFormatPr.BaseColWidth = U16(0); break;
  case BIFFId::COLINFO: ReadColInfo(); break;
  case BIFFId::RK_BIFF3: case BIFFId::RK: ReadRK(); break;
  case BIFFId::MULRK: ReadMulRK(); break;
  case BIFFId::MULBLANK: ReadMulBlank(); break;
  case BIFFId::LABELSST: ReadLabelSST(); break;
  case BIFFId::HLINK: if (Biff8()) ReadHLink(); break;
  case BIFFId::BLANK: ReadBlank(); break;
  case BIFFId::NUMBER: ReadNumber(); break;
  case BIFFId::LABEL: ReadLabel(); break;
  case BIFFId::BOOLERR: ReadBoolErr(); break;
  case BIFFId::ROW: ReadRow(); break;
  case BIFFId::DEFAULTROWHEIGHT: FWorksheet->SheetFormatPr.DefaultRowHeight = U16(2); break;
  // The drawing's objects and text boxes go with the sheet's drawing.
  case BIFFId::OBJ: case BIFFId::TXO:
    FlushRows();
    if (Biff8()) KeepDrawingRecord();
    break;
  // The drawing's selection and cached results of dropped formulas: the
  // pieces that belong together go together.
  case BIFFId::MSODRAWINGSELECTION:
  case BIFFId::DBCELL: FlushRows(); break;
  // Conditional formats, validations and the autofilter are kept by the
  // sheet as read (the BIFF5 forms of the filter records are not BIFF8's:
  // those are dropped).
  case BIFFId::CONDFMT: case BIFFId::CF: case BIFFId::DVAL: case BIFFId::DV: case BIFFId::FILTERMODE:
    FlushRows();
    [[fallthrough]];
  case BIFFId::CONDFMT12: case BIFFId::CF12: case BIFFId::CFEX: case BIFFId::DROPDOWNOBJIDS:
  case BIFFId::AUTOFILTERINFO: case BIFFId::AUTOFILTER: case BIFFId::AUTOFILTER12:
    if (!Biff8()) break;
    ReadSheetFormat();
    break;
  case BIFFId::CONTINUEFRT12:
    if (!FFormatRecords) return;  // kept raw
    FFormatRecords->Add(BIFFHeader(FHeader.RecID, FHeader.Length), FRecord);
    break;
  case BIFFId::INDEX: case BIFFId::HLINKTOOLTIP:
  case BIFFId::SHRFMLA: case BIFFId::SHRFMLA_BIFF5: case BIFFId::ARRAY:
  case BIFFId::STRING:
    break;
  // A sheet without globals may bring the number and cell formats of older
  // versions: they go to the model's styles, never into a BIFF8 sheet.
  case BIFFId::FORMAT: case BIFFId::FORMAT_BIFF2:
    // (BIFF8's FORMAT has a text of its own kind.)
    if (!FStandInGlobals || (Biff8() && FHeader.RecID == BIFFId::FORMAT)) return;  // kept raw
    ReadOldFormat();
    break;
  case BIFFId::XF_BIFF4:
    if (!FStandInGlobals) return;  // kept raw
    FSheetXFs.push_back(ReadXFBiff4());
    break;
  default:
    return;  // kept raw
  }
  FKeep = false;
}

// ---------------------------------------------------------------------------
// Workbook globals

void TBIFFReader::AppendPlaceholderFont() {
  // There is no BIFF font 4: its model position holds an empty font so that
  // the indexes of the fonts after it stay BIFF index + 1.
  FManager->StyleSheet().Fonts().Add();
}

namespace {
// The font family of a FONT record's byte as the XLSX form numbers it (0 to
// 14). Some writers store the Windows pitch-and-family byte, its family in
// the high nibble (0x20: Swiss); anything else is left out (0).
int32_t FontFamilyOf(uint8_t family) {
  if (family <= 14) return family;
  return (family >> 4) <= 5 ? family >> 4 : 0;
}
} // namespace

void TBIFFReader::ReadFont() {
  if (FHeader.RecID == BIFFId::FONT_BIFF3 && FVersion < xvExcel50) {
    ReadFontBiff4();
    return;
  }
  TWbFonts& fonts = FManager->StyleSheet().Fonts();
  const uint16_t height = U16(0);
  const uint16_t options = U16(2);
  const uint16_t color = U16(4);
  const uint16_t weight = U16(6);
  const uint8_t script = U8(8);
  const uint8_t underline = U8(10);
  const uint8_t family = U8(11);
  const uint8_t charset = U8(12);
  const std::string name = String8(14, false);
  TWbFont* font = fonts.Add();
  font->SetName(name);
  font->SetCharset(charset);
  font->SetFamily(FontFamilyOf(family));
  TWbFontStyles style = 0;
  if (weight >= 700) style |= xfsBold;
  if (options & 0x02) style |= xfsItalic;
  if (options & 0x08) style |= xfsStrikeOut;
  font->SetStyle(style);
  font->SetUnderline(UnderlineOf(underline));
  font->SetSubSuperscript(script == 1 ? xssSuperscript : script == 2 ? xssSubscript : xssNone);
  // Automatic (0x7FFF, or no colour the palette has) is not black (0).
  if (color < 256) {
    font->SetColor(WbUtils::IndexToWbColor(color, FManager->Palette()));
  } else {
    TWbColor automatic;
    automatic.ColorType = wctAutomatic;
    font->SetColor(automatic);
  }
  font->SetSize(height / 20.0);
  font->SetScheme(0);
  if (fonts.Count() == 5) AppendPlaceholderFont();
}

void TBIFFReader::ReadFontBiff4() {
  TWbFonts& fonts = FManager->StyleSheet().Fonts();
  if (fonts.Count() == 5) AppendPlaceholderFont();
  const uint16_t height = U16(0);
  const uint8_t options = U8(2);
  const uint16_t color = U16(4);
  const int count = U8(6);
  const std::string name = CodePageText(At(7, count), count);
  TWbFont* font = fonts.Add();
  font->SetSize(height / 20.0);
  TWbFontStyles style = 0;
  if (options & 0x01) style |= xfsBold;
  if (options & 0x02) style |= xfsItalic;
  if (options & 0x08) style |= xfsStrikeOut;
  if (options & 0x10) style |= xfsOutline;
  if (options & 0x20) style |= xfsShadow;
  if (options & 0x40) style |= xfsCondense;
  if (options & 0x80) style |= xfsExtend;
  font->SetStyle(style);
  if (options & 0x04) font->SetUnderline(xulSingle);
  font->SetColor(WbUtils::IndexToWbColor(color < 256 ? color : 0, FManager->Palette()));
  font->SetName(name);
}

void TBIFFReader::ReadFormat() {
  const int id = U16(0);
  // Excel takes a format whose text is missing or ends early with the
  // characters the record holds.
  std::string text;
  if (Biff8()) {
    if (FHeader.Length >= 5) {
      const bool wide = U8(4) & 1;
      const int count = std::min<int>(U16(2), (FHeader.Length - 5) / (wide ? 2 : 1));
      text = BIFF_Utils::ReadBIFF8Chars(At(4, 1 + count * (wide ? 2 : 1)), count);
    }
  } else if (FHeader.Length >= 3) {
    const int count = std::min<int>(U8(2), FHeader.Length - 3);
    text = CodePageText(At(3, count), count);
  }
  FManager->StyleSheet().NumberFormats().SetFormat(text, id);
}

void TBIFFReader::ReadXF() {
  TWbDataStyleSheet& styles = FManager->StyleSheet();
  TWbXFs& xfs = styles.XFs();
  if (!Biff8()) {
    TWbXF* xf = xfs.Add();
    xf->SetFont(styles.Fonts().GetItems(0));
    xf->SetNumberFormat(styles.NumberFormats().GetItems(0));
    xf->SetFill(styles.Fills().GetItems(0));
    xf->SetBorder(styles.Borders().GetItems(0));
    if (xfs.Count() <= 22) xf->SetLocked(true);
    styles.XFEditor().UseXF(xf);
    return;
  }
  Need(0, 20);
  const int fontIndex = ModelFont(U16(0));
  int formatId = U16(2);
  // Built-in formats (ids below 164) need no FORMAT record; those the model
  // does not know are shown as General. A user format must have been defined.
  if (formatId >= styles.NumberFormats().Count()) {
    // $FFFF is what some writers put for "no format": Excel shows General.
    if (formatId >= 164 && formatId != 0xFFFF) throw Exception(Printf("Invalid number format %d", formatId));
    formatId = 0;
  }
  const uint16_t typeProt = U16(4);
  const uint16_t align = U16(6);
  const uint16_t indent = U16(8);
  const uint16_t borderStyles = U16(10);
  const uint16_t borderColors = U16(12);
  const uint32_t extra = U32(14);
  const uint16_t fillColors = U16(18);

  TWbXF* xf = xfs.Add();
  xf->SetBiffWord(typeProt);
  xf->SetFont(styles.Fonts().GetItems(fontIndex));
  xf->SetNumberFormat(styles.NumberFormats().GetItems(formatId));
  xf->SetProtection(static_cast<uint8_t>(typeProt & 0x03));
  TWbCellAlignment& a = xf->Alignment();
  a.Horizontal = static_cast<uint8_t>(align & 0x07);
  a.Vertical = static_cast<uint8_t>((align >> 4) & 0x07);
  a.Rotation = align >> 8;
  a.Indent = indent & 0x0F;
  a.Options = 0;
  if (align & 0x08) a.Options += 1;
  if (indent & 0x10) a.Options += 2;

  auto color = [&](int index) { return WbUtils::IndexToWbColor(std::min(index, 64), FManager->Palette()); };
  TWbFill* fill = styles.Fills().Add();
  fill->SetFgColor(color(fillColors & 0x7F));
  fill->SetBgColor(color((fillColors >> 7) & 0x7F));
  fill->SetPatternType(static_cast<TWbFillPattern>(std::min<uint32_t>(extra >> 26, efpGray0625)));
  xf->SetFill(fill);

  auto style = [](int bits) { return static_cast<TWbCellBorderStyle>(std::min(bits, static_cast<int>(cbsSlantedDashDot))); };
  TWbBorder* border = styles.Borders().Add();
  border->Left().Style = style(borderStyles & 0x0F);
  border->Left().Color = color(borderColors & 0x7F);
  border->Right().Style = style((borderStyles >> 4) & 0x0F);
  border->Right().Color = color((borderColors >> 7) & 0x7F);
  border->Top().Style = style((borderStyles >> 8) & 0x0F);
  border->Top().Color = color(extra & 0x7F);
  border->Bottom().Style = style((borderStyles >> 12) & 0x0F);
  border->Bottom().Color = color((extra >> 7) & 0x7F);
  // The diagonal line; the options say which diagonals it is drawn on.
  border->Diagonal().Style = style((extra >> 21) & 0x0F);
  border->Diagonal().Color = color((extra >> 14) & 0x7F);
  border->SetOptions(static_cast<uint8_t>(borderColors >> 14));
  xf->SetBorder(border);

  if (xfs.Count() <= 22) xf->SetLocked(true);
  styles.XFEditor().UseXF(xf);
}

void TBIFFReader::ReadStyle() { FContainer.Styles().Add(At(0, FHeader.Length), FHeader.Length); }

// A record of the style block's extensions goes with its place in the block;
// outside the block it stays where it stands (some producers write XFCRC and
// XFEXT after the shared strings), and the writer sets the XF index and the
// checksum there as in the block.
void TBIFFReader::KeepStyleExtension() {
  const uint16_t id = FHeader.RecID;
  FKeep = false;
  if (!Biff8()) return;
  if (id == BIFFId::XFEXT) {
    // The XF it extends stays in the table, at its place, while the
    // extension is kept: an XF freed or dropped on writing would leave it
    // naming another one. One that names no XF read (yet) is dropped.
    if (FHeader.Length < 16) return;
    const int xf = U16(14) + 1;
    TWbXFs& xfs = FManager->StyleSheet().XFs();
    if (xf >= xfs.Count() || !xfs.GetItems(xf)) return;
    xfs.GetItems(xf)->SetLocked(true);
  }
  if (FStylePlace == OutsideStyles)
    FKeep = true;
  else
    FContainer.StyleExtensions().Add(FStylePlace, id, FRecord, FHeader.Length);
}

void TBIFFReader::ReadPalette() {
  // The format has 56 palette entries (8 to 63); a longer list is cut there.
  const int count = std::min<int>(U16(0), 56);
  Need(2, 4 * count);
  // The style sheet's list is the XLSX form's indexed colours, which count
  // from 0: the eight fixed colours come before the record's. Their alpha
  // byte stays 0, as Excel writes them: LibreOffice takes it for
  // transparency there.
  // A second record (a damaged file) stands in place of the first, as a
  // palette of its own: it replaces the list and the colours, not adds to them.
  TWbIndexColorObjs& indexed = FManager->StyleSheet().IndexColors();
  indexed.Clear();
  for (int i = 8; i < 64; ++i) FManager->Palette().Colors[i] = WbUtils::DefaultPalette[i];
  for (int i = 0; i < 8; ++i) indexed.Add()->SetRGB(WbUtils::PaletteToRGB(WbUtils::DefaultPalette[i]));
  for (int i = 0; i < count; ++i) {
    const uint32_t rgb = GetU32(FRecord + 2 + 4 * i) & 0xFFFFFF;
    indexed.Add()->SetRGB(WbUtils::PaletteToRGB(rgb));
    FManager->Palette().Colors[i + 8] = rgb;
  }
}

void TBIFFReader::ReadBoundSheet() {
  FStorage->PlacePseudo(BIFFId::PseudoBoundsheets);
  const uint8_t hidden = U8(4) & 0x03;
  const uint8_t type = U8(5);
  std::string name;
  if (Biff8()) {
    name = String8(6, false);
  } else {
    const int count = U8(6);
    name = CodePageText(At(7, count), count);
  }
  // Refused at the first record too many, before that many sheets are made.
  TWbDataWorksheets::CheckSheetCount(static_cast<int64_t>(FSheetNames.size()) + 1);
  // Checked here, not when the sheet's substream names its sheet: a sheet
  // may have none, and the copy would hold two sheets of one name.
  if (!FSheetNameKeys.insert(UUnicode::UpperCase(name)).second)
    throw Exception("Sheet name \"" + name + "\" allready exists");
  CheckSheetPosition(name);
  FSheetNames.push_back({name, static_cast<uint8_t>(hidden > 2 ? 2 : hidden), (type & 0x02) == 0, type == 0x02});
  if (type & 0x02) return;
  FContainer.Sheets().Add(0);
  TWbDataWorksheet* sheet = FManager->Worksheets().Add(FManager->Worksheets().Count() + 1);
  sheet->SetName(name);
}

// The records are read in the order they stand, whatever position a sheet
// entry gives. Two entries that give the position where one sheet's records
// start would, to readers that go there, each show that sheet, while here the
// second one would be an empty sheet and be written back so: such a workbook
// is refused, at the second entry. A position where no sheet starts (0, past
// the end) says nothing and is let be.
void TBIFFReader::CheckSheetPosition(const std::string& name) {
  const uint32_t position = U32(0);
  const std::string_view bytes = FStream->Bytes();
  if (position > bytes.size() || bytes.size() - position < 8) return;
  const auto* at = reinterpret_cast<const uint8_t*>(bytes.data()) + position;
  if (!IsBOFId(GetU16(at)) || GetU16(at + 6) == BIFFSubstream::Globals) return;
  const auto [first, added] = FSheetPositions.emplace(position, static_cast<int>(FSheetNames.size()));
  if (added) return;
  std::string text = "The sheets " + UStringUtil::Quoted(FSheetNames[first->second].Name) + " and " +
                     UStringUtil::Quoted(name);
  if (!FContainer.Filename().empty()) text += " of " + UStringUtil::Quoted(FContainer.Filename());
  throw Exception(text + " share the records at stream position " + std::to_string(position) +
                  ": each sheet needs records of its own");
}

// The SST with its CONTINUE records in one piece, read front to back; where
// each record starts matters to strings whose characters go on in the next one.
class TBIFFReader::TSSTCursor {
public:
  std::vector<uint8_t> Data;
  std::vector<std::size_t> Starts;  // offsets where a CONTINUE's data begins
  std::size_t Pos = 0;
  // Buffers of one string, kept for the next.
  std::u16string Units;
  std::vector<TWbFontRun> Runs;

  // The next record start only moves on, as the position does.
  void Advance() {
    while (FNext < Starts.size() && Starts[FNext] <= Pos) ++FNext;
  }
  std::size_t RecordEnd() const { return FNext < Starts.size() ? Starts[FNext] : Data.size(); }
  bool AtRecordStart() const { return FNext > 0 && Starts[FNext - 1] == Pos; }
  bool AtEnd() const { return Pos >= Data.size(); }
  void Need(std::size_t count) const {
    if (Pos + count > Data.size()) throw Exception("CONTINUE record is missing in SST");
  }
  const uint8_t* At(std::size_t offset = 0) const { return Data.data() + Pos + offset; }

private:
  std::size_t FNext = 0;
};

void TBIFFReader::ReadSST() {
  TSSTCursor sst;
  ReadSSTRecords(sst);
  sst.Need(8);
  const uint32_t unique = GetU32(sst.At(4));
  sst.Pos = 8;
  // Some writers count more strings than they write; the strings end with
  // the records, as they do for Excel, or with bytes left over that can not
  // hold another string's header.
  for (uint32_t n = 0; n < unique && sst.Pos + 3 <= sst.Data.size(); ++n) ReadSSTString(sst);
}

void TBIFFReader::ReadSSTRecords(TSSTCursor& sst) {
  sst.Data.assign(FRecord, FRecord + FHeader.Length);
  while (FStream->PeekRecordId() == BIFFId::CONTINUE) {
    TBIFFHeader header;
    FStream->ReadHeader(header);
    CheckLength(header.Length);
    const std::size_t at = sst.Data.size();
    sst.Data.resize(at + header.Length);
    if (header.Length > 0 && FStream->Read(sst.Data.data() + at, header.Length) != header.Length)
      throw Exception("Unexpected end of file");
    sst.Starts.push_back(at);
  }
}

void TBIFFReader::ReadSSTString(TSSTCursor& sst) {
  TWbDataSST& strings = FManager->SST();
  sst.Need(3);
  const int count = GetU16(sst.At());
  const uint8_t option = sst.At()[2];
  sst.Pos += 3;
  switch (option) {
  case 0: case 1: case 4: case 5: case 8: case 9: case 12: case 13: break;
  default: throw Exception(Printf("STT: Unhandled string type in Read (%.2X)", option));
  }
  int runCount = 0;
  uint32_t phonetic = 0;
  if (option & 0x08) {
    sst.Need(2);
    runCount = GetU16(sst.At());
    sst.Pos += 2;
  }
  if (option & 0x04) {
    sst.Need(4);
    phonetic = GetU32(sst.At());
    sst.Pos += 4;
  }
  sst.Advance();
  const bool wide = option & 1;
  // The common case: a plain string whose characters lie in one record.
  if (runCount == 0 && phonetic == 0 && !sst.AtRecordStart() &&
      sst.Pos + static_cast<std::size_t>(count) * (wide ? 2 : 1) <= sst.RecordEnd()) {
    if (wide) {
      sst.Units.resize(count);
      std::memcpy(sst.Units.data(), sst.At(), 2 * static_cast<std::size_t>(count));
      strings.AppendUncompressed(count, sst.Units.data());
      sst.Pos += 2 * static_cast<std::size_t>(count);
    } else {
      strings.AppendCompressed(count, sst.At());
      sst.Pos += count;
    }
    return;
  }
  const bool anyWide = ReadSSTChars(sst, count, wide);
  ReadSSTRuns(sst, runCount);
  sst.Need(phonetic);
  sst.Pos += phonetic;
  if (runCount > 0) {
    // Each run holds its font, as a cell format does: the purge before a
    // write keeps a font that only runs use.
    FManager->StyleSheet().XFEditor().UseFontRuns(sst.Runs.data(), runCount);
    strings.AppendRichString(UUnicode::Utf16ToUtf8(sst.Units), sst.Runs.data(), runCount);
  } else if (anyWide) {
    strings.AppendUncompressed(static_cast<int>(sst.Units.size()), sst.Units.data());
  } else {
    std::string bytes(sst.Units.begin(), sst.Units.end());
    strings.AppendCompressed(static_cast<int>(bytes.size()), reinterpret_cast<const uint8_t*>(bytes.data()));
  }
}

// The characters of a string that may go on in the next records, each time
// after an option byte of their own; true when any part was 16-bit.
bool TBIFFReader::ReadSSTChars(TSSTCursor& sst, int count, bool wide) {
  sst.Units.clear();
  bool anyWide = wide;
  while (static_cast<int>(sst.Units.size()) < count) {
    sst.Advance();
    if (sst.AtRecordStart()) {
      sst.Need(1);
      wide = sst.At()[0] & 1;
      anyWide = anyWide || wide;
      ++sst.Pos;
    }
    const int width = wide ? 2 : 1;
    const int fit = static_cast<int>((sst.RecordEnd() - sst.Pos) / width);
    const int take = std::min(count - static_cast<int>(sst.Units.size()), fit);
    // A CONTINUE may hold nothing but its option byte, or a byte too few
    // for a 16-bit character: the characters go on in the next one, after
    // an option byte of its own.
    if (take <= 0 && sst.RecordEnd() < sst.Data.size()) {
      sst.Pos = sst.RecordEnd();
      continue;
    }
    if (take <= 0) throw Exception("CONTINUE record is missing in SST");
    for (int i = 0; i < take; ++i) sst.Units += static_cast<char16_t>(wide ? GetU16(sst.At(2 * i)) : sst.At()[i]);
    sst.Pos += static_cast<std::size_t>(take) * width;
  }
  return anyWide;
}

// The formatting runs after the characters: first character and font.
void TBIFFReader::ReadSSTRuns(TSSTCursor& sst, int runCount) {
  sst.Runs.clear();
  sst.Need(4 * static_cast<std::size_t>(runCount));
  for (int i = 0; i < runCount; ++i) {
    const int charPos = GetU16(sst.At(4 * i));
    const int fontIndex = ModelFont(GetU16(sst.At(4 * i + 2)));
    sst.Runs.push_back({charPos, FManager->StyleSheet().Fonts().GetItems(fontIndex)});
  }
  sst.Pos += 4 * static_cast<std::size_t>(runCount);
}

// Directory positions count chart sheets, the model's sheet indexes do not.
int TBIFFReader::ModelSheetOfTab(int tab) const {
  if (tab <= 0) return -1;
  int sheet = tab - 1;
  for (int i = 0; i < tab - 1 && i < static_cast<int>(FSheetNames.size()); ++i)
    if (!FSheetNames[static_cast<std::size_t>(i)].Worksheet) --sheet;
  return sheet;
}

void TBIFFReader::ReadName() {
  const uint16_t options = U16(0);
  const int nameLength = U8(3);
  const int formulaLength = U16(4);
  const int sheet = U16(8);
  const int lengths[4] = {U8(10), U8(11), U8(12), U8(13)};
  TWbDefinedNames& names = FManager->Workbook().DefinedNames();
  TWbDefinedName* name;
  int pos = 14;
  if (options & 0x20) {
    const uint8_t option = U8(14);
    const int code = (option & 1) ? U16(15) : U8(15);
    pos = 15 + std::max(nameLength, 1) * ((option & 1) ? 2 : 1);
    uint8_t builtIn = bnNone;
    switch (code) {
    case 0: builtIn = bnConsolidateArea; break;
    case 3: builtIn = bnExtract; break;
    case 4: builtIn = bnDatabase; break;
    case 5: builtIn = bnCriteria; break;
    case 6: builtIn = bnPrintArea; break;
    case 7: builtIn = bnPrintTitles; break;
    case 12: builtIn = bnSheetTitle; break;
    case 13: builtIn = bnFilterDatabase; break;
    default: break;
    }
    name = names.AddBuiltIn(builtIn, ModelSheetOfTab(sheet));
    name->BuiltInCode = static_cast<uint8_t>(code);
  } else {
    int size = 0;
    Need(14, 1);
    const uint8_t option = U8(14);
    size = 1 + nameLength * ((option & 1) ? 2 : 1);
    const std::string text = BIFF_Utils::ReadBIFF8Chars(At(14, size), nameLength);
    name = names.Add(text, ModelSheetOfTab(sheet));
    pos = 14 + size;
  }
  const uint8_t* tokens = At(pos, formulaLength);
  // Array constants follow the tokens, outside the formula length; with no
  // texts after them they are the rest of the record.
  int extraLength = 0;
  if (lengths[0] == 0 && lengths[1] == 0 && lengths[2] == 0 && lengths[3] == 0)
    extraLength = FHeader.Length - pos - formulaLength;
  else
    extraLength = BIFFExtraDataSize(tokens, formulaLength, FRecord + pos + formulaLength,
                                    FHeader.Length - pos - formulaLength);
  if (extraLength > 0) {
    const uint8_t* extra = At(pos + formulaLength, extraLength);
    name->Ptgs.assign(3, 0xFE);
    name->Ptgs[1] = static_cast<uint8_t>(extraLength & 0xFF);
    name->Ptgs[2] = static_cast<uint8_t>(extraLength >> 8);
    name->Ptgs.insert(name->Ptgs.end(), tokens, tokens + formulaLength);
    name->Ptgs.insert(name->Ptgs.end(), extra, extra + extraLength);
  } else {
    extraLength = 0;
    name->Ptgs.assign(formulaLength + 1, 0xFF);
    std::copy(tokens, tokens + formulaLength, name->Ptgs.begin() + 1);
  }
  pos += formulaLength + extraLength;
  std::string* texts[4] = {&name->CustomMenu, &name->Description, &name->Help, &name->StatusBar};
  for (int i = 0; i < 4; ++i) {
    if (lengths[i] == 0) continue;
    const uint8_t option = U8(pos);
    const int size = 1 + lengths[i] * ((option & 1) ? 2 : 1);
    *texts[i] = BIFF_Utils::ReadBIFF8Chars(At(pos, size), lengths[i]);
    pos += size;
  }
  name->Hidden = options & 0x0001;
  name->Function = options & 0x0002;
  name->VbProcedure = options & 0x0004;
  // A macro or function name: what makes Excel call a newer function
  // ("_xlfn.") or a VBA or add-in one instead of showing #NAME?.
  name->Command = options & 0x0008;
  name->FunctionGroupId = (options & 0x0FC0) >> 6;
  name->PublishToServer = options & 0x2000;
  name->WorkbookParameter = options & 0x4000;
  name->OtherBiffOptions = options & 0x9010;
}

void TBIFFReader::ReadFilePass() {
  TXLSErrorManager* errors = FManager->Errors();
  if (U16(0) != 1) {
    errors->Error("", 1002);
    return;
  }
  if (FManager->Password.empty() && !FManager->OnPassword) {
    if (FStream->CheckPassword(FRecord, FHeader.Length, XLSDefaultPassword))
      FContainer.PasswordToOpen = XLSDefaultPassword;
    else
      errors->Error("", 1003);
    return;
  }
  std::string password = FManager->Password;
  if (FManager->OnPassword) FManager->OnPassword(FManager, password);
  if (password.empty()) {
    errors->Error("", 1003);
    return;
  }
  if (!FStream->CheckPassword(FRecord, FHeader.Length, password)) errors->Error("", 1004);
}

void TBIFFReader::ReadWindow1() {
  TWbBookViews& views = FManager->Workbook().BookViews;
  if (views.Count() == 0) views.Add();
  TWbBookView* view = views.GetItems(0);
  view->XWindow = static_cast<int16_t>(U16(0));
  view->YWindow = static_cast<int16_t>(U16(2));
  view->WindowWidth = U16(4);
  view->WindowHeight = U16(6);
  const uint8_t options = U8(8);
  view->ActiveTab = U16(10);
  view->FirstSheet = U16(12);
  view->TabRatio = U16(16);
  view->Visibility = options & 0x01 ? 1 : 0;
  view->Minimized = options & 0x02;
  view->ShowHorizontalScroll = options & 0x08;
  view->ShowVerticalScroll = options & 0x10;
  view->ShowSheetTabs = options & 0x20;
}

void TBIFFReader::ReadWriteAccess() {
  if (!Biff8() && FHeader.Length >= 1) {
    // The BIFF5 form (8-bit count, characters) becomes the BIFF8 one.
    const int length = FHeader.Length;
    uint8_t* p = Writable(length + 2);
    std::memmove(p + 3, p + 1, length - 1);
    p[1] = 0;
    p[2] = 0;
    FHeader.Length = static_cast<uint16_t>(std::min(length + 2, 0xFFFF));
  }
  if (FHeader.Length < 112) {
    uint8_t* p = Writable(112);
    std::fill(p + FHeader.Length, p + 112, 0x20);
    FHeader.Length = 112;
  }
  const int count = U16(0);
  const uint8_t option = U8(2);
  const int size = count * ((option & 1) ? 2 : 1);
  if (3 + size <= FHeader.Length) FManager->Workbook().UserName = BIFF_Utils::ReadBIFF8Chars(At(2, 1 + size), count);
  StoreDefault();
}

void TBIFFReader::ReadCalcSetting() {
  TWbCalcPr& calc = FManager->Workbook().CalcPr;
  switch (FHeader.RecID) {
  case BIFFId::CALCCOUNT: calc.IterateCount = U16(0); break;
  case BIFFId::CALCMODE: {
    const int16_t mode = static_cast<int16_t>(U16(0));
    if (mode == -1) calc.CalcMode = 2;
    else if (mode == 0 || mode == 1) calc.CalcMode = static_cast<uint8_t>(mode);
    break;
  }
  case BIFFId::REFMODE: calc.RefMode = U16(0) == 0 ? 1 : 0; break;
  case BIFFId::DELTA: calc.IterateDelta = F64(0); break;
  case BIFFId::ITERATION: calc.Iterate = U16(0) == 1; break;
  case BIFFId::SAVERECALC: calc.CalcOnSave = U16(0) == 1; break;
  default: break;
  }
}

void TBIFFReader::ReadExternal() {
  if (!Biff8()) return;  // kept raw
  FStorage->PlacePseudo(BIFFId::PseudoNames);
  FKeep = false;
  TBIFFExternRefs& refs = FContainer.ExternRefs();
  const uint8_t* data = At(0, FHeader.Length);
  if (FHeader.RecID == BIFFId::SUPBOOK)
    refs.AddSupBook(data, FHeader.Length);
  else if (FHeader.RecID == BIFFId::EXTERNSHEET)
    refs.SetExternSheet(data, FHeader.Length);
  else
    refs.AddToLastSupBook(FHeader.RecID, data, FHeader.Length);
}

void TBIFFReader::ReadXCT() {
  FKeep = false;
  int count = static_cast<int16_t>(U16(0));
  if (count < 0) count = -count;
  if (Biff8()) FContainer.ExternRefs().AddToLastSupBook(FHeader.RecID, At(0, FHeader.Length), FHeader.Length);
  for (int i = 0; i < count && FStream->PeekRecordId() == BIFFId::CRN; ++i) {
    FStream->ReadHeader(FHeader);
    ReadRecordData();
    if (Biff8()) FContainer.ExternRefs().AddToLastSupBook(FHeader.RecID, At(0, FHeader.Length), FHeader.Length);
  }
}

// ---------------------------------------------------------------------------
// Cells

TXLSEventCell& TBIFFReader::EventCell(int col, int row) {
  TXLSEventCell& cell = FManager->EventCell();
  cell.SheetIndex = FSheetIndex;
  cell.SheetName = FWorksheet->Name;
  cell.Col = col;
  cell.Row = row;
  return cell;
}

void TBIFFReader::StoreFloat(int col, int row, double value, int xf) {
  if (FManager->DirectRead) {
    EventCell(col, row).SetAsFloat(value);
    FManager->FireReadCell();
    return;
  }
  FWorksheet->Cells().StoreFloat(col, row, value, xf);
}

void TBIFFReader::StoreString(int col, int row, const std::string& text, int xf) {
  if (FManager->DirectRead) {
    EventCell(col, row).SetAsString(text);
    FManager->FireReadCell();
    return;
  }
  FWorksheet->Cells().StoreString(col, row, text, xf);
}

// Cells with the BIFF2 ids (some writers put them into BIFF4 files as well):
// row, column, three attribute bytes, then the value at 7; all take XF 0.
void TBIFFReader::ReadBiff2Cell() {
  const int row = U16(0), col = U16(2);
  CheckCol(col);
  switch (FHeader.RecID) {
  case BIFFId::INTEGER_BIFF2: StoreFloat(col, row, U16(7), 0); break;
  case BIFFId::NUMBER_BIFF2: StoreFloat(col, row, F64(7), 0); break;
  case BIFFId::LABEL_BIFF2: {
    const int count = U8(7);
    StoreString(col, row, CodePageText(At(8, count), count), 0);
    break;
  }
  default: {
    StoreBoolErr(col, row, U8(7), U8(8) == 1, 0);
    break;
  }
  }
}

void TBIFFReader::ReadBlank() {
  CheckCol(U16(2));
  FWorksheet->Cells().StoreBlank(U16(2), U16(0), ModelXF(U16(4)));
}

void TBIFFReader::ReadMulBlank() {
  const int row = U16(0);
  const int first = U16(2);
  const int count = (FHeader.Length - 6) / 2;
  CheckCol(first + std::max(count, 1) - 1);
  for (int i = 0; i < count; ++i) FWorksheet->Cells().StoreBlank(first + i, row, ModelXF(U16(4 + 2 * i)));
}

void TBIFFReader::ReadNumber() {
  CheckCol(U16(2));
  StoreFloat(U16(2), U16(0), F64(6), ModelXF(U16(4)));
}

void TBIFFReader::ReadRK() {
  CheckCol(U16(2));
  StoreFloat(U16(2), U16(0), BIFF_Utils::DecodeRK(U32(6)), ModelXF(U16(4)));
}

void TBIFFReader::ReadMulRK() {
  const int row = U16(0);
  const int first = U16(2);
  const int count = (FHeader.Length - 6) / 6;
  CheckCol(first + std::max(count, 1) - 1);
  for (int i = 0; i < count; ++i)
    StoreFloat(first + i, row, BIFF_Utils::DecodeRK(U32(6 + 6 * i)), ModelXF(U16(4 + 6 * i)));
}

void TBIFFReader::ReadBoolErr() {
  const int col = U16(2), row = U16(0);
  CheckCol(col);
  StoreBoolErr(col, row, U8(6), U8(7) == 1, ModelXF(U16(4)));
}

void TBIFFReader::StoreBoolErr(int col, int row, uint8_t value, bool error, int xf) {
  if (FManager->DirectRead) {
    TXLSEventCell& cell = EventCell(col, row);
    if (error)
      cell.SetAsError(BIFF_Utils::BIFFCodeToError(value));
    else
      cell.SetAsBoolean(value != 0);
    FManager->FireReadCell();
    return;
  }
  if (error)
    FWorksheet->Cells().StoreError(col, row, BIFF_Utils::BIFFCodeToError(value), xf);
  else
    FWorksheet->Cells().StoreBoolean(col, row, value != 0, xf);
}

void TBIFFReader::ReadLabel() {
  const int col = U16(2), row = U16(0);
  CheckCol(col);
  const int xf = ModelXF(U16(4));
  std::string text;
  if (Biff8()) {
    text = String8(6, true);
  } else {
    const int count = U16(6);
    // An empty text ends with its count: there is no byte to look at.
    const uint8_t option = count > 0 ? U8(8) : 2;
    if (option == 0)
      text = CodePageText(At(9, count), count);
    else if (option == 1)
      text = UUnicode::Utf16LEBytesToUtf8(std::string_view(reinterpret_cast<const char*>(At(9, 2 * count)), 2 * count));
    else
      text = CodePageText(At(8, count), count);
  }
  StoreString(col, row, text, xf);
}

void TBIFFReader::ReadLabelBiff4() {
  const int col = U16(2), row = U16(0);
  CheckCol(col);
  const int xf = ModelXF(U16(4));
  const int count = U16(6);
  StoreString(col, row, BIFF_Utils::Widen8Bit(At(8, count), count), xf);
}

void TBIFFReader::ReadLabelSST() {
  const int col = U16(2), row = U16(0);
  CheckCol(col);
  const int xf = ModelXF(U16(4));
  const uint32_t index = U32(6);
  if (index >= static_cast<uint32_t>(FManager->SST().Count()))
    throw Exception(Printf("Invalid shared string index %u", index));
  if (FManager->DirectRead) {
    EventCell(col, row).SetAsString(FManager->SST().GetItemText(static_cast<int>(index)));
    FManager->FireReadCell();
    return;
  }
  FWorksheet->Cells().StoreSSTIndex(col, row, static_cast<int>(index), xf);
}

// The text of a STRING record that follows a formula; false when none follows.
bool TBIFFReader::ReadFollowingString(std::string& text) {
  if (FStream->PeekRecordId() != BIFFId::STRING) return false;
  FStream->ReadHeader(FHeader);
  ReadRecordData();
  if (!Biff8()) {
    const int count = U16(0);
    text = CodePageText(At(2, count), count);
    return true;
  }
  const int count = U16(0);
  bool wide = U8(2) & 1;
  if (FHeader.Length >= 3 + count * (wide ? 2 : 1) || FStream->PeekRecordId() != BIFFId::CONTINUE) {
    text = String8(0, true);
    return true;
  }
  // A long text goes on in CONTINUE records, each with an option byte of its own.
  std::u16string units;
  units.reserve(count);
  int pos = 3;
  for (;;) {
    const int width = wide ? 2 : 1;
    const int take = std::min(count - static_cast<int>(units.size()), (FHeader.Length - pos) / width);
    const uint8_t* p = At(pos, take * width);
    for (int i = 0; i < take; ++i) units += static_cast<char16_t>(wide ? GetU16(p + 2 * i) : p[i]);
    if (static_cast<int>(units.size()) == count) break;
    if (FStream->PeekRecordId() != BIFFId::CONTINUE) Need(pos, (count - static_cast<int>(units.size())) * width);
    FStream->ReadHeader(FHeader);
    ReadRecordData();
    wide = U8(0) & 1;
    pos = 1;
  }
  text = UUnicode::Utf16ToUtf8(units);
  return true;
}

void TBIFFReader::ReadFormula() {
  TFormulaCell cell;
  cell.Row = U16(0);
  cell.Col = U16(2);
  CheckCol(cell.Col);
  cell.XF = ModelXF(U16(4));
  std::memcpy(cell.Result, At(6, 8), 8);
  const uint16_t options = U16(14);
  int tokenLength = U16(20);
  Need(22, tokenLength);
  // One buffer for every formula's tokens: no allocation per cell once it is large enough.
  FTokens.assign(FRecord + 22, FRecord + 22 + tokenLength);
  int extraLength = FHeader.Length - 22 - tokenLength;
  const bool startsWithExp = tokenLength > 0 && FTokens[0] == 0x01;
  const bool shared = (options & 0x08) && startsWithExp;
  if (shared) {
    tokenLength = ReadSharedFormula(cell, extraLength);
  } else if (startsWithExp && ReadArrayFormula(cell, tokenLength)) {
    return;
  }
  if (!ReadDataTable(cell, tokenLength)) {
    // A normal formula; the bytes after its tokens (array constants) go with it.
    if (extraLength > 0) {
      if (!shared) FTokens.insert(FTokens.end(), FRecord + 22 + tokenLength, FRecord + FHeader.Length);
      StageFormula(cell, FTokens.data(), tokenLength, extraLength);
    } else {
      StageFormula(cell, FTokens.data(), tokenLength, 0);
    }
  }
  if (ReadFormulaResult(cell, tokenLength)) FWorksheet->Cells().StoreFormula();
}

void TBIFFReader::StartFormula(const TFormulaCell& cell) {
  TXLSFormulaHelper& helper = FWorksheet->Cells().FormulaHelper();
  helper.Clear();
  helper.Col = cell.Col;
  helper.Row = cell.Row;
  helper.XF = cell.XF;
}

void TBIFFReader::StageFormula(const TFormulaCell& cell, const uint8_t* ptgs, int length, int extra) {
  StartFormula(cell);
  TXLSFormulaHelper& helper = FWorksheet->Cells().FormulaHelper();
  if (extra > 0)
    helper.SetPtgsEx(ptgs, length, extra);
  else
    helper.SetPtgs(ptgs, length);
}

// The tokens of a shared formula: its SHRFMLA record follows the first cell
// of the range; every cell's tokens point at that cell. FTokens gets the
// shared tokens moved to the cell, then the array constants that follow them
// in the SHRFMLA (extraLength bytes); the result is the tokens' length.
int TBIFFReader::ReadSharedFormula(const TFormulaCell& cell, int& extraLength) {
  if (FTokens.size() < 5) throw Exception("Invalid shared formula reference");
  const uint16_t peek = FStream->PeekRecordId();
  if (peek == BIFFId::SHRFMLA || peek == BIFFId::SHRFMLA_BIFF5) {
    FStream->ReadHeader(FHeader);
    ReadRecordData();
    TSharedFormula shared{U16(0), U16(2), U8(4), U8(5), {}, {}};
    const int length = U16(8);
    const uint8_t* p = At(10, length);
    shared.Tokens.assign(p, p + length);
    shared.Extra.assign(p + length, FRecord + FHeader.Length);
    FSharedFormulas.push_back(std::move(shared));
  }
  const int anchorRow = GetU16(FTokens.data() + 1);
  const int anchorCol = GetU16(FTokens.data() + 3);
  // Shared ranges may overlap: the cell belongs to the range whose first
  // cell its tokens name, not to any range that holds that cell. Only when
  // no range starts there does one that holds it serve.
  const TSharedFormula* found = nullptr;
  const TSharedFormula* holding = nullptr;
  for (const TSharedFormula& s : FSharedFormulas) {
    if (anchorRow == s.Row1 && anchorCol == s.Col1) {
      found = &s;
      break;
    }
    if (!holding && anchorRow >= s.Row1 && anchorRow <= s.Row2 && anchorCol >= s.Col1 && anchorCol <= s.Col2)
      holding = &s;
  }
  if (!found) found = holding;
  if (!found)
    throw Exception(Printf("Fixup error in shared formula at C=%d,R=%d (%s)", cell.Col, cell.Row,
                           ColRowText(cell.Col, cell.Row).c_str()));
  FTokens.assign(found->Tokens.begin(), found->Tokens.end());
  const int tokenLength = static_cast<int>(FTokens.size());
  RelocateSharedTokens(FTokens.data(), tokenLength, cell.Col, cell.Row, Biff8());
  FTokens.insert(FTokens.end(), found->Extra.begin(), found->Extra.end());
  extraLength = static_cast<int>(found->Extra.size());
  return tokenLength;
}

// An array formula: its ARRAY record follows the first cell of the range,
// whose tokens it holds; the other cells of the range are its children.
// True when the cell was stored.
bool TBIFFReader::ReadArrayFormula(const TFormulaCell& cell, int tokenLength) {
  TXLSCellMMU& cells = FWorksheet->Cells();
  TXLSFormulaHelper& helper = cells.FormulaHelper();
  if (FStream->PeekRecordId() == BIFFId::ARRAY) {
    FStream->ReadHeader(FHeader);
    ReadRecordData();
    Need(0, 14);
    const int length = U16(12);
    Need(14, length);
    const int extra = FHeader.Length - 14 - length;
    StageFormula(cell, FRecord + 14, length, extra > 0 ? extra : 0);
    helper.HasArea = true;
    helper.AreaRow1 = U16(0);
    helper.AreaRow2 = U16(2);
    helper.AreaCol1 = U8(4);
    helper.AreaCol2 = U8(5);
    helper.FormulaType = xcftArray;
    if (U16(6) & 1) helper.Options |= TXLSFormulaHelper::OptCa;
    FArrays.push_back({U16(0), U16(2), U8(4), U8(5)});
    ReadArrayResult(cell);
    cells.StoreFormula();
    return true;
  }
  // The other cells of an array may come after the ARRAY records of other
  // arrays: each one's tokens name the first cell of its own array. Only
  // when no array holding the cell starts there does the last one holding
  // it serve.
  const int anchorRow = GetU16(FTokens.data() + 1);
  const int anchorCol = GetU16(FTokens.data() + 3);
  const TArrayRange* found = nullptr;
  for (const TArrayRange& a : FArrays) {
    if (cell.Row < a.Row1 || cell.Row > a.Row2 || cell.Col < a.Col1 || cell.Col > a.Col2) continue;
    found = &a;
    if (a.Row1 == anchorRow && a.Col1 == anchorCol) break;
  }
  if (!found) return false;
  StageFormula(cell, FTokens.data(), tokenLength, 0);
  helper.ParentCol = found->Col1;
  helper.ParentRow = found->Row1;
  helper.FormulaType = xcftArrayChild97;
  ReadArrayResult(cell);
  cells.StoreFormula();
  return true;
}

void TBIFFReader::ReadArrayResult(const TFormulaCell& cell) {
  TXLSFormulaHelper& helper = FWorksheet->Cells().FormulaHelper();
  std::string text;
  if (FStream->PeekRecordId() == BIFFId::STRING) {
    ReadFollowingString(text);
    helper.SetStringResult(text);
  } else {
    helper.SetFloatResult(LittleEndian::GetF64(cell.Result));
  }
}

// A data table: the formula of its first cell has the TABLE record after
// it; the formulas of its other cells point at that first cell. True when
// the cell was staged as one of them.
bool TBIFFReader::ReadDataTable(const TFormulaCell& cell, int tokenLength) {
  if (tokenLength != 5 || FTokens[0] != kPtgTbl) return false;
  TXLSFormulaHelper& helper = FWorksheet->Cells().FormulaHelper();
  const int anchorRow = GetU16(FTokens.data() + 1);
  const int anchorCol = GetU16(FTokens.data() + 3);
  if (FStream->PeekRecordId() == BIFFId::TABLE) {
    FStream->ReadHeader(FHeader);
    ReadRecordData();
    Need(0, 16);
    StartFormula(cell);
    helper.FormulaType = xcftDataTable;
    helper.SetRefArea(U8(4), U16(0), U16(2), U8(5));
    const uint8_t flags = U8(6);
    if (flags & 0x01) helper.Options |= TXLSFormulaHelper::OptCa;
    helper.DataTableOptions = static_cast<uint8_t>(
        ((flags & 0x04) ? TXLSFormulaHelper::DtR : 0) | ((flags & 0x08) ? TXLSFormulaHelper::Dt2D : 0) |
        ((flags & 0x10) ? TXLSFormulaHelper::DtDel1 : 0) | ((flags & 0x20) ? TXLSFormulaHelper::DtDel2 : 0));
    // Row input cell (the only one of a one-variable table), then column input cell.
    helper.SetR1ColRow(U16(10), U16(8));
    if (flags & 0x08) helper.SetR2ColRow(U16(14), U16(12));
    FDataTables.push_back({static_cast<uint16_t>(cell.Row), static_cast<uint16_t>(cell.Col)});
    return true;
  }
  for (const TDataTable& t : FDataTables)
    if (t.Row == anchorRow && t.Col == anchorCol) {
      StartFormula(cell);
      helper.FormulaType = xcftDataTableChild;
      helper.ParentRow = anchorRow;
      helper.ParentCol = anchorCol;
      return true;
    }
  return false;
}

// The cached result of the staged formula; false when the cell is not to
// be stored (a string result whose STRING record is missing, a number
// result without tokens).
bool TBIFFReader::ReadFormulaResult(const TFormulaCell& cell, int tokenLength) {
  TXLSFormulaHelper& helper = FWorksheet->Cells().FormulaHelper();
  const uint8_t* result = cell.Result;
  if (result[6] == 0xFF && result[7] == 0xFF && result[0] < 4) {
    switch (result[0]) {
    case 0: {
      const uint16_t peek = FStream->PeekRecordId();
      if (peek == BIFFId::SHRFMLA || peek == BIFFId::SHRFMLA_BIFF5) throw Exception("Unxepected SHRFMLA");
      std::string text;
      if (!ReadFollowingString(text)) return false;
      helper.SetStringResult(text);
      break;
    }
    case 1: helper.SetBooleanResult(result[2] != 0); break;
    case 2: helper.SetErrorResult(BIFF_Utils::BIFFCodeToError(result[2])); break;
    default: helper.SetStringResult(""); break;
    }
    return true;
  }
  if (tokenLength == 0) return false;
  helper.SetFloatResult(LittleEndian::GetF64(result));
  return true;
}

// ROW records come ahead of their block's cells; a row made before its
// cells would make the store move the rows after it for every cell, so the
// rows of a block are set once its cells are in (at DBCELL or EOF).
void TBIFFReader::ReadRow() {
  const uint16_t options = U16(12);
  const uint16_t xfWord = U16(14);
  const int xf = (options & 0x80) ? ModelXF(xfWord & 0x0FFF) : 0;
  FPendingRows.push_back({U16(0), U16(6), options, xf});
}

void TBIFFReader::ReadSheetFormat() {
  const uint16_t id = FHeader.RecID;
  if (TBIFFConditionalFormats::Takes(id)) {
    FFormatRecords = &FSheet->ConditionalFormats();
    FFormatRecords->Add(BIFFHeader(id, FHeader.Length), FRecord);
  } else if (TBIFFValidations::Takes(id)) {
    FFormatRecords = &FSheet->Validations();
    FFormatRecords->Add(BIFFHeader(id, FHeader.Length), FRecord);
  } else {
    FSheet->AutoFilters().Read(id, FRecord, FHeader.Length, *FWorksheet, FManager->Workbook().DefinedNames(),
                               FNameIndex);
    FFormatRecords = &FSheet->AutoFilters();
  }
}

void TBIFFReader::FlushRows() {
  if (!FWorksheet) {
    FPendingRows.clear();
    return;
  }
  TXLSCellMMU& cells = FWorksheet->Cells();
  for (const TPendingRow& r : FPendingRows) {
    cells.SetRowXF(r.Row, r.XF);
    TXLSRowHeader* header = cells.GetRowHeader(r.Row);
    if (!header) continue;
    header->Height = r.Height;
    header->OutlineLevel = r.Options & 0x07;
    uint8_t flags = 0;
    if (r.Options & 0x20) flags |= XLSRowFlag::Hidden;
    if (r.Options & 0x40) flags |= XLSRowFlag::CustomHeight;
    if (r.Options & 0x10) flags |= XLSRowFlag::Collapsed;
    header->Flags = flags;
  }
  FPendingRows.clear();
}

void TBIFFReader::ReadColInfo() {
  const int first = U16(0), last = U16(2);
  const uint16_t width = U16(4);
  const int xfIndex = ModelXF(U16(6));
  const uint16_t options = U16(8);
  TWbDataStyleSheet& styles = FManager->StyleSheet();
  TWbXF* xf = styles.XFs().GetItems(xfIndex);
  styles.XFEditor().UseXF(xf);
  TWbColumn* column = FWorksheet->Columns().Add(xf);
  // A damaged file's range given backwards is taken in order: no reader
  // opens a copy with it as it stands.
  column->Min = std::min(std::min(first, last), 255);
  column->Max = std::min(std::max(first, last), 255);
  column->Width = width / 255.0;
  column->OutlineLevel = (options >> 8) & 0x07;
  uint8_t flags = 0;
  if (options & 0x0001) flags |= TWbColumn::HiddenFlag;
  if (options & 0x0002) flags |= TWbColumn::CustomWidthFlag;
  // Collapsed is bit 12; older files of ours set bit 4.
  if (options & 0x1010) flags |= TWbColumn::CollapsedFlag;
  column->Flags = flags;
}

void TBIFFReader::ReadDimensions() {
  if (FVersion < xvExcel50) {
    FKeep = false;
    return;
  }
  if (!Biff8() || FHeader.Length < 14) {
    // The BIFF5 layout (which some BIFF8 writers use too) becomes the BIFF8 one.
    const uint16_t r1 = U16(0), r2 = U16(2), c1 = U16(4), c2 = U16(6);
    uint8_t* p = Writable(14);
    LittleEndian::PutU32(p, static_cast<uint32_t>(r1));
    LittleEndian::PutU32(p + 4, static_cast<uint32_t>(r2));
    LittleEndian::PutU16(p + 8, c1);
    LittleEndian::PutU16(p + 10, c2);
    LittleEndian::PutU16(p + 12, 0);
    FHeader.Length = 14;
  }
  // The last row and column are one past the range. A range outside the
  // sheet is no more than a wrong hint of its writer: the range is then
  // taken from the cells at the sheet's end.
  const uint32_t row1 = U32(0), row2 = U32(4);
  const uint16_t col1 = U16(8), col2 = U16(10);
  if (row1 <= row2 && row2 <= kMaxRows && col1 <= col2 && col2 <= kMaxCols) {
    TXLSCellArea& area = FWorksheet->Cells().Dimension();
    area.Row1 = static_cast<int>(row1);
    area.Row2 = static_cast<int>(row2) - 1;
    area.Col1 = col1;
    area.Col2 = col2 - 1;
  } else {
    FDimensionFromCells = true;
  }
  FStorage->StoreDefault(BIFFHeader(BIFFId::DIMENSIONS, FHeader.Length), FRecord);
  FKeep = false;
}

void TBIFFReader::ReadMergedCells() {
  const int count = U16(0);
  Need(2, 8 * count);
  TWbMergedCells* merged = FWorksheet->MergedCells();
  for (int i = 0; i < count; ++i) {
    const int r1 = U16(2 + 8 * i), r2 = U16(4 + 8 * i), c1 = U16(6 + 8 * i), c2 = U16(8 + 8 * i);
    if (merged->Find(c1, r1, c2, r2) >= 0) continue;
    TXLSCellArea area;
    area.Col1 = c1;
    area.Row1 = r1;
    area.Col2 = c2;
    area.Row2 = r2;
    merged->Add(area);
  }
}

// ---------------------------------------------------------------------------
// Sheet settings

namespace {
TWbSheetView& FirstView(TWbDataWorksheet& sheet) {
  if (sheet.SheetViews().Count() == 0) sheet.AddDefaultView();
  return *sheet.SheetViews().GetItems(0);
}
} // namespace

void TBIFFReader::ReadWindow2() {
  if (!Biff8()) {
    // BIFF5's 10 bytes become BIFF8's 18, the length of the record it replaces.
    Need(0, 10);
    uint8_t* p = Writable(18);
    std::fill(p + 10, p + 18, 0);
    FHeader.Length = 18;
  }
  const uint16_t options = U16(0);
  TWbSheetView& view = FirstView(*FWorksheet);
  view.TopLeftCell.Row = U16(2);
  view.TopLeftCell.Col = U16(4);
  view.ColorId = Biff8() ? U32(6) : U16(6);
  if (Biff8() || FHeader.Length >= 14) {
    view.ZoomScaleSheetLayoutView = Biff8() ? U16(10) : 0;
    view.ZoomScaleNormal = Biff8() ? U16(12) : 0;
  }
  view.ShowFormulas = options & 0x0001;
  view.ShowGridLines = options & 0x0002;
  view.ShowRowColHeaders = options & 0x0004;
  view.ShowZeros = options & 0x0010;
  view.DefaultGridColor = options & 0x0020;
  view.RightToLeft = options & 0x0040;
  view.ShowOutlineSymbols = options & 0x0080;
  view.TabSelected = options & 0x0200;
  if (options & 0x0008) view.Pane.State = xpsFrozen;
  if (options & 0x0800) {
    TWbCustomSheetView* custom = FWorksheet->CustomSheetViews().Add();
    custom->View = 1;
  }
}

void TBIFFReader::ReadPane() {
  TWbSheetView& view = FirstView(*FWorksheet);
  TWbPane& pane = view.Pane;
  pane.Present = true;
  pane.ActivePane = U8(8);
  // Frozen panes count cells; split panes are in twips, which the writer
  // scales by 20 as well.
  const bool frozen = pane.State != xpsSplit;
  pane.XSplit = frozen ? U16(0) : U16(0) / 20.0;
  pane.YSplit = frozen ? U16(2) : U16(2) / 20.0;
  pane.TopLeftCell.Row = U16(4);
  pane.TopLeftCell.Col = U16(6);
}

void TBIFFReader::ReadSelection() {
  TWbSheetView& view = FirstView(*FWorksheet);
  TWbSelection* selection = view.Selections.Add();
  selection->Pane = U8(0);
  selection->ActiveCell.Row = U16(1);
  selection->ActiveCell.Col = U16(3);
  selection->ActiveCellId = U16(5);
  const int count = U16(7);
  Need(9, 6 * count);
  for (int i = 0; i < count; ++i) {
    const int at = 9 + 6 * i;
    const int r1 = U16(at), r2 = U16(at + 2), c1 = U8(at + 4), c2 = U8(at + 5);
    if (i == 0 && selection->Sqref.Count() > 0) {
      TCellArea* first = selection->Sqref.GetItems(0);
      first->SetCol1(c1);
      first->SetRow1(r1);
      first->SetCol2(c2);
      first->SetRow2(r2);
    } else {
      TCellArea* area = selection->Sqref.Add();
      area->SetCol1(c1);
      area->SetRow1(r1);
      area->SetCol2(c2);
      area->SetRow2(r2);
    }
  }
}

void TBIFFReader::ReadSetup() {
  TWbPageSetup& setup = FWorksheet->PageSetup;
  TWbPageMargins& margins = FWorksheet->PageMargins;
  setup.PaperSize = U16(0);
  setup.Scale = U16(2);
  setup.FirstPageNumber = static_cast<int16_t>(U16(4));
  setup.FitToWidth = U16(6);
  setup.FitToHeight = U16(8);
  const uint16_t options = U16(10);
  setup.HorizontalDpi = U16(12);
  setup.VerticalDpi = U16(14);
  margins.Header = F64(16);
  margins.Footer = F64(24);
  setup.Copies = U16(32);
  setup.PageOrder = options & 0x01;
  setup.Orientation = (options & 0x02) ? 1 : 2;
  setup.BlackAndWhite = options & 0x08;
  setup.Draft = options & 0x10;
  if (!(options & 0x20))
    setup.CellComments = 0;
  else
    setup.CellComments = (options & 0x200) ? 2 : 1;
  setup.Errors = static_cast<uint8_t>((options >> 10) & 0x03);
  if (options & 0x04) {
    setup.PaperSize = 9;
    setup.Scale = 100;
    setup.HorizontalDpi = 600;
    setup.VerticalDpi = 600;
    setup.Copies = 1;
    setup.Orientation = 1;
  }
}

void TBIFFReader::ReadMargin() {
  const double value = F64(0);
  TWbPageMargins& m = FWorksheet->PageMargins;
  switch (FHeader.RecID) {
  case BIFFId::LEFTMARGIN: m.Left = value; break;
  case BIFFId::RIGHTMARGIN: m.Right = value; break;
  case BIFFId::TOPMARGIN: m.Top = value; break;
  default: m.Bottom = value; break;
  }
}

void TBIFFReader::ReadHeaderFooter() {
  // Excel writes an empty one as a bare count of 0, without the option byte.
  if (!Biff8() || FHeader.Length < 3) return;
  const std::string text = String8(0, true);
  if (FHeader.RecID == BIFFId::HEADER)
    FWorksheet->HeaderFooter.OddHeader = text;
  else
    FWorksheet->HeaderFooter.OddFooter = text;
}

void TBIFFReader::ReadPageBreaks() {
  TWbPageBreaks& breaks = FHeader.RecID == BIFFId::HORIZONTALPAGEBREAKS ? FWorksheet->RowBreaks : FWorksheet->ColBreaks;
  const int count = U16(0);
  const int size = Biff8() ? 6 : 2;
  Need(2, size * count);
  for (int i = 0; i < count; ++i) {
    // The model keeps a break as a workbook part does: the first row or
    // column of the new page and the span, all as in the record.
    TWbBreak* b = breaks.Add();
    const int at = 2 + size * i;
    b->Id = U16(at);
    b->Man = true;
    if (Biff8()) {
      b->Min = U16(at + 2);
      b->Max = U16(at + 4);
    } else {
      b->Min = 0;
      b->Max = 0xFFFF;
    }
  }
}

void TBIFFReader::ReadPrintOption() {
  const bool flag = U16(0) == 1;
  TWbPrintOptions& p = FWorksheet->PrintOptions;
  switch (FHeader.RecID) {
  case BIFFId::PRINTHEADERS: p.Headings = flag; break;
  case BIFFId::PRINTGRIDLINES: p.GridLines = flag; break;
  case BIFFId::GRIDSET: p.GridLinesSet = flag; break;
  case BIFFId::HCENTER: p.HorizontalCentered = flag; break;
  default: p.VerticalCentered = flag; break;
  }
}

void TBIFFReader::ReadWSBool() {
  const uint16_t v = U16(0);
  TWbSheetPr& pr = FWorksheet->SheetPr;
  pr.PageSetUpPr.FitToPage = v & 0x0100;
  pr.PageSetUpPr.AutoPageBreaks = v & 0x0001;
  pr.OutlinePr.ApplyStyles = v & 0x0020;
  pr.OutlinePr.SummaryBelow = v & 0x0040;
  pr.OutlinePr.SummaryRight = v & 0x0080;
}

void TBIFFReader::ReadFeatHeader() {
  // Anything but sheet protection, or protection without its flags, is kept raw.
  if (FHeader.Length < 21 || U16(12) != 2) return;
  FKeep = false;
  const uint16_t bits = static_cast<uint16_t>(U8(19) | ((U8(20) & 0x7F) << 8));
  TWbSheetProtection& p = FWorksheet->SheetProtection;
  bool* flags[15] = {&p.Objects, &p.Scenarios, &p.FormatCells, &p.FormatColumns, &p.FormatRows,
                     &p.InsertColumns, &p.InsertRows, &p.InsertHyperlinks, &p.DeleteColumns, &p.DeleteRows,
                     &p.SelectLockedCells, &p.Sort, &p.AutoFilter, &p.PivotTables, &p.SelectUnlockedCells};
  for (int i = 0; i < 15; ++i) *flags[i] = (bits >> i) & 1;
}

void TBIFFReader::ReadSheetExt() {
  const uint32_t v = U32(16);
  FSheet->TabColor = static_cast<uint8_t>(v & 0x7F);
  FWorksheet->SheetPr.TabColor = WbUtils::IndexToWbColor(v & 0x7F, FManager->Palette());
}

void TBIFFReader::ReadHLink() {
  TWbHyperlink* link = FWorksheet->Hyperlinks()->Add();
  link->Target.Row1 = U16(0);
  link->Target.Row2 = U16(2);
  link->Target.Col1 = U16(4);
  link->Target.Col2 = U16(6);
  const uint16_t options = U16(28);
  uint8_t kind = 0;
  if ((options & 0x03) == 0x03 && !(options & 0x0160)) kind = 1;
  else if ((options & 0x01) && !(options & 0x0160)) kind = 2;
  else if ((options & 0x0103) == 0x0103 && !(options & 0x0060)) kind = 3;
  else if (options & 0x08) kind = 4;
  else return;
  link->Kind = kind;
  uint8_t targetKind = kind;
  int pos = 32;
  // A count of UTF-16 characters, then the characters, cut at the first zero.
  auto wide = [&](int& at) {
    const uint32_t count = U32(at);
    if (count > 0x7FFF) throw Exception("Invalid hyperlink text length");
    const std::string text = BIFF_Utils::UTF16BytesToText(At(at + 4, 2 * count), 2 * count + 2);
    at += 4 + 2 * count;
    return text;
  };
  static const uint8_t urlMoniker[16] = {0xE0, 0xC9, 0xEA, 0x79, 0xF9, 0xBA, 0xCE, 0x11,
                                         0x8C, 0x82, 0x00, 0xAA, 0x00, 0x4B, 0xA9, 0x0B};
  static const uint8_t fileMoniker[16] = {0x03, 0x03, 0, 0, 0, 0, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46};
  const bool monikerFirst = FHeader.Length >= 48 && (std::memcmp(At(32, 16), urlMoniker, 16) == 0 ||
                                                     std::memcmp(At(32, 16), fileMoniker, 16) == 0);
  if (!monikerFirst) {
    if ((options & 0x14) == 0x14) link->Display = wide(pos);
    if (options & 0x80) link->TargetFrame = wide(pos);
  }
  if (kind == 1 || kind == 2) {
    const uint8_t* clsid = At(pos, 16);
    if (std::memcmp(clsid, urlMoniker, 16) == 0) {
      targetKind = 1;
      const uint32_t bytes = U32(pos + 16);
      link->SetAddress(BIFF_Utils::UTF16BytesToText(At(pos + 20, bytes), bytes));
      pos += 20 + bytes;
    } else if (std::memcmp(clsid, fileMoniker, 16) == 0) {
      targetKind = 2;
      const int up = U16(pos + 16);
      const uint32_t length = U32(pos + 18);
      const uint8_t* path8 = At(pos + 22, length);
      int at = pos + 22 + length + 24;
      const uint32_t unicodeSize = U32(at);
      std::string address;
      if (unicodeSize != 0) {
        const uint32_t bytes = U32(at + 4);
        address = UUnicode::Utf16LEBytesToUtf8(std::string_view(reinterpret_cast<const char*>(At(at + 10, bytes)), bytes & ~1u));
        at += 4 + unicodeSize;
      } else {
        address = CodePageText(path8, length > 0 ? static_cast<int>(length) - 1 : 0);
        at += 4;
      }
      std::string prefix;
      for (int i = 0; i < up; ++i) prefix += "..\\";
      link->SetAddress(prefix + address);
      pos = at;
    }
  } else if (kind == 3) {
    link->SetAddress(wide(pos));
  }
  if (options & 0x08) {
    const std::size_t hash = link->Display.find('#', 1);
    if (hash != std::string::npos && !link->Display.empty())
      link->Location = link->Display.substr(hash + 1);
    else if (pos + 4 <= FHeader.Length)
      link->Location = wide(pos);
    if (targetKind == 4) link->SetAddress(link->Location);
  }
  if (FStream->PeekRecordId() == BIFFId::HLINKTOOLTIP) {
    FStream->ReadHeader(FHeader);
    ReadRecordData();
    if (FHeader.Length > 10) link->Tooltip = BIFF_Utils::UTF16BytesToText(At(10, FHeader.Length - 10), FHeader.Length - 10);
  }
}

// ---------------------------------------------------------------------------
// BIFF4 worksheet files

void TBIFFReader::StartOldFormats() {
  FBiff4Formats.assign(std::begin(OldBiffNumberFormats), std::end(OldBiffNumberFormats));
  FBiff4FormatBase = FManager->StyleSheet().NumberFormats().Count();
  FBiff4FormatCount = 0;
  FBiff4FormatsApplied = false;
}

void TBIFFReader::ReadOldFormat() {
  // BIFF4's FORMAT has an index before the text, BIFF2 and 3's the text alone.
  const int at = FHeader.RecID == BIFFId::FORMAT ? 2 : 0;
  const int count = U8(at);
  const std::string text = CodePageText(At(at + 1, count), count);
  if (FBiff4FormatCount < static_cast<int>(FBiff4Formats.size()))
    FBiff4Formats[FBiff4FormatCount] = text;
  else
    FBiff4Formats.push_back(text);
  ++FBiff4FormatCount;
}

void TBIFFReader::ReadBiff4Worksheet() {
  StartOldFormats();
  FStream->Seek(0, 0);
  FWorksheet = FManager->Worksheets().Add(1);
  FWorksheet->SetName("Sheet1");
  FSheetIndex = 0;
  if (FContainer.Sheets().Count() == 0) FContainer.Sheets().Add(0);
  FSheet = FContainer.Sheets().GetSheet(0);
  FSheet->SetName("Sheet1");
  FSheet->Read = true;
  FContainer.SetVersion(xvExcel50);
  FVersion = xvExcel40;
  FBuffer.assign(MAXRECSIZE_50, 0);
  FRecordCount = 0;
  for (;;) {
    const int position = FStream->Position();
    if (FStream->ReadHeader(FHeader) != 4) break;
    if (FHeader.Length > MAXRECSIZE_50) break;
    FManager->CheckStopRead();
    try {
      ReadRecordData();
      if (FHeader.RecID == BIFFId::EOF_) break;
      switch (FHeader.RecID) {
      case BIFFId::DBCELL: FlushRows(); break;
      case BIFFId::COLINFO: ReadColInfo(); break;
      case BIFFId::MULRK: ReadMulRK(); break;
      case BIFFId::MULBLANK: ReadMulBlank(); break;
      case BIFFId::BLANK: ReadBlank(); break;
      case BIFFId::NUMBER: ReadNumber(); break;
      case BIFFId::BOOLERR: ReadBoolErr(); break;
      case BIFFId::ROW: ReadRow(); break;
      case BIFFId::RK: case BIFFId::RK_BIFF3: ReadRK(); break;
      case BIFFId::PALETTE: ReadPalette(); break;
      case BIFFId::LABEL: ReadLabelBiff4(); break;
      case BIFFId::INTEGER_BIFF2: case BIFFId::NUMBER_BIFF2: case BIFFId::LABEL_BIFF2: case BIFFId::BOOLERR_BIFF2:
        ReadBiff2Cell(); break;
      case BIFFId::FONT_BIFF3: ReadFontBiff4(); break;
      case BIFFId::FORMAT: case BIFFId::FORMAT_BIFF2: ReadOldFormat(); break;
      case BIFFId::XF_BIFF4: ReadXFBiff4(); break;
      default: break;
      }
      ++FRecordCount;
    } catch (const std::exception& e) {
      throw Exception(RecordErrorText(position, e));
    }
  }
  FlushRows();
  FSheet = nullptr;
}

int TBIFFReader::ReadXFBiff4() {
  TWbDataStyleSheet& styles = FManager->StyleSheet();
  if (!FBiff4FormatsApplied) {
    for (std::size_t i = 0; i < FBiff4Formats.size(); ++i)
      styles.NumberFormats().SetFormat(FBiff4Formats[i], FBiff4FormatBase + static_cast<int>(i));
    FBiff4FormatsApplied = true;
  }
  Need(0, 12);
  TWbXF* xf = styles.XFs().Add();
  const int font = U8(0) + 1;
  xf->SetFont(font < styles.Fonts().Count() ? styles.Fonts().GetItems(font) : styles.Fonts().GetItems(0));
  const int format = U8(1) + FBiff4FormatBase;
  xf->SetNumberFormat(format < styles.NumberFormats().Count() ? styles.NumberFormats().GetItems(format)
                                                              : styles.NumberFormats().GetItems(0));
  const uint16_t fillWord = U16(6);
  const int fore = (fillWord >> 6) & 0x1F;
  const int back = (fillWord >> 11) & 0x1F;
  if (fore > 23 && fillWord >= 0xC000) {
    xf->SetFill(styles.Fills().GetItems(0));
  } else {
    TWbFill* fill = styles.Fills().Add();
    if (fore <= 23) fill->SetFgColor(WbUtils::IndexToWbColor(fore, FManager->Palette()));
    if (fillWord < 0xC000) fill->SetBgColor(WbUtils::IndexToWbColor(back, FManager->Palette()));
    if ((fillWord & 0x3F) < 19) fill->SetPatternType(static_cast<TWbFillPattern>(fillWord & 0x3F));
    xf->SetFill(fill);
  }
  const uint8_t top = U8(8), left = U8(9), bottom = U8(10), right = U8(11);
  if (top || left || bottom || right) {
    TWbBorder* border = styles.Borders().Add();
    auto side = [&](TWbBorderPr& pr, uint8_t v) {
      if (!v) return;
      pr.Style = static_cast<TWbCellBorderStyle>(v & 0x07);
      pr.Color = WbUtils::IndexToWbColor(v >> 3, FManager->Palette());
    };
    side(border->Top(), top);
    side(border->Left(), left);
    side(border->Bottom(), bottom);
    side(border->Right(), right);
    xf->SetBorder(border);
  } else {
    xf->SetBorder(styles.Borders().GetItems(0));
  }
  const uint8_t align = U8(4);
  TWbCellAlignment& a = xf->Alignment();
  a.Horizontal = align & 0x07;
  if (align & 0x08) a.Options |= 1;
  a.Vertical = (align >> 4) & 0x03;
  const int orientation = align >> 6;
  a.Rotation = orientation == 2 ? 90 : orientation == 3 ? 180 : 0;
  styles.XFEditor().UseXF(xf);
  return xf->Index;
}
