// Cell comments with their VML shapes, tables, chart-sheet settings and the
// write-cell event: read into the model, changed there and written from it.
#include <gtest/gtest.h>

#include "PackageCheck.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "../workbook/WorkbookFixture.h"
#include "TestSupport.h"
#include "UException.h"
#include "UFileIO.h"
#include "WbFileData.h"
#include "WbManager.h"
#include "WbModel.h"
#include "XLSCellMMU.h"
#include "XLSReadXLSX.h"
#include "XLSWriteSheetData.h"
#include "XLSWriteXLSX.h"
#include "WbDataSST.h"
#include "XlsxTestSupport.h"

namespace {

struct TCommentsModel : TWbModel {
  TCommentsModel() { Manager.CreateObjects(); }
  TWbDataWorksheet& Sheet(int index) { return *Manager.Worksheets().GetItems(index); }
};

void ReadBytes(TCommentsModel& m, const std::string& bytes) { ReadXlsxModel(m.Manager, bytes); }

std::string WriteBytes(TCommentsModel& m) {
  TMemoryStream out;
  TXLSWriteXLSX writer(&m.Manager, nullptr);
  m.Manager.BeforeWrite();
  writer.Write(out);
  return std::string(out.View());
}

std::string FixtureBytes(const std::string& name) {
  std::string bytes;
  EXPECT_EQ(UFileIO::ReadFileBytes(std::string(STROVIX_TEST_DATA) + "/fixtures/workbooks/" + name, bytes), 0) << name;
  return bytes;
}

std::size_t Occurrences(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

// What openpyxl reads of the comments and tables (openpyxl_comments.py).
std::string OpenpyxlComments(const std::string& path) {
  std::string out;
  const int status =
      CaptureOutput("/usr/bin/python3 '" STROVIX_XLSX_TEST_DIR "/openpyxl_comments.py' '" + path + "' 2>&1", out);
  return status == 0 ? out : "(failed) " + out;
}

// The cell annotations LibreOffice shows, after a conversion in a profile of
// the test's own (two conversions cannot share one).
std::string SofficeAnnotations(const std::string& dir, const std::string& path) {
  const std::string command = "cd '" + dir + "' && " + Soffice() + " --headless "
                              "--convert-to fods --outdir '" + dir + "/fods' '" + path + "' >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0) return "(conversion failed)";
  std::string name = path.substr(path.rfind('/') + 1);
  name = name.substr(0, name.rfind('.')) + ".fods";
  std::string out;
  const int status = CaptureOutput(
      "/usr/bin/python3 '" STROVIX_XLSX_TEST_DIR "/soffice_annotations.py' '" + dir + "/fods/" + name + "' 2>&1", out);
  return status == 0 ? out : "(failed) " + out;
}

// Every Override names a part of the package, and every part but the
// relationships has a content type: an Override, or for a part not in XML
// the default of its extension.
void ExpectConsistentContentTypes(const std::map<std::string, std::string>& parts) {
  const std::string& types = parts.at("[Content_Types].xml");
  for (std::size_t at = types.find("PartName=\"/"); at != std::string::npos; at = types.find("PartName=\"/", at + 1)) {
    const std::size_t from = at + 11;
    const std::string part = types.substr(from, types.find('"', from) - from);
    EXPECT_EQ(parts.count(part), 1u) << "Override without a part: " << part;
  }
  for (const auto& [name, bytes] : parts) {
    const std::string ext = name.substr(name.rfind('.') + 1);
    if (ext == "rels" || name == "[Content_Types].xml") continue;
    const bool byExtension = types.find("Default Extension=\"" + ext + "\"") != std::string::npos && ext != "xml";
    EXPECT_TRUE(byExtension || types.find("PartName=\"/" + name + "\"") != std::string::npos) << "no content type: " << name;
  }
}

// A package of one worksheet with a comments part and a VML drawing.
std::string SheetWithComments(const std::string& comments, const std::string& vml, const std::string& vmlRels = {}) {
  const std::string main = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
  std::vector<std::pair<std::string, std::string>> entries = {
      {"[Content_Types].xml",
       "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
       "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
       "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
       "<Default Extension=\"vml\" ContentType=\"application/vnd.openxmlformats-officedocument.vmlDrawing\"/>"
       "<Default Extension=\"png\" ContentType=\"image/png\"/>"
       "<Override PartName=\"/xl/workbook.xml\" "
       "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
       "<Override PartName=\"/xl/worksheets/sheet1.xml\" "
       "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>"
       "<Override PartName=\"/xl/comments1.xml\" "
       "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.comments+xml\"/></Types>"},
      {"_rels/.rels", Rels(Rel("rId1", OfficeRel + "officeDocument", "xl/workbook.xml"))},
      {"xl/workbook.xml", "<workbook xmlns=\"" + main + "\" xmlns:r=\"" + OfficeRel.substr(0, OfficeRel.size() - 1) +
                              "\"><sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
      {"xl/_rels/workbook.xml.rels", Rels(Rel("rId1", OfficeRel + "worksheet", "worksheets/sheet1.xml"))},
      {"xl/worksheets/sheet1.xml", "<worksheet xmlns=\"" + main + "\" xmlns:r=\"" + OfficeRel.substr(0, OfficeRel.size() - 1) +
                                       "\"><sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></c></row></sheetData>"
                                       "<legacyDrawing r:id=\"rId1\"/></worksheet>"},
      {"xl/worksheets/_rels/sheet1.xml.rels", Rels(Rel("rId1", OfficeRel + "vmlDrawing", "../drawings/vmlDrawing1.vml") +
                                                   Rel("rId2", OfficeRel + "comments", "../comments1.xml"))},
      {"xl/comments1.xml", comments},
      {"xl/drawings/vmlDrawing1.vml", vml}};
  if (!vmlRels.empty()) {
    entries.emplace_back("xl/drawings/_rels/vmlDrawing1.vml.rels", vmlRels);
    entries.emplace_back("xl/media/image1.png", "png bytes");
  }
  return ZipOf(entries);
}

std::string CommentsXml(const std::string& authors, const std::string& list) {
  return "<comments xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><authors>" + authors +
         "</authors><commentList>" + list + "</commentList></comments>";
}

std::string Vml(const std::string& shapes) {
  return "<xml xmlns:v=\"urn:schemas-microsoft-com:vml\" xmlns:o=\"urn:schemas-microsoft-com:office:office\" "
         "xmlns:x=\"urn:schemas-microsoft-com:office:excel\"><o:shapelayout v:ext=\"edit\"><o:idmap v:ext=\"edit\" "
         "data=\"1\"/></o:shapelayout>" + shapes + "</xml>";
}

std::string NoteShape(int id, int col, int row, const std::string& anchor, const std::string& fill) {
  return "<v:shape id=\"_x0000_s" + std::to_string(id) + "\" type=\"#_x0000_t202\"" +
         (fill.empty() ? "" : " fillcolor=\"" + fill + "\"") + "><x:ClientData ObjectType=\"Note\">" +
         (anchor.empty() ? "" : "<x:Anchor>" + anchor + "</x:Anchor>") + "<x:Row>" + std::to_string(row) +
         "</x:Row><x:Column>" + std::to_string(col) + "</x:Column></x:ClientData></v:shape>";
}

std::string AnchorOf(const TWbComment& c) { return c.AnchorText(); }

} // namespace

// ---------------------------------------------------------------------------
// Comments of other producers' workbooks go through the model: one changed,
// one added, and every reader sees exactly those, with no part written twice.

TEST(XLSXComments, FixtureCommentsRoundTripThroughTheModel) {
  struct Case {
    const char* file;
    int sheet;
    int col, row;
    const char* text;
    std::size_t runs;         // font runs of the read text: none for a plain t
    const char* commentsLine; // openpyxl's line for the read comment, as changed below
  };
  const Case cases[] = {
      {"xlsxwriter-features.xlsx", 0, 0, 1, "xlsxwriter comment", 1, "comment Report!A2|Strovix|changed"},
      {"openpyxl-features.xlsx", 0, 1, 1, "a comment", 0, "comment Data!B2|Strovix|changed"},
      {"libreoffice-features.xlsx", 0, 1, 1, "a comment", 1, "comment Data!B2|Strovix|changed"},
  };
  REQUIRE_TOOL("/usr/bin/python3 -c 'import openpyxl'", "python3 with openpyxl");
  REQUIRE_TOOL("command -v soffice", "LibreOffice (soffice)");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string original = FixtureBytes(c.file);
    const std::string dir = MakeTestDir(std::string("comments-") + c.file);
    ASSERT_EQ(UFileIO::ReplaceFileBytes(dir + "/original.xlsx", original), 0);
    const std::string before = OpenpyxlComments(dir + "/original.xlsx");

    TCommentsModel m;
    ReadBytes(m, original);
    TWbComments& comments = m.Sheet(c.sheet).Comments;
    ASSERT_EQ(comments.Count(), 1);
    TWbComment* read = comments.Find(c.col, c.row);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->Text, c.text);
    EXPECT_EQ(read->Runs.size(), c.runs);
    for (const TWbFontRun& run : read->Runs) EXPECT_NE(run.Font, nullptr);
    EXPECT_NE(read->Shape, nullptr) << "the comment's shape was not taken from the drawing";
    comments.SetAsPlainText(c.col, c.row, "changed", "Strovix");
    comments.SetAsPlainText(3, 9, "new <note> & more\nsecond line", "Strovix");
    const std::string written = WriteBytes(m);
    const auto parts = Unzip(written);
    ExpectConsistentContentTypes(parts);
    std::size_t commentParts = 0, vmlParts = 0;
    for (const auto& [name, bytes] : parts) {
      commentParts += name.find("comments") != std::string::npos && name.ends_with(".xml");
      vmlParts += name.ends_with(".vml");
    }
    EXPECT_EQ(commentParts, 1u);
    EXPECT_EQ(vmlParts, 1u);
    const std::string sheetName = "xl/worksheets/sheet" + std::to_string(c.sheet + 1) + ".xml";
    const std::string rels = parts.at("xl/worksheets/_rels/sheet" + std::to_string(c.sheet + 1) + ".xml.rels");
    EXPECT_EQ(Occurrences(rels, "relationships/comments\""), 1u) << rels;
    EXPECT_EQ(Occurrences(rels, "relationships/vmlDrawing\""), 1u) << rels;
    EXPECT_EQ(Occurrences(parts.at(sheetName), "<legacyDrawing "), 1u);
    const std::string vml = parts.at("xl/drawings/vmlDrawing" + std::to_string(c.sheet + 1) + ".vml");
    // The shapes of notes, whatever prefix the drawing gives them.
    EXPECT_EQ(Occurrences(vml, ":shape "), 2u) << vml;
    // Well-formed, every prefix declared (ElementTree refuses an unbound one).
    EXPECT_EQ(RunToolOn(vml, "drawing.vml", "/usr/bin/python3 -c 'import sys, xml.etree.ElementTree as E; E.parse(sys.argv[1])'"),
              0)
        << "the VML drawing is not well-formed XML:\n" << vml;

    ASSERT_EQ(UFileIO::ReplaceFileBytes(dir + "/written.xlsx", written), 0);
    // The tables come back as they were read; the comments as changed.
    std::string expected;
    for (std::size_t from = 0, to; from < before.size(); from = to + 1) {
      to = before.find('\n', from);
      const std::string line = before.substr(from, to - from);
      if (line.starts_with("table ")) expected += line + "\n";
    }
    const std::string sheetTitle = std::string(c.commentsLine).substr(8, std::string(c.commentsLine).find('!') - 8);
    expected = std::string(c.commentsLine) + "\n" + "comment " + sheetTitle + "!D10|Strovix|new <note> & more\\nsecond line\n" +
               expected;
    EXPECT_EQ(OpenpyxlComments(dir + "/written.xlsx"), expected);
    EXPECT_EQ(SofficeAnnotations(dir, dir + "/written.xlsx"),
              sheetTitle + "|changed\n" + sheetTitle + "|new <note> & more\\nsecond line\n");
  }
}

