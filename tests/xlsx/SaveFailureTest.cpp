// A save that fails part-way (a full disk, a value the writer refuses) leaves
// nothing bound to the caller's stream: the stream may go at once, the book
// can be destroyed or saved again, and the next good save is whole.
#include <gtest/gtest.h>

#include <optional>

#include "PackageCheck.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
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
#include "XLSWriteXLSX.h"
#include "XlsxTestSupport.h"

namespace {

// Takes the first `limit` bytes written to it and then fails like a full
// disk. It notes where each write began: a failure anywhere inside one write
// is the same failure as at its start, so those offsets are every distinct
// place a save can be cut at.
class TFullDiskStream : public TMemoryStream {
public:
  explicit TFullDiskStream(int64_t limit = std::numeric_limits<int64_t>::max()) : FLimit(limit) {}
  int64_t Write(const void* buffer, int64_t count) override {
    if (count > FLimit - FWritten) throw Exception("Disk full");
    Starts.push_back(FWritten);
    FWritten += count;
    return TMemoryStream::Write(buffer, count);
  }
  int64_t Written() const { return FWritten; }
  std::vector<int64_t> Starts;

private:
  int64_t FLimit;
  int64_t FWritten = 0;
};

struct TSaveModel : TWbModel {
  TSaveModel() { Manager.CreateObjects(); }
};

std::unique_ptr<TSaveModel> ReadFixture(const std::string& name) {
  std::string bytes;
  EXPECT_EQ(UFileIO::ReadFileBytes(std::string(STROVIX_TEST_DATA) + "/fixtures/workbooks/" + name, bytes), 0) << name;
  auto m = std::make_unique<TSaveModel>();
  TPointerMemoryStream in;
  in.SetPointer(bytes.data(), static_cast<int64_t>(bytes.size()));
  m->Manager.BeforeRead();
  TXLSReadXLSX(&m->Manager).Read(in);
  m->Manager.AfterRead();
  return m;
}

void Save(TWbManager& manager, TStream& stream) { TXLSWriteXLSX(&manager, nullptr).Write(stream); }

std::string SaveBytes(TWbManager& manager) {
  TMemoryStream out;
  Save(manager, out);
  return std::string(out.View());
}

} // namespace

// The stream fails after N bytes for every N at which a write of the save
// begins; after each failure the stream is
// destroyed at once, then the same book is saved again and must give the
// same parts as a save that never failed.
TEST(XLSXSaveFailure, EveryCutLeavesTheBookSavable) {
  for (const char* name : {"xlsxwriter-features.xlsx", "libreoffice-features.xlsx"}) {
    SCOPED_TRACE(name);
    std::unique_ptr<TSaveModel> m = ReadFixture(name);
    TFullDiskStream counter;
    Save(m->Manager, counter);
    const std::string reference(counter.View());
    const std::map<std::string, std::string> parts = Unzip(reference);
    ASSERT_GT(parts.size(), 5u);
    const std::vector<int64_t> cuts = counter.Starts;
    ASSERT_GT(cuts.size(), 40u);
    for (const int64_t cut : cuts) {
      auto bad = std::make_unique<TFullDiskStream>(cut);
      const std::string error = ErrorOf([&] { Save(m->Manager, *bad); });
      bad.reset();
      ASSERT_EQ(error, "Disk full") << "cut at " << cut;
      std::string again;
      ASSERT_EQ(ErrorOf([&] { again = SaveBytes(m->Manager); }), "(no error)") << "cut at " << cut;
      ASSERT_EQ(Unzip(again), parts) << "cut at " << cut;
    }
    // What the last save wrote reads back.
    TSaveModel back;
    TPointerMemoryStream in;
    const std::string last = SaveBytes(m->Manager);
    in.SetPointer(last.data(), static_cast<int64_t>(last.size()));
    back.Manager.BeforeRead();
    TXLSReadXLSX(&back.Manager).Read(in);
    back.Manager.AfterRead();
    EXPECT_EQ(back.Manager.Worksheets().Count(), m->Manager.Worksheets().Count());
  }
}

