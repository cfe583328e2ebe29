// Rows written ahead while an export fills its sheets: the package must hold
// exactly the parts the save writes when every row waits for it, on one
// deflate stream and on worker threads, across batches, continuation sheets,
// replaced and appended sheets of an existing workbook.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "EnvOverride.h"
#include "ExcelFixture.h"
#include "TestSupport.h"
#include "UDirectExcelWriter.h"
#include "UExcelExportOptions.h"
#include "UExcelRunBook.h"
#include "UFileIO.h"
#include "UTableStruct.h"
#include "XLSBook.h"
#include "XLSCellMMU.h"
#include "XLSRowsAhead.h"
#include "XLSZip.h"
#include "../xlsx/XlsxTestSupport.h"

namespace {
// Numbers, NULLs, values that stay text and texts from a small pool, over
// enough rows for several batches.
TExportData Table(int rows, int first = 0) {
  TExportData data{{"ID", "AMOUNT", "NAME", "NOTE"},
                   {TFieldType::ftInteger, TFieldType::ftFloat, TFieldType::ftString, TFieldType::ftString},
                   {}};
  for (int i = first; i < first + rows; ++i)
    data.Rows.push_back({std::to_string(i), i % 7 == 0 ? "" : i % 11 == 0 ? "n/a" : std::to_string(i / 8.0),
                         "name " + std::to_string(i % 97), i % 5 == 0 ? "" : "<&> " + std::to_string(i)});
  return data;
}

struct TCase {
  const char* Name;
  const char* Fixture;  // an existing workbook copied to the target first, or ""
  const char* SaveType;
  const char* Sheet;
  int RecordLimit;
  int Rows;
};

struct TSettings {
  ~TSettings() {
    TXLSRowsAhead::SetEnabled(true);
    TXLSRowsAhead::SetWorkerHook(nullptr);
    XLSZip::SetDeflateThreads(0);
  }
};

// The parts of the package the export writes, rows ahead on or off, and the
// notices it gives the run.
std::map<std::string, std::string> Export(const TCase& c, const std::string& dir, bool ahead, int threads,
                                          std::vector<std::string>* notices = nullptr) {
  TXLSRowsAhead::SetEnabled(ahead);
  XLSZip::SetDeflateThreads(threads);
  const std::string file = dir + "/" + c.Name + (ahead ? "-ahead" : "-after") + std::to_string(threads) + ".xlsx";
  if (*c.Fixture) {
    EXPECT_EQ(UFileIO::ReplaceFileBytes(file, Bytes(std::string(STROVIX_TEST_DATA) + "/fixtures/workbooks/" + c.Fixture)), 0);
  }
  TExcelExportOptions options;
  options.SheetName = c.Sheet;
  options.SaveType = c.SaveType;
  options.RecordLimit = c.RecordLimit;
  const std::vector<std::string> given = RunExport(options, file, Table(c.Rows));
  if (notices) *notices = given;
  std::map<std::string, std::string> parts = Unzip(Bytes(file));
  // The save's time stamp is the one thing two saves may differ in.
  parts.erase("docProps/core.xml");
  return parts;
}
} // namespace

