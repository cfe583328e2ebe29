#include "XPGDocXLSX.h"

#include <cstdio>

#include "XLSSimpleDOM.h"
#include "XLSWriteXML.h"
#include "XLSXbLists.h"
#include "XPGSchema.h"

namespace {
// A prefix bound to one of these is read as if the elements had none: the
// SpreadsheetML namespace, and the package's relationships and content types
// (Python's ElementTree, among others, writes every element with "ns0:").
constexpr std::string_view MainNamespace = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
constexpr std::string_view StrictMainNamespace = "http://purl.oclc.org/ooxml/spreadsheetml/main";
constexpr std::string_view PackageRelsNamespace = "http://schemas.openxmlformats.org/package/2006/relationships";
constexpr std::string_view ContentTypesNamespace = "http://schemas.openxmlformats.org/package/2006/content-types";
} // namespace

bool TXPGReader::IsUnprefixedNamespace(std::string_view uri) {
  return uri == MainNamespace || uri == StrictMainNamespace || uri == PackageRelsNamespace ||
         uri == ContentTypesNamespace;
}

void TXbPErrors::Error(int kind, std::string_view name, int row) {
  char head[32];
  std::snprintf(head, sizeof head, "Row %d: ", row);
  Message = head;
  Kind = kind;
  Message += kind == UnknownAttribute ? "Unknown Attribute \""
             : kind == UnknownElement ? "Unknown Element \""
                                      : "Value of \"";
  Message += name;
  Message += '"';
  if (kind == UnwritableValue) Message += " left out: it holds a character XML can not carry";
  if (OnError) OnError(*this);
}

namespace {
constexpr std::string_view CompatibilityNamespace = "http://schemas.openxmlformats.org/markup-compatibility/2006";

// Whatever it is handed, unread and unkept.
class TXPGDiscard : public TXPGBase {
public:
  TXPGDiscard() : TXPGBase(nullptr, 0, 0) {}
  TXPGBase* HandleElement(TXPGReader&) override { return this; }
  std::string_view ClassName() const override { return "discard"; }
};
} // namespace

TXPGReader::TXPGReader(TXbPErrors& errors, TXPGBase& root)
    : FErrors(errors), FCurrent(&root), FDiscard(std::make_unique<TXPGDiscard>()) {}

TXPGBase* TXPGReader::Alternate(TXPGBase& current) {
  std::string uri;
  if (!FindNamespace(HasPrefix() ? GetPrefix() : std::string_view(), uri) || uri != CompatibilityNamespace)
    return nullptr;
  const std::string_view name = GetLocalName();
  if (name == "AlternateContent") {
    FAlternates.push_back({FDepth, false});
    return &current;
  }
  // A branch outside a wrapper, or an element of the namespace this reader
  // has no rule for, is any unknown element.
  if (FAlternates.empty() || FAlternates.back().Depth + 1 != FDepth || (name != "Choice" && name != "Fallback"))
    return nullptr;
  TAlternate& wrapper = FAlternates.back();
  bool take = !wrapper.Taken;
  if (take && name == "Choice") {
    const TXbXMLAttributeList& attributes = Attributes();
    std::string_view required;
    for (int i = 0; i < attributes.Count(); ++i)
      if (attributes.GetAttributes(i) == "Requires") required = attributes.GetValues(i);
    // Each prefix named must stand for a namespace read here.
    take = !required.empty();
    while (take && !required.empty()) {
      const std::size_t blank = required.find(' ');
      const std::string_view prefix = required.substr(0, blank);
      required = blank == std::string_view::npos ? std::string_view() : required.substr(blank + 1);
      if (prefix.empty()) continue;
      take = FindNamespace(prefix, uri) && IsUnprefixedNamespace(uri);
    }
  }
  if (!take) return FDiscard.get();
  wrapper.Taken = true;
  return &current;
}

bool TXPGReader::IsMainPrefix(std::string_view prefix) const {
  for (const std::string& p : FMainPrefixes)
    if (p == prefix) return true;
  return false;
}

std::string_view TXPGReader::ElementName() const {
  if (HasPrefix() && !FMainPrefixes.empty() && IsMainPrefix(GetPrefix())) return GetLocalName();
  return GetQualifiedName();
}

