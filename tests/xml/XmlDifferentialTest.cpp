// The reader against an independent parser: Python's expat reports the events
// of the same documents (generated ones, the corpus in tests/data/xml and the
// parts of the fixture workbooks of other producers), and the reader must agree with it
// whatever pieces the stream hands out.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "XmlTestUtil.h"

namespace fs = std::filesystem;

namespace {

// Builds random documents that are meant to be well-formed, since one that expat rejects fails the
// whole suite. The seed repeats the same documents with the same standard library; another
// library's uniform_int_distribution may draw differently.
class TDocGenerator {
public:
  explicit TDocGenerator(unsigned seed) : FRng(seed) {}

  std::string Document() {
    std::string d;
    if (Chance(2)) d += "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
    if (Chance(4)) d += "<!--" + CommentText() + "-->";
    if (Chance(5)) d += "<?prolog-pi some data?>\n";
    Element(d, 0);
    if (Chance(3)) d += "\n";
    if (Chance(5)) d += "<!-- after -->\n";
    return d;
  }

private:
  // True once in oneIn draws on average. Each draw advances the shared generator, so adding,
  // removing or reordering a call changes everything generated after it.
  bool Chance(int oneIn) { return Pick(oneIn) == 0; }
  std::size_t Pick(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(FRng); }
  template <typename T, std::size_t N>
  const T& From(const T (&items)[N]) {
    return items[Pick(N)];
  }

  std::string Name() {
    static const char* names[] = {"a", "c", "v", "t", "si", "row", "x:c", "x:row", "worksheet", "sheetData",
                                  "n1", "_u", "a.b", "long-element-name", "\xC3\xA9l\xC3\xA9ment", "r:is"};
    return From(names);
  }

  // Raw quotes, tabs and line breaks are kept for text. In an attribute a raw quote could end the
  // value early, and a parser turns line breaks and tabs into blanks there.
  std::string Piece(bool inAttribute) {
    static const char* common[] = {"plain", " ", "&amp;", "&lt;", "&gt;", "&quot;", "&apos;", "&#65;", "&#x1F600;",
                                   "&#233;", "\xC3\xA9", "\xE6\x97\xA5\xE6\x9C\xAC", ">", "]", "=", "/", "?", "!",
                                   "0.125", "A1:B2", "&#x41;&#x42;"};
    static const char* textOnly[] = {"\n", "\t", "'", "\"", "  \n  "};
    if (!inAttribute && Chance(5)) return From(textOnly);
    return From(common);
  }

  std::string Content(bool inAttribute, std::size_t maxPieces) {
    std::string s;
    const std::size_t n = Pick(maxPieces + 1);
    for (std::size_t i = 0; i < n; ++i) s += Piece(inAttribute);
    return s;
  }

  std::string CommentText() {
    // None of these holds two hyphens in a row or ends in one, which XML forbids within a comment.
    static const char* texts[] = {" note ", "", "a - b", " <tag> & ", "\xC3\xA9"};
    return From(texts);
  }

  void Attributes(std::string& d) {
    static const char* names[] = {"r", "s", "t", "ref", "r:id", "xml:space", "val", "x:y", "spans", "\xC3\xA9"};
    std::vector<std::string> used;
    const std::size_t n = Pick(4);
    for (std::size_t i = 0; i < n; ++i) {
      std::string name = From(names);
      // A repeated attribute name would make the document ill-formed, so a second draw of the same
      // name is dropped and the tag ends up with fewer than n attributes.
      bool dup = false;
      for (const std::string& u : used) dup = dup || u == name;
      if (dup) continue;
      used.push_back(name);
      d += Chance(4) ? "\n  " : " ";
      const bool apostrophes = Chance(3);
      d += name + "=" + (apostrophes ? "'" : "\"");
      std::string v = Content(true, 4);
      // Adds the quote that is not the delimiter, the one kind that may stand unescaped: a value
      // in apostrophes gets a double quote, and the other way round.
      if (Chance(3)) v += apostrophes ? "\"" : "'";
      d += v + (apostrophes ? "'" : "\"");
    }
  }

  void Element(std::string& d, int depth) {
    const std::string name = Name();
    d += "<" + name;
    Attributes(d);
    // Bounds the recursion: the root has depth 0, and an element at depth 5 is always written
    // empty.
    if (depth > 4 || Chance(4)) {
      d += Chance(2) ? "/>" : " />";
      return;
    }
    d += ">";
    d += Content(false, 4);
    // Now and then a run of up to 1999 letters, so that one text stretches over many of the
    // smaller pieces in CheckChunkings.
    if (Chance(15)) d += std::string(Pick(2000), 'L');
    const std::size_t children = depth == 0 ? 3 + Pick(4) : Pick(4);
    for (std::size_t i = 0; i < children; ++i) {
      if (Chance(6)) d += "<!--" + CommentText() + "-->";
      if (Chance(12)) d += "<?pi-" + std::to_string(i) + " x=\"1\"?>";
      Element(d, depth + 1);
      d += Content(false, 2); // text after a child: not reported
    }
    d += Chance(6) ? "</" + name + " >" : "</" + name + ">";
  }

  std::mt19937 FRng;
};

struct TDocCase {
  std::string Name;
  std::string Xml;
  std::string Expected;
  bool EveryBoundary;
};

} // namespace

