// The database writer and its write executors, writing into the DB2 stand-in.
#include <unistd.h>
#include <gtest/gtest.h>

#include "DBTestSupport.h"
#include "UDB2Writer.h"
#include "UDBQuery.h"
#include "URttiUtil.h"

namespace {
using enum TFieldType;

// A writer whose write mode names the executor to use.
class TestWriter : public TUniDBWriter {
public:
  // Goes unchanged into FExecutorName; the tests that pick another mode set it before BeforeWork.
  std::string Mode = "one_by_one";
  void ChooseWriteMode() override { FExecutorName = Mode; }
};

// A DB2 destination structure of the table with the fields and their types.
void FillStruct(TTableStruct& s, const char* table, const char* writeMode,
                std::initializer_list<std::pair<const char*, TFieldType>> fields) {
  s.SetDBType("DB2");
  s.TableName = table;
  s.WriteMode = writeMode;
  // Names are appended, so the structure must come in without fields. Their order here gives the
  // index that SetValue takes later.
  for (const auto& [name, type] : fields) {
    s.FieldNames.Add(name);
    s.FieldTypes[name] = type;
  }
}

// Values in the order ID, NAME, PRICE, AT, FLAG, DAY. Rows 2 and 3 hold the different ways to say
// NULL: "null", "", "-", "N/A", the date 1900-01-01, and "none", which counts as NULL only through
// the NullIfs entry set in SetUp. Row 4 holds the text of NAME's own parameter.
const std::vector<std::vector<std::string>> kRows = {
    {"1", "O'Brien", "12.50", "2024-02-29 10:11:12", "1", "2024-02-29"},
    {"2", "null", "7", "", "0", "-"},
    {"3", "none", "N/A", "1900-01-01", "-1", "2001-12-31"},
    {"4", "a :p_NAME_0 b", "-0.5", "2000-01-01 00:00:00", "", "1999-01-02"},
};
// The column types shape the text that comes back: "7" in a decimal(18,2) reads 7.00, and a
// timestamp gains six fractional digits.
const char* const kExpected =
    "1|O'Brien|12.50|2024-02-29 10:11:12.000000|1|2024-02-29\n"
    "2|NULL|7.00|NULL|0|NULL\n"
    "3|NULL|NULL|NULL|-1|2001-12-31\n"
    "4|a :p_NAME_0 b|-0.50|2000-01-01 00:00:00.000000|NULL|1999-01-02\n";
} // namespace

class DBWriter : public DB2Test {
protected:
  // Without a Factory nothing is created, and TearDown makes the same check before it drops the
  // table. The drop ahead of the create clears a table that an interrupted run left under the same
  // name.
  void SetUp() override {
    DB2Test::SetUp();
    if (!Factory) return;
    Exec("drop table if exists " + T);
    Exec("create table " + T + " (\"ID\" integer primary key, \"NAME\" varchar(40), \"PRICE\" decimal(18,2), "
         "\"AT\" timestamp, \"FLAG\" smallint, \"DAY\" date)");
    // The structure takes the bare name, while the SQL written in the tests uses T, the same name
    // already in quotes.
    FillStruct(Struct, Name.c_str(), "Replace",
               {{"ID", ftInteger}, {"NAME", ftString}, {"PRICE", ftBCD}, {"AT", ftDateTime}, {"FLAG", ftSmallint},
                {"DAY", ftDate}});
    Struct.NullIfs.SetValue("NAME", "none");
  }
  void TearDown() override {
    if (Factory) Exec("drop table if exists " + T);
    DB2Test::TearDown();
  }
  std::string Table() { return Rows("select * from " + T + " order by \"ID\""); }
  // The calling order the writer needs: BeforeWork once, then the values of a row by zero-based
  // index and Write to end it, and AfterWork last, since an executor may still hold rows until
  // then.
  void WriteAll(TUniDBWriter& w, const std::vector<std::vector<std::string>>& rows) {
    w.BeforeWork();
    for (const auto& row : rows) {
      for (std::size_t i = 0; i < row.size(); ++i) w.SetValue(static_cast<int>(i), row[i]);
      w.Write();
    }
    w.AfterWork();
  }

  TTableStruct Struct;
  // ctest runs each test in a process of its own, side by side on one
  // server: a table of the process's own keeps them apart.
  const std::string Name = "W" + std::to_string(getpid());
  // Built from Name, which must stay declared above it: members are initialised in the order of
  // their declaration.
  const std::string T = "\"" + Name + "\"";
};

