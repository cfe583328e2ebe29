/*
 * Builds small workbook packages as strings in memory and turns packages back into something a
 * test can compare. Relationship parts are put together as text and packed by ZipOf; no file is
 * touched except for the command-line tool runs. Reading passes through ReadXlsxPackage into a
 * manager or a whole book, and writing goes from the book to a memory stream. Both directions
 * depend on the before and after calls being made in order, on the book as well as on its manager.
 */
#include "XlsxTestSupport.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>

#include "TestSupport.h"
#include "UFileIO.h"
#include "../workbook/WorkbookFixture.h"
#include "XLSReadXLSX.h"
#include "XLSWriteXLSX.h"
#include "XLSZip.h"

// Ends in a lone carriage return with no line feed, which an exact comparison of a part's bytes
// has to include.
const std::string Decl = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r";
const std::string OfficeRel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

std::string Rels(const std::string& body) {
  return "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" + body +
         "</Relationships>";
}

// The arguments go in unescaped, so they must already be valid attribute text. A non-empty extra
// has to begin with its own blank, because it follows the closing quote of Target directly.
std::string Rel(const std::string& id, const std::string& type, const std::string& target, const std::string& extra) {
  return "<Relationship Id=\"" + id + "\" Type=\"" + type + "\" Target=\"" + target + "\"" + extra + "/>";
}

// One word, kind, sets the part's name, its content type and its relationship type, so the three
// cannot disagree: "styles" gives xl/styles.xml, a type ending in styles+xml and a relationship
// ending in /styles. The sheet's r:id must stay equal to the rId1 of the workbook's relationships.
// The xml goes in unchecked, so it may be malformed on purpose.
std::string OneSheetBook(const std::string& kind, const std::string& xml) {
  const std::string main = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
  const std::string ct = "application/vnd.openxmlformats-officedocument.spreadsheetml.";
  return ZipOf({
      {"[Content_Types].xml",
       "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
       "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
       "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
       "<Override PartName=\"/xl/workbook.xml\" ContentType=\"" + ct + "sheet.main+xml\"/>"
       "<Override PartName=\"/xl/worksheets/sheet1.xml\" ContentType=\"" + ct + "worksheet+xml\"/>"
       "<Override PartName=\"/xl/" + kind + ".xml\" ContentType=\"" + ct + kind + "+xml\"/></Types>"},
      {"_rels/.rels", Rels(Rel("rId1", OfficeRel + "officeDocument", "xl/workbook.xml"))},
      {"xl/workbook.xml", "<workbook xmlns=\"" + main +
                              "\" xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
                              "<sheets><sheet name=\"Data\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
      {"xl/_rels/workbook.xml.rels", Rels(Rel("rId1", OfficeRel + "worksheet", "worksheets/sheet1.xml") +
                                          Rel("rId2", OfficeRel + kind, kind + ".xml"))},
      {"xl/worksheets/sheet1.xml", "<worksheet xmlns=\"" + main + "\"><sheetData/></worksheet>"},
      {"xl/" + kind + ".xml", xml},
  });
}

// If a name occurs twice, the map keeps the later entry while order lists both. Names are appended
// to order, which is not cleared first.
std::map<std::string, std::string> Unzip(const std::string& bytes, std::vector<std::string>* order) {
  TPointerMemoryStream in;
  in.SetPointer(bytes.data(), static_cast<int64_t>(bytes.size()));
  TXLSZipArchive zip;
  zip.OpenRead(in);
  std::map<std::string, std::string> result;
  for (int i = 0; i < zip.Count(); ++i) {
    TMemoryStream out;
    zip.GetItems(i)->ExtractToStream(out);
    result[zip.GetItems(i)->GetFileName()] = std::string(out.View());
    if (order) order->push_back(zip.GetItems(i)->GetFileName());
  }
  return result;
}

// Reads from the stream's current position. A short read is not taken as the end; only a count of
// zero or less is.
std::string StreamText(TStream& stream) {
  std::string text;
  char buffer[4096];
  for (;;) {
    const int64_t n = stream.Read(buffer, sizeof buffer);
    if (n <= 0) break;
    text.append(buffer, static_cast<size_t>(n));
  }
  return text;
}

// Returns the raw status of std::system, where 0 means success and other values are not plain exit
// codes. The path stands in single quotes for the shell, so fileName must not contain one.
int RunToolOn(const std::string& bytes, const std::string& fileName, const std::string& command) {
  const std::string dir = MakeTestDir("xlsx-tools");
  const std::string path = dir + "/" + fileName;
  EXPECT_EQ(UFileIO::ReplaceFileBytes(path, bytes), 0);
  return std::system((command + " '" + path + "' >/dev/null 2>&1").c_str());
}

// The targets are spelled in three ways, plain, from the package root ("/xl/workbook.xml") and
// with a dot ("./b.xml"), so a walk has to resolve them to the same part before it can notice that
// it was there already.
std::string CyclicPackage() {
  const std::string t = OfficeRel + "x";
  return ZipOf({{"[Content_Types].xml",
                 "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                 "<Default Extension=\"xml\" ContentType=\"application/xml\"/></Types>"},
                {"_rels/.rels", Rels(Rel("rId1", OfficeRel + "officeDocument", "xl/workbook.xml"))},
                {"xl/workbook.xml", "<workbook/>"},
                {"xl/_rels/workbook.xml.rels", Rels(Rel("rId1", t, "a.xml") + Rel("rId2", t, "b.xml"))},
                {"xl/_rels/a.xml.rels", Rels(Rel("rId1", t, "b.xml") + Rel("rId2", t, "/xl/workbook.xml"))},
                {"xl/_rels/b.xml.rels", Rels(Rel("rId1", t, "a.xml") + Rel("rId2", t, "./b.xml"))},
                {"xl/a.xml", "<a/>"},
                {"xl/b.xml", "<b/>"}});
}

void ReadXlsxModel(TWbManager& manager, const std::string& bytes) {
  ReadXlsxPackage(manager, bytes, [](TXLSReadXLSX& reader, TStream& in) { reader.Read(in); });
}

// The book's AfterRead comes last, once ReadXlsxPackage has already run the manager's own
// AfterRead.
void ReadXlsx(TTestBook& book, const std::string& bytes) {
  book.Manager.Clear();
  book.Clear();
  ReadXlsxModel(book.Manager, bytes);
  book.AfterRead();
}

std::string WriteXlsx(TTestBook& book) {
  book.BeforeWrite();
  book.Manager.BeforeWrite();
  TMemoryStream out;
  TXLSWriteXLSX writer(&book.Manager, nullptr);
  writer.Write(out);
  return std::string(out.View());
}

// The writer's markup without its optional blanks and line breaks.
std::string Tight(std::string xml) {
  std::string out;
  out.reserve(xml.size());
  for (std::size_t i = 0; i < xml.size(); ++i) {
    if (xml[i] == '\n' || xml[i] == '\r') continue;
    // Looks at the input's next character, so of two blanks before "/>" only the second goes. Text
    // between tags is treated the same way: "a /b" becomes "a/b".
    if (xml[i] == ' ' && i + 1 < xml.size() &&
        (xml[i + 1] == '>' || xml[i + 1] == '/'))
      continue;
    out += xml[i];
  }
  return out;
}

std::map<std::string, std::string> TightParts(const std::string& package) {
  std::map<std::string, std::string> parts = Unzip(package);
  for (auto& [name, bytes] : parts) bytes = Tight(bytes);
  return parts;
}

