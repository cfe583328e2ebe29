/*
 * Checks that the package layer builds and reads the parts, relationships and content types of a
 * workbook file. Write tests open a package on a memory stream, add items from the workbook down,
 * send each part through a helper and close the package, then compare the archive text or read it
 * back. Read tests build small archives in memory and look at the tree of items, the errors raised
 * and the list of parts nobody consumed. Order matters throughout: a workbook comes before its
 * parts, a stream is closed before its item, and the next entry starts only after that.
 */
#include <gtest/gtest.h>

#include "PackageCheck.h"
#include "TestSupport.h"
#include "XLSOPC.h"
#include "XLSReadXML.h"
#include "XLSWriteXML.h"
#include "XbStreamAdapters.h"
#include "XlsxTestSupport.h"

namespace {

const std::string RelsNs = "http://schemas.openxmlformats.org/package/2006/relationships";
// Enough for a package to open when the test is about relationships: the content types entry has
// to exist, and one Default covers the xml parts.
const std::string MinimalTypes =
    "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
    "<Default Extension=\"xml\" ContentType=\"application/xml\"/></Types>";

// Keeps an archive and its reader together. The stream is given the address of bytes, so bytes is
// declared first and destroyed last; copying or moving a ReadPackage would leave the stream
// pointing at the old string.
struct ReadPackage {
  std::string bytes;
  TPointerMemoryStream stream;
  TOPC_XLSX opc;
  explicit ReadPackage(std::string b) : bytes(std::move(b)) {
    stream.SetPointer(bytes.data(), static_cast<int64_t>(bytes.size()));
  }
  // Opening is kept out of the constructor so that a test can build the object first and run only
  // this call inside ErrorOf.
  void Open() { opc.OpenRead(stream); }
};

// A null stream becomes the text "(none)", so a part that could not be opened shows up as a failed
// comparison instead of a null dereference.
std::string Text(const std::unique_ptr<TStream>& s) { return s ? StreamText(*s) : std::string("(none)"); }

// A part written through a streamed entry with the XML writer.
void WriteXmlPart(TOPCContainer& opc, TOPCItem* item, const std::string& root, const std::string& text) {
  // The entry stays the active one from here until CloseItemStream, and a second CreateItemStream
  // in between is refused, so parts are written strictly one after another.
  TStream* s = opc.CreateItemStream(item);
  TXbStreamOutput out(*s);
  TXbWriteXML w;
  w.BeginWrite(out);
  w.TextElement(root, text);
  // Flushed while the entry stream is still open, because s must not be used once CloseItemStream
  // has ended it.
  w.Flush();
  opc.CloseItemStream(item, s);
  // Closing the stream does not close the item; this second step does, and it works once per item,
  // as a further CloseItem raises an error.
  opc.CloseItem(item);
}

// Writes a part from memory in one call. WriteItemData needs no CreateItemStream and
// CloseItemStream around it, but the item still has to be closed afterwards.
void WriteBytes(TOPCContainer& opc, TOPCItem* item, const std::string& bytes) {
  TMemoryStream data;
  data.LoadFromBytes(bytes);
  opc.WriteItemData(item, data);
  opc.CloseItem(item);
}

} // namespace

TEST(OPCItem, PartNamesResolveInsideThePackage) {
  struct Case {
    std::vector<std::string> chain; // targets from the package root down
    std::string path, folder, rels, target;
  };
  const std::vector<Case> cases = {
      {{"xl/workbook.xml"}, "xl/workbook.xml", "xl", "xl/_rels/workbook.xml.rels", "xl/workbook.xml"},
      {{"xl/workbook.xml", "styles.xml"}, "xl/styles.xml", "xl", "xl/_rels/styles.xml.rels", "styles.xml"},
      {{"xl/workbook.xml", "worksheets/sheet1.xml", "../drawings/drawing1.xml"},
       "xl/drawings/drawing1.xml", "xl/drawings", "xl/drawings/_rels/drawing1.xml.rels", "../drawings/drawing1.xml"},
      {{"/xl/workbook.xml"}, "xl/workbook.xml", "xl", "xl/_rels/workbook.xml.rels", "/xl/workbook.xml"},
      {{"/xl/workbook.xml", "worksheets/sheet1.xml"}, "xl/worksheets/sheet1.xml", "xl/worksheets",
       "xl/worksheets/_rels/sheet1.xml.rels", "worksheets/sheet1.xml"},
      // Absolute below a deeper part: the package root again, with its "/" kept in the target.
      {{"xl/workbook.xml", "worksheets/sheet1.xml", "/custom.xml"}, "custom.xml", "", "_rels/custom.xml.rels",
       "/custom.xml"},
      // Climbing above the root stops at the root.
      {{"../x.xml"}, "x.xml", "", "_rels/x.xml.rels", "../x.xml"},
      {{"xl/workbook.xml", "../../../../etc/passwd"}, "etc/passwd", "etc", "etc/_rels/passwd.rels",
       "../../../../etc/passwd"},
      {{"xl/workbook.xml", "./a/./b/../c.xml"}, "xl/a/c.xml", "xl/a", "xl/a/_rels/c.xml.rels", "./a/./b/../c.xml"},
      {{"xl/workbook.xml", "..\\..\\evil.xml"}, "evil.xml", "", "_rels/evil.xml.rels", "..\\..\\evil.xml"},
  };
  for (const Case& c : cases) {
    TOPCContainer opc;
    TOPCItem* item = &opc.Root();
    // The new item becomes the parent of the next, so each target resolves against the folder of
    // the part before it. From xl/worksheets/sheet1.xml, "../drawings/drawing1.xml" goes up to xl
    // and ends at xl/drawings/drawing1.xml. Backslashes separate folders just as slashes do.
    for (const std::string& t : c.chain) item = opc.AddChild(item, OfficeRel + "x", t);
    SCOPED_TRACE(c.chain.back());
    EXPECT_EQ(item->GetPath(), c.path);
    EXPECT_EQ(item->GetFolder(), c.folder);
    EXPECT_EQ(item->GetRelsName(), c.rels);
    // The target stays exactly as it was given, dots and backslashes included; only the path is
    // resolved. The written relationship needs the first and the archive entry the second.
    EXPECT_EQ(item->GetTarget(), c.target);
    EXPECT_EQ(item->GetPath().find(".."), std::string::npos);
  }
  TOPCContainer opc;
  EXPECT_EQ(opc.Root().GetRelsName(), "_rels/.rels");
  EXPECT_EQ(opc.Root().GetPath(), "");
}