TEST_F(DBWriter, EveryExecutorWritesTheSameRows) {
  // NULL markers, NullIf texts, null dates and parameter look-alikes in the
  // data come out alike whichever way the rows travel.
  for (const char* mode : {"one_by_one", "batch_operate", "loader", "values_array"}) {
    // "Append" keeps what is there, so without this the second mode would meet the IDs 1 to 4
    // again and break the primary key.
    Exec("delete from " + T);
    TestWriter w;
    w.Mode = mode;
    w.SetConnection(&Connection());
    w.SetTableStruct(&Struct);
    Struct.WriteMode = "Append";
    // Statements that carry the formats read dates through TIMESTAMP_FORMAT.
    Struct.DateFormats.Assign({"AT=YYYY-MM-DD HH24:MI:SS", "DAY=YYYY-MM-DD"});
    WriteAll(w, kRows);
    EXPECT_EQ(Table(), kExpected) << mode;
    // Equal rows alone would not show that the requested executor wrote them.
    EXPECT_EQ(w.ExecutorName(), mode);
  }
}

TEST_F(DBWriter, OneByOneCommitsEveryThousandRows) {
  TDB2Writer w;
  w.SetConnection(&Connection());
  w.SetTableStruct(&Struct);
  EXPECT_EQ(w.GetDescription(), "To Table: " + T);
  // A row for BeforeWork to remove; if it survived, the first count below would be 1.
  Exec("insert into " + T + " (\"ID\") values (-1)");
  // A second session sees only what was committed.
  TDBConnection other;
  SetStandinFields(other);
  other.ProviderName = "DB2";
  other.Open();
  // Runs a new query on the second session at each call, so the count reflects the commits made up
  // to that moment.
  auto visible = [&] {
    TDBQuery q(&other);
    q.SQL = "select count(*) from " + T;
    q.Open();
    return std::string(q.FieldText(0));
  };
  w.BeforeWork(); // the write mode "Replace" empties the table first
  EXPECT_EQ(visible(), "0");
  for (int r = 0; r < 2500; ++r) {
    w.SetValue(0, std::to_string(r));
    w.SetValue(1, "n" + std::to_string(r));
    w.Write();
    // r counts from 0: at 998 there are 999 rows and no commit yet, and 999 completes the first
    // thousand. At 1500 the count is still 1000, with 501 rows waiting.
    if (r == 998) {
      EXPECT_EQ(visible(), "0");
    } else if (r == 999 || r == 1500) {
      EXPECT_EQ(visible(), "1000") << r;
    }
  }
  // Commits the 500 rows left after the second thousand; without this call they would stay
  // invisible to the other session.
  w.AfterWork();
  EXPECT_EQ(visible(), "2500");
  // Columns a record leaves unset are NULL, not the last row's values.
  EXPECT_EQ(Rows("select count(*) from " + T + " where \"PRICE\" is not null or \"AT\" is not null"), "0\n");
}

TEST_F(DBWriter, SimpleUpsertUpdatesByKeyAndInsertsTheRest) {
  Exec("insert into " + T + " (\"ID\", \"NAME\") values (1, 'old'), (9, 'keep')");
  TestWriter w;
  w.Mode = "simple_upsert";
  w.SetConnection(&Connection());
  Struct.WriteMode = "upsert";
  Struct.KeyField = "ID";
  w.SetTableStruct(&Struct);
  // Key 1 exists and is updated, key 2 is not found and is inserted, and row 9 is not in the input
  // and must stay as it was.
  WriteAll(w, {{"1", "new", "1", "", "", ""}, {"2", "added", "2", "", "", ""}});
  EXPECT_EQ(Rows("select \"ID\", \"NAME\", \"PRICE\" from " + T + " order by \"ID\""),
            "1|new|1.00\n2|added|2.00\n9|keep|NULL\n");

  Struct.KeyField.clear();
  TestWriter keyless;
  keyless.Mode = "simple_upsert";
  keyless.SetConnection(&Connection());
  keyless.SetTableStruct(&Struct);
  // The missing key is reported by BeforeWork, before a row has been handed over.
  EXPECT_NE(ErrorOf([&] { keyless.BeforeWork(); }).find("the key field"), std::string::npos);
}

