#include "XPGSheetData.h"

#include "XPGDocXLSX.h"

using namespace XPGValue;

namespace {

// Byte sum of a name, as the reader's attribute hash.
constexpr uint32_t NameHash(std::string_view name) {
  uint32_t sum = 0;
  for (char c : name) sum += static_cast<unsigned char>(c);
  return sum;
}

constexpr uint8_t CellTypeN = 1; // ST_CellType: b n d e s str inlineStr

} // namespace

// ---------------------------------------------------------------------------
// TXbReportedNames

bool TXbReportedNames::FirstTime(std::string_view name) {
  for (int i = 0; i < FCount; ++i)
    if (FNames[static_cast<std::size_t>(i)] == name) return false;
  if (FCount == Bound) return true;
  if (static_cast<std::size_t>(FCount) == FNames.size()) FNames.emplace_back();
  FNames[static_cast<std::size_t>(FCount++)].assign(name);
  return true;
}

// ---------------------------------------------------------------------------
// TCT_CellFormula

TCT_CellFormula::TCT_CellFormula(TXPGDocXLSX* owner) : TXPGBase(owner, 0, 12) { Clear(); }

void TCT_CellFormula::Clear() {
  t = 0;
  aca = false;
  ref.clear();
  dt2D = false;
  dtr = false;
  del1 = false;
  del2 = false;
  r1.clear();
  r2.clear();
  ca = false;
  si = 65535;
  bx = false;
  Text.clear();
  FAssigned = 0;
}

int TCT_CellFormula::CheckAssigned() {
  FAssigned = 0;
  const int attributes = (t != 0) + aca + !ref.empty() + dt2D + dtr + del1 + del2 + !r1.empty() + !r2.empty() + ca +
                         (si != 65535) + bx;
  if (attributes > 0) FAssigned |= XPGMark::Attributes;
  if (!Text.empty()) FAssigned |= XPGMark::Content | XPGMark::Text;
  return attributes + !Text.empty();
}

void TCT_CellFormula::HandleAttributes(const TXbXMLAttributeList& attributes) {
  for (int i = 0; i < attributes.Count(); ++i) {
    const std::string& name = attributes.GetAttributes(i);
    const std::string& value = attributes.GetValues(i);
    switch (NameHash(name)) {
    case NameHash("t"):
      if (name == "t") { t = ReadEnum(TXbEnumType::ST_CellFormulaType, value); continue; }
      break;
    case NameHash("aca"):
      if (name == "aca") { aca = ReadBool(value); continue; }
      break;
    case NameHash("ref"):
      if (name == "ref") { ref = value; continue; }
      break;
    case NameHash("dt2D"):
      if (name == "dt2D") { dt2D = ReadBool(value); continue; }
      break;
    case NameHash("dtr"):
      if (name == "dtr") { dtr = ReadBool(value); continue; }
      break;
    case NameHash("del1"):
      if (name == "del1") { del1 = ReadBool(value); continue; }
      break;
    case NameHash("del2"):
      if (name == "del2") { del2 = ReadBool(value); continue; }
      break;
    case NameHash("r1"):
      if (name == "r1") { r1 = value; continue; }
      break;
    case NameHash("r2"):
      if (name == "r2") { r2 = value; continue; }
      break;
    case NameHash("ca"):
      if (name == "ca") { ca = ReadBool(value); continue; }
      break;
    case NameHash("si"):
      if (name == "si") { si = ReadInt(value); continue; }
      break;
    case NameHash("bx"):
      if (name == "bx") { bx = ReadBool(value); continue; }
      break;
    }
    ReportUnknownAttribute(name);
  }
}

void TCT_CellFormula::WriteAttributes(TXbWriteXML& writer) {
  if (t != 0) WriteEnum(writer, "t", TXbEnumType::ST_CellFormulaType, t);
  if (aca) WriteBool(writer, "aca", aca);
  if (!ref.empty()) writer.AddAttribute("ref", ref);
  if (dt2D) WriteBool(writer, "dt2D", dt2D);
  if (dtr) WriteBool(writer, "dtr", dtr);
  if (del1) WriteBool(writer, "del1", del1);
  if (del2) WriteBool(writer, "del2", del2);
  if (!r1.empty()) writer.AddAttribute("r1", r1);
  if (!r2.empty()) writer.AddAttribute("r2", r2);
  if (ca) WriteBool(writer, "ca", ca);
  if (si != 65535) WriteInt(writer, "si", si);
  if (bx) WriteBool(writer, "bx", bx);
}