// Covers how relationship Ids are handed out and looked up under one parent, with internal,
// external and read items mixed.
TEST(OPCItem, IdsCountOnSkipTakenOnesAndIgnoreCase) {
  TOPCContainer opc;
  TOPCItem& root = opc.Root();
  EXPECT_EQ(opc.AddChild(&root, "t", "a.xml")->GetId(), "rId1");
  EXPECT_EQ(opc.AddExternalChild(&root, "t", "http://x/")->GetId(), "rId2");
  // A read Id that a new one would repeat: the next free number is taken.
  auto read = std::make_unique<TOPCItem>(&opc, &root, root.ChildCount(), sttmInternal, "t");
  read->SetTarget("b.xml");
  // AppendChild takes over the item and stores the Id as it was read, so RID4 keeps its capitals
  // while lookups ignore them.
  root.AppendChild("RID4", std::move(read));
  // The parent now has three children, so the next Id would be rId4. RID4 already holds that
  // number when case is ignored, and the count moves on to rId5; the unused rId3 is not gone back
  // to.
  EXPECT_EQ(opc.AddChild(&root, "t", "c.xml")->GetId(), "rId5");
  EXPECT_EQ(root.FindChildById("rid4")->GetTarget(), "b.xml");
  EXPECT_EQ(root.GetTargetById("RId1"), "a.xml");
  EXPECT_EQ(root.GetTargetById("rId9"), "");
  // The same target under the same parent is the same relationship.
  EXPECT_EQ(opc.AddChild(&root, "t", "a.xml"), root.Childs(0));
  // Still the first four, a.xml, the external link, b.xml and c.xml: adding a.xml again returned
  // the existing item and appended nothing.
  EXPECT_EQ(root.ChildCount(), 4);
  // All four children have type t, and FindOneByType raises an error rather than picking the first
  // of several.
  EXPECT_EQ(ErrorOf([&] { root.FindOneByType("t"); }), "OPC: only one item of type t excpected");
}