// A sheet without a drawing of its own gets the note drawing with one shape
// per comment, numbered from 1025, at the cells of the comments.
TEST(XLSXComments, CommentsMadeInTheModelGetTheNoteDrawing) {
  TTestBook book;
  book.GetItems(0)->SetAsFloat(0, 0, 1);
  TWbComments& comments = book.GetItems(0)->Comments();
  comments.SetAsPlainText(2, 4, "at C5", "Ann");
  comments.SetAsPlainText(0, 0, "at A1", "Bob");
  const auto parts = Unzip(WriteXlsx(book));
  ExpectConsistentContentTypes(parts);
  const std::string& vml = parts.at("xl/drawings/vmlDrawing1.vml");
  EXPECT_NE(vml.find("<o:idmap v:ext=\"edit\" data=\"1\" />"), std::string::npos) << vml;
  EXPECT_NE(vml.find("<v:shapetype id=\"_x0000_t202\""), std::string::npos);
  const std::size_t first = vml.find("<v:shape id=\"_x0000_s1025\"");
  const std::size_t second = vml.find("<v:shape id=\"_x0000_s1026\"");
  ASSERT_NE(first, std::string::npos) << vml;
  ASSERT_NE(second, std::string::npos) << vml;
  const std::string one = vml.substr(first, second - first), two = vml.substr(second);
  EXPECT_NE(one.find("<x:Anchor>3, 15, 3, 10, 5, 31, 7, 9</x:Anchor>"), std::string::npos) << one;
  EXPECT_NE(one.find("<x:Row>4</x:Row>"), std::string::npos);
  EXPECT_NE(one.find("<x:Column>2</x:Column>"), std::string::npos);
  EXPECT_NE(two.find("<x:Anchor>1, 15, 0, 10, 3, 31, 3, 9</x:Anchor>"), std::string::npos) << two;
  EXPECT_NE(two.find("<x:Row>0</x:Row>"), std::string::npos);
  const std::string& part = parts.at("xl/comments1.xml");
  EXPECT_NE(part.find("<authors>\r<author>Ann</author>\r<author>Bob</author>\r</authors>"), std::string::npos) << part;
  EXPECT_NE(part.find("<comment ref=\"C5\" authorId=\"0\" >"), std::string::npos);
  EXPECT_NE(part.find("<comment ref=\"A1\" authorId=\"1\" >"), std::string::npos);
  const std::string& rels = parts.at("xl/worksheets/_rels/sheet1.xml.rels");
  EXPECT_NE(rels.find("Target=\"../drawings/vmlDrawing1.vml\""), std::string::npos) << rels;
  EXPECT_NE(rels.find("Target=\"../comments1.xml\""), std::string::npos) << rels;

  // Read back, the comments are the model's again, with their shapes.
  TCommentsModel back;
  ReadBytes(back, WriteXlsx(book));
  const TWbComments& again = back.Sheet(0).Comments;
  ASSERT_EQ(again.Count(), 2);
  EXPECT_EQ(again.GetItems(0)->Text, "at C5");
  EXPECT_EQ(again.Authors[static_cast<std::size_t>(again.GetItems(1)->Author)], "Bob");
  EXPECT_NE(again.GetItems(1)->Shape, nullptr);
  EXPECT_EQ(back.Sheet(0).VmlDrawing.Root().GetItems(0)->Count(), 2) << "shapelayout and shapetype stay";

  REQUIRE_TOOL("/usr/bin/python3 -c 'import openpyxl'", "python3 with openpyxl");
  const std::string dir = MakeTestDir("comments-new");
  ASSERT_EQ(UFileIO::ReplaceFileBytes(dir + "/new.xlsx", WriteXlsx(book)), 0);
  EXPECT_EQ(OpenpyxlComments(dir + "/new.xlsx"), "comment Sheet1!A1|Bob|at A1\ncomment Sheet1!C5|Ann|at C5\n");
}