// ---------------------------------------------------------------------------
// TCT_Cell

TCT_Cell::TCT_Cell(TXPGDocXLSX* owner) : TXPGBase(owner, 3, 6), f(owner), is(std::make_unique<TCT_Rst>(owner)) { Clear(); }

TCT_Cell::~TCT_Cell() = default;

void TCT_Cell::Clear() {
  r.clear();
  s = 0;
  t = CellTypeN;
  cm = 0;
  vm = 0;
  ph = false;
  f.Clear();
  v.clear();
  is->Clear();
  FAssigned = 0;
}

int TCT_Cell::CheckAssigned() {
  FAssigned = 0;
  const int attributes = !r.empty() + (s != 0) + (t != CellTypeN) + (cm != 0) + (vm != 0) + ph;
  const int children = f.CheckAssigned() + !v.empty() + is->CheckAssigned();
  if (attributes > 0) FAssigned |= XPGMark::Attributes;
  if (children > 0) FAssigned |= XPGMark::Content;
  return attributes + children;
}

TXPGBase* TCT_Cell::HandleElement(TXPGReader& reader) {
  if (reader.LocalStartsWithV()) {
    v = reader.GetText();
    return this;
  }
  const std::string_view name = reader.ElementName();
  if (name == "f") {
    if (reader.HasText()) f.Text = reader.GetText();
    f.FAssigned = XPGMark::Read;
    return &f;
  }
  if (name == "is") {
    is->FAssigned = XPGMark::Read;
    return is.get();
  }
  return UnknownElement(reader);
}

void TCT_Cell::HandleAttributes(const TXbXMLAttributeList& attributes) {
  for (int i = 0; i < attributes.Count(); ++i) {
    const std::string& name = attributes.GetAttributes(i);
    const std::string& value = attributes.GetValues(i);
    switch (NameHash(name)) {
    case NameHash("r"):
      if (name == "r") { r = value; continue; }
      break;
    case NameHash("s"):
      if (name == "s") { s = ReadInt(value); continue; }
      break;
    case NameHash("t"):
      if (name == "t") { t = ReadEnum(TXbEnumType::ST_CellType, value); continue; }
      break;
    case NameHash("cm"):
      if (name == "cm") { cm = ReadInt(value); continue; }
      break;
    case NameHash("vm"):
      if (name == "vm") { vm = ReadInt(value); continue; }
      break;
    case NameHash("ph"):
      if (name == "ph") { ph = ReadBool(value); continue; }
      break;
    }
    if (!FReported || FReported->FirstTime(name)) ReportUnknownAttribute(name);
  }
}

void TCT_Cell::WriteAttributes(TXbWriteXML& writer) {
  if (!r.empty()) writer.AddAttribute("r", r);
  if (s != 0) WriteInt(writer, "s", s);
  if (t != CellTypeN) WriteEnum(writer, "t", TXbEnumType::ST_CellType, t);
  if (cm != 0) WriteInt(writer, "cm", cm);
  if (vm != 0) WriteInt(writer, "vm", vm);
  if (ph) WriteBool(writer, "ph", ph);
}

void TCT_Cell::WriteElements(TXbWriteXML& writer) {
  if (f.Assigned()) {
    // With pending text the writer turns the empty tag into a text element
    // carrying the queued attributes.
    writer.Text = f.Text;
    f.WriteAttributes(writer);
    writer.EmptyTag("f");
  }
  if (!v.empty()) writer.TextElement("v", v);
  if (is->Assigned()) is->WriteAsElement(writer, "is");
}

// ---------------------------------------------------------------------------
// TCT_Row

TCT_Row::TCT_Row(TXPGDocXLSX* owner)
    : TXPGBase(owner, 2, 12), Cell(owner), extLst(std::make_unique<TCT_ExtensionList>(owner)) {
  Clear();
}

TCT_Row::~TCT_Row() = default;

