#include <gtest/gtest.h>

#include <iconv.h>
#include <sys/stat.h>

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
  iconv_t cd = iconv_open("UTF-8", from);
  EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1));
  std::string in = bytes, out(bytes.size() * 4 + 16, '\0');
  char* ip = in.data();
  char* op = out.data();
  size_t il = in.size(), ol = out.size();
  EXPECT_NE(iconv(cd, &ip, &il, &op, &ol), static_cast<size_t>(-1));
  iconv_close(cd);
  out.resize(out.size() - ol);
  return out;
}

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
  EXPECT_EQ(WriteRecords(dir + "/b.csv", "UTF-8", {{"7", "don't"}}, custom), "'ID';'it''s';\r\n7;'don''t';\r\n");
}

TEST(TxtWriter, BackupAndDatePlaceholders) {
  const std::string dir = MakeTestDir("txt-bak");
  const std::string file = dir + "/out.csv";
  std::ofstream(file + ".bak") << "oldest";
  std::ofstream(file) << "previous";
  TTxtWriter w;
  w.FieldNames = {"A"};
  WriteRecords(file, "UTF-8", {{"x"}}, w);
  EXPECT_EQ(ReadWholeFile(file + ".bak"), "previous");
  EXPECT_EQ(ReadWholeFile(file), "\"x\"\r\n");

  TTxtWriter dated;
  dated.SetFileName(dir + "/sub/report_#YYYY##mm##dd#.csv");
  const std::string today = FormatDateTime("yyyymmdd", Now());
  EXPECT_EQ(dated.ActualFileName, dir + "/sub/report_" + today + ".csv");
  EXPECT_EQ(dated.GetDescription(), "To File: " + dated.ActualFileName);
  dated.FieldNames = {"A"};
  dated.BeforeWork(); // creates the missing folder
  dated.AfterWork();
  EXPECT_EQ(ReadWholeFile(dated.ActualFileName), "");
}

TEST(BadFileCreator, CreatedOnlyForFailedRowsAndRemovedWhenEmpty) {
  const std::string dir = MakeTestDir("badfile");
  MemTables()["BT"] = TMemTable{{"ID", "NAME"}, {{"1", "a\"x"}, {"2", "b"}}};
  TMemTableReader reader;
  reader.Table = "BT";
  reader.BadFileName = dir + "/bad.csv";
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
  reader.GotoIndex(1);
  failing.WriteBadRow();
  failing.Finish();
  EXPECT_EQ(ReadWholeFile(reader.BadFileName), "\xEF\xBB\xBF\"1\",\"a\"\"x\"\r\n");

  // A folder that cannot be written moves the file into the documents folder.
  const std::string locked = dir + "/locked";
  mkdir(locked.c_str(), 0500);
  reader.BadFileName = locked + "/bad2.csv";
  TBadFileCreator moved;
  moved.SetDataReader(&reader);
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
  auto& dest = dynamic_cast<TFileDestOptions&>(session->DestSetOptions().DestOptions());
  dest.DestFileOptions().DestFile = MakeTestDir("item-rows") + "/o.csv";
  session->RowsSelectOptions().LoadRowsType = "Part";
  session->RowsSelectOptions().SkipRows = 10;
  session->RowsSelectOptions().LoadRows = 5;
  session->ConfigOne(0);
  TConvertItem& item = session->ConvertItem();
  item.Prepare();
  item.Reader->Open();
  EXPECT_EQ(item.Reader->GetRecordCount(), 5);
  item.Reader->GotoIndex(1);
  EXPECT_EQ(item.Reader->FilteredValue(0), "11");

  session->RowsSelectOptions().LoadRows = 0;
  item.Prepare();
  EXPECT_EQ(item.Reader->GetRecordCount(), 0);

  session->SourceSetOptions().SourceOptions().SetSourceItem("R10");
  try {
    item.Prepare();
    FAIL();
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Error: Skip rows (10) >= Total rows (10)");
  }
}
