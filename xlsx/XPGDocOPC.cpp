/*
 * Reads relationships XML into a list and writes it back in the same order. The root hands the
 * Relationships element to the list, which adds an item per Relationship and returns it to receive
 * its attributes.
 */
#include "XPGDocOPC.h"

#include "UException.h"
#include "UUnicode.h"
#include "XLSWriteXML.h"

namespace {
// Indexed by ST_TargetMode, so the order must match: 0 is External, 1 is Internal.
constexpr const char* TargetModeTexts[] = {"External", "Internal"};
} // namespace

void TCT_Relationship::HandleAttributes(const TXbXMLAttributeList& attributes) {
  // Names are compared whole: an attribute of another name never takes the
  // place of one of the four.
  for (int i = 0; i < attributes.Count(); ++i) {
    const std::string& name = attributes.GetAttributes(i);
    const std::string& value = attributes.GetValues(i);
    if (name == "Id") Id = value;
    else if (name == "Type") Type = value;
    else if (name == "Target") Target = value;
    else if (name == "TargetMode")
      // Anything but "Internal" (in any letter case) is taken as external, so a
      // doubtful target is never looked for inside the package.
      TargetMode = UUnicode::AsciiSameText(value, "Internal") ? sttmInternal : sttmExternal;
  }
}

void TCT_Relationship::Write(TXbWriteXML& writer) const {
  // An unset mode writes no attribute. A value read as "internal" is stored as 1 and written as
  // "Internal"; one read as "other" is stored as 0 and written as "External".
  if (TargetMode != TargetModeUnset) writer.AddAttribute("TargetMode", TargetModeTexts[TargetMode ? 1 : 0]);
  writer.AddAttribute("Target", Target);
  writer.AddAttribute("Type", Type);
  writer.AddAttribute("Id", Id);
  writer.Text = Text;
  writer.EmptyTag("Relationship");
}

TXPGPkgElement* TCT_Relationships::HandleElement(TXbReadXML& reader) {
  if (reader.GetQualifiedName() != "Relationship") return this;
  // Checked before Add, so exactly MaxItems entries are accepted and the next one throws.
  if (Count() >= MaxItems) throw Exception("Too many relationships in the package");
  TCT_Relationship& item = Add();
  // Kept so that Write can put the text back as the element's content.
  if (reader.HasText()) item.Text = reader.GetText();
  return &item;
}

void TCT_Relationships::Write(TXbWriteXML& writer) const {
  if (Count() == 0) {
    writer.EmptyTag("Relationships");
    return;
  }
  writer.BeginTag("Relationships");
  for (int i = 0; i < Count(); ++i) GetItems(i).Write(writer);
  writer.EndTag();
}

TXPGPkgElement* TXPGDocOPC::TRoot::HandleElement(TXbReadXML& reader) {
  const TXbXMLAttributeList& attributes = reader.Attributes();
  for (int i = 0; i < attributes.Count(); ++i) Namespaces.Add(attributes.GetNameValue(i));
  if (reader.GetQualifiedName() == "Relationships") return &Relationships;
  return this;
}

TXPGDocOPC::TXPGDocOPC() = default;
TXPGDocOPC::~TXPGDocOPC() = default;

void TXPGDocOPC::LoadFromStream(TXbInputStream& stream) {
  TXPGPkgReader reader(FRoot);
  reader.Parse(stream);
}

void TXPGDocOPC::SaveToStream(TXbOutputStream& stream) {
  TXbWriteXML writer;
  writer.BeginWrite(stream);
  // Has to precede the list: queued attributes go to the next tag, which is Relationships even
  // when there are no items.
  if (FRoot.Namespaces.Count() > 0) writer.AddRawAttributes(FRoot.Namespaces.GetText());
  FRoot.Relationships.Write(writer);
  writer.Flush();
}
