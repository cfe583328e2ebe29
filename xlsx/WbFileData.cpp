#include "WbFileData.h"

#include "UUnicode.h"
#include "XbStreamAdapters.h"

namespace {
constexpr const char* ExtendedPropertiesNamespace =
    "http://schemas.openxmlformats.org/officeDocument/2006/extended-properties";
constexpr const char* VariantTypesNamespace = "http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes";
} // namespace

// ---------------------------------------------------------------------------
// Kept parts

TXLSSavedFileData* TXLSSavedFileDataList::Add(const std::string& relType, const std::string& target,
                                              std::unique_ptr<TMemoryStream> data, const std::string& contentType) {
  auto entry = std::make_unique<TXLSSavedFileData>();
  entry->RelType = relType;
  entry->Target = target;
  entry->ContentType = contentType;
  entry->Data = std::move(data);
  return Append(std::move(entry));
}

TXLSSavedFileData* TXLSSavedFileDataList::FindByRelType(std::string_view relType) const {
  for (const auto& item : FItems)
    if (item->RelType == relType) return item.get();
  return nullptr;
}

// ---------------------------------------------------------------------------
// Pivot tables and caches

TXLSPivotTable* TXLSPivotTables::Add() {
  FItems.push_back(std::make_unique<TXLSPivotTable>());
  return FItems.back().get();
}

TXLSPivotTable* TXLSPivotTables::GetItems(int index) const {
  if (index < 0 || index >= Count()) RaiseListIndexError(index);
  return FItems[static_cast<size_t>(index)].get();
}

TXLSPivotCacheDefinition* TXLSPivotCacheDefinitions::Add() {
  const int i = FList.Add(std::make_unique<TXLSPivotCacheDefinition>());
  return GetItems(i);
}

TXLSPivotCacheDefinition* TXLSPivotCacheDefinitions::FindByCacheId(int32_t cacheId) const {
  for (int i = 0; i < Count(); ++i)
    if (GetItems(i)->CacheId == cacheId) return GetItems(i);
  return nullptr;
}

TXLSPivotCacheDefinition* TXLSPivotCacheDefinitions::GetItems(int index) const {
  return static_cast<TXLSPivotCacheDefinition*>(FList.GetItems(index));
}

// ---------------------------------------------------------------------------
// TWbFileData

TWbFileData::TWbFileData()
    : FPackage(std::make_unique<TOPC_XLSX>()), FAppProperties(std::make_unique<TXPGDocDocPropsApp>()),
      FContentTypes(std::make_unique<TXPGDocContentType>()), FCoreProperties(std::make_unique<TXbSimpleDOM>()) {
  SetDefaults();
}

TWbFileData::~TWbFileData() = default;

void TWbFileData::SetDefaults() {
  FAppProperties->Namespaces().AddNameValue("xmlns", ExtendedPropertiesNamespace);
  FAppProperties->Namespaces().AddNameValue("xmlns:vt", VariantTypesNamespace);
  FCoreProperties->LoadFromString(WbCorePropertiesTemplate());
}

void TWbFileData::Clear() {
  FAppProperties->Clear();
  FCoreProperties->Clear();
  FContentTypes->Clear();
  FRootParts.Clear();
  FWorkbookParts.Clear();
  FSheetParts.clear();
  FSheetIds.clear();
  FPackage->Clear();
  SetDefaults();
}

void TWbFileData::BeginRead(TStream& stream) {
  FPackage->OpenRead(stream);
  if (std::unique_ptr<TStream> types = FPackage->GetContentTypesStream()) {
    TXbStreamInput input(*types);
    FContentTypes->LoadFromStream(input);
  }
  if (std::unique_ptr<TStream> core = FPackage->GetCorePropertiesStream()) {
    FPackage->CheckPackageXmlSize(*core, "docProps/core.xml");
    TXbStreamInput input(*core);
    FCoreProperties->Parse(input);
  }
}

void TWbFileData::AddSheetId(const std::string& id) {
  FSheetIds.emplace(UUnicode::UpperCase(id), SheetPartCount());
  FSheetParts.emplace_back(id, nullptr);
}

