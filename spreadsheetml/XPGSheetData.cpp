// Hand-written departures of the worksheet classes. Rows, cells, columns,
// merged areas and hyperlinks pass through one reusable object each: reading
// hands each finished item to an event, writing asks an event for one item
// after the other and writes it at once. Nothing here allocates per row or
// per cell once the reused objects have grown to the longest texts seen.
#include "XPGDocXLSX.h"
#include "XPGSchema.h"

using namespace XPGValue;

namespace {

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

// Reading a streamed child: the reusable item, cleared, when the element is
// the streamed one; nullptr otherwise.
template <typename T>
TXPGBase* EnterItem(TXPGReader& reader, std::string_view element, T& item) {
  if (reader.ElementName() != element) return nullptr;
  item.Clear();
  return &item;
}

// A streamed item has ended: it goes to the read event when it was read.
template <typename T, typename Event>
void HandOver(T& item, const Event& event) {
  if (!item.Assigned()) return;
  if (event) event(item);
  item.FAssigned = 0;
}

// Asked without an item, the write event answers whether there is one at all.
template <typename T>
bool HasItems(const std::function<void(T*, bool&)>& event) {
  bool more = false;
  if (event) event(nullptr, more);
  return more;
}

} // namespace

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
    // A row with nothing set is skipped unless it holds cells: its first cell
    // is asked for here, so that cells of a row without a number are not lost.
    bool firstCell = false;
    if (row->CheckAssigned() == 0) {
      if (row->OnWriteCell) row->OnWriteCell(*row->c, firstCell);
      if (!firstCell) continue;
    }
    row->WriteAttributes(writer);
    // A row is always a start and end tag pair, even without cells.
    writer.BeginTag("row");
    if (firstCell) {
      TCT_Cell& cell = *row->c;
      cell.CheckAssigned();
      if (cell.Assigned()) cell.WriteAsElement(writer, "c");
      cell.Clear();
    }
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

void TCT_Row::ReportUnknownAttribute(std::string_view name) {
  if (FirstReport(FReportedNames, name)) TXPGBase::ReportUnknownAttribute(name);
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

// A cached text with a blank or line break at either end keeps it, as a
// shared string does.
void TCT_Cell::WriteChild_v(TXbWriteXML& writer) {
  if (v.empty()) return;
  const auto blank = [](char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; };
  if (blank(v.front()) || blank(v.back())) writer.AddAttribute("xml:space", "preserve");
  writer.TextElement("v", v);
}

void TCT_Cell::ReportUnknownAttribute(std::string_view name) {
  if (FirstReport(FReportedNames, name)) TXPGBase::ReportUnknownAttribute(name);
}

// ---------------------------------------------------------------------------
// TCT_Cols: the column events belong to the document

int TCT_Cols::CheckAssigned() {
  FAssigned = FOwner->OnWriteCol ? XPGMark::Content : 0;
  return FOwner->OnWriteCol ? 1 : 0;
}

TXPGBase* TCT_Cols::HandleElement(TXPGReader& reader) {
  if (TXPGBase* item = EnterItem(reader, "col", *col)) return item;
  return UnknownElement(reader);
}

void TCT_Cols::AfterTag() { HandOver(*col, FOwner->OnReadCol); }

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
  if (!HasItems(OnWriteMergeCell)) return count != 0;
  FAssigned |= XPGMark::Content;
  return (count != 0) + 1;
}

TXPGBase* TCT_MergeCells::HandleElement(TXPGReader& reader) {
  if (TXPGBase* item = EnterItem(reader, "mergeCell", *mergeCell)) return item;
  return UnknownElement(reader);
}

void TCT_MergeCells::AfterTag() { HandOver(*mergeCell, OnReadMergeCell); }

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
  if (!HasItems(OnWriteHyperlink)) return 0;
  FAssigned = XPGMark::Content;
  return 1;
}

TXPGBase* TCT_Hyperlinks::HandleElement(TXPGReader& reader) {
  if (TXPGBase* item = EnterItem(reader, "hyperlink", *hyperlink)) return item;
  return UnknownElement(reader);
}

void TCT_Hyperlinks::AfterTag() { HandOver(*hyperlink, OnReadHyperlink); }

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
