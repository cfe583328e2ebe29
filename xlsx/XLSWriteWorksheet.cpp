// The worksheet and chart-sheet parts and the parts that hang from them.
#include "UException.h"
#include "WbDataStyleSheet.h"
#include "WbFileData.h"
#include "XLSCellMMU.h"
#include "XLSCopySheet.h"
#include "XLSOPC.h"
#include "XLSRowsAhead.h"
#include "XLSWriteSheetData.h"
#include "XLSWriteXLSX.h"
#include "XLSZip.h"
#include "XPGDocXLSX.h"
#include "XPGSchema.h"
#include "XbStreamAdapters.h"
#include "XLSXmlValues.h"

#include <algorithm>
#include <functional>
#include <vector>

namespace {
// Elements kept as read go into the document for one save and come back
// out afterwards, also when the save fails, so that the model can be
// written again.
class TKeptElementsIn {
public:
  TKeptElementsIn() = default;
  TKeptElementsIn(const TKeptElementsIn&) = delete;
  TKeptElementsIn& operator=(const TKeptElementsIn&) = delete;
  ~TKeptElementsIn() { Restore(); }
  // Before the document is cleared, which would clear the kept elements too.
  void Restore() {
    for (auto it = FUndo.rbegin(); it != FUndo.rend(); ++it) (*it)();
    FUndo.clear();
  }
  // Any holder of an element (a table of the model).
  template <class H, class T>
  void Put(H* holder, std::unique_ptr<T>& slot) {
    if (!holder || !holder->Element) return;
    std::swap(holder->Element, slot);
    FUndo.push_back([holder, &slot] { std::swap(holder->Element, slot); });
  }

private:
  std::vector<std::function<void()>> FUndo;
};

// An id of the sheet part's relationships, or empty when the kept part it
// named was not written (its bytes could not be read).
std::string KeptId(TOPCItem* sheetPart, const std::string& id) {
  return !id.empty() && sheetPart->FindChildById(id) ? id : std::string();
}

// The used area, "A1" for an empty sheet.
void WriteDimension(const TWbDataWorksheet& sheet, TCT_SheetDimension& target) {
  TXLSCellArea used;
  sheet.GetDimension(used);
  target.ref = used.IsValid() ? used.AsRefStr() : "A1";
}

// The elements that lead to the kept parts, under the ids those parts kept.
void WriteKeptSheetRefs(TOPCItem* sheetPart, const TWbDataWorksheet& sheet, TCT_Worksheet& ws) {
  const auto* refs = dynamic_cast<const TXLSKeptSheetRefs*>(sheet.Tables.get());
  if (!refs) return;
  if (const std::string id = KeptId(sheetPart, refs->Drawing); !id.empty()) ws.drawing->r_id = id;
  if (const std::string id = KeptId(sheetPart, refs->LegacyDrawing); !id.empty()) ws.legacyDrawing->r_id = id;
  if (const std::string id = KeptId(sheetPart, refs->LegacyDrawingHF); !id.empty()) ws.legacyDrawingHF->r_id = id;
  if (const std::string id = KeptId(sheetPart, refs->Picture); !id.empty()) ws.picture->r_id = id;
  for (const std::string& table : refs->TableParts)
    if (const std::string id = KeptId(sheetPart, table); !id.empty()) ws.tableParts->tablePart.Add()->r_id = id;
  ws.tableParts->count = ws.tableParts->tablePart.Count();
}
} // namespace

void TXLSWriteXLSX::MergedCellProvider(TCT_MergeCell* item, bool& more) {
  TWbMergedCells* merged = FCurrentSheet ? FCurrentSheet->MergedCells() : nullptr;
  const int count = merged ? merged->Count() : 0;
  if (!item) {
    more = count > 0;
    return;
  }
  more = FMergedCounter < count;
  if (more) item->ref = merged->GetItems(FMergedCounter++)->AsText();
}

