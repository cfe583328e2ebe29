#include "BIFF_Container.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>

#include "BIFF_LittleEndian.h"
#include "BIFF_Records.h"
#include "BIFF_SharedFormula.h"
#include "BIFF_Stream.h"
#include "BIFF_Utils.h"
#include "UFileIO.h"
#include "UFileUtil.h"
#include "USpoolFile.h"
#include "WbDataSST.h"
#include "WbManager.h"
#include "XLSCellMMU.h"
#include "XLSUtils.h"

namespace {

// The model's cell format of a file XF a spooled sheet was written with:
// BIFF_Utils::FileXF turned back, but for model format 16, which the file
// numbers 15 as it does the default format 0.
int SpooledXF(int fileXF) { return fileXF == 15 ? 0 : fileXF + 1; }
bool XFComesBack(int modelXF) { return SpooledXF(BIFF_Utils::FileXF(modelXF)) == modelXF; }

int U16At(const uint8_t* d, std::size_t at) { return LittleEndian::GetU16(d + at); }
int XFAt(const uint8_t* d, std::size_t at) { return SpooledXF(U16At(d, at)); }

// The records a spooled sheet's cells were written as, and how each goes
// back into the cells. One list for both ends: the spool takes a sheet only
// when every record of its cells is of a kind listed here, and reading one
// back raises on any other kind, so that none is passed over.
struct TSpooledKind {
  uint16_t Id;
  // What the reading takes from the record.
  std::size_t MinLength;
  void (*Read)(TXLSCellMMU& cells, const uint8_t* d, std::size_t length);
};

// What of a row's header its ROW record carries back (see TSpooledKind ROW).
constexpr uint8_t kRowFlagsCarried = XLSRowFlag::Hidden | XLSRowFlag::CustomHeight | XLSRowFlag::Collapsed;
bool RowComesBack(const TXLSRowHeader& header) {
  return (header.Flags & ~kRowFlagsCarried) == 0 && header.OutlineLevel <= 7 && header.Height != 0xFFFF &&
         XFComesBack(header.XF);
}

bool ErrorComesBack(TWbCellError error) {
  return BIFF_Utils::BIFFCodeToError(BIFF_Utils::ErrorToBIFFCode(error)) == error;
}

const TSpooledKind kSpooledKinds[] = {
    {BIFFId::ROW, 16,
     [](TXLSCellMMU& cells, const uint8_t* d, std::size_t) {
       const int row = U16At(d, 0);
       const int options = U16At(d, 12);
       cells.SetRowXF(row, XFAt(d, 14));
       TXLSRowHeader* header = cells.GetRowHeader(row);
       uint8_t flags = 0;
       if (options & 0x0010) flags |= XLSRowFlag::Collapsed;
       if (options & 0x0020) flags |= XLSRowFlag::Hidden;
       if (options & 0x0040) flags |= XLSRowFlag::CustomHeight;
       header->Flags = flags;
       header->OutlineLevel = static_cast<uint8_t>(options & 7);
       header->Height = static_cast<uint16_t>(U16At(d, 6));
     }},
    {BIFFId::BLANK, 6,
     [](TXLSCellMMU& cells, const uint8_t* d, std::size_t) { cells.StoreBlank(U16At(d, 2), U16At(d, 0), XFAt(d, 4)); }},
    {BIFFId::MULBLANK, 8,
     [](TXLSCellMMU& cells, const uint8_t* d, std::size_t length) {
       const int count = static_cast<int>(length - 6) / 2;
       for (int i = 0; i < count; ++i)
         cells.StoreBlank(U16At(d, 2) + i, U16At(d, 0), XFAt(d, 4 + 2 * static_cast<std::size_t>(i)));
     }},
    {BIFFId::RK, 10,
     [](TXLSCellMMU& cells, const uint8_t* d, std::size_t) {
       cells.StoreFloat(U16At(d, 2), U16At(d, 0), BIFF_Utils::DecodeRK(LittleEndian::GetU32(d + 6)), XFAt(d, 4));
     }},
    {BIFFId::MULRK, 12,
     [](TXLSCellMMU& cells, const uint8_t* d, std::size_t length) {
       const int count = static_cast<int>(length - 6) / 6;
       for (int i = 0; i < count; ++i) {
         const std::size_t at = 4 + 6 * static_cast<std::size_t>(i);
         cells.StoreFloat(U16At(d, 2) + i, U16At(d, 0), BIFF_Utils::DecodeRK(LittleEndian::GetU32(d + at + 2)),
                          XFAt(d, at));
       }
     }},
    {BIFFId::NUMBER, 14,
     [](TXLSCellMMU& cells, const uint8_t* d, std::size_t) {
       cells.StoreFloat(U16At(d, 2), U16At(d, 0), LittleEndian::GetF64(d + 6), XFAt(d, 4));
     }},
    {BIFFId::LABELSST, 10,
     [](TXLSCellMMU& cells, const uint8_t* d, std::size_t) {
       cells.StoreSSTIndex(U16At(d, 2), U16At(d, 0), static_cast<int>(LittleEndian::GetU32(d + 6)), XFAt(d, 4));
     }},
    {BIFFId::BOOLERR, 8,
     [](TXLSCellMMU& cells, const uint8_t* d, std::size_t) {
       if (d[7])
         cells.StoreError(U16At(d, 2), U16At(d, 0), BIFF_Utils::BIFFCodeToError(d[6]), XFAt(d, 4));
       else
         cells.StoreBoolean(U16At(d, 2), U16At(d, 0), d[6] != 0, XFAt(d, 4));
     }},
};

// Hands each record of the bytes to visit with its kind, up to the first one
// of no kind listed, too short for its kind or cut off: where that one
// starts, or npos when there is none.
template <class TVisit>
std::size_t ForEachSpooledRecord(std::string_view bytes, TVisit&& visit) {
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
  // Records of a kind come in runs (a row's strings, the rows' headers): the
  // last kind is tried first.
  const TSpooledKind* kind = std::begin(kSpooledKinds);
  for (std::size_t pos = 0; pos < bytes.size();) {
    if (bytes.size() - pos < 4) return pos;
    const uint16_t id = LittleEndian::GetU16(data + pos);
    const std::size_t length = LittleEndian::GetU16(data + pos + 2);
    if (bytes.size() - pos - 4 < length) return pos;
    if (kind->Id != id) {
      kind = std::find_if(std::begin(kSpooledKinds), std::end(kSpooledKinds),
                          [id](const TSpooledKind& k) { return k.Id == id; });
      if (kind == std::end(kSpooledKinds)) return pos;
    }
    if (length < kind->MinLength) return pos;
    visit(*kind, data + pos + 4, length);
    pos += 4 + length;
  }
  return std::string_view::npos;
}

void ForEachKeptFormula(TSheet& sheet, const std::function<void(uint8_t*, int)>& visit);
bool RefersToNames(uint8_t* tokens, int length);

// Keeps the VBA project storage of a read file for the next file written.
class TVBAProjectHolder : public TXLSVBAHolder {
public:
  void ReadProject(const TCfbEntry& root) override {
    const TCfbEntry* project = root.Find(ProjectName);
    FProject = project && project->IsStorage() ? project->Clone() : nullptr;
  }
  bool HasProject() const override { return FProject != nullptr; }
  void WriteProject(TCfbEntry& storage) override {
    if (!FProject) return;
    storage.Clsid = FProject->Clsid;
    storage.StateBits = FProject->StateBits;
    storage.CopyChildrenFrom(*FProject);
  }

private:
  static constexpr const char* ProjectName = "_VBA_PROJECT_CUR";
  std::unique_ptr<TCfbEntry> FProject;
};

} // namespace