void TCT_Row::Clear() {
  r = 0;
  spans.Clear();
  s = 0;
  customFormat = false;
  ht = 0;
  hidden = false;
  customHeight = false;
  outlineLevel = 0;
  collapsed = false;
  thickTop = false;
  thickBot = false;
  ph = false;
  Cell.Clear();
  extLst->Clear();
  FAssigned = 0;
}

int TCT_Row::CheckAssigned() {
  FAssigned = 0;
  const int attributes = (r != 0) + (spans.Count() > 0) + (s != 0) + customFormat + (ht != 0) + hidden +
                         customHeight + (outlineLevel != 0) + collapsed + thickTop + thickBot + ph;
  const int children = extLst->CheckAssigned();
  if (attributes > 0) FAssigned |= XPGMark::Attributes;
  if (children > 0) FAssigned |= XPGMark::Content;
  return attributes + children;
}

TXPGBase* TCT_Row::HandleElement(TXPGReader& reader) {
  const std::string_view local = reader.GetLocalName();
  if (!local.empty() && local[0] == 'c') {
    Cell.Clear();
    Cell.FAssigned = XPGMark::Read;
    return &Cell;
  }
  return UnknownElement(reader);
}

void TCT_Row::HandleAttributes(const TXbXMLAttributeList& attributes) {
  for (int i = 0; i < attributes.Count(); ++i) {
    const std::string& name = attributes.GetAttributes(i);
    const std::string& value = attributes.GetValues(i);
    switch (NameHash(name)) {
    case NameHash("r"):
      if (name == "r") { r = ReadInt(value); continue; }
      break;
    case NameHash("spans"):
      if (name == "spans") { XbReadStringList(value, spans); continue; }
      break;
    case NameHash("s"):
      if (name == "s") { s = ReadInt(value); continue; }
      break;
    case NameHash("customFormat"):
      if (name == "customFormat") { customFormat = ReadBool(value); continue; }
      break;
    case NameHash("ht"):
      if (name == "ht") { ht = ReadDouble(value); continue; }
      break;
    case NameHash("hidden"):
      if (name == "hidden") { hidden = ReadBool(value); continue; }
      break;
    case NameHash("customHeight"):
      if (name == "customHeight") { customHeight = ReadBool(value); continue; }
      break;
    case NameHash("outlineLevel"):
      if (name == "outlineLevel") { outlineLevel = ReadInt(value); continue; }
      break;
    case NameHash("collapsed"):
      if (name == "collapsed") { collapsed = ReadBool(value); continue; }
      break;
    case NameHash("thickTop"):
      if (name == "thickTop") { thickTop = ReadBool(value); continue; }
      break;
    case NameHash("thickBot"):
      if (name == "thickBot") { thickBot = ReadBool(value); continue; }
      break;
    case NameHash("ph"):
      if (name == "ph") { ph = ReadBool(value); continue; }
      break;
    }
    if (!FReported || FReported->FirstTime(name)) ReportUnknownAttribute(name);
  }
}

void TCT_Row::AfterTag() {
  if (Cell.Assigned()) {
    if (OnReadCell) {
      OnReadCell(Cell);
      Cell.Clear();
    }
    Cell.FAssigned = 0;
  }
}

void TCT_Row::WriteAttributes(TXbWriteXML& writer) {
  if (r != 0) WriteInt(writer, "r", r);
  if (spans.Count() > 0) writer.AddAttribute("spans", XbJoinStringList(spans, FSpansText));
  if (s != 0) WriteInt(writer, "s", s);
  if (customFormat) WriteBool(writer, "customFormat", customFormat);
  if (ht != 0) WriteDouble(writer, "ht", ht);
  if (hidden) WriteBool(writer, "hidden", hidden);
  if (customHeight) WriteBool(writer, "customHeight", customHeight);
  if (outlineLevel != 0) WriteInt(writer, "outlineLevel", outlineLevel);
  if (collapsed) WriteBool(writer, "collapsed", collapsed);
  if (thickTop) WriteBool(writer, "thickTop", thickTop);
  if (thickBot) WriteBool(writer, "thickBot", thickBot);
  if (ph) WriteBool(writer, "ph", ph);
}

