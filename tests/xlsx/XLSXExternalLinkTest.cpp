// Links to other workbooks, DDE and OLE sources, and data connections: read
// into the model, written back as their own parts with the workbook's
// external references, and read again as the same. The workbooks come from
// tests/data/xlsx/make_real_shapes.py and tests/data/fixtures.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "../workbook/WorkbookFixture.h"
#include "UFileIO.h"
#include "WbFileData.h"
#include "XLSReadXLSX.h"
#include "XLSWriteXLSX.h"
#include "XlsxTestSupport.h"

namespace {

// The path is relative to the test data folder, so callers name the subfolder too. A failed read
// is recorded with EXPECT, since ASSERT cannot be used in a function that returns a value; the
// caller then goes on with whatever bytes holds.
std::string DataFileBytes(const std::string& path) {
  std::string bytes;
  EXPECT_EQ(UFileIO::ReadFileBytes(std::string(STROVIX_TEST_DATA) + "/" + path, bytes), 0) << path;
  return bytes;
}

// Reads into a throwaway book and turns the outcome into text, so a test can compare the whole
// message. A read that succeeds gives "(no error)", which then shows up as a plain mismatch. An
// exception not derived from std::exception passes through to the caller.
std::string ErrorOfRead(const std::string& bytes) {
  TTestBook book;
  try {
    ReadXlsx(book, bytes);
  } catch (const std::exception& e) {
    return e.what();
  }
  return "(no error)";
}

// The prefix keeps the types apart: the text "1" becomes "s:1" and the number 1 becomes "n:1", so
// a value that changes its type on the way cannot compare as equal.
std::string ValueText(const TXLSExternalValue& v) {
  switch (v.Type) {
  case xevNil: return "nil";
  case xevBoolean: return v.Boolean ? "b:true" : "b:false";
  case xevNumber: {
    std::ostringstream s;
    // Seventeen significant digits tell any two doubles apart. With the stream's default of six,
    // 1.0000000000000002 would print as 1 and a lost last bit would go unseen; the price of it is
    // that 0.1 prints as 0.10000000000000001.
    s.precision(17);
    s << "n:" << v.Number;
    return s.str();
  }
  // Code and text are both shown because the code alone may not identify the error: the fixture's
  // #SPILL! is held with code 0 and only its text names it.
  case xevError: return "e:" + std::to_string(v.Error) + ":" + v.Text;
  case xevText: return "s:" + v.Text;
  default: return "none";
  }
}

// Everything the model holds of the links, one line per item.
std::string LinksOf(TWbManager& m) {
  std::ostringstream out;
  for (int i = 0; i < m.ExternalLinks().Count(); ++i) {
    const TXLSExternalLink& link = *m.ExternalLinks().GetItems(i);
    out << "link " << i + 1 << "\n";
    // The three kinds are tested independently, not as alternatives. A link that held two of them
    // would print both, and one that held none would leave only its "link" line, so either slip
    // changes the result.
    if (const TXLSExternalBook* b = link.Book.get()) {
      out << "book " << b->FileName << "\n";
      for (const std::string& s : b->SheetNames) out << "sheet " << s << "\n";
      for (const TXLSExternalName& n : b->DefinedNames) out << "name " << n.Name << " " << n.RefersTo << " " << n.SheetId << "\n";
      for (const TXLSExternalSheetData& d : b->SheetDataSet) {
        out << "data " << d.SheetId << (d.RefreshError ? " refreshError" : "") << "\n";
        for (const TXLSExternalRow& r : d.Rows) {
          out << " row " << r.Row << "\n";
          // Each cell prints its own row beside the row line above it, so a disagreement between
          // the two shows. Columns count from 0 and rows from 1: "cell 1,3" is the second column
          // of row 3.
          for (const TXLSExternalCell& c : r.Cells)
            out << "  cell " << c.Col << "," << c.Row << " vm" << c.Vm << " " << ValueText(c.Value) << "\n";
        }
      }
    }
    if (const TXLSDdeLink* d = link.Dde.get()) {
      out << "dde " << d->Service << " " << d->Topic << "\n";
      for (const TXLSDdeItem& item : d->Items) {
        out << " item " << item.Name << " ole" << item.Ole << " advise" << item.Advise << " pic" << item.PreferPic;
        // The size is printed only when the item has a value table, which keeps an item without
        // one distinct from an item whose table is empty. A 1x3 table is followed by three values.
        if (item.HasValues) out << " values " << item.Rows << "x" << item.Cols;
        for (const TXLSExternalValue& v : item.Values) out << " " << ValueText(v);
        out << "\n";
      }
    }
    if (const TXLSOleLink* o = link.Ole.get()) {
      out << "ole " << o->Target << " " << o->ProgId << "\n";
      for (const TXLSOleItem& item : o->Items)
        out << " item " << item.Name << " icon" << item.Icon << " advise" << item.Advise << " pic" << item.PreferPic << "\n";
    }
  }
  return out.str();
}

// Returns the first capture group of each match, in text order, so the pattern needs a group even
// where only the number of matches matters. The regex is a named local because the iterators point
// to it while they run.
std::vector<std::string> AllMatches(const std::string& text, const std::string& pattern) {
  std::vector<std::string> found;
  const std::regex re(pattern);
  for (auto it = std::sregex_iterator(text.begin(), text.end(), re); it != std::sregex_iterator(); ++it)
    found.push_back((*it)[1].str());
  return found;
}

} // namespace

