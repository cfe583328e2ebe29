// Hand-written departures of the classes every part shares.
#include "XLSSimpleDOM.h"
#include "XLSXmlValues.h"
#include "XPGDocXLSX.h"
#include "XPGSchema.h"

// ---- TCT_Extension: where the reader keeps extensions, the content of an
// ext element is kept as read, as a small tree under Content: its nested
// elements with their attributes and texts, and the ext element's own
// prefixed namespace declarations as Content's attributes, joined by those in
// force around it that the content uses (a default namespace goes to the
// elements that use it); the nesting is followed by
// a stack, never by recursion. Else its nested elements are taken silently
// and their attributes (a nested uri included) never reach the extension's
// own fields.

void TCT_Extension::Clear() {
  FAssigned = 0;
  uri.clear();
  FNested = 0;
  FKeep = false;
  Content.reset();
  FOpen.clear();
}

int TCT_Extension::CheckAssigned() {
  FAssigned = 0;
  // The declarations count: an element kept without a uri may need them.
  int attributes = uri.empty() ? 0 : 1;
  for (int i = 0; Content && i < Content->Attributes().Count(); ++i)
    attributes += Content->Attributes().GetItems(i).Name == "uri" ? 0 : 1;
  if (attributes > 0) FAssigned |= XPGMark::Attributes;
  const int children = Content ? Content->Count() : 0;
  if (children > 0) FAssigned |= XPGMark::Content;
  return attributes + children;
}

void TCT_Extension::ReadEntered(TXPGReader& reader) {
  FKeep = reader.KeepExtensions;
  // Kept under another name than ext (alternate content), the element's own
  // prefix goes with it too.
  std::string uri;
  if (!FKeep || !reader.HasPrefix() || reader.IsMainPrefix(reader.GetPrefix()) ||
      !reader.FindNamespace(reader.GetPrefix(), uri))
    return;
  if (!Content) Content = std::make_shared<TXbDOMNode>();
  Content->AddAttribute("xmlns:" + std::string(reader.GetPrefix()), uri);
}

TXPGBase* TCT_Extension::HandleElement(TXPGReader& reader) {
  if (!FKeep) {
    ++FNested;
    return this;
  }
  reader.KeepElement(FOpen.size());
  if (!Content) Content = std::make_shared<TXbDOMNode>();
  TXbDOMNode* parent = FOpen.empty() ? Content.get() : FOpen.back();
  TXbDOMNode* node = parent->AddChild(reader.ElementName());
  if (reader.HasText()) node->Text = reader.GetText();
  FOpen.push_back(node);
  ++FNested;
  return this;
}

void TCT_Extension::AfterTag() {
  if (FNested > 0) --FNested;
  if (FOpen.empty()) return;
  TXbDOMNode* closed = FOpen.back();
  FOpen.pop_back();
  if (!FOpen.empty() || !FOwner) return;
  // The entry is written back on its own: what its names take from the
  // declarations around it (on extLst, on the root) goes with the ext
  // element, bound as it was where it was read.
  TXbDOMAttributes& declarations = Content->Attributes();
  for (const std::string& prefix : XbUndeclaredPrefixes(*closed, true)) {
    std::string uri;
    if (prefix.empty()) {
      // The ext element is written in SpreadsheetML's namespace, the default
      // one of the written part: an element in another default namespace
      // (declared on the entry, the list or the root), or in none, says so
      // itself.
      const bool found = FOwner->Reader().FindNamespace(prefix, uri);
      if (!found || !TXPGReader::IsUnprefixedNamespace(uri)) closed->AddAttribute("xmlns", uri);
      continue;
    }
    const std::string name = "xmlns:" + prefix;
    if (!declarations.Find(name) && FOwner->Reader().FindNamespace(prefix, uri)) declarations.Add(name, uri);
  }
}

void TCT_Extension::HandleAttributes(const TXbXMLAttributeList& attributes) {
  if (FNested > 0) {
    if (FOpen.empty()) return;
    FOpen.back()->Attributes().Reserve(attributes.Count());
    for (int i = 0; i < attributes.Count(); ++i)
      FOpen.back()->AddAttribute(attributes.GetAttributes(i), attributes.GetValues(i));
    return;
  }
  for (int i = 0; i < attributes.Count(); ++i) {
    const std::string& name = attributes.GetAttributes(i);
    if (name == "uri") {
      uri = attributes.GetValues(i);
    } else if (XPGValue::IsNamespaceDeclaration(name)) {
      // The default namespace goes to the kept elements that use it (see
      // AfterTag), never to the ext element itself.
      if (!FKeep || name == "xmlns") continue;
      if (!Content) Content = std::make_shared<TXbDOMNode>();
      if (TXbDOMAttribute* same = Content->Attributes().Find(name)) same->Value = attributes.GetValues(i);
      else Content->AddAttribute(name, attributes.GetValues(i));
    } else {
      ReportUnknownAttribute(name);
    }
  }
}

void TCT_Extension::WriteAttributes(TXbWriteXML& writer) {
  if (!uri.empty()) writer.AddAttribute("uri", uri);
  if (!Content) return;
  // A workbook's kept entry is written as it stands, its uri among its
  // declarations (see XLSCopy::WriteKeptElements): the uri goes once.
  const TXbDOMAttributes& declarations = Content->Attributes();
  for (int i = 0; i < declarations.Count(); ++i)
    if (declarations.GetItems(i).Name != "uri")
      writer.AddAttribute(declarations.GetItems(i).Name, declarations.GetItems(i).Value);
}

void TCT_Extension::WriteElements(TXbWriteXML& writer) {
  if (!Content) return;
  for (int i = 0; i < Content->Count(); ++i) TXbSimpleDOM::WriteNode(*Content->GetItems(i), writer);
}
