// Names from the catalog that hold quotes, ";" and blanks: a table named like
// a script is read, sampled, counted, described and dropped as that one
// table, and the statement it names never runs.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>

#include "DBTestSupport.h"
#include "OdbcScript.h"
#include "UDB2DBHelper.h"
#include "UDB2Reader.h"
#include "UDB2TableCreator.h"
#include "UDBQuery.h"
#include "UTableSourceOptions.h"

class HostileNames : public DB2Test {
protected:
  void SetUp() override {
    DB2Test::SetUp();
    if (Factory) Names = std::make_unique<THostileNames>(Connection());
  }
  void TearDown() override {
    // Whatever the test did, and whether or not it ended early, the
    // statement inside the name never ran.
    if (Names) {
      EXPECT_EQ(Names->VictimRows(), "1\n2\n3\n") << "the victim's rows";
    }
    Names.reset();
    DB2Test::TearDown();
  }
  static std::size_t Statements(const std::string& sql) { return TOdbcScript::SplitStatements(sql).size(); }

  std::unique_ptr<THostileNames> Names;
  const std::string& Table = THostileNames::Table;
  const std::string& Column = THostileNames::Column;
};

TEST(HostileNameQuoting, EveryStatementBuiltFromTheNamesIsOneStatement) {
  TDB2DBHelper h;
  const std::string t = THostileNames::Table, c = THostileNames::Column;
  const std::string table = "\"t;delete from \"\"SEC\"\".\"\"V\"\";select * from \"\"SHARED\"\".\"\"t\"\"\"";
  EXPECT_EQ(h.GetQualifiedName("SHARED", t), "\"SHARED\"." + table);
  for (const std::string& sql :
       {"select " + h.GetQuotedNameList({c, "ID"}) + " from " + h.GetQualifiedName("SHARED", t),
        h.LimitSql("select * from " + h.GetQualifiedName("SHARED", t), 10),
        h.GetUpsertSql("SHARED", t, "ID", {"ID", c}, {":p_ID_0", ":p_x_0"})})
    EXPECT_EQ(TOdbcScript::SplitStatements(sql).size(), 1u) << sql;
}

TEST_F(HostileNames, TheTableSourceSamplesAndReadsThatTableOnly) {
  TTableSourceOptions so;
  so.SetSchema("SHARED");
  so.SetTable(Table);
  so.Refresh(); // the sample of the first rows
  EXPECT_EQ(Names->VictimRows(), "1\n2\n3\n");
  ASSERT_EQ(so.OriginColumnCount(), 2);
  ASSERT_EQ(so.SampleRows.size(), 2u);
  EXPECT_EQ(so.SampleRows[1][1], "two");

  so.AddSelectedColumn(1, Column);
  so.AddSelectedColumn(0, "ID");
  so.PrepareConvert();
  EXPECT_EQ(Statements(so.GetSelectSql()), 1u) << so.GetSelectSql();
  EXPECT_EQ(so.TableStruct().FieldNames.Items(), (std::vector<std::string>{Column, "ID"}));
  EXPECT_EQ(so.TableStruct().ColumnDBTypes.Value(Column), "varchar(20)");
  TDataReader& r = *so.DataReader();
  r.Open();
  EXPECT_EQ(r.GetRecordCount(), 2);
  ASSERT_EQ(r.GetColumnCount(), 2);
  EXPECT_EQ(r.GetValue(0), "one");
  EXPECT_EQ(r.GetValue(1), "1");
  r.Close();
  EXPECT_EQ(Names->VictimRows(), "1\n2\n3\n");
}

TEST_F(HostileNames, TheCountWrappersCountThatTable) {
  const std::string sql = Factory->GetDBDictionary()->GetSelectSql("SHARED", Table);
  TDBQuery q(&Connection());
  q.SQL = sql;
  q.QueryRecCount = true;
  EXPECT_EQ(q.RecordCount(), 2);
  // The reader of a table counts the statement it runs.
  auto r = ConvertFactory->NewReader();
  r->Kind = "Table";
  r->Sql = sql;
  r->Open();
  EXPECT_EQ(r->GetRecordCount(), 2);
  r->Close();
  EXPECT_EQ(Names->VictimRows(), "1\n2\n3\n");
}

