/*
 * Checks what surrounds the sheets in an XLSX package: the theme, the core and app properties, and
 * the parts a read keeps so that a later write can return them. The app property tests fill or
 * load a document, save it to a string and compare that text, so element order, line ends and
 * omitted values all count. The package tests build a ZIP in memory, take TWbFileData through a
 * read and then a write, and look at the entries of the result. ReadAsReader and WriteAsWriter fix
 * the order of calls: workbook, then sheets, then KeepUnreadParts before Close on reading, and
 * sheet parts before the sheet is closed on writing. State passes from the read to the write
 * inside the one TWbFileData object until Clear empties it.
 */
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "UDateTime.h"
#include "UFileIO.h"
#include "WbFileData.h"
#include "WbManager.h"
#include "WbModel.h"
#include "XPGDocXLSX.h"
#include "XLSXmlStream.h"
#include "XbStreamAdapters.h"
#include "XlsxTestSupport.h"

namespace {

// A failed read is reported here under the file's name but does not stop the test, so the caller's
// comparison still runs on whatever bytes came back.
std::string Golden(const std::string& name) {
  std::string bytes;
  EXPECT_EQ(UFileIO::ReadFileBytes(std::string(STROVIX_TEST_DATA) + "/xlsx/" + name, bytes), 0) << name;
  return bytes;
}

// Returns a copy of the bytes, because the stream that View looks into is gone once the function
// returns.
std::string Saved(TXPGDocDocPropsApp& doc) {
  TMemoryStream out;
  TXbStreamOutput o(out);
  doc.SaveToStream(o);
  return std::string(out.View());
}

// What the XLSX writer puts into the app properties: heading pairs and titles.
void FillApp(TXPGDocDocPropsApp& doc, const std::vector<std::string>& sheets) {
  TCT_Properties& p = doc.Properties();
  p.Application = "Microsoft Excel";
  p.AppVersion = "12.000";
  // The heading pairs are one name and one count, hence a size of 2 for however many sheets there
  // are. For two sheets the variants are "Worksheets" and 2; for none the count is 0, which the
  // writer treats as no value.
  TCT_Vector& hp = p.HeadingPairs.vector;
  hp.baseType = stvbtVariant;
  hp.size = 2;
  TCT_VariantXbList& variants = hp.NewVariantList();
  variants.Add()->lpstr = "Worksheets";
  variants.Add()->i4 = static_cast<int32_t>(sheets.size());
  TCT_Vector& titles = p.TitlesOfParts.vector;
  titles.baseType = stvbtLpstr;
  // The size attribute is set by hand here, since it is written as it stands and not counted from
  // the list.
  titles.size = static_cast<int32_t>(sheets.size());
  for (const std::string& s : sheets) titles.lpstr.Add(s);
}

// A package as another producer writes it: a theme, custom properties, custom
// XML, a calculation chain, app properties, a sheet with printer settings, a
// kept part and a table.
std::string ForeignPackage(const std::string& sheetRelId = "rId1") {
  // Three parts are typed by an Override and the other XML parts by the Default for "xml". The
  // tests rely on this split: they count one Default and three Overrides after a read, and expect
  // application/xml for the custom XML item.
  const std::string types =
      "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
      "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
      "<Override PartName=\"/docProps/custom.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.custom-properties+xml\"/>"
      "<Override PartName=\"/xl/theme/theme1.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.theme+xml\"/>"
      "<Override PartName=\"/xl/tables/table1.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.table+xml\"/>"
      "</Types>";
  const std::string custom = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/custom-properties";
  // sheetRelId is the sheet's id in the workbook's relationships, where rId2 to rId4 are already
  // taken, so a caller has to pass some other id. The printer settings are built with an explicit
  // length of 2, as their first byte is zero and a plain literal would end there.
  return ZipOf({
      {"[Content_Types].xml", types},
      {"_rels/.rels", Rels(Rel("rId1", OfficeRel + "officeDocument", "xl/workbook.xml") +
                           Rel("rId2", "http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties",
                               "docProps/core.xml") +
                           Rel("rId3", OfficeRel + "extended-properties", "docProps/app.xml") +
                           Rel("rId4", custom, "docProps/custom.xml"))},
      {"docProps/core.xml",
       "<cp:coreProperties xmlns:cp=\"urn:cp\" xmlns:dc=\"urn:dc\" xmlns:dcterms=\"urn:t\"><dc:creator>Ann</dc:creator>"
       "<dcterms:created>2005-06-07T08:09:10Z</dcterms:created></cp:coreProperties>"},
      {"docProps/app.xml", "<Properties/>"},
      {"docProps/custom.xml", "<Properties>custom</Properties>"},
      {"xl/workbook.xml", "<workbook/>"},
      {"xl/_rels/workbook.xml.rels",
       Rels(Rel(sheetRelId, OfficeRel + "worksheet", "worksheets/sheet1.xml") +
            Rel("rId2", OfficeRel + "theme", "theme/theme1.xml") + Rel("rId3", OfficeRel + "calcChain", "calcChain.xml") +
            Rel("rId4", "urn:customXml", "../customXml/item1.xml"))},
      {"xl/theme/theme1.xml", "<a:theme name=\"Mine\"/>"},
      {"xl/calcChain.xml", "<calcChain/>"},
      {"customXml/item1.xml", "<item>one</item>"},
      {"xl/worksheets/sheet1.xml", "<worksheet/>"},
      {"xl/worksheets/_rels/sheet1.xml.rels",
       Rels(Rel("rId1", OfficeRel + "printerSettings", "../printerSettings/printerSettings1.bin") +
            Rel("rId2", "urn:threaded", "../threadedComments/threadedComment1.xml") +
            Rel("rId3", OfficeRel + "table", "../tables/table1.xml"))},
      {"xl/printerSettings/printerSettings1.bin", std::string("\0\1", 2)},
      {"xl/threadedComments/threadedComment1.xml", "<ThreadedComments/>"},
      {"xl/tables/table1.xml", "<table/>"},
  });
}

// Reads a package as the XLSX reader does: workbook and sheets, then the rest is kept.
void ReadAsReader(TWbFileData& data, TStream& in, const std::string& registeredId = "rId1") {
  data.Clear();
  data.BeginRead(in);
  TOPC_XLSX& opc = data.Package();
  // The returned stream is not needed, but the call has to come before opc.Workbook is used below.
  opc.GetWorkbookStream();
  // The id is registered even when the package has no such sheet, which lets a test pair a
  // registered id with a package that uses another.
  data.AddSheetId(registeredId);
  // With an unknown id no sheet is opened, so the sheet's part is still unread when
  // KeepUnreadParts runs and is kept like other unread parts.
  if (opc.Workbook->FindChildById(registeredId)) {
    opc.OpenWorksheet(registeredId);
    opc.CloseSheet();
  }
  // Has to follow the sheets, or a sheet about to be read would count as unread, and has to
  // precede Close, while the package can still deliver the parts' bytes.
  data.KeepUnreadParts();
  opc.Close();
}

// Writes a one-sheet workbook as the XLSX writer does.
std::string WriteAsWriter(TWbFileData& data) {
  TMemoryStream out;
  data.BeginWrite(out);
  TOPC_XLSX& opc = data.Package();
  TOPCItem* wb = opc.AddWorkbook();
  // One buffer serves both the workbook and the sheet; each LoadFromBytes replaces what it held
  // before.
  TMemoryStream bytes;
  bytes.LoadFromBytes("<workbook/>");
  opc.WriteItemData(wb, bytes);
  opc.CloseItem(wb);
  TMemoryStream app;
  TXbStreamOutput appOut(app);
  FillApp(data.AppProperties(), {"Sheet1"});
  data.AppProperties().SaveToStream(appOut);
  opc.AddAppProperties(app);
  TOPCItem* sheet = opc.AddWorksheet(1);
  bytes.LoadFromBytes("<worksheet/>");
  opc.WriteItemData(sheet, bytes);
  // The kept parts are looked up by the id the first sheet was registered with; a new workbook has
  // no such id and passes an empty string. The call sits between the sheet's data and CloseItem
  // because the parts are attached to the sheet that is still being written.
  data.WriteSheetParts(data.SheetPartCount() > 0 ? data.SheetPartId(0) : std::string(), sheet);
  opc.CloseItem(sheet);
  data.EndWrite();
  return std::string(out.View());
}

// A missing entry gives a text that no part contains, so a comparison fails with a readable
// message and a missing part is not mistaken for an empty one.
std::string EntryOr(const std::map<std::string, std::string>& parts, const std::string& name) {
  const auto it = parts.find(name);
  return it == parts.end() ? "(missing)" : it->second;
}

} // namespace

