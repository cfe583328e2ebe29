#include "BIFF_Container.h"

#include <algorithm>
#include <limits>

#include "BIFF_LittleEndian.h"
#include "BIFF_Stream.h"
#include "UFileUtil.h"
#include "WbManager.h"
#include "XLSUtils.h"

namespace {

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
  FExternRefs.Clear();
  FExtraObjects->Clear();
  FDrawingGroup.Clear();
  FChartSheets.Clear();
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
  for (int i = names.Count() - 1; i >= 0; --i) {
    TWbDefinedName* name = names.GetItems(i);
    if (name->LocalSheetId < index) continue;
    if (delta < 0 && name->LocalSheetId == index)
      names.Delete(i);
    else
      name->LocalSheetId += delta;
  }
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
