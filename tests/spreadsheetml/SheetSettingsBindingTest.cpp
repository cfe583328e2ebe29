// Sheet settings, the other worksheet children, chart and dialog sheets and
// the document root: what is written for a given state (golden bytes) and what
// is read back from a given text.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "BindingTestUtil.h"

namespace {

// A worksheet holding only the given elements before and after sheetData.
std::string Sheet(const std::string& before, const std::string& after) {
  return "<worksheet>|" + before + "<sheetData>|</sheetData>|" + after + "</worksheet>|";
}

std::string MainNsAttribute() { return std::string(" xmlns=\"") + std::string(MainNs) + "\""; }

} // namespace

TEST(SheetSettingsBinding, WritesEachSettingByItsConditions) {
  struct TCase {
    const char* what;
    std::function<void(TCT_Worksheet&)> fill;
    std::string expected;
  };
  const std::vector<TCase> cases = {
      {"page setup at every default is not written", [](TCT_Worksheet& w) { w.pageSetup->paperSize = 1; },
       Sheet("", "")},
      {"landscape page setup carries orientation only", [](TCT_Worksheet& w) { w.pageSetup->orientation = 2; },
       Sheet("", "<pageSetup orientation=\"landscape\" />|")},
      {"one margin set writes all six",
       [](TCT_Worksheet& w) { w.pageMargins->left = 0.7; },
       Sheet("", "<pageMargins left=\"0.7\" right=\"0\" top=\"0\" bottom=\"0\" header=\"0\" footer=\"0\" />|")},
      {"row breaks count their items",
       [](TCT_Worksheet& w) {
         for (int id : {3, 7}) {
           TCT_Break* b = w.rowBreaks->brk.Add();
           b->id = id;
           b->man = true;
         }
       },
       Sheet("", "<rowBreaks count=\"2\" >|<brk id=\"3\" man=\"1\" />|<brk id=\"7\" man=\"1\" />|</rowBreaks>|")},
      {"a break with every attribute 0 is still written, as its count says",
       [](TCT_Worksheet& w) { w.colBreaks->brk.Add(); },
       Sheet("", "<colBreaks count=\"1\" >|<brk/>|</colBreaks>|")},
      {"a view at its defaults carries workbookViewId; a fresh selection sqref A1",
       [](TCT_Worksheet& w) {
         w.sheetViews->sheetView.Add();
         w.sheetViews->sheetView.Add()->selection.Add();
       },
       Sheet("<sheetViews>|<sheetView workbookViewId=\"0\" />|<sheetView workbookViewId=\"0\" >|"
             "<selection sqref=\"A1\" />|</sheetView>|</sheetViews>|",
             "")},
      {"frozen pane and a selection of two areas",
       [](TCT_Worksheet& w) {
         TCT_SheetView* v = w.sheetViews->sheetView.Add();
         v->pane->xSplit = 1;
         v->pane->ySplit = 1;
         v->pane->topLeftCell = "B2";
         v->pane->activePane = 0;
         v->pane->state = 1;
         TCT_Selection* s = v->selection.Add();
         s->pane = 0;
         s->sqref.Clear();
         s->sqref.Add("A1:B2");
         s->sqref.Add("D4");
       },
       Sheet("<sheetViews>|<sheetView workbookViewId=\"0\" >|<pane xSplit=\"1\" ySplit=\"1\" topLeftCell=\"B2\" "
             "activePane=\"bottomRight\" state=\"frozen\" />|<selection pane=\"bottomRight\" sqref=\"A1:B2 D4\" />|"
             "</sheetView>|</sheetViews>|",
             "")},
      {"header and footer with only the odd footer",
       [](TCT_Worksheet& w) { w.headerFooter->oddFooter = "Page &P"; },
       Sheet("", "<headerFooter>|<oddFooter>Page &amp;P</oddFooter>|</headerFooter>|")},
      {"protection with a verifier below 4096 and a denied permission",
       [](TCT_Worksheet& w) {
         w.sheetProtection->password = 0x1F;
         w.sheetProtection->sheet = true;
         w.sheetProtection->formatCells = false;
       },
       Sheet("", "<sheetProtection password=\"001F\" sheet=\"1\" formatCells=\"0\" />|")},
      {"sheet properties with outline and page-setup flags",
       [](TCT_Worksheet& w) {
         w.sheetPr->codeName = "Sheet1";
         w.sheetPr->outlinePr->summaryBelow = false;
         w.sheetPr->pageSetUpPr->fitToPage = true;
       },
       Sheet("<sheetPr codeName=\"Sheet1\" >|<outlinePr summaryBelow=\"0\" />|<pageSetUpPr fitToPage=\"1\" />|"
             "</sheetPr>|",
             "")},
      {"format with the default row height only, and a dimension",
       [](TCT_Worksheet& w) {
         w.sheetFormatPr->defaultRowHeight = 15;
         w.dimension->ref = "A1:C3";
       },
       Sheet("<dimension ref=\"A1:C3\" />|<sheetFormatPr defaultRowHeight=\"15\" />|", "")},
      {"relationship references and table parts",
       [](TCT_Worksheet& w) {
         w.drawing->r_id = "rId1";
         w.legacyDrawingHF->r_id = "rId2";
         w.tableParts->count = 1;
         w.tableParts->tablePart.Add()->r_id = "rId3";
       },
       Sheet("", "<drawing r:id=\"rId1\" />|<legacyDrawingHF r:id=\"rId2\" />|<tableParts count=\"1\" >|"
                 "<tablePart r:id=\"rId3\" />|</tableParts>|")},
      {"protected ranges with four hexadecimal digits",
       [](TCT_Worksheet& w) {
         TCT_ProtectedRange* p = w.protectedRanges->protectedRange.Add();
         p->password = 0xCC1A;
         p->sqref.Add("A1:B2");
         p->name = "r1";
         TCT_ProtectedRange* q = w.protectedRanges->protectedRange.Add();
         q->password = 0xABC;
         q->name = "r2";
       },
       Sheet("", "<protectedRanges>|<protectedRange password=\"CC1A\" sqref=\"A1:B2\" name=\"r1\" />|"
                 "<protectedRange password=\"0ABC\" sqref=\"\" name=\"r2\" />|</protectedRanges>|")},
      {"smart tag of type 0 with a property with an empty value and one all empty",
       [](TCT_Worksheet& w) {
         TCT_CellSmartTags* tags = w.smartTags->cellSmartTags.Add();
         tags->r = "A1";
         TCT_CellSmartTag* tag = tags->cellSmartTag.Add();
         tag->cellSmartTagPr.Add()->key = "k";
         tag->cellSmartTagPr.Add();
       },
       Sheet("", "<smartTags>|<cellSmartTags r=\"A1\" >|<cellSmartTag type=\"0\" >|<cellSmartTagPr key=\"k\" val=\"\" />|"
                 "<cellSmartTagPr/>|</cellSmartTag>|</cellSmartTags>|</smartTags>|")},
      {"custom view at its defaults carries guid only (and its selection, which starts as A1)",
       [](TCT_Worksheet& w) { w.customSheetViews->customSheetView.Add()->guid = "{G}"; },
       Sheet("", "<customSheetViews>|<customSheetView guid=\"{G}\" >|<selection sqref=\"A1\" />|</customSheetView>|"
                 "</customSheetViews>|")},
      {"consolidation by sum carries no function, by average does",
       [](TCT_Worksheet& w) {
         w.dataConsolidate->topLabels = true;
         w.dataConsolidate->dataRefs->dataRef.Add()->ref = "A1:B2";
       },
       Sheet("", "<dataConsolidate topLabels=\"1\" >|<dataRefs>|<dataRef ref=\"A1:B2\" />|</dataRefs>|"
                 "</dataConsolidate>|")},
      {"consolidation by average", [](TCT_Worksheet& w) { w.dataConsolidate->function = 0; },
       Sheet("", "<dataConsolidate function=\"average\" />|")},
      {"an OLE object writes shapeId, 0 included, and no oleUpdate",
       [](TCT_Worksheet& w) { w.oleObjects->oleObject.Add()->progId = "Word.Document"; },
       Sheet("", "<oleObjects>|<oleObject progId=\"Word.Document\" shapeId=\"0\" />|</oleObjects>|")},
      {"scenarios without ranges carry no sqref",
       [](TCT_Worksheet& w) {
         w.scenarios->current = 1;
         w.scenarios->scenario.Add()->name = "s";
       },
       Sheet("", "<scenarios current=\"1\" >|<scenario name=\"s\" />|</scenarios>|")},
      {"ignored errors with two ranges",
       [](TCT_Worksheet& w) {
         TCT_IgnoredError* e = w.ignoredErrors->ignoredError.Add();
         XPGValue::ReadStringList("A1  B2:C3", e->sqref);
         e->numberStoredAsText = true;
       },
       Sheet("", "<ignoredErrors>|<ignoredError sqref=\"A1 B2:C3\" numberStoredAsText=\"1\" />|</ignoredErrors>|")},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    TBindingDoc d;
    c.fill(*d.Doc.GetWorksheet());
    EXPECT_EQ(Shown(d.Save<TCT_Worksheet>()), c.expected);
    // Cleared, the same document writes an empty sheet again.
    d.Doc.GetWorksheet()->Clear();
    EXPECT_EQ(Shown(d.Save<TCT_Worksheet>()), Sheet("", ""));
  }
}