// A plain text given to the model keeps what XML would change or read as an
// escape: the carriage return and a literal "_xHHHH_".
TEST(XLSXComments, PlainTextKeepsCarriageReturnsAndEscapeLookAlikes) {
  TTestBook book;
  const std::string text = "line1\r\nline2 _x0041_ end";
  book.GetItems(0)->Comments().SetAsPlainText(1, 1, text, "Ann");
  const std::string bytes = WriteXlsx(book);
  const std::string part = Unzip(bytes).at("xl/comments1.xml");
  EXPECT_NE(part.find("line1_x000D_\nline2 _x005F_x0041_ end"), std::string::npos) << part;
  TCommentsModel back;
  ReadBytes(back, bytes);
  ASSERT_EQ(back.Sheet(0).Comments.Count(), 1);
  std::string read = back.Sheet(0).Comments.GetItems(0)->Text;
  TWbDataSST::UnescapeUnderscoreX(read);
  EXPECT_EQ(read, text);
}

// The authors list runs on from one sheet's comments part to the next; each
// comment points at its own author's place in it.
TEST(XLSXComments, AuthorsRunOnFromSheetToSheet) {
  TTestBook book;
  book.Add();
  book.GetItems(0)->Comments().SetAsPlainText(0, 0, "one", "A");
  book.GetItems(1)->Comments().SetAsPlainText(0, 0, "two", "B");
  const auto parts = Unzip(WriteXlsx(book));
  EXPECT_NE(parts.at("xl/comments1.xml").find("<authors>\r<author>A</author>\r</authors>"), std::string::npos);
  const std::string& second = parts.at("xl/comments2.xml");
  EXPECT_NE(second.find("<authors>\r<author>A</author>\r<author>B</author>\r</authors>"), std::string::npos) << second;
  EXPECT_NE(second.find("<comment ref=\"A1\" authorId=\"1\" >"), std::string::npos) << second;
}

