// The external-link part: read into its tree, the link found by kind with its
// relationship, written back; a new part built for writing.
#include <gtest/gtest.h>

#include <string>

#include "XLSXmlStream.h"
#include "XPGDocExternalLink.h"

// Runs the external-link document through its tree in both directions. The first test loads a
// literal part, fetches the link by kind, follows child paths below it, and then saves, reloads
// and saves again. The second starts from an empty document, adds one link node and compares the
// saved bytes.
TEST(ExternalLinkBinding, ReadsTheLinkAndWritesItBack) {
  const std::string part =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
      "<externalLink xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
      "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
      "<externalBook r:id=\"rId1\"><sheetNames><sheetName val=\"Data &amp; more\"/></sheetNames>"
      "<sheetDataSet><sheetData sheetId=\"0\"><row r=\"1\"><cell r=\"A1\" t=\"str\"><v>x</v></cell></row></sheetData>"
      "</sheetDataSet></externalBook></externalLink>";
  TXPGDocExternalLink doc;
  TXbBufferStream in(part);
  doc.LoadFromStream(in);
  TXbDOMNode* book = doc.GetExternalBook();
  // Stops the test on null, since the checks below dereference book.
  ASSERT_NE(book, nullptr);
  EXPECT_EQ(doc.GetDdeLink(), nullptr);
  EXPECT_EQ(doc.GetOleLink(), nullptr);
  EXPECT_EQ(TXPGDocExternalLink::RelationshipId(*book), "rId1");
  EXPECT_EQ(book->Find("sheetNames/sheetName")->Attributes().GetValue("val"), "Data & more");
  EXPECT_EQ(book->Find("sheetDataSet/sheetData/row/cell/v")->Text, "x");

  // Written and read again, the tree is the same.
  TXbMemoryStream out;
  doc.SaveToStream(out);
  TXPGDocExternalLink again;
  TXbBufferStream in2(out.Data());
  again.LoadFromStream(in2);
  TXbMemoryStream out2;
  again.SaveToStream(out2);
  // The second output is compared with the first, not with the input: the writer ends tags with \r
  // and puts a blank before "/>", so the input text would differ.
  EXPECT_EQ(out2.Data(), out.Data());
  EXPECT_NE(out.Data().find("<sheetName val=\"Data &amp; more\" />"), std::string::npos) << out.Data();
}

TEST(ExternalLinkBinding, BuildsANewPart) {
  TXPGDocExternalLink doc;
  TXbDOMNode& ole = doc.NewLink("oleLink");
  ole.AddAttribute("r:id", "rId2");
  ole.AddAttribute("progId", "Excel.Sheet.12");
  TXbMemoryStream out;
  doc.SaveToStream(out);
  EXPECT_EQ(out.Data(),
            "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r"
            "<externalLink xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
            "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" >\r"
            "<oleLink r:id=\"rId2\" progId=\"Excel.Sheet.12\" />\r</externalLink>\r");
  // The address must match: the lookup hands back the node NewLink returned, not a copy.
  EXPECT_EQ(doc.GetOleLink(), &ole);
  EXPECT_EQ(doc.GetExternalBook(), nullptr);
}