// The lengths are compared before the contents, so a lost or added byte shows as a plain number.
// The golden files have to change together with the built-in texts and these two lengths.
TEST(FixedParts, ThemeAndCoreTemplateByteForByte) {
  EXPECT_EQ(WbFixedTheme().size(), 8514u);
  EXPECT_EQ(WbFixedTheme(), Golden("theme1.xml"));
  EXPECT_EQ(WbCorePropertiesTemplate().size(), 549u);
  EXPECT_EQ(WbCorePropertiesTemplate(), Golden("core-template.xml"));
  // The comparisons above need no tool and so run whether or not xmllint is installed. With
  // --noout it prints no document and reports only whether the text is well-formed, which says
  // nothing about the schema.
  REQUIRE_TOOL("command -v xmllint", "xmllint");
  EXPECT_EQ(RunToolOn(std::string(WbFixedTheme()), "theme1.xml", "xmllint --noout"), 0);
  EXPECT_EQ(RunToolOn(std::string(WbCorePropertiesTemplate()), "core.xml", "xmllint --noout"), 0);
}

TEST(AppProperties, WrittenInSchemaOrderWithUnsetValuesLeftOut) {
  // The line ends are part of the expected output: CR LF after each namespace declaration, but a
  // lone CR after the tag and after the elements that follow.
  const std::string ns =
      "<Properties xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/extended-properties\" \r\n"
      "xmlns:vt=\"http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes\" \r\n>\r";
  TWbFileData data;
  FillApp(data.AppProperties(), {"Sheet1", "Data"});
  // Zero and false count as unset, so neither DocSecurity nor ScaleCrop appears in the expected
  // text although both are assigned.
  data.AppProperties().Properties().DocSecurity = 0;
  data.AppProperties().Properties().ScaleCrop = false;
  // FillApp sets Application and AppVersion first, yet they come out last: the order is that of
  // the schema, not of the assignments.
  EXPECT_EQ(Saved(data.AppProperties()),
            Decl + ns +
                "<HeadingPairs>\r<vt:vector baseType=\"variant\" size=\"2\" >\r"
                "<vt:variant>\r<vt:lpstr>Worksheets</vt:lpstr>\r</vt:variant>\r"
                "<vt:variant>\r<vt:i4>2</vt:i4>\r</vt:variant>\r</vt:vector>\r</HeadingPairs>\r"
                "<TitlesOfParts>\r<vt:vector baseType=\"lpstr\" size=\"2\" >\r"
                "<vt:lpstr>Sheet1</vt:lpstr>\r<vt:lpstr>Data</vt:lpstr>\r</vt:vector>\r</TitlesOfParts>\r"
                "<Application>Microsoft Excel</Application>\r<AppVersion>12.000</AppVersion>\r</Properties>\r");

  // No sheets: the count variant has no value, the titles vector no items;
  // a name with markup characters is escaped.
  data.Clear();
  FillApp(data.AppProperties(), {});
  data.AppProperties().Properties().Company = "A&B <\"x'>";
  data.AppProperties().Properties().LinksUpToDate = true;
  // Clear has dropped the earlier sheets but the namespaces are still written. Company moves ahead
  // of the heading pairs and LinksUpToDate falls between the titles and Application, again
  // regardless of the order in which they were set.
  EXPECT_EQ(Saved(data.AppProperties()),
            Decl + ns + "<Company>A&amp;B &lt;&quot;x&apos;&gt;</Company>\r"
                        "<HeadingPairs>\r<vt:vector baseType=\"variant\" size=\"2\" >\r"
                        "<vt:variant>\r<vt:lpstr>Worksheets</vt:lpstr>\r</vt:variant>\r<vt:variant/>\r"
                        "</vt:vector>\r</HeadingPairs>\r"
                        "<TitlesOfParts>\r<vt:vector baseType=\"lpstr\" size=\"0\" />\r</TitlesOfParts>\r"
                        "<LinksUpToDate>1</LinksUpToDate>\r"
                        "<Application>Microsoft Excel</Application>\r<AppVersion>12.000</AppVersion>\r</Properties>\r");
  REQUIRE_TOOL("command -v xmllint", "xmllint");
  EXPECT_EQ(RunToolOn(Saved(data.AppProperties()), "app.xml", "xmllint --noout"), 0);

  // A vector whose variants hold nothing keeps its attributes; nested values
  // and the typed lists come out in schema order.
  data.Clear();
  TCT_Vector& links = data.AppProperties().Properties().HLinks.vector;
  links.baseType = stvbtVariant;
  links.size = 1;
  TCT_Variant* v = links.NewVariantList().Add();
  v->r8 = 1.5;
  v->bool_ = true;
  // This inner vector gets one item but no size, and is expected as size="0" around the 7, which
  // shows that the attribute does not follow the list. The variant's vector is also written ahead
  // of r8 and bool, which were set before it.
  v->vector = std::make_unique<TCT_Vector>();
  v->vector->baseType = stvbtI4;
  v->vector->i4.Add(7);
  v->cf.Attribute = "fmt";
  // No base type is set on this vector, so its baseType attribute is left out. The empty variant
  // and the empty cf are still expected as elements, because the vector has items to write.
  data.AppProperties().Properties().TitlesOfParts.vector.NewVariantList().Add();
  data.AppProperties().Properties().TitlesOfParts.vector.size = 1;
  data.AppProperties().Properties().TitlesOfParts.vector.cf.Add();
  EXPECT_EQ(Saved(data.AppProperties()),
            Decl + ns +
                "<TitlesOfParts>\r<vt:vector size=\"1\" >\r<vt:variant/>\r<vt:cf/>\r</vt:vector>\r</TitlesOfParts>\r"
                "<HLinks>\r<vt:vector baseType=\"variant\" size=\"1\" >\r<vt:variant>\r"
                "<vt:vector baseType=\"i4\" size=\"0\" >\r<vt:i4>7</vt:i4>\r</vt:vector>\r"
                "<vt:r8>1.5</vt:r8>\r<vt:bool>1</vt:bool>\r<vt:cf format=\"fmt\" />\r"
                "</vt:variant>\r</vt:vector>\r</HLinks>\r</Properties>\r");
}