// After a read whose author list had another order (and an author no comment
// uses), both comments of one author still point at that author.
TEST(XLSXComments, AuthorsAreListedInCommentOrderAfterARead) {
  TCommentsModel m;
  ReadBytes(m, SheetWithComments(CommentsXml("<author>X</author><author>Y</author>",
                                             "<comment ref=\"A1\" authorId=\"1\"><text><t>a</t></text></comment>"
                                             "<comment ref=\"B1\" authorId=\"1\"><text><t>b</t></text></comment>"),
                                 Vml("")));
  const auto parts = Unzip(WriteBytes(m));
  const std::string& part = parts.at("xl/comments1.xml");
  EXPECT_NE(part.find("<authors>\r<author>Y</author>\r</authors>"), std::string::npos) << part;
  EXPECT_EQ(Occurrences(part, "authorId=\"0\""), 2u) << part;
}

// What a VML shape gives its comment: the anchor's eight numbers (each one
// missing or unreadable taking its default from the cell) and the fill.
TEST(XLSXComments, ShapesGiveTheirCommentsAnchorAndFill) {
  struct Case {
    std::string anchor, fill;
    int col, row;
    const char* expectedAnchor;
    uint32_t expectedFill;
  };
  const Case cases[] = {
      {"2, 15, 3, 10, 4, 31, 8, 9", "#ffffe1", 2, 4, "2, 15, 3, 10, 4, 31, 8, 9", 0xFFFFE1},
      {"", "", 2, 4, "3, 15, 3, 10, 5, 31, 7, 9", 0xFFFFE1},
      {" 7 ,x, 1", "#00ff00", 0, 1, "7, 15, 1, 10, 3, 31, 4, 9", 0x00FF00},
      {"1,2,3,4,5,6,7,8,9", "infoBackground", 0, 0, "1, 2, 3, 4, 5, 6, 7, 8", 0xFFFFE1},
      {"", "#f00 [10]", 5, 0, "6, 15, 0, 10, 8, 31, 3, 9", 0xFF0000},
      {"", "255", 5, 0, "6, 15, 0, 10, 8, 31, 3, 9", 0x0000FF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.anchor + " / " + c.fill);
    char ref[16];
    ref[XLSXCellText::CellRef(c.col, c.row, ref)] = 0;
    TCommentsModel m;
    ReadBytes(m, SheetWithComments(CommentsXml("<author>A</author>", std::string("<comment ref=\"") + ref +
                                                                         "\" authorId=\"0\"><text><t>x</t></text></comment>"),
                                   Vml(NoteShape(1025, c.col, c.row, c.anchor, c.fill))));
    const TWbComment* comment = m.Sheet(0).Comments.Find(c.col, c.row);
    ASSERT_NE(comment, nullptr);
    EXPECT_EQ(AnchorOf(*comment), c.expectedAnchor);
    EXPECT_EQ(comment->FillColor, c.expectedFill);
    EXPECT_NE(comment->Shape, nullptr);
  }
}

