// The binding engine: dispatch of elements and attributes, unknown names,
// the root pseudo-element and the document's save rules.
#include <gtest/gtest.h>

#include "BindingTestUtil.h"

namespace {
// The trailing space lets the next declaration or attribute follow directly. The expected output
// in the save test below relies on it too, because the writer leaves a space after the namespace.
const std::string Ns = "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" ";
const std::string RelNs = "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" ";
} // namespace

TEST(BindingFramework, RootWritesNamespacesBeforeItsOwnAttributes) {
  TBindingDoc d;
  d.Doc.Root().Namespaces.AddNameValue("xmlns", MainNs);
  TCT_Sst* sst = d.Doc.GetSst();
  sst->count = 2;
  const std::vector<std::string> strings = {"a", "b c"};
  std::size_t next = 0;
  // Saving pulls the items through this callback. A call that leaves More untouched ends the list,
  // so for two strings the third call returns early and exactly two si elements come out.
  sst->OnWriteSi = [&](TCT_Rst& item, bool& More) {
    if (next == strings.size()) return;
    item.t = strings[next++];
    More = true;
  };
  // The text is compared byte for byte: a CR LF stands between the namespace and count, a space
  // precedes the closing bracket, and the lines after it end in a lone CR.
  EXPECT_EQ(d.Save<TCT_Sst>(), std::string(XmlDecl) + "<sst " + Ns +
                                   "\r\ncount=\"2\" >\r<si>\r<t>a</t>\r</si>\r<si>\r<t>b c</t>\r</si>\r</sst>\r");
}

TEST(BindingFramework, UnknownNamesAreReportedAndReadingGoesOn) {
  TBindingDoc d;
  std::vector<std::string> texts;
  d.Doc.GetSst()->OnReadSi = [&](TCT_Rst& item) { texts.push_back(item.t); };
  // The unknown element sits inside the first si, after its t, so the test also shows that
  // skipping it disturbs neither the text already read nor the si that follows.
  d.Load(Part("<sst " + Ns + "count=\"1\" foo=\"1\"><si><t>a</t><bogus x=\"1\"/></si><si><t>b</t></si></sst>"));
  EXPECT_EQ(texts, (std::vector<std::string>{"a", "b"}));
  // The namespace declaration is not an attribute of sst and is not reported.
  EXPECT_EQ(d.Warnings, (std::vector<std::string>{"Row 0: Unknown Attribute \"foo\"", "Row 0: Unknown Element \"bogus\""}));
}

TEST(BindingFramework, ElementsInsideAnUnknownElementReadAsChildrenOfTheEnclosingOne) {
  TBindingDoc d;
  d.Load(Part("<workbook " + Ns + RelNs +
              "><mc:AlternateContent><mc:Choice Requires=\"x15\"><sheets><sheet name=\"A\" sheetId=\"1\" "
              "r:id=\"rId1\"/></sheets></mc:Choice></mc:AlternateContent></workbook>"));
  // The two wrappers are reported but are otherwise transparent: sheets is still handed to
  // workbook, the nearest known ancestor.
  TCT_Sheets* sheets = d.Doc.GetWorkbook()->sheets.get();
  EXPECT_TRUE(sheets->WasRead());
  ASSERT_EQ(sheets->sheet.Count(), 1);
  EXPECT_EQ(sheets->sheet[0]->name, "A");
  // Requires is missing from the list because attributes of an unknown element are not reported,
  // only the element itself.
  EXPECT_EQ(d.Warnings, (std::vector<std::string>{"Row 0: Unknown Element \"mc:AlternateContent\"",
                                                  "Row 0: Unknown Element \"mc:Choice\""}));
}