TEST(XLSXExternalLinks, EveryKindOfLinkIsReadIntoTheModel) {
  TTestBook book;
  ReadXlsx(book, DataFileBytes("xlsx/external-links.xlsx"));
  // One comparison of the full dump also catches extra items. Row 2 does not appear since only
  // stored rows are listed, and the second sheet's data has its refresh error but no rows.
  EXPECT_EQ(LinksOf(book.Manager),
            "link 1\n"
            "book prices.xlsx\n"
            "sheet Prices\nsheet Stock & Co\n"
            "name Rate =Prices!$B$2 -1\n"
            "name Local ='Stock & Co'!$A$1 1\n"
            "data 0\n"
            " row 1\n"
            "  cell 0,1 vm0 s:Bolt\n"
            "  cell 1,1 vm0 n:0.10000000000000001\n"
            " row 3\n"
            "  cell 0,3 vm0 b:true\n"
            "  cell 1,3 vm0 e:2:#DIV/0!\n"
            "  cell 2,3 vm0 e:0:#SPILL!\n"
            "  cell 3,3 vm0 none\n"
            "  cell 4,3 vm1 n:1.0000000000000002\n"
            "data 1 refreshError\n"
            "link 2\n"
            "ole file:///C:/Docs/chart%20data.xlsx Excel.Sheet.12\n"
            " item Sheet1!R1C1:R2C2 icon0 advise1 pic1\n"
            " item ' icon1 advise0 pic0\n");
  // A value element without a type is a number; "nil" has none.
  TTestBook dde;
  ReadXlsx(dde, DataFileBytes("xlsx/dde-link.xlsx"));
  EXPECT_EQ(LinksOf(dde.Manager),
            "link 1\n"
            "dde Excel C:\\Data\\feed.xls\n"
            " item 0 ole0 advise1 pic0\n"
            " item R1C1:R1C3 ole0 advise0 pic0 values 1x3 n:7.5 s:abc nil\n");
}