// A shape of no comment (a button) stays in the drawing and is written back;
// a note whose comment is gone is not; a new note is numbered after the
// highest shape id, and the read note keeps its own id.
TEST(XLSXComments, OtherShapesStayAndNewNotesAreNumberedAfterThem) {
  const std::string button = "<v:shape id=\"_x0000_s1030\" type=\"#_x0000_t201\"><x:ClientData ObjectType=\"Button\">"
                             "<x:FmlaMacro>Macro1</x:FmlaMacro></x:ClientData></v:shape>";
  TCommentsModel m;
  ReadBytes(m, SheetWithComments(CommentsXml("<author>A</author>",
                                             "<comment ref=\"B2\" authorId=\"0\"><text><t>kept</t></text></comment>"
                                             "<comment ref=\"C3\" authorId=\"0\"><text><t>gone</t></text></comment>"),
                                 Vml(button + NoteShape(1025, 1, 1, "", "") + NoteShape(1026, 2, 2, "", ""))));
  TWbDataWorksheet& sheet = m.Sheet(0);
  ASSERT_EQ(sheet.Comments.Count(), 2);
  EXPECT_TRUE(sheet.Comments.Delete(2, 2));
  EXPECT_FALSE(sheet.Comments.Delete(2, 2));
  sheet.Comments.SetAsPlainText(4, 0, "new", "A");
  const auto parts = Unzip(WriteBytes(m));
  const std::string& vml = parts.at("xl/drawings/vmlDrawing1.vml");
  EXPECT_EQ(Occurrences(vml, "<v:shape "), 3u) << vml;
  EXPECT_NE(vml.find("<x:FmlaMacro>Macro1</x:FmlaMacro>"), std::string::npos) << vml;
  EXPECT_NE(vml.find("id=\"_x0000_s1025\""), std::string::npos);
  EXPECT_EQ(vml.find("id=\"_x0000_s1026\""), std::string::npos) << "the deleted comment's note is still drawn";
  EXPECT_NE(vml.find("id=\"_x0000_s1031\""), std::string::npos) << vml;
  const std::string& part = parts.at("xl/comments1.xml");
  EXPECT_EQ(Occurrences(part, "<comment "), 2u);
  EXPECT_EQ(part.find("gone"), std::string::npos);
}

// A VML drawing with parts of its own (a picture fill) cannot be written
// anew without losing them: it and its comments stay as they were read.
TEST(XLSXComments, DrawingWithPartsOfItsOwnStaysAsRead) {
  const std::string comments =
      CommentsXml("<author>A</author>", "<comment ref=\"B2\" authorId=\"0\"><text><t>pictured</t></text></comment>");
  const std::string vml = Vml(NoteShape(1025, 1, 1, "", ""));
  const std::string original =
      SheetWithComments(comments, vml, Rels(Rel("rId1", OfficeRel + "image", "../media/image1.png")));
  TCommentsModel m;
  ReadBytes(m, original);
  EXPECT_EQ(m.Sheet(0).Comments.Count(), 0);
  EXPECT_TRUE(m.Sheet(0).VmlDrawing.IsEmpty());
  // A comment added there cannot go into the kept drawing: the sheet keeps
  // one drawing and one comments part.
  m.Sheet(0).Comments.SetAsPlainText(5, 5, "added", "A");
  const auto parts = Unzip(WriteBytes(m));
  ExpectConsistentContentTypes(parts);
  std::size_t drawings = 0, commentParts = 0;
  for (const auto& [name, bytes] : parts) {
    drawings += name.ends_with(".vml");
    commentParts += name.find("comments") != std::string::npos && name.ends_with(".xml");
  }
  EXPECT_EQ(drawings, 1u);
  EXPECT_EQ(commentParts, 1u);
  EXPECT_EQ(parts.at("xl/drawings/vmlDrawing1.vml"), vml);
  EXPECT_EQ(parts.at("xl/comments1.xml"), comments);
  EXPECT_EQ(parts.at("xl/media/image1.png"), "png bytes");
  const std::string& sheet = parts.at("xl/worksheets/sheet1.xml");
  EXPECT_NE(sheet.find("<legacyDrawing r:id=\"rId1\" />"), std::string::npos) << sheet;
  EXPECT_EQ(Occurrences(parts.at("xl/worksheets/_rels/sheet1.xml.rels"), "vmlDrawing\""), 1u);
}

// A comment's authorId that names no author is refused, as any index past
// its list.
TEST(XLSXComments, AuthorIdPastTheListIsRefused) {
  TCommentsModel m;
  try {
    ReadBytes(m, SheetWithComments(CommentsXml("<author>A</author>",
                                               "<comment ref=\"A1\" authorId=\"3\"><text><t>x</t></text></comment>"),
                                   Vml("")));
    FAIL() << "read without error";
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "List index out of bounds (3)");
  }
}