// Fixes the exact text of a written package, including attribute order, the carriage returns
// between elements and the line break inside the root tag. A change in the writer that is still
// valid XML fails here too.
TEST(OPCWrite, PackageRelationshipsAndContentTypesByteForByte) {
  TMemoryStream out;
  TOPC_XLSX opc;
  opc.Clear();
  opc.OpenWrite(out);
  TMemoryStream core, app;
  core.LoadFromBytes("<core/>");
  app.LoadFromBytes("<app/>");
  // The core properties are written to the archive at once, as are the application properties
  // below, while the workbook only gets its entry in WriteXmlPart. So app.xml comes before
  // workbook.xml among the entries, although the workbook was added earlier and has the lower Id,
  // rId2 against rId3.
  opc.AddCoreProperties(core);
  TOPCItem* wb = opc.AddWorkbook();
  opc.AddAppProperties(app);
  WriteXmlPart(opc, wb, "workbook", "w");
  // Adding a part twice gives the same item: one relationship, one Override.
  EXPECT_EQ(opc.AddStyles(), opc.AddStyles());
  // Doubles as a check on the repeated AddStyles: FindOneByType would raise an error if the
  // workbook had two relationships of this type.
  WriteBytes(opc, opc.Workbook->FindOneByType(OPCRel::Styles), "<styleSheet/>");
  TOPCItem* sheet = opc.AddWorksheet(1);
  TOPCItem* link = opc.AddHyperlink(sheet, "http://example.com/a?b=1&c=2");
  // An external link has no entry to write, so it is marked closed directly instead of going
  // through CloseItem.
  link->SetClosed();
  WriteXmlPart(opc, sheet, "worksheet", "s");
  // Content types and relationships are written only here, since they are complete only when no
  // more parts can be added. This is why they follow the parts in the expected order.
  opc.Close();

  std::vector<std::string> order;
  const auto parts = Unzip(std::string(out.View()), &order);
  // Parts stand in the order they were written, then the content types, then the relationships
  // from the package root down to the sheet.
  const std::vector<std::string> expectedOrder = {
      "docProps/core.xml", "docProps/app.xml", "xl/workbook.xml", "xl/styles.xml", "xl/worksheets/sheet1.xml",
      "[Content_Types].xml", "_rels/.rels", "xl/_rels/workbook.xml.rels", "xl/worksheets/_rels/sheet1.xml.rels"};
  EXPECT_EQ(order, expectedOrder);

  // Relationships follow the order in which the items were added, not the order of the archive
  // entries.
  EXPECT_EQ(parts.at("_rels/.rels"),
            Decl + "<Relationships xmlns=\"" + RelsNs + "\" \r\n>\r"
                   "<Relationship Target=\"docProps/core.xml\" Type=\"http://schemas.openxmlformats.org/package/2006/"
                   "relationships/metadata/core-properties\" Id=\"rId1\" />\r"
                   "<Relationship Target=\"xl/workbook.xml\" Type=\"" + OfficeRel + "officeDocument\" Id=\"rId2\" />\r"
                   "<Relationship Target=\"docProps/app.xml\" Type=\"" + OfficeRel +
                   "extended-properties\" Id=\"rId3\" />\r</Relationships>\r");
  // Only an external relationship carries a TargetMode, and the ampersand in its address has to be
  // escaped to keep the part well formed.
  EXPECT_EQ(parts.at("xl/worksheets/_rels/sheet1.xml.rels"),
            Decl + "<Relationships xmlns=\"" + RelsNs + "\" \r\n>\r"
                   "<Relationship TargetMode=\"External\" Target=\"http://example.com/a?b=1&amp;c=2\" Type=\"" +
                   OfficeRel + "hyperlink\" Id=\"rId1\" />\r</Relationships>\r");
  const std::string sml = "application/vnd.openxmlformats-officedocument.spreadsheetml.";
  // The eight Default entries are written whether or not the package has such parts: there is no
  // image here, yet png and jpeg are listed. The Overrides follow in the order the items were
  // added, with a leading slash on each part name.
  EXPECT_EQ(parts.at("[Content_Types].xml"),
            Decl +
                "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\" \r\n>\r"
                "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\" />\r"
                "<Default Extension=\"xml\" ContentType=\"application/xml\" />\r"
                "<Default Extension=\"vml\" ContentType=\"application/vnd.openxmlformats-officedocument.vmlDrawing\" />\r"
                "<Default Extension=\"bin\" ContentType=\"" + sml + "printerSettings\" />\r"
                "<Default Extension=\"jpeg\" ContentType=\"image/jpeg\" />\r"
                "<Default Extension=\"png\" ContentType=\"image/png\" />\r"
                "<Default Extension=\"wmf\" ContentType=\"image/x-wmf\" />\r"
                "<Default Extension=\"emf\" ContentType=\"image/x-emf\" />\r"
                "<Override ContentType=\"application/vnd.openxmlformats-package.core-properties+xml\" "
                "PartName=\"/docProps/core.xml\" />\r"
                "<Override ContentType=\"" + sml + "sheet.main+xml\" PartName=\"/xl/workbook.xml\" />\r"
                "<Override ContentType=\"application/vnd.openxmlformats-officedocument.extended-properties+xml\" "
                "PartName=\"/docProps/app.xml\" />\r"
                "<Override ContentType=\"" + sml + "styles+xml\" PartName=\"/xl/styles.xml\" />\r"
                "<Override ContentType=\"" + sml + "worksheet+xml\" PartName=\"/xl/worksheets/sheet1.xml\" />\r"
                "</Types>\r");
  EXPECT_EQ(parts.at("xl/worksheets/sheet1.xml"), Decl + "<worksheet>s</worksheet>\r");
}