TEST(BindingFramework, AttributesAreFoundByNameInAnyOrder) {
  TBindingDoc d;
  // xr:uid first must not hide the others; "mane" has the byte sum of "name"
  // and "sheetdI" that of "sheetId", so only the full name decides.
  d.Load(Part("<workbook " + Ns + RelNs + "><sheets><sheet xr:uid=\"{1}\" mane=\"X\" state=\"hidden\" r:id=\"rId7\" "
              "sheetdI=\"9\" sheetId=\"3\" name=\"Data\"/></sheets></workbook>"));
  const TCT_Sheet* s = d.Doc.GetWorkbook()->sheets->sheet[0];
  EXPECT_EQ(s->name, "Data");
  EXPECT_EQ(s->sheetId, 3);
  EXPECT_EQ(s->state, 1); // hidden
  EXPECT_EQ(s->r_id, "rId7");
  // The values above would not reveal a match by byte sum alone, since the real sheetId and name
  // come later in the tag and could overwrite a wrong 9 or X. The warnings do reveal it, and they
  // come in document order.
  EXPECT_EQ(d.Warnings, (std::vector<std::string>{"Row 0: Unknown Attribute \"xr:uid\"", "Row 0: Unknown Attribute \"mane\"",
                                                  "Row 0: Unknown Attribute \"sheetdI\""}));
}

TEST(BindingFramework, ElementWithTheHashOfAChildButAnotherNameIsUnknown) {
  TBindingDoc d;
  // "shetes" has the byte sum of "sheets".
  d.Load(Part("<workbook " + Ns + "><shetes><sheet name=\"A\"/></shetes></workbook>"));
  EXPECT_FALSE(d.Doc.GetWorkbook()->sheets->WasRead());
  // Stops the test before the indexing below could run past the end of the list.
  ASSERT_GE(d.Warnings.size(), 2u);
  EXPECT_EQ(d.Warnings[0], "Row 0: Unknown Element \"shetes\"");
  // With its parent unknown, sheet is looked up among the children of workbook, where it has no
  // place, so it is reported as well.
  EXPECT_EQ(d.Warnings[1], "Row 0: Unknown Element \"sheet\"");
}

TEST(BindingFramework, RelationshipIdIsMatchedByItsLocalNameWithAnyPrefix) {
  // The loop variable is a std::string and not a const char*, so that the concatenations below
  // compile.
  for (const std::string prefix : {"r", "rel", "x"}) {
    SCOPED_TRACE(prefix);
    TBindingDoc d;
    const std::string decl = "xmlns:" + prefix + "=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" ";
    d.Load(Part("<workbook " + Ns + decl + "><sheets><sheet name=\"A\" sheetId=\"1\" " + prefix +
                ":id=\"rId1\"/></sheets><externalReferences><externalReference " + prefix +
                ":id=\"rId2\"/></externalReferences><pivotCaches><pivotCache cacheId=\"4\" " + prefix +
                ":id=\"rId3\"/></pivotCaches></workbook>"));
    TCT_Workbook* wb = d.Doc.GetWorkbook();
    EXPECT_EQ(wb->sheets->sheet[0]->r_id, "rId1");
    EXPECT_EQ(wb->externalReferences->externalReference[0]->r_id, "rId2");
    EXPECT_EQ(wb->pivotCaches->pivotCache[0]->r_id, "rId3");
    // The streamed operand is evaluated only when the expectation fails, so Warnings[0] is not
    // touched while the list is empty.
    EXPECT_TRUE(d.Warnings.empty()) << d.Warnings[0];
  }
}

