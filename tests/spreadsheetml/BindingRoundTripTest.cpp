// The workbook, shared-strings and styles parts of the fixture workbooks of
// other producers, read and written back through the bindings: expat (in
// xml_compare.py) compares each rewrite with its original element by element,
// and a second pass must write the same bytes again.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "BindingRoundTrip.h"
#include "BindingTestUtil.h"

namespace fs = std::filesystem;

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
  using namespace XpgRoundTrip;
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