// Loaded from a part: what the writer wrote comes back the same, byte for
// byte; the parts other producers write load with what the classes know.
TEST(AppProperties, LoadedBackAsWritten) {
  TXPGDocDocPropsApp written;
  // A document created on its own needs its namespaces added by hand, unlike the one TWbFileData
  // supplies in the test above.
  written.Namespaces().AddNameValue("xmlns", "http://schemas.openxmlformats.org/officeDocument/2006/extended-properties");
  written.Namespaces().AddNameValue("xmlns:vt", "http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes");
  FillApp(written, {"Sheet1", "A&B"});
  TCT_Properties& p = written.Properties();
  p.Pages = 3;
  p.ScaleCrop = true;
  p.Company = "Körvali";
  // The values below nest a vector, a variant and an array inside one variant, so that loading has
  // to return from each of them to the right parent.
  TCT_Variant* v = p.HLinks.vector.NewVariantList().Add();
  v->r8 = 2.25;
  v->vector = std::make_unique<TCT_Vector>();
  v->vector->baseType = stvbtBool;
  v->vector->bool_.Add(true);
  v->vector->date.Add(45000.5);
  v->variant = std::make_unique<TCT_Variant>();
  v->variant->lpwstr = "inner";
  v->cf.Attribute = "fmt";
  v->cf.Content = 9;
  p.HLinks.vector.cf.Add()->Attribute = "x";
  v->array = std::make_unique<TCT_Array>();
  v->array->lBounds = 1;
  v->array->baseType = stabtDecimal;
  v->array->decimal.Add(0.5);
  // The whole saved text serves as the expected value, so a field that is lost, reordered or
  // formatted differently on the way back shows without being named in a check of its own.
  const std::string text = Saved(written);

  TXPGDocDocPropsApp loaded;
  TXbBufferStream in(text);
  loaded.LoadFromStream(in);
  EXPECT_EQ(Saved(loaded), text);
  // An empty message means that every element and attribute the writer produced was also known to
  // the loader.
  EXPECT_EQ(loaded.Errors().Message, "");
  EXPECT_EQ(loaded.Properties().TitlesOfParts.vector.lpstr.GetAsString(1), "A&B");

  // Titles is the number of lpstr items expected in the titles vector; 0 stands for a document
  // that gives none.
  const struct {
    const char* Fixture;
    const char* Application;
    int Titles;
  } producers[] = {{"sheetjs-xlsx.xlsx", "SheetJS", 2},
                   {"xlsxwriter-features.xlsx", "Microsoft Excel", 4},
                   {"libreoffice-features.xlsx", "LibreOffice/7.4.7.2$Linux_X86_64 LibreOffice_project/40$Build-2", 0},
                   {"gnumeric.xlsx", "gnumeric", 0}};
  for (const auto& c : producers) {
    std::string bytes;
    ASSERT_EQ(UFileIO::ReadFileBytes(std::string(STROVIX_TEST_DATA) + "/fixtures/workbooks/" + c.Fixture, bytes), 0);
    TXPGDocDocPropsApp doc;
    // The part is copied into a string of its own because the map returned by Unzip is destroyed
    // at the end of this statement, while the stream below still reads the text.
    const std::string app = Unzip(bytes).at("docProps/app.xml");
    TXbBufferStream part(app);
    doc.LoadFromStream(part);
    EXPECT_EQ(doc.Properties().Application, c.Application) << c.Fixture;
    EXPECT_EQ(doc.Properties().TitlesOfParts.vector.lpstr.Count(), c.Titles) << c.Fixture;
    EXPECT_EQ(doc.Namespaces().Count(), 2) << c.Fixture;
  }
}