bool TXPGReader::FindNamespace(std::string_view prefix, std::string& uri) const {
  for (auto it = FDeclarations.rbegin(); it != FDeclarations.rend(); ++it) {
    if (it->Prefix != prefix) continue;
    uri = it->Uri;
    return true;
  }
  return false;
}

void TXPGReader::BeginTag() {
  const TXbXMLAttributeList& attributes = Attributes();
  ++FDepth;
  for (int i = 0; i < attributes.Count(); ++i) {
    const std::string& name = attributes.GetAttributes(i);
    if (name == "xmlns") {
      FDeclarations.push_back({std::string(), attributes.GetValues(i), FDepth});
      continue;
    }
    if (!name.starts_with("xmlns:")) continue;
    const std::string& uri = attributes.GetValues(i);
    FDeclarations.push_back({name.substr(6), uri, FDepth});
    if (IsUnprefixedNamespace(uri) && !IsMainPrefix(name.substr(6)))
      FMainPrefixes.push_back(name.substr(6));
  }
  if (!FStack.empty() && FStack.back().Object == FCurrent) ++FStack.back().Open;
  else FStack.push_back({FCurrent, 1});
  FSkipAttributes = false;
  DropUnwritableText();
  // Sorted out once, and only when someone takes them.
  const TXbXMLAttributeList* writable = nullptr;
  if (!FRecording.empty()) {
    KeepElement(FRecording.size());
    TXbDOMNode* node = FRecording.back()->AddChild(ElementName());
    if (HasText()) node->Text = GetText();
    if (attributes.Count() > 0) writable = &WritableAttributes();
    if (writable) node->Attributes().Reserve(writable->Count());
    for (int i = 0; writable && i < writable->Count(); ++i)
      node->AddAttribute(writable->GetAttributes(i), writable->GetValues(i));
    FRecording.push_back(node);
  }
  TXPGBase* next = FCurrent->HandleElement(*this);
  if (next != FCurrent) {
    next->FAssigned = XPGMark::Read;
    next->ReadEntered(*this);
  }
  FCurrent = next;
  if (attributes.Count() > 0 && !FSkipAttributes) FCurrent->HandleAttributes(writable ? *writable : WritableAttributes());
}

void TXPGReader::KeepElement(std::size_t depth) {
  XbCheckKeptDepth(depth);
  if (Budget) Budget->TakeElement(XbTagBytes(*this));
}

void TXPGReader::RecordContent(TXbDOMNode& node) {
  if (FRecording.empty()) FRecording.push_back(&node);
}

const TXbXMLAttributeList& TXPGReader::WritableAttributes() {
  // What is read is written back as read: a value the writer would refuse
  // is left out now, rather than failing every later save of the workbook.
  const TXbXMLAttributeList& attributes = Attributes();
  if (KeepUnwritable) return attributes;
  int bad = 0;
  for (int i = 0; i < attributes.Count(); ++i)
    if (!TXbWriteXML::IsWritableText(attributes.GetValues(i))) ++bad;
  if (bad == 0) return attributes;
  FWritable.Clear();
  for (int i = 0; i < attributes.Count(); ++i) {
    if (TXbWriteXML::IsWritableText(attributes.GetValues(i))) FWritable.Add(attributes.GetAttributes(i), attributes.GetValues(i));
    else FErrors.Error(TXbPErrors::UnwritableValue, attributes.GetAttributes(i), 0);
  }
  return FWritable;
}

void TXPGReader::DropUnwritableText() {
  // String texts ("t") and cell values ("v") are the string writers' to
  // escape; every other text goes out as read.
  if (KeepUnwritable || !HasText()) return;
  const std::string_view name = GetLocalName();
  if (name == "t" || name == "v") return;
  if (TXbWriteXML::IsWritableText(GetText())) return;
  FErrors.Error(TXbPErrors::UnwritableValue, GetQualifiedName(), 0);
  DropText();
}