// Walks one container through wrong calls. Every refused call leaves it usable, so the later steps
// depend on the earlier ones having changed nothing.
TEST(OPCWrite, MisuseIsRefused) {
  TMemoryStream out;
  TOPC_XLSX opc;
  opc.OpenWrite(out);
  // Styles belong below the workbook, so there is no parent for them until AddWorkbook has run.
  EXPECT_EQ(ErrorOf([&] { opc.AddStyles(); }), "OPC Workbook is not open.");
  TOPCItem* wb = opc.AddWorkbook();
  EXPECT_EQ(ErrorOf([&] { opc.AddWorkbook(); }), "OPC workbook is open");
  TStream* s = opc.CreateItemStream(wb);
  // AddStyles itself succeeds while the workbook entry is open, because it only adds a
  // relationship. It is the second stream that is refused, as the archive takes one entry at a
  // time.
  EXPECT_EQ(ErrorOf([&] { opc.CreateItemStream(opc.AddStyles()); }), "There is an active zip");
  TMemoryStream other;
  // A stream that did not come from CreateItemStream is rejected before anything is closed, so the
  // proper close on the next line still works.
  EXPECT_EQ(ErrorOf([&] { opc.CloseItemStream(wb, &other); }), "Stream is not TCompressionStream");
  opc.CloseItemStream(wb, s);
  opc.CloseItem(wb);
  TMemoryStream data;
  // Once closed, an item takes no more data and cannot be closed again; its entry in the archive
  // is finished.
  EXPECT_EQ(ErrorOf([&] { opc.WriteItemData(wb, data); }), "OPC Item is not opened for writing.");
  EXPECT_EQ(ErrorOf([&] { opc.CloseItem(wb); }), "Close on not open OPC Item.");
  // A target that names no part cannot become an entry.
  TOPCItem* bad = opc.CreatePart(wb, "t", "", "../..");
  // From the folder xl, "../.." climbs to the root and leaves no file name. The message quotes the
  // target as given, since there is no resolved name to show.
  EXPECT_EQ(ErrorOf([&] { opc.WriteItemData(bad, data); }), "Invalid part name \"../..\"");
}

// Writes a package with parts several levels deep, has outside tools check it, then reads it back
// through the same class and looks at what was left unread.
TEST(OPCRoundTrip, ArbitraryPartsWithNestedAndExternalRelationships) {
  TMemoryStream out;
  {
    // The writer lives in its own block, so the reading half can depend on nothing but the bytes
    // in out.
    TOPC_XLSX opc;
    opc.OpenWrite(out);
    TMemoryStream core;
    core.LoadFromBytes("<cp:coreProperties xmlns:cp=\"urn:c\"/>");
    opc.AddCoreProperties(core);
    TOPCItem* wb = opc.AddWorkbook();
    WriteXmlPart(opc, wb, "workbook", "w & b");
    TOPCItem* sheet = opc.AddWorksheet(1);
    WriteXmlPart(opc, sheet, "worksheet", "sheet one");
    // Ids start again under each parent. The sheet gives rId1 to this link and rId2 to the
    // drawing; the drawing gives rId1 to the chart and rId2 to the image. The reading half looks
    // items up by these numbers.
    opc.AddHyperlink(sheet, "https://example.org/")->SetClosed();
    TOPCItem* drawing = opc.AddDrawing(sheet, 1);
    WriteXmlPart(opc, drawing, "drawing", "d");
    // AddChart takes no parent, and neither does AddImage: both relationships land under the
    // drawing added just before, so AddDrawing has to come first.
    TOPCItem* chart = opc.AddChart();
    WriteXmlPart(opc, chart, "chart", "c");
    WriteXmlPart(opc, opc.AddChartStyle(chart), "style", "cs");
    TOPCItem* image = opc.AddImage(1, "png");
    // The length is passed because the data has a zero byte after PNG; without it the string would
    // stop at four bytes instead of seven.
    WriteBytes(opc, image, std::string("\x89PNG\0\1\2", 7));
    // A type and content type the class has no method for, placed outside the xl folder, to see
    // that such a part survives the round trip.
    TOPCItem* custom = opc.CreatePart(wb, "urn:custom", "application/x-custom+xml", "../customXml/item1.xml");
    WriteXmlPart(opc, custom, "item", "kept");
    opc.Close();
  }
  const std::string bytes(out.View());
  REQUIRE_TOOL("command -v unzip", "unzip");
  EXPECT_EQ(RunToolOn(bytes, "roundtrip.xlsx", "unzip -t"), 0);
  REQUIRE_TOOL("command -v xmllint", "xmllint");
  for (const auto& [name, content] : Unzip(bytes)) {
    // The image is the one entry that is not XML. The length test comes first because size() - 4
    // would wrap around for a shorter name and make substr throw.
    if (name.size() > 4 && name.substr(name.size() - 4) == ".png") continue;
    EXPECT_EQ(RunToolOn(content, "part.xml", "xmllint --noout"), 0) << name;
  }

  ReadPackage pkg(bytes);
  pkg.Open();
  TOPC_XLSX& opc = pkg.opc;
  ASSERT_NE(opc.Workbook, nullptr);
  EXPECT_EQ(opc.Workbook->GetPath(), "xl/workbook.xml");
  EXPECT_EQ(Text(opc.GetCorePropertiesStream()), "<cp:coreProperties xmlns:cp=\"urn:c\"/>");
  EXPECT_EQ(Text(opc.GetWorkbookStream()), Decl + "<workbook>w &amp; b</workbook>\r");
  // An Id that no relationship has is answered with false, not with an error.
  EXPECT_TRUE(opc.IsChartsheet("rId9") == false);
  // The sheet was written as rId1; the lookup ignores case. Opening it also sets CurrentSheet,
  // which the link, drawing and image calls below work from.
  EXPECT_EQ(Text(opc.OpenWorksheet("RID1")), Decl + "<worksheet>sheet one</worksheet>\r");
  EXPECT_EQ(opc.CurrentSheet->ChildCount(), 2);
  const TOPCItem* link = opc.CurrentSheet->Childs(0);
  EXPECT_TRUE(link->IsExternal());
  EXPECT_EQ(link->GetTarget(), "https://example.org/");
  EXPECT_EQ(link->RelType, OfficeRel + "hyperlink");
  std::string target;
  opc.GetSheetRelTarget("rId1", "rId1", target);
  EXPECT_EQ(target, "https://example.org/");
  EXPECT_EQ(Text(opc.OpenDrawing("rId2")), Decl + "<drawing>d</drawing>\r");
  EXPECT_EQ(opc.CurrentDrawing->GetPath(), "xl/drawings/drawing1.xml");
  TOPCItem* chart = opc.FindChart("rId1");
  EXPECT_EQ(chart->GetPath(), "xl/charts/chart1.xml");
  EXPECT_EQ(Text(opc.GetChartStyleStream(chart, "rId1")), Decl + "<style>cs</style>\r");
  // The chart does have an rId1, but it is the style. The type is checked after the Id is found,
  // so a wrong kind of part is not handed out as colors.
  EXPECT_EQ(ErrorOf([&] { opc.GetChartColorsStream(chart, "rId1"); }),
            "OPC Item is not of excpected type \"http://schemas.microsoft.com/office/2011/relationships/chartColorStyle\"");
  std::vector<std::string> ids;
  EXPECT_TRUE(opc.GetImageIds(ids));
  EXPECT_EQ(ids, std::vector<std::string>{"rId2"});
  // The target comes back as the relationship states it, relative to the drawing, not as the
  // resolved path xl/media/image1.png.
  EXPECT_EQ(Text(opc.GetImageStream("rId2", target)), std::string("\x89PNG\0\1\2", 7));
  EXPECT_EQ(target, "../media/image1.png");
  EXPECT_EQ(ErrorOf([&] { opc.OpenTable("rId7"); }), "Can not find Table in OPC");
  // Closed from the inside out, the drawing before the sheet that holds it.
  opc.CloseDrawing();
  opc.CloseSheet();

  // What the reader did not take is listed depth first and loaded.
  TOPCItemList unread;
  opc.LoadUnreadParts(unread);
  std::vector<std::string> names;
  for (int i = 0; i < unread.Count(); ++i) {
    const TOPCItem* item = unread.GetItems(i);
    names.push_back(item->IsExternal() ? item->GetTarget() : item->GetPath());
  }
  // The chart is listed because FindChart only located it and never opened its stream, while its
  // style was read and is missing here. The link is listed although its target was looked up: that
  // does not count as reading it.
  EXPECT_EQ(names, (std::vector<std::string>{"https://example.org/", "xl/charts/chart1.xml", "customXml/item1.xml"}));
  EXPECT_FALSE(unread.GetItems(0)->Data);
  const TOPCItem* custom = unread.GetItems(2);
  ASSERT_TRUE(custom->Data);
  EXPECT_EQ(custom->Data->View(), Decl + "<item>kept</item>\r");
  EXPECT_EQ(custom->ContentType, "application/x-custom+xml");
  opc.Close();
  EXPECT_EQ(opc.State, 0);
}

