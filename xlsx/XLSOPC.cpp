#include "XLSOPC.h"

#include <algorithm>
#include <new>

#include "UUnicode.h"
#include "XLSSimpleDOM.h"
#include "XPGDocContentType.h"
#include "XbStreamAdapters.h"

namespace {

constexpr const char* ContentTypesName = "[Content_Types].xml";

std::string IdKey(std::string_view id) { return UUnicode::UpperCase(id); }

// Appends the segments of a target to a resolved path: "" and "." segments
// vanish, ".." takes back the last segment and is dropped at the top.
void AppendSegments(std::vector<std::string>& segments, std::string_view text) {
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view seg = text.substr(start, end - start);
    if (seg == "..") {
      if (!segments.empty()) segments.pop_back();
    } else if (!seg.empty() && seg != ".") {
      segments.emplace_back(seg);
    }
    start = end + 1;
  }
}

std::string JoinSegments(const std::vector<std::string>& segments) {
  std::string path;
  for (const std::string& s : segments) {
    if (!path.empty()) path += '/';
    path += s;
  }
  return path;
}

void SplitLast(const std::string& path, std::string& folder, std::string& name) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) {
    folder.clear();
    name = path;
  } else {
    folder = path.substr(0, slash);
    name = path.substr(slash + 1);
  }
}

std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

std::string Numbered(const char* pattern, int n) {
  std::string s(pattern);
  const size_t at = s.find("%d");
  return s.replace(at, 2, std::to_string(n));
}

} // namespace

std::string ResolvePartPath(std::string_view folder, std::string_view target) {
  std::vector<std::string> segments;
  if (target.empty() || target[0] != '/') AppendSegments(segments, folder);
  AppendSegments(segments, target);
  return JoinSegments(segments);
}

// ---------------------------------------------------------------------------
// TOPCItem

TOPCItem::TOPCItem(TOPCContainer* owner, TOPCItem* parent, int index, uint8_t targetMode, std::string relType)
    : Owner(owner), Parent(parent), Index(index), RelType(std::move(relType)), TargetMode(targetMode) {}

TOPCItem::~TOPCItem() = default;

void TOPCItem::SetTarget(const std::string& target) {
  // A child already in its parent's list keeps the parent's target index right.
  const bool listed = Parent && Index >= 0 && Index < Parent->ChildCount() &&
                      Parent->FChildren[static_cast<size_t>(Index)].get() == this;
  const std::string old = listed ? GetTarget() : std::string();
  if (IsExternal()) {
    Folder.clear();
    Name = target;
    FAbsolute = false;
  } else {
    FAbsolute = !target.empty() && target.front() == '/';
    SplitLast(target, Folder, Name);
  }
  if (listed) Parent->TargetChanged(Index, old);
}

std::string TOPCItem::GetTarget() const {
  if (!Folder.empty()) return Folder + "/" + Name;
  return FAbsolute ? "/" + Name : Name;
}

std::string TOPCItem::GetPath() const {
  // Each target is relative to the folder of its source part; an absolute
  // target starts again at the package root.
  std::vector<const TOPCItem*> chain;
  for (const TOPCItem* p = this; p && p->Parent; p = p->Parent) {
    chain.push_back(p);
    if (p->FAbsolute) break;
  }
  std::vector<std::string> segments;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    if (it != chain.rbegin() && !segments.empty()) segments.pop_back();
    if ((*it)->FAbsolute) segments.clear();
    AppendSegments(segments, (*it)->GetTarget());
  }
  return JoinSegments(segments);
}

std::string TOPCItem::GetFolder() const {
  std::string folder, name;
  SplitLast(GetPath(), folder, name);
  return folder;
}

std::string TOPCItem::GetRelsName() const {
  std::string folder, name;
  SplitLast(GetPath(), folder, name);
  std::string rels = folder + "/_rels/" + name + ".rels";
  if (rels.size() > 1 && rels.front() == '/') rels.erase(0, 1);
  return rels;
}

TOPCItem* TOPCItem::Childs(int index) const {
  if (index < 0 || index >= ChildCount()) RaiseListIndexError(index);
  return FChildren[static_cast<size_t>(index)].get();
}

TOPCItem* TOPCItem::FindChildById(std::string_view id) const {
  const auto it = FIds.find(IdKey(id));
  return it == FIds.end() ? nullptr : FChildren[static_cast<size_t>(it->second)].get();
}

TOPCItem* TOPCItem::FindChildByTarget(std::string_view target) const {
  // Through the index, so that adding a part to a parent of many does not
  // compare its target with every other.
  const auto it = FTargets.find(std::string(target));
  return it == FTargets.end() ? nullptr : FChildren[static_cast<size_t>(it->second)].get();
}

void TOPCItem::TargetChanged(int index, const std::string& oldTarget) {
  const auto old = FTargets.find(oldTarget);
  if (old != FTargets.end() && old->second == index) {
    FTargets.erase(old);
    // Another child may carry the old target too: the first one answers now.
    for (int i = 0; i < ChildCount(); ++i)
      if (FChildren[static_cast<size_t>(i)]->GetTarget() == oldTarget) {
        FTargets.emplace(oldTarget, i);
        break;
      }
  }
  const std::string target = FChildren[static_cast<size_t>(index)]->GetTarget();
  const auto now = FTargets.find(target);
  if (now == FTargets.end() || now->second > index) FTargets[target] = index;
}