class XmlDifferential : public ::testing::Test {
protected:
  // Runs once for all tests of the suite. Problems are only stored in Skip and Error, and SetUp
  // reports them before each test. The generated and corpus documents are put in one directory,
  // the script adds its results there, and the directory is then read back into Cases.
  static void SetUpTestSuite() {
    if (std::system("/usr/bin/python3 -c 'import xml.parsers.expat' >/dev/null 2>&1") != 0) {
      Skip = "Python 3 with expat is not available";
      return;
    }
    const std::string dir = MakeTestDir("xml_differential");
    TDocGenerator gen(20240611);
    std::vector<std::string> generated;
    for (int i = 0; i < 150; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "gen%03d.xml", i);
      std::ofstream(fs::path(dir) / name, std::ios::binary) << gen.Document();
    }
    // The prefix keeps corpus files apart from the generated ones and is what the tests later
    // select by.
    for (const auto& e : fs::directory_iterator(fs::path(STROVIX_TEST_DATA) / "xml"))
      if (e.path().extension() == ".xml") fs::copy_file(e.path(), fs::path(dir) / ("corpus_" + e.path().filename().string()));
    std::string books;
    const fs::path fixtures = fs::path(STROVIX_TEST_DATA) / "fixtures" / "workbooks";
    for (const auto& e : fs::directory_iterator(fixtures))
      if (e.path().extension() == ".xlsx") books += " '" + e.path().string() + "'";
    const std::string cmd = "/usr/bin/python3 '" XML_TEST_DIR "/expat_events.py' '" + dir + "'" + books;
    if (std::system(cmd.c_str()) != 0) {
      Error = "the reference script failed: " + cmd;
      return;
    }
    for (const auto& e : fs::directory_iterator(dir)) {
      if (e.path().extension() != ".xml") continue;
      TDocCase c;
      c.Name = e.path().filename().string();
      c.Xml = ReadWholeFile(e.path());
      // Rejected documents are gathered instead of stopping at the first, so the failure message
      // names them all.
      if (fs::exists(e.path().string() + ".error")) {
        Error += c.Name + " is not well-formed: " + ReadWholeFile(e.path().string() + ".error") + "\n";
        continue;
      }
      c.Expected = ReadWholeFile(e.path().string() + ".events");
      // Every cut point for a third of the generated documents and the corpus.
      c.EveryBoundary = c.Name.rfind("gen00", 0) == 0 || c.Name.rfind("gen01", 0) == 0 ||
                        c.Name.rfind("gen02", 0) == 0 || c.Name.rfind("corpus_", 0) == 0;
      Cases.push_back(std::move(c));
    }
  }

  void SetUp() override {
    if (!Skip.empty()) SKIP_OR_FAIL(Skip);
    ASSERT_TRUE(Error.empty()) << Error;
    // The generator alone supplies 150 documents, so a smaller number means that files were lost
    // and the loops over Cases would pass on too little.
    ASSERT_GE(Cases.size(), 150u);
  }

  static std::string Skip, Error;
  static std::vector<TDocCase> Cases;
};

std::string XmlDifferential::Skip;
std::string XmlDifferential::Error;
std::vector<TDocCase> XmlDifferential::Cases;

TEST_F(XmlDifferential, WholeDocumentsAgreeWithExpat) {
  int fixtureParts = 0;
  for (const TDocCase& c : Cases) {
    EXPECT_EQ(DumpOf(c.Xml), c.Expected) << c.Name;
    fixtureParts += c.Name.find("__") != std::string::npos;
  }
  std::cout << "[ compared ] " << Cases.size() << " documents, " << fixtureParts << " of them workbook parts\n";
}

namespace {
// An ASSERT here leaves only this function, so the callers go on to the next document after a
// failure.
void CheckChunkings(const TDocCase& c) {
  const std::size_t n = c.Xml.size();
  // Pieces of a fixed size, small and odd.
  for (std::size_t step : {1u, 2u, 7u, 61u, 4093u}) {
    // Pieces of one or two bytes would mean more than 32768 of them for a document of this size.
    if (step <= 2 && n > 65536) continue;
    ASSERT_EQ(DumpChunked(c.Xml, step, step), c.Expected) << c.Name << " in pieces of " << step;
  }
  // One cut, the rest at once: at every byte for the smaller generated
  // documents and the corpus, at places spread over the others.
  if (c.EveryBoundary && n <= 8192) {
    // Reaches the cuts that fall within a tag name, an entity or a multi-byte character, such as
    // between the two bytes of an accented letter.
    for (std::size_t cut = 1; cut < n; ++cut) ASSERT_EQ(DumpChunked(c.Xml, cut, n), c.Expected) << c.Name << " cut at " << cut;
    return;
  }
  const std::size_t cuts = n > 1000000 ? 8 : 40;
  for (std::size_t k = 1; k <= cuts; ++k) {
    // The cuts are spread evenly, and adding k shifts each by one more byte. With n = 4100 and 40
    // cuts they fall at 101, 202 and so on up to 4040.
    const std::size_t cut = n * k / (cuts + 1) + k;
    ASSERT_EQ(DumpChunked(c.Xml, cut, n), c.Expected) << c.Name << " cut at " << cut;
  }
}
} // namespace

TEST_F(XmlDifferential, GeneratedDocumentsInAnyChunks) {
  for (const TDocCase& c : Cases)
    if (c.Name.rfind("gen", 0) == 0) CheckChunkings(c);
}

TEST_F(XmlDifferential, CorpusInAnyChunks) {
  for (const TDocCase& c : Cases)
    if (c.Name.rfind("corpus_", 0) == 0) CheckChunkings(c);
}

// Workbook parts are told by the double underscore in their names, the same mark that
// WholeDocumentsAgreeWithExpat counts.
TEST_F(XmlDifferential, WorkbookPartsInAnyChunks) {
  for (const TDocCase& c : Cases)
    if (c.Name.find("__") != std::string::npos) CheckChunkings(c);
}
