// The writer's external links and data connections: one external-link part
// per link of the model, in the model's order (formulas know a link by its
// position), each referred to from the workbook part; the connections
// document as it was read.
#include <cmath>

#include "WbDataSST.h"
#include "WbFileData.h"
#include "XLSWriteSheetData.h"
#include "XLSWriteXLSX.h"
#include "XPGDocExternalLink.h"
#include "XPGDocXLSX.h"
#include "XPGSchema.h"
#include "XbStreamAdapters.h"

namespace {
// Every text of a link part is an escaped string: one holding a character
// XML cannot carry (an XLS file may give another workbook's sheet names
// with NULs and garbage) goes with its escapes, as readers decode them.
std::string Carried(std::string text) {
  TWbDataSST::EscapeUnwritable(text);
  return text;
}

void AddFlag(TXbDOMNode& node, std::string_view name, bool value) {
  if (value) node.AddAttribute(name, "1");
}

// The type text of a value and its text; false for an empty value.
bool ValueTexts(const TXLSExternalValue& v, std::string& type, std::string& text) {
  switch (v.Type) {
  case xevNil: type = "nil"; text.clear(); return true;
  case xevBoolean: type = "b"; text = v.Boolean ? "1" : "0"; return true;
  case xevNumber: {
    // A value that is no finite number (an XLS file may cache one) has no
    // text a reader takes as a number: the error such a result shows.
    if (!std::isfinite(v.Number)) {
      type = "e";
      text = "#NUM!";
      return true;
    }
    type = "n";
    char buffer[40];
    text.assign(buffer, static_cast<std::size_t>(XLSXCellText::Number(v.Number, buffer)));
    return true;
  }
  case xevError:
    type = "e";
    if (v.Error != errUnknown) text = WbUtils::CellErrorToErrorText(v.Error);
    else text = v.Text.empty() ? "#N/A" : v.Text;
    return true;
  case xevText: type = "str"; text = v.Text; return true;
  default: return false;
  }
}

void WriteBook(const TXLSExternalBook& book, TXbDOMNode& node) {
  if (!book.SheetNames.empty()) {
    TXbDOMNode* names = node.AddChild("sheetNames");
    for (const std::string& name : book.SheetNames) names->AddChild("sheetName")->AddAttribute("val", Carried(name));
  }
  if (!book.DefinedNames.empty()) {
    TXbDOMNode* names = node.AddChild("definedNames");
    for (const TXLSExternalName& n : book.DefinedNames) {
      TXbDOMNode* name = names->AddChild("definedName");
      name->AddAttribute("name", Carried(n.Name));
      if (!n.RefersTo.empty()) name->AddAttribute("refersTo", Carried(n.RefersTo));
      if (n.SheetId >= 0) name->Attributes().AddInt("sheetId", n.SheetId);
    }
  }
  if (book.SheetDataSet.empty()) return;
  TXbDOMNode* set = node.AddChild("sheetDataSet");
  std::string type, text;
  for (const TXLSExternalSheetData& data : book.SheetDataSet) {
    TXbDOMNode* sheet = set->AddChild("sheetData");
    sheet->Attributes().AddInt("sheetId", data.SheetId);
    AddFlag(*sheet, "refreshError", data.RefreshError);
    for (const TXLSExternalRow& r : data.Rows) {
      TXbDOMNode* row = sheet->AddChild("row");
      row->Attributes().AddInt("r", r.Row + 1);
      for (const TXLSExternalCell& c : r.Cells) {
        TXbDOMNode* cell = row->AddChild("cell");
        cell->AddAttribute("r", WbUtils::ColRowToRefStr(c.Col, c.Row));
        const bool hasValue = ValueTexts(c.Value, type, text);
        if (hasValue) cell->AddAttribute("t", type);
        if (c.Vm != 0) cell->AddAttribute("vm", std::to_string(c.Vm));
        if (hasValue) cell->AddChild("v")->Text = Carried(text);
      }
    }
  }
}

void WriteDde(const TXLSDdeLink& dde, TXbDOMNode& node) {
  node.AddAttribute("ddeService", Carried(dde.Service));
  node.AddAttribute("ddeTopic", Carried(dde.Topic));
  if (dde.Items.empty()) return;
  TXbDOMNode* items = node.AddChild("ddeItems");
  std::string type, text;
  for (const TXLSDdeItem& i : dde.Items) {
    TXbDOMNode* item = items->AddChild("ddeItem");
    item->AddAttribute("name", Carried(i.Name));
    AddFlag(*item, "ole", i.Ole);
    AddFlag(*item, "advise", i.Advise);
    AddFlag(*item, "preferPic", i.PreferPic);
    if (!i.HasValues) continue;
    TXbDOMNode* values = item->AddChild("values");
    if (i.Rows != 1) values->Attributes().AddInt("rows", i.Rows);
    if (i.Cols != 1) values->Attributes().AddInt("cols", i.Cols);
    for (const TXLSExternalValue& v : i.Values) {
      if (!ValueTexts(v, type, text)) continue;
      TXbDOMNode* value = values->AddChild("value");
      value->AddAttribute("t", type);
      if (v.Type != xevNil) value->AddChild("val")->Text = Carried(text);
    }
  }
}

void WriteOle(const TXLSOleLink& ole, TXbDOMNode& node) {
  node.AddAttribute("progId", Carried(ole.ProgId));
  if (ole.Items.empty()) return;
  TXbDOMNode* items = node.AddChild("oleItems");
  for (const TXLSOleItem& i : ole.Items) {
    TXbDOMNode* item = items->AddChild("oleItem");
    item->AddAttribute("name", Carried(i.Name));
    AddFlag(*item, "icon", i.Icon);
    AddFlag(*item, "advise", i.Advise);
    AddFlag(*item, "preferPic", i.PreferPic);
  }
}
} // namespace