bool TOPCItem::FindByType(std::string_view relType, TOPCItemList& list, bool clearFirst) const {
  if (clearFirst) list.Clear();
  for (const auto& child : FChildren)
    if (child->RelType == relType) list.Add(child.get());
  return list.Count() > 0;
}

TOPCItem* TOPCItem::FindOneByType(std::string_view relType) const {
  TOPCItem* found = nullptr;
  for (const auto& child : FChildren) {
    if (child->RelType != relType) continue;
    if (found) throw Exception("OPC: only one item of type " + std::string(relType) + " excpected");
    found = child.get();
  }
  return found;
}

std::string TOPCItem::GetTargetById(std::string_view id) const {
  const TOPCItem* child = FindChildById(id);
  return child ? child->GetTarget() : std::string();
}

void TOPCItem::MarkTreeConsumed() {
  std::vector<TOPCItem*> stack{this};
  while (!stack.empty()) {
    TOPCItem* item = stack.back();
    stack.pop_back();
    item->Consumed = true;
    for (const auto& child : item->FChildren) stack.push_back(child.get());
  }
}

std::string TOPCItem::NewId() const {
  // Ids read from a package stay as they were; a new one never repeats one.
  for (int n = ChildCount() + 1;; ++n) {
    std::string id = "rId" + std::to_string(n);
    if (FIds.find(IdKey(id)) == FIds.end()) return id;
  }
}

TOPCItem& TOPCItem::AppendChild(std::string id, std::unique_ptr<TOPCItem> item) {
  item->FId = std::move(id);
  FIds.emplace(IdKey(item->FId), ChildCount());
  FTargets.emplace(item->GetTarget(), ChildCount());
  FChildren.push_back(std::move(item));
  return *FChildren.back();
}

void TOPCItem::ClearChildren() {
  // Children go bottom-up, so a deep tree never recurses in the destructors.
  std::vector<std::unique_ptr<TOPCItem>> pending;
  for (auto& child : FChildren) pending.push_back(std::move(child));
  FChildren.clear();
  FIds.clear();
  FTargets.clear();
  while (!pending.empty()) {
    std::unique_ptr<TOPCItem> item = std::move(pending.back());
    pending.pop_back();
    for (auto& child : item->FChildren) pending.push_back(std::move(child));
    item->FChildren.clear();
  }
}

TOPCItem* TOPCItemList::GetItems(int index) const {
  if (index < 0 || index >= Count()) RaiseListIndexError(index);
  return FItems[static_cast<size_t>(index)];
}

// ---------------------------------------------------------------------------
// TOPC_ContentTypes

TOPC_ContentTypes::TOPC_ContentTypes() { AddDefaults(); }

void TOPC_ContentTypes::AddDefaults() {
  AddDefault("rels", "application/vnd.openxmlformats-package.relationships+xml");
  AddDefault("xml", "application/xml");
  AddDefault("vml", "application/vnd.openxmlformats-officedocument.vmlDrawing");
  AddDefault("bin", "application/vnd.openxmlformats-officedocument.spreadsheetml.printerSettings");
  AddDefault("jpeg", "image/jpeg");
  AddDefault("png", "image/png");
  AddDefault("wmf", "image/x-wmf");
  AddDefault("emf", "image/x-emf");
}

int TOPC_ContentTypes::Find(std::string_view key, bool isOverride) const {
  std::string k(isOverride ? "O" : "D");
  k += key;
  const auto it = FIndex.find(k);
  return it == FIndex.end() ? -1 : it->second;
}

void TOPC_ContentTypes::AddDefault(const std::string& extension, const std::string& contentType) {
  if (Find(extension, false) >= 0) return;
  FIndex.emplace("D" + extension, Count());
  FItems.push_back(std::make_unique<TOPC_ContentTypeDefault>(extension, contentType));
}

void TOPC_ContentTypes::AddOverride(const std::string& partName, const std::string& contentType) {
  const std::string name = !partName.empty() && partName.front() != '/' ? "/" + partName : partName;
  if (Find(name, true) >= 0) return;
  FIndex.emplace("O" + name, Count());
  FItems.push_back(std::make_unique<TOPC_ContentTypeOverride>(name, contentType));
}

int TOPC_ContentTypes::FindDefault(std::string_view extension) const { return Find(extension, false); }

int TOPC_ContentTypes::FindOverride(std::string_view partName) const { return Find(partName, true); }

void TOPC_ContentTypes::Reset() {
  FItems.clear();
  FIndex.clear();
  AddDefaults();
}

const TOPC_ContentType& TOPC_ContentTypes::GetItems(int index) const {
  if (index < 0 || index >= Count()) RaiseListIndexError(index);
  return *FItems[static_cast<size_t>(index)];
}

// ---------------------------------------------------------------------------
// TOPCContainer

TOPCContainer::TOPCContainer()
    : FArchive(std::make_unique<TXLSZipArchiveIntfXLS>()),
      FRoot(std::make_unique<TOPCItem>(this, nullptr, -1, sttmInternal, std::string(TOPCItem::RootRelType))) {}

TOPCContainer::~TOPCContainer() { FRoot->ClearChildren(); }

void TOPCContainer::NewArchive() {
  // An archive left open by a write that never finished is not finished now:
  // its stream may be gone.
  if (FArchive) FArchive->Abandon();
  FArchive = std::make_unique<TXLSZipArchiveIntfXLS>();
}