void TXLSWriteXLSX::HyperlinkProvider(TCT_Hyperlink* item, bool& more) {
  TWbHyperlinks* links = FCurrentSheet ? FCurrentSheet->Hyperlinks() : nullptr;
  const int count = links ? links->Count() : 0;
  if (!item) {
    more = count > 0;
    return;
  }
  more = FHyperlinkCounter < count;
  if (!more) return;
  const TWbHyperlink& link = *links->GetItems(FHyperlinkCounter++);
  item->ref = link.AsText();
  item->tooltip = link.Tooltip;
  item->display = link.Display;
  item->location = link.Location;
  // A link without an address points into the workbook; any other gets a
  // relationship to its address, outside the package.
  if (!link.GetAddress().empty())
    item->r_id = Package().AddHyperlink(FCurrentSheetPart, link.GetAddress())->GetId();
}

std::string TXLSWriteXLSX::StorePrinterSettings(const TWbPageSetup& setup) {
  const TMemoryStream* printer = setup.PrinterSettings();
  if (!printer) return {};
  TPointerMemoryStream data;
  data.SetPointer(printer->Memory(), const_cast<TMemoryStream*>(printer)->GetSize());
  std::string id;
  Package().AddPrinterSettings(FCurrentSheetPart, data, id);
  return id;
}

void TXLSWriteXLSX::WritePivotTables(int index) {
  auto* tables = dynamic_cast<TXLSPivotTables*>(FCurrentSheet->PivotTables());
  if (!tables) return;
  for (int i = 0; i < tables->Count(); ++i) {
    TXLSPivotTable& table = *tables->GetItems(i);
    // A pivot table whose cache was not found on reading has no cache to
    // point at; it is left out rather than written broken.
    if (!table.Definition || table.Dom->IsEmpty()) continue;
    const int number = table.Definition->Index + 1;
    table.Dom->Root().GetItems(0)->Attributes().SetIntValue("cacheId", number);
    TOPCItem* part = Package().AddPivotTable();
    WriteSavedPart(part, [&](TXbStreamOutput& output) { table.Dom->SaveToStream(output); });
    // The definition part is written with the workbook; this relationship
    // only points at it, so it registers no content type of its own.
    Package().AddChild(part, OPCRel::PivotCacheDefinition,
                       "../pivotCache/pivotCacheDefinition" + std::to_string(number) + ".xml");
    Package().CloseItem(part);
  }
  (void)index;
}

namespace {
// The VML drawing of a sheet that brings none: the shape type of notes.
constexpr std::string_view NoteVmlTemplate =
    "<xml xmlns:v=\"urn:schemas-microsoft-com:vml\" xmlns:o=\"urn:schemas-microsoft-com:office:office\" "
    "xmlns:x=\"urn:schemas-microsoft-com:office:excel\">\t<o:shapelayout v:ext=\"edit\">\t\t<o:idmap "
    "v:ext=\"edit\" data=\"1\"/>\t</o:shapelayout>\t<v:shapetype id=\"_x0000_t202\" coordsize=\"21600,21600\" "
    "o:spt=\"202\" path=\"m,l,21600r21600,l21600,xe\">\t\t<v:stroke joinstyle=\"miter\"/>\t\t<v:path "
    "gradientshapeok=\"t\" o:connecttype=\"rect\"/>\t</v:shapetype></xml>";

// The number of a shape id "_x0000_sNNNN", 0 for any other id.
int ShapeNumber(const TXbDOMNode& shape) {
  const std::string id = shape.Attributes().GetValue("id");
  constexpr std::string_view prefix = "_x0000_s";
  int number = 0;
  if (id.size() <= prefix.size() || id.compare(0, prefix.size(), prefix) != 0) return 0;
  return TryXmlStrToInt(std::string_view(id).substr(prefix.size()), number) ? number : 0;
}
} // namespace