TBIFFServices& BIFFServices() {
  static TBIFFServices services;
  return services;
}

// ---------------------------------------------------------------------------
// TStyles

void TStyles::Add(const uint8_t* data, int length) {
  if (!data || length <= 0) {
    FItems.emplace_back();
    return;
  }
  int size = 4;
  const bool builtIn = length >= 2 && (data[1] & 0x80) != 0;
  if (!builtIn && length >= 5) {
    const int count = LittleEndian::GetU16(data + 2);
    const uint8_t option = data[4];
    if (count > 0) size += option == 0 ? count + 1 : option == 1 ? count * 2 + 1 : count;
  }
  // A record that claims a longer name than it holds keeps what it holds.
  size = std::min(size, length);
  FItems.emplace_back(data, data + size);
}

const std::vector<uint8_t>& TStyles::GetItems(int index) const {
  if (index < 0 || index >= Count()) RaiseListIndexError(index);
  return FItems[index];
}

// ---------------------------------------------------------------------------
// TBIFFContainer

TBIFFContainer::TBIFFContainer(TWbManager* manager)
    : FManager(manager), FFormulaHandler(std::make_unique<TFormulaHandler>()),
      FExtraObjects(std::make_unique<TExtraObjects>()) {
  if (FManager)
    std::copy(std::begin(WbUtils::DefaultPalette), std::end(WbUtils::DefaultPalette),
              std::begin(FManager->Palette().Colors));
  FSheets = std::make_unique<TSheets>(this, FManager, FFormulaHandler.get());
  FSheets->Add(0);
  FFormulaHandler->OnSheetIndex = [this](const std::string& name, int& index, int& count) {
    SheetIndexByName(name, index, count);
  };
  FFormulaHandler->OnSheetName = [this](int request, int index) { return SheetNameByIndex(request, index); };
  FFormulaHandler->TrueText = "TRUE";
  FFormulaHandler->FalseText = "FALSE";
  SetVersion(xvExcel97);
}