void TOPCContainer::OpenRead(TStream& stream) {
  if (State != 0) throw Exception("OPC is allready open");
  NewArchive();
  Clear();
  State = 1;
  FReadingPart.clear();
  FArchive->OpenRead(stream);
  ReadContentTypes();
  ReadRels(*FRoot);
}

void TOPCContainer::OpenWrite(TStream& stream) {
  NewArchive();
  State = 2;
  FArchive->OpenWrite(stream);
}

void TOPCContainer::Close() {
  struct ToClosed {
    uint8_t& state;
    ~ToClosed() { state = 0; }
  } toClosed{State};
  if (State != 2) return;
  try {
    WriteContentTypes();
    WriteRels(*FRoot);
    FArchive->Close();
  } catch (...) {
    FArchive->Abandon();
    throw;
  }
}

void TOPCContainer::Abandon() {
  State = 0;
  FArchive->Abandon();
}

void TOPCContainer::Clear() {
  FRoot->ClearChildren();
  FContentTypes.Reset();
  FReadContentTypes.clear();
  FItemCount = 0;
}

namespace {
std::string IdFor(const TOPCItem& parent, const std::string& wanted) {
  return !wanted.empty() && !parent.FindChildById(wanted) ? wanted : parent.NewId();
}
} // namespace

TOPCItem* TOPCContainer::AddChild(TOPCItem* parent, const std::string& relType, const std::string& target,
                                  const std::string& id) {
  if (!parent) throw Exception("OPC parent part is not set");
  if (TOPCItem* existing = parent->FindChildByTarget(target)) return existing;
  auto item = std::make_unique<TOPCItem>(this, parent, parent->ChildCount(), sttmInternal, relType);
  item->SetTarget(target);
  TOPCItem& added = parent->AppendChild(IdFor(*parent, id), std::move(item));
  added.State = 2;
  return &added;
}

TOPCItem* TOPCContainer::AddExternalChild(TOPCItem* parent, const std::string& relType, const std::string& target,
                                          const std::string& id) {
  if (!parent) throw Exception("OPC parent part is not set");
  auto item = std::make_unique<TOPCItem>(this, parent, parent->ChildCount(), sttmExternal, relType);
  item->SetTarget(target);
  TOPCItem& added = parent->AppendChild(IdFor(*parent, id), std::move(item));
  added.State = 2;
  return &added;
}

TOPCItem* TOPCContainer::CreatePart(TOPCItem* parent, const std::string& relType, const std::string& contentType,
                                    const std::string& target, const std::string& id) {
  TOPCItem* item = AddChild(parent, relType, target, id);
  item->State = 2;
  if (!contentType.empty()) FContentTypes.AddOverride(item->GetPath(), contentType);
  return item;
}

TOPCItem* TOPCContainer::CreateExternal(TOPCItem* parent, const std::string& relType, const std::string& target,
                                        const std::string& id) {
  return AddExternalChild(parent, relType, target, id);
}

namespace {
std::string WritablePath(const TOPCItem& item) {
  if (item.State != 2) throw Exception("OPC Item is not opened for writing.");
  std::string path = item.GetPath();
  if (path.empty() || item.IsExternal()) throw Exception("Invalid part name " + Quoted(item.GetTarget()));
  return path;
}
} // namespace

TStream* TOPCContainer::CreateItemStream(TOPCItem* item) { return FArchive->CreateFile(WritablePath(*item)); }

void TOPCContainer::CloseItemStream(TOPCItem*, TStream* stream) { FArchive->CloseFile(stream); }

void TOPCContainer::WriteItemData(TOPCItem* item, TStream& stream) { FArchive->AddFile(WritablePath(*item), stream); }

void TOPCContainer::CloseItem(TOPCItem* item) {
  if (item->State != 1 && item->State != 2) throw Exception("Close on not open OPC Item.");
  item->State = 0;
}

TOPCItem* TOPCContainer::OpenChildById(TOPCItem* parent, std::string_view relType, std::string_view id) {
  TOPCItem* item = parent ? parent->FindChildById(id) : nullptr;
  if (!item) return nullptr;
  if (item->RelType != relType)
    throw Exception("OPC Item is not of excpected type " + Quoted(relType));
  item->State = 1;
  return item;
}

TOPCItem* TOPCContainer::OpenChildByType(TOPCItem* parent, std::string_view relType) {
  TOPCItem* item = parent ? parent->FindOneByType(relType) : nullptr;
  if (item) item->State = 1;
  return item;
}

std::unique_ptr<TStream> TOPCContainer::GetItemStream(TOPCItem* item) {
  FReadingPart = item->GetPath();
  std::unique_ptr<TStream> stream = FArchive->OpenFile(FReadingPart);
  if (MarkReads) item->Consumed = true;
  return stream;
}

std::unique_ptr<TStream> TOPCContainer::GetContentTypesStream() {
  if (FArchive->FindFile(ContentTypesName) < 0) return nullptr;
  FReadingPart = ContentTypesName;
  return FArchive->OpenFile(ContentTypesName);
}

void TOPCContainer::CheckPackageXmlSize(TStream& stream, const std::string& name) const {
  if (stream.GetSize() > FPackageXmlLimit) throw Exception("Package part " + Quoted(name) + " is too large");
}