// Values are read leniently, names the classes do not know are told and
// passed over, and nesting deeper than any real part is cut off.
TEST(AppProperties, LoadingIsLenientAndBounded) {
  const std::string head =
      "<Properties xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/extended-properties\" "
      "xmlns:vt=\"http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes\">";
  // In the first case "twelve" is no number and "yes" no accepted true value, so Pages and
  // SharedDoc stay unset and are not written, without any error; "T" does count as true and comes
  // back as 1. In the third the base type matches in spite of its capitals and is written in lower
  // case. Only unknown names leave a message, and the values around them are still loaded.
  const struct {
    std::string Body;
    std::string Saved;  // the properties as written again
    std::string Error;  // the last problem told, "" for none
  } cases[] = {
      {"<Pages>twelve</Pages><Words>7</Words><ScaleCrop>T</ScaleCrop><SharedDoc>yes</SharedDoc>",
       "<Words>7</Words>\r<ScaleCrop>1</ScaleCrop>\r", ""},
      {"<Company>A</Company><Colour>red</Colour>", "<Company>A</Company>\r", "Row 0: Unknown Element \"Colour\""},
      {"<HeadingPairs><vt:vector baseType=\"LPSTR\" size=\"1\" extra=\"1\"><vt:lpstr>x</vt:lpstr></vt:vector>"
       "</HeadingPairs>",
       "<HeadingPairs>\r<vt:vector baseType=\"lpstr\" size=\"1\" >\r<vt:lpstr>x</vt:lpstr>\r</vt:vector>\r"
       "</HeadingPairs>\r",
       "Row 0: Unknown Attribute \"extra\""},
      // An unknown base type is the first one; a "vt:cf" looks at its first attribute only.
      {"<HLinks><vt:vector baseType=\"nonsense\" size=\"1\"><vt:cf other=\"a\" format=\"b\">5</vt:cf>"
       "</vt:vector></HLinks>",
       "<HLinks>\r<vt:vector baseType=\"variant\" size=\"1\" >\r<vt:cf>5</vt:cf>\r</vt:vector>\r</HLinks>\r",
       "Row 0: Unknown Attribute \"other\""},
  };
  for (const auto& c : cases) {
    TXPGDocDocPropsApp doc;
    const std::string part = Decl + head + c.Body + "</Properties>";
    TXbBufferStream in(part);
    doc.LoadFromStream(in);
    const std::string saved = Saved(doc);
    // Finds where the body starts: the search begins at "<Properties", so nothing in the
    // declaration can match, and stops at the first ">" followed by CR, which ends the opening
    // tag. Adding 2 steps over those two characters.
    const std::size_t start = saved.find(">\r", saved.find("<Properties")) + 2;
    EXPECT_EQ(saved.substr(start, saved.size() - start - std::string("</Properties>\r").size()), c.Saved) << c.Body;
    EXPECT_EQ(doc.Errors().Message.substr(0, c.Error.size()), c.Error) << c.Body;
    // An empty expected text is a prefix of every message, so the comparison above proves nothing
    // for these cases and the message is compared whole.
    if (c.Error.empty()) {
      EXPECT_EQ(doc.Errors().Message, "") << c.Body;
    }
  }

  // Variants nested a thousand deep: read down to the bound, the rest told.
  std::string deep = head + "<HLinks><vt:vector size=\"1\">";
  for (int i = 0; i < 1000; ++i) deep += "<vt:variant>";
  deep += "<vt:i4>1</vt:i4>";
  for (int i = 0; i < 1000; ++i) deep += "</vt:variant>";
  deep += "</vt:vector></HLinks></Properties>";
  TXPGDocDocPropsApp doc;
  TXbBufferStream in(deep);
  doc.LoadFromStream(in);
  // 35 is the length of the expected text, so whatever the message says after the element's name
  // is left open.
  EXPECT_EQ(doc.Errors().Message.substr(0, 35), "Row 0: Unknown Element \"vt:variant\"");
  int depth = 0;
  // Follows the first variant down through its nested ones and counts the levels that were loaded.
  // The limits leave the exact bound free: any depth from 11 to 99 passes, while reading all
  // thousand levels would fail.
  for (TCT_Variant* v = doc.Properties().HLinks.vector.variant->GetItems(0); v; v = v->variant.get()) ++depth;
  EXPECT_GT(depth, 10);
  EXPECT_LT(depth, 100);
}

