#include "WbFileData.h"

#include <unordered_set>

#include "UUnicode.h"
#include "XLSWriteXML.h"
#include "XPGDocXLSX.h"
#include "XPGSchema.h"
#include "XbStreamAdapters.h"

namespace {
constexpr const char* ExtendedPropertiesNamespace =
    "http://schemas.openxmlformats.org/officeDocument/2006/extended-properties";
constexpr const char* VariantTypesNamespace = "http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes";

std::string QuotedPath(const std::string& path) { return "\"" + UUnicode::SanitizeUtf8(path) + "\""; }

// Why a kept item cannot be written back as read; empty when it can.
std::string LeftOutReason(const TOPCItem& item) {
  for (const std::string& value : {item.RelType, item.GetTarget(), item.GetId(), item.ContentType})
    if (!TXbWriteXML::IsWritableText(value)) return "its relationship holds a character XML can not carry";
  if (!item.IsExternal() && !XLSZip::IsStorableName(item.GetPath())) return "its name can not be stored in a ZIP file";
  return {};
}

// Drops from the tree every element whose name, and every attribute whose
// name or value, the XML writer would refuse, and empties texts it would
// refuse; the number of things dropped. Walked with a stack of its own: the
// depth is the input's to choose.
int DropUnwritable(TXbDOMNode& root) {
  int dropped = 0;
  std::vector<TXbDOMNode*> open{&root};
  while (!open.empty()) {
    TXbDOMNode& node = *open.back();
    open.pop_back();
    TXbDOMAttributes& attrs = node.Attributes();
    bool clean = true;
    for (int i = 0; i < attrs.Count() && clean; ++i)
      clean = TXbWriteXML::IsWritableName(attrs.GetItems(i).Name) && TXbWriteXML::IsWritableText(attrs.GetItems(i).Value);
    if (!clean) {
      TXbDOMAttributes kept;
      for (int i = 0; i < attrs.Count(); ++i) {
        const TXbDOMAttribute& a = attrs.GetItems(i);
        if (TXbWriteXML::IsWritableName(a.Name) && TXbWriteXML::IsWritableText(a.Value)) kept.Add(a.Name, a.Value);
        else ++dropped;
      }
      attrs.Assign(kept);
    }
    if (!TXbWriteXML::IsWritableText(node.Text)) {
      node.Text.clear();
      ++dropped;
    }
    for (int i = node.Count() - 1; i >= 0; --i) {
      if (TXbWriteXML::IsWritableName(node.GetItems(i)->Name)) {
        open.push_back(node.GetItems(i));
      } else {
        node.Extract(i);
        ++dropped;
      }
    }
  }
  return dropped;
}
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

void TWbFileData::Warn(const std::string& text) {
  if (Warnings) Warnings->Warning(text, 2003);
}

void TWbFileData::KeepWritable(TXbSimpleDOM& dom, const std::string& part) {
  if (const int dropped = DropUnwritable(dom.Root()))
    Warn(QuotedPath(part) + ": " + std::to_string(dropped) + " names or values XML can not carry");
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
    KeepWritable(*FCoreProperties, "docProps/core.xml");
  }
}

void TWbFileData::AddSheetId(const std::string& id) {
  FSheetIds.emplace(UUnicode::UpperCase(id), SheetPartCount());
  FSheetParts.emplace_back(id, nullptr);
}