TEST(BindingFramework, PrefixBoundToTheMainNamespaceReadsLikeTheDefault) {
  TBindingDoc d;
  std::vector<std::string> texts;
  d.Doc.GetSst()->OnReadSi = [&](TCT_Rst& item) { texts.push_back(item.t); };
  d.Load(Part("<x:sst xmlns:x=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" count=\"2\">"
              "<x:si><x:t>one</x:t></x:si><x:si><x:r><x:rPr><x:b/></x:rPr><x:t>two</x:t></x:r></x:si></x:sst>"));
  // The second text is empty because "two" belongs to a run inside the si and not to the item's
  // own t. It also shows that "one" does not carry over from the item before.
  EXPECT_EQ(texts, (std::vector<std::string>{"one", ""}));
  EXPECT_EQ(d.Doc.GetSst()->count, 2);
  EXPECT_TRUE(d.Warnings.empty()) << d.Warnings[0];
  // Written back unprefixed, the prefix's declaration becomes the default namespace.
  EXPECT_EQ(d.Doc.Root().Namespaces.GetItems(0), "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"");
}

TEST(BindingFramework, RootDeclarationsAreKeptEscaped) {
  TBindingDoc d;
  d.Load(Part("<styleSheet " + Ns + "xmlns:a=\"urn:a?x=1&amp;y=&quot;2&quot;\"><fonts count=\"1\"/></styleSheet>"));
  TStringXbList& ns = d.Doc.Root().Namespaces;
  ASSERT_EQ(ns.Count(), 2);
  // The entities stay as they were in the source. Decoded, the quotes in the value would end the
  // attribute early when the declaration is written out again.
  EXPECT_EQ(ns.GetItems(1), "xmlns:a=\"urn:a?x=1&amp;y=&quot;2&quot;\"");
}

TEST(BindingFramework, PrefixBoundToAnotherNamespaceStaysUnknown) {
  TBindingDoc d;
  // The local names are those of known elements, so a reader that merely dropped the prefix would
  // accept them. The URI the prefix is bound to decides.
  d.Load(Part("<workbook " + Ns + " xmlns:y=\"urn:other\"><y:sheets><y:sheet name=\"A\"/></y:sheets></workbook>"));
  EXPECT_FALSE(d.Doc.GetWorkbook()->sheets->WasRead());
  // One warning for y:sheets and one for y:sheet; the name attribute adds none.
  EXPECT_EQ(d.Warnings.size(), 2u);
}

TEST(BindingFramework, SaveWritesOnlyTheRequestedRoot) {
  TBindingDoc d;
  TCT_Sheet* s = d.Doc.GetWorkbook()->sheets->sheet.Add();
  s->name = "A";
  // Both roots now hold data, so whatever shows up in a save depends on the type asked for and not
  // on what happens to be filled.
  d.Doc.GetStyleSheet()->fonts->count = 1;
  // No namespace was added to the root here, so the start tag has neither attributes nor the space
  // before its bracket.
  EXPECT_EQ(d.Save<TCT_Stylesheet>(), std::string(XmlDecl) + "<styleSheet>\r<fonts count=\"1\" />\r</styleSheet>\r");
  const std::string wb = d.Save<TCT_Workbook>();
  EXPECT_NE(wb.find("<workbook>"), std::string::npos);
  EXPECT_EQ(wb.find("styleSheet"), std::string::npos);
}

TEST(BindingFramework, BooleanAttributesAreTrueOnlyForTrueOneOrT) {
  // Letter case does not matter, and "2" is false: the text is matched against fixed words, not
  // tested for being a nonzero number.
  const struct {
    const char* text;
    bool expected;
  } cases[] = {{"1", true}, {"true", true}, {"TRUE", true}, {"t", true}, {"T", true},
               {"yes", false}, {"0", false}, {"false", false}, {"", false}, {"2", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    TBindingDoc d;
    // date1904 defaults to false, showInkAnnotation to true: the text alone decides.
    d.Load(Part("<workbook " + Ns + "><workbookPr date1904=\"" + c.text + "\" showInkAnnotation=\"" + c.text +
                "\"/></workbook>"));
    EXPECT_EQ(d.Doc.GetWorkbook()->workbookPr->date1904, c.expected);
    // For "yes", a reader that kept the default on unrecognised text would leave this one true and
    // fail here.
    EXPECT_EQ(d.Doc.GetWorkbook()->workbookPr->showInkAnnotation, c.expected);
  }
}

TEST(BindingFramework, DefaultsAreLeftOutAndRequiredAttributesWritten) {
  TBindingDoc d;
  TCT_Sheet* s = d.Doc.GetWorkbook()->sheets->sheet.Add();
  s->name = "A"; // sheetId 0 and an empty r:id are required all the same
  EXPECT_EQ(WrittenAs(*d.Doc.GetWorkbook()->sheets, "sheets"),
            "<sheets>\r<sheet name=\"A\" sheetId=\"0\" r:id=\"\" />\r</sheets>\r");
  TCT_BookView* v = d.Doc.GetWorkbook()->bookViews->workbookView.Add();
  // 600 and true equal the defaults of these two attributes, so they vanish from the output
  // although they were set explicitly; activeTab differs from its default and stays.
  v->tabRatio = 600;
  v->showSheetTabs = true;
  v->activeTab = 2;
  EXPECT_EQ(WrittenAs(*d.Doc.GetWorkbook()->bookViews, "bookViews"),
            "<bookViews>\r<workbookView activeTab=\"2\" />\r</bookViews>\r");
}

TEST(BindingFramework, ExtensionsAreWrittenBackAsEmptyTagsWithTheirUri) {
  TBindingDoc d;
  d.Load(Part("<styleSheet " + Ns + "><extLst><ext uri=\"{A}\" xmlns:x14=\"urn:x14\"><x14:slicerStyles "
              "uri=\"{nested}\" defaultSlicerStyle=\"S\"><x14:inner/></x14:slicerStyles></ext><ext uri=\"{B}\"/>"
              "</extLst></styleSheet>"));
  // Unlike elsewhere, unknown names inside an ext raise no warnings.
  EXPECT_TRUE(d.Warnings.empty()) << d.Warnings[0];
  TCT_ExtensionList* ext = d.Doc.GetStyleSheet()->extLst.get();
  ASSERT_EQ(ext->ext.Count(), 2);
  EXPECT_EQ(ext->ext[0]->uri, "{A}"); // a nested uri does not replace the extension's own
  // The nested elements and the x14 declaration are dropped; what survives a round trip is the uri
  // and the order of the extensions.
  EXPECT_EQ(WrittenAs(*ext, "extLst"), "<extLst>\r<ext uri=\"{A}\" />\r<ext uri=\"{B}\" />\r</extLst>\r");
}

TEST(BindingFramework, ClearRestoresDefaultsAndKeepsEvents) {
  TBindingDoc d;
  TCT_Workbook* wb = d.Doc.GetWorkbook();
  bool called = false;
  // Set before Clear and fired by the Load after it, which proves that clearing resets data but
  // leaves handlers attached.
  wb->definedNames->OnReadDefinedName = [&](TCT_DefinedName&) { called = true; };
  wb->calcPr->calcId = 5;
  wb->workbookPr->showInkAnnotation = false;
  wb->sheets->sheet.Add()->name = "A";
  wb->Clear();
  // The default is a nonzero number, so clearing must restore it and not just zero the field.
  EXPECT_EQ(wb->calcPr->calcId, 125725);
  EXPECT_TRUE(wb->workbookPr->showInkAnnotation);
  EXPECT_EQ(wb->sheets->sheet.Count(), 0);
  d.Load(Part("<workbook " + Ns + "><definedNames><definedName name=\"x\">A1</definedName></definedNames></workbook>"));
  EXPECT_TRUE(called);
}

TEST(BindingFramework, DeeplyNestedUnknownContentIsSkipped) {
  TBindingDoc d;
  std::string xml = Part("<workbook " + Ns + "><sheets><sheet name=\"A\"/>");
  // The depth is the point: a reader that recursed once per level could run out of stack here.
  for (int i = 0; i < 100000; ++i) xml += "<a>";
  xml += "<sheet name=\"B\"/>";
  for (int i = 0; i < 100000; ++i) xml += "</a>";
  xml += "<sheet name=\"C\"/></sheets><calcPr calcId=\"1\"/></workbook>";
  d.Load(xml);
  const TCT_Sheets& s = *d.Doc.GetWorkbook()->sheets;
  ASSERT_EQ(s.sheet.Count(), 3);
  // B sits below all 100000 unknown levels and still lands in sheets, between A and C, because
  // unknown elements pass their children up to the enclosing known one.
  EXPECT_EQ(s.sheet[1]->name, "B");
  EXPECT_EQ(s.sheet[2]->name, "C");
  // Reading calcPr shows that the closing tags were balanced correctly: one level off, and it
  // would not be taken as a child of workbook.
  EXPECT_EQ(d.Doc.GetWorkbook()->calcPr->calcId, 1);
  // One warning per opening tag, with none for the closing tags or the sheets among them.
  EXPECT_EQ(d.Warnings.size(), 100000u);
}
