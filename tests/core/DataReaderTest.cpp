/*
 * Checks the info texts of readers and writers, and two filter readers that pass on a choice of
 * columns or a window of rows from an inner reader. A generated in-memory table is the source, so
 * each expected value shows which record and column it came from. Drain walks a reader from Open
 * to Close and returns its rows as comma-joined strings to compare.
 */
#include <gtest/gtest.h>

#include "UDataWriter.h"
#include "UPartColumnDataReader.h"
#include "UPartRowDataReader.h"

namespace {
// A small in-memory table: column c of record r (1-based) reads "r<r>c<c>".
class TMemReader : public TDataReader {
public:
  // With countable false the record count is reported as -1, meaning unknown.
  TMemReader(int rows, int cols, bool countable = true) : FRows(rows), FCols(cols), FCountable(countable) {}
  void Open() override {
    FRecordIndex = 1;
    ++Opens;
  }
  // Counts the call before handing it to the base, so a test can see whether a decorator passed
  // OpenFirst on.
  void OpenFirst(int count) override {
    ++OpenFirsts;
    TDataReader::OpenFirst(count);
  }
  void Close() override {}
  void GotoIndex(int index) override { FRecordIndex = index; }
  bool HasNext() override { return FRecordIndex <= FRows; }
  void Next() override { ++FRecordIndex; }
  std::string GetColumnName(int i) override { return "C" + std::to_string(i); }
  // The reference points at FValue, so the next call overwrites the text.
  const std::string& GetValue(int i) override {
    FValue = "r" + std::to_string(FRecordIndex) + "c" + std::to_string(i);
    return FValue;
  }
  int GetRecordCount() override { return FCountable ? FRows : -1; }
  int GetColumnCount() override { return FCols; }
  std::string GetDescription() override { return "From Memory"; }
  std::string GetBadFileName() override { return "bad.csv"; }
  int Opens = 0, OpenFirsts = 0;

private:
  std::string FValue;
  int FRows, FCols;
  bool FCountable;
};

// Runs the engine's calling order and collects what a writer would receive.
std::vector<std::string> Drain(TDataReader& r) {
  std::vector<std::string> out;
  r.Open();
  const int total = r.GetRecordCount();
  if (total > 0) r.GotoIndex(1);
  // A known total bounds the loop together with HasNext; with -1 HasNext alone must end it.
  while (r.HasNext() && (total < 0 || r.GetRecordIndex() <= total)) {
    std::string row;
    for (int c = 0; c < r.GetColumnCount(); ++c) row += (c ? "," : "") + r.FilteredValue(c);
    out.push_back(row);
    r.Next();
  }
  r.Close();
  return out;
}

class TListWriter : public TDataWriter {
public:
  const std::vector<std::string>& GetFieldNames() override { return FNames; }
  std::vector<std::string> FNames{"a", "b", "c", "d", "e"};
};
} // namespace

TEST(DataReader, PositionAndInfoTexts) {
  TMemReader r(10, 2);
  r.Open();
  r.GotoIndex(7);
  EXPECT_EQ(r.GetPosition(), " Row 7");
  EXPECT_EQ(r.GetInfo(), "DataReader class TMemReader\r\n Desc: From Memory");
  TListWriter w;
  EXPECT_EQ(w.GetColumnCount(), 5);
  EXPECT_EQ(w.GetInfo(), "DataWriter class TListWriter\r\n Desc: ");
}

TEST(FilterReaders, ColumnSubsetInSelectionOrder) {
  TMemReader inner(2, 4);
  // Column numbers are 0-based text. "-1" stands for no source column: its name and value are
  // empty, hence the trailing comma in the rows below.
  std::vector<std::string> indexes{"3", "1", "-1"};
  TPartColumnDataReaderAdapter adapter;
  TDataReader* r = adapter.GetDataReader(&inner, &indexes);
  EXPECT_EQ(r->GetColumnCount(), 3);
  EXPECT_EQ(r->GetColumnName(0), "C3");
  EXPECT_EQ(r->GetColumnName(2), "");
  EXPECT_EQ(Drain(*r), (std::vector<std::string>{"r1c3,r1c1,", "r2c3,r2c1,"}));
  EXPECT_EQ(r->GetInfo().rfind("FilterDataReader class TPartColumnDataReader\r\n DataReader class TMemReader", 0), 0u);
  // OpenFirst on a decorator opens the inner reader with Open.
  r->OpenFirst(10);
  EXPECT_EQ(inner.OpenFirsts, 0);
}

TEST(FilterReaders, RowWindow) {
  TMemReader inner(100, 1);
  // Loads 5 records from source record 11, so the window's record 1 is the source's 11 and its
  // last is 15.
  TPartRowDataReader r(&inner, 5, 11);
  r.Open();
  EXPECT_EQ(r.GetRecordCount(), 5);
  r.GotoIndex(1);
  EXPECT_EQ(inner.GetRecordIndex(), 11);
  EXPECT_EQ(r.GetRecordIndex(), 1);
  EXPECT_EQ(Drain(r), (std::vector<std::string>{"r11c0", "r12c0", "r13c0", "r14c0", "r15c0"}));

  // The count is cut to what remains: from 98 of 100 rows only 98, 99 and 100 are left, so 3. A
  // start past the end gives 0, not a negative count.
  struct Case {
    int rows, first, load, count;
  } cases[] = {{100, 98, 5, 3}, {100, 101, 5, 0}, {100, 150, 5, 0}, {10, 1, 100, 10}};
  for (const auto& c : cases) {
    TMemReader src(c.rows, 1);
    EXPECT_EQ(TPartRowDataReader(&src, c.load, c.first).GetRecordCount(), c.count) << c.first;
  }
}

TEST(FilterReaders, RowWindowOverAnUncountableSourceStillEnds) {
  TMemReader inner(100, 1, false);
  TPartRowDataReader r(&inner, 3, 4);
  EXPECT_EQ(r.GetRecordCount(), -1);
  r.Open();
  r.GotoIndex(1);
  int rows = 0;
  // Without a total the window itself must stop after records 4, 5 and 6.
  for (; r.HasNext(); r.Next()) ++rows;
  EXPECT_EQ(rows, 3);
}
