#include "XLSWriteXLSX.h"

#include <algorithm>
#include <vector>

#include "UException.h"
#include "UUnicode.h"
#include "WbDataSST.h"
#include "WbFileData.h"
#include "XLSCopyWorkbook.h"
#include "XLSReplaceFileStream.h"
#include "XPGDocXLSX.h"
#include "XPGSchema.h"
#include "XbStreamAdapters.h"

TXLSWriteXLSX::TXLSWriteXLSX(TWbManager* manager, TXLSFormulaHandler* formulas)
    : FManager(manager), FFormulas(formulas) {
  NewDoc();
}

void TXLSWriteXLSX::NewDoc() {
  FDoc = std::make_unique<TXPGDocXLSX>();
  FDoc->GetWorksheet()->mergeCells->OnWriteMergeCell = [this](TCT_MergeCell* item, bool& more) {
    MergedCellProvider(item, more);
  };
  FDoc->GetWorksheet()->hyperlinks->OnWriteHyperlink = [this](TCT_Hyperlink* item, bool& more) {
    HyperlinkProvider(item, more);
  };
}

TXLSWriteXLSX::~TXLSWriteXLSX() = default;

TOPC_XLSX& TXLSWriteXLSX::Package() { return FFileData->Package(); }

void TXLSWriteXLSX::SetMainNamespaces(bool relationships) {
  TStringXbList& ns = FDoc->Root().Namespaces;
  ns.Clear();
  ns.AddNameValue("xmlns", XLSXNamespace::Main);
  if (relationships) ns.AddNameValue("xmlns:r", XLSXNamespace::Relationships);
}

void TXLSWriteXLSX::StorePart(TOPCItem* item, std::string_view className) {
  WriteSavedPart(item, [&](TXbStreamOutput& output) { FDoc->SaveToStream(output, className); });
  Package().CloseItem(item);
}

void TXLSWriteXLSX::WriteSavedPart(TOPCItem* item, const std::function<void(TXbStreamOutput&)>& save) {
  // Small parts are assembled in memory and stored whole.
  TMemoryStream data;
  {
    TXbStreamOutput output(data);
    save(output);
  }
  data.SetPosition(0);
  Package().WriteItemData(item, data);
}

void TXLSWriteXLSX::Write(TStream& stream) {
  // Numbers are written with "." and lists with "," whatever the process
  // locale says: the texts come from locale-free conversions, so no
  // process-wide setting is switched here.
  FFileData = dynamic_cast<TWbFileData*>(FManager->FileData());
  if (!FFileData) throw Exception("The workbook has no XLSX package data");
  try {
    FFileData->BeginWrite(stream);
    FCommentAuthors.clear();
    FTableCounter = FQueryTableCounter = FVmlCounter = FCommentsCounter = FDrawingCounter = FImageCounter = 0;
    Package().AddWorkbook(MacroEnabled ? OPCContentType::MacroEnabledWorkbook : OPCContentType::Workbook);
    WriteDocPropsApp();
    WriteStyles();
    TWbDataWorksheets& sheets = FManager->Worksheets();
    for (int i = 0; i < sheets.Count(); ++i) {
      if (sheets.GetItems(i)->IsChartsheet) WriteChartsheet(i);
      else WriteWorksheet(i);
    }
    WriteSST();
    WriteConnections();
    WriteWorkbook();
    FFileData->EndWrite();
  } catch (...) {
    // The package's archive is bound to the caller's stream, which may go
    // right after this: it lets go of it without writing anything more, so
    // neither the next save nor the book's end touches it. The half-filled
    // document, whose events refer to this write's locals, is made anew.
    FFileData->AbortWrite();
    FCurrentSheet = nullptr;
    FCurrentSheetPart = nullptr;
    NewDoc();
    throw;
  }
  if (PackageWritten) PackageWritten(stream);
}

void TXLSWriteXLSX::WriteFile(const std::string& fileName) {
  TXLSReplaceFileStream file(fileName);
  Write(file);
  file.Commit();
}

// ---------------------------------------------------------------------------
// docProps/app.xml

void TXLSWriteXLSX::WriteDocPropsApp() {
  TXPGDocDocPropsApp& app = FFileData->AppProperties();
  TCT_Properties& p = app.Properties();
  p.Application = "Microsoft Excel";
  p.AppVersion = "12.000";
  TWbDataWorksheets& sheets = FManager->Worksheets();
  TCT_Vector& pairs = p.HeadingPairs.vector;
  pairs.Clear();
  pairs.baseType = stvbtVariant;
  pairs.size = 2;
  TCT_VariantXbList& variants = pairs.NewVariantList();
  variants.Add()->lpstr = "Worksheets";
  variants.Add()->i4 = sheets.Count();
  TCT_Vector& titles = p.TitlesOfParts.vector;
  titles.Clear();
  titles.baseType = stvbtLpstr;
  titles.size = sheets.Count();
  for (int i = 0; i < sheets.Count(); ++i) titles.lpstr.Add(sheets.GetItems(i)->Name);
  TMemoryStream data;
  TXbStreamOutput output(data);
  app.SaveToStream(output);
  data.SetPosition(0);
  Package().CloseItem(Package().AddAppProperties(data));
}

