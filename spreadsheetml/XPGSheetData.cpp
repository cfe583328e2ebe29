// Hand-written departures of the worksheet classes. Rows, cells, columns,
// merged areas and hyperlinks pass through one reusable object each: reading
// hands each finished item to an event, writing asks an event for one item
// after the other and writes it at once. Nothing here allocates per row or
// per cell once the reused objects have grown to the longest texts seen.
#include "XPGDocXLSX.h"
#include "XPGSchema.h"

using namespace XPGValue;

namespace {

// Byte sum of a name, as the reader's attribute hash.
constexpr uint32_t NameHash(std::string_view name) {
  uint32_t sum = 0;
  for (char c : name) sum += static_cast<unsigned char>(c);
  return sum;
}

constexpr uint8_t CellTypeN = 1; // ST_CellType: b n d e s str inlineStr

// An unknown attribute repeated on every row or cell (x14ac:dyDescent) is
// reported the first time in a part only. The names are remembered up to a
// bound; past it every further name is reported as it comes.
constexpr std::size_t ReportedNamesBound = 64;

bool FirstReport(std::vector<std::string>& reported, std::string_view name) {
  for (const std::string& n : reported)
    if (n == name) return false;
  if (reported.size() < ReportedNamesBound) reported.emplace_back(name);
  return true;
}

} // namespace

// ---------------------------------------------------------------------------
// list-valued attributes

void XPGValue::ReadStringList(std::string_view text, TStringXbList& list) {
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

void XPGValue::JoinStringList(const TStringXbList& list, std::string& text) {
  text.clear();
  for (int i = 0; i < list.Count(); ++i) {
    if (i) text += ' ';
    text += list.GetItems(i);
  }
}

void XPGValue::WriteStringList(TXbWriteXML& writer, std::string_view name, const TStringXbList& list) {
  std::string text;
  JoinStringList(list, text);
  writer.AddAttribute(name, text);
}

// ---------------------------------------------------------------------------
// TCT_SheetData

void TCT_SheetData::Clear() {
  FAssigned = 0;
  row->Clear();
  row->FReportedNames.clear();
  row->c->FReportedNames.clear();
}

int TCT_SheetData::CheckAssigned() {
  // Always written, as a start and end tag pair even without rows.
  FAssigned = XPGMark::Content;
  return 1;
}

void TCT_SheetData::WriteElements(TXbWriteXML& writer) {
  while (OnWriteRow) {
    bool more = false;
    OnWriteRow(*row, more);
    if (!more) break;
    if (row->CheckAssigned() == 0) continue;
    row->WriteAttributes(writer);
    // A row is always a start and end tag pair, even without cells.
    writer.BeginTag("row");
    row->WriteElements(writer);
    writer.EndTag();
  }
}

// ---------------------------------------------------------------------------
// TCT_Row

void TCT_Row::Clear() {
  FAssigned = 0;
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
  c->Clear();
  extLst->Clear();
}

int TCT_Row::CheckAssigned() {
  // The cells are asked for only while the row is written.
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
    c->Clear();
    return c.get();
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
      if (name == "spans") { ReadStringList(value, spans); continue; }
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
    if (IsNamespaceDeclaration(name)) continue;
    if (FirstReport(FReportedNames, name)) ReportUnknownAttribute(name);
  }
}

void TCT_Row::AfterTag() {
  if (c->Assigned()) {
    if (OnReadCell) {
      OnReadCell(*c);
      c->Clear();
    }
    c->FAssigned = 0;
  }
}

void TCT_Row::WriteAttributes(TXbWriteXML& writer) {
  if (r != 0) WriteInt(writer, "r", r);
  if (spans.Count() > 0) {
    JoinStringList(spans, FSpansText);
    writer.AddAttribute("spans", FSpansText);
  }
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

// ---------------------------------------------------------------------------
// TCT_Cell

void TCT_Cell::Clear() {
  FAssigned = 0;
  r.clear();
  s = 0;
  t = CellTypeN;
  cm = 0;
  vm = 0;
  ph = false;
  f->Clear();
  v.clear();
  is->Clear();
}

TXPGBase* TCT_Cell::HandleElement(TXPGReader& reader) {
  const std::string_view local = reader.GetLocalName();
  if (!local.empty() && local[0] == 'v') {
    v = reader.GetText();
    return this;
  }
  const std::string_view name = reader.ElementName();
  if (name == "f") return f.get(); // the formula text is taken as it enters
  if (name == "is") return is.get();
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
    if (IsNamespaceDeclaration(name)) continue;
    if (FirstReport(FReportedNames, name)) ReportUnknownAttribute(name);
  }
}

