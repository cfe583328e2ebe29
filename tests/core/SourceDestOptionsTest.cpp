/*
 * Checks source options, destination options and item maps, mostly without a whole session around
 * them. SetTable fills the in-memory tables, PrepareConvert resolves the chosen columns against
 * them, and ReadAll drains the resulting reader into lines of text. Column numbers are the thread
 * through the source tests: they count from 1 in the file and from 0 in memory. The item map tests
 * build a full session and use ConfigOne to set it up for one item at a time.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "SessionFixture.h"
#include "TestSupport.h"
#include "UException.h"
#include "UMyIniFile.h"

namespace {
// Each cell is its column's name followed by its row number, so "B2" in a result tells which
// column and row it was read from.
void SetTable(const std::string& name, std::vector<std::string> columns, int rows, bool countable = true) {
  TMemTable t;
  t.Columns = std::move(columns);
  t.Countable = countable;
  for (int r = 1; r <= rows; ++r) {
    std::vector<std::string> row;
    for (const auto& c : t.Columns) row.push_back(c + std::to_string(r));
    t.Rows.push_back(row);
  }
  MemTables()[name] = t;
}

// Reads a reader from Open to Close, one comma-joined line per record. Record numbers count from
// 1: with a total of 3 the loop takes 1 to 3. A negative total means the count is not known, so
// there is no jump to the start and only HasNext ends the loop.
std::vector<std::string> ReadAll(TDataReader& r) {
  std::vector<std::string> out;
  r.Open();
  const int total = r.GetRecordCount();
  if (total > 0) r.GotoIndex(1);
  for (; r.HasNext() && (total < 0 || r.GetRecordIndex() <= total); r.Next()) {
    std::string line;
    for (int c = 0; c < r.GetColumnCount(); ++c) line += (c ? "," : "") + r.FilteredValue(c);
    out.push_back(line);
  }
  r.Close();
  return out;
}
} // namespace

// Column numbers count from 1: anything that is no such number is refused,
// including numbers whose 0-based index would not fit.
TEST(SourceOptions, BadColumnNumbersAreRefused) {
  TFactoryScope scope;
  const std::string file = MakeTestDir("src-badcols") + "/s.uld";
  // "2147483648" is past the int range, while "-2147483648" fits but would overflow when 1 is
  // taken off. "2|0" shows that one bad number refuses the list, even after a good one.
  for (const char* columns : {"x", "2147483648", "-2147483648", "0", "-3", "2|0"}) {
    std::ofstream(file) << "[Unload]\nColumns=" << columns << "\n";
    TMemSourceOptions o;
    EXPECT_THROW(o.LoadFromFile(file, "Unload"), EConvertError) << columns;
  }
  // The largest int is still a valid column number and is kept as 2147483646.
  std::ofstream(file) << "[Unload]\nColumns=2147483647\n";
  TMemSourceOptions o;
  o.LoadFromFile(file, "Unload");
  EXPECT_EQ(o.SelectedIndexes.Items(), (std::vector<std::string>{"2147483646"}));
}

TEST(SourceOptions, SelectedColumnsByNameAndIndex) {
  TFactoryScope scope;
  SetTable("T6", {"A", "B", "C", "D", "E", "F"}, 2);
  const std::string file = MakeTestDir("src-cols") + "/s.uld";
  std::ofstream(file) << "[Unload]\nColumns=2|5\nSelectedColumnNames=B|E\n";
  TMemSourceOptions o;
  o.SetSourceItem("T6");
  o.LoadFromFile(file, "Unload");
  // The file's 2|5 becomes 1 and 4 in memory, and the save further down must add the 1 back.
  EXPECT_EQ(o.SelectedIndexes.Items(), (std::vector<std::string>{"1", "4"}));
  o.PrepareConvert();
  EXPECT_EQ(o.OriginColumnCount(), 6);
  EXPECT_EQ(o.SampleRows.size(), 2u);
  TDataReader* r = o.DataReader();
  // With only some of the columns chosen the source's own reader cannot serve, so another one
  // stands in that yields just B and E.
  EXPECT_NE(r, &o.OriginReader());
  EXPECT_EQ(ReadAll(*r), (std::vector<std::string>{"B1,E1", "B2,E2"}));
  o.SaveToFile(file, "Unload");
  EXPECT_EQ(TMyIniFile(file).ReadString("Unload", "Columns", ""), "2|5");

  // The same selection over a source that shrank to A..C: everything is exported.
  SetTable("T6", {"A", "B", "C"}, 1);
  // B still exists but E is gone, and the selection is given up as a whole rather than cut down to
  // B. With all columns read, the source's own reader is handed out again.
  o.PrepareConvert();
  EXPECT_EQ(o.SelectedNames.Items(), (std::vector<std::string>{"A", "B", "C"}));
  EXPECT_EQ(o.DataReader(), &o.OriginReader());
}

TEST(SourceOptions, NamesMatchWithoutCaseAndUncountableSourcesHaveNoSamples) {
  TFactoryScope scope;
  SetTable("TU", {"ID", "NAME"}, 3, false);
  TMemSourceOptions o;
  o.SetSourceItem("TU");
  // The name is given in small letters, yet the reader must report the source's own spelling,
  // NAME.
  o.AddSelectedColumn(1, "name");
  o.PrepareConvert();
  EXPECT_TRUE(o.SampleRows.empty());
  TDataReader* r = o.DataReader();
  EXPECT_EQ(r->GetColumnName(0), "NAME");
  EXPECT_EQ(o.IndexOfOriginColumn("id"), 0);
  EXPECT_EQ(o.IndexOfOriginColumn("nope"), -1);
}

// Columns whose names differ only in letter case are two: each is found by
// its own spelling, and the chosen one is the one read.
TEST(SourceOptions, AColumnSpelledExactlySoIsFoundBeforeOneInOtherCapitals) {
  TFactoryScope scope;
  SetTable("TC", {"a", "A", "B"}, 3, true);
  TMemSourceOptions o;
  o.SetSourceItem("TC");
  o.AddSelectedColumn(1, "A");
  o.PrepareConvert();
  // "a" and "A" each have an exact match, at 0 and 1. "b" has none and falls back to the match
  // without case, which is B at 2.
  EXPECT_EQ(o.IndexOfOriginColumn("a"), 0);
  EXPECT_EQ(o.IndexOfOriginColumn("A"), 1);
  EXPECT_EQ(o.IndexOfOriginColumn("b"), 2);
  TDataReader* r = o.DataReader();
  EXPECT_EQ(r->GetColumnName(0), "A");
  EXPECT_EQ(ReadAll(*r), (std::vector<std::string>{"A1", "A2", "A3"}));
}

TEST(DestOptions, FieldsKeyRoundTripsIncludingHashInNames) {
  TFactoryScope scope;
  const std::string file = MakeTestDir("dest-fields") + "/d.uld";
  TFileDestOptions d("Flat");
  d.DestFileOptions().DestFile = "/tmp/out.csv";
  d.DestFileOptions().Encoding = "UTF-8";
  d.AddField({"ID", "", "", false});
  d.AddField({"BORN", "yyyy-mm-dd", "N/A", true});
  d.AddField({"EMP#", "", "-", false});
  EXPECT_TRUE(d.GetFieldFlag(1));
  d.SaveToFile(file, "Unload");
  // The four parts of a field are joined by '#', and the second is empty in all three. "EMP####-"
  // is the name "EMP#", two empty parts and "-", so only the last three '#' can be separators.
  EXPECT_EQ(TMyIniFile(file).ReadString("Unload", "Fields", ""), "ID###|BORN##yyyy-mm-dd#N/A|EMP####-");

  TFileDestOptions back("Flat");
  // This field must be gone after the load, which replaces the list instead of adding to it.
  back.AddField({"STALE", "", "", false});
  back.LoadFromFile(file, "Unload");
  back.LoadFromFile(file, "Unload"); // loading twice does not double the fields
  EXPECT_EQ(back.FieldNames.Items(), (std::vector<std::string>{"ID", "BORN", "EMP#"}));
  EXPECT_EQ(back.GetDateFormat(1), "yyyy-mm-dd");
  EXPECT_EQ(back.GetNullIf(1), "N/A");
  EXPECT_EQ(back.GetNullIf(2), "-");
  EXPECT_TRUE(d.IsEqual(back));

  // "A##x" has two separators where a field needs three.
  std::ofstream(file) << "[Unload]\nFields=A##x\n";
  EXPECT_EQ(ErrorOf([&] { back.LoadFromFile(file, "Unload"); }), "TFileDestOptions.LoadFromFile, Parse Fields Error.");
}

TEST(DestOptions, LegacyKeys) {
  TFactoryScope scope;
  const std::string file = MakeTestDir("dest-legacy") + "/d.uld";
  // DataFile and DataFolder stand in for DestFile and DestFolder; the file options and the folder
  // options each pick their own key from the same section.
  std::ofstream(file) << "[Unload]\nDataFile=/data/old.csv\nUseUnicode=1\nDataFolder=/data/out\n";
  TFileDestOptions d("Flat");
  d.LoadFromFile(file, "Unload");
  EXPECT_EQ(d.GetDestFile(), "/data/old.csv");
  EXPECT_EQ(d.DestFileOptions().Encoding, "Unicode");
  TDestFolderOptions folder;
  folder.LoadFromFile(file, "Unload");
  EXPECT_EQ(folder.DestFolder, "/data/out");
  std::ofstream(file) << "[Unload]\nUseUnicode=maybe\n";
  EXPECT_THROW(d.LoadFromFile(file, "Unload"), EConvertError);
}

TEST(DestOptions, FolderContainerNamesFilesAndRefusesAnEmptyFolder) {
  TFactoryScope scope;
  TFolderContainOptions folder("Flat");
  folder.FolderOptions().DestFolder = "/data/out";
  folder.FolderOptions().Encoding = "ANSI";
  dynamic_cast<TCsvExportOptions&>(folder.ExportOptions()).Header = false;
  TFileDestOptions d("Flat");
  // Both kinds of slash become '_', so the item stays one file inside the folder. Encoding and
  // export options are carried over to the destination as well.
  folder.ConfigItemDest(d, {"sales/2024\\q1", "SALES"});
  EXPECT_EQ(d.GetDestFile(), "/data/out/sales_2024_q1.csv");
  EXPECT_EQ(d.DestFileOptions().Encoding, "ANSI");
  EXPECT_FALSE(dynamic_cast<TCsvExportOptions&>(d.ExportOptions()).Header);
  folder.FolderOptions().DestFolder = "";
  EXPECT_THROW(folder.ConfigItemDest(d, {"x", "X"}), Exception);
  EXPECT_EQ(TDestFolderOptions().DestFolder, TestHome() + "/Documents/export_tables");
}

TEST(DestOptions, OneWriterAliveAcrossItems) {
  TFactoryScope scope;
  {
    TFileDestOptions d("Flat");
    d.DestFileOptions().DestFile = MakeTestDir("dest-writers") + "/o.csv";
    // Each call prepares a new item, and the writer of the call before must be released, or the
    // count would reach 3.
    for (int i = 0; i < 3; ++i) d.PrepareConvert();
    EXPECT_EQ(TCsvExportOptions::WritersAlive, 1);
    EXPECT_NE(d.Writer(), nullptr);
  }
  // The inner block ends the destination's life first, so its last writer has to be gone by now.
  EXPECT_EQ(TCsvExportOptions::WritersAlive, 0);
}

TEST(ItemMap, ManyToManyTickedEntriesAndDestNames) {
  TFactoryScope scope;
  SetTable("A", {"X"}, 1);
  SetTable("C", {"X"}, 1);
  auto session = scope.Factory->NewSession(TConvertTypeOptions::CreateFromConvertType("MemSetToFlatSet"));
  auto& map = dynamic_cast<TNToNItemMapOptions&>(session->ItemMapOptions());
  auto& choice = dynamic_cast<TMemChoiceOptions&>(
      dynamic_cast<TNItemSourceSetOptions&>(session->SourceSetOptions()).ChoiceOptions());
  // B is chosen but was never made as a table; that does no harm here because its entry is
  // unticked below.
  choice.Tables = {"A", "B", "C"};
  map.SourceColumnOptions().SetItemNames({"A", "B", "C"});
  map.Entries[1]->Ticked = false;
  map.Entries[2]->DestName = "to be created";
  dynamic_cast<TFolderContainOptions&>(dynamic_cast<TNItemDestSetOptions&>(session->DestSetOptions()).ContainOptions())
      .FolderOptions()
      .DestFolder = "/out";
  EXPECT_EQ(map.GetItemCount(), 2);
  // Items count the ticked entries only: 0 is A and 1 is C, whose entry index is 2. Index 2 is
  // past the end and throws.
  EXPECT_EQ(map.GetOriginIndex(1), 2);
  EXPECT_EQ(ErrorOf([&] { map.GetOriginIndex(2); }), "TNToNItemMapOptions.GetOriginIndex(2)");
  session->ConfigOne(1);
  // ConfigOne(1) reaches entry 2 and replaces the placeholder name with that of the destination,
  // "dest_C".
  EXPECT_EQ(map.Entries[2]->DestName, "dest_C");
  EXPECT_EQ(session->GetSourceItemName(), "C");
  EXPECT_EQ(session->GetDestItemName(), "dest_C.csv");
  EXPECT_TRUE(session->DestSetOptions().DestOptions().ManyToManyItem);
}

TEST(ItemMap, ManyToOneMarksTheSharedDestination) {
  TFactoryScope scope;
  for (const char* t : {"A", "B", "C"}) SetTable(t, {"X"}, 1);
  auto session = scope.Factory->NewSession(TConvertTypeOptions::CreateFromConvertType("MemSetToFlat"));
  dynamic_cast<TMemChoiceOptions&>(dynamic_cast<TNItemSourceSetOptions&>(session->SourceSetOptions()).ChoiceOptions())
      .Tables = {"A", "B", "C"};
  ASSERT_EQ(session->GetItemCount(), 3);
  // The reference is taken once before the loop, so ConfigOne has to update this same object for
  // each item.
  TDestOptions& dest = session->DestSetOptions().DestOptions();
  // Each row holds FirstItem and LastItem for one source; the middle one is neither.
  const bool expected[3][2] = {{true, false}, {false, false}, {false, true}};
  for (int i = 0; i < 3; ++i) {
    session->ConfigOne(i);
    EXPECT_TRUE(dest.Shared);
    EXPECT_EQ(dest.FirstItem, expected[i][0]) << i;
    EXPECT_EQ(dest.LastItem, expected[i][1]) << i;
  }
}