// ---------------------------------------------------------------------------
// xl/sharedStrings.xml

void TXLSWriteXLSX::WriteRichText(const std::string& text, const TWbFontRun* runs, int runCount, TCT_Rst& target) {
  if (runCount <= 0) {
    target.t = text;
    return;
  }
  // Run positions count UTF-16 units; the text is UTF-8. A position inside
  // a surrogate pair starts its run before the pair, which stays whole.
  auto byteOffset = [&text](int units) { return UUnicode::Utf16ToByteOffset(text, static_cast<std::size_t>(std::max(units, 0))); };
  // Runs read from files may come out of order, share a position or start
  // past the text's end: each run goes from its start to the next start, in
  // the order of the positions, the last of those at one position wins and
  // none starts at the end, so the runs together are the text once.
  struct TStart {
    std::size_t At;
    int Order;
    const TWbFont* Font;
  };
  std::vector<TStart> starts;
  starts.reserve(static_cast<std::size_t>(runCount));
  for (int i = 0; i < runCount; ++i) starts.push_back({byteOffset(runs[i].Index), i, runs[i].Font});
  std::sort(starts.begin(), starts.end(),
            [](const TStart& a, const TStart& b) { return a.At != b.At ? a.At < b.At : a.Order < b.Order; });
  auto addRun = [&](std::size_t from, std::size_t to, const TWbFont* font) {
    TCT_RElt* r = target.r.Add();
    if (font) ConvertRunFont(*font, *r->rPr);
    r->t.assign(text, from, to - from);
  };
  if (starts.front().At > 0) addRun(0, starts.front().At, nullptr);
  for (std::size_t i = 0; i < starts.size(); ++i) {
    const std::size_t from = starts[i].At;
    const std::size_t to = i + 1 < starts.size() ? starts[i + 1].At : text.size();
    if (from < to) addRun(from, to, starts[i].Font);
  }
  if (target.r.Count() == 0) target.t = text;
}

void TXLSWriteXLSX::WriteSST() {
  TWbDataSST& sst = FManager->SST();
  if (sst.Count() == 0) return;
  TOPCItem* item = Package().AddSharedStrings();
  SetMainNamespaces(false);
  TCT_Sst& root = *FDoc->GetSst();
  root.count = sst.Count();
  FItemCounter = 0;
  FItemLimit = sst.Count();
  std::vector<TWbFontRun> runs;
  // Spooled texts are read back in order as they are written.
  TWbDataSST::TItemCursor items(sst);
  root.OnWriteSi = [&](TCT_Rst& si, bool& more) {
    more = FItemCounter < FItemLimit;
    if (!more) return;
    ++FItemCounter;
    const TXLSString* s = items.Next();
    // A slot without an item still takes its index: an empty text.
    if (!s) {
      si.t.clear();
      return;
    }
    const std::string text = TWbDataSST::ItemText(s);
    const int runCount = (s->Options & 8) ? TWbDataSST::ItemRunCount(s) : 0;
    runs.clear();
    for (int i = 0; i < runCount; ++i) runs.push_back(TWbDataSST::ItemRun(s, i));
    WriteRichText(text, runs.data(), runCount, si);
  };
  TStream* stream = Package().CreateItemStream(item);
  {
    TXbStreamOutput output(*stream);
    FDoc->SaveToStream<TCT_Sst>(output);
  }
  Package().CloseItemStream(item, stream);
  Package().CloseItem(item);
  root.OnWriteSi = nullptr;
  FDoc->Root().Clear();
}

// ---------------------------------------------------------------------------
// xl/workbook.xml

namespace {
const char* const BuiltInNames[8] = {"_xlnm.Consolidate_Area", "_xlnm.Extract",      "_xlnm.Database",
                                     "_xlnm.Criteria",         "_xlnm.Print_Area",   "_xlnm.Print_Titles",
                                     "_xlnm.Sheet_Title",      "_xlnm._FilterDatabase"};
} // namespace

void TXLSWriteXLSX::WritePivotCaches() {
  auto* caches = dynamic_cast<TXLSPivotCacheDefinitions*>(FManager->Workbook().PivotCaches());
  if (!caches) return;
  TCT_PivotCaches& target = *FDoc->GetWorkbook()->pivotCaches;
  for (int n = 0; n < caches->Count(); ++n) {
    TXLSPivotCacheDefinition& cache = *caches->GetItems(n);
    TOPCItem* definition = Package().AddPivotCacheDefinition(Package().Workbook, n + 1);
    {
      TMemoryStream data;
      TXbStreamOutput output(data);
      cache.Dom->SaveToStream(output);
      data.SetPosition(0);
      Package().WriteItemData(definition, data);
    }
    // A cache saved without its records (saveData="0") gets no records part:
    // an empty one would not be XML.
    if (cache.Records->Stream->GetSize() > 0) {
      TOPCItem* records = Package().AddPivotCacheRecords(definition, n + 1);
      cache.Records->Stream->SetPosition(0);
      Package().WriteItemData(records, *cache.Records->Stream);
      Package().CloseItem(records);
    }
    Package().CloseItem(definition);
    TCT_PivotCache* item = target.pivotCache.Add();
    item->cacheId = n + 1;
    item->r_id = definition->GetId();
  }
}

