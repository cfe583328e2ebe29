// The workbook, shared-strings and styles parts of the fixture workbooks of
// other producers, read and written back through the bindings: expat (in
// xml_compare.py) compares each rewrite with its original element by element,
// and a second pass must write the same bytes again.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "BindingRoundTrip.h"
#include "BindingTestUtil.h"

namespace fs = std::filesystem;
using namespace XpgRoundTrip;

namespace {

// Read events that keep every streamed item and write events that hand them
// back in order: the reusable item is swapped for a fresh one on reading and
// for the kept one on writing.
struct TStreamedItems {
  std::vector<std::unique_ptr<TCT_Rst>> Strings;
  std::vector<std::unique_ptr<TCT_DefinedName>> Names;
  std::size_t NextString = 0, NextName = 0;
  bool DefinedNamesWritten = false;

  void Attach(TXPGDocXLSX& doc) {
    TCT_Sst* sst = doc.GetSst();
    sst->OnReadSi = [this, sst, &doc](TCT_Rst&) {
      Strings.push_back(std::move(sst->si));
      sst->si = std::make_unique<TCT_Rst>(&doc);
    };
    sst->OnWriteSi = [this, sst](TCT_Rst&, bool& More) {
      if (NextString == Strings.size()) return;
      std::swap(sst->si, Strings[NextString++]);
      More = true;
    };
    TCT_Workbook* wb = doc.GetWorkbook();
    TCT_DefinedNames* names = wb->definedNames.get();
    names->OnReadDefinedName = [this, names, &doc](TCT_DefinedName&) {
      Names.push_back(std::move(names->definedName));
      names->definedName = std::make_unique<TCT_DefinedName>(&doc);
    };
    wb->OnWriteDefinedNames = [this](TCT_DefinedNames&, bool& More) {
      More = !Names.empty() && !DefinedNamesWritten;
      DefinedNamesWritten = true;
    };
    names->OnWriteDefinedName = [this, names](TCT_DefinedName&, bool& More) {
      if (NextName == Names.size()) return;
      std::swap(names->definedName, Names[NextName++]);
      More = true;
    };
  }
};

struct TPartResult {
  std::string Written;
  XpgRoundTrip::TUnknownNames Unknown;
};

// Reads a part into a fresh document and writes its root back, with the
// namespace declarations as read (the root's other attributes are its own).
TPartResult RoundTrip(const std::string& xml, const std::string& part) {
  TPartResult r;
  TXPGDocXLSX doc;
  r.Unknown.Attach(doc);
  TStreamedItems items;
  items.Attach(doc);
  TXbBufferStream in(xml);
  doc.LoadFromStream(in);
  XpgRoundTrip::KeepNamespaceDeclarations(doc);
  TXbMemoryStream out;
  if (part == "xl/workbook.xml") doc.SaveToStream<TCT_Workbook>(out);
  else if (part == "xl/sharedStrings.xml") doc.SaveToStream<TCT_Sst>(out);
  else doc.SaveToStream<TCT_Stylesheet>(out);
  r.Written = out.Data();
  return r;
}

} // namespace

TEST(BindingRoundTrip, FixturePartsSurviveReadAndWrite) {
  std::string why;
  if (!PythonAvailable(why)) {
    if (std::getenv("STROVIX_REQUIRE_SERVICES")) FAIL() << why;
    GTEST_SKIP() << why;
  }
  const fs::path dir = MakeTestDir("binding_round_trip");
  const std::vector<fs::path> books = FixtureBooks();
  ASSERT_GE(books.size(), 5u);

  int compared = 0;
  std::vector<std::string> allUnknown;
  for (const fs::path& book : books) {
    for (const std::string part : {"xl/workbook.xml", "xl/sharedStrings.xml", "xl/styles.xml"}) {
      SCOPED_TRACE(book.filename().string() + " " + part);
      bool found = false;
      const std::string xml = ReadEntry(book.string(), part, found);
      if (!found) continue;
      const TPartResult first = RoundTrip(xml, part);
      // The rewrite reads back to the same bytes, and reports nothing.
      const TPartResult second = RoundTrip(first.Written, part);
      EXPECT_EQ(second.Written, first.Written);
      EXPECT_TRUE(second.Unknown.Empty());

      for (const auto& n : first.Unknown.Elements) allUnknown.push_back(n);
      ExpectSameElements(dir, book.stem().string() + "_" + fs::path(part).stem().string(), xml, first.Written,
                         first.Unknown);
      ++compared;
    }
  }
  // Every fixture has a workbook and a styles part; two have shared strings.
  EXPECT_GE(compared, 2 * static_cast<int>(books.size()) + 2);
  // The gnumeric border sides start and end are not in the binding's border.
  EXPECT_NE(std::find(allUnknown.begin(), allUnknown.end(), "start"), allUnknown.end());
}