void TCT_Row::WriteElements(TXbWriteXML& writer) {
  while (OnWriteCell) {
    bool more = false;
    OnWriteCell(Cell, more);
    if (!more) break;
    // A cell with nothing set is skipped and left as the handler filled it.
    if (Cell.CheckAssigned() == 0) continue;
    Cell.WriteAttributes(writer);
    if (Cell.FAssigned & XPGMark::Content) {
      writer.BeginTag("c");
      Cell.WriteElements(writer);
      writer.EndTag();
    } else {
      writer.EmptyTag("c");
    }
    Cell.Clear();
  }
  if (extLst->Assigned()) extLst->WriteAsElement(writer, "extLst");
}

// ---------------------------------------------------------------------------
// TCT_SheetData

TCT_SheetData::TCT_SheetData(TXPGDocXLSX* owner) : TXPGBase(owner, 1, 0), Row(owner) {
  Row.FReported = &FReported;
  Row.Cell.FReported = &FReported;
}

void TCT_SheetData::Clear() {
  Row.Clear();
  FReported.Clear();
  FAssigned = 0;
}

int TCT_SheetData::CheckAssigned() {
  // Always written, as a start and end tag pair even without rows.
  FAssigned = XPGMark::Content;
  return 1;
}

TXPGBase* TCT_SheetData::HandleElement(TXPGReader& reader) {
  const std::string_view name = reader.ElementName();
  if (name == "row") {
    Row.Clear();
    Row.FAssigned = XPGMark::Read;
    return &Row;
  }
  return UnknownElement(reader);
}

void TCT_SheetData::AfterTag() {
  if (Row.Assigned()) {
    if (OnReadRow) OnReadRow(Row);
    Row.FAssigned = 0;
  }
}

void TCT_SheetData::WriteElements(TXbWriteXML& writer) {
  while (OnWriteRow) {
    bool more = false;
    OnWriteRow(Row, more);
    if (!more) break;
    if (Row.CheckAssigned() == 0) continue;
    Row.WriteAttributes(writer);
    // A row is always a start and end tag pair, even without cells.
    writer.BeginTag("row");
    Row.WriteElements(writer);
    writer.EndTag();
  }
}

// ---------------------------------------------------------------------------
// list-valued attributes