// "vt:empty" and "vt:null" are value kinds a variant may hold: they load
// without complaint (what they would hold themselves is told), and as they
// never count as set, a variant holding only one is written back empty while
// the values beside one stay.
TEST(AppProperties, EmptyAndNullValuesLoadAndAreNeverWritten) {
  const std::string head =
      "<Properties xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/extended-properties\" "
      "xmlns:vt=\"http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes\">";
  // When no variant in the list holds a value, the vector is written as a single closed tag. As
  // soon as one does, its empty neighbour is written too, as an empty vt:variant, as the third
  // case shows: the nested null vanishes, the bool stays and the second variant keeps its place.
  const struct {
    std::string Variants;  // inside a vector of variants
    std::string Saved;     // the vector as written again
    std::string Error;     // the problem told, "" for none
  } cases[] = {
      {"<vt:variant><vt:empty/></vt:variant><vt:variant><vt:null/></vt:variant>",
       "<vt:vector baseType=\"variant\" size=\"2\" />\r", ""},
      {"<vt:variant><vt:empty/><vt:lpstr>x</vt:lpstr></vt:variant><vt:variant><vt:i4>3</vt:i4><vt:null/></vt:variant>",
       "<vt:vector baseType=\"variant\" size=\"2\" >\r<vt:variant>\r<vt:lpstr>x</vt:lpstr>\r</vt:variant>\r"
       "<vt:variant>\r<vt:i4>3</vt:i4>\r</vt:variant>\r</vt:vector>\r",
       ""},
      {"<vt:variant><vt:variant><vt:null></vt:null></vt:variant><vt:bool>1</vt:bool></vt:variant><vt:variant/>",
       "<vt:vector baseType=\"variant\" size=\"2\" >\r<vt:variant>\r<vt:bool>1</vt:bool>\r</vt:variant>\r"
       "<vt:variant/>\r</vt:vector>\r",
       ""},
      {"<vt:variant><vt:null kind=\"x\"/></vt:variant><vt:variant/>", "<vt:vector baseType=\"variant\" size=\"2\" />\r",
       "Row 0: Unknown Attribute \"kind\""},
      {"<vt:variant><vt:empty><vt:i4>1</vt:i4></vt:empty></vt:variant><vt:variant/>",
       "<vt:vector baseType=\"variant\" size=\"2\" />\r", "Row 0: Unknown Element \"vt:i4\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Variants);
    TXPGDocDocPropsApp doc;
    const std::string part =
        Decl + head + "<HLinks><vt:vector baseType=\"variant\" size=\"2\">" + c.Variants + "</vt:vector></HLinks></Properties>";
    TXbBufferStream in(part);
    doc.LoadFromStream(in);
    EXPECT_EQ(doc.Errors().Message.substr(0, c.Error.size()), c.Error);
    if (c.Error.empty()) {
      EXPECT_EQ(doc.Errors().Message, "");
    }
    // Has to stop the test on failure, since the next line goes through this pointer.
    ASSERT_TRUE(doc.Properties().HLinks.vector.variant);
    // Both variants exist after loading even in the cases that write none of them, so dropping the
    // empty ones is the saver's doing and not the loader's.
    EXPECT_EQ(doc.Properties().HLinks.vector.variant->Count(), 2);
    const std::string saved = Saved(doc);
    const std::string start = "<HLinks>\r";
    const std::size_t at = saved.find(start);
    ASSERT_NE(at, std::string::npos) << saved;
    // Cuts out the text between the opening and the closing HLinks tag, which is the vector alone.
    EXPECT_EQ(saved.substr(at + start.size(), saved.find("</HLinks>") - at - start.size()), c.Saved);
  }
}

TEST(FileData, NewWorkbookGetsTemplateCorePropertiesAndFixedTheme) {
  TWbFileData data;
  const std::string bytes = WriteAsWriter(data);
  // The map is sorted by name, so the order of the entries in the archive has to be collected
  // separately.
  std::vector<std::string> order;
  const auto parts = Unzip(bytes, &order);
  ASSERT_FALSE(order.empty());
  EXPECT_EQ(order.front(), "docProps/core.xml");
  EXPECT_EQ(EntryOr(parts, "xl/theme/theme1.xml"), std::string(WbFixedTheme()));
  const std::string core = EntryOr(parts, "docProps/core.xml");
  // rfind with position 0 can match only at the start, so this asks whether the text begins with
  // the declaration and the root element.
  EXPECT_EQ(core.rfind(Decl + "<cp:coreProperties xmlns:cp=", 0), 0u) << core;
  // This is the template's own date: WriteAsWriter does not call the model's BeforeWrite, which is
  // what stamps the current time.
  EXPECT_NE(core.find("<dcterms:created xsi:type=\"dcterms:W3CDTF\" >2000-01-01T12:00:00Z</dcterms:created>"),
            std::string::npos)
      << core;
  EXPECT_NE(EntryOr(parts, "xl/_rels/workbook.xml.rels").find("Target=\"theme/theme1.xml\""), std::string::npos);
  EXPECT_NE(EntryOr(parts, "[Content_Types].xml")
                .find("ContentType=\"application/vnd.openxmlformats-officedocument.theme+xml\" "
                      "PartName=\"/xl/theme/theme1.xml\""),
            std::string::npos);
  REQUIRE_TOOL("command -v unzip", "unzip");
  EXPECT_EQ(RunToolOn(bytes, "new.xlsx", "unzip -t"), 0);
  REQUIRE_TOOL("command -v xmllint", "xmllint");
  for (const auto& [name, content] : parts) EXPECT_EQ(RunToolOn(content, "part.xml", "xmllint --noout"), 0) << name;
}

TEST(FileData, ReadPackageKeepsWhatTheReaderDidNotTake) {
  const std::string foreign = ForeignPackage();
  TPointerMemoryStream in;
  // The stream is given the string's own buffer, so foreign has to stay alive and unchanged for as
  // long as the package is read.
  in.SetPointer(foreign.data(), static_cast<int64_t>(foreign.size()));
  TWbFileData data;
  ReadAsReader(data, in);

  // The read content types are kept as read; the read core properties replace the template.
  EXPECT_EQ(data.ContentTypes().Types().Default.Count(), 1);
  EXPECT_EQ(data.ContentTypes().Types().Override.Count(), 3);
  EXPECT_EQ(data.CoreProperties()->Root().Find("cp:coreProperties/dc:creator")->Text, "Ann");
  // Of the four root relationships the workbook, the core properties and the app properties are
  // dealt with elsewhere, which leaves the custom properties.
  ASSERT_EQ(data.RootParts().Count(), 1);
  EXPECT_EQ(data.RootParts().GetItems(0)->Target, "docProps/custom.xml");
  EXPECT_EQ(data.RootParts().GetItems(0)->ContentType,
            "application/vnd.openxmlformats-officedocument.custom-properties+xml");
  // The workbook has four relationships: the sheet was opened and the calculation chain is
  // dropped, so the theme and the custom XML remain, in the order of their relationships.
  ASSERT_EQ(data.WorkbookParts().Count(), 2);
  EXPECT_EQ(data.WorkbookParts().GetItems(0)->Target, "theme/theme1.xml");
  EXPECT_EQ(data.WorkbookParts().GetItems(1)->Target, "../customXml/item1.xml");
  EXPECT_EQ(data.WorkbookParts().GetItems(1)->ContentType, "application/xml"); // typed by a Default
  ASSERT_EQ(data.SheetPartCount(), 1);
  ASSERT_NE(data.SheetParts(0), nullptr);
  // The sheet's three relationships go three ways: the printer settings are dropped, the threaded
  // comments are kept as a part and the table goes into a list of its own.
  ASSERT_EQ(data.SheetParts(0)->Parts.Count(), 1);
  EXPECT_EQ(data.SheetParts(0)->Parts.GetItems(0)->Target, "../threadedComments/threadedComment1.xml");
  ASSERT_EQ(data.SheetParts(0)->Tables.Count(), 1);

  // Written back (twice: the kept parts stay after a write), the kept parts
  // come back under their sources, the read theme replaces the fixed one, and
  // the calculation chain, app properties and printer settings do not return.
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass);
    const std::string bytes = WriteAsWriter(data);
    const auto parts = Unzip(bytes);
    EXPECT_EQ(EntryOr(parts, "xl/theme/theme1.xml"), "<a:theme name=\"Mine\"/>");
    EXPECT_EQ(EntryOr(parts, "docProps/custom.xml"), "<Properties>custom</Properties>");
    EXPECT_EQ(EntryOr(parts, "customXml/item1.xml"), "<item>one</item>");
    EXPECT_EQ(EntryOr(parts, "xl/threadedComments/threadedComment1.xml"), "<ThreadedComments/>");
    EXPECT_EQ(EntryOr(parts, "xl/tables/table1.xml"), "<table/>");
    EXPECT_EQ(parts.count("xl/calcChain.xml"), 0u);
    EXPECT_EQ(parts.count("xl/printerSettings/printerSettings1.bin"), 0u);
    // The app properties that were read are a bare "<Properties/>"; the new ones carry namespaces
    // and content, so finding the bare tag would mean that the old part had come back.
    EXPECT_EQ(EntryOr(parts, "docProps/app.xml").find("<Properties/>"), std::string::npos);
    const std::string sheetRels = EntryOr(parts, "xl/worksheets/_rels/sheet1.xml.rels");
    // Under the id it was read with, which the sheet's XML may refer to.
    EXPECT_NE(sheetRels.find("Target=\"../threadedComments/threadedComment1.xml\" Type=\"urn:threaded\" Id=\"rId2\""),
              std::string::npos)
        << sheetRels;
    // Only the table's target is compared, not its relationship id.
    EXPECT_NE(sheetRels.find("Target=\"../tables/table1.xml\""), std::string::npos);
    const std::string types = EntryOr(parts, "[Content_Types].xml");
    EXPECT_NE(types.find("PartName=\"/docProps/custom.xml\""), std::string::npos);
    EXPECT_NE(types.find("PartName=\"/xl/tables/table1.xml\""), std::string::npos);
    EXPECT_NE(EntryOr(parts, "docProps/core.xml").find("<dc:creator>Ann</dc:creator>"), std::string::npos);
    REQUIRE_TOOL("command -v unzip", "unzip");
    EXPECT_EQ(RunToolOn(bytes, "kept.xlsx", "unzip -t"), 0);
  }

  // The model clears it: the template comes back and nothing is kept.
  data.Clear();
  // None of the counts can be negative, so a sum of 0 means that each of the three is 0.
  EXPECT_EQ(data.RootParts().Count() + data.WorkbookParts().Count() + data.SheetPartCount(), 0);
  EXPECT_EQ(data.ContentTypes().Types().Override.Count(), 0);
  // The template has a creator element with no text, so the node is still found and only its
  // content is gone.
  EXPECT_EQ(data.CoreProperties()->Root().Find("cp:coreProperties/dc:creator")->Text, "");
  EXPECT_EQ(data.CoreProperties()->Root().Find("cp:coreProperties/dcterms:created")->Text, "2000-01-01T12:00:00Z");
}