std::string TXLSWriteXLSX::WriteVmlDrawing() {
  TWbDataWorksheet& sheet = *FCurrentSheet;
  const TWbComments& comments = sheet.Comments;
  if (sheet.VmlDrawing.IsEmpty() && comments.Count() == 0) return {};
  // A drawing kept as read (it has parts of its own) brings its comments
  // part along; a second drawing and comments part would break the sheet,
  // so comments added to such a sheet are not written.
  if (const auto* refs = dynamic_cast<const TXLSKeptSheetRefs*>(sheet.Tables.get()))
    if (!KeptId(FCurrentSheetPart, refs->LegacyDrawing).empty()) return {};
  // The model's drawing stays as it is, and is not copied either: it is
  // written as it stands, followed by the comments' shapes, each made and
  // written in turn (a copy doubled what a drawing of thousands of notes
  // or millions of kept elements cost).
  TXbSimpleDOM fresh;
  if (sheet.VmlDrawing.IsEmpty()) fresh.LoadFromString(NoteVmlTemplate);
  const TXbDOMNode& xml = *(sheet.VmlDrawing.IsEmpty() ? fresh : sheet.VmlDrawing).Root().GetItems(0);
  const bool notes = xml.Name == "xml";
  // New shapes use the usual prefixes, which a drawing read from another
  // producer may not declare on its root.
  bool unshaped = false;
  for (int i = 0; notes && i < comments.Count(); ++i) unshaped = unshaped || !comments.GetItems(i)->Shape;
  // New shapes are numbered after every shape the drawing already has.
  int next = 1024;
  if (notes) {
    for (int i = 0; i < xml.Count(); ++i) next = std::max(next, ShapeNumber(*xml.GetItems(i)));
    for (int i = 0; i < comments.Count(); ++i)
      if (const TXbDOMNode* shape = comments.GetItems(i)->Shape.get()) next = std::max(next, ShapeNumber(*shape));
  }
  // Numbered by the package's count, never by the sheet's: a kept drawing
  // of another sheet (a header picture) may hold the sheet's number.
  TOPCItem* part = AddNumberedPart(FCurrentSheetPart, OPCRel::VmlDrawing, "", "../drawings/vmlDrawing%d.vml", FVmlCounter);
  WriteSavedPart(part, [&](TXbStreamOutput& output) {
    if (!notes || (comments.Count() == 0 && xml.Count() == 0)) {
      TXbSimpleDOM::SaveNode(&xml, output);
      return;
    }
    TXbWriteXML writer;
    try {
      writer.BeginWrite(output);
      const TXbDOMAttributes& attributes = xml.Attributes();
      for (int i = 0; i < attributes.Count(); ++i)
        writer.AddAttribute(attributes.GetItems(i).Name, attributes.GetItems(i).Value);
      if (unshaped)
        for (const auto& [name, uri] : {std::pair<const char*, const char*>{"xmlns:v", "urn:schemas-microsoft-com:vml"},
                                      {"xmlns:o", "urn:schemas-microsoft-com:office:office"},
                                      {"xmlns:x", "urn:schemas-microsoft-com:office:excel"}})
          if (!attributes.Find(name)) writer.AddAttribute(name, uri);
      writer.BeginTag(xml.Name);
      for (int i = 0; i < xml.Count(); ++i) TXbSimpleDOM::WriteNode(*xml.GetItems(i), writer);
      for (int i = 0; i < comments.Count(); ++i) {
        const TWbComment& comment = *comments.GetItems(i);
        TXbSimpleDOM::WriteNode(*comment.PrepareShape(comment.Shape ? 0 : ++next), writer);
      }
      writer.EndTag();
      writer.EndWrite();
    } catch (...) {
      writer.Abandon();
      throw;
    }
  });
  const std::string id = part->GetId();
  Package().CloseItem(part);
  return id;
}