TEST_F(DBWriter, FailuresNameTheStatementAndTheServersMessage) {
  TestWriter none;
  none.SetConnection(&Connection());
  TTableStruct empty;
  none.SetTableStruct(&empty);
  EXPECT_EQ(ErrorOf([&] { none.BeforeWork(); }), "FieldNames is not init.");
  TestWriter unbound;
  unbound.SetTableStruct(&Struct);
  EXPECT_EQ(ErrorOf([&] { unbound.BeforeWork(); }), "Connection is not set");

  for (const char* mode : {"one_by_one", "batch_operate", "values_array"}) {
    Exec("delete from " + T);
    TestWriter w;
    w.Mode = mode;
    w.SetConnection(&Connection());
    Struct.WriteMode = "append";
    w.SetTableStruct(&Struct);
    w.BeforeWork();
    std::string error;
    // The same row goes in twice, so the second one repeats ID 1 and violates the primary key.
    for (int n = 0; n < 2; ++n) {
      for (int i = 0; i < 6; ++i) w.SetValue(i, kRows[0][static_cast<std::size_t>(i)]);
      // An executor may send a row in Write or hold it until AfterWork, so the error is looked for
      // in both places.
      try {
        w.Write();
      } catch (const std::exception& e) {
        error = e.what();
      }
    }
    if (error.empty()) error = ErrorOf([&] { w.AfterWork(); });
    else w.AfterWork();
    // rfind with position 0 tests for a prefix: the message opens with the statement, and the
    // server's text comes somewhere after it.
    EXPECT_EQ(error.rfind("insert into " + T, 0), 0u) << mode << ": " << error;
    EXPECT_NE(error.find("duplicate key"), std::string::npos) << mode << ": " << error;
    // A refused row leaves the rows before it in the transaction.
    if (std::string(mode) == "one_by_one") {
      EXPECT_EQ(Rows("select count(*) from " + T), "1\n");
    }
  }

  TestWriter w;
  w.Mode = "batch_operate";
  w.SetConnection(&Connection());
  w.SetTableStruct(&Struct);
  w.BeforeWork();
  // This executor converts the text as it is set, so a bad integer fails here, before Write, and
  // the message names the field.
  const std::string error = ErrorOf([&] { w.SetValue(0, "twelve"); });
  EXPECT_EQ(error.rfind("TBatchOperateExecutor.SetValue ID\r\n", 0), 0u) << error;
  w.AfterWork();
}

TEST_F(DBWriter, TheDB2WriterIsMadeByName) {
  std::unique_ptr<TDataWriter> w = TRttiUtil::CreateAs<TDataWriter>("UDB2Writer.TDB2Writer");
  EXPECT_FALSE(w->CanInitBySourceTableStruct());
  auto* db2 = dynamic_cast<TDB2Writer*>(w.get());
  ASSERT_NE(db2, nullptr);
  db2->SetTableStruct(&Struct);
  EXPECT_FALSE(db2->NeedReadSourceSample());
  // The writer keeps a pointer to Struct, so a change made after SetTableStruct counts. Asking for
  // detection on one field is enough to need a sample.
  Struct.DateFormats.SetValue("AT", "auto detect");
  EXPECT_TRUE(db2->NeedReadSourceSample());
}

TEST_F(DBWriter, LargeObjectsThroughTheParameterExecutors) {
  Exec("drop table if exists \"WL\"");
  Exec("create table \"WL\" (\"ID\" integer, \"DOC\" clob, \"BIN\" blob)");
  TTableStruct s;
  FillStruct(s, "WL", "append", {{"ID", ftInteger}, {"DOC", ftMemo}, {"BIN", ftBlob}});
  // 100000 letters plus seven characters, the last being the three-byte euro sign: length() counts
  // 100007 characters, not bytes.
  const std::string text = std::string(100000, 'x') + " it's \xE2\x82\xAC";
  for (const char* mode : {"one_by_one", "batch_operate"}) {
    Exec("delete from \"WL\"");
    TestWriter w;
    w.Mode = mode;
    w.SetConnection(&Connection());
    w.SetTableStruct(&s);
    // A binary value's text goes in as its bytes.
    WriteAll(w, {{"1", text, std::string("b\0\xFF", 3)}, {"2", "", "null"}});
    // The binary text has an explicit length of 3 because of its zero byte, and hex shows all
    // three bytes arriving. In row 2 the empty memo is stored as an empty text of length 0, while
    // "null" makes the blob NULL.
    EXPECT_EQ(Rows("select \"ID\", length(\"DOC\"), right(\"DOC\", 7), encode(\"BIN\", 'hex') from \"WL\" order by 1"),
              "1|100007| it's \xE2\x82\xAC|6200ff\n2|0||NULL\n")
        << mode;
  }
  Exec("drop table \"WL\"");
}

