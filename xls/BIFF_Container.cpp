#include "BIFF_Container.h"

#include <algorithm>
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

// The cell format the file numbers like the default one (see TBIFFWriter::XFIndex).
constexpr int kAmbiguousXF = 16;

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
  // Formula cells stay; so do cells and rows of cell format 16, which the
  // file numbers 15 as it does the default format 0 (see XFIndex), so that
  // reading the sheet back finds every format again.
  cells.BeginIterateRows(-1);
  while (cells.NextRow()) {
    TXLSRowHeader header;
    std::memcpy(&header, cells.IterRowHeader(), sizeof header);
    if (header.XF == kAmbiguousXF) return false;
    cells.BeginIterateRow();
    while (cells.NextCol()) {
      const TXLSCellItem& item = cells.IterItem();
      if (TXLSCellMMU::CellTypeOf(item) >= xctFloatFormula || TXLSCellMMU::GetXF(item) == kAmbiguousXF) return false;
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
  const std::string bytes = BIFFServices().CreateWriter(*this)->SheetStream(index);
  if (bytes.empty()) return false;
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
  // Emptied without releasing what the cells held (see above).
  cells.Clear();
  return true;
}

bool TBIFFContainer::UnspoolSheet(int index) {
  if (index < 0 || index >= FSheets->Count()) return false;
  TSheet& sheet = *FSheets->GetSheet(index);
  if (!sheet.Spooled()) return false;
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(sheet.SpoolSize));
  ReadSpooled(sheet, [&bytes](std::string_view piece) { bytes.append(piece); });
  TXLSCellMMU& cells = FManager->Worksheets().GetItems(index)->Cells();
  TWbDataStyleSheet& styles = *cells.StyleSheet();
  TWbDataSST& sst = *cells.SST();
  const auto modelXF = [](uint32_t fileXF) { return fileXF == 15 ? 0 : static_cast<int>(fileXF) + 1; };
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
  const std::size_t size = bytes.size();
  cells.Clear();
  for (std::size_t pos = 0; pos + 4 <= size;) {
    const uint16_t id = LittleEndian::GetU16(data + pos);
    const std::size_t length = LittleEndian::GetU16(data + pos + 2);
    const uint8_t* d = data + pos + 4;
    pos += 4 + length;
    if (pos > size) break;
    const auto u16 = [d](std::size_t at) { return static_cast<int>(LittleEndian::GetU16(d + at)); };
    switch (id) {
      case BIFFId::ROW: {
        const int row = u16(0);
        const int options = u16(12);
        cells.SetRowXF(row, modelXF(static_cast<uint32_t>(u16(14))));
        TXLSRowHeader* header = cells.GetRowHeader(row);
        uint8_t flags = 0;
        if (options & 0x0010) flags |= XLSRowFlag::Collapsed;
        if (options & 0x0020) flags |= XLSRowFlag::Hidden;
        if (options & 0x0040) flags |= XLSRowFlag::CustomHeight;
        header->Flags = flags;
        header->OutlineLevel = static_cast<uint8_t>(options & 7);
        header->Height = static_cast<uint16_t>(u16(6));
        break;
      }
      case BIFFId::BLANK: cells.StoreBlank(u16(2), u16(0), modelXF(static_cast<uint32_t>(u16(4)))); break;
      case BIFFId::MULBLANK: {
        const int count = (static_cast<int>(length) - 6) / 2;
        for (int i = 0; i < count; ++i)
          cells.StoreBlank(u16(2) + i, u16(0), modelXF(static_cast<uint32_t>(u16(4 + 2 * i))));
        break;
      }
      case BIFFId::RK:
        cells.StoreFloat(u16(2), u16(0), BIFF_Utils::DecodeRK(LittleEndian::GetU32(d + 6)),
                         modelXF(static_cast<uint32_t>(u16(4))));
        break;
      case BIFFId::MULRK: {
        const int count = (static_cast<int>(length) - 6) / 6;
        for (int i = 0; i < count; ++i)
          cells.StoreFloat(u16(2) + i, u16(0), BIFF_Utils::DecodeRK(LittleEndian::GetU32(d + 6 + 6 * i)),
                           modelXF(static_cast<uint32_t>(u16(4 + 6 * i))));
        break;
      }
      case BIFFId::NUMBER:
        cells.StoreFloat(u16(2), u16(0), LittleEndian::GetF64(d + 6), modelXF(static_cast<uint32_t>(u16(4))));
        break;
      case BIFFId::LABELSST:
        cells.StoreSSTIndex(u16(2), u16(0), static_cast<int>(LittleEndian::GetU32(d + 6)),
                            modelXF(static_cast<uint32_t>(u16(4))));
        break;
      case BIFFId::BOOLERR:
        if (d[7])
          cells.StoreError(u16(2), u16(0), BIFF_Utils::BIFFCodeToError(d[6]), modelXF(static_cast<uint32_t>(u16(4))));
        else
          cells.StoreBoolean(u16(2), u16(0), d[6] != 0, modelXF(static_cast<uint32_t>(u16(4))));
        break;
      default: break;
    }
  }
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
  sheet.SpoolOffset = sheet.SpoolSize = 0;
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