namespace {
constexpr const char* SpreadsheetDrawingNamespace = "http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing";
constexpr const char* DrawingMainNamespace = "http://schemas.openxmlformats.org/drawingml/2006/main";

const char* ImageContentType(const std::string& extension) {
  if (extension == "png") return "image/png";
  if (extension == "jpeg") return "image/jpeg";
  if (extension == "bmp") return "image/bmp";
  if (extension == "emf") return "image/x-emf";
  if (extension == "wmf") return "image/x-wmf";
  return "application/octet-stream";
}

// One corner of a two-cell anchor.
void AddMarker(TXbDOMNode& anchor, const char* name, int col, int64_t colOffset, int row, int64_t rowOffset) {
  TXbDOMNode& marker = *anchor.AddChild(name);
  marker.AddChild("xdr:col")->Text = std::to_string(col);
  marker.AddChild("xdr:colOff")->Text = std::to_string(colOffset);
  marker.AddChild("xdr:row")->Text = std::to_string(row);
  marker.AddChild("xdr:rowOff")->Text = std::to_string(rowOffset);
}

void AddPictureAnchor(TXbDOMNode& root, const TWbPicture& picture, int shapeId, const std::string& blipId) {
  TXbDOMNode& anchor = *root.AddChild("xdr:twoCellAnchor");
  anchor.AddAttribute("editAs", "oneCell");
  AddMarker(anchor, "xdr:from", picture.Col1, picture.Col1Offset, picture.Row1, picture.Row1Offset);
  AddMarker(anchor, "xdr:to", picture.Col2, picture.Col2Offset, picture.Row2, picture.Row2Offset);
  TXbDOMNode& pic = *anchor.AddChild("xdr:pic");
  TXbDOMNode& nv = *pic.AddChild("xdr:nvPicPr");
  TXbDOMNode& cNvPr = *nv.AddChild("xdr:cNvPr");
  cNvPr.AddAttribute("id", std::to_string(shapeId));
  cNvPr.AddAttribute("name", picture.Name.empty() ? "Picture " + std::to_string(shapeId - 1) : picture.Name);
  nv.AddChild("xdr:cNvPicPr")->AddChild("a:picLocks")->AddAttribute("noChangeAspect", "1");
  TXbDOMNode& fill = *pic.AddChild("xdr:blipFill");
  TXbDOMNode& blip = *fill.AddChild("a:blip");
  blip.AddAttribute("xmlns:r", XLSXNamespace::Relationships);
  blip.AddAttribute("r:embed", blipId);
  fill.AddChild("a:stretch")->AddChild("a:fillRect");
  // The anchor places the picture: the shape needs no transform of its own.
  TXbDOMNode& geometry = *pic.AddChild("xdr:spPr")->AddChild("a:prstGeom");
  geometry.AddAttribute("prst", "rect");
  geometry.AddChild("a:avLst");
  anchor.AddChild("xdr:clientData");
}
} // namespace

std::string TXLSWriteXLSX::WriteDrawing() {
  TWbDataWorksheet& sheet = *FCurrentSheet;
  if (sheet.Pictures.empty()) return {};
  // A sheet has one drawing part; the one it was read with is written back
  // as it was, and the model's pictures can not go into it.
  if (const auto* refs = dynamic_cast<const TXLSKeptSheetRefs*>(sheet.Tables.get()); refs && !refs->Drawing.empty())
    throw Exception("Can not write the pictures of sheet \"" + sheet.Name +
                    "\": the sheet keeps the drawing it was read with");
  TWbGraphics& graphics = FManager->Graphics();
  TOPCItem* part = AddNumberedPart(FCurrentSheetPart, OPCRel::Drawing, OPCContentType::Drawing,
                                   "../drawings/drawing%d.xml", FDrawingCounter);
  TXbSimpleDOM dom;
  TXbDOMNode& root = *dom.Root().AddChild("xdr:wsDr");
  root.AddAttribute("xmlns:xdr", SpreadsheetDrawingNamespace);
  root.AddAttribute("xmlns:a", DrawingMainNamespace);
  // An image two pictures of the sheet show is stored once.
  std::vector<std::pair<int, std::string>> stored;
  int shapeId = 1;
  for (const TWbPicture& picture : sheet.Pictures) {
    const TWbImage& image = *graphics.GetItems(picture.Image);
    std::string blipId;
    for (const auto& [index, id] : stored)
      if (index == picture.Image) blipId = id;
    if (blipId.empty()) {
      Package().ContentTypes().AddDefault(image.Extension, ImageContentType(image.Extension));
      TOPCItem* media =
          AddNumberedPart(part, OPCRel::Image, "", "../media/image%d." + image.Extension, FImageCounter, true);
      TPointerMemoryStream data;
      data.SetPointer(image.Data.data(), static_cast<int64_t>(image.Data.size()));
      Package().WriteItemData(media, data);
      blipId = media->GetId();
      Package().CloseItem(media);
      stored.emplace_back(picture.Image, blipId);
    }
    AddPictureAnchor(root, picture, ++shapeId, blipId);
  }
  WriteSavedPart(part, [&](TXbStreamOutput& output) { dom.SaveToStream(output); });
  const std::string id = part->GetId();
  Package().CloseItem(part);
  return id;
}