TBIFFContainer::~TBIFFContainer() = default;

void TBIFFContainer::Clear() {
  FFormulaHandler->Clear();
  FGlobals.SetDefaultData();
  NoFileRead = true;
  FSheets->ClearAndAddOne();
  FStyles.Clear();
  FStyleExtensions.Clear();
  FExternRefs.Clear();
  FExtraObjects->Clear();
  FDrawingGroup.Clear();
  FChartSheets.Clear();
  FSpool.reset();
  FDeletedAt = -1;
  if (FVBAHolder) FVBAHolder = std::make_unique<TVBAProjectHolder>();
  Abort = false;
  FVersionRead = xvNone;
  FileSharing.clear();
  // A workbook read after an encrypted one must not be written with that
  // file's password.
  PasswordToOpen.clear();
}

void TBIFFContainer::SetVersion(TExcelVersion version) {
  FVersion = version;
  FMaxRecordSize = version < xvExcel97 ? MAXRECSIZE_50 : MAXRECSIZE_97;
}

void TBIFFContainer::LoadFromFile() {
  LoadFromStream(nullptr);
  FVersionRead = FVersion;
}

void TBIFFContainer::LoadFromStream(TStream* stream) {
  if (!BIFFServices().CreateReader) throw Exception("Reading XLS files is not available: no XLS reader is registered");
  Clear();
  FSheets->Clear();
  {
    // Whatever happens, the container keeps at least one sheet (checked after
    // the reader is gone).
    struct TEnsureSheet {
      TBIFFContainer& Container;
      ~TEnsureSheet() {
        if (Container.FSheets->Count() == 0) Container.Clear();
      }
    } ensureSheet{*this};
    std::unique_ptr<TBIFFReaderIntf> reader = BIFFServices().CreateReader(*this);
    reader->Option = ReaderOption;
    reader->Read(stream);
    FFormulaHandler->SetFilePath(UFileUtil::ExtractFilePath(FFileName));
    if (OnAfterRead) OnAfterRead();
  }
  FGlobals.AfterRead();
  for (int i = 0; i < FSheets->Count(); ++i) FSheets->GetSheet(i)->TakeDimensions(FVersion);
}

void TBIFFContainer::SaveToFile() { SaveToStream(nullptr); }

void TBIFFContainer::SaveToStream(TStream* stream) {
  if (FVersion == xvExcel21 || FVersion == xvExcel30) throw Exception("Can not write Excel 2.1/3.0 files");
  if (!BIFFServices().CreateWriter) throw Exception("Writing XLS files is not available: no XLS writer is registered");
  Abort = false;
  if (OnProgress) OnProgress(this, 0);
  FFormulaHandler->SetSheetCount(FSheets->Count());
  BIFFServices().CreateWriter(*this)->Write(stream);
  if (OnProgress) OnProgress(this, 100);
}