// Feeds the reader content types and relationships that are unusual in order, case, prefix or
// mode, then checks what is kept and which error each bad request gives.
TEST(OPCRead, ContentTypesTargetModesAndWorkbookRules) {
  const std::string types =
      "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
      "<Override PartName=\"/xl/workbook.xml\" ContentType=\"wb\"/>"
      "<Default Extension=\"jpg\" ContentType=\"image/jpeg\"/>"
      "<Default Extension=\"xml\" ContentType=\"ignored, already there\"/>"
      "<Override PartName=\"xl/calcChain.xml\" ContentType=\"cc\"/></Types>";
  const std::string wbRels =
      Rels(Rel("rId1", OfficeRel + "calcChain", "calcChain.xml") +
           Rel("rId2", OfficeRel + "worksheet", "worksheets/sheet1.xml", " TargetMode=\"external\"") +
           Rel("rId3", OfficeRel + "worksheet", "worksheets/sheet2.xml", " TargetMode=\"Sideways\"") +
           Rel("rId4", OfficeRel + "worksheet", "worksheets/sheet3.xml", " TargetMode=\"Internal\"") +
           "<r:Relationship Id=\"rId5\" Type=\"t\" Target=\"prefixed.xml\"/>" +
           "<Relationship dI=\"rId6\" Id=\"rId7\" Type=\"t\" Target=\"collide.xml\"/>");
  ReadPackage pkg(ZipOf({{"[Content_Types].xml", types},
                         {"_rels/.rels", Rels(Rel("rId1", OfficeRel + "officeDocument", "/xl/workbook.xml"))},
                         {"xl/workbook.xml", "<workbook/>"},
                         {"xl/_rels/workbook.xml.rels", wbRels},
                         {"xl/calcChain.xml", "<calcChain/>"}}));
  pkg.Open();
  const TOPC_ContentTypes& ct = pkg.opc.ContentTypes();
  // Eight built-in Defaults, the new jpg and two Overrides make eleven. The second xml Default is
  // dropped, as that extension is already there.
  ASSERT_EQ(ct.Count(), 11);
  EXPECT_EQ(ct.GetItems(7).Key, "emf");
  // New Defaults go in behind the built-in ones and ahead of the Overrides, even though the
  // workbook Override comes first in the entry.
  EXPECT_EQ(ct.GetItems(8).Key, "jpg");
  EXPECT_EQ(ct.GetItems(9).Key, "/xl/workbook.xml");
  // The entry names this part without a leading slash; one is added, so that both spellings lead
  // to the same key.
  EXPECT_EQ(ct.GetItems(10).Key, "/xl/calcChain.xml");
  // The built-in type for xml wins over the one in the package.
  EXPECT_EQ(ct.GetItems(1).ContentType, "application/xml");

  TOPCItem* wb = pkg.opc.Workbook;
  // Six elements were given and five are kept: the one with the r: prefix is not taken as a
  // relationship.
  ASSERT_EQ(wb->ChildCount(), 5);
  EXPECT_TRUE(wb->Childs(0)->Consumed);                       // calculation chain
  EXPECT_TRUE(wb->Childs(1)->IsExternal());                   // "external"
  EXPECT_TRUE(wb->Childs(2)->IsExternal());                   // not a mode at all
  EXPECT_FALSE(wb->Childs(3)->IsExternal());
  EXPECT_EQ(wb->Childs(4)->GetId(), "rId7");                  // "dI" is not "Id"
  EXPECT_EQ(wb->Childs(4)->GetTarget(), "collide.xml");
  EXPECT_EQ(wb->Childs(1)->GetTarget(), "worksheets/sheet1.xml");
  // The relationship exists, so the lookup succeeds and the failure comes only when the missing
  // entry is opened. The next check has no relationship at all and gets a different message.
  EXPECT_EQ(ErrorOf([&] { pkg.opc.OpenWorksheet("rId4"); }), "Can not find file xl/worksheets/sheet3.xml in ZIP");
  EXPECT_EQ(ErrorOf([&] { pkg.opc.OpenWorksheet("rId9"); }), "Can not find worksheet in OPC");
  EXPECT_EQ(ErrorOf([&] { pkg.opc.OpenChartsheet("rId4"); }),
            "OPC Item is not of excpected type \"" + OfficeRel + "chartsheet\"");
  TMemoryStream again;
  // Refused because of the package that is already open; the reader stays on it, and the checks
  // below go on using it.
  EXPECT_EQ(ErrorOf([&] { pkg.opc.OpenRead(again); }), "OPC is allready open");

  TOPCItemList unread;
  pkg.opc.LoadUnreadParts(unread);
  // The workbook was never read here, so it is listed (with its bytes); the
  // calculation chain is not; external items are listed without bytes.
  ASSERT_GE(unread.Count(), 2);
  EXPECT_EQ(unread.GetItems(0)->GetPath(), "xl/workbook.xml");
  EXPECT_EQ(unread.GetItems(0)->ContentType, "wb");
  EXPECT_TRUE(unread.GetItems(0)->Data);
  EXPECT_TRUE(unread.GetItems(1)->IsExternal());
  EXPECT_FALSE(unread.GetItems(1)->Data);

  // A package needs exactly one officeDocument relationship; none and two are tried. Neither a.xml
  // nor b.xml is in the archive, so the count is judged from the relationships alone.
  struct Bad {
    std::string rels, message;
  };
  for (const Bad& b : std::vector<Bad>{
           {Rels(""), "Can not find workbook in OPC"},
           {Rels(Rel("a", OfficeRel + "officeDocument", "a.xml") + Rel("b", OfficeRel + "officeDocument", "b.xml")),
            "More than one workbook in OPC"}}) {
    ReadPackage bad(ZipOf({{"[Content_Types].xml", MinimalTypes}, {"_rels/.rels", b.rels}}));
    EXPECT_EQ(ErrorOf([&] { bad.Open(); }), b.message);
  }
  // This package has no workbook either, but the content types are read first, so their absence is
  // what gets reported.
  ReadPackage noTypes(ZipOf({{"_rels/.rels", Rels("")}}));
  EXPECT_EQ(ErrorOf([&] { noTypes.Open(); }), "Can not find file [Content_Types].xml in ZIP");
}