void XbReadStringList(std::string_view text, TStringXbList& list) {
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

const std::string& XbJoinStringList(const TStringXbList& list, std::string& buffer) {
  buffer.clear();
  for (int i = 0; i < list.Count(); ++i) {
    if (i) buffer += ' ';
    buffer += list.GetItems(i);
  }
  return buffer;
}

// ---------------------------------------------------------------------------
// TCT_Col

TCT_Col::TCT_Col(TXPGDocXLSX* owner) : TXPGBase(owner, 0, 10) { Clear(); }

void TCT_Col::Clear() {
  min = 0;
  max = 0;
  width = 0;
  style = 0;
  hidden = false;
  bestFit = false;
  customWidth = false;
  phonetic = false;
  outlineLevel = 0;
  collapsed = false;
  FAssigned = 0;
}

int TCT_Col::CheckAssigned() {
  FAssigned = 0;
  const int attributes = (min != 0) + (max != 0) + (width != 0) + (style != 0) + hidden + bestFit + customWidth +
                         phonetic + (outlineLevel != 0) + collapsed;
  if (attributes > 0) FAssigned |= XPGMark::Attributes;
  return attributes;
}

void TCT_Col::HandleAttributes(const TXbXMLAttributeList& attributes) {
  for (int i = 0; i < attributes.Count(); ++i) {
    const std::string& name = attributes.GetAttributes(i);
    const std::string& value = attributes.GetValues(i);
    switch (NameHash(name)) {
    case NameHash("min"):
      if (name == "min") { min = ReadInt(value); continue; }
      break;
    case NameHash("max"):
      if (name == "max") { max = ReadInt(value); continue; }
      break;
    case NameHash("width"):
      if (name == "width") { width = ReadDouble(value); continue; }
      break;
    case NameHash("style"):
      if (name == "style") { style = ReadInt(value); continue; }
      break;
    case NameHash("hidden"):
      if (name == "hidden") { hidden = ReadBool(value); continue; }
      break;
    case NameHash("bestFit"):
      if (name == "bestFit") { bestFit = ReadBool(value); continue; }
      break;
    case NameHash("customWidth"):
      if (name == "customWidth") { customWidth = ReadBool(value); continue; }
      break;
    case NameHash("phonetic"):
      if (name == "phonetic") { phonetic = ReadBool(value); continue; }
      break;
    case NameHash("outlineLevel"):
      if (name == "outlineLevel") { outlineLevel = ReadInt(value); continue; }
      break;
    case NameHash("collapsed"):
      if (name == "collapsed") { collapsed = ReadBool(value); continue; }
      break;
    }
    ReportUnknownAttribute(name);
  }
}

void TCT_Col::WriteAttributes(TXbWriteXML& writer) {
  WriteInt(writer, "min", min);
  WriteInt(writer, "max", max);
  if (width != 0) WriteDouble(writer, "width", width);
  if (style != 0) WriteInt(writer, "style", style);
  if (hidden) WriteBool(writer, "hidden", hidden);
  if (bestFit) WriteBool(writer, "bestFit", bestFit);
  if (customWidth) WriteBool(writer, "customWidth", customWidth);
  if (phonetic) WriteBool(writer, "phonetic", phonetic);
  if (outlineLevel != 0) WriteInt(writer, "outlineLevel", outlineLevel);
  if (collapsed) WriteBool(writer, "collapsed", collapsed);
}

// ---------------------------------------------------------------------------
// TCT_Cols

TCT_Cols::TCT_Cols(TXPGDocXLSX* owner) : TXPGBase(owner, 1, 0), Col(owner) {}

int TCT_Cols::CheckAssigned() {
  // The columns come from the document's event while writing.
  FAssigned = FOwner->OnWriteCol ? XPGMark::Content : 0;
  return FOwner->OnWriteCol ? 1 : 0;
}

TXPGBase* TCT_Cols::HandleElement(TXPGReader& reader) {
  if (reader.ElementName() == "col") {
    Col.Clear();
    Col.FAssigned = XPGMark::Read;
    return &Col;
  }
  return UnknownElement(reader);
}

void TCT_Cols::AfterTag() {
  if (Col.Assigned()) {
    if (FOwner->OnReadCol) FOwner->OnReadCol(Col);
    Col.FAssigned = 0;
  }
}

void TCT_Cols::WriteElements(TXbWriteXML& writer) {
  // The handler sets every field; the column is not cleared between calls.
  while (FOwner->OnWriteCol) {
    bool more = false;
    FOwner->OnWriteCol(Col, more);
    if (!more) break;
    Col.WriteAttributes(writer);
    writer.EmptyTag("col");
  }
}

// ---------------------------------------------------------------------------
// TCT_MergeCell, TCT_MergeCells

void TCT_MergeCell::Clear() {
  ref.clear();
  FAssigned = 0;
}

int TCT_MergeCell::CheckAssigned() {
  FAssigned = ref.empty() ? 0 : XPGMark::Attributes;
  return !ref.empty();
}

void TCT_MergeCell::HandleAttributes(const TXbXMLAttributeList& attributes) {
  for (int i = 0; i < attributes.Count(); ++i) {
    if (attributes.GetAttributes(i) == "ref") ref = attributes.GetValues(i);
    else ReportUnknownAttribute(attributes.GetAttributes(i));
  }
}

void TCT_MergeCell::WriteAttributes(TXbWriteXML& writer) { writer.AddAttribute("ref", ref); }

TCT_MergeCells::TCT_MergeCells(TXPGDocXLSX* owner) : TXPGBase(owner, 1, 1), MergeCell(owner) {}

void TCT_MergeCells::Clear() {
  count = 0;
  MergeCell.Clear();
  FAssigned = 0;
}

int TCT_MergeCells::CheckAssigned() {
  FAssigned = count != 0 ? XPGMark::Attributes : 0;
  int sum = count != 0;
  if (OnWriteMergeCell) {
    bool more = false;
    OnWriteMergeCell(nullptr, more);
    if (more) {
      FAssigned |= XPGMark::Content;
      ++sum;
    }
  }
  return sum;
}

TXPGBase* TCT_MergeCells::HandleElement(TXPGReader& reader) {
  if (reader.ElementName() == "mergeCell") {
    MergeCell.Clear();
    MergeCell.FAssigned = XPGMark::Read;
    return &MergeCell;
  }
  return UnknownElement(reader);
}

void TCT_MergeCells::HandleAttributes(const TXbXMLAttributeList& attributes) {
  for (int i = 0; i < attributes.Count(); ++i) {
    if (attributes.GetAttributes(i) == "count") count = ReadInt(attributes.GetValues(i));
    else ReportUnknownAttribute(attributes.GetAttributes(i));
  }
}

void TCT_MergeCells::AfterTag() {
  if (MergeCell.Assigned()) {
    if (OnReadMergeCell) OnReadMergeCell(MergeCell);
    MergeCell.FAssigned = 0;
  }
}

void TCT_MergeCells::WriteAttributes(TXbWriteXML& writer) {
  if (count != 0) WriteInt(writer, "count", count);
}

void TCT_MergeCells::WriteElements(TXbWriteXML& writer) {
  while (OnWriteMergeCell) {
    bool more = false;
    OnWriteMergeCell(&MergeCell, more);
    if (!more) break;
    MergeCell.WriteAttributes(writer);
    writer.EmptyTag("mergeCell");
    MergeCell.Clear();
  }
}

// ---------------------------------------------------------------------------
// TCT_Hyperlink, TCT_Hyperlinks

void TCT_Hyperlink::Clear() {
  ref.clear();
  r_id.clear();
  location.clear();
  tooltip.clear();
  display.clear();
  FAssigned = 0;
}

int TCT_Hyperlink::CheckAssigned() {
  const int attributes = !ref.empty() + !r_id.empty() + !location.empty() + !tooltip.empty() + !display.empty();
  FAssigned = attributes > 0 ? XPGMark::Attributes : 0;
  return attributes;
}

void TCT_Hyperlink::HandleAttributes(const TXbXMLAttributeList& attributes) {
  for (int i = 0; i < attributes.Count(); ++i) {
    const std::string& name = attributes.GetAttributes(i);
    const std::string& value = attributes.GetValues(i);
    if (name == "ref") ref = value;
    else if (IsRelationshipId(name)) r_id = value;
    else if (name == "location") location = value;
    else if (name == "tooltip") tooltip = value;
    else if (name == "display") display = value;
    else ReportUnknownAttribute(name);
  }
}

void TCT_Hyperlink::WriteAttributes(TXbWriteXML& writer) {
  writer.AddAttribute("ref", ref);
  if (!r_id.empty()) writer.AddAttribute("r:id", r_id);
  if (!location.empty()) writer.AddAttribute("location", location);
  if (!tooltip.empty()) writer.AddAttribute("tooltip", tooltip);
  if (!display.empty()) writer.AddAttribute("display", display);
}

TCT_Hyperlinks::TCT_Hyperlinks(TXPGDocXLSX* owner) : TXPGBase(owner, 1, 0), Hyperlink(owner) {}

void TCT_Hyperlinks::Clear() {
  Hyperlink.Clear();
  FAssigned = 0;
}

int TCT_Hyperlinks::CheckAssigned() {
  FAssigned = 0;
  if (!OnWriteHyperlink) return 0;
  bool more = false;
  OnWriteHyperlink(nullptr, more);
  if (!more) return 0;
  FAssigned = XPGMark::Content;
  return 1;
}

TXPGBase* TCT_Hyperlinks::HandleElement(TXPGReader& reader) {
  if (reader.ElementName() == "hyperlink") {
    Hyperlink.Clear();
    Hyperlink.FAssigned = XPGMark::Read;
    return &Hyperlink;
  }
  return UnknownElement(reader);
}

void TCT_Hyperlinks::AfterTag() {
  if (Hyperlink.Assigned()) {
    if (OnReadHyperlink) OnReadHyperlink(Hyperlink);
    Hyperlink.FAssigned = 0;
  }
}

void TCT_Hyperlinks::WriteElements(TXbWriteXML& writer) {
  while (OnWriteHyperlink) {
    Hyperlink.Clear();
    bool more = false;
    OnWriteHyperlink(&Hyperlink, more);
    if (!more) break;
    Hyperlink.WriteAttributes(writer);
    writer.EmptyTag("hyperlink");
  }
}