bool TBIFFContainer::SpoolSheet(int index) {
  if (FFileName.empty() || !FManager || !BIFFServices().CreateWriter || index < 0 || index >= FSheets->Count())
    return false;
  TSheet& sheet = *FSheets->GetSheet(index);
  if (sheet.Spooled() || sheet.SheetKind != 0 || !sheet.Drawing().Empty() || sheet.CustomViews().Count() > 0)
    return false;
  TWbDataWorksheets& worksheets = FManager->Worksheets();
  if (index >= worksheets.Count()) return false;
  TXLSCellMMU& cells = worksheets.GetItems(index)->Cells();
  // Formula cells stay: their tokens follow sheets and names as they move.
  // So do rows and cells that their records would not give back as they
  // are: past the last row or column of the file, with a row height or flag
  // the ROW record does not carry, a cell format the file numbers like
  // another (see SpooledXF), an error the file has no code of.
  cells.BeginIterateRows(-1);
  while (cells.NextRow()) {
    TXLSRowHeader header;
    std::memcpy(&header, cells.IterRowHeader(), sizeof header);
    if (cells.IterRow() > BIFF_Utils::MaxRow8 || !RowComesBack(header)) return false;
    // The cells of a run share their code: its type is looked at once a run,
    // which keeps this pass over a full sheet short beside its writing. Each
    // cell's format, and an error's value, are looked at cell by cell.
    TXLSRowRuns runs(cells.IterRowHeader());
    TXLSCellRun run;
    while (runs.Next(run)) {
      const TXLSCellType type = TXLSCellMMU::CellType(run.Code);
      if (run.FirstCol + run.Count - 1 > BIFF_Utils::MaxCol8 || type >= xctFloatFormula) return false;
      if (!(run.Code & XLSCellCode::HasXF) && type != xctError) {
        if (!XFComesBack(0)) return false;  // every cell of the run has the default format
        continue;
      }
      const uint8_t* item = run.Items;
      for (int i = 0; i < run.Count; ++i, item += run.ItemSize) {
        const TXLSCellItem cell{run.Code, const_cast<uint8_t*>(item)};
        if (!XFComesBack(TXLSCellMMU::GetXF(cell)) || (type == xctError && !ErrorComesBack(TXLSCellMMU::GetError(cell))))
          return false;
      }
    }
  }
  // Nor a sheet whose validations or conditional formats name a defined name:
  // names are renumbered when a sheet takes its own along.
  bool namesReferred = false;
  ForEachKeptFormula(sheet, [&namesReferred](uint8_t* tokens, int length) {
    if (!namesReferred && length > 0) namesReferred = RefersToNames(tokens, length);
  });
  if (namesReferred) return false;
  FFormulaHandler->SetSheetCount(FSheets->Count());
  const TSheetStream stream = BIFFServices().CreateWriter(*this)->SheetStream(index);
  const std::string& bytes = stream.Bytes;
  if (bytes.empty() || stream.CellsEnd == 0 || stream.CellsBegin > stream.CellsEnd || stream.CellsEnd > bytes.size())
    return false;
  // Only what reading back knows goes to the spool.
  const std::string_view cellRecords(bytes.data() + stream.CellsBegin, stream.CellsEnd - stream.CellsBegin);
  if (ForEachSpooledRecord(cellRecords, [](const TSpooledKind&, const uint8_t*, std::size_t) {}) !=
      std::string_view::npos)
    return false;
  if (!FSpool) {
    // Beside the workbook, where the save needs the room anyway.
    namespace fs = std::filesystem;
    const fs::path target(UFileIO::FinalTarget(FFileName));
    FSpool = std::make_unique<TSpoolFile>(target.has_parent_path() ? target.parent_path().string() : std::string("."),
                                          "." + target.filename().string() + ".spool",
                                          "the spool file of the sheets of \"" + FFileName + "\"");
  }
  sheet.SpoolOffset = FSpool->Append(bytes);
  sheet.SpoolSize = static_cast<int64_t>(bytes.size());
  sheet.SpoolCellsAt = static_cast<int64_t>(stream.CellsBegin);
  sheet.SpoolCellsSize = static_cast<int64_t>(cellRecords.size());
  // Emptied without releasing what the cells held (see above).
  cells.Clear();
  return true;
}

