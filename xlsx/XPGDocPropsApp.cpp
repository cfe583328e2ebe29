#include "XPGDocPropsApp.h"

#include <iterator>
#include <string_view>

#include "UUnicode.h"
#include "XLSSimpleDOM.h"
#include "XLSUtils.h"
#include "XLSWriteXML.h"
#include "XLSXmlValues.h"
#include "XPGDocXLSX.h"

namespace {

void Int(TXbWriteXML& w, std::string_view name, int64_t v) {
  if (v != 0) w.TextElement(name, XmlIntToStr(v));
}
void Text(TXbWriteXML& w, std::string_view name, const std::string& v) {
  if (!v.empty()) w.TextElement(name, v);
}
void Float(TXbWriteXML& w, std::string_view name, double v) {
  if (v != 0) w.TextElement(name, XmlFloatToStr(v));
}
void Date(TXbWriteXML& w, std::string_view name, TDateTime v) {
  if (v != 0) w.TextElement(name, XmlDateTimeToStr(v));
}
void True(TXbWriteXML& w, std::string_view name, bool v) {
  if (v) w.TextElement(name, "1");
}

int Set(int64_t v) { return v != 0 ? 1 : 0; }
int Set(double v) { return v != 0 ? 1 : 0; }
int Set(const std::string& v) { return v.empty() ? 0 : 1; }
int Set(bool v) { return v ? 1 : 0; }

int VariantsCount(const std::unique_ptr<TCT_VariantXbList>& list) {
  int sum = 0;
  if (list)
    for (int i = 0; i < list->Count(); ++i) sum += list->GetItems(i)->CheckAssigned();
  return sum;
}

void WriteVariants(TXbWriteXML& w, const std::unique_ptr<TCT_VariantXbList>& list) {
  if (!list) return;
  for (int i = 0; i < list->Count(); ++i) {
    const TCT_Variant& v = *list->GetItems(i);
    if (v.CheckAssigned() > 0) {
      w.BeginTag("vt:variant");
      v.WriteValues(w);
      w.EndTag();
    } else {
      w.EmptyTag("vt:variant");
    }
  }
}

// A vector or array: its attributes are already queued.
template <class Fn>
void WriteContainer(TXbWriteXML& w, const char* name, int content, Fn lists) {
  if (content > 0) {
    w.BeginTag(name);
    lists();
    w.EndTag();
  } else {
    w.EmptyTag(name);
  }
}

// Reading. Nested variants may nest as deep as a part likes: past this depth
// an element is told as unknown and passed over with what it holds.
constexpr int MaxReadDepth = 64;

bool EnterRead(const TXbDOMNode& n, TXbPErrors& e, int depth) {
  if (depth <= MaxReadDepth) return true;
  e.Error(TXbPErrors::UnknownElement, n.Name, 0);
  return false;
}

// A decimal 32-bit integer; 0 for a text that is none.
int32_t IntValue(std::string_view text) {
  int value = 0;
  return TryXmlStrToInt(text, value) ? value : 0;
}

// A number with "." as decimal separator; 0 for a text that is none.
double FloatValue(std::string_view text) {
  double value = 0;
  return TryXmlStrToFloat(text, value) ? value : 0;
}

// "true", "1" or "t" in any letter case; anything else is false.
bool BoolValue(std::string_view text) {
  const std::string upper = UUnicode::AsciiUpperCase(text);
  return upper == "TRUE" || upper == "1" || upper == "T";
}

// The literal's position, letter case ignored; a miss is the first (variant).
uint8_t EnumValue(const char* const* names, std::size_t count, std::string_view text) {
  const std::string upper = UUnicode::AsciiUpperCase(text);
  for (std::size_t i = 0; i < count; ++i)
    if (UUnicode::AsciiUpperCase(names[i]) == upper) return static_cast<uint8_t>(i);
  return 0;
}

// "vt:vstream" and "vt:cf": only the first attribute is looked at.
void ReadAttrContent(TCT_AttrContent& target, const TXbDOMNode& n, std::string_view attribute, TXbPErrors& e) {
  if (n.Attributes().Count() > 0) {
    const TXbDOMAttribute& first = n.Attributes().GetItems(0);
    if (first.Name == attribute) target.Attribute = first.Value;
    else e.Error(TXbPErrors::UnknownAttribute, first.Name, 0);
  }
  target.Content = IntValue(n.Text);
}

} // namespace

TCT_VariantXbList& TCT_VariantItems::NewVariantList() {
  variant = std::make_unique<TCT_VariantXbList>();
  return *variant;
}

void TCT_AttrContent::Write(TXbWriteXML& writer, const char* element, const char* attribute, bool always) const {
  if (!always && CheckAssigned() == 0) return;
  if (!Attribute.empty()) writer.AddAttribute(attribute, Attribute);
  if (Content != 0) writer.Text = XmlIntToStr(Content);
  writer.EmptyTag(element);
}

void TCT_Marker::Read(const TXbDOMNode& node, TXbPErrors& errors) const {
  for (int i = 0; i < node.Attributes().Count(); ++i)
    errors.Error(TXbPErrors::UnknownAttribute, node.Attributes().GetItems(i).Name, 0);
  for (int i = 0; i < node.Count(); ++i) errors.Error(TXbPErrors::UnknownElement, node.GetItems(i)->Name, 0);
}

// The generated classes' definitions, over the helpers above.
#include "XPGDocPropsAppSchemaDefs.inc"

// ---------------------------------------------------------------------------
// TXPGDocDocPropsApp

TXPGDocDocPropsApp::TXPGDocDocPropsApp() : FErrors(std::make_unique<TXbPErrors>()) {}

TXPGDocDocPropsApp::~TXPGDocDocPropsApp() = default;

void TXPGDocDocPropsApp::LoadFromStream(TXbInputStream& stream) {
  Clear();
  TXbSimpleDOM dom;
  dom.Parse(stream);
  for (int i = 0; i < dom.Root().Count(); ++i) {
    const TXbDOMNode& root = *dom.Root().GetItems(i);
    if (root.Name != "Properties") {
      FErrors->Error(TXbPErrors::UnknownElement, root.Name, 0);
      continue;
    }
    for (int a = 0; a < root.Attributes().Count(); ++a) {
      const TXbDOMAttribute& attribute = root.Attributes().GetItems(a);
      FNamespaces.AddNameValue(attribute.Name, attribute.Value);
    }
    FProperties.Read(root, *FErrors);
  }
}

void TXPGDocDocPropsApp::Clear() {
  FNamespaces.Clear();
  FProperties.Clear();
}

void TXPGDocDocPropsApp::SaveToStream(TXbOutputStream& stream) {
  TXbWriteXML w;
  try {
    w.BeginWrite(stream);
    if (FNamespaces.Count() > 0) w.AddRawAttributes(FNamespaces.GetText());
    if (FProperties.CheckAssigned() > 0) {
      w.BeginTag("Properties");
      FProperties.Write(w);
      w.EndTag();
    } else {
      w.EmptyTag("Properties");
    }
    w.EndWrite();
  } catch (...) {
    // Half a document is not handed to the stream after the failure.
    w.Abandon();
    throw;
  }
}