// A part already on the way down from the root is kept as an item, but its relationships are not
// read again. The check is per path, so the same part may appear in several places in the tree.
TEST(OPCRead, CyclicRelationshipsRead) {
  // a -> b -> a, b -> b and a deep chain through a shared part: every
  // relationship is kept, none is followed round a cycle.
  ReadPackage pkg(CyclicPackage());
  pkg.Open();
  const TOPCItem* wb = pkg.opc.Workbook;
  ASSERT_EQ(wb->ChildCount(), 2);
  const TOPCItem* a = wb->Childs(0);
  ASSERT_EQ(a->ChildCount(), 2);
  const TOPCItem* ab = a->Childs(0);
  EXPECT_EQ(ab->GetPath(), "xl/b.xml");
  ASSERT_EQ(ab->ChildCount(), 2);         // b's relationships, read on this path
  EXPECT_EQ(ab->Childs(0)->ChildCount(), 0); // back to a: not followed
  EXPECT_EQ(ab->Childs(1)->ChildCount(), 0); // b itself: not followed
  EXPECT_EQ(a->Childs(1)->ChildCount(), 0);  // back to the workbook
  // b reached from the workbook directly is a path of its own.
  const TOPCItem* b = wb->Childs(1);
  ASSERT_EQ(b->ChildCount(), 2);
  EXPECT_EQ(b->Childs(0)->ChildCount(), 2);  // a, then a's relationships
  TOPCItemList unread;
  pkg.opc.LoadUnreadParts(unread);
  // One item per place in the tree, not per part: the workbook, five items from a down (a, its b
  // with a and b below, and the workbook) and five from b down (b, its a with b and the workbook
  // below, and b).
  EXPECT_EQ(unread.Count(), 11);
}