TEST_F(HostileNames, TheDictionaryDescribesThatTable) {
  TDBDictionary& d = *Factory->GetDBDictionary();
  const std::vector<std::string> tables = d.GetTables("SHARED");
  EXPECT_NE(std::find(tables.begin(), tables.end(), Table), tables.end());
  auto info = d.GetTableInfo("SHARED", Table);
  EXPECT_EQ(info->FieldNames.Items(), (std::vector<std::string>{"ID", Column}));
  EXPECT_EQ(info->PrimaryKeys.Value("ID"), "-1");
  EXPECT_EQ(d.GetUniqueKeyFields("SHARED", Table), (std::vector<std::string>{"ID"}));
  EXPECT_EQ(d.GetDBFieldTypes("SHARED", Table), (std::vector<std::string>{"ID=integer", Column + "=varchar(20)"}));
}

TEST_F(HostileNames, DroppingTheTableDropsThatTableOnly) {
  const std::string sql = Factory->GetDBDictionary()->GetDropTableSql("SHARED", Table);
  EXPECT_EQ(ErrorOf([&] { Factory->GetSqlExecutor()->ExecuteStatement(sql); }), "(no error)");
  EXPECT_FALSE(Names->Exists("SHARED", Table));
  EXPECT_TRUE(Names->Exists("SHARED", "t"));
}

TEST_F(HostileNames, ABuiltStatementRunsAsOneWhateverItHolds) {
  // The executor of built statements never splits: a text of two statements
  // is refused as a whole or runs as the server takes it, never piece by piece
  // through the splitter that the user's scripts go through.
  std::vector<std::string> ran;
  TUniSqlExecutor& x = *Factory->GetSqlExecutor();
  x.OnStatement = [&](const std::string& s, long) { ran.push_back(s); };
  const std::string text = "select 1 from \"SEC\".\"V\"; select 2";
  EXPECT_TRUE(x.ExecuteStatement(text));
  EXPECT_EQ(ran, (std::vector<std::string>{text}));
  x.OnStatement = nullptr;
}

TEST_F(HostileNames, TheCreateTableToolQuotesTypedNames) {
  TDB2TableCreator c;
  c.SetSqlExecutor(Factory->GetSqlExecutor());
  TTableInfo info;
  info.Schema = "SHARED";
  // Typed names that are not one quoted identifier are quoted as they are; an
  // already quoted identifier is taken as written.
  info.Table = "u;delete from \"SEC\".\"V\";select 1";
  info.FieldNames.Assign({"ID", Column, "\"Mixed \"\"Case\"\"\""});
  info.FieldTypes.Assign({"ID=integer", Column + "=varchar(5)", "\"Mixed \"\"Case\"\"\"=integer"});
  info.PrimaryKeys.Assign({"ID=-1"});
  info.IndexColumns.Assign({"IX;drop table x=" + Column});
  info.IndexTypes.Assign({"IX;drop table x=NON_UNIQUE"});
  c.SetTableInfo(&info);
  ASSERT_TRUE(c.Execute()) << c.GetSqlText();
  for (const std::string& sql : c.IndexSqls()) EXPECT_EQ(Statements(sql), 1u) << sql;
  EXPECT_EQ(Statements(c.CreateTableSql()), 1u) << c.CreateTableSql();
  EXPECT_TRUE(Names->Exists("SHARED", info.Table));
  auto created = Factory->GetDBDictionary()->GetTableInfo("SHARED", info.Table);
  EXPECT_EQ(created->FieldNames.Items(), (std::vector<std::string>{"ID", Column, "Mixed \"Case\""}));
  EXPECT_EQ(created->PrimaryKeys.Value("ID"), "-1");
  EXPECT_EQ(created->IndexColumns.Count(), 2) << created->IndexColumns.Text();
  EXPECT_EQ(Names->VictimRows(), "1\n2\n3\n");

  info.Table = "\"Quoted \"\"T\"\"\"";
  info.IndexColumns.Clear();
  info.IndexTypes.Clear();
  ASSERT_TRUE(c.Execute()) << c.GetSqlText();
  EXPECT_TRUE(Names->Exists("SHARED", "Quoted \"T\""));
}

