#include "XPGBase.h"

#include <charconv>

#include "XLSXmlValues.h"
#include "XPGDocXLSX.h"

void TXPGBase::Built() { FCharged = FOwner->ObjectBuilt(FElementCount, FAttributeCount); }

void TXPGBase::Freed() { FOwner->ObjectFreed(FElementCount, FAttributeCount); }

TXPGBase* TXPGBase::HandleElement(TXPGReader& reader) {
  (void)reader;
  return this;
}

void TXPGBase::WriteAsElement(TXbWriteXML& writer, std::string_view name) {
  WriteAttributes(writer);
  if (FAssigned & XPGMark::Content) {
    writer.BeginTag(name);
    WriteElements(writer);
    writer.EndTag();
    return;
  }
  if (FAssigned & XPGMark::Text) {
    // Pending text turns the empty tag into start tag, text and end tag.
    if (const std::string* text = BodyText()) writer.Text = *text;
  }
  writer.EmptyTag(name);
}

void TXPGBase::ReportUnknownAttribute(std::string_view name) {
  if (FOwner) FOwner->Errors().Error(TXbPErrors::UnknownAttribute, name, 0);
}

TXPGBase* TXPGBase::UnknownElement(TXPGReader& reader) {
  if (TXPGBase* next = reader.Alternate(*this)) return next;
  reader.Errors().Error(TXbPErrors::UnknownElement, reader.GetQualifiedName(), 0);
  return this;
}

int TXPGBaseObjectList::CheckAssigned() {
  int sum = 0;
  for (auto& item : FItems) sum += item->CheckAssigned();
  FAssigned = sum > 0;
  return sum;
}

void TXPGBaseObjectList::Write(TXbWriteXML& writer, std::string_view name) {
  for (auto& item : FItems) {
    if (item->FAssigned & XPGMark::Attributes) item->WriteAttributes(writer);
    if (item->FAssigned & XPGMark::Content) {
      writer.BeginTag(name);
      item->WriteElements(writer);
      writer.EndTag();
      continue;
    }
    if (item->FAssigned & XPGMark::Text)
      if (const std::string* text = item->BodyText()) writer.Text = *text;
    writer.EmptyTag(name);
  }
}

namespace XPGValue {

int ReadInt(std::string_view text) {
  int v = 0;
  return TryXmlStrToInt(text, v) ? v : 0;
}

int ReadHex(std::string_view text) {
  // Up to eight digits: an ARGB colour fills all 32 bits.
  uint32_t v = 0;
  const char* first = text.data();
  const char* last = first + text.size();
  auto [end, ec] = std::from_chars(first, last, v, 16);
  if (ec != std::errc() || end != last || text.empty()) return 0;
  return static_cast<int>(v);
}

double ReadDouble(std::string_view text) { return XmlStrToFloatDef(text); }

namespace {
bool IsOneOf(std::string_view text, std::string_view a, std::string_view b, std::string_view c) {
  auto eq = [&](std::string_view w) {
    if (w.size() != text.size()) return false;
    for (std::size_t i = 0; i < w.size(); ++i) {
      char ch = text[i];
      if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
      if (ch != w[i]) return false;
    }
    return true;
  };
  return eq(a) || eq(b) || eq(c);
}
} // namespace

bool ReadBool(std::string_view text) { return IsOneOf(text, "true", "1", "t"); }

bool ReadBoolVal(std::string_view text) { return !IsOneOf(text, "false", "0", "f"); }

uint8_t ReadEnum(TXbEnumType type, std::string_view text) { return XmlStrToEnum(type, text); }

void WriteInt(TXbWriteXML& writer, std::string_view name, int64_t value) {
  char buf[24];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  (void)ec;
  writer.AddAttribute(name, std::string_view(buf, static_cast<std::size_t>(end - buf)));
}

void WriteBool(TXbWriteXML& writer, std::string_view name, bool value) {
  writer.AddAttribute(name, value ? "1" : "0");
}

void WriteDouble(TXbWriteXML& writer, std::string_view name, double value) {
  char buf[40];
  const std::size_t n = XmlFloatToBuf(value, buf);
  writer.AddAttribute(name, std::string_view(buf, n));
}

void WriteHex(TXbWriteXML& writer, std::string_view name, int64_t value, int digits) {
  writer.AddAttribute(name, XmlIntToHex(value, digits));
}

void WriteEnum(TXbWriteXML& writer, std::string_view name, TXbEnumType type, uint8_t value) {
  writer.AddAttribute(name, XmlEnumToStr(type, value));
}

bool IsRelationshipId(std::string_view qualifiedName) {
  const std::size_t colon = qualifiedName.find(':');
  return (colon == std::string_view::npos ? qualifiedName : qualifiedName.substr(colon + 1)) == "id";
}

bool IsNamespaceDeclaration(std::string_view qualifiedName) {
  return qualifiedName == "xmlns" || qualifiedName.starts_with("xmlns:");
}

void ReadStringList(std::string_view text, TStringXbList& list) {
  list.Clear();
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && text[i] == ' ') ++i;
    std::size_t j = i;
    while (j < text.size() && text[j] != ' ') ++j;
    if (j > i) list.Add(text.substr(i, j - i));
    i = j;
  }
}

void JoinStringList(const TStringXbList& list, std::string& text) {
  text.clear();
  for (int i = 0; i < list.Count(); ++i) {
    if (i) text += ' ';
    text += list.GetItems(i);
  }
}

void WriteStringList(TXbWriteXML& writer, std::string_view name, const TStringXbList& list) {
  std::string text;
  JoinStringList(list, text);
  writer.AddAttribute(name, text);
}

} // namespace XPGValue