TEST(OPCRead, RelationshipsDepthIsBounded) {
  // A chain of distinct parts deeper than the bound reads up to the bound.
  const std::string t = OfficeRel + "x";
  std::vector<std::pair<std::string, std::string>> entries = {
      {"[Content_Types].xml", MinimalTypes},
      {"_rels/.rels", Rels(Rel("rId1", OfficeRel + "officeDocument", "p0.xml"))}};
  // Links p0 to p1 and so on up to p100. Only relationships entries are written, since reading the
  // tree does not need the parts themselves.
  for (int i = 0; i < 100; ++i)
    entries.push_back({"_rels/p" + std::to_string(i) + ".xml.rels", Rels(Rel("rId1", t, "p" + std::to_string(i + 1) + ".xml"))});
  ReadPackage pkg(ZipOf(entries));
  pkg.Open();
  int depth = 0;
  // Counts the steps along the first children. The chain offers 101, from the root to p100, so the
  // test proves the bound only while MaxRelsDepth is lower than that.
  for (const TOPCItem* item = &pkg.opc.Root(); item->ChildCount() > 0; item = item->Childs(0)) ++depth;
  EXPECT_EQ(depth, TOPCContainer::MaxRelsDepth);
}

// Uses one object for two packages. The table number carries on after Clear, giving table1 and
// then table2, while printer settings start at 1 each time.
TEST(OPCWrite, SecondWriteNumbersOnExceptPrinterSettings) {
  TOPC_XLSX opc;
  std::vector<std::string> targets;
  for (int pass = 0; pass < 2; ++pass) {
    TMemoryStream out;
    opc.Clear();
    opc.OpenWrite(out);
    opc.AddWorkbook();
    TOPCItem* sheet = opc.AddWorksheet(1);
    targets.push_back(opc.AddTable(sheet)->GetTarget());
    TMemoryStream settings;
    settings.LoadFromBytes("ps");
    std::string id;
    targets.push_back(opc.AddPrinterSettings(sheet, settings, id)->GetTarget());
    // The table took rId1 in both passes, so relationship Ids do start again with each new
    // package. AddPrinterSettings returns its Id through the last argument.
    EXPECT_EQ(id, "rId2");
    opc.Close();
  }
  EXPECT_EQ(targets, (std::vector<std::string>{"../tables/table1.xml", "../printerSettings/printerSettings1.bin",
                                               "../tables/table2.xml", "../printerSettings/printerSettings1.bin"}));
}

namespace {
// Lowers the size bounds so that a few hundred bytes are enough to reach them. The values are set
// in the constructor body, after the base class has set its own.
struct SmallLimits : TOPC_XLSX {
  SmallLimits() {
    // Bounds one relationships or content types entry, in bytes.
    FPackageXmlLimit = 700;
    FKeptPartLimit = 100;
    // Bounds the bytes kept by LoadUnreadParts over the whole package, next to the bound for a
    // single part above.
    FKeptTotalLimit = 150;
  }
};
} // namespace