// A book whose save failed is destroyed without saving again: nothing of the
// failed save reaches the stream, which is gone by then.
TEST(XLSXSaveFailure, BookDestroyedAfterAFailedSave) {
  std::unique_ptr<TSaveModel> probe = ReadFixture("xlsxwriter-features.xlsx");
  TFullDiskStream counter;
  Save(probe->Manager, counter);
  for (const int64_t cut : {int64_t{0}, int64_t{30}, counter.Written() / 3, counter.Written() - 1}) {
    std::unique_ptr<TSaveModel> m = ReadFixture("xlsxwriter-features.xlsx");
    auto bad = std::make_unique<TFullDiskStream>(cut);
    EXPECT_EQ(ErrorOf([&] { Save(m->Manager, *bad); }), "Disk full") << "cut at " << cut;
    const int64_t written = bad->Written();
    bad.reset();
    m.reset();
    EXPECT_LE(written, cut);
  }
}

// A value the writer refuses fails the save with its reason; the book stays
// whole: the next save fails the same way, and once the value is mended the
// save succeeds.
TEST(XLSXSaveFailure, RefusedValueFailsTheSaveCleanly) {
  TTestBook book;
  book.GetItems(0)->Cells().StoreString(0, 0, "kept", 0);
  book.GetItems(0)->Cells().CalcDimension();
  TWbDefinedName* name = book.Manager.Workbook().DefinedNames().Add("Rate", -1);
  name->SetContent("0.19");
  name->Comment = "bad \xEF\xBF\xBE comment";
  book.BeforeWrite();
  book.Manager.BeforeWrite();
  for (int attempt = 0; attempt < 2; ++attempt) {
    auto out = std::make_unique<TMemoryStream>();
    EXPECT_EQ(ErrorOf([&] { Save(book.Manager, *out); }), "Character U+FFFE is not allowed in XML");
    out.reset();
  }
  name->Comment = "good comment";
  const std::map<std::string, std::string> parts = Unzip(SaveBytes(book.Manager));
  ASSERT_TRUE(parts.count("xl/workbook.xml"));
  EXPECT_NE(parts.at("xl/workbook.xml").find("good comment"), std::string::npos);
  EXPECT_NE(parts.at("xl/sharedStrings.xml").find("kept"), std::string::npos);
}

// ---------------------------------------------------------------------------
// What a read keeps is written back as read, or left out with a warning when
// it is read: a book that loads also saves.

namespace {

const std::string MainNs = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
const std::string CoreRel = "http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties";
const std::string Core =
    "<cp:coreProperties xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
    "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:dcterms=\"http://purl.org/dc/terms/\">"
    "<dc:creator>Ann</dc:creator></cp:coreProperties>";

// A one-sheet workbook package; the workbook's extra relationships, the
// extra content types and the extra entries are the case's.
std::string Package(const std::string& workbookRels, const std::vector<std::pair<std::string, std::string>>& extra,
                    const std::string& core = Core, const std::string& types = "",
                    const std::string& workbookBody = "<sheets><sheet name=\"S1\" sheetId=\"1\" r:id=\"rId1\"/></sheets>",
                    const std::string& sheetBody = "<sheetData><row r=\"1\"><c r=\"A1\"><v>7</v></c></row></sheetData>") {
  std::vector<std::pair<std::string, std::string>> entries = {
      {"[Content_Types].xml", "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                              "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
                              "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>" +
                                  types + "</Types>"},
      {"_rels/.rels", Rels(Rel("rId1", OfficeRel + "officeDocument", "xl/workbook.xml") +
                           Rel("rId2", CoreRel, "docProps/core.xml"))},
      {"docProps/core.xml", core},
      {"xl/workbook.xml", "<workbook xmlns=\"" + MainNs + "\" xmlns:r=\"" + OfficeRel.substr(0, OfficeRel.size() - 1) +
                              "\">" + workbookBody + "</workbook>"},
      {"xl/_rels/workbook.xml.rels", Rels(Rel("rId1", OfficeRel + "worksheet", "worksheets/sheet1.xml") + workbookRels)},
      {"xl/worksheets/sheet1.xml", "<worksheet xmlns=\"" + MainNs + "\">" + sheetBody + "</worksheet>"},
  };
  for (const auto& e : extra) entries.push_back(e);
  return ZipOf(entries);
}

struct TReadResult {
  std::string ReadError, SaveError;
  std::vector<std::string> Warnings;
  std::map<std::string, std::string> Saved;
};

TReadResult ReadAndSave(const std::string& bytes) {
  TReadResult r;
  TSaveModel m;
  m.Errors.SetSaveToList(true);
  TPointerMemoryStream in;
  in.SetPointer(bytes.data(), static_cast<int64_t>(bytes.size()));
  m.Manager.BeforeRead();
  r.ReadError = ErrorOf([&] { TXLSReadXLSX(&m.Manager).Read(in); });
  m.Manager.AfterRead();
  for (const auto& msg : m.Errors.Messages()) r.Warnings.push_back(msg.Text);
  std::string saved;
  r.SaveError = ErrorOf([&] { saved = SaveBytes(m.Manager); });
  if (r.SaveError == "(no error)") r.Saved = Unzip(saved);
  return r;
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string s;
  for (const auto& l : lines) s += l + "\n";
  return s;
}

std::string EntryOf(const std::map<std::string, std::string>& parts, const std::string& name) {
  const auto it = parts.find(name);
  return it == parts.end() ? "(none)" : it->second;
}

} // namespace