// ---------------------------------------------------------------------------
// Tables

namespace {
// A package of one worksheet with one table part, and a query table under it
// when one is given.
std::string SheetWithTable(const std::string& table, const std::string& queryTable) {
  const std::string main = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
  const std::string r = OfficeRel.substr(0, OfficeRel.size() - 1);
  std::vector<std::pair<std::string, std::string>> entries = {
      {"[Content_Types].xml",
       "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
       "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
       "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
       "<Override PartName=\"/xl/workbook.xml\" "
       "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
       "<Override PartName=\"/xl/worksheets/sheet1.xml\" "
       "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>"
       "<Override PartName=\"/xl/tables/table7.xml\" "
       "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.table+xml\"/>"
       "<Override PartName=\"/xl/queryTables/queryTable7.xml\" "
       "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.queryTable+xml\"/></Types>"},
      {"_rels/.rels", Rels(Rel("rId1", OfficeRel + "officeDocument", "xl/workbook.xml"))},
      {"xl/workbook.xml", "<workbook xmlns=\"" + main + "\" xmlns:r=\"" + r +
                              "\"><sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
      {"xl/_rels/workbook.xml.rels", Rels(Rel("rId1", OfficeRel + "worksheet", "worksheets/sheet1.xml"))},
      {"xl/worksheets/sheet1.xml",
       "<worksheet xmlns=\"" + main + "\" xmlns:r=\"" + r +
           "\"><sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>K</t></is></c><c r=\"B1\" t=\"inlineStr\">"
           "<is><t>V</t></is></c></row><row r=\"2\"><c r=\"A2\"><v>1</v></c><c r=\"B2\"><v>2</v></c></row></sheetData>"
           "<tableParts count=\"1\"><tablePart r:id=\"rId5\"/></tableParts></worksheet>"},
      {"xl/worksheets/_rels/sheet1.xml.rels", Rels(Rel("rId5", OfficeRel + "table", "../tables/table7.xml"))},
      {"xl/tables/table7.xml", table}};
  if (!queryTable.empty()) {
    entries.emplace_back("xl/tables/_rels/table7.xml.rels",
                         Rels(Rel("rId1", OfficeRel + "queryTable", "../queryTables/queryTable7.xml")));
    entries.emplace_back("xl/queryTables/queryTable7.xml", queryTable);
  }
  return ZipOf(entries);
}

const std::string TableXml =
    "<table xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" id=\"3\" name=\"T\" displayName=\"T\" "
    "ref=\"A1:B2\" tableType=\"queryTable\" totalsRowShown=\"0\"><autoFilter ref=\"A1:B2\"/><tableColumns count=\"2\">"
    "<tableColumn id=\"1\" uniqueName=\"K\" name=\"K\" queryTableFieldId=\"1\"/><tableColumn id=\"2\" name=\"V\" "
    "totalsRowFunction=\"sum\"><calculatedColumnFormula>T[[#This Row],[K]]*2</calculatedColumnFormula></tableColumn>"
    "</tableColumns><tableStyleInfo name=\"TableStyleLight1\" showFirstColumn=\"1\" showRowStripes=\"1\"/></table>";
const std::string QueryTableXml =
    "<queryTable xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" name=\"Q\" connectionId=\"1\" "
    "autoFormatId=\"16\"/>";
} // namespace

// A table part is read into the sheet's tables and written from there with
// its query table, under the sheet's own numbering; saving again writes the
// same parts.
TEST(XLSXTables, TableAndQueryTableAreWrittenFromTheModel) {
  TCommentsModel m;
  ReadBytes(m, SheetWithTable(TableXml, QueryTableXml));
  ASSERT_EQ(m.Sheet(0).TableItems.Items.size(), 1u);
  const auto* table = dynamic_cast<const TXLSTable*>(m.Sheet(0).TableItems.Items[0].get());
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->Element->name, "T");
  EXPECT_FALSE(table->QueryTable.IsEmpty());
  const std::string first = WriteBytes(m);
  const auto parts = Unzip(first);
  ExpectConsistentContentTypes(parts);
  EXPECT_EQ(parts.count("xl/tables/table7.xml"), 0u) << "the table was also written as a kept part";
  const std::string& written = parts.at("xl/tables/table1.xml");
  for (const char* text : {"id=\"3\" name=\"T\" displayName=\"T\" ref=\"A1:B2\" tableType=\"queryTable\"",
                           "<tableColumn id=\"1\" uniqueName=\"K\" name=\"K\" queryTableFieldId=\"1\" />",
                           "totalsRowFunction=\"sum\"",
                           "<calculatedColumnFormula>T[[#This Row],[K]]*2</calculatedColumnFormula>",
                           "<tableStyleInfo name=\"TableStyleLight1\" showFirstColumn=\"1\" showRowStripes=\"1\" />"})
    EXPECT_NE(written.find(text), std::string::npos) << text << "\n" << written;
  EXPECT_NE(parts.at("xl/tables/_rels/table1.xml.rels").find("Target=\"../queryTables/queryTable1.xml\""),
            std::string::npos);
  EXPECT_NE(parts.at("xl/queryTables/queryTable1.xml").find("<queryTable "), std::string::npos);
  const std::string& sheet = parts.at("xl/worksheets/sheet1.xml");
  EXPECT_EQ(Occurrences(sheet, "<tablePart "), 1u) << sheet;
  EXPECT_EQ(Occurrences(parts.at("xl/worksheets/_rels/sheet1.xml.rels"), "relationships/table\""), 1u);
  // A second save of the same model names its parts alike (the core
  // properties carry the time of the save, which may have moved on).
  auto secondSave = Unzip(WriteBytes(m));
  auto firstSave = parts;
  secondSave.erase("docProps/core.xml");
  firstSave.erase("docProps/core.xml");
  EXPECT_EQ(secondSave, firstSave);