// Read, written and read again: the same links in the same order, each in
// one part named by the workbook's external references, nothing of them kept
// a second time from the read package.
TEST(XLSXExternalLinks, LinksAreWrittenBackAsTheirOwnPartsAndReadAgainAsTheSame) {
  // An empty target list means that no external path relationship may turn up at all, as for the
  // DDE link, whose source is held as service and topic.
  const struct {
    const char* Fixture;
    std::vector<std::string> Targets; // of the external-link parts' relationships, in order
  } cases[] = {
      {"xlsx/external-links.xlsx", {"prices.xlsx", "file:///C:/Docs/chart%20data.xlsx"}},
      {"xlsx/dde-link.xlsx", {}},
      {"fixtures/workbooks/libreoffice-external-link.xlsx", {"other.xlsx"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Fixture);
    TTestBook book;
    ReadXlsx(book, DataFileBytes(c.Fixture));
    // Taken before the write, so the later comparison is with what was read, whatever the writer
    // does to the model.
    const std::string links = LinksOf(book.Manager);
    const int count = book.Manager.ExternalLinks().Count();
    // Without this, a reader that found no links would pass, with empty text compared to empty
    // text.
    ASSERT_GT(count, 0);
    const std::string copy = WriteXlsx(book);
    const auto parts = Unzip(copy);
    const std::string& workbook = parts.at("xl/workbook.xml");
    const std::string& rels = parts.at("xl/_rels/workbook.xml.rels");

    // The references in order, each leading to its own link part.
    const std::vector<std::string> ids = AllMatches(workbook, "<externalReference r:id=\"([^\"]+)\"");
    // Fatal on a mismatch, because the part numbers checked below are derived from the positions
    // in this list.
    ASSERT_EQ(ids.size(), static_cast<std::size_t>(count)) << workbook;
    std::vector<std::string> targets;
    for (std::size_t i = 0; i < ids.size(); ++i) {
      const std::string part = "externalLinks/externalLink" + std::to_string(i + 1) + ".xml";
      // Parts are numbered by the order of the references: the first, at index 0, must lead to
      // externalLink1.xml. The text searched for also fixes the order in which the writer puts the
      // attributes.
      EXPECT_NE(rels.find("Target=\"" + part + "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                          "relationships/externalLink\" Id=\"" + ids[i] + "\""),
                std::string::npos)
          << rels;
      ASSERT_EQ(parts.count("xl/" + part), 1u);
      const std::string partRels = "xl/externalLinks/_rels/externalLink" + std::to_string(i + 1) + ".xml.rels";
      // A link part may have no relationships of its own, so a missing one is not a failure here.
      // If a needed one is lost, its target is missing from the list compared after the loop.
      if (parts.count(partRels))
        for (const std::string& t : AllMatches(parts.at(partRels), "TargetMode=\"External\" Target=\"([^\"]+)\" Type=\"[^\"]+/externalLinkPath\""))
          targets.push_back(t);
    }
    EXPECT_EQ(targets, c.Targets);
    // Written once: no other part under externalLinks, one override each.
    int linkParts = 0;
    // Calling rfind with position 0 tests for a prefix. The relationship parts lie under
    // externalLinks/_rels/ and do not match, while a leftover such as externalLink3.xml beside two
    // links would be counted.
    for (const auto& [name, bytes] : parts)
      if (name.rfind("xl/externalLinks/externalLink", 0) == 0) ++linkParts;
    EXPECT_EQ(linkParts, count);
    EXPECT_EQ(AllMatches(parts.at("[Content_Types].xml"), "(externalLink\\+xml)").size(), static_cast<std::size_t>(count));

    TTestBook again;
    ReadXlsx(again, copy);
    EXPECT_EQ(LinksOf(again.Manager), links);
    // Stable from the first write on.
    EXPECT_EQ(Unzip(WriteXlsx(again)).at("xl/externalLinks/externalLink1.xml"), parts.at("xl/externalLinks/externalLink1.xml"));
  }
}

// A cached value that is no finite number (an XLS file may hold one) goes
// into the link part as the error such a result shows, which reads back.
TEST(XLSXExternalLinks, CachedNumbersThatAreNotFiniteAreWrittenAsAnError) {
  TTestBook book;
  ReadXlsx(book, DataFileBytes("xlsx/external-links.xlsx"));
  ASSERT_GT(book.Manager.ExternalLinks().Count(), 0);
  // The first link of this fixture is the one to prices.xlsx, so it has a Book to change. The
  // model is edited directly because the values needed here are put in as doubles, not taken from
  // the file.
  TXLSExternalBook& linked = *book.Manager.ExternalLinks().GetItems(0)->Book;
  ASSERT_FALSE(linked.SheetDataSet.empty());
  ASSERT_FALSE(linked.SheetDataSet[0].Rows.empty());
  TXLSExternalRow& row = linked.SheetDataSet[0].Rows[0];
  const double values[] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                           -std::numeric_limits<double>::infinity(), 2.5};
  // The new cells go after the last stored one, which keeps the columns ascending and free of
  // duplicates. Row 1 of the fixture ends at column 1, so the four values take columns 2 to 5.
  int col = row.Cells.empty() ? 0 : row.Cells.back().Col + 1;
  for (const double v : values) {
    // The reference is used only within this pass, since the next emplace_back may move the cells.
    TXLSExternalCell& cell = row.Cells.emplace_back();
    cell.Col = col++;
    cell.Row = row.Row;
    cell.Value.Type = xevNumber;
    cell.Value.Number = v;
  }
  const std::string copy = WriteXlsx(book);
  TTestBook again;
  ReadXlsx(again, copy);
  const TXLSExternalRow& read = again.Manager.ExternalLinks().GetItems(0)->Book->SheetDataSet[0].Rows[0];
  // The loop below starts at size() - 4, which is unsigned and would wrap to a huge index if fewer
  // than four cells came back.
  ASSERT_GE(read.Cells.size(), 4u);
  std::vector<std::string> seen;
  for (std::size_t i = read.Cells.size() - 4; i < read.Cells.size(); ++i) seen.push_back(ValueText(read.Cells[i].Value));
  const std::string num = "e:" + std::to_string(errNum) + ":#NUM!";
  // The finite 2.5 is the control: it must stay a number while the three before it become #NUM!.
  EXPECT_EQ(seen, (std::vector<std::string>{num, num, num, "n:2.5"}));
}

