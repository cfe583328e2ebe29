/*
 * Turns the content types XML into lists of Default and Override entries and back. While loading,
 * each HandleElement returns the object that takes over the element just met, so control passes
 * from the root to Types to a new entry, whose HandleAttributes picks up its values. Saving writes
 * the collected root attributes, then both lists.
 */
#include "XPGDocContentType.h"

#include "XLSWriteXML.h"

void TCT_Default::HandleAttributes(const TXbXMLAttributeList& attributes) {
  for (int i = 0; i < attributes.Count(); ++i) {
    const std::string& name = attributes.GetAttributes(i);
    if (name == "Extension") Extension = attributes.GetValues(i);
    else if (name == "ContentType") ContentType = attributes.GetValues(i);
  }
}

void TCT_Override::HandleAttributes(const TXbXMLAttributeList& attributes) {
  for (int i = 0; i < attributes.Count(); ++i) {
    const std::string& name = attributes.GetAttributes(i);
    if (name == "PartName") PartName = attributes.GetValues(i);
    else if (name == "ContentType") ContentType = attributes.GetValues(i);
  }
}

// An element of another name adds no entry and leaves this object in charge, so a Default or
// Override nested inside it is still picked up.
TXPGPkgElement* TCT_Types::HandleElement(TXbReadXML& reader) {
  const std::string_view name = reader.GetQualifiedName();
  if (name == "Default") return &Default.Add();
  if (name == "Override") return &Override.Add();
  return this;
}

void TCT_Types::Write(TXbWriteXML& writer) const {
  if (Default.Count() + Override.Count() == 0) {
    writer.EmptyTag("Types");
    return;
  }
  writer.BeginTag("Types");
  for (int i = 0; i < Default.Count(); ++i) {
    writer.AddAttribute("Extension", Default.GetItems(i).Extension);
    writer.AddAttribute("ContentType", Default.GetItems(i).ContentType);
    writer.EmptyTag("Default");
  }
  for (int i = 0; i < Override.Count(); ++i) {
    writer.AddAttribute("ContentType", Override.GetItems(i).ContentType);
    writer.AddAttribute("PartName", Override.GetItems(i).PartName);
    writer.EmptyTag("Override");
  }
  writer.EndTag();
}

TXPGPkgElement* TXPGDocContentType::TRoot::HandleElement(TXbReadXML& reader) {
  const TXbXMLAttributeList& attributes = reader.Attributes();
  // Runs before the name is checked, so the attributes of a root with another name are collected
  // too, xmlns or not.
  for (int i = 0; i < attributes.Count(); ++i) Namespaces.Add(attributes.GetNameValue(i));
  if (reader.GetQualifiedName() == "Types") return &Types;
  return this;
}

TXPGDocContentType::TXPGDocContentType() = default;
TXPGDocContentType::~TXPGDocContentType() = default;

void TXPGDocContentType::Clear() {
  FRoot.Namespaces.Clear();
  FRoot.Types.Default.Clear();
  FRoot.Types.Override.Clear();
}

void TXPGDocContentType::LoadFromStream(TXbInputStream& stream) {
  TXPGPkgReader reader(FRoot);
  reader.Parse(stream);
}

void TXPGDocContentType::SaveToStream(TXbOutputStream& stream) {
  TXbWriteXML writer;
  writer.BeginWrite(stream);
  // Queued ahead of Types.Write so that the attributes land on the Types tag, in its empty form as
  // well.
  if (FRoot.Namespaces.Count() > 0) writer.AddRawAttributes(FRoot.Namespaces.GetText());
  FRoot.Types.Write(writer);
  writer.Flush();
}
