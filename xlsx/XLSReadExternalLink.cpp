// The reader's external links and data connections: each external-link part
// becomes a link of the model, the connections part the workbook's
// connections document. Both parts are then the model's: the writer makes
// them anew and they are not kept as read bytes as well.
#include <algorithm>

#include "WbFileData.h"
#include "XLSReadXLSX.h"
#include "XLSXmlValues.h"
#include "XPGDocExternalLink.h"
#include "XbStreamAdapters.h"

namespace {
std::string_view LocalName(std::string_view qualified) {
  const std::size_t colon = qualified.rfind(':');
  return colon == std::string_view::npos ? qualified : qualified.substr(colon + 1);
}

// Every child of that local name, in document order.
template <class F>
void ForEachChild(const TXbDOMNode& node, std::string_view name, F each) {
  for (int i = 0; i < node.Count(); ++i)
    if (LocalName(node.GetItems(i)->Name) == name) each(*node.GetItems(i));
}

const TXbDOMNode* Child(const TXbDOMNode& node, std::string_view name) {
  for (int i = 0; i < node.Count(); ++i)
    if (LocalName(node.GetItems(i)->Name) == name) return node.GetItems(i);
  return nullptr;
}

bool BoolAttr(const TXbDOMNode& node, std::string_view name, bool def) {
  const TXbDOMAttribute* a = node.Attributes().Find(name);
  return a ? XmlStrToBool(a->Value) : def;
}

int IntAttr(const TXbDOMNode& node, std::string_view name, int def) {
  const TXbDOMAttribute* a = node.Attributes().Find(name);
  if (!a) return def;
  int value = def;
  return TryXmlStrToInt(a->Value, value) ? value : def;
}

// A value by its type text; an absent value element leaves the value empty.
TXLSExternalValue ReadValue(std::string_view type, const TXbDOMNode* text) {
  TXLSExternalValue v;
  if (type == "nil") {
    v.Type = xevNil;
    return v;
  }
  if (!text) return v;
  if (type == "b") {
    v.Type = xevBoolean;
    v.Boolean = XmlStrToBool(text->Text);
  } else if (type == "n" || type.empty()) {
    v.Type = xevNumber;
    v.Number = XmlStrToFloatDef(text->Text);
  } else if (type == "e") {
    v.Type = xevError;
    v.Error = WbUtils::ErrorTextToCellError(text->Text);
    v.Text = text->Text;
  } else if (type == "str") {
    v.Type = xevText;
    v.Text = text->Text;
  }
  return v;
}

void ReadBook(const TXbDOMNode& node, TXLSExternalBook& book) {
  if (const TXbDOMNode* names = Child(node, "sheetNames"))
    ForEachChild(*names, "sheetName", [&](const TXbDOMNode& n) { book.SheetNames.push_back(n.Attributes().GetValue("val")); });
  if (const TXbDOMNode* names = Child(node, "definedNames"))
    ForEachChild(*names, "definedName", [&](const TXbDOMNode& n) {
      TXLSExternalName& name = book.DefinedNames.emplace_back();
      name.Name = n.Attributes().GetValue("name");
      name.RefersTo = n.Attributes().GetValue("refersTo");
      name.SheetId = IntAttr(n, "sheetId", -1);
    });
  const TXbDOMNode* set = Child(node, "sheetDataSet");
  if (!set) return;
  ForEachChild(*set, "sheetData", [&](const TXbDOMNode& s) {
    TXLSExternalSheetData& data = book.SheetDataSet.emplace_back();
    data.SheetId = IntAttr(s, "sheetId", 0);
    data.RefreshError = BoolAttr(s, "refreshError", false);
    int nextRow = 0;
    ForEachChild(s, "row", [&](const TXbDOMNode& r) {
      TXLSExternalRow& row = data.Rows.emplace_back();
      row.Row = IntAttr(r, "r", nextRow + 1) - 1;
      nextRow = row.Row + 1;
      int nextCol = 0;
      ForEachChild(r, "cell", [&](const TXbDOMNode& c) {
        TXLSExternalCell& cell = row.Cells.emplace_back();
        int col = nextCol, rowIndex = row.Row;
        if (!WbUtils::RefStrToColRow(c.Attributes().GetValue("r"), col, rowIndex)) {
          col = nextCol;
          rowIndex = row.Row;
        }
        cell.Col = col;
        cell.Row = rowIndex;
        nextCol = col + 1;
        cell.Vm = static_cast<uint32_t>(std::max(IntAttr(c, "vm", 0), 0));
        cell.Value = ReadValue(c.Attributes().GetValue("t"), Child(c, "v"));
      });
    });
  });
}

void ReadDde(const TXbDOMNode& node, TXLSDdeLink& dde) {
  dde.Service = node.Attributes().GetValue("ddeService");
  dde.Topic = node.Attributes().GetValue("ddeTopic");
  const TXbDOMNode* items = Child(node, "ddeItems");
  if (!items) return;
  ForEachChild(*items, "ddeItem", [&](const TXbDOMNode& n) {
    TXLSDdeItem& item = dde.Items.emplace_back();
    if (const TXbDOMAttribute* name = n.Attributes().Find("name")) item.Name = name->Value;
    item.Ole = BoolAttr(n, "ole", false);
    item.Advise = BoolAttr(n, "advise", false);
    item.PreferPic = BoolAttr(n, "preferPic", false);
    const TXbDOMNode* values = Child(n, "values");
    if (!values) return;
    item.HasValues = true;
    item.Rows = IntAttr(*values, "rows", 1);
    item.Cols = IntAttr(*values, "cols", 1);
    ForEachChild(*values, "value", [&](const TXbDOMNode& v) {
      const TXbDOMAttribute* type = v.Attributes().Find("t");
      item.Values.push_back(ReadValue(type ? std::string_view(type->Value) : std::string_view("n"), Child(v, "val")));
    });
  });
}

void ReadOle(const TXbDOMNode& node, TXLSOleLink& ole) {
  ole.ProgId = node.Attributes().GetValue("progId");
  const TXbDOMNode* items = Child(node, "oleItems");
  if (!items) return;
  ForEachChild(*items, "oleItem", [&](const TXbDOMNode& n) {
    TXLSOleItem& item = ole.Items.emplace_back();
    item.Name = n.Attributes().GetValue("name");
    item.Icon = BoolAttr(n, "icon", false);
    item.Advise = BoolAttr(n, "advise", false);
    item.PreferPic = BoolAttr(n, "preferPic", false);
  });
}
} // namespace