TEST(RowsAhead, TheSameExportWritesTheSamePartsWithRowsAheadAsAfterTheRead) {
  const TSettings restore;
  const std::string dir = MakeTestDir("rows-ahead");
  const int batch = TXLSRowsAhead::BatchRows;
  const TCase cases[] = {
      // Batches end inside a sheet and the last rows wait for the save.
      {"new", "", "Replace", "Data", 0, 3 * batch + 17},
      // Full sheets continue on new sheets in the middle of a batch.
      {"continued", "", "Replace", "Data", batch + 100, 3 * batch},
      // Sheets of several batches each, the last one's rows short of one.
      {"continued-batches", "", "Replace", "Data", 2 * batch + 300, 5 * batch + 20},
      // A replaced sheet of another program's workbook, whose styles the
      // save compacts, beside sheets the export does not touch.
      {"replaced", "openpyxl-features.xlsx", "Replace", "Data", 0, 2 * batch + 5},
      // Rows appended to a sheet read from the file are written by the save.
      {"appended", "openpyxl-20000rows.xlsx", "Append", "Sheet", 0, batch + 3},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::map<std::string, std::string> after = Export(c, dir, false, 1);
    ASSERT_FALSE(after.empty());
    for (int threads : {1, 4}) {
      SCOPED_TRACE(threads);
      const std::map<std::string, std::string> ahead = Export(c, dir, true, threads);
      ASSERT_EQ(ahead.size(), after.size());
      for (const auto& [name, bytes] : after) {
        const auto found = ahead.find(name);
        ASSERT_NE(found, ahead.end()) << name;
        // Not EXPECT_EQ: a sheet part is megabytes.
        EXPECT_TRUE(found->second == bytes) << name << ": " << found->second.size() << " bytes, not " << bytes.size();
      }
    }
  }
}

namespace {
// Batches handed to the failing worker hooks so far.
std::atomic<int> WorkerCalls{0};
} // namespace

// Tables of a run into one workbook, which the run writes when it ends: each
// table's sheet, its last rows too, is written ahead while the next tables
// fill theirs, and a sheet replaced by a later table gives its rows up; the
// package is the one the save makes of every row itself.
TEST(RowsAhead, ARunsWorkbookWritesTheSamePartsWithRowsAheadAsAfterTheRun) {
  const TSettings restore;
  const std::string dir = MakeTestDir("rows-ahead-run");
  const int batch = TXLSRowsAhead::BatchRows;
  const auto run = [&](bool ahead, int threads) {
    TXLSRowsAhead::SetEnabled(ahead);
    XLSZip::SetDeflateThreads(threads);
    const std::string file = dir + "/run" + (ahead ? "-ahead" : "-after") + std::to_string(threads) + ".xlsx";
    auto book = std::make_shared<TExcelRunBook>();
    const struct {
      const char* Sheet;
      int Rows;
    } tables[] = {{"T1", batch + 17}, {"T2", 300}, {"T1", 2 * batch + 5}};
    for (const auto& t : tables) {
      TExcelExportOptions options;
      options.SheetName = t.Sheet;
      options.SaveType = "Replace";
      options.RecordLimit = 0;
      options.RunBook = book;
      RunExport(options, file, Table(t.Rows, t.Rows));
    }
    book->Write(nullptr);
    std::map<std::string, std::string> parts = Unzip(Bytes(file));
    parts.erase("docProps/core.xml");
    return parts;
  };
  const std::map<std::string, std::string> after = run(false, 1);
  ASSERT_EQ(after.count("xl/worksheets/sheet2.xml"), 1u);
  // From the fifth batch on every batch fails: on one thread the last
  // table's first batch is spooled and gone from the cell store by then, and
  // the failure meets the batch of its last rows, written ahead when the
  // table is done; the save must still join the spooled rows.
  for (const bool failing : {false, true}) {
    SCOPED_TRACE(failing ? "later batches fail" : "no batch fails");
    WorkerCalls = 0;
    TXLSRowsAhead::SetWorkerHook(failing ? TXLSRowsAhead::TWorkerHook([] {
      if (++WorkerCalls >= 5) throw Exception("ZIP compression error");
    })
                                         : TXLSRowsAhead::TWorkerHook());
    for (int threads : {1, 4}) {
      SCOPED_TRACE(threads);
      WorkerCalls = 0;
      const std::map<std::string, std::string> ahead = run(true, threads);
      ASSERT_EQ(ahead.size(), after.size());
      for (const auto& [name, bytes] : after) {
        const auto found = ahead.find(name);
        ASSERT_NE(found, ahead.end()) << name;
        EXPECT_TRUE(found->second == bytes) << name << ": " << found->second.size() << " bytes, not " << bytes.size();
      }
    }
    TXLSRowsAhead::SetWorkerHook(nullptr);
  }
}