  REQUIRE_TOOL("/usr/bin/python3 -c 'import openpyxl'", "python3 with openpyxl");
  const std::string dir = MakeTestDir("tables-model");
  ASSERT_EQ(UFileIO::ReplaceFileBytes(dir + "/t.xlsx", first), 0);
  EXPECT_EQ(OpenpyxlComments(dir + "/t.xlsx"), "table S|T|A1:B2|K,V\n");
}

// A table part that does not parse is kept as it was read, under its own id.
TEST(XLSXTables, UnreadableTablePartIsKeptAsRead) {
  const std::string broken = "<table xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" id=\"3\"><x";
  const TPackageCheckOff unchecked; // the broken part goes back as it came
  TCommentsModel m;
  ReadBytes(m, SheetWithTable(broken, ""));
  EXPECT_TRUE(m.Sheet(0).TableItems.Items.empty());
  const auto parts = Unzip(WriteBytes(m));
  EXPECT_EQ(parts.at("xl/tables/table7.xml"), broken);
  EXPECT_NE(parts.at("xl/worksheets/sheet1.xml").find("<tablePart r:id=\"rId5\" />"), std::string::npos)
      << parts.at("xl/worksheets/sheet1.xml");
}

// ---------------------------------------------------------------------------
// Chart sheets

// The chart sheet's view (selected tab, zoom to fit), printer settings and
// web-publish items are written from the model and read back.
TEST(XLSXChartsheet, ViewAndPrinterSettingsRoundTrip) {
  TCommentsModel m;
  ReadBytes(m, FixtureBytes("xlsxwriter-features.xlsx"));
  TWbDataWorksheet& chart = m.Sheet(2);
  ASSERT_TRUE(chart.IsChartsheet);
  ASSERT_EQ(chart.SheetViews().Count(), 1);
  TWbSheetView& view = *chart.SheetViews().GetItems(0);
  EXPECT_FALSE(view.ZoomToFit);
  view.TabSelected = true;
  view.ZoomToFit = true;
  view.ZoomScale = 80;
  auto settings = std::make_unique<TMemoryStream>();
  settings->LoadFromBytes(std::string("printer\0bytes", 13));
  chart.PageSetup.SetPrinterSettings(std::move(settings));
  TWbWebPublishItem& publish = *chart.WebPublishItems.Add();
  publish.Id = 4;
  publish.DivId = "chart_div";
  publish.SourceType = 5; // chart
  publish.DestinationFile = "chart.htm";
  const std::string written = WriteBytes(m);
  const auto parts = Unzip(written);
  ExpectConsistentContentTypes(parts);
  const std::string& part = parts.at("xl/chartsheets/sheet3.xml");
  EXPECT_NE(part.find("<sheetView tabSelected=\"1\" zoomScale=\"80\" workbookViewId=\"0\" zoomToFit=\"1\" />"),
            std::string::npos)
      << part;
  EXPECT_NE(part.find("<pageSetup r:id=\""), std::string::npos) << part;
  EXPECT_NE(part.find("<drawing r:id=\""), std::string::npos) << part;
  EXPECT_EQ(parts.at("xl/printerSettings/printerSettings1.bin"), std::string("printer\0bytes", 13));
  EXPECT_NE(part.find("<webPublishItems count=\"1\" >"), std::string::npos) << part;

  TCommentsModel back;
  ReadBytes(back, written);
  const TWbSheetView& again = *back.Sheet(2).SheetViews().GetItems(0);
  EXPECT_TRUE(again.TabSelected);
  EXPECT_TRUE(again.ZoomToFit);
  EXPECT_EQ(again.ZoomScale, 80u);
  ASSERT_NE(back.Sheet(2).PageSetup.PrinterSettings(), nullptr);
  EXPECT_EQ(std::string(back.Sheet(2).PageSetup.PrinterSettings()->View()), std::string("printer\0bytes", 13));
  ASSERT_EQ(back.Sheet(2).WebPublishItems.Count(), 1);
  EXPECT_EQ(back.Sheet(2).WebPublishItems.GetItems(0)->DivId, "chart_div");
  EXPECT_EQ(back.Sheet(2).WebPublishItems.GetItems(0)->DestinationFile, "chart.htm");
  // Saved again, the printer settings are not lost nor doubled.
  const auto again2 = Unzip(WriteBytes(back));
  EXPECT_EQ(again2.at("xl/printerSettings/printerSettings1.bin"), std::string("printer\0bytes", 13));
  EXPECT_EQ(again2.count("xl/printerSettings/printerSettings2.bin"), 0u);
}