// Relationships and content types of kept parts that XML cannot carry: the
// part is left out when the package is read, with a warning naming it, and
// the book saves without it; the other kept parts stay.
TEST(XLSXReadKeepsWhatCanBeWritten, UnwritableRelationshipsAreLeftOutOnReading) {
  const std::string good = Rel("rId7", "urn:good", "good.xml");
  const std::vector<std::pair<std::string, std::string>> parts = {{"xl/custom.xml", "<custom/>"},
                                                                  {"xl/good.xml", "<good/>"}};
  struct TCase {
    const char* what;
    std::string rels, types, expect;
  };
  const std::vector<TCase> cases = {
      {"type holding U+0000", Rel("rId9", std::string("urn:x\0y", 7), "custom.xml"), "",
       "W2003: Left out of the read package: \"xl/custom.xml\": its relationship holds a character XML can not carry"},
      {"type holding U+0001", Rel("rId9", "urn:x&#1;y", "custom.xml"), "",
       "W2003: Left out of the read package: \"xl/custom.xml\": its relationship holds a character XML can not carry"},
      {"id holding U+FFFF", Rel("rId9\xEF\xBF\xBF", "urn:x", "custom.xml"), "",
       "W2003: Left out of the read package: \"xl/custom.xml\": its relationship holds a character XML can not carry"},
      {"content type holding U+0002", Rel("rId9", "urn:x", "custom.xml"),
       "<Override PartName=\"/xl/custom.xml\" ContentType=\"text/x&#2;\"/>",
       "W2003: Left out of the read package: \"xl/custom.xml\": its relationship holds a character XML can not carry"},
      {"external target holding U+0003",
       Rel("rId9", "urn:x", "http://example.com/a&#3;b", " TargetMode=\"External\""), "", ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    const TReadResult r = ReadAndSave(Package(c.rels + good, parts, Core, c.types));
    EXPECT_EQ(r.ReadError, "(no error)");
    ASSERT_EQ(r.SaveError, "(no error)");
    EXPECT_EQ(EntryOf(r.Saved, "xl/good.xml"), "<good/>");
    EXPECT_EQ(r.Saved.count("xl/custom.xml"), 0u);
    const std::string rels = EntryOf(r.Saved, "xl/_rels/workbook.xml.rels");
    EXPECT_EQ(rels.find("rId9"), std::string::npos) << rels;
    EXPECT_NE(rels.find("urn:good"), std::string::npos) << rels;
    if (!c.expect.empty()) {
      EXPECT_NE(Joined(r.Warnings).find(c.expect), std::string::npos) << Joined(r.Warnings);
    }
  }
}

// The core properties are written back as read, names nobody declared
// included; a text XML cannot carry is left out with a warning.
TEST(XLSXReadKeepsWhatCanBeWritten, CorePropertiesAreWrittenBackOrLeftOutOnReading) {
  std::string undeclared = Core;
  undeclared.replace(undeclared.find("xmlns:dcterms"), 13, "mlns:dcterms");
  std::optional<TPackageCheckOff> unchecked(std::in_place); // the undeclared name goes back as it came
  TReadResult r = ReadAndSave(Package("", {}, undeclared));
  ASSERT_EQ(r.SaveError, "(no error)");
  EXPECT_NE(EntryOf(r.Saved, "docProps/core.xml").find("mlns:dcterms=\"http://purl.org/dc/terms/\""), std::string::npos);
  EXPECT_EQ(Joined(r.Warnings), "");

  unchecked.reset();
  std::string control = Core;
  control.replace(control.find("Ann"), 3, "A&#1;nn");
  r = ReadAndSave(Package("", {}, control));
  ASSERT_EQ(r.SaveError, "(no error)");
  EXPECT_NE(EntryOf(r.Saved, "docProps/core.xml").find("<dc:creator/>"), std::string::npos)
      << EntryOf(r.Saved, "docProps/core.xml");
  EXPECT_EQ(Joined(r.Warnings),
            "W2003: Left out of the read package: \"docProps/core.xml\": 1 names or values XML can not carry\n");
}

// A kept part whose bytes cannot be read (damaged in the archive, or missing
// from it) is reported when the package is read; the save leaves it and its
// relationship out, as before.
TEST(XLSXReadKeepsWhatCanBeWritten, UnreadableKeptPartIsReported) {
  std::string zip = Package(Rel("rId8", "urn:bad", "bad.xml") + Rel("rId9", "urn:gone", "gone.xml"),
                            {{"xl/bad.xml", "<bad>" + std::string(3000, 'b') + "</bad>"}});
  const size_t at = zip.find("xl/bad.xml");
  ASSERT_NE(at, std::string::npos);
  zip[at + 10 + 5] = static_cast<char>(zip[at + 10 + 5] ^ 0x55);
  const TReadResult r = ReadAndSave(zip);
  EXPECT_EQ(r.ReadError, "(no error)");
  ASSERT_EQ(r.SaveError, "(no error)");
  EXPECT_EQ(r.Saved.count("xl/bad.xml"), 0u);
  const std::string warnings = Joined(r.Warnings);
  EXPECT_NE(warnings.find("W2003: Left out of the read package: \"xl/bad.xml\": "), std::string::npos) << warnings;
  EXPECT_NE(warnings.find("W2003: Left out of the read package: \"xl/gone.xml\": Can not find file xl/gone.xml in ZIP"),
            std::string::npos)
      << warnings;
}

// Values of the workbook and its sheets that XML cannot carry (read from
// character references): the value is left out when the package is read,
// with a warning naming it, and the book saves.
TEST(XLSXReadKeepsWhatCanBeWritten, UnwritableValuesOfTheModelAreLeftOutOnReading) {
  const std::string sheets = "<sheets><sheet name=\"S1\" sheetId=\"1\" r:id=\"rId1\"/></sheets>";
  const std::string data = "<sheetData><row r=\"1\"><c r=\"A1\"><v>7</v></c></row></sheetData>";
  struct TCase {
    const char* what;
    std::string workbook, sheet, warning;
  };
  const std::vector<TCase> cases = {
      {"sheet name", "<sheets><sheet name=\"S&#1;1\" sheetId=\"1\" r:id=\"rId1\"/></sheets>", data,
       "W2003: Left out of the read package: Row 0: Value of \"name\" left out: it holds a character XML can not carry"},
      {"defined name", sheets + "<definedNames><definedName name=\"N\">S1!$A$1&#2;</definedName></definedNames>", data,
       "Value of \"definedName\" left out"},
      {"formula", sheets, "<sheetData><row r=\"1\"><c r=\"A1\"><f>1+1&#3;</f><v>2</v></c></row></sheetData>",
       "Value of \"f\" left out"},
      {"hyperlink display", sheets,
       data + "<hyperlinks><hyperlink ref=\"A1\" location=\"S1!A1\" display=\"to&#4;\"/></hyperlinks>",
       "Value of \"display\" left out"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    const TReadResult r = ReadAndSave(Package("", {}, Core, "", c.workbook, c.sheet));
    EXPECT_EQ(r.ReadError, "(no error)");
    EXPECT_EQ(r.SaveError, "(no error)");
    EXPECT_NE(Joined(r.Warnings).find(c.warning), std::string::npos) << Joined(r.Warnings);
    EXPECT_NE(EntryOf(r.Saved, "xl/worksheets/sheet1.xml"), "(none)");
  }
}