TEST(SheetSettingsBinding, ReadsSettingsAndTheirOddCases) {
  TBindingDoc d;
  d.Load("<worksheet" + MainNsAttribute() +
         " xmlns:x=\"urn:x\"><sheetViews><sheetView workbookViewId=\"0\"><pane ySplit=\"2\" activePane=\"nowhere\"/>"
         "<selection sqref=\"A1:B2  C3\"/></sheetView></sheetViews><sheetData/>"
         "<protectedRanges><protectedRange password=\"zz\" sqref=\"A1\" name=\"p\"/>"
         "<protectedRange password=\"cc1a\" name=\"q\"/></protectedRanges>"
         "<customSheetViews><customSheetView guid=\"{G}\" showRowCol=\"0\" hiddenRows=\"1\"/></customSheetViews>"
         "<headerFooter><oddHeader>&amp;L left</oddHeader><evenFooter>e</evenFooter></headerFooter>"
         "<colBreaks count=\"5\"><brk id=\"2\" max=\"1048575\" man=\"true\"/></colBreaks>"
         "<drawing x:id=\"rId7\"/><pageSetup orientation=\"sideways\" x:id=\"rId8\" copies=\"two\"/>"
         "<sheetProtection password=\"CC1A\" sheet=\"yes\" sort=\"0\"/></worksheet>");
  EXPECT_TRUE(d.Warnings.empty()) << d.Warnings[0];
  TCT_Worksheet* w = d.Doc.GetWorksheet();
  TCT_SheetView* v = w->sheetViews->sheetView[0];
  EXPECT_EQ(v->pane->ySplit, 2);
  EXPECT_EQ(v->pane->activePane, 0); // unknown reads as the first literal, bottomRight
  EXPECT_EQ(v->selection[0]->sqref.Count(), 2);
  EXPECT_EQ(v->selection[0]->sqref.GetItems(1), "C3");
  EXPECT_EQ(w->protectedRanges->protectedRange[0]->password, 0);
  EXPECT_EQ(w->protectedRanges->protectedRange[1]->password, 0xCC1A);
  TCT_CustomSheetView* cv = w->customSheetViews->customSheetView[0];
  EXPECT_FALSE(cv->showRowCol);
  EXPECT_TRUE(cv->hiddenRows);
  EXPECT_EQ(w->headerFooter->oddHeader, "&L left");
  EXPECT_EQ(w->headerFooter->evenFooter, "e");
  EXPECT_EQ(w->colBreaks->brk.Count(), 1);
  EXPECT_TRUE(w->colBreaks->brk[0]->man);
  EXPECT_EQ(w->drawing->r_id, "rId7");
  EXPECT_EQ(w->pageSetup->r_id, "rId8");
  EXPECT_EQ(w->pageSetup->orientation, 0);
  EXPECT_EQ(w->pageSetup->copies, 0);
  EXPECT_FALSE(w->sheetProtection->sheet);
  EXPECT_FALSE(w->sheetProtection->sort);
  EXPECT_TRUE(w->sheetProtection->WasRead());
  EXPECT_FALSE(w->printOptions->WasRead());

  // Written back: the bad password is not written, the good one is.
  const std::string out = Shown(d.Save<TCT_Worksheet>());
  EXPECT_NE(out.find("<protectedRange sqref=\"A1\" name=\"p\" />"), std::string::npos) << out;
  EXPECT_NE(out.find("<colBreaks count=\"1\" >|<brk id=\"2\" max=\"1048575\" man=\"1\" />|</colBreaks>"),
            std::string::npos)
      << out;
}