void TOPCContainer::ReadContentTypes() {
  TXPGDocContentType doc;
  {
    FReadingPart = ContentTypesName;
    std::unique_ptr<TStream> stream = FArchive->OpenFile(ContentTypesName);
    CheckPackageXmlSize(*stream, ContentTypesName);
    TXbStreamInput input(*stream);
    doc.LoadFromStream(input);
  }
  const TCT_Types& types = doc.Types();
  for (int i = 0; i < types.Default.Count(); ++i) {
    FContentTypes.AddDefault(types.Default[i]->Extension, types.Default[i]->ContentType);
    FReadContentTypes.emplace("D" + UUnicode::AsciiLowerCase(types.Default[i]->Extension), types.Default[i]->ContentType);
  }
  for (int i = 0; i < types.Override.Count(); ++i) {
    FContentTypes.AddOverride(types.Override[i]->PartName, types.Override[i]->ContentType);
    std::string name = UUnicode::AsciiLowerCase(types.Override[i]->PartName);
    if (!name.starts_with('/')) name.insert(0, 1, '/');
    FReadContentTypes.emplace("O" + name, types.Override[i]->ContentType);
  }
}

std::string TOPCContainer::ReadContentType(const std::string& path) const {
  // The package's own entries decide, not the defaults a written package
  // starts with: a .bin part may well be no printer settings.
  if (const auto o = FReadContentTypes.find("O/" + UUnicode::AsciiLowerCase(path)); o != FReadContentTypes.end())
    return o->second;
  const std::size_t dot = path.rfind('.');
  if (dot == std::string::npos || path.find('/', dot) != std::string::npos) return {};
  const auto d = FReadContentTypes.find("D" + UUnicode::AsciiLowerCase(std::string_view(path).substr(dot + 1)));
  return d == FReadContentTypes.end() ? std::string() : d->second;
}

void TOPCContainer::WriteContentTypes() {
  TXPGDocContentType doc;
  doc.Namespaces().AddNameValue("xmlns", OPCRel::ContentTypesNamespace);
  for (int i = 0; i < FContentTypes.Count(); ++i) {
    const TOPC_ContentType& entry = FContentTypes.GetItems(i);
    if (entry.IsOverride()) {
      TCT_Override* o = doc.Types().Override.Add();
      o->PartName = entry.Key;
      o->ContentType = entry.ContentType;
    } else {
      TCT_Default* d = doc.Types().Default.Add();
      d->Extension = entry.Key;
      d->ContentType = entry.ContentType;
    }
  }
  TStream* stream = FArchive->CreateFile(ContentTypesName);
  TXbStreamOutput output(*stream);
  doc.SaveToStream(output);
  FArchive->CloseFile(stream);
}

TOPCItem& TOPCContainer::AddFromRelationship(TOPCItem& parent, const TCT_Relationship& rel) {
  if (++FItemCount > MaxRelationships) throw Exception("Too many relationships in the package");
  const uint8_t mode = rel.TargetMode == XbEnumUnset ? static_cast<uint8_t>(sttmInternal) : rel.TargetMode;
  auto item = std::make_unique<TOPCItem>(this, &parent, parent.ChildCount(), mode, rel.Type);
  item->SetTarget(rel.Target);
  return parent.AppendChild(rel.Id, std::move(item));
}

void TOPCContainer::ReadRels(TOPCItem& item) {
  std::vector<std::string> path;
  ReadRels(item, 0, path);
}

void TOPCContainer::ReadRels(TOPCItem& item, int depth, std::vector<std::string>& path) {
  const std::string relsName = item.GetRelsName();
  if (FArchive->FindFile(relsName) < 0) return;
  const int first = item.ChildCount();
  {
    TXPGDocOPC doc;
    FReadingPart = relsName;
    std::unique_ptr<TStream> stream = FArchive->OpenFile(relsName);
    CheckPackageXmlSize(*stream, relsName);
    TXbStreamInput input(*stream);
    doc.LoadFromStream(input);
    const TCT_RelationshipXbList& rels = doc.Relationships().Relationship;
    for (int i = 0; i < rels.Count(); ++i) AddFromRelationship(item, *rels[i]);
  }
  // A part is followed once on every path from the root: a relationship back
  // to a part on the way down (a cycle) stays an item but is not followed, and
  // nothing is followed deeper than the bound.
  if (depth + 1 >= MaxRelsDepth) return;
  for (int i = first; i < item.ChildCount(); ++i) {
    TOPCItem& child = *item.Childs(i);
    if (child.IsExternal()) continue;
    std::string key = UUnicode::AsciiUpperCase(child.GetPath());
    if (key.empty() || std::find(path.begin(), path.end(), key) != path.end()) continue;
    path.push_back(std::move(key));
    ReadRels(child, depth + 1, path);
    path.pop_back();
  }
}

void TOPCContainer::WriteRels(TOPCItem& item) {
  // Pre-order: an item's relationships part, then those of its children.
  std::vector<TOPCItem*> stack{&item};
  while (!stack.empty()) {
    TOPCItem* current = stack.back();
    stack.pop_back();
    if (current->ChildCount() == 0) continue;
    TXPGDocOPC doc;
    if (!RelsNamespace.empty()) doc.Namespaces().AddNameValue("xmlns", RelsNamespace);
    for (int i = 0; i < current->ChildCount(); ++i) {
      const TOPCItem& child = *current->Childs(i);
      TCT_Relationship* rel = doc.Relationships().Relationship.Add();
      rel->Id = child.GetId();
      rel->Type = child.RelType;
      rel->Target = child.GetTarget();
      if (child.IsExternal()) rel->TargetMode = sttmExternal;
    }
    TStream* stream = FArchive->CreateFile(current->GetRelsName());
    TXbStreamOutput output(*stream);
    doc.SaveToStream(output);
    FArchive->CloseFile(stream);
    for (int i = current->ChildCount() - 1; i >= 0; --i)
      if (!current->Childs(i)->IsExternal()) stack.push_back(current->Childs(i));
  }
}