TEST(FileData, PartsUnderASheetTheReaderDidNotTakeStayWithIt) {
  // The package has its sheet under rId7 while the reader registers rId1, so FindChildById finds
  // nothing and the sheet is not opened.
  const std::string foreign = ForeignPackage("rId7");
  TPointerMemoryStream in;
  in.SetPointer(foreign.data(), static_cast<int64_t>(foreign.size()));
  TWbFileData data;
  EXPECT_EQ(ErrorOf([&] { ReadAsReader(data, in, "rId1"); }), "(no error)");
  // The sheet part is kept whole, with the parts it leads to under it.
  const TXLSSavedFileData* sheet = nullptr;
  // The part is looked up by its target, so the test does not depend on its position among the
  // kept parts.
  for (int i = 0; i < data.WorkbookParts().Count(); ++i)
    if (data.WorkbookParts().GetItems(i)->Target == "worksheets/sheet1.xml") sheet = data.WorkbookParts().GetItems(i);
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(sheet->Id, "rId7");
  // All three relationships are here, including the printer settings that are dropped when the
  // sheet itself is read: under an unread sheet nothing is sorted out. The order is that of the
  // relationships, so index 1 is the threaded comment.
  ASSERT_EQ(sheet->Children.size(), 3u);
  EXPECT_EQ(sheet->Children[1]->Target, "../threadedComments/threadedComment1.xml");
  EXPECT_EQ(sheet->Children[1]->Id, "rId2");
}