void TXLSWriteXLSX::WriteWorkbook() {
  TWbDataWorkbook& wb = FManager->Workbook();
  SetMainNamespaces(true);
  TCT_Workbook& root = *FDoc->GetWorkbook();

  TWbDataWorksheets& sheets = FManager->Worksheets();
  for (int i = 0; i < sheets.Count(); ++i) {
    const TWbDataWorksheet& model = *sheets.GetItems(i);
    TCT_Sheet* sheet = root.sheets->sheet.Add();
    sheet->name = model.Name;
    sheet->sheetId = i + 1;
    sheet->state = model.State;
    const std::string target = model.IsChartsheet ? "chartsheets/sheet" + std::to_string(i + 1) + ".xml"
                                                  : "worksheets/sheet" + std::to_string(i + 1) + ".xml";
    TOPCItem* part = Package().Workbook->FindChildByTarget(target);
    if (!part) throw Exception("Sheet part " + target + " was not written");
    sheet->r_id = part->GetId();
  }
  WritePivotCaches();
  WriteExternalLinks();

  // One call per element, in the order of the schema; the sheets are above,
  // the defined names are handed out while the part is written.
  XLSCopy::WriteFileVersion(wb.FileVersion, *root.fileVersion);
  XLSCopy::WriteFileSharing(wb.FileSharing, *root.fileSharing);
  XLSCopy::WriteWorkbookPr(wb.WorkbookPr, *root.workbookPr);
  XLSCopy::WriteWorkbookProtection(wb.WorkbookProtection, *root.workbookProtection);
  for (int i = 0; i < wb.BookViews.Count(); ++i)
    XLSCopy::WriteBookView(*wb.BookViews.GetItems(i), *root.bookViews->workbookView.Add());
  XLSCopy::WriteFunctionGroups(wb.FunctionGroups, *root.functionGroups);
  XLSCopy::WriteCalcPr(wb.CalcPr, *root.calcPr);
  if (wb.OleSize.IsValid()) root.oleSize->ref = wb.OleSize.AsRefStr();
  for (int i = 0; i < wb.CustomWorkbookViews.Count(); ++i)
    XLSCopy::WriteCustomWorkbookView(*wb.CustomWorkbookViews.GetItems(i),
                                     *root.customWorkbookViews->customWorkbookView.Add());
  XLSCopy::WriteSmartTagPr(wb.SmartTagPr, *root.smartTagPr);
  for (int i = 0; i < wb.SmartTagTypes.Count(); ++i)
    XLSCopy::WriteSmartTagType(*wb.SmartTagTypes.GetItems(i), *root.smartTagTypes->smartTagType.Add());
  XLSCopy::WriteWebPublishing(wb.WebPublishing, *root.webPublishing);
  for (int i = 0; i < wb.FileRecoveryPrs.Count(); ++i)
    XLSCopy::WriteFileRecoveryPr(*wb.FileRecoveryPrs.GetItems(i), *root.fileRecoveryPr.Add());
  for (int i = 0; i < wb.WebPublishObjects.Count(); ++i)
    XLSCopy::WriteWebPublishObject(*wb.WebPublishObjects.GetItems(i), *root.webPublishObjects->webPublishObject.Add());

  // Defined names are handed out one per request; deleted ones are skipped.
  TWbDefinedNames& names = wb.DefinedNames();
  bool namesDone = names.Count() == 0;
  root.OnWriteDefinedNames = [&](TCT_DefinedNames&, bool& more) {
    more = !namesDone;
    namesDone = true;
  };
  FItemCounter = 0;
  root.definedNames->OnWriteDefinedName = [&](TCT_DefinedName& t, bool& more) {
    t.Clear();
    while (FItemCounter < names.Count() && names.GetItems(FItemCounter)->Deleted) ++FItemCounter;
    more = FItemCounter < names.Count();
    if (!more) return;
    const TWbDefinedName& n = *names.GetItems(FItemCounter++);
    t.name = n.GetBuiltIn() < 8 ? std::string(BuiltInNames[n.GetBuiltIn()]) : n.GetName();
    XLSCopy::WriteDefinedName(n, t);
    if (!n.Ptgs.empty() && FFormulas)
      t.formula = FFormulas->Decompile(n.Ptgs.data(), static_cast<int>(n.Ptgs.size()), n.LocalSheetId);
    else
      t.formula = n.GetContent();
  };

  TOPCItem* part = Package().Workbook;
  TMemoryStream data;
  {
    TXbStreamOutput output(data);
    FDoc->SaveToStream<TCT_Workbook>(output);
  }
  data.SetPosition(0);
  Package().WriteItemData(part, data);
  Package().CloseItem(part);
  root.OnWriteDefinedNames = nullptr;
  root.definedNames->OnWriteDefinedName = nullptr;
  FDoc->Root().Clear();
}