// ---------------------------------------------------------------------------
// TCT_Cols: the column events belong to the document

int TCT_Cols::CheckAssigned() {
  FAssigned = FOwner->OnWriteCol ? XPGMark::Content : 0;
  return FOwner->OnWriteCol ? 1 : 0;
}

TXPGBase* TCT_Cols::HandleElement(TXPGReader& reader) {
  if (reader.ElementName() == "col") {
    col->Clear();
    return col.get();
  }
  return UnknownElement(reader);
}

void TCT_Cols::AfterTag() {
  if (col->Assigned()) {
    if (FOwner->OnReadCol) FOwner->OnReadCol(*col);
    col->FAssigned = 0;
  }
}

void TCT_Cols::WriteElements(TXbWriteXML& writer) {
  // The handler sets every field; the column is not cleared between calls.
  while (FOwner->OnWriteCol) {
    bool more = false;
    FOwner->OnWriteCol(*col, more);
    if (!more) break;
    col->WriteAttributes(writer);
    writer.EmptyTag("col");
  }
}

// ---------------------------------------------------------------------------
// TCT_MergeCells

void TCT_MergeCells::Clear() {
  FAssigned = 0;
  count = 0;
  mergeCell->Clear();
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
    mergeCell->Clear();
    return mergeCell.get();
  }
  return UnknownElement(reader);
}

void TCT_MergeCells::AfterTag() {
  if (mergeCell->Assigned()) {
    if (OnReadMergeCell) OnReadMergeCell(*mergeCell);
    mergeCell->FAssigned = 0;
  }
}

void TCT_MergeCells::WriteElements(TXbWriteXML& writer) {
  while (OnWriteMergeCell) {
    bool more = false;
    OnWriteMergeCell(mergeCell.get(), more);
    if (!more) break;
    mergeCell->WriteAttributes(writer);
    writer.EmptyTag("mergeCell");
    mergeCell->Clear();
  }
}

// ---------------------------------------------------------------------------
// TCT_Hyperlinks

void TCT_Hyperlinks::Clear() {
  FAssigned = 0;
  hyperlink->Clear();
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
    hyperlink->Clear();
    return hyperlink.get();
  }
  return UnknownElement(reader);
}

void TCT_Hyperlinks::AfterTag() {
  if (hyperlink->Assigned()) {
    if (OnReadHyperlink) OnReadHyperlink(*hyperlink);
    hyperlink->FAssigned = 0;
  }
}

void TCT_Hyperlinks::WriteElements(TXbWriteXML& writer) {
  while (OnWriteHyperlink) {
    hyperlink->Clear();
    bool more = false;
    OnWriteHyperlink(hyperlink.get(), more);
    if (!more) break;
    hyperlink->WriteAttributes(writer);
    writer.EmptyTag("hyperlink");
  }
}

// ---------------------------------------------------------------------------
// TCT_PageBreak: count is the number of breaks, written always, not stored

int TCT_PageBreak::CheckAssigned() {
  FAssigned = 0;
  const int attributes = (brk.Count() > 0) + (manualBreakCount != 0);
  if (attributes > 0) FAssigned |= XPGMark::Attributes;
  // Every break is written, also one whose attributes are all 0.
  const int children = brk.CheckAssigned();
  if (brk.Count() > 0) FAssigned |= XPGMark::Content;
  return attributes + children;
}

void TCT_PageBreak::HandleAttributes(const TXbXMLAttributeList& attributes) {
  for (int i = 0; i < attributes.Count(); ++i) {
    const std::string& name = attributes.GetAttributes(i);
    if (name == "count") continue;
    if (name == "manualBreakCount") {
      manualBreakCount = ReadInt(attributes.GetValues(i));
      continue;
    }
    if (IsNamespaceDeclaration(name)) continue;
    ReportUnknownAttribute(name);
  }
}

void TCT_PageBreak::WriteAttributes(TXbWriteXML& writer) {
  WriteInt(writer, "count", brk.Count());
  if (manualBreakCount != 0) WriteInt(writer, "manualBreakCount", manualBreakCount);
}