bool TBIFFContainer::UnspoolSheet(int index) {
  if (index < 0 || index >= FSheets->Count()) return false;
  TSheet& sheet = *FSheets->GetSheet(index);
  if (!sheet.Spooled()) return false;
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(sheet.SpoolCellsSize));
  FSpool->Read(sheet.SpoolOffset + sheet.SpoolCellsAt, sheet.SpoolCellsSize,
               [&bytes](std::string_view piece) { bytes.append(piece); });
  // Checked whole before a cell changes: a record read back is never passed over.
  const std::size_t bad = ForEachSpooledRecord(bytes, [](const TSpooledKind&, const uint8_t*, std::size_t) {});
  if (bad != std::string_view::npos) {
    char what[48] = "a record is cut off";
    if (bytes.size() - bad >= 4 && bytes.size() - bad - 4 >= LittleEndian::GetU16(
                                                                  reinterpret_cast<const uint8_t*>(bytes.data()) + bad + 2))
      std::snprintf(what, sizeof what, "record 0x%04X is no cell record",
                    LittleEndian::GetU16(reinterpret_cast<const uint8_t*>(bytes.data()) + bad));
    throw Exception("Can not read the sheet \"" + sheet.GetName() + "\" back from " + FSpool->What() + ": at byte " +
                    std::to_string(sheet.SpoolCellsAt + static_cast<int64_t>(bad)) + " of its substream, " + what);
  }
  TXLSCellMMU& cells = FManager->Worksheets().GetItems(index)->Cells();
  TWbDataStyleSheet& styles = *cells.StyleSheet();
  TWbDataSST& sst = *cells.SST();
  cells.Clear();
  ForEachSpooledRecord(bytes, [&cells](const TSpooledKind& kind, const uint8_t* d, std::size_t length) {
    kind.Read(cells, d, length);
  });
  // The references the cells took again were held all along: each goes back once.
  TWbXFs& xfs = styles.XFs();
  cells.BeginIterateRows(-1);
  while (cells.NextRow()) {
    TXLSRowHeader header;
    std::memcpy(&header, cells.IterRowHeader(), sizeof header);
    styles.XFEditor().ReleaseXF(xfs.GetItems(header.XF));
    cells.BeginIterateRow();
    while (cells.NextCol()) {
      const TXLSCellItem& item = cells.IterItem();
      if (TXLSCellMMU::CellTypeOf(item) == xctString) sst.Release(TXLSCellMMU::GetSSTIndex(item));
      styles.XFEditor().ReleaseXF(xfs.GetItems(TXLSCellMMU::GetXF(item)));
    }
  }
  sheet.SpoolOffset = sheet.SpoolSize = sheet.SpoolCellsAt = sheet.SpoolCellsSize = 0;
  return true;
}

void TBIFFContainer::ReadSpooled(const TSheet& sheet, const std::function<void(std::string_view)>& sink) const {
  if (!sheet.Spooled() || !FSpool) throw Exception("The sheet \"" + sheet.GetName() + "\" is not spooled");
  FSpool->Read(sheet.SpoolOffset, sheet.SpoolSize, sink);
}

void TBIFFContainer::SetKeepVBA(bool keep) {
  if (!keep)
    FVBAHolder.reset();
  else if (!FVBAHolder)
    FVBAHolder = std::make_unique<TVBAProjectHolder>();
}

TSheet* TBIFFContainer::AddSheet(uint8_t flag) {
  TSheet* sheet = FSheets->Add(flag);
  // A sheet added at the end goes after every chart sheet.
  sheet->SheetIndex = std::numeric_limits<int>::max();
  FDeletedAt = -1;
  FFormulaHandler->SheetAdded(FSheets->Count() - 1);
  return sheet;
}

TSheet* TBIFFContainer::InsertSheet(int index) {
  TSheet* sheet = FSheets->Insert(index);
  // Among the chart sheets a new sheet goes right before the sheet that
  // follows it, or after them all at the end; a sheet put where one was just
  // deleted takes that one's place.
  if (index == FDeletedAt)
    sheet->SheetIndex = FDeletedSheetIndex;
  else if (index + 1 < FSheets->Count())
    sheet->SheetIndex = FSheets->GetSheet(index + 1)->SheetIndex;
  else
    sheet->SheetIndex = std::numeric_limits<int>::max();
  FDeletedAt = -1;
  // The kept EXTERNSHEET counts chart sheets among the sheets it addresses.
  FExternRefs.SheetInserted(FChartSheets.FileTab(*FSheets, index));
  ShiftNameScopes(index, 1);
  return sheet;
}

void TBIFFContainer::DeleteSheet(int index, bool addWhenEmpty) {
  const int tab = FChartSheets.FileTab(*FSheets, index);
  TSheet* sheet = FSheets->GetSheet(index);
  FDeletedAt = index;
  FDeletedSheetIndex = sheet->SheetIndex;
  FDrawingGroup.DrawingRemoved(sheet->Drawing());
  FSheets->Delete(index, addWhenEmpty);
  FExternRefs.SheetDeleted(tab);
  ShiftNameScopes(index, -1);
}