// The deflated rows wait in an unnamed file of the temporary folder, which
// stays empty; with no temporary folder the save writes every row itself,
// and the run is told so once, however many sheets wanted the folder.
TEST(RowsAhead, TheRowsWaitInTheTemporaryFolderOrForTheSave) {
  const TSettings restore;
  const std::string dir = MakeTestDir("rows-ahead-spill");
  const std::string temp = MakeTestDir("rows-ahead-temp");
  TEnvOverride tmp("TMPDIR", std::nullopt);
  const int batch = TXLSRowsAhead::BatchRows;
  const TCase cases[] = {{"spilled", "", "Replace", "Data", 0, 3 * batch + 17},
                         // Two sheets with a batch each.
                         {"spilled-sheets", "", "Replace", "Data", batch + 100, 3 * batch}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    tmp.Set(std::nullopt);
    const std::map<std::string, std::string> after = Export(c, dir, false, 1);
    for (const std::string& folder : {temp, temp + "/missing"}) {
      SCOPED_TRACE(folder);
      tmp.Set(folder);
      std::vector<std::string> notices;
      const std::map<std::string, std::string> ahead = Export(c, dir, true, 4, &notices);
      EXPECT_TRUE(ahead == after);
      EXPECT_TRUE(std::filesystem::is_empty(temp));
      if (folder == temp) {
        EXPECT_TRUE(notices.empty()) << notices.front();
      } else {
        ASSERT_EQ(notices.size(), 1u);
        EXPECT_NE(notices[0].find("the save writes them"), std::string::npos) << notices[0];
        EXPECT_NE(notices[0].find("temporary folder"), std::string::npos) << notices[0];
      }
    }
  }
}


// A worker that fails leaves the sheet's rows after those written ahead
// before it to the save, which tells the run once; running out of memory is
// not left to the save: it reaches the export.
TEST(RowsAhead, AFailedWorkerLeavesTheRowsToTheSaveAndOutOfMemoryReachesTheExport) {
  const TSettings restore;
  const std::string dir = MakeTestDir("rows-ahead-worker");
  const TCase c{"worker", "", "Replace", "Data", 0, 5 * TXLSRowsAhead::BatchRows + 17};
  const std::map<std::string, std::string> after = Export(c, dir, false, 1);
  const TXLSRowsAhead::TWorkerHook hooks[] = {
      [] { throw Exception("ZIP compression error"); },
      // Later batches fail: on one thread the first two are written ahead
      // and gone from the cell store by then, so the save must join them.
      [] {
        if (++WorkerCalls > 2) throw Exception("ZIP compression error");
      },
  };
  for (int threads : {1, 4}) {
  for (const TXLSRowsAhead::TWorkerHook hook : hooks) {
    SCOPED_TRACE(threads);
    SCOPED_TRACE(hook == hooks[0] ? "every batch fails" : "the third batch fails");
    WorkerCalls = 0;
    TXLSRowsAhead::SetWorkerHook(hook);
    std::vector<std::string> notices;
    EXPECT_TRUE(Export(c, dir, true, threads, &notices) == after);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_NE(notices[0].find("ZIP compression error"), std::string::npos) << notices[0];
    TXLSRowsAhead::SetWorkerHook([] { throw std::bad_alloc(); });
    EXPECT_THROW(Export(c, dir, true, threads), std::bad_alloc);
    TXLSRowsAhead::SetWorkerHook(nullptr);
  }
  }
}