void TXLSReadXLSX::ReadConnections() {
  std::unique_ptr<TStream> stream = FFileData->Package().GetConnectionsStream();
  if (!stream) return;
  TXbSimpleDOM& dom = FManager->Workbook().Connections;
  {
    TXbStreamInput input(*stream);
    dom.Parse(input, FBudget.get());
  }
  FFileData->KeepWritable(dom, "xl/connections.xml");
}

void TXLSReadXLSX::ReadExternalLink(const std::string& id) {
  TOPC_XLSX& package = FFileData->Package();
  std::unique_ptr<TStream> stream = package.GetExternalLinkStream(id);
  const TOPCItem* part = package.Workbook->FindChildById(id);
  TXPGDocExternalLink doc;
  {
    TXbStreamInput input(*stream);
    doc.LoadFromStream(input, FBudget.get());
  }
  stream.reset();
  FFileData->KeepWritable(doc.Dom(), part->GetPath());
  // The link is appended before it is filled: its position is the number
  // formulas know it by, also when its content is cut short.
  TXLSExternalLink& link = *FManager->ExternalLinks().Add();
  if (const TXbDOMNode* book = doc.GetExternalBook()) {
    link.Book = std::make_unique<TXLSExternalBook>();
    link.Book->FileName = part->GetTargetById(TXPGDocExternalLink::RelationshipId(*book));
    ReadBook(*book, *link.Book);
  } else if (const TXbDOMNode* dde = doc.GetDdeLink()) {
    link.Dde = std::make_unique<TXLSDdeLink>();
    ReadDde(*dde, *link.Dde);
  } else if (const TXbDOMNode* ole = doc.GetOleLink()) {
    link.Ole = std::make_unique<TXLSOleLink>();
    link.Ole->Target = part->GetTargetById(TXPGDocExternalLink::RelationshipId(*ole));
    ReadOle(*ole, *link.Ole);
  }
}
