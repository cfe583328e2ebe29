#include "XPGDocPropsApp.h"

#include <string_view>

#include "XLSUtils.h"
#include "XLSWriteXML.h"
#include "XLSXmlValues.h"

namespace {

constexpr const char* VectorBaseTypes[] = {"variant", "i1",    "i2",     "i4",   "i8",       "ui1",  "ui2",
                                           "ui4",     "ui8",   "r4",     "r8",   "lpstr",    "lpwstr", "bstr",
                                           "date",    "filetime", "bool", "cy",  "error",    "clsid", "cf"};
constexpr const char* ArrayBaseTypes[] = {"variant", "i1", "i2", "i4",      "int",  "ui1",  "ui2", "ui4", "uint",
                                          "r4",      "r8", "decimal", "bstr", "date", "bool", "cy",  "error"};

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

template <class Holder>
void WriteHolder(TXbWriteXML& w, std::string_view name, const Holder& holder) {
  if (holder.vector.CheckAssigned() == 0) return;
  w.BeginTag(name);
  holder.vector.Write(w);
  w.EndTag();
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

// ---------------------------------------------------------------------------
// TCT_Vector

template <class Self, class F>
void TCT_Vector::EachList(Self& s, F f) {
  f(s.i1, "vt:i1");
  f(s.i2, "vt:i2");
  f(s.i4, "vt:i4");
  f(s.i8, "vt:i8");
  f(s.ui1, "vt:ui1");
  f(s.ui2, "vt:ui2");
  f(s.ui4, "vt:ui4");
  f(s.ui8, "vt:ui8");
  f(s.r4, "vt:r4");
  f(s.r8, "vt:r8");
  f(s.lpstr, "vt:lpstr");
  f(s.lpwstr, "vt:lpwstr");
  f(s.bstr, "vt:bstr");
  f(s.date, "vt:date");
  f(s.filetime, "vt:filetime");
  f(s.bool_, "vt:bool");
  f(s.cy, "vt:cy");
  f(s.error, "vt:error");
  f(s.clsid, "vt:clsid");
}

void TCT_Vector::Clear() {
  baseType = BaseTypeUnset;
  size = 0;
  variant.reset();
  EachList(*this, [](TBaseXbList& l, const char*) { l.Clear(); });
  cf.Clear();
}

int TCT_Vector::Content() const {
  int content = VariantsCount(variant) + cf.Count();
  EachList(*this, [&](const TBaseXbList& l, const char*) { content += l.Count(); });
  return content;
}

int TCT_Vector::AttributeCount() const {
  return (baseType != BaseTypeUnset ? 1 : 0) + Set(static_cast<int64_t>(size));
}

void TCT_Vector::Write(TXbWriteXML& w) const {
  if (baseType != BaseTypeUnset) w.AddAttribute("baseType", VectorBaseTypes[baseType]);
  w.AddAttribute("size", XmlIntToStr(size));
  WriteContainer(w, "vt:vector", Content(), [&] {
    WriteVariants(w, variant);
    EachList(*this, [&](const TBaseXbList& l, const char* name) { l.WriteElements(w, name); });
    for (int i = 0; i < cf.Count(); ++i) cf.GetItems(i)->Write(w, "vt:cf", "format", true);
  });
}

// ---------------------------------------------------------------------------
// TCT_Array

template <class Self, class F>
void TCT_Array::EachList(Self& s, F f) {
  f(s.i1, "vt:i1");
  f(s.i2, "vt:i2");
  f(s.i4, "vt:i4");
  f(s.int_, "vt:int");
  f(s.ui1, "vt:ui1");
  f(s.ui2, "vt:ui2");
  f(s.ui4, "vt:ui4");
  f(s.uint, "vt:uint");
  f(s.r4, "vt:r4");
  f(s.r8, "vt:r8");
  f(s.decimal, "vt:decimal");
  f(s.bstr, "vt:bstr");
  f(s.date, "vt:date");
  f(s.bool_, "vt:bool");
  f(s.error, "vt:error");
  f(s.cy, "vt:cy");
}

void TCT_Array::Clear() {
  lBounds = uBounds = 0;
  baseType = BaseTypeUnset;
  variant.reset();
  EachList(*this, [](TBaseXbList& l, const char*) { l.Clear(); });
}

int TCT_Array::Content() const {
  int content = VariantsCount(variant);
  EachList(*this, [&](const TBaseXbList& l, const char*) { content += l.Count(); });
  return content;
}

int TCT_Array::AttributeCount() const {
  return Set(static_cast<int64_t>(lBounds)) + Set(static_cast<int64_t>(uBounds)) + (baseType != BaseTypeUnset ? 1 : 0);
}

void TCT_Array::Write(TXbWriteXML& w) const {
  w.AddAttribute("lBounds", XmlIntToStr(lBounds));
  w.AddAttribute("uBounds", XmlIntToStr(uBounds));
  if (baseType != BaseTypeUnset) w.AddAttribute("baseType", ArrayBaseTypes[baseType]);
  WriteContainer(w, "vt:array", Content(), [&] {
    WriteVariants(w, variant);
    EachList(*this, [&](const TBaseXbList& l, const char* name) { l.WriteElements(w, name); });
  });
}

// ---------------------------------------------------------------------------
// TCT_Variant

TCT_Variant::TCT_Variant() = default;
TCT_Variant::~TCT_Variant() = default;
TCT_Variant::TCT_Variant(TCT_Variant&&) noexcept = default;
TCT_Variant& TCT_Variant::operator=(TCT_Variant&&) noexcept = default;

void TCT_Variant::Clear() { *this = TCT_Variant(); }

int TCT_Variant::CheckAssigned() const {
  int n = (variant ? variant->CheckAssigned() : 0) + (vector ? vector->CheckAssigned() : 0) +
          (array ? array->CheckAssigned() : 0);
  for (int64_t v : {blob, oblob, i1, i2, i4, i8, int_, ui1, ui2, ui4, ui8, uint, stream, ostream, storage, ostorage})
    n += Set(v);
  for (double v : {r4, r8, decimal, date, filetime}) n += Set(v);
  for (const std::string* v : {&lpstr, &lpwstr, &bstr, &cy, &error, &clsid}) n += Set(*v);
  return n + Set(bool_) + vstream.CheckAssigned() + cf.CheckAssigned();
}

void TCT_Variant::WriteValues(TXbWriteXML& w) const {
  if (variant && variant->CheckAssigned() > 0) {
    w.BeginTag("vt:variant");
    variant->WriteValues(w);
    w.EndTag();
  }
  if (vector && vector->CheckAssigned() > 0) vector->Write(w);
  if (array && array->CheckAssigned() > 0) array->Write(w);
  Int(w, "vt:blob", blob);
  Int(w, "vt:oblob", oblob);
  Int(w, "vt:i1", i1);
  Int(w, "vt:i2", i2);
  Int(w, "vt:i4", i4);
  Int(w, "vt:i8", i8);
  Int(w, "vt:int", int_);
  Int(w, "vt:ui1", ui1);
  Int(w, "vt:ui2", ui2);
  Int(w, "vt:ui4", ui4);
  Int(w, "vt:ui8", ui8);
  Int(w, "vt:uint", uint);
  Float(w, "vt:r4", r4);
  Float(w, "vt:r8", r8);
  Float(w, "vt:decimal", decimal);
  Text(w, "vt:lpstr", lpstr);
  Text(w, "vt:lpwstr", lpwstr);
  Text(w, "vt:bstr", bstr);
  Date(w, "vt:date", date);
  Date(w, "vt:filetime", filetime);
  True(w, "vt:bool", bool_);
  Text(w, "vt:cy", cy);
  Text(w, "vt:error", error);
  Int(w, "vt:stream", stream);
  Int(w, "vt:ostream", ostream);
  Int(w, "vt:storage", storage);
  Int(w, "vt:ostorage", ostorage);
  vstream.Write(w, "vt:vstream", "version");
  Text(w, "vt:clsid", clsid);
  cf.Write(w, "vt:cf", "format");
}

// ---------------------------------------------------------------------------
// TCT_Properties

void TCT_Properties::Clear() {
  HeadingPairs.vector.Clear();
  TitlesOfParts.vector.Clear();
  HLinks.vector.Clear();
  Template.clear();
  Manager.clear();
  Company.clear();
  PresentationFormat.clear();
  HyperlinkBase.clear();
  Application.clear();
  AppVersion.clear();
  Pages = Words = Characters = Lines = Paragraphs = Slides = Notes = TotalTime = HiddenSlides = MMClips = 0;
  CharactersWithSpaces = DocSecurity = 0;
  ScaleCrop = LinksUpToDate = SharedDoc = HyperlinksChanged = false;
  DigSig.blob = 0;
}

int TCT_Properties::CheckAssigned() const {
  int n = 0;
  for (const std::string* v : {&Template, &Manager, &Company, &PresentationFormat, &HyperlinkBase, &Application,
                               &AppVersion})
    n += Set(*v);
  for (int64_t v : {Pages, Words, Characters, Lines, Paragraphs, Slides, Notes, TotalTime, HiddenSlides, MMClips,
                    CharactersWithSpaces, DocSecurity, DigSig.blob})
    n += Set(v);
  for (bool v : {ScaleCrop, LinksUpToDate, SharedDoc, HyperlinksChanged}) n += Set(v);
  for (const TCT_Vector* v : {&HeadingPairs.vector, &TitlesOfParts.vector, &HLinks.vector})
    n += v->CheckAssigned() > 0 ? 1 : 0;
  return n;
}

void TCT_Properties::Write(TXbWriteXML& w) const {
  Text(w, "Template", Template);
  Text(w, "Manager", Manager);
  Text(w, "Company", Company);
  Int(w, "Pages", Pages);
  Int(w, "Words", Words);
  Int(w, "Characters", Characters);
  Text(w, "PresentationFormat", PresentationFormat);
  Int(w, "Lines", Lines);
  Int(w, "Paragraphs", Paragraphs);
  Int(w, "Slides", Slides);
  Int(w, "Notes", Notes);
  Int(w, "TotalTime", TotalTime);
  Int(w, "HiddenSlides", HiddenSlides);
  Int(w, "MMClips", MMClips);
  True(w, "ScaleCrop", ScaleCrop);
  WriteHolder(w, "HeadingPairs", HeadingPairs);
  WriteHolder(w, "TitlesOfParts", TitlesOfParts);
  True(w, "LinksUpToDate", LinksUpToDate);
  Int(w, "CharactersWithSpaces", CharactersWithSpaces);
  True(w, "SharedDoc", SharedDoc);
  Text(w, "HyperlinkBase", HyperlinkBase);
  WriteHolder(w, "HLinks", HLinks);
  True(w, "HyperlinksChanged", HyperlinksChanged);
  if (DigSig.blob != 0) {
    w.BeginTag("DigSig");
    Int(w, "vt:blob", DigSig.blob);
    w.EndTag();
  }
  Text(w, "Application", Application);
  Text(w, "AppVersion", AppVersion);
  Int(w, "DocSecurity", DocSecurity);
}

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