TOPCItem* TXLSWriteXLSX::AddNumberedPart(TOPCItem* parent, const char* relType, const char* contentType,
                                          const std::string& pattern, int& counter, bool anyExtension) {
  // Numbered from 1 in every write, so that saving a workbook again writes
  // the same parts; a number a kept part of the read file took is passed by.
  // The patterns lead one folder up from their source part's folder.
  const std::size_t at = pattern.find("%d");
  auto target = [&] { return pattern.substr(0, at) + std::to_string(counter) + pattern.substr(at + 2); };
  const std::string folder = parent->GetFolder();
  const std::size_t slash = folder.rfind('/');
  const std::string base = slash == std::string::npos ? std::string() : folder.substr(0, slash + 1);
  // The kept parts of every sheet (tables, drawings, header and footer
  // pictures, with what hangs below them) keep the names they were read
  // with, also those of sheets written later. Their targets are read
  // relative to the sheet, which stands in the folder of every sheet.
  const std::string sheetFolder = FCurrentSheetPart ? FCurrentSheetPart->GetFolder() : folder;
  // Images are numbered past a kept image of that number whatever its kind.
  auto stem = [anyExtension](const std::string& path) {
    const std::size_t dot = path.rfind('.');
    return anyExtension && dot != std::string::npos && path.find('/', dot) == std::string::npos ? path.substr(0, dot) : path;
  };
  auto keptUnder = [&stem](auto& self, const TXLSSavedFileData& entry, const std::string& from, const std::string& path,
                           int depth) -> bool {
    if (entry.External) return false;
    const std::string resolved = ResolvePartPath(from, entry.Target);
    if (stem(resolved) == stem(path)) return true;
    if (depth >= TOPCContainer::MaxRelsDepth) return false;
    const std::size_t at = resolved.rfind('/');
    const std::string below = at == std::string::npos ? std::string() : resolved.substr(0, at);
    for (const auto& child : entry.Children)
      if (self(self, *child, below, path, depth + 1)) return true;
    return false;
  };
  auto kept = [&](const std::string& path) {
    for (int i = 0; i < FFileData->SheetPartCount(); ++i)
      if (const TXLSSavedFileDataSheet* sheet = FFileData->SheetParts(i))
        for (const TXLSSavedFileDataList* list : {&sheet->Parts, &sheet->Tables})
          for (int j = 0; j < list->Count(); ++j)
            if (keptUnder(keptUnder, *list->GetItems(j), sheetFolder, path, 0)) return true;
    return false;
  };
  do ++counter;
  while (Package().Archive()->FindFile(base + target().substr(3)) >= 0 || kept(base + target().substr(3)));
  return Package().CreatePart(parent, relType, contentType, target());
}

TOPCItem* TXLSWriteXLSX::AddCommentsPart(TOPCItem* sheetPart) {
  return AddNumberedPart(sheetPart, OPCRel::Comments, OPCContentType::Comments, "../comments%d.xml", FCommentsCounter);
}