void TOPCContainer::LoadUnreadParts(TOPCItemList& list) {
  std::vector<TOPCItem*> stack{FRoot.get()};
  while (!stack.empty()) {
    TOPCItem* item = stack.back();
    stack.pop_back();
    if (!item->Name.empty() && !item->Consumed) list.Add(item);
    for (int i = item->ChildCount() - 1; i >= 0; --i) stack.push_back(item->Childs(i));
  }
  int64_t budget = FKeptTotalLimit;
  for (int i = 0; i < list.Count(); ++i)
    if (!list.GetItems(i)->IsExternal()) LoadPartData(*list.GetItems(i), budget);
}

void TOPCContainer::LoadPartData(TOPCItem& item, int64_t& budget) {
  const std::string path = item.GetPath();
  if (path.empty()) return;
  if (FArchive->FindFile(path) < 0) {
    item.LoadError = "Can not find file " + path + " in ZIP";
    return;
  }
  try {
    FReadingPart = path;
    std::unique_ptr<TStream> entry = FArchive->OpenFile(path);
    auto data = std::make_unique<TMemoryStream>();
    const int64_t limit = std::min(FKeptPartLimit, budget);
    if (ReadBudget && !item.Charged && entry->GetSize() <= limit) data->Reserve(ReadBudget->TakeDeclared(entry->GetSize()));
    char buffer[16384];
    for (;;) {
      const int64_t n = entry->Read(buffer, sizeof buffer);
      if (n <= 0) break;
      if (data->GetSize() + n > limit) throw Exception("Part " + Quoted(path) + " is too large to keep");
      const int64_t capacity = data->Capacity();
      const bool grows = ReadBudget && !item.Charged && data->GetSize() + n > capacity;
      if (grows) ReadBudget->TakeGrowth(data->GetSize(), capacity, n);
      data->WriteBuffer(buffer, n);
      if (grows) ReadBudget->GiveBack(capacity);
    }
    budget -= data->GetSize();
    item.Data = std::move(data);
    item.ContentType = ReadContentType(path);
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const EXbOverBudget&) {
    throw;
  } catch (const std::exception& e) {
    // One damaged part costs that part, not the package; the reason goes
    // with the item so that whoever keeps it can tell what was lost.
    item.Data.reset();
    item.LoadError = e.what();
  }
}

// ---------------------------------------------------------------------------
// TOPC_XLSX

TOPC_XLSX::TOPC_XLSX() {
  MarkReads = true;
  RelsNamespace = OPCRel::RelsNamespace;
}

void TOPC_XLSX::OpenRead(TStream& stream) {
  TOPCContainer::OpenRead(stream);
  Root().FindByType(OPCRel::Workbook, FList, true);
  if (FList.Count() == 0) throw Exception("Can not find workbook in OPC");
  if (FList.Count() > 1) throw Exception("More than one workbook in OPC");
  Workbook = FList.GetItems(0);
  Workbook->FindByType(OPCRel::CalcChain, FList, true);
  if (FList.Count() > 0) FList.GetItems(0)->MarkConsumed();
}

void TOPC_XLSX::OpenWrite(TStream& stream) {
  TOPCContainer::OpenWrite(stream);
  FPrinterSettingsCount = 0;
}

void TOPC_XLSX::Close() {
  TOPCContainer::Close();
  Workbook = nullptr;
}

void TOPC_XLSX::Abandon() {
  TOPCContainer::Abandon();
  Workbook = nullptr;
}

void TOPC_XLSX::Clear() {
  TOPCContainer::Clear();
  FList.Clear();
  Workbook = CurrentSheet = CurrentDrawing = CurrentTable = nullptr;
}

void TOPC_XLSX::CheckWorkbook() const {
  if (!Workbook) throw Exception("OPC Workbook is not open.");
}

TOPCItem* TOPC_XLSX::AddWithData(TOPCItem* parent, const char* relType, const char* contentType,
                                 const std::string& target, TStream& stream) {
  TOPCItem* item = AddChild(parent, relType, target);
  WriteItemData(item, stream);
  ContentTypes().AddOverride(item->GetPath(), contentType);
  return item;
}

TOPCItem* TOPC_XLSX::AddCoreProperties(TStream& stream) {
  return AddWithData(&Root(), OPCRel::Core, OPCContentType::Core, "docProps/core.xml", stream);
}

TOPCItem* TOPC_XLSX::AddWorkbook(const char* contentType) {
  if (Workbook) throw Exception("OPC workbook is open");
  Workbook = CreatePart(&Root(), OPCRel::Workbook, contentType, "xl/workbook.xml");
  return Workbook;
}

TOPCItem* TOPC_XLSX::AddAppProperties(TStream& stream) {
  return AddWithData(&Root(), OPCRel::App, OPCContentType::App, "docProps/app.xml", stream);
}