TEST(OPCRead, HostileSizesAreBounded) {
  // Parts kept for writing back hold at most so many bytes, one by one and
  // together; a part past the bound stays without bytes.
  const std::string t = OfficeRel + "x";
  const std::string zip = ZipOf({{"[Content_Types].xml", MinimalTypes},
                                 {"_rels/.rels", Rels(Rel("rId1", OfficeRel + "officeDocument", "wb.xml") +
                                                      Rel("rId2", t, "p1.xml") + Rel("rId3", t, "p2.xml") +
                                                      Rel("rId4", t, "p3.xml"))},
                                 {"wb.xml", "<w/>"},
                                 {"p1.xml", std::string(90, 'a')},
                                 {"p2.xml", std::string(101, 'b')},
                                 {"p3.xml", std::string(80, 'c')}});
  TPointerMemoryStream in;
  in.SetPointer(zip.data(), static_cast<int64_t>(zip.size()));
  SmallLimits opc;
  opc.OpenRead(in);
  // Reading the workbook marks it as consumed, which leaves just p1, p2 and p3 in the list. The
  // returned stream is not needed.
  opc.GetWorkbookStream();
  TOPCItemList unread;
  opc.LoadUnreadParts(unread);
  ASSERT_EQ(unread.Count(), 3);
  ASSERT_TRUE(unread.GetItems(0)->Data);
  // The first part has 90 bytes, within 100, and leaves 60 of the 150. The second has 101 and
  // fails on its own size. The third, with 80, would fit alone but not into the remaining 60.
  EXPECT_EQ(unread.GetItems(0)->Data->GetSize(), 90);
  EXPECT_FALSE(unread.GetItems(1)->Data); // past the bound of one part
  EXPECT_FALSE(unread.GetItems(2)->Data); // past what is left of the total
  opc.Close();

  // A relationships part larger than the bound is refused with a clear error.
  std::string many;
  // Ids start at rId2 because rId1 is the workbook. The eleven relationships together pass 700
  // bytes, while the four in the package above stay below.
  for (int i = 0; i < 10; ++i) many += Rel("rId" + std::to_string(i + 2), t, "p" + std::to_string(i) + ".xml");
  const std::string big = ZipOf({{"[Content_Types].xml", MinimalTypes},
                                 {"_rels/.rels", Rels(Rel("rId1", OfficeRel + "officeDocument", "wb.xml") + many)}});
  TPointerMemoryStream bigIn;
  bigIn.SetPointer(big.data(), static_cast<int64_t>(big.size()));
  SmallLimits refused;
  EXPECT_EQ(ErrorOf([&] { refused.OpenRead(bigIn); }), "Package part \"_rels/.rels\" is too large");
  // Blanks between the tags keep the XML well formed, so its size is the only reason to refuse it.
  // No relationships entry is needed, as reading stops before that.
  const std::string bigTypes = ZipOf({{"[Content_Types].xml", "<Types>" + std::string(800, ' ') + "</Types>"}});
  TPointerMemoryStream typesIn;
  typesIn.SetPointer(bigTypes.data(), static_cast<int64_t>(bigTypes.size()));
  SmallLimits refusedTypes;
  EXPECT_EQ(ErrorOf([&] { refusedTypes.OpenRead(typesIn); }), "Package part \"[Content_Types].xml\" is too large");
}

// The check every package the tests write goes through finds what a strict,
// namespace-aware reader refuses and parts the content types do not type.
TEST(WrittenPackageCheck, FindsUnboundPrefixesMalformedPartsAndUntypedParts) {
  // JPG and /XL/Other.BIN differ in case from the entries xl/img.jpg and xl/other.bin used below,
  // so those two cases pass only if names and extensions are matched without regard to case.
  const std::string types =
      "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
      "<Default Extension=\"xml\" ContentType=\"application/xml\"/><Default Extension=\"JPG\" ContentType=\"image/jpeg\"/>"
      "<Override PartName=\"/XL/Other.BIN\" ContentType=\"application/vnd.openxmlformats-officedocument.oleObject\"/>"
      "</Types>";
  struct {
    const char* Name;
    const char* Part;
    const char* Problem; // empty: the package is sound
  } cases[] = {
      {"xl/a.xml", "<a xmlns:p=\"u\"><p:b p:c=\"1\" xml:space=\"preserve\"/></a>", ""},
      {"xl/img.jpg", "not XML", ""},
      {"xl/other.bin", "not XML", ""},
      {"xl/a.xml", "<a><p:b/></a>", "xl/a.xml: unbound prefix p in element <p:b>"},
      {"xl/a.xml", "<a><b xmlns:p=\"u\"/><c p:d=\"1\"/></a>", "xl/a.xml: unbound prefix p in attribute p:d of <c>"},
      {"xl/a.xml", "<a xmlns:mc=\"m\" mc:Ignorable=\"x14ac\"/>", "xl/a.xml: unbound prefix x14ac in a value of <a>"},
      {"xl/a.xml", "<a><b></c></a>", "xl/a.xml: <b> closed by </c>"},
      {"xl/a.xml", "<a xmlns:p=\"u\" xmlns:q=\"u\" p:b=\"1\" q:b=\"2\"/>", "xl/a.xml: <a> has attribute q:b twice"},
      {"xl/a.xml", "<a/><b/>", "xl/a.xml: a second document element <b>"},
      {"xl/media/image1.gif", "GIF89a", "xl/media/image1.gif: no content type"},
      {"xl/embeddings/oleObject1", "bytes", "xl/embeddings/oleObject1: no content type"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name + std::string(" ") + c.Part);
    // The package holds just the content types and the part under test. No workbook or
    // relationships are needed, because the check looks at each entry by itself.
    const std::string package = ZipOf({{"[Content_Types].xml", types}, {c.Name, c.Part}});
    // The report has one line per problem, and comparing it whole also shows that a faulty part is
    // reported once and with nothing else.
    EXPECT_EQ(WrittenPackageProblems(package), *c.Problem ? c.Problem + std::string("\n") : std::string());
  }
}
