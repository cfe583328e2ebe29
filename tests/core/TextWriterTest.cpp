/*
 * Drives the text writer, the bad-row file and the row selection of a conversion from start to
 * end, and judges them by the bytes and file names left on disk. A writer is set up first, then
 * goes through BeforeWork, one BeginRecord, SetValue and Write round per row, and AfterWork, which
 * puts the finished text in place of the target. The reader tests find their rows by name in the
 * shared MemTables map, so a table has to be registered before it is opened.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <iconv.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>

#include "SessionFixture.h"
#include "TestSupport.h"
#include "UBadFileCreator.h"
#include "UConvertItem.h"
#include "UDateTime.h"
#include "UException.h"
#include "UTxtWriter.h"

namespace {
// Decodes with the C library's converter, independent of our own.
std::string IconvToUtf8(const std::string& bytes, const char* from) {
  // ASSERT macros need a function returning void, so a failure here is recorded and the helper
  // runs on.
  iconv_t cd = iconv_open("UTF-8", from);
  EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1));
  // Four output bytes per input byte plus 16 leave room for these conversions. iconv counts ol
  // down as it writes, so the size minus ol is the length produced.
  std::string in = bytes, out(bytes.size() * 4 + 16, '\0');
  char* ip = in.data();
  char* op = out.data();
  size_t il = in.size(), ol = out.size();
  EXPECT_NE(iconv(cd, &ip, &il, &op, &ol), static_cast<size_t>(-1));
  iconv_close(cd);
  out.resize(out.size() - ol);
  return out;
}

// Does one complete run and returns what is on disk. Reading has to wait for AfterWork, because
// the target changes only then. The file is read under the name passed in, so a name with date
// placeholders does not work here.
std::string WriteRecords(const std::string& file, const std::string& encoding,
                         const std::vector<std::vector<std::string>>& rows, TTxtWriter& w) {
  w.SetFileName(file);
  w.SetEncoding(encoding);
  w.BeforeWork();
  for (const auto& row : rows) {
    w.BeginRecord();
    for (std::size_t i = 0; i < row.size(); ++i) w.SetValue(static_cast<int>(i), row[i]);
    w.Write();
  }
  w.AfterWork();
  return ReadWholeFile(file);
}
} // namespace

TEST(TxtWriter, EncodingsAndByteOrderMarks) {
  const std::string dir = MakeTestDir("txt-enc");
  // The euro sign tells the encodings apart: it is three bytes in UTF-8, AC 20 or 20 AC in UTF-16,
  // and the single byte 80 in CP1252, while Latin-1 has no place for it.
  const std::vector<std::vector<std::string>> rows = {{"caf\xC3\xA9", "\xE2\x82\xAC"}};
  struct Case {
    const char* encoding;
    const char* bom;
    const char* iconvName;
  } cases[] = {
      {"UTF-8", "", "UTF-8"},
      {"UTF-8 + BOM", "\xEF\xBB\xBF", "UTF-8"},
      {"Unicode", "\xFF\xFE", "UTF-16LE"},
      {"Unicode Big Endian", "\xFE\xFF", "UTF-16BE"},
      {"ANSI", "", "CP1252"},
  };
  for (const auto& c : cases) {
    TTxtWriter w;
    w.FieldNames = {"A", "B"};
    const std::string bytes = WriteRecords(dir + "/" + c.encoding + ".csv", c.encoding, rows, w);
    const std::string bom = c.bom;
    // Stops the test on a wrong mark, since a text shorter than the mark would make the substr
    // below throw.
    ASSERT_EQ(bytes.substr(0, bom.size()), bom) << c.encoding;
    EXPECT_EQ(IconvToUtf8(bytes.substr(bom.size()), c.iconvName), "\"caf\xC3\xA9\",\"\xE2\x82\xAC\"\r\n") << c.encoding;
  }
}

TEST(TxtWriter, QuotingLineBreaksHeaderAndNumbers) {
  const std::string dir = MakeTestDir("txt-quote");
  TTxtWriter w;
  w.FieldNames = {"ID", "NOTE"};
  w.SourceColumns = {"ID", "NOTE"};
  w.FieldTypes = {{"ID", TFieldType::ftInteger}, {"NOTE", TFieldType::ftString}};
  // The inner quote is doubled and the line break inside the value becomes one space, so a record
  // stays on one line. By default the integer is quoted as well and no header is written.
  EXPECT_EQ(WriteRecords(dir + "/a.csv", "UTF-8 + BOM", {{"1", "a\"b\r\n"}}, w),
            "\xEF\xBB\xBF\"1\",\"a\"\"b \"\r\n");

  TTxtWriter custom;
  custom.FieldNames = {"ID", "it's"};
  custom.SourceColumns = custom.FieldNames;
  custom.FieldTypes = {{"ID", TFieldType::ftInteger}};
  custom.SetQuote("'");
  custom.SetDelimiter(";");
  custom.SetWriteHeader(true);
  custom.DelimiterAtEnd = true;
  custom.QuoteAll = false;
  // With QuoteAll off, 7 stays bare because ID is an integer; the second column has no entry in
  // FieldTypes and is quoted. Header names are quoted whatever their type, the chosen quote
  // character is the one doubled, and DelimiterAtEnd adds a semicolon to the header and to each
  // record.
  EXPECT_EQ(WriteRecords(dir + "/b.csv", "UTF-8", {{"7", "don't"}}, custom), "'ID';'it''s';\r\n7;'don''t';\r\n");
}

// A text file reached through a symbolic link: the file it leads to gets the
// records and its backup beside it; the link stays and still leads there.
TEST(TxtWriter, ThroughALinkTheTargetIsWrittenAndBackedUp) {
  const std::string dir = MakeTestDir("txt-link");
  std::filesystem::create_directories(dir + "/shared");
  std::filesystem::create_directories(dir + "/mine");
  std::ofstream(dir + "/shared/out.csv") << "previous";
  // The link holds a relative path, which counts from the link's own folder, not from the working
  // directory.
  std::filesystem::create_symlink("../shared/out.csv", dir + "/mine/out.csv");
  TTxtWriter w;
  w.FieldNames = {"A"};
  WriteRecords(dir + "/mine/out.csv", "UTF-8", {{"x"}}, w);
  EXPECT_TRUE(std::filesystem::is_symlink(dir + "/mine/out.csv"));
  EXPECT_EQ(ReadWholeFile(dir + "/shared/out.csv"), "\"x\"\r\n");
  EXPECT_EQ(ReadWholeFile(dir + "/shared/out.csv.bak"), "previous");
  // symlink_status does not follow links, so even a dangling link left under the backup name would
  // be noticed.
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(dir + "/mine/out.csv.bak")));
}

TEST(TxtWriter, BackupAndDatePlaceholders) {
  const std::string dir = MakeTestDir("txt-bak");
  const std::string file = dir + "/out.csv";
  // Both files exist beforehand to show that a single backup is kept: "previous" takes the place
  // of "oldest".
  std::ofstream(file + ".bak") << "oldest";
  std::ofstream(file) << "previous";
  TTxtWriter w;
  w.FieldNames = {"A"};
  WriteRecords(file, "UTF-8", {{"x"}}, w);
  EXPECT_EQ(ReadWholeFile(file + ".bak"), "previous");
  EXPECT_EQ(ReadWholeFile(file), "\"x\"\r\n");

  TTxtWriter dated;
  // The placeholders are filled in by SetFileName, in either letter case, so ActualFileName and
  // the description are right before any work starts.
  dated.SetFileName(dir + "/sub/report_#YYYY##mm##dd#.csv");
  const std::string today = FormatDateTime("yyyymmdd", Now());
  EXPECT_EQ(dated.ActualFileName, dir + "/sub/report_" + today + ".csv");
  EXPECT_EQ(dated.GetDescription(), "To File: " + dated.ActualFileName);
  dated.FieldNames = {"A"};
  dated.BeforeWork(); // creates the missing folder
  dated.AfterWork();
  // A run without records still produces its file, here with zero bytes because no header was
  // asked for.
  EXPECT_EQ(ReadWholeFile(dated.ActualFileName), "");
}

namespace {
// Lists everything in the folder, so comparing it with the target alone also proves that no
// temporary file and no backup remain. The names are sorted because a directory iterator gives no
// fixed order.
std::vector<std::string> FolderNames(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}
} // namespace

// The target changes only when the whole text is written and closed: a run
// that fails on the way, or cannot close its file, leaves it as it was.
TEST(TxtWriter, AFailedRunLeavesTheTargetAsItWas) {
  const std::string dir = MakeTestDir("txt-failed");
  const std::string file = dir + "/out.csv";
  std::ofstream(file) << "previous";
  {
    // The block ends the writer's life before the checks, so they see what its destructor leaves
    // behind.
    TTxtWriter w;
    w.FieldNames = {"A"};
    w.SetFileName(file);
    w.SetEncoding("UTF-8");
    w.BeforeWork();
    for (int i = 0; i < 100; ++i) {
      w.BeginRecord();
      w.SetValue(0, "row " + std::to_string(i));
      w.Write();
    }
    // Torn down without AfterWork, as after an error.
  }
  EXPECT_EQ(ReadWholeFile(file), "previous");
  EXPECT_EQ(FolderNames(dir), (std::vector<std::string>{"out.csv"}));

  // Past the file size limit the final write fails: the error reaches the
  // caller of AfterWork and nothing is replaced.
  struct rlimit old {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  // By default SIGXFSZ ends the process. Ignored, it lets the write past the limit fail with an
  // error instead, which the writer can report.
  const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old;
  // Only the soft limit is lowered; with the hard limit kept, the old value can be set again
  // without privileges.
  small.rlim_cur = 1000;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  TTxtWriter w;
  w.FieldNames = {"A"};
  w.SetFileName(file);
  w.SetEncoding("UTF-8");
  w.BeforeWork();
  w.BeginRecord();
  w.SetValue(0, std::string(5000, 'x'));
  w.Write();
  // The error is only kept here and checked after the limit and the signal handler are restored,
  // because both hold for the whole process and would affect whatever it writes next.
  const std::string error = ErrorOf([&] { w.AfterWork(); });
  ::setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldHandler);
  EXPECT_EQ(error, "Cannot write file \"" + file + "\". File too large");
  EXPECT_EQ(ReadWholeFile(file), "previous");
  // The writer is still alive at this point, so the unfinished file was removed by the failing
  // AfterWork and not by the destructor.
  EXPECT_EQ(FolderNames(dir), (std::vector<std::string>{"out.csv"}));
}

TEST(TxtWriter, ATargetLockedByAnotherWriterIsRefused) {
  const std::string dir = MakeTestDir("txt-locked");
  const std::string file = dir + "/out.csv";
  std::ofstream(file) << "previous";
  // A flock belongs to the open file, not to the process, so this second descriptor can play the
  // other writer from within the same program. Closing it gives the lock up.
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
  TTxtWriter w;
  w.FieldNames = {"A"};
  w.SetFileName(file);
  w.SetEncoding("UTF-8");
  // The refusal comes before any record is taken, so no work is lost to a target that cannot be
  // replaced.
  EXPECT_THROW(w.BeforeWork(), EInOutError);
  ::close(fd);
  EXPECT_EQ(ReadWholeFile(file), "previous");
  EXPECT_EQ(FolderNames(dir), (std::vector<std::string>{"out.csv"}));
  // Once the other writer is done, the file can be written.
  TTxtWriter again;
  again.FieldNames = {"A"};
  EXPECT_EQ(WriteRecords(file, "UTF-8", {{"x"}}, again), "\"x\"\r\n");
  EXPECT_EQ(ReadWholeFile(file + ".bak"), "previous");
}

TEST(BadFileCreator, CreatedOnlyForFailedRowsAndRemovedWhenEmpty) {
  const std::string dir = MakeTestDir("badfile");
  MemTables()["BT"] = TMemTable{{"ID", "NAME"}, {{"1", "a\"x"}, {"2", "b"}}};
  TMemTableReader reader;
  reader.Table = "BT";
  reader.BadFileName = dir + "/bad.csv";
  // An old file must not survive a run without failures, or its rows would look like failures of
  // this run.
  std::ofstream(reader.BadFileName) << "left from an earlier run";

  TBadFileCreator clean;
  reader.Open();
  clean.SetDataReader(&reader);
  clean.StartCreate();
  clean.Finish();
  EXPECT_FALSE(std::ifstream(reader.BadFileName).good());

  TBadFileCreator failing;
  failing.SetDataReader(&reader);
  failing.StartCreate();
  // Row numbers start at 1, so this is the row whose name contains a quote.
  reader.GotoIndex(1);
  failing.WriteBadRow();
  failing.Finish();
  EXPECT_EQ(ReadWholeFile(reader.BadFileName), "\xEF\xBB\xBF\"1\",\"a\"\"x\"\r\n");

  // A folder that cannot be written moves the file into the documents folder.
  const std::string locked = dir + "/locked";
  // Mode 0500 allows listing and entering the folder but not creating files in it. Root is not
  // bound by that, which is why the path is checked for other users only, while the content is
  // checked wherever the file went.
  mkdir(locked.c_str(), 0500);
  reader.BadFileName = locked + "/bad2.csv";
  TBadFileCreator moved;
  moved.SetDataReader(&reader);
  // The reader still stands on row 1, and no StartCreate is needed before a bad row is written.
  moved.WriteBadRow();
  moved.Finish();
  if (geteuid() != 0) {
    EXPECT_EQ(moved.Path(), TestHome() + "/Documents/Strovix/bad2.csv");
  }
  EXPECT_EQ(ReadWholeFile(moved.Path()), "\xEF\xBB\xBF\"1\",\"a\"\"x\"\r\n");
}

TEST(ConvertItem, RowSelection) {
  TFactoryScope scope;
  TMemTable t{{"N"}, {}};
  for (int i = 1; i <= 100; ++i) t.Rows.push_back({std::to_string(i)});
  MemTables()["R100"] = t;
  MemTables()["R10"] = TMemTable{{"N"}, std::vector<std::vector<std::string>>(10, {"v"})};
  auto session = scope.Factory->NewSession(TConvertTypeOptions::CreateFromConvertType("MemToFlat"));
  session->SourceSetOptions().SourceOptions().SetSourceItem("R100");
  // A cast to a reference throws if the session has no file destination, so a wrong setup fails
  // right here.
  auto& dest = dynamic_cast<TFileDestOptions&>(session->DestSetOptions().DestOptions());
  dest.DestFileOptions().DestFile = MakeTestDir("item-rows") + "/o.csv";
  session->RowsSelectOptions().LoadRowsType = "Part";
  session->RowsSelectOptions().SkipRows = 10;
  session->RowsSelectOptions().LoadRows = 5;
  session->ConfigOne(0);
  TConvertItem& item = session->ConvertItem();
  item.Prepare();
  item.Reader->Open();
  // Skipping 10 of 100 rows and loading 5 leaves rows 11 to 15. The reader numbers them from 1
  // again, so its first row holds "11".
  EXPECT_EQ(item.Reader->GetRecordCount(), 5);
  item.Reader->GotoIndex(1);
  EXPECT_EQ(item.Reader->FilteredValue(0), "11");

  // Zero means no rows, not all of them. Prepare reads the options anew each time, so the same
  // item can be prepared again after a change.
  session->RowsSelectOptions().LoadRows = 0;
  item.Prepare();
  EXPECT_EQ(item.Reader->GetRecordCount(), 0);

  // SkipRows is still 10 and this table has exactly 10 rows, so nothing would be left; that is an
  // error and not an empty result.
  session->SourceSetOptions().SourceOptions().SetSourceItem("R10");
  EXPECT_EQ(ErrorOf([&] { item.Prepare(); }), "Error: Skip rows (10) >= Total rows (10)");
}