TOPCItem* TOPC_XLSX::AddStyles() {
  CheckWorkbook();
  return CreatePart(Workbook, OPCRel::Styles, OPCContentType::Styles, "styles.xml");
}

TOPCItem* TOPC_XLSX::AddSharedStrings() {
  CheckWorkbook();
  return CreatePart(Workbook, OPCRel::SharedStrings, OPCContentType::SharedStrings, "sharedStrings.xml");
}

TOPCItem* TOPC_XLSX::AddConnections() {
  CheckWorkbook();
  return CreatePart(Workbook, OPCRel::Connections, OPCContentType::Connections, "connections.xml");
}

TOPCItem* TOPC_XLSX::AddWorksheet(int n) {
  CurrentSheet = CreatePart(Workbook, OPCRel::Worksheet, OPCContentType::Worksheet, Numbered("worksheets/sheet%d.xml", n));
  return CurrentSheet;
}

TOPCItem* TOPC_XLSX::AddChartsheet(int n) {
  CurrentSheet =
      CreatePart(Workbook, OPCRel::Chartsheet, OPCContentType::Chartsheet, Numbered("chartsheets/sheet%d.xml", n));
  return CurrentSheet;
}

TOPCItem* TOPC_XLSX::AddTheme(TStream& stream, int n) {
  return AddWithData(Workbook, OPCRel::Theme, OPCContentType::Theme, Numbered("theme/theme%d.xml", n), stream);
}

TOPCItem* TOPC_XLSX::AddExternalLink(int n) {
  return CreatePart(Workbook, OPCRel::ExternalLink, OPCContentType::ExternalLink,
                    Numbered("externalLinks/externalLink%d.xml", n));
}

TOPCItem* TOPC_XLSX::AddExternalLinkPath(TOPCItem* parent, const std::string& target) {
  return CreateExternal(parent, OPCRel::ExternalLinkPath, target);
}

TOPCItem* TOPC_XLSX::AddPivotCacheDefinition(TOPCItem* parent, int n) {
  return CreatePart(parent ? parent : Workbook, OPCRel::PivotCacheDefinition, OPCContentType::PivotCacheDefinition,
                    Numbered("pivotCache/pivotCacheDefinition%d.xml", n));
}

TOPCItem* TOPC_XLSX::AddPivotCacheRecords(TOPCItem* parent, int n) {
  return CreatePart(parent, OPCRel::PivotCacheRecords, OPCContentType::PivotCacheRecords,
                    Numbered("pivotCacheRecords%d.xml", n));
}

TOPCItem* TOPC_XLSX::AddPivotTable() {
  return CreatePart(CurrentSheet, OPCRel::PivotTable, OPCContentType::PivotTable,
                    Numbered("../pivotTables/pivotTable%d.xml", ++FPivotTableCount));
}

TOPCItem* TOPC_XLSX::AddDrawing(TOPCItem* parent, int n) {
  CurrentDrawing = CreatePart(parent, OPCRel::Drawing, OPCContentType::Drawing, Numbered("../drawings/drawing%d.xml", n));
  return CurrentDrawing;
}

TOPCItem* TOPC_XLSX::AddVmlDrawing(TOPCItem* parent, int n) {
  return CreatePart(parent, OPCRel::VmlDrawing, "", Numbered("../drawings/vmlDrawing%d.vml", n));
}

TOPCItem* TOPC_XLSX::AddComments(TOPCItem* parent, int n) {
  return CreatePart(parent, OPCRel::Comments, OPCContentType::Comments, Numbered("../comments%d.xml", n));
}

TOPCItem* TOPC_XLSX::AddTable(TOPCItem* parent) {
  return CreatePart(parent, OPCRel::Table, OPCContentType::Table, Numbered("../tables/table%d.xml", ++FTableCount));
}

TOPCItem* TOPC_XLSX::AddQueryTable(TOPCItem* parent) {
  return CreatePart(parent, OPCRel::QueryTable, OPCContentType::QueryTable,
                    Numbered("../queryTables/queryTable%d.xml", ++FQueryTableCount));
}

TOPCItem* TOPC_XLSX::AddPrinterSettings(TOPCItem* parent, TStream& stream, std::string& id) {
  TOPCItem* item = CreatePart(parent, OPCRel::PrinterSettings, "",
                              Numbered("../printerSettings/printerSettings%d.bin", ++FPrinterSettingsCount));
  WriteItemData(item, stream);
  id = item->GetId();
  CloseItem(item);
  return item;
}

TOPCItem* TOPC_XLSX::AddHyperlink(TOPCItem* parent, const std::string& target) {
  return CreateExternal(parent, OPCRel::Hyperlink, target);
}

TOPCItem* TOPC_XLSX::AddChart() {
  return CreatePart(CurrentDrawing, OPCRel::Chart, OPCContentType::Chart, Numbered("../charts/chart%d.xml", ++FChartCount));
}

TOPCItem* TOPC_XLSX::AddChartColors(TOPCItem* parent) {
  return CreatePart(parent, OPCRel::ChartColorStyle, OPCContentType::ChartColorStyle, Numbered("colors%d.xml", FChartCount));
}

TOPCItem* TOPC_XLSX::AddChartStyle(TOPCItem* parent) {
  return CreatePart(parent, OPCRel::ChartStyle, OPCContentType::ChartStyle, Numbered("style%d.xml", FChartCount));
}