// Tables whose names differ only in blanks at their ends are different
// tables: named as the catalog gives them or written as one quoted
// identifier, each is sampled, read and counted as itself, never as the one
// without the blanks. They live in a schema of
// the test's own, which other test programs do not list.
class QuotedNames : public DB2Test {
protected:
  void SetUp() override {
    DB2Test::SetUp();
    if (!Factory) return;
    Exec("drop schema if exists \"" + Schema + "\" cascade");
    Exec("create schema \"" + Schema + "\"");
  }
  void TearDown() override {
    if (Factory) Exec("drop schema if exists \"" + Schema + "\" cascade");
    DB2Test::TearDown();
  }
  const std::string Schema = "QUOTED_NAMES_" + std::to_string(getpid());
};

TEST_F(QuotedNames, ACatalogOrQuotedNameKeepsTheBlanksAtItsEnds) {
  const std::vector<std::string> names = {"LEAD", " LEAD", "LEAD ", "  LEAD  "};
  for (std::size_t k = 0; k < names.size(); ++k) {
    const std::string table = THostileNames::Quoted(Schema) + "." + THostileNames::Quoted(names[k]);
    Exec("create table " + table + " (\"N\" integer)");
    Exec("insert into " + table + " values (" + std::to_string(k) + ")");
  }
  // Each name as the catalog gives it, then those with blanks quoted.
  for (std::size_t i = 0; i < 2 * names.size(); ++i) {
    const std::size_t k = i % names.size();
    if (i == names.size()) continue;
    const std::string given = i < names.size() ? names[k] : " " + THostileNames::Quoted(names[k]);
    SCOPED_TRACE("table [" + given + "]");
    const std::string expected = std::to_string(k);
    TTableSourceOptions so;
    so.SetSchema(Schema);
    so.SetTable(given);
    so.Refresh();
    ASSERT_EQ(so.SampleRows.size(), 1u);
    EXPECT_EQ(so.SampleRows[0][0], expected);
    so.PrepareConvert();
    // The catalog describes that table.
    EXPECT_EQ(so.TableStruct().ColumnDBTypes.Text(), "N=integer\r\n");
    TDataReader& r = *so.DataReader();
    r.Open();
    EXPECT_EQ(r.GetRecordCount(), 1);
    EXPECT_EQ(r.GetValue(0), expected);
    r.Close();
    EXPECT_EQ(Rows(Factory->GetDBDictionary()->GetSelectSql(Schema, given)), expected + "\n");
  }
}

TEST(QualifiedNames, TableNamesKeepTheirBlanksAndQuotedOnesWithBlanksAreTakenAsWritten) {
  TDB2DBHelper db2;
  EXPECT_EQ(db2.GetQualifiedName("SEC", "\" lead\""), "\"SEC\".\" lead\"");
  EXPECT_EQ(db2.GetQualifiedName(" \"SEC \" ", " \"lead \" "), "\"SEC \".\"lead \"");
  // The catalog's name as it is; a schema from a padded list is trimmed.
  EXPECT_EQ(db2.GetQualifiedName(" SEC ", " lead "), "\"SEC\".\" lead \"");
  // A quoted name without blanks at its ends is a catalog name with quotes.
  EXPECT_EQ(db2.GetQualifiedName("SEC", "\"V\""), "\"SEC\".\"\"\"V\"\"\"");
  EXPECT_EQ(db2.GetQualifiedName("SEC", "\" a\" \"b\""), "\"SEC\".\"\"\" a\"\" \"\"b\"\"\"");
}