TEST(FileData, ModelCreatesItAndStampsTheDatesInUtc) {
  TWbSystemSources clock;
  // A fixed clock makes the stamped text predictable. At half past eleven at night, a conversion
  // to a time zone ahead of UTC would also change the day.
  clock.NowUTC = [] { return EncodeDateTime(2026, 12, 12, 23, 30, 5, 0); };
  TWbModel owner(clock);
  TWbManager& model = owner.Manager;
  model.CreateObjects();
  auto* data = dynamic_cast<TWbFileData*>(model.FileData());
  // The cast gives null when the model has made no file data or data of another type, and
  // everything below depends on it.
  ASSERT_NE(data, nullptr);
  model.BeforeWrite();
  const TXbDOMNode& root = data->CoreProperties()->Root();
  EXPECT_EQ(root.Find("cp:coreProperties/dcterms:created")->Text, "2026-12-12T23:30:05Z");
  EXPECT_EQ(root.Find("cp:coreProperties/dcterms:modified")->Text, "2026-12-12T23:30:05Z");
}

TEST(FileData, KeptPartsThatCannotBeWrittenAsReadAreLeftOutCleanly) {
  // The same part kept from two sources (the workbook and the package root),
  // and a part whose bytes are damaged in the archive.
  const std::string custom = "<item>" + std::string(2000, 'x') + "</item>";
  // The root names the shared part as customXml/item1.xml and the workbook as
  // ../customXml/item1.xml; resolved from xl/, both are the same entry.
  std::string zip = ZipOf({
      {"[Content_Types].xml", "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"/>"},
      {"_rels/.rels", Rels(Rel("rId1", OfficeRel + "officeDocument", "xl/workbook.xml") +
                           Rel("rId2", "urn:shared", "customXml/item1.xml") + Rel("rId3", "urn:bad", "bad.xml"))},
      {"xl/workbook.xml", "<workbook/>"},
      {"xl/_rels/workbook.xml.rels", Rels(Rel("rId1", "urn:shared", "../customXml/item1.xml"))},
      {"customXml/item1.xml", custom},
      {"bad.xml", "<bad>" + std::string(3000, 'b') + "</bad>"},
  });
  // Damage the deflated data of bad.xml (its local header name, then the data).
  const size_t at = zip.find("bad.xml", zip.find("customXml/item1.xml") + 20);
  ASSERT_NE(at, std::string::npos);
  // The name takes 7 bytes and the data follows it, so this changes the sixth byte of the
  // compressed data. An exclusive or with a nonzero value is certain to alter it.
  zip[at + 7 + 5] = static_cast<char>(zip[at + 7 + 5] ^ 0x55);
  TPointerMemoryStream in;
  in.SetPointer(zip.data(), static_cast<int64_t>(zip.size()));
  TWbFileData data;
  data.BeginRead(in);
  data.Package().GetWorkbookStream();
  data.KeepUnreadParts();
  data.Package().Close();
  // The damaged part still has its place in the list, after the shared one; what it lacks is its
  // data, and that is how the writer can tell that it has to be left out.
  ASSERT_EQ(data.RootParts().Count(), 2);
  EXPECT_FALSE(data.RootParts().GetItems(1)->Data);

  const std::string bytes = WriteAsWriter(data);
  const auto parts = Unzip(bytes);
  EXPECT_EQ(EntryOr(parts, "customXml/item1.xml"), custom);
  EXPECT_EQ(parts.count("bad.xml"), 0u);
  // The relationship has to go along with the part, or the package would point to an entry that is
  // not there.
  EXPECT_EQ(EntryOr(parts, "_rels/.rels").find("bad.xml"), std::string::npos);
  REQUIRE_TOOL("command -v unzip", "unzip");
  EXPECT_EQ(RunToolOn(bytes, "shared.xlsx", "unzip -t"), 0);
}

TEST(FileData, CyclicPackageIsKeptAndWrittenBack) {
  const std::string cyclic = CyclicPackage();
  TPointerMemoryStream in;
  in.SetPointer(cyclic.data(), static_cast<int64_t>(cyclic.size()));
  TWbFileData data;
  data.BeginRead(in);
  data.Package().GetWorkbookStream();
  // Keeping a part includes the parts it leads to, so following the relationships has to end when
  // they return to a part already met.
  data.KeepUnreadParts();
  data.Package().Close();
  EXPECT_EQ(data.WorkbookParts().Count(), 2);
  // Written back, every part that several relationships lead to is one entry.
  const std::string bytes = WriteAsWriter(data);
  const auto parts = Unzip(bytes);
  // a.xml and b.xml are the two kept parts, and both have to come back with their own content
  // however many relationships lead to them.
  EXPECT_EQ(EntryOr(parts, "xl/a.xml"), "<a/>");
  EXPECT_EQ(EntryOr(parts, "xl/b.xml"), "<b/>");
  EXPECT_EQ(EntryOr(parts, "xl/workbook.xml"), "<workbook/>");
  REQUIRE_TOOL("command -v unzip", "unzip");
  EXPECT_EQ(RunToolOn(bytes, "cyclic.xlsx", "unzip -t"), 0);
}