// Names local to a sheet stay with it; those of a deleted sheet go with it.
void TBIFFContainer::ShiftNameScopes(int index, int delta) {
  if (!FManager) return;
  TWbDefinedNames& names = FManager->Workbook().DefinedNames();
  // Formulas refer to a name by its place among the NAME records written
  // (deleted entries are not written): what each place becomes, 0 when the
  // name goes.
  std::vector<uint16_t> newIndex;
  bool removed = false;
  for (int i = 0, kept = 0; i < names.Count(); ++i) {
    const TWbDefinedName* name = names.GetItems(i);
    if (name->Deleted) continue;
    const bool goes = delta < 0 && name->LocalSheetId == index;
    removed = removed || goes;
    newIndex.push_back(goes ? 0 : static_cast<uint16_t>(++kept));
  }
  names.ShiftSheetScopes(index, delta);
  if (removed) RenumberNameReferences(newIndex);
}

namespace {
// A token buffer as the model keeps it: a $FF marker and the tokens, or $FE,
// the u16 size of the array constants, the tokens and the constants.
void TokensOfBlock(uint8_t* block, int size, uint8_t*& tokens, int& length) {
  tokens = nullptr;
  length = 0;
  if (size < 1) return;
  if (block[0] == 0xFF) {
    tokens = block + 1;
    length = size - 1;
  } else if (block[0] == 0xFE && size >= 3) {
    tokens = block + 3;
    length = size - 3 - std::min(static_cast<int>(LittleEndian::GetU16(block + 1)), size - 3);
  }
}

// A counted string of a DV record: u16 count, option byte, the characters.
int SkipUnicodeString(const std::vector<uint8_t>& data, int at) {
  if (at + 3 > static_cast<int>(data.size())) return -1;
  const int count = LittleEndian::GetU16(data.data() + at);
  return at + 3 + count * ((data[at + 2] & 1) ? 2 : 1);
}

// True when the tokens name a defined name, or hold a token not known.
bool RefersToNames(uint8_t* tokens, int length) {
  bool found = false;
  const bool walked = WalkTokens(tokens, length, true, [&found](uint8_t* p, int) {
    if (p[0] >= 0x20 && ((p[0] & 0x1F) == 0x03 || (p[0] & 0x1F) == 0x19)) found = true;
  });
  return found || !walked;
}

// Calls visit(tokens, length) for each formula of the sheet's kept
// conditional-format and validation records.
void ForEachKeptFormula(TSheet& sheet, const std::function<void(uint8_t*, int)>& visit) {
  const TBIFFConditionalFormats& formats = sheet.ConditionalFormats();
  for (int i = 0; i < formats.Count(); ++i) {
    TBIFFRecord* record = formats.GetItems(i);
    if (!record) continue;
    std::vector<uint8_t>& data = record->Data;
    const int size = static_cast<int>(data.size());
    if (record->Id == BIFFId::CF && size >= 6) {
      // The record ends with its two formulas.
      const int cce1 = LittleEndian::GetU16(data.data() + 2), cce2 = LittleEndian::GetU16(data.data() + 4);
      const int start = size - cce1 - cce2;
      if (start < 6) continue;
      visit(data.data() + start, cce1);
      visit(data.data() + start + cce1, cce2);
    } else if (record->Id == BIFFId::CF12 && size >= 22) {
      // A 12-byte header, type and operator, the two formula sizes, the
      // format block (u32 size, then its bytes), the two formulas, and the
      // formula that switches the rule on (u16 size, then its tokens).
      const int cce1 = LittleEndian::GetU16(data.data() + 14), cce2 = LittleEndian::GetU16(data.data() + 16);
      const int64_t start = 22 + static_cast<int64_t>(LittleEndian::GetU32(data.data() + 18));
      if (start + cce1 + cce2 > size) continue;
      const int at = static_cast<int>(start);
      visit(data.data() + at, cce1);
      visit(data.data() + at + cce1, cce2);
      const int active = at + cce1 + cce2;
      if (active + 2 > size) continue;
      const int cce = LittleEndian::GetU16(data.data() + active);
      if (active + 2 + cce <= size) visit(data.data() + active + 2, cce);
    }
  }
  const TBIFFValidations& validations = sheet.Validations();
  for (int i = 0; i < validations.Count(); ++i) {
    TBIFFRecord* record = validations.GetItems(i);
    if (!record || record->Id != BIFFId::DV) continue;
    // Options, prompt title, error title, prompt and error text, then each
    // formula as u16 size, two unused bytes and the tokens.
    std::vector<uint8_t>& data = record->Data;
    int at = 4;
    for (int text = 0; text < 4 && at >= 0; ++text) at = SkipUnicodeString(data, at);
    for (int formula = 0; formula < 2 && at >= 0; ++formula) {
      if (at + 4 > static_cast<int>(data.size())) break;
      const int cce = LittleEndian::GetU16(data.data() + at);
      if (at + 4 + cce > static_cast<int>(data.size())) break;
      visit(data.data() + at + 4, cce);
      at += 4 + cce;
    }
  }
}
} // namespace