std::vector<std::string> TXLSWriteXLSX::WriteTables() {
  std::vector<std::string> ids;
  for (const auto& object : FCurrentSheet->TableItems.Items) {
    auto* table = dynamic_cast<TXLSTable*>(object.get());
    if (!table || !table->Element) continue;
    TOPCItem* part = AddNumberedPart(FCurrentSheetPart, OPCRel::Table, OPCContentType::Table, "../tables/table%d.xml",
                                     FTableCounter);
    {
      TKeptElementsIn kept;
      kept.Put(table, FDoc->Root().table);
      SetMainNamespaces(false);
      WriteSavedPart(part, [&](TXbStreamOutput& output) { FDoc->SaveToStream<TCT_Table>(output); });
    }
    if (!table->QueryTable.IsEmpty()) {
      TOPCItem* query = AddNumberedPart(part, OPCRel::QueryTable, OPCContentType::QueryTable,
                                        "../queryTables/queryTable%d.xml", FQueryTableCounter);
      WriteSavedPart(query, [&](TXbStreamOutput& output) { table->QueryTable.SaveToStream(output); });
      Package().CloseItem(query);
    }
    ids.push_back(part->GetId());
    Package().CloseItem(part);
  }
  return ids;
}

void TXLSWriteXLSX::WriteWorksheet(int index) {
  TWbDataWorksheet& sheet = *FManager->Worksheets().GetItems(index);
  FCurrentSheet = &sheet;
  FMergedCounter = 0;
  FHyperlinkCounter = 0;
  FCurrentSheetPart = Package().AddWorksheet(index + 1);
  FFileData->WriteSheetParts(sheet.RelId, FCurrentSheetPart);

  TCT_Worksheet& ws = *FDoc->GetWorksheet();
  TXLSWriteSheetData data(this, ws.sheetData.get(), &sheet);
  const std::string drawing = WriteDrawing();
  ws.legacyDrawing->r_id = WriteVmlDrawing();
  ws.pageSetup->r_id = StorePrinterSettings(sheet.PageSetup);
  if (sheet.Comments.Count() > 0 && !ws.legacyDrawing->r_id.empty()) data.WriteComments(FCurrentSheetPart);
  const std::vector<std::string> tables = WriteTables();
  WritePivotTables(index);

  SetMainNamespaces(true);

  // One call per element, in the order of the schema.
  const int paper = FManager->DefaultPaperSize();
  XLSCopy::WriteSheetPr(sheet.SheetPr, *ws.sheetPr);
  WriteDimension(sheet, *ws.dimension);
  for (int i = 0; i < sheet.SheetViews().Count(); ++i)
    XLSCopy::WriteSheetView(*sheet.SheetViews().GetItems(i), *ws.sheetViews->sheetView.Add());
  XLSCopy::WriteSheetFormatPr(sheet.SheetFormatPr, *ws.sheetFormatPr);
  // cols and sheetData: asked for while the part is written, below.
  XLSCopy::WriteSheetCalcPr(sheet.SheetCalcPr, *ws.sheetCalcPr);
  XLSCopy::WriteSheetProtection(sheet.SheetProtection, *ws.sheetProtection);
  for (int i = 0; i < sheet.ProtectedRanges.Count(); ++i)
    XLSCopy::WriteProtectedRange(*sheet.ProtectedRanges.GetItems(i), *ws.protectedRanges->protectedRange.Add());
  XLSCopy::WriteScenarios(sheet.Scenarios, *ws.scenarios);
  if (const auto* filter = dynamic_cast<const TXLSAutofilter*>(sheet.AutoFilter()))
    XLSCopy::WriteAutoFilter(*filter, *ws.autoFilter);
  if (sheet.SortState) XLSCopy::WriteSortState(*sheet.SortState, *ws.sortState);
  XLSCopy::WriteDataConsolidate(sheet.DataConsolidate, *ws.dataConsolidate);
  for (int i = 0; i < sheet.CustomSheetViews().Count(); ++i) {
    const TWbCustomSheetView& view = *sheet.CustomSheetViews().GetItems(i);
    TCT_CustomSheetView& target = *ws.customSheetViews->customSheetView.Add();
    XLSCopy::WriteCustomSheetView(view, paper, target);
    target.pageSetup->r_id = StorePrinterSettings(view.PageSetup);
    if (view.AutoFilter) XLSCopy::WriteAutoFilter(*view.AutoFilter, *target.autoFilter);
  }
  if (TWbMergedCells* merged = sheet.MergedCells()) ws.mergeCells->count = merged->Count();
  XLSCopy::WritePhoneticPr(sheet.PhoneticPr, *ws.phoneticPr);
  const TWbConditionalFormattings& formats = *sheet.ConditionalFormats();
  for (int i = 0; i < formats.Count(); ++i)
    XLSCopy::WriteConditionalFormatting(*formats.GetItems(i), *ws.conditionalFormatting.Add());
  XLSCopy::WriteDataValidations(*sheet.DataValidations(), *ws.dataValidations);
  // hyperlinks: asked for while the part is written.
  XLSCopy::WritePrintOptions(sheet.PrintOptions, *ws.printOptions);
  XLSCopy::WritePageMargins(sheet.PageMargins, *ws.pageMargins);
  XLSCopy::WritePageSetup(sheet.PageSetup, paper, *ws.pageSetup);
  XLSCopy::WriteHeaderFooter(sheet.HeaderFooter, *ws.headerFooter);
  XLSCopy::WriteBreaks(sheet.RowBreaks, *ws.rowBreaks);
  XLSCopy::WriteBreaks(sheet.ColBreaks, *ws.colBreaks);
  for (int i = 0; i < sheet.CustomProperties.Count(); ++i)
    XLSCopy::WriteCustomProperty(*sheet.CustomProperties.GetItems(i), *ws.customProperties->customPr.Add());
  for (int i = 0; i < sheet.CellWatches.Count(); ++i)
    ws.cellWatches->cellWatch.Add()->r = sheet.CellWatches.GetItems(i)->GetAsString();
  for (int i = 0; i < sheet.IgnoredErrors.Count(); ++i)
    XLSCopy::WriteIgnoredError(*sheet.IgnoredErrors.GetItems(i), *ws.ignoredErrors->ignoredError.Add());
  for (int i = 0; i < sheet.SmartTags.Count(); ++i)
    XLSCopy::WriteCellSmartTags(*sheet.SmartTags.GetItems(i), *ws.smartTags->cellSmartTags.Add());
  WriteKeptSheetRefs(FCurrentSheetPart, sheet, ws);
  if (!drawing.empty()) ws.drawing->r_id = drawing;
  for (const std::string& id : tables) ws.tableParts->tablePart.Add()->r_id = id;
  ws.tableParts->count = ws.tableParts->tablePart.Count();
  for (int i = 0; i < sheet.OleObjects.Count(); ++i)
    XLSCopy::WriteOleObject(*sheet.OleObjects.GetItems(i), *ws.oleObjects->oleObject.Add());
  XLSCopy::WriteKeptElements(sheet.OleObjectAlternates.get(), ws.oleObjects->mc_AlternateContent);
  for (int i = 0; i < sheet.Controls.Count(); ++i)
    XLSCopy::WriteControl(*sheet.Controls.GetItems(i), *ws.controls->control.Add());
  XLSCopy::WriteKeptElements(sheet.ControlAlternates.get(), ws.controls->mc_AlternateContent);
  for (int i = 0; i < sheet.WebPublishItems.Count(); ++i)
    XLSCopy::WriteWebPublishItem(*sheet.WebPublishItems.GetItems(i), *ws.webPublishItems->webPublishItem.Add());
  ws.webPublishItems->count = sheet.WebPublishItems.Count();
  XLSCopy::WriteExtensionList(sheet.ExtensionList(), *ws.extLst);

  // Rows, cells and columns are asked for while the part is written. Rows
  // written ahead go into the part as their deflated blocks, where the
  // sheet's rows begin; the rest follow from the cell store.
  TStream* stream = Package().CreateItemStream(FCurrentSheetPart);
  auto* entry = dynamic_cast<TCompressionStream*>(stream);
  TXLSRowsAhead::TSegment ahead;
  if (entry && RowsAhead && !data.DirectWrite() && RowsAhead->Take(sheet, ahead)) {
    data.AttachProviders(ahead.EndRow, [this, entry, &ahead] {
      FDoc->Writer().Flush();
      entry->AppendSegment(ahead.WriteDeflated, ahead.DeflatedSize, ahead.Crc, ahead.Length);
    });
  } else {
    ahead.EndRow = 0;
    data.AttachProviders();
  }
  // Rows the cell store let go are in the part only through the rows
  // written ahead: a part without them would lose rows.
  if (ahead.EndRow < sheet.Cells().ReleasedEndRow())
    throw Exception("Can not write sheet \"" + sheet.Name + "\": its rows written ahead are not at hand");
  if (sheet.Columns().Count() > 0) {
    ws.cols.Add();
    FDoc->OnWriteCol = [&data](TCT_Col& col, bool& more) { data.ColumnProvider(col, more); };
  }
  {
    TXbStreamOutput output(*stream);
    FDoc->SaveToStream<TCT_Worksheet>(output);
  }
  Package().CloseItemStream(FCurrentSheetPart, stream);
  Package().CloseItem(FCurrentSheetPart);
  data.ReportFormulasAsValues();
  FDoc->OnWriteCol = nullptr;
  ws.sheetData->OnWriteRow = nullptr;
  ws.sheetData->row->OnWriteCell = nullptr;
  FDoc->Root().Clear();
  FCurrentSheet = nullptr;
}

