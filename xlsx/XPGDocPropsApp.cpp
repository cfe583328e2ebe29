#include "XPGDocPropsApp.h"

#include <string_view>

#include "XLSUtils.h"
#include "XLSWriteXML.h"
#include "XLSXmlValues.h"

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

// The generated classes' definitions, over the helpers above.
#include "XPGDocPropsAppSchemaDefs.inc"

// ---------------------------------------------------------------------------
// TXPGDocDocPropsApp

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