void TWbFileData::KeepUnreadParts() {
  TOPCItemList unread;
  FPackage->LoadUnreadParts(unread);
  for (int i = 0; i < unread.Count(); ++i) {
    TOPCItem* item = unread.GetItems(i);
    // The extended properties and the calculation chain are made anew (or not
    // at all) by the writer; printer settings come back through the page setups.
    if (item->IsExternal() || item->Name == "calcChain.xml" || item->Name == "app.xml" ||
        item->Name.starts_with("printerSettings"))
      continue;
    const TOPCItem* source = item->Parent;
    TXLSSavedFileDataList* list;
    if (source->RelType == OPCRel::Worksheet) {
      const auto it = FSheetIds.find(UUnicode::UpperCase(source->GetId()));
      if (it == FSheetIds.end()) throw Exception("Unknown OPC sheet id \"" + source->GetId() + "\"");
      auto& sheet = FSheetParts[static_cast<size_t>(it->second)].second;
      if (!sheet) sheet = std::make_unique<TXLSSavedFileDataSheet>();
      list = item->RelType == OPCRel::Table ? &sheet->Tables : &sheet->Parts;
    } else if (source->RelType == OPCRel::Workbook) {
      list = &FWorkbookParts;
    } else {
      list = &FRootParts;
    }
    list->Add(item->RelType, item->GetTarget(), std::move(item->Data), item->ContentType);
  }
}

void TWbFileData::BeginWrite(TStream& stream) {
  FPackage->Clear();
  FPackage->OpenWrite(stream);
  TMemoryStream core;
  TXbStreamOutput output(core);
  FCoreProperties->SaveToStream(output);
  FPackage->AddCoreProperties(core);
}

void TWbFileData::WriteKept(const TXLSSavedFileDataList& list, TOPCItem* source) {
  for (int i = 0; i < list.Count(); ++i) {
    const TXLSSavedFileData& entry = *list.GetItems(i);
    // A part whose bytes could not be read is left out rather than written as
    // a relationship to nothing.
    if (!entry.Data) continue;
    TOPCItem* item = FPackage->CreatePart(source, entry.RelType, entry.ContentType, entry.Target);
    // Two kept relationships may lead to one part (an image of two drawings):
    // the part is written once.
    if (FPackage->Archive()->FindFile(item->GetPath()) < 0) FPackage->WriteItemData(item, *entry.Data);
    FPackage->CloseItem(item);
  }
}

void TWbFileData::WriteSheetParts(int sheetIndex, TOPCItem* sheetItem) {
  if (sheetIndex < 0 || sheetIndex >= SheetPartCount()) return;
  const TXLSSavedFileDataSheet* sheet = SheetParts(sheetIndex);
  if (!sheet) return;
  WriteKept(sheet->Parts, sheetItem);
  WriteKept(sheet->Tables, sheetItem);
}

void TWbFileData::EndWrite() {
  if (!FWorkbookParts.FindByRelType(OPCRel::Theme)) {
    TPointerMemoryStream theme;
    const std::string_view text = WbFixedTheme();
    theme.SetPointer(text.data(), static_cast<int64_t>(text.size()));
    FPackage->AddTheme(theme, 1);
  }
  WriteKept(FRootParts, &FPackage->Root());
  WriteKept(FWorkbookParts, FPackage->Workbook);
  FPackage->Close();
}

// ---------------------------------------------------------------------------

void RegisterXLSXPackageServices() {
  TXLSPackageServices& services = XLSPackageServices();
  services.CreateFileData = [] { return std::make_unique<TWbFileData>(); };
  services.CreatePivotTables = [] { return std::make_unique<TXLSPivotTables>(); };
  services.CreatePivotCacheDefinitions = [] { return std::make_unique<TXLSPivotCacheDefinitions>(); };
}

namespace {
// Registered at start in every program that links the package data.
const bool Registered = (RegisterXLSXPackageServices(), true);
} // namespace