void TXLSWriteXLSX::WriteConnections() {
  TXbSimpleDOM& dom = FManager->Workbook().Connections;
  if (dom.IsEmpty()) return;
  TOPCItem* item = Package().AddConnections();
  WriteSavedPart(item, [&](TXbStreamOutput& output) { dom.SaveToStream(output); });
  Package().CloseItem(item);
}

TOPCItem* TXLSWriteXLSX::WriteExternalLink(int index) {
  const TXLSExternalLink& link = *FManager->ExternalLinks().GetItems(index);
  TOPCItem* part = Package().AddExternalLink(index + 1);
  // The relationship to the linked file is made first: the link element
  // carries its id.
  auto pathTo = [&](const std::string& target) {
    TOPCItem* path = Package().AddExternalLinkPath(part, target);
    path->SetClosed();
    return path->GetId();
  };
  TXPGDocExternalLink doc;
  if (link.Book) {
    const std::string id = pathTo(link.Book->FileName);
    TXbDOMNode& node = doc.NewLink("externalBook");
    node.AddAttribute("r:id", id);
    WriteBook(*link.Book, node);
  } else if (link.Dde) {
    WriteDde(*link.Dde, doc.NewLink("ddeLink"));
  } else if (link.Ole) {
    const std::string id = pathTo(link.Ole->Target);
    TXbDOMNode& node = doc.NewLink("oleLink");
    node.AddAttribute("r:id", id);
    WriteOle(*link.Ole, node);
  } else {
    // A link read from a part that named no source: the part stays, empty,
    // so the numbers of the links after it do not move.
    doc.NewLink("externalBook");
    doc.Dom().Root().GetItems(0)->ClearChildren();
  }
  WriteSavedPart(part, [&](TXbStreamOutput& output) { doc.SaveToStream(output); });
  Package().CloseItem(part);
  return part;
}

void TXLSWriteXLSX::WriteExternalLinks() {
  TCT_ExternalReferences& refs = *FDoc->GetWorkbook()->externalReferences;
  for (int i = 0; i < FManager->ExternalLinks().Count(); ++i) refs.externalReference.Add()->r_id = WriteExternalLink(i)->GetId();
}