void TXLSWriteXLSX::WriteChartsheet(int index) {
  TWbDataWorksheet& sheet = *FManager->Worksheets().GetItems(index);
  FCurrentSheet = &sheet;
  FCurrentSheetPart = Package().AddChartsheet(index + 1);
  FFileData->WriteSheetParts(sheet.RelId, FCurrentSheetPart);
  TCT_Chartsheet& cs = *FDoc->Root().chartsheet;
  cs.legacyDrawing->r_id = WriteVmlDrawing();
  cs.pageSetup->r_id = StorePrinterSettings(sheet.PageSetup);
  SetMainNamespaces(true);
  XLSCopy::WriteChartsheetPr(sheet.SheetPr, *cs.sheetPr);
  for (int i = 0; i < sheet.SheetViews().Count(); ++i)
    XLSCopy::WriteChartsheetView(*sheet.SheetViews().GetItems(i), *cs.sheetViews->sheetView.Add());
  XLSCopy::WriteChartsheetProtection(sheet.SheetProtection, *cs.sheetProtection);
  XLSCopy::WritePageMargins(sheet.PageMargins, *cs.pageMargins);
  XLSCopy::WriteHeaderFooter(sheet.HeaderFooter, *cs.headerFooter);
  for (int i = 0; i < sheet.WebPublishItems.Count(); ++i)
    XLSCopy::WriteWebPublishItem(*sheet.WebPublishItems.GetItems(i), *cs.webPublishItems->webPublishItem.Add());
  cs.webPublishItems->count = sheet.WebPublishItems.Count();
  if (const auto* refs = dynamic_cast<const TXLSKeptSheetRefs*>(sheet.Tables.get())) {
    if (const std::string id = KeptId(FCurrentSheetPart, refs->Drawing); !id.empty()) cs.drawing->r_id = id;
    if (const std::string id = KeptId(FCurrentSheetPart, refs->LegacyDrawing); !id.empty()) cs.legacyDrawing->r_id = id;
  }
  StorePart(FCurrentSheetPart, TCT_Chartsheet::ClassNameOf);
  FDoc->Root().Clear();
  FCurrentSheet = nullptr;
}