TEST(XLSXExternalLinks, BrokenLinkPartsEndTheReadWithAClearError) {
  const std::string good = DataFileBytes("xlsx/external-links.xlsx");
  std::vector<std::string> order;
  const std::map<std::string, std::string> parts = Unzip(good, &order);
  // Rebuilds the good package with the first occurrence of one text replaced in one part. The
  // entries follow the order noted by Unzip, not the map's sorted one, so the replaced text is the
  // only intended difference.
  auto changed = [&](const std::string& name, const std::string& from, const std::string& to) {
    std::vector<std::pair<std::string, std::string>> entries;
    for (const std::string& n : order) {
      std::string bytes = parts.at(n);
      if (n == name) {
        const std::size_t at = bytes.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        // replace throws when given npos, so a text that is not found is reported above and the
        // part stays unchanged.
        if (at != std::string::npos) bytes.replace(at, from.size(), to);
      }
      entries.emplace_back(n, bytes);
    }
    return ZipOf(entries);
  };
  const struct {
    std::string Part, From, To, Error;
  } cases[] = {
      // A reference whose relationship is missing.
      {"xl/workbook.xml", "<externalReference r:id=\"rId5\"/>", "<externalReference r:id=\"rId99\"/>",
       "Can not find ExternalLink in OPC"},
      // A cached Boolean that is none.
      {"xl/externalLinks/externalLink1.xml", "t=\"b\"><v>1</v>", "t=\"b\"><v>maybe</v>",
       "Invalid boolean value \"maybe\""},
  };
  for (const auto& c : cases) EXPECT_EQ(ErrorOfRead(changed(c.Part, c.From, c.To)), c.Error) << c.From;
}

// The connections part is the model's: written once, as read, under the
// workbook; the query table that uses it stays with its sheet.
TEST(XLSXDataConnections, ConnectionsAreWrittenBackOnceAsRead) {
  TTestBook book;
  ReadXlsx(book, DataFileBytes("xlsx/data-connection.xlsx"));
  ASSERT_FALSE(book.Manager.Workbook().Connections.IsEmpty());
  const std::string copy = WriteXlsx(book);
  std::vector<std::string> order;
  const auto parts = Unzip(copy, &order);
  ASSERT_EQ(parts.count("xl/connections.xml"), 1u);
  const std::string& connections = parts.at("xl/connections.xml");
  // These pieces are compared as written, down to the blank before the closing bracket, so a
  // change in the writer's attribute order or spacing fails here too.
  for (const char* text : {"<connection id=\"1\" keepAlive=\"1\" name=\"Orders\" type=\"1\" refreshedVersion=\"6\" "
                           "background=\"1\" saveData=\"1\" >",
                           "<dbPr connection=\"DSN=Sales;UID=report;\" command=\"SELECT ID, TOTAL FROM ORDERS\" "
                           "commandType=\"2\" />"})
    EXPECT_NE(connections.find(text), std::string::npos) << connections;
  EXPECT_EQ(AllMatches(parts.at("xl/_rels/workbook.xml.rels"), "relationships/(connections)\"").size(), 1u);
  EXPECT_EQ(AllMatches(parts.at("[Content_Types].xml"), "(connections\\+xml)").size(), 1u);
  EXPECT_EQ(parts.count("xl/queryTables/queryTable1.xml"), 1u);
  // Stored before the workbook part, after the shared strings.
  const auto at = [&](const std::string& name) { return std::find(order.begin(), order.end(), name) - order.begin(); };
  EXPECT_LT(at("xl/connections.xml"), at("xl/workbook.xml"));

  TTestBook again;
  ReadXlsx(again, copy);
  // The second write must match the first byte for byte, so nothing is added or lost with each
  // round.
  EXPECT_EQ(Unzip(WriteXlsx(again)).at("xl/connections.xml"), connections);
  // A new workbook has none.
  TTestBook fresh;
  EXPECT_EQ(Unzip(WriteXlsx(fresh)).count("xl/connections.xml"), 0u);
}

// The iteration delta of a read workbook survives; a new workbook's
// calculation properties stay without one.
TEST(XLSXCalcPr, IterationDeltaIsWrittenWhenItIsNotTheDefault) {
  TTestBook read;
  ReadXlsx(read, DataFileBytes("xlsx/external-links.xlsx"));
  // The file's 0.0001 must be written back, so the default that lets the attribute be left out has
  // to be a different value.
  EXPECT_EQ(read.Manager.Workbook().CalcPr.IterateDelta, 0.0001);
  EXPECT_NE(Unzip(WriteXlsx(read)).at("xl/workbook.xml").find("iterateDelta=\"0.0001\""), std::string::npos);
  TTestBook fresh;
  EXPECT_EQ(Unzip(WriteXlsx(fresh)).at("xl/workbook.xml").find("iterateDelta"), std::string::npos);
  // The same book is written a second time with only this field changed, so the attribute's
  // appearance is due to the value alone.
  fresh.Manager.Workbook().CalcPr.IterateDelta = 0.5;
  EXPECT_NE(Unzip(WriteXlsx(fresh)).at("xl/workbook.xml").find("iterateDelta=\"0.5\""), std::string::npos);
}