// ---------------------------------------------------------------------------
// Direct write

namespace {
// A write-cell event that gives the cells of a table, and moves the cell
// back to the place before once when asked to.
struct TEventCells {
  std::map<std::pair<int, int>, std::function<void(TXLSEventCell&)>> Values;
  int Calls = 0;
  bool StepBack = false;
  void Fill(TXLSEventCell& cell) {
    ++Calls;
    if (StepBack && Calls == 2) --cell.Col;
    const auto it = Values.find({cell.Col, cell.Row});
    if (it != Values.end()) it->second(cell);
  }
};
} // namespace

// The served sheet's rows and cells come from the event, with the value rules
// of the cell store (a row without a value is left out); the other sheets
// from their cell stores.
TEST(XLSXDirectWrite, ServedSheetTakesItsCellsFromTheEvent) {
  TTestBook book;
  book.Add();
  book.GetItems(0)->SetAsFloat(5, 5, 99);  // not written: the event serves this sheet
  book.GetItems(1)->SetAsFloat(0, 0, 7);
  TEventCells cells;
  cells.Values[{0, 0}] = [](TXLSEventCell& c) { c.SetAsFloat(1.5); };
  cells.Values[{1, 0}] = [](TXLSEventCell& c) { c.SetAsString("text"); };
  cells.Values[{0, 1}] = [](TXLSEventCell& c) { c.SetAsBoolean(true); };
  cells.Values[{1, 1}] = [](TXLSEventCell& c) {
    c.SetFormula("A1*2");
    c.SetAsFloat(3);
  };
  cells.Values[{2, 1}] = [](TXLSEventCell& c) { c.SetAsError(errNA); };
  TWbManager& manager = book.Manager;
  manager.DirectWrite = true;
  manager.EventCell().SheetIndex = 0;
  manager.EventCell().Area.Assign(0, 0, 2, 2);
  manager.WriteCellData = &cells;
  manager.OnWriteCell = [](void* data, TXLSEventCell& cell) { static_cast<TEventCells*>(data)->Fill(cell); };
  const std::string written = WriteXlsx(book);
  EXPECT_EQ(cells.Calls, 9);
  const auto parts = TightParts(written);
  const std::string& first = parts.at("xl/worksheets/sheet1.xml");
  const std::size_t from = first.find("<sheetData>");
  EXPECT_EQ(first.substr(from, first.find("</sheetData>") - from),
            "<sheetData><row r=\"1\"><c r=\"A1\"><v>1.5</v></c><c r=\"B1\" t=\"s\"><v>0</v></c></row>"
            "<row r=\"2\"><c r=\"A2\" t=\"b\"><v>1</v></c><c r=\"B2\"><f>A1*2</f><v>3</v></c>"
            "<c r=\"C2\" t=\"e\"><v>#N/A</v></c></row>")
      << first;
  EXPECT_NE(parts.at("xl/worksheets/sheet2.xml").find("<c r=\"A1\"><v>7</v></c>"), std::string::npos);

  REQUIRE_TOOL("/usr/bin/python3 -c 'import openpyxl'", "python3 with openpyxl");
  const std::string dir = MakeTestDir("direct-write");
  ASSERT_EQ(UFileIO::ReplaceFileBytes(dir + "/d.xlsx", written), 0);
  std::string out;
  ASSERT_EQ(CaptureOutput("/usr/bin/python3 -c \"import openpyxl; s = openpyxl.load_workbook('" + dir +
                              "/d.xlsx').worksheets[0]; print([[c.value for c in r] for r in s.iter_rows()])\"",
                          out),
            0);
  EXPECT_EQ(out, "[[1.5, 'text', None], [True, '=A1*2', '#N/A']]\n");
}

// An event that puts a cell at the place of the cell before stops the write
// with error 1005; the book is written again once the event is mended.
TEST(XLSXDirectWrite, CellAtThePlaceOfThePreviousOneIsRefused) {
  TTestBook book;
  TEventCells cells;
  cells.Values[{0, 0}] = [](TXLSEventCell& c) { c.SetAsFloat(1); };
  cells.StepBack = true;
  TWbManager& manager = book.Manager;
  manager.DirectWrite = true;
  manager.EventCell().SheetIndex = 0;
  manager.EventCell().Area.Assign(0, 0, 3, 0);
  manager.WriteCellData = &cells;
  manager.OnWriteCell = [](void* data, TXLSEventCell& cell) { static_cast<TEventCells*>(data)->Fill(cell); };
  try {
    WriteXlsx(book);
    FAIL() << "written without error";
  } catch (const std::exception& e) {
    EXPECT_NE(std::string(e.what()).find("Direct write: Cell columna and row can not be the same as previous"),
              std::string::npos)
        << e.what();
  }
  cells.StepBack = false;
  cells.Calls = 0;
  EXPECT_NE(TightParts(WriteXlsx(book)).at("xl/worksheets/sheet1.xml").find("<c r=\"A1\"><v>1</v></c>"),
            std::string::npos);
}