// A workbook abandoned with rows ahead in flight (a stopped or failed run)
// joins its deflate workers and leaves no file, neither beside the target nor
// in the temporary folder; nor does a run killed while its rows wait there.
TEST(RowsAhead, AnAbandonedOrKilledExportLeavesNoFile) {
  const TSettings restore;
  const std::string dir = MakeTestDir("rows-ahead-abandoned");
  const std::string temp = MakeTestDir("rows-ahead-abandoned-temp");
  TEnvOverride tmp("TMPDIR", temp);
  const std::string file = dir + "/abandoned.xlsx";
  XLSZip::SetDeflateThreads(4);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Killed on the third batch, the first ones in the temporary folder.
    // One deflate thread: the batches are written on this thread, as no
    // thread is started after the fork.
    XLSZip::SetDeflateThreads(1);
    WorkerCalls = 0;
    TXLSRowsAhead::SetWorkerHook([] {
      if (++WorkerCalls == 3) ::raise(SIGKILL);
    });
    TExcelExportOptions options;
    options.SheetName = "Data";
    RunExport(options, file, Table(5 * TXLSRowsAhead::BatchRows));
    ::_exit(3);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
  EXPECT_TRUE(std::filesystem::is_empty(dir));
  EXPECT_TRUE(std::filesystem::is_empty(temp));
  {
  TExcelExportOptions options;
  options.SheetName = "Data";
  options.FileName = file;
  options.CreateDataWriter();
  TDirectExcelWriter& writer = *options.ExcelWriter();
  writer.SetFileName(file);
  const TExportData data = Table(3 * TXLSRowsAhead::BatchRows);
  options.TableStruct().FieldNames.Assign(data.Columns);
  options.ConfigDataWriter();
  TTableStruct source;
  source.FieldNames.Assign(data.Columns);
  writer.InitBySourceTableStruct(source);
  writer.BeforeWork();
  for (const auto& row : data.Rows) {
    for (std::size_t i = 0; i < row.size(); ++i) writer.SetValue(static_cast<int>(i), row[i]);
    writer.Write();
  }
  }
  EXPECT_TRUE(std::filesystem::is_empty(dir));
  EXPECT_TRUE(std::filesystem::is_empty(temp));
}

// The rows of a batch become deflate blocks that stand alone: inflated, they
// are the sheet's rows as the save writes them, from the first row of the
// batch to its last; rows short of a batch wait for the save.
TEST(RowsAhead, ABatchOfSealedRowsBecomesDeflatedRowMarkup) {
  const TSettings restore;
  XLSZip::SetDeflateThreads(1);
  TXLSBook book;
  TXLSWorksheet& sheet = *book.GetItems(0);
  TXLSRowsAhead ahead(book.Model());
  TXLSRowsAhead::TSegment segment;
  EXPECT_FALSE(ahead.Take(sheet.Model(), segment)); // never started
  ahead.Start(sheet.Model());
  const int rows = TXLSRowsAhead::BatchRows + 2;
  for (int r = 0; r < rows; ++r) {
    sheet.SetAsFloat(0, r, r * 0.5);
    sheet.SetAsString(2, r, "text " + std::to_string(r % 3));
    if (r == rows - 3) {
      ahead.Sealed(sheet.Model(), r); // short of a batch
      EXPECT_FALSE(ahead.Take(sheet.Model(), segment));
    }
  }
  ahead.Sealed(sheet.Model(), rows - 1); // the last row is still open
  ASSERT_TRUE(ahead.Take(sheet.Model(), segment));
  // A batch ends where a block of 256 rows does.
  EXPECT_EQ(segment.EndRow, TXLSRowsAhead::BatchRows);

  TMemoryStream written;
  segment.WriteDeflated(written);
  ASSERT_EQ(static_cast<uint64_t>(written.GetSize()), segment.DeflatedSize);
  std::string deflated(written.View());
  std::string markup(segment.Length, '\0');
  z_stream z{};
  ASSERT_EQ(inflateInit2(&z, -15), Z_OK);
  z.next_in = reinterpret_cast<Bytef*>(deflated.data());
  z.avail_in = static_cast<uInt>(deflated.size());
  z.next_out = reinterpret_cast<Bytef*>(markup.data());
  z.avail_out = static_cast<uInt>(markup.size());
  // Full-flushed blocks, none of them the last: everything comes out, the
  // stream does not end.
  EXPECT_EQ(inflate(&z, Z_SYNC_FLUSH), Z_OK);
  EXPECT_EQ(z.avail_in, 0u);
  EXPECT_EQ(z.avail_out, 0u);
  inflateEnd(&z);
  EXPECT_EQ(static_cast<uint32_t>(crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(markup.data()),
                                        static_cast<uInt>(markup.size()))),
            segment.Crc);
  EXPECT_EQ(markup.rfind("<row r=\"1\" ", 0), 0u) << markup.substr(0, 80);
  const std::string last = "<c r=\"C" + std::to_string(segment.EndRow) + "\" t=\"s\" >\r<v>";
  EXPECT_NE(markup.find(last), std::string::npos);
  EXPECT_EQ(markup.find("<row r=\"" + std::to_string(segment.EndRow + 1) + "\""), std::string::npos);
  EXPECT_TRUE(markup.ends_with("</row>\r")) << markup.substr(markup.size() - 40);

  ahead.Forget(sheet.Model());
  EXPECT_FALSE(ahead.Take(sheet.Model(), segment));
}