TOPCItem* TOPC_XLSX::AddImage(int n, const std::string& extension) {
  return CreatePart(CurrentDrawing, OPCRel::Image, "", Numbered("../media/image%d.", n) + extension);
}

// Reading

std::unique_ptr<TStream> TOPC_XLSX::ReadOneOf(TOPCItem* parent, const char* relType) {
  TOPCItem* item = OpenChildByType(parent, relType);
  if (!item) return nullptr;
  std::unique_ptr<TStream> stream = GetItemStream(item);
  CloseItem(item);
  return stream;
}

std::unique_ptr<TStream> TOPC_XLSX::ReadById(TOPCItem* parent, const char* relType, std::string_view id, bool keepOpen,
                                             TOPCItem** found) {
  TOPCItem* item = OpenChildById(parent, relType, id);
  if (found) *found = item;
  if (!item) return nullptr;
  std::unique_ptr<TStream> stream = GetItemStream(item);
  if (!keepOpen) CloseItem(item);
  return stream;
}

void TOPC_XLSX::CollectIds(TOPCItem* parent, const char* relType, std::vector<std::string>& list) {
  if (!parent) return;
  for (int i = 0; i < parent->ChildCount(); ++i)
    if (parent->Childs(i)->RelType == relType) list.push_back(parent->Childs(i)->GetId());
}

std::unique_ptr<TStream> TOPC_XLSX::ReadOptional(TOPCItem* parent, const char* relType) {
  // A relationship to a part the archive lacks leaves the part unread: the
  // unread parts are told and left out, the rest of the package opens.
  const TOPCItem* item = parent ? parent->FindOneByType(relType) : nullptr;
  if (!item || Archive()->FindFile(item->GetPath()) < 0) return nullptr;
  return ReadOneOf(parent, relType);
}

std::unique_ptr<TStream> TOPC_XLSX::GetCorePropertiesStream() { return ReadOptional(&Root(), OPCRel::Core); }

std::unique_ptr<TStream> TOPC_XLSX::GetWorkbookStream() {
  TOPCItem* item = OpenChildByType(&Root(), OPCRel::Workbook);
  if (!item) return nullptr;
  Workbook = item;
  std::unique_ptr<TStream> stream = GetItemStream(item);
  CloseItem(item);
  return stream;
}

std::unique_ptr<TStream> TOPC_XLSX::GetStylesStream() {
  CheckWorkbook();
  return ReadOneOf(Workbook, OPCRel::Styles);
}

std::unique_ptr<TStream> TOPC_XLSX::GetSharedStringsStream() {
  CheckWorkbook();
  return ReadOneOf(Workbook, OPCRel::SharedStrings);
}

std::unique_ptr<TStream> TOPC_XLSX::GetConnectionsStream() {
  CheckWorkbook();
  return ReadOptional(Workbook, OPCRel::Connections);
}

bool TOPC_XLSX::IsChartsheet(std::string_view id) {
  const TOPCItem* item = Workbook ? Workbook->FindChildById(id) : nullptr;
  return item && item->RelType == OPCRel::Chartsheet;
}

std::string TOPC_XLSX::SheetPartPath(std::string_view id) {
  const TOPCItem* item = Workbook ? Workbook->FindChildById(id) : nullptr;
  return item && !item->IsExternal() ? item->GetPath() : std::string();
}

std::unique_ptr<TStream> TOPC_XLSX::OpenWorksheet(std::string_view id) {
  CheckWorkbook();
  TOPCItem* item = nullptr;
  std::unique_ptr<TStream> stream = ReadById(Workbook, OPCRel::Worksheet, id, true, &item);
  if (!item) throw Exception("Can not find worksheet in OPC");
  CurrentSheet = item;
  return stream;
}

std::unique_ptr<TStream> TOPC_XLSX::OpenChartsheet(std::string_view id) {
  CheckWorkbook();
  TOPCItem* item = nullptr;
  std::unique_ptr<TStream> stream = ReadById(Workbook, OPCRel::Chartsheet, id, true, &item);
  if (!item) throw Exception("Can not find worksheet in OPC");
  CurrentSheet = item;
  return stream;
}

void TOPC_XLSX::GetSheetRelTarget(std::string_view sheetId, std::string_view id, std::string& target) {
  CheckWorkbook();
  const TOPCItem* sheet = Workbook->FindChildById(sheetId);
  if (!sheet) throw Exception("Can not find worksheet in OPC");
  target = sheet->GetTargetById(id);
}

std::unique_ptr<TStream> TOPC_XLSX::GetSheetCommentsStream(std::string_view sheetId) {
  CheckWorkbook();
  TOPCItem* sheet = OpenChildById(Workbook, OPCRel::Worksheet, sheetId);
  if (!sheet) return nullptr;
  CloseItem(sheet);
  return ReadOneOf(sheet, OPCRel::Comments);
}

std::unique_ptr<TStream> TOPC_XLSX::GetPrinterSettingsStream(std::string_view id) {
  return ReadById(CurrentSheet, OPCRel::PrinterSettings, id, false);
}

std::unique_ptr<TStream> TOPC_XLSX::GetVmlDrawingStream(std::string_view id) {
  std::unique_ptr<TStream> stream = ReadById(CurrentSheet, OPCRel::VmlDrawing, id, false);
  if (!stream) throw Exception("Can not find VmlDrawing " + std::string(id) + " in OPC");
  return stream;
}