TEST_F(DBWriter, LargeIntegersAndDecimalsKeepEveryDigit) {
  Exec("drop table if exists \"WN\"");
  Exec("create table \"WN\" (\"K\" bigint, \"D\" decimal(31,10), \"F\" double precision)");
  TTableStruct s;
  FillStruct(s, "WN", "append", {{"K", ftLargeint}, {"D", ftBCD}, {"F", ftFloat}});
  for (const char* mode : {"one_by_one", "batch_operate", "values_array"}) {
    Exec("delete from \"WN\"");
    TestWriter w;
    w.Mode = mode;
    w.SetConnection(&Connection());
    w.SetTableStruct(&s);
    // The integer is 2^53 + 1, which a double would round to ...992. The decimal fills all 31
    // digits of its column, 21 before the point and 10 after, so a detour through floating point
    // would show in either.
    WriteAll(w, {{"9007199254740993", "123456789012345678901.0123456789", "0.1"}});
    EXPECT_EQ(Rows("select * from \"WN\""), "9007199254740993|123456789012345678901.0123456789|0.1\n") << mode;
  }
  Exec("drop table \"WN\"");
}

TEST_F(DBWriter, ColumnNamesHoldingParameterTokensStayNames) {
  // The first name holds the second column's parameter, the third a ":".
  Exec("drop table if exists \"WP\"");
  Exec("create table \"WP\" (\"X :p_B_0\" varchar(20), \"B\" varchar(40), \"C:D\" integer)");
  TTableStruct s;
  // Column B gets the parameter :p_B_0, which also stands inside the first column's name.
  // Replacing parameters by plain text search over the whole statement would damage that name.
  FillStruct(s, "WP", "append", {{"X :p_B_0", ftString}, {"B", ftString}, {"C:D", ftInteger}});
  for (const char* mode : {"one_by_one", "batch_operate", "loader", "values_array"}) {
    Exec("delete from \"WP\"");
    TestWriter w;
    w.Mode = mode;
    w.SetConnection(&Connection());
    w.SetTableStruct(&s);
    // The second value closes a quote and a bracket and goes on as SQL; it has to arrive as plain
    // data in every mode.
    WriteAll(w, {{"x", "b\"); delete from \"WP\"; --", "1"}});
    EXPECT_EQ(Rows("select * from \"WP\""), "x|b\"); delete from \"WP\"; --|1\n") << mode;
  }
  Exec("drop table \"WP\"");
}

TEST_F(DBWriter, EveryExecutorWritesIntoATableNamedLikeAScript) {
  THostileNames names(Connection());
  const std::string table = "\"SHARED\"." + THostileNames::Quoted(THostileNames::Table);
  TTableStruct s;
  FillStruct(s, THostileNames::Table.c_str(), "append", {{"ID", ftInteger}, {THostileNames::Column.c_str(), ftString}});
  s.Schema = "SHARED";
  for (const char* mode : {"one_by_one", "batch_operate", "loader", "values_array"}) {
    names.Exec("delete from " + table);
    TestWriter w;
    w.Mode = mode;
    w.SetConnection(&Connection());
    w.SetTableStruct(&s);
    // The second text equals the ID column's parameter after its "x ", so a value must not be
    // searched for parameters once it is in place.
    WriteAll(w, {{"7", "a'b\"c"}, {"8", "x :p_ID_0"}});
    EXPECT_EQ(names.Rows("select * from " + table + " order by 1"), "7|a'b\"c\n8|x :p_ID_0\n") << mode;
  }
  // UPDATE by the key, INSERT for a row the update did not find.
  s.WriteMode = "upsert";
  s.KeyField = "ID";
  TestWriter w;
  w.Mode = "simple_upsert";
  w.SetConnection(&Connection());
  w.SetTableStruct(&s);
  // The table still holds rows 7 and 8 from the last pass of the loop: 7 is updated, 9 is inserted
  // and 8 is left alone.
  WriteAll(w, {{"7", "new"}, {"9", "added"}});
  EXPECT_EQ(names.Rows("select * from " + table + " order by 1"), "7|new\n8|x :p_ID_0\n9|added\n");
  // The table's name contains a delete on the victim table, so its three rows show that this part
  // never ran as a statement.
  EXPECT_EQ(names.VictimRows(), "1\n2\n3\n");
  EXPECT_TRUE(names.Exists("SHARED", "t"));
}
