// Hand-written departures of the colour, font property and differential format classes.
#include <algorithm>

#include "XLSSimpleDOM.h"
#include "XLSXmlValues.h"
#include "XPGDocXLSX.h"
#include "XPGSchema.h"

// ---- TCT_Color. An ARGB value of FFFFFFFF (opaque white) is the same 32 bits
// as the "no rgb" marker -1, so whether rgb is present is kept in rgbSet;
// SetRgb sets both.

void TCT_Color::SetRgb(uint32_t argb) {
  rgb = static_cast<int32_t>(argb);
  rgbSet = true;
}

bool TCT_Color::HasRgb() const { return rgbSet || rgb != -1; }

void TCT_Color::Clear() {
  FAssigned = 0;
  auto_ = false;
  indexed = -1;
  rgb = -1;
  rgbSet = false;
  theme = -1;
  tint = 0;
}

int TCT_Color::CheckAssigned() {
  FAssigned = 0;
  const int n = (auto_ ? 1 : 0) + (indexed >= 0 ? 1 : 0) + (HasRgb() ? 1 : 0) + (theme >= 0 ? 1 : 0) +
                (tint != 0 ? 1 : 0);
  if (n > 0) FAssigned |= XPGMark::Attributes;
  return n;
}

void TCT_Color::HandleAttributes(const TXbXMLAttributeList& attributes) {
  for (int i = 0; i < attributes.Count(); ++i) {
    const std::string& name = attributes.GetAttributes(i);
    const std::string& value = attributes.GetValues(i);
    if (name == "auto") auto_ = XPGValue::ReadBool(value);
    else if (name == "indexed") indexed = XPGValue::ReadInt(value);
    else if (name == "rgb") {
      rgb = XPGValue::ReadHex(value);
      rgbSet = true;
    } else if (name == "theme") theme = XPGValue::ReadInt(value);
    else if (name == "tint") tint = XPGValue::ReadDouble(value);
    else if (!XPGValue::IsNamespaceDeclaration(name)) ReportUnknownAttribute(name);
  }
}

void TCT_Color::WriteAttributes(TXbWriteXML& writer) {
  if (auto_) XPGValue::WriteBool(writer, "auto", true);
  if (indexed >= 0) XPGValue::WriteInt(writer, "indexed", indexed);
  if (HasRgb()) {
    const uint32_t argb = static_cast<uint32_t>(rgb);
    XPGValue::WriteHex(writer, "rgb", argb, (argb >> 24) != 0 ? 8 : 6);
  }
  if (theme >= 0) XPGValue::WriteInt(writer, "theme", theme);
  if (tint != 0) XPGValue::WriteDouble(writer, "tint", tint);
}

// ---- TCT_BooleanProperty. An element b means true; b with val "0" means an
// explicit false (differential formats turn bold off that way), so a
// property that is present counts even when false and is written with val 0.

int TCT_BooleanProperty::CheckAssigned() {
  FAssigned = 0;
  if (!val && !Present) return 0;
  FAssigned |= XPGMark::Attributes;
  return 1;
}

void TCT_BooleanProperty::ReadReset() {
  Clear();
  val = true;
  Present = true;
}

// ---- TCT_UnderlineProperty. An element u without val is single underline.
// Single counts as set (a font whose only property is a single underline
// keeps it), none only where present (differential formats take the
// underline away that way); single is written without val.

int TCT_UnderlineProperty::CheckAssigned() {
  FAssigned = 0;
  constexpr uint8_t None = 4;
  if (val == None && !Present) return 0;
  // Marked for writing; WriteAttributes leaves val out for single.
  FAssigned |= XPGMark::Attributes;
  return 1;
}

void TCT_UnderlineProperty::ReadReset() {
  Clear();
  val = 0; // single
  Present = true;
}

// ---- TCT_Dxf. A differential format says what it changes and nothing else:
// an off flag, an absent colour, an alignment are its meaning. What was read
// is kept beside the typed children and, when a writer hands it back, goes
// out exactly as it came.

void TCT_Dxf::ReadEntered(TXPGReader& reader) {
  Kept = std::make_shared<TXbDOMNode>();
  reader.RecordContent(*Kept);
}

int TCT_Dxf::CheckAssigned() {
  FAssigned = 0;
  int children = 0;
  if (Kept) {
    children = Kept->Count();
  } else {
    children += font->CheckAssigned();
    children += numFmt->CheckAssigned();
    children += fill->CheckAssigned();
    children += alignment->CheckAssigned();
    children += border->CheckAssigned();
    children += protection->CheckAssigned();
    children += extLst->CheckAssigned();
  }
  if (children > 0) FAssigned |= XPGMark::Content;
  // A format that changes nothing keeps its place: the rules name the
  // formats by their position in the list.
  return std::max(children, 1);
}

void TCT_Dxf::WriteElements(TXbWriteXML& writer) {
  if (Kept) {
    for (int i = 0; i < Kept->Count(); ++i) TXbSimpleDOM::WriteNode(*Kept->GetItems(i), writer);
    return;
  }
  if (font->Assigned()) font->WriteAsElement(writer, "font");
  if (numFmt->Assigned()) numFmt->WriteAsElement(writer, "numFmt");
  if (fill->Assigned()) fill->WriteAsElement(writer, "fill");
  if (alignment->Assigned()) alignment->WriteAsElement(writer, "alignment");
  if (border->Assigned()) border->WriteAsElement(writer, "border");
  if (protection->Assigned()) protection->WriteAsElement(writer, "protection");
  if (extLst->Assigned()) extLst->WriteAsElement(writer, "extLst");
}