TEST(BindingRoundTrip, TheComparisonNoticesLostOrChangedContent) {
  std::string why;
  if (!PythonAvailable(why)) {
    if (std::getenv("STROVIX_REQUIRE_SERVICES")) FAIL() << why;
    GTEST_SKIP() << why;
  }
  const fs::path dir = MakeTestDir("binding_compare");
  const std::string orig =
      "<styleSheet xmlns=\"urn:x\"><fonts count=\"1\"><font><b/><sz val=\"11\"/><color rgb=\"FFFFFFFF\"/>"
      "</font></fonts><cellXfs count=\"1\"><xf numFmtId=\"0\" applyFont=\"true\"/></cellXfs></styleSheet>";
  WriteFile(dir / "orig.xml", orig);
  WriteFile(dir / "none", "");
  const struct {
    const char* what;
    const char* written;
    int expected;
  } cases[] = {
      {"equivalent",
       "<styleSheet><fonts count=\"1\"><font><color rgb=\"ffffffff\"/><sz val=\"11.0\"/><b val=\"1\"/></font>"
       "</fonts><cellXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" applyFont=\"1\"/></cellXfs></styleSheet>",
       0},
      {"white lost",
       "<styleSheet><fonts count=\"1\"><font><b/><sz val=\"11\"/></font></fonts><cellXfs count=\"1\"><xf "
       "numFmtId=\"0\" applyFont=\"1\"/></cellXfs></styleSheet>",
       1},
      {"bold turned off",
       "<styleSheet><fonts count=\"1\"><font><b val=\"0\"/><sz val=\"11\"/><color rgb=\"FFFFFFFF\"/></font>"
       "</fonts><cellXfs count=\"1\"><xf numFmtId=\"0\" applyFont=\"1\"/></cellXfs></styleSheet>",
       1},
      {"bold lost",
       "<styleSheet><fonts count=\"1\"><font><sz val=\"11\"/><color rgb=\"FFFFFFFF\"/></font></fonts><cellXfs "
       "count=\"1\"><xf numFmtId=\"0\" applyFont=\"1\"/></cellXfs></styleSheet>",
       1},
      {"flag lost",
       "<styleSheet><fonts count=\"1\"><font><b/><sz val=\"11\"/><color rgb=\"FFFFFFFF\"/></font></fonts>"
       "<cellXfs count=\"1\"><xf numFmtId=\"0\"/></cellXfs></styleSheet>",
       1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(dir / "out.xml", c.written);
    WriteFile(dir / "orig.xml", orig);
    const int status = Compare(dir / "orig.xml", dir / "out.xml", dir / "none", dir / "report");
    EXPECT_EQ(status != 0, c.expected != 0) << ReadFile(dir / "report");
  }
  // An explicit false that does not come back.
  WriteFile(dir / "orig.xml", "<styleSheet><fonts count=\"1\"><font><i val=\"0\"/><sz val=\"9\"/></font></fonts></styleSheet>");
  WriteFile(dir / "out.xml", "<styleSheet><fonts count=\"1\"><font><sz val=\"9\"/></font></fonts></styleSheet>");
  EXPECT_NE(Compare(dir / "orig.xml", dir / "out.xml", dir / "none", dir / "report"), 0);
}

TEST(BindingRoundTrip, DamagedPartsRaiseOrReadButNeverBreakTheReader) {
  // Every fixture part cut short at many places and with elements shuffled:
  // the reader may refuse the text with an error, the binding must not fail
  // in any other way (the sanitizers watch), and what it read must write.
  const fs::path fixtures = fs::path(STROVIX_TEST_DATA) / "fixtures" / "workbooks";
  std::mt19937 rng(15);
  int parsed = 0, refused = 0;
  for (const auto& e : fs::directory_iterator(fixtures)) {
    if (e.path().extension() != ".xlsx") continue;
    for (const std::string part : {"xl/workbook.xml", "xl/sharedStrings.xml", "xl/styles.xml"}) {
      bool found = false;
      const std::string xml = ReadEntry(e.path().string(), part, found);
      if (!found) continue;
      std::vector<std::string> variants;
      for (std::size_t cut = 0; cut < xml.size(); cut += 1 + xml.size() / 40) variants.push_back(xml.substr(0, cut));
      for (int i = 0; i < 20; ++i) {
        // Swap two tags, which nests or closes elements where they do not belong.
        std::string v = xml;
        const std::size_t a = v.find('<', std::uniform_int_distribution<std::size_t>(0, v.size() - 1)(rng));
        const std::size_t b = v.find('<', std::uniform_int_distribution<std::size_t>(0, v.size() - 1)(rng));
        if (a == std::string::npos || b == std::string::npos || a == b) continue;
        const std::size_t ae = v.find('>', a), be = v.find('>', b);
        std::string ta = v.substr(a, ae - a + 1), tb = v.substr(b, be - b + 1);
        if (a < b) {
          v.replace(b, tb.size(), ta);
          v.replace(a, ta.size(), tb);
        } else {
          v.replace(a, ta.size(), tb);
          v.replace(b, tb.size(), ta);
        }
        variants.push_back(v);
      }
      for (const std::string& v : variants) {
        try {
          const TPartResult r = RoundTrip(v, part);
          EXPECT_FALSE(r.Written.empty());
          ++parsed;
        } catch (const std::exception&) {
          ++refused;
        }
      }
    }
  }
  EXPECT_GT(parsed, 0);
  EXPECT_GT(refused, 0);
}