bool TOPC_XLSX::GetPivotTableIds(std::vector<std::string>& list) {
  CollectIds(CurrentSheet, OPCRel::PivotTable, list);
  return !list.empty();
}

std::unique_ptr<TStream> TOPC_XLSX::GetPivotTableStream(std::string_view id) {
  TOPCItem* item = OpenChildById(CurrentSheet, OPCRel::PivotTable, id);
  if (!item) throw Exception("Can not find pivotTable " + std::string(id) + " in OPC");
  std::unique_ptr<TStream> stream = GetItemStream(item);
  item->MarkTreeConsumed();
  CloseItem(item);
  return stream;
}

std::unique_ptr<TStream> TOPC_XLSX::OpenDrawing(std::string_view id) {
  TOPCItem* item = nullptr;
  std::unique_ptr<TStream> stream = ReadById(CurrentSheet, OPCRel::Drawing, id, true, &item);
  if (!item) throw Exception("Can not find Drawing in OPC");
  CurrentDrawing = item;
  return stream;
}

std::unique_ptr<TStream> TOPC_XLSX::OpenTable(std::string_view id) {
  TOPCItem* item = nullptr;
  std::unique_ptr<TStream> stream = ReadById(CurrentSheet, OPCRel::Table, id, true, &item);
  if (!item) throw Exception("Can not find Table in OPC");
  CurrentTable = item;
  return stream;
}

std::unique_ptr<TStream> TOPC_XLSX::GetQueryTableStream() {
  // A table has at most one query table; the only one of that type is taken.
  return ReadOneOf(CurrentTable, OPCRel::QueryTable);
}

bool TOPC_XLSX::GetImageIds(std::vector<std::string>& list) {
  CollectIds(CurrentDrawing, OPCRel::Image, list);
  return !list.empty();
}

std::unique_ptr<TStream> TOPC_XLSX::GetImageStream(std::string_view id, std::string& target) {
  TOPCItem* item = nullptr;
  std::unique_ptr<TStream> stream = ReadById(CurrentDrawing, OPCRel::Image, id, false, &item);
  if (!item) throw Exception("Can not find Image in OPC");
  target = item->GetTarget();
  return stream;
}

TOPCItem* TOPC_XLSX::FindChart(std::string_view id) {
  TOPCItem* item = OpenChildById(CurrentDrawing, OPCRel::Chart, id);
  if (!item) throw Exception("Can not find Chart in OPC");
  return item;
}

std::unique_ptr<TStream> TOPC_XLSX::GetChartStream(std::string_view id) {
  std::unique_ptr<TStream> stream = ReadById(CurrentDrawing, OPCRel::Chart, id, false);
  if (!stream) throw Exception("Can not find Chart in OPC");
  return stream;
}

std::unique_ptr<TStream> TOPC_XLSX::GetChartColorsStream(TOPCItem* chart, std::string_view id) {
  std::unique_ptr<TStream> stream = ReadById(chart, OPCRel::ChartColorStyle, id, false);
  if (!stream) throw Exception("Can not find chart colors " + std::string(id) + " in OPC");
  return stream;
}

std::unique_ptr<TStream> TOPC_XLSX::GetChartStyleStream(TOPCItem* chart, std::string_view id) {
  std::unique_ptr<TStream> stream = ReadById(chart, OPCRel::ChartStyle, id, false);
  if (!stream) throw Exception("Can not find chart style " + std::string(id) + " in OPC");
  return stream;
}

std::unique_ptr<TStream> TOPC_XLSX::GetPivotCacheDefinitionStream(std::string_view id) {
  CheckWorkbook();
  std::unique_ptr<TStream> stream = ReadById(Workbook, OPCRel::PivotCacheDefinition, id, false);
  if (!stream) throw Exception("Can not find pivotCacheDefintion " + std::string(id) + " in OPC");
  return stream;
}

std::unique_ptr<TStream> TOPC_XLSX::GetPivotCacheRecordsStream(std::string_view defId, std::string_view id) {
  CheckWorkbook();
  TOPCItem* definition = OpenChildById(Workbook, OPCRel::PivotCacheDefinition, defId);
  if (!definition) throw Exception("Can not find pivotCacheDefintion " + std::string(defId) + " in OPC");
  std::unique_ptr<TStream> stream = ReadById(definition, OPCRel::PivotCacheRecords, id, false);
  if (!stream) throw Exception("Can not find pivotCacheRecords " + std::string(id) + " in OPC");
  return stream;
}

std::unique_ptr<TStream> TOPC_XLSX::GetExternalLinkStream(std::string_view id) {
  CheckWorkbook();
  std::unique_ptr<TStream> stream = ReadById(Workbook, OPCRel::ExternalLink, id, false);
  if (!stream) throw Exception("Can not find ExternalLink in OPC");
  return stream;
}

void TOPC_XLSX::CloseSheet() {
  if (CurrentSheet) CloseItem(CurrentSheet);
  CurrentSheet = nullptr;
}

void TOPC_XLSX::CloseDrawing() {
  if (CurrentDrawing) CloseItem(CurrentDrawing);
  CurrentDrawing = nullptr;
}

void TOPC_XLSX::CloseTable() {
  if (CurrentTable) CloseItem(CurrentTable);
  CurrentTable = nullptr;
}