void TXPGReader::EndTag() {
  // The element's declarations are in force while its object hears of its end.
  struct TLeave {
    TXPGReader& Reader;
    ~TLeave() {
      while (!Reader.FDeclarations.empty() && Reader.FDeclarations.back().Depth >= Reader.FDepth)
        Reader.FDeclarations.pop_back();
      if (Reader.FDepth > 0) --Reader.FDepth;
    }
  } leave{*this};
  if (!FRecording.empty()) {
    TXbDOMNode* closed = FRecording.back();
    FRecording.pop_back();
    if (FRecording.empty()) {
      for (int i = 0; i < closed->Count(); ++i) {
        TXbDOMNode& child = *closed->GetItems(i);
        for (const std::string& prefix : XbUndeclaredPrefixes(child))
          if (std::string uri; FindNamespace(prefix, uri)) child.AddAttribute("xmlns:" + prefix, uri);
      }
    }
  }
  if (!FAlternates.empty() && FAlternates.back().Depth == FDepth) FAlternates.pop_back();
  if (FStack.empty()) return;
  FCurrent = FStack.back().Object;
  if (--FStack.back().Open == 0) FStack.pop_back();
  FCurrent->AfterTag();
}

void XPGCollectRootNamespaces(const TXPGReader& reader, TStringXbList& namespaces) {
  const TXbXMLAttributeList& attributes = reader.Attributes();
  for (int i = 0; i < attributes.Count(); ++i) {
    std::string_view name = attributes.GetAttributes(i);
    const std::string& value = attributes.GetValues(i);
    // The element is read as unprefixed, so it is written back unprefixed:
    // the prefix's declaration becomes the default namespace.
    if (name.starts_with("xmlns:") && reader.HasPrefix() && name.substr(6) == reader.GetPrefix() &&
        reader.IsMainPrefix(reader.GetPrefix()))
      name = "xmlns";
    std::string item(name);
    item += "=\"";
    for (char c : value) {
      switch (c) {
      case '&': item += "&amp;"; break;
      case '<': item += "&lt;"; break;
      case '"': item += "&quot;"; break;
      default: item += c;
      }
    }
    item += '"';
    namespaces.Add(item);
  }
}

TXPGDocXLSX::TXPGDocXLSX()
    : FErrors(std::make_unique<TXbPErrors>()), FRoot(std::make_unique<T__ROOT__>(this)),
      FReader(std::make_unique<TXPGReader>(*FErrors, *FRoot)), FWriter(std::make_unique<TXbWriteXML>()) {}

TXPGDocXLSX::~TXPGDocXLSX() = default;

void TXPGDocXLSX::LoadFromStream(TXbInputStream& stream) {
  FBuildBudget = FReader->Budget;
  struct TForget {
    TXbReadBudget*& Budget;
    ~TForget() { Budget = nullptr; }
  } forget{FBuildBudget};
  FReader->Parse(stream);
}

namespace {
// About the bytes of a schema object: the object, a pointer for each child
// and a value for each attribute, and what the allocator adds. Its children
// count for themselves.
int64_t ObjectBytes(int elementCount, int attributeCount) {
  return static_cast<int64_t>(sizeof(TXPGBase)) + 16 + int64_t{8} * elementCount + int64_t{16} * attributeCount;
}
} // namespace

bool TXPGDocXLSX::ObjectBuilt(int elementCount, int attributeCount) {
  if (!FBuildBudget) return false;
  FBuildBudget->TakeBytes(ObjectBytes(elementCount, attributeCount));
  return true;
}

void TXPGDocXLSX::ObjectFreed(int elementCount, int attributeCount) {
  // After the reading the whole document goes at once: nothing is given back.
  if (FBuildBudget) FBuildBudget->GiveBack(ObjectBytes(elementCount, attributeCount));
}

void TXPGDocXLSX::SetKeepUnwritable(bool value) { FReader->KeepUnwritable = value; }
void TXPGDocXLSX::SetKeepExtensions(bool value) { FReader->KeepExtensions = value; }
void TXPGDocXLSX::SetReadBudget(TXbReadBudget* budget) { FReader->Budget = budget; }

void TXPGDocXLSX::SaveToStream(TXbOutputStream& stream, std::string_view className) {
  // The stream is the caller's and may go as soon as this returns or fails:
  // the writer lets go of it either way, and a failed save leaves nothing
  // buffered for a later flush to hand to it.
  try {
    FWriter->BeginWrite(stream);
    FRoot->FRequested.assign(className);
    FRoot->CheckAssigned();
    FRoot->WriteRoot(*FWriter);
    FWriter->EndWrite();
  } catch (...) {
    FWriter->Abandon();
    throw;
  }
}