void TWbFileData::KeepUnreadParts() {
  TOPCItemList unread;
  FPackage->LoadUnreadParts(unread);
  // Parents come before their children in the list: a part below a kept part
  // is kept with it, so what the kept part's XML refers to stays with it.
  std::unordered_map<const TOPCItem*, TXLSSavedFileData*> kept;
  auto entryOf = [](const TOPCItem& item) {
    auto entry = std::make_unique<TXLSSavedFileData>();
    entry->RelType = item.RelType;
    entry->Target = item.GetTarget();
    entry->ContentType = item.ContentType;
    entry->Id = item.GetId();
    entry->External = item.IsExternal();
    return entry;
  };
  // A kept item that could not be written back as read is left out now, with
  // what hangs below it, rather than failing every later save; one whose
  // bytes could not be read stays without them and is not written.
  std::unordered_set<const TOPCItem*> leftOut;
  auto leaveOut = [&](const TOPCItem& item, const std::string& reason) {
    leftOut.insert(&item);
    Warn(QuotedPath(item.IsExternal() ? item.GetTarget() : item.GetPath()) + ": " + reason);
  };
  auto unreadable = [&](const TOPCItem& item) {
    if (!item.IsExternal() && !item.Data)
      Warn(QuotedPath(item.GetPath()) + ": " + (item.LoadError.empty() ? "its bytes could not be read" : item.LoadError));
  };
  for (int i = 0; i < unread.Count(); ++i) {
    TOPCItem* item = unread.GetItems(i);
    const TOPCItem* source = item->Parent;
    if (leftOut.count(source)) {
      leaveOut(*item, "the part it belongs to is left out");
      continue;
    }
    const bool keptChild = kept.count(source) > 0;
    const bool skipped = !keptChild && (item->IsExternal() || item->Name == "calcChain.xml" || item->Name == "app.xml" ||
                                        item->Name.starts_with("printerSettings"));
    if (!skipped) {
      if (const std::string reason = LeftOutReason(*item); !reason.empty()) {
        leaveOut(*item, reason);
        continue;
      }
      unreadable(*item);
    }
    if (const auto found = kept.find(source); found != kept.end()) {
      auto entry = entryOf(*item);
      entry->Data = std::move(item->Data);
      kept[item] = found->second->Children.emplace_back(std::move(entry)).get();
      continue;
    }
    // The extended properties and the calculation chain are made anew (or not
    // at all) by the writer; printer settings come back through the page
    // setups, the other external targets of the model's parts with the model.
    if (item->IsExternal() || item->Name == "calcChain.xml" || item->Name == "app.xml" ||
        item->Name.starts_with("printerSettings"))
      continue;
    TXLSSavedFileDataList* list;
    if (source->RelType == OPCRel::Worksheet || source->RelType == OPCRel::Chartsheet) {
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
    auto entry = entryOf(*item);
    entry->Data = std::move(item->Data);
    kept[item] = list->Append(std::move(entry));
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

void TWbFileData::WriteKeptEntry(const TXLSSavedFileData& entry, TOPCItem* source, int depth) {
  if (entry.External) {
    FPackage->CreateExternal(source, entry.RelType, entry.Target, entry.Id);
    return;
  }
  // A part whose bytes could not be read is left out rather than written as
  // a relationship to nothing.
  if (!entry.Data) return;
  TOPCItem* item = FPackage->CreatePart(source, entry.RelType, entry.ContentType, entry.Target, entry.Id);
  // Two kept relationships may lead to one part (an image of two drawings):
  // the part is written once.
  const bool first = FPackage->Archive()->FindFile(item->GetPath()) < 0;
  if (first) FPackage->WriteItemData(item, *entry.Data);
  // A package whose relationships run in circles was kept as a tree as deep
  // as the reading followed it; the writing stops where the part was written.
  if (first && depth < TOPCContainer::MaxRelsDepth)
    for (const auto& child : entry.Children) WriteKeptEntry(*child, item, depth + 1);
  FPackage->CloseItem(item);
}

void TWbFileData::WriteKept(const TXLSSavedFileDataList& list, TOPCItem* source) {
  for (int i = 0; i < list.Count(); ++i) WriteKeptEntry(*list.GetItems(i), source, 0);
}

const TXLSSavedFileDataSheet* TWbFileData::FindSheetParts(const std::string& relId) const {
  if (relId.empty()) return nullptr;
  const auto it = FSheetIds.find(UUnicode::UpperCase(relId));
  return it == FSheetIds.end() ? nullptr : FSheetParts[static_cast<size_t>(it->second)].second.get();
}

void TWbFileData::WriteSheetParts(const std::string& relId, TOPCItem* sheetItem) {
  // The parts follow the sheet they were read with, wherever it stands now;
  // a deleted sheet's parts are not asked for and so are dropped.
  const TXLSSavedFileDataSheet* sheet = FindSheetParts(relId);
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

void TWbFileData::AbortWrite() { FPackage->Abandon(); }

TXLSTable::TXLSTable(std::shared_ptr<TXPGDocXLSX> doc, std::unique_ptr<TCT_Table> element)
    : Doc(std::move(doc)), Element(std::move(element)) {}

TXLSTable::~TXLSTable() = default;

std::string TXLSTable::TableName() const {
  if (!Element) return {};
  return Element->displayName.empty() ? Element->name : Element->displayName;
}
