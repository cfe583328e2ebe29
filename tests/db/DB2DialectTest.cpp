// The SQL dialect: quoting, qualified names, limits and the statements that
// PostgreSQL cannot run (DB2's keep-alive and MERGE), checked as text.
#include <gtest/gtest.h>

#include "TestSupport.h"

#include "UDB2DBHelper.h"
#include "UDBObjectFactory.h"

// Catalog names are taken literally: each one is wrapped in quotes and each quote inside is
// doubled, whatever the name looks like. For a" this gives "a""" with the doubled quote followed
// by the closing one. All three methods have to agree.
TEST(DB2DBHelper, QuotesCatalogNamesAlwaysWithInnerQuotesDoubled) {
  TDB2DBHelper h;
  struct Case {
    const char* name;
    const char* quoted;
  } cases[] = {
      {"EMPLOYEE", "\"EMPLOYEE\""},
      {"order items", "\"order items\""},
      {"O'NEIL", "\"O'NEIL\""},
      {"", "\"\""},
      // A catalog name that looks quoted is a name with quotes in it.
      {"\"X\"", "\"\"\"X\"\"\""},
      {"A\"B", "\"A\"\"B\""},
      {"t;delete from \"SEC\".\"V\";select * from \"SHARED\".\"t\"",
       "\"t;delete from \"\"SEC\"\".\"\"V\"\";select * from \"\"SHARED\"\".\"\"t\"\"\""},
      {"a\"", "\"a\"\"\""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(h.QuoteName(c.name), c.quoted) << c.name;
    EXPECT_EQ(h.QuoteTableName(c.name), c.quoted) << c.name;
    EXPECT_EQ(h.QuoteFieldName(c.name), c.quoted) << c.name;
  }
  // A blank schema leaves the qualifier out, and spaces around a schema are cut off, but a table
  // name keeps its spaces because they may belong to it.
  EXPECT_EQ(h.GetQualifiedName("   ", "  T  "), "\"  T  \"");
  EXPECT_EQ(h.GetQualifiedName(" S ", "T"), "\"S\".\"T\"");
  EXPECT_EQ(h.GetQuotedNameList({"A", "B b"}), "\"A\",\"B b\"");
  EXPECT_EQ(h.GetQuotedNameList({}), "");
  // Only the apostrophes inside are doubled; the caller puts the outer ones around the result.
  EXPECT_EQ(h.QuoteString("O'Brien"), "O''Brien");
  EXPECT_EQ(h.GetQualifiedName("S\"", "T;x"), "\"S\"\"\".\"T;x\"");
}

// A typed name may already carry its quotes, and then it is kept as it is. QuoteTypedObjectName
// differs from QuoteTypedName for plain names only: it leaves them bare, so DB2 folds ix1_T to
// IX1_T, while the quoted form keeps the case. 1X starts with a digit and A-B holds a hyphen, so
// neither can stay bare. A lone pair of quotes encloses no name, so its two characters are doubled
// and wrapped, which makes six.
TEST(DB2DBHelper, TypedNamesKeepOnlyOneWellFormedQuotedIdentifier) {
  TDB2DBHelper h;
  struct Case {
    const char* name;
    const char* quoted;   // QuoteTypedName
    const char* object;   // QuoteTypedObjectName
  } cases[] = {
      {"EMPLOYEE", "\"EMPLOYEE\"", "EMPLOYEE"},
      {"ix1_T", "\"ix1_T\"", "ix1_T"},
      {"\"X\"", "\"X\"", "\"X\""},
      {"\"A \"\"B\"\"\"", "\"A \"\"B\"\"\"", "\"A \"\"B\"\"\""},
      {"1X", "\"1X\"", "\"1X\""},
      {"A-B", "\"A-B\"", "\"A-B\""},
      {"", "\"\"", "\"\""},
      // Not one well-formed quoted identifier: quoted as a whole.
      {"\"\"", "\"\"\"\"\"\"", "\"\"\"\"\"\""},
      {"\"", "\"\"\"\"", "\"\"\"\""},
      {"\"A\"B\"", "\"\"\"A\"\"B\"\"\"", "\"\"\"A\"\"B\"\"\""},
      {"\"A\"\"", "\"\"\"A\"\"\"\"\"", "\"\"\"A\"\"\"\"\""},
      {"\"S\".\"T\"", "\"\"\"S\"\".\"\"T\"\"\"", "\"\"\"S\"\".\"\"T\"\"\""},
      {"\"x\";drop table t;--\"", "\"\"\"x\"\";drop table t;--\"\"\"", "\"\"\"x\"\";drop table t;--\"\"\""},
      {" \"X\"", "\" \"\"X\"\"\"", "\" \"\"X\"\"\""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(h.QuoteTypedName(c.name), c.quoted) << c.name;
    EXPECT_EQ(h.QuoteTypedObjectName(c.name), c.object) << c.name;
  }
}

TEST(DB2DBHelper, FixedAnswers) {
  TDB2DBHelper h;
  // A check DB2 and the stand-in both answer.
  EXPECT_EQ(h.GetKeepAliveSql(), "values (1)");
  // DB2 wants the cursor clause; the stand-in runs the plain statement.
  EXPECT_EQ(h.GetSavepointSql(nullptr, "SP"), "SAVEPOINT SP ON ROLLBACK RETAIN CURSORS");
  EXPECT_EQ(h.LimitSql("select * from \"S\".\"T\"", 10), "select * from \"S\".\"T\" fetch first 10 rows only");
  // The limit is appended to whatever it gets.
  EXPECT_EQ(h.LimitSql("select 1;", 5), "select 1; fetch first 5 rows only");
  EXPECT_TRUE(h.NeedStringToDateFunction());
  // The two answers belong together: a helper that says it needs a function has to name one, or
  // the base class raises an error.
  EXPECT_EQ(h.GetStringToDateFunction(TFieldType::ftDate), "TIMESTAMP_FORMAT");
  EXPECT_TRUE(h.UseTransaction());
  EXPECT_EQ(h.GetCommitCount(), 1000);
  // The type passed along does not change the result; the parameter is named without a cast.
  EXPECT_EQ(h.GetParamExpr("p_A_0", "varchar(10)"), ":p_A_0");
  EXPECT_EQ(h.GetLobParamExpr("p_A_0", "clob"), ":p_A_0");
  EXPECT_EQ(h.GetDateLiteralMarker(), "");
  EXPECT_EQ(h.GetBlobTypeName(), "BLOB");
  EXPECT_EQ(h.GetClobTypeName(), "CLOB");
  EXPECT_FALSE(h.HasExtraLobKind1());
  EXPECT_FALSE(h.HasExtraLobKind2());
}

TEST(DB2DBHelper, MergeStatementForUpserts) {
  TDB2DBHelper h;
  // Fields and values are matched by position, and the values go in as finished SQL, so a
  // parameter and a literal can stand side by side. The key column serves as the join condition
  // and is still part of the update and insert lists.
  EXPECT_EQ(h.GetUpsertSql("S", "T", "ID", {"ID", "NAME"}, {":p_ID_0", "'x'"}),
            "MERGE INTO \"S\".\"T\" AS tab\r\n"
            "USING (VALUES\r\n"
            "\t(:p_ID_0,'x')\r\n"
            ") AS merge (\"ID\",\"NAME\")\r\n"
            "ON tab.\"ID\" = merge.\"ID\"\r\n"
            "WHEN MATCHED THEN\r\n\tUPDATE SET tab.\"ID\"=merge.\"ID\",tab.\"NAME\"=merge.\"NAME\"\r\n"
            "WHEN NOT MATCHED THEN\r\n\tINSERT (\"ID\",\"NAME\")\r\n"
            "\tVALUES (merge.\"ID\",merge.\"NAME\")");
  // A blank schema is left out here too. The first 27 characters reach just into the USING line,
  // enough to show that the table stands alone.
  EXPECT_EQ(h.GetUpsertSql(" ", "T", "K", {"K"}, {"1"}).substr(0, 27), "MERGE INTO \"T\" AS tab\r\nUSIN");
}

namespace {
// Claims to need a date function but names none, which makes the base method raise its error.
class TNeedsButNames : public TDBHelper {
public:
  bool NeedStringToDateFunction() override { return true; }
};
// Needs no date function, so the base method answers with an empty text instead of an error.
class TNeedsNot : public TDBHelper {
public:
  bool NeedStringToDateFunction() override { return false; }
};
} // namespace

// The plain base quotes nothing and returns a statement without a limit. An upsert has no neutral
// form, so there it throws.
TEST(DBHelper, BaseDefaults) {
  TDBHelper base;
  EXPECT_EQ(base.QuoteName("a b"), "a b");
  EXPECT_EQ(base.GetQualifiedName("s", "t"), "s.t");
  EXPECT_EQ(base.LimitSql("select 1", 10), "select 1");
  EXPECT_EQ(base.GetKeepAliveSql(), "");
  EXPECT_TRUE(base.SupportsQueryRecCount(nullptr, "select 1"));
  EXPECT_THROW(base.GetUpsertSql("s", "t", "k", {}, {}), Exception);
  // The message carries the name of the derived class without its namespace, which tells the
  // implementer where the method is missing.
  EXPECT_EQ(ErrorOf([&] { TNeedsButNames().GetStringToDateFunction(TFieldType::ftDate); }), "Class: TNeedsButNames Should implement GetStringToDateFunction");
  EXPECT_EQ(TNeedsNot().GetStringToDateFunction(TFieldType::ftDate), "");
}

TEST(DB2DBHelper, CreatedByNameForTheKind) {
  // The temporary returned by NewDBHelper lives until the end of this statement, so the pointer
  // taken from it is still valid when it is compared.
  EXPECT_NE(dynamic_cast<TDB2DBHelper*>(TDBObjectFactory::NewDBHelper("DB2").get()), nullptr);
}