// Rows written ahead leave the sheet's cell store as their batches are
// spooled, so its memory does not grow with the rows: what the export and
// the save ask of the sheet after them (its last row, dimension, whether it
// is empty, as an append to it asks) stays as it was, and a written row can
// no longer change.
TEST(RowsAhead, RowsWrittenAheadLeaveTheCellStore) {
  const TSettings restore;
  const int batches = 8, columns = 20, rows = batches * TXLSRowsAhead::BatchRows + 10;
  for (int threads : {1, 4}) {
    SCOPED_TRACE(threads);
    XLSZip::SetDeflateThreads(threads);
    TXLSBook book;
    TXLSWorksheet& sheet = *book.GetItems(0);
    TXLSRowsAhead ahead(book.Model());
    ahead.Start(sheet.Model());
    size_t most = 0;
    for (int r = 0; r < rows; ++r) {
      for (int c = 0; c < columns; ++c) sheet.SetAsFloat(c, r, r * 0.37 + c);
      sheet.SetAsString(columns, r, "text " + std::to_string(r % 3));
      ahead.Sealed(sheet.Model(), r + 1);
      most = std::max(most, sheet.Cells().ArenaBytes());
    }
    TXLSRowsAhead::TSegment segment;
    ASSERT_TRUE(ahead.Take(sheet.Model(), segment));
    EXPECT_EQ(segment.EndRow, batches * TXLSRowsAhead::BatchRows);
    for (int r : {0, 1, segment.EndRow / 2, segment.EndRow - 1}) {
      EXPECT_FALSE(sheet.Cells().FindCellRef(0, r)) << r;
      EXPECT_FALSE(sheet.Cells().FindCellRef(columns, r)) << r;
    }
    EXPECT_TRUE(sheet.Cells().FindCellRef(columns, rows - 1));
    // The rows take about 3.5 MB of blocks in all (the last 2.5 MB of them
    // in the arena); each batch, about half a megabyte, goes when it is
    // spooled, which on one thread is as soon as it is sealed.
    if (threads == 1) {
      EXPECT_LT(most, size_t{1} << 20);
    }
    EXPECT_FALSE(sheet.IsEmpty());
    sheet.CalcDimensions();
    EXPECT_EQ(sheet.GetLastRow(), rows - 1);
    EXPECT_EQ(sheet.GetLastCol(), columns);
    book.UpdateDimensions();
    TXLSCellArea used;
    sheet.Model().GetDimension(used);
    EXPECT_EQ(used.AsRefStr(), "A1:U" + std::to_string(rows));
    EXPECT_THROW(sheet.SetAsFloat(0, 5, 1), Exception);
    EXPECT_THROW(sheet.SetAsString(columns + 1, segment.EndRow - 1, "late"), Exception);
    // A save that can not join the rows written ahead (this one has no rows
    // ahead to take them from) fails instead of leaving them out.
    TMemoryStream stream;
    try {
      book.WriteToStream(stream);
      ADD_FAILURE() << "the rows written ahead were left out";
    } catch (const Exception& error) {
      EXPECT_NE(std::string(error.what()).find("written ahead"), std::string::npos) << error.what();
    }
  }
}