TEST(SheetSettingsBinding, ChartSheetsWriteByTheirConditions) {
  struct TCase {
    const char* what;
    std::function<void(TCT_Chartsheet&)> fill;
    std::string expected;
  };
  const std::vector<TCase> cases = {
      {"one view at zoom 100 of workbook view 0",
       [](TCT_Chartsheet& c) { c.sheetViews->sheetView.Add()->zoomScale = 100; },
       "<chartsheet>|<sheetViews>|<sheetView workbookViewId=\"0\" />|</sheetViews>|</chartsheet>|"},
      {"published sheet without code name or tab colour has no sheetPr; the root is still written",
       [](TCT_Chartsheet& c) { c.sheetPr->published = true; }, "<chartsheet/>|"},
      {"protection with a password hash and objects",
       [](TCT_Chartsheet& c) {
         c.sheetProtection->password = 0x83AF;
         c.sheetProtection->objects = true;
       },
       "<chartsheet>|<sheetProtection password=\"83AF\" objects=\"1\" />|</chartsheet>|"},
      {"page setup with only the printer settings' relationship",
       [](TCT_Chartsheet& c) { c.pageSetup->r_id = "rId1"; },
       "<chartsheet>|<pageSetup r:id=\"rId1\" />|</chartsheet>|"},
      {"custom view at zoom 100, visible, carries guid only",
       [](TCT_Chartsheet& c) { c.customSheetViews->customSheetView.Add()->guid = "{C}"; },
       "<chartsheet>|<customSheetViews>|<customSheetView guid=\"{C}\" />|</customSheetViews>|</chartsheet>|"},
      {"code name, margins and web publishing items",
       [](TCT_Chartsheet& c) {
         c.sheetPr->codeName = "Chart1";
         c.pageMargins->top = 1;
         TCT_WebPublishItem* i = c.webPublishItems->webPublishItem.Add();
         i->id = 1;
         i->divId = "d";
         i->destinationFile = "f.htm";
       },
       "<chartsheet>|<sheetPr codeName=\"Chart1\" />|<pageMargins left=\"0\" right=\"0\" top=\"1\" bottom=\"0\" "
       "header=\"0\" footer=\"0\" />|<webPublishItems>|<webPublishItem id=\"1\" divId=\"d\" destinationFile=\"f.htm\" />|"
       "</webPublishItems>|</chartsheet>|"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    TBindingDoc d;
    c.fill(*d.Doc.GetChartsheet());
    EXPECT_EQ(Shown(d.Save<TCT_Chartsheet>()), c.expected);
    // Cleared, the chart sheet writes nothing into the next part.
    d.Doc.GetChartsheet()->Clear();
    EXPECT_EQ(Shown(d.Save<TCT_Worksheet>()), Sheet("", ""));
  }
}

TEST(SheetSettingsBinding, TheRootWritesOnlyTheRequestedRoot) {
  TBindingDoc d;
  d.Load("<workbook" + MainNsAttribute() + "><sheets><sheet name=\"a\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>");
  ASSERT_TRUE(d.Doc.GetWorkbook()->WasRead());
  d.Doc.GetChartsheet()->sheetPr->codeName = "c";
  d.Doc.GetDialogsheet()->sheetPr->codeName = "d";
  d.Doc.Root().Namespaces.Clear();
  d.Doc.Root().Namespaces.AddNameValue("xmlns", MainNs);
  EXPECT_EQ(Shown(d.Save<TCT_Worksheet>()), "<worksheet xmlns=\"" + std::string(MainNs) +
                                               "\" |\n>|<sheetData>|</sheetData>|</worksheet>|");
  EXPECT_EQ(Shown(d.Save<TCT_Dialogsheet>()), "<dialogsheet xmlns=\"" + std::string(MainNs) +
                                                 "\" |\n>|<sheetPr codeName=\"d\" />|</dialogsheet>|");

  // A dialog sheet part reads into the dialog-sheet root.
  TBindingDoc e;
  e.Load("<dialogsheet" + MainNsAttribute() + "><sheetFormatPr defaultRowHeight=\"12.75\"/><oleObjects><oleObject shapeId=\"3\" "
         "r:id=\"rId1\"/></oleObjects></dialogsheet>");
  EXPECT_TRUE(e.Warnings.empty());
  EXPECT_EQ(e.Doc.GetDialogsheet()->sheetFormatPr->defaultRowHeight, 12.75);
  EXPECT_EQ(e.Doc.GetDialogsheet()->oleObjects->oleObject[0]->shapeId, 3);
  EXPECT_FALSE(e.Doc.GetWorksheet()->WasRead());
}