// Every formula the workbook keeps as tokens: the cells' (shared formulas
// were given to each cell on reading, array formulas sit in their first
// cell), the names' own, and those in the kept conditional-format and
// validation records (which is why a sheet whose records name a defined name
// is not spooled: its written bytes would keep the old numbers).
void TBIFFContainer::RenumberNameReferences(const std::vector<uint16_t>& newIndex) {
  // Formulas read from a file before BIFF8 keep that version's tokens; they
  // are not touched.
  if (FVersionRead != xvNone && FVersionRead < xvExcel97) return;
  const auto inThisBook = [this](uint16_t externSheet) {
    const std::vector<TBIFFExternRefs::TXti>& xti = FExternRefs.Xti();
    if (externSheet >= xti.size()) return false;
    const uint16_t book = xti[externSheet].SupBook;
    return book < FExternRefs.SupBooks().size() && FExternRefs.SupBooks()[book].IsSelf();
  };
  const auto renumber = [&](uint8_t* tokens, int length) {
    if (tokens && length > 0) RenumberNameTokens(tokens, length, newIndex, inThisBook);
  };
  const auto renumberBlock = [&](uint8_t* block, int size) {
    uint8_t* tokens = nullptr;
    int length = 0;
    TokensOfBlock(block, size, tokens, length);
    renumber(tokens, length);
  };

  TWbDefinedNames& names = FManager->Workbook().DefinedNames();
  for (int i = 0; i < names.Count(); ++i) {
    std::vector<uint8_t>& ptgs = names.GetItems(i)->Ptgs;
    renumberBlock(ptgs.data(), static_cast<int>(ptgs.size()));
  }

  TWbDataWorksheets& worksheets = FManager->Worksheets();
  for (int s = 0; s < worksheets.Count(); ++s) {
    TXLSCellMMU& cells = worksheets.GetItems(s)->Cells();
    cells.BeginIterate(0);
    while (cells.NextCell()) {
      const TXLSCellItem& item = cells.IterItem();
      if (TXLSCellMMU::CellTypeOf(item) < xctFloatFormula) continue;
      // Cells inside an array or data table only point at its first cell.
      const auto type = static_cast<TXLSCellFormulaType>(item.Item[2] & 7);
      if (type != xcftNormal && type != xcftArray) continue;
      int size = 0;
      uint8_t* data = TXLSCellMMU::FormulaData(item, size);
      if (data[0] == 0xFF) renumberBlock(data + 1, size);  // tokens, not text
    }
  }

  for (int s = 0; s < FSheets->Count(); ++s) ForEachKeptFormula(*FSheets->GetSheet(s), renumber);
}

void TBIFFContainer::SheetIndexByName(const std::string& name, int& index, int& count) const {
  const TSheet* sheet = FSheets->FindByName(name);
  index = sheet ? sheet->Index() : -1;
  count = sheet ? FSheets->Count() : 0;
}

std::string TBIFFContainer::SheetNameByIndex(int request, int index) const {
  if (request != 0) return {};
  return FSheets->GetSheet(index)->GetName();
}

void TBIFFContainer::AddPicture(int sheetIndex, const TBiffNewPicture& picture) {
  if (sheetIndex < 0 || sheetIndex >= FSheets->Count())
    throw Exception("Can not add the picture \"" + picture.Name + "\": there is no sheet " + std::to_string(sheetIndex));
  // A sheet without a drawing takes the next drawing id after every one in use.
  uint32_t drawingId = FDrawingGroup.MaxDrawingId();
  for (int i = 0; i < FSheets->Count(); ++i) drawingId = std::max(drawingId, FSheets->GetSheet(i)->Drawing().DrawingId());
  FSheets->GetSheet(sheetIndex)->Drawing().AddPicture(FDrawingGroup, picture, drawingId + 1);
}
