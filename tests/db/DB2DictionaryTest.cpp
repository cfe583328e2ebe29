// The DB2 dictionary against the stand-in's catalog views.
#include <gtest/gtest.h>

#include <algorithm>

#include "DBTestSupport.h"
#include "UDB2DBDictionary.h"
#include "UDBMetaData.h"
#include "UDBQuery.h"
#include "ULog.h"
#include "UMemoryLogAppender.h"

namespace {
// Looks for an exact match, letter case included.
bool Contains(const std::vector<std::string>& list, const std::string& item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}
} // namespace

// Factory comes from DB2Test. Dict hands out a reference to the factory's dictionary, so nothing
// here owns it, and a preset made through one call is seen by the next.
class DB2Dictionary : public DB2Test {
protected:
  TDBDictionary& Dict() { return *Factory->GetDBDictionary(); }
};

TEST_F(DB2Dictionary, SchemasDefaultSchemaTablesAndViews) {
  EXPECT_NE(dynamic_cast<TDB2DBDictionary*>(&Dict()), nullptr);
  const auto schemas = Dict().GetSchemas();
  // Only the schemas these tests need are looked for, because the server may list others as well.
  for (const char* s : {"DB2INST1", "SALES", "PERF", "Q'S"}) EXPECT_TRUE(Contains(schemas, s)) << s;
  EXPECT_EQ(Dict().GetDefaultSchema(), "DB2INST1");
  // The whole list is compared, order included: the names come in byte order, so the apostrophe of
  // O'NEIL sorts before the R of ORDERS, and lower case follows upper case. Views are not mixed
  // in.
  EXPECT_EQ(Dict().GetTables("DB2INST1"), (std::vector<std::string>{"EMPLOYEE", "O'NEIL", "ORDERS", "order items"}));
  EXPECT_EQ(Dict().GetViews("DB2INST1"), (std::vector<std::string>{"EMP_VIEW"}));
  EXPECT_EQ(Dict().GetTables("SALES"), (std::vector<std::string>{"REGION"}));
  EXPECT_TRUE(Dict().GetTables("NO_SUCH_SCHEMA").empty());
  EXPECT_TRUE(Dict().GetTables("db2inst1").empty()) << "a quoted schema keeps its case";
}

TEST_F(DB2Dictionary, AUserWithoutSysschemataGetsTheSchemasOwningTables) {
  // A factory of its own gives this test a second connection, set up with true for the restricted
  // user, and leaves the fixture's connection alone.
  TDBObjectFactory limited("DB2");
  SetStandinFields(*limited.GetConnection(), true);
  limited.GetConnection()->Open();
  TMemoryLogAppender log;
  // The global log keeps a pointer to this local object, so the appender has to be removed before
  // it goes out of scope.
  TLog::Global().AddAppender(&log);
  const auto schemas = limited.GetDBDictionary()->GetSchemas();
  TLog::Global().RemoveAppender(&log);
  EXPECT_TRUE(Contains(schemas, "DB2INST1"));
  EXPECT_TRUE(Contains(schemas, "SALES"));
  // The refused catalog view is no error of the call, but it is logged.
  EXPECT_NE(log.GetText().find("[error]\tTDB2DBDictionary.GetSchemas error: "), std::string::npos) << log.GetText();
}

// Without a connection the dictionary cannot say "no schemas": that is raised.
// The default schema stays empty; every error is logged.
TEST_F(DB2Dictionary, ALostConnectionIsNoEmptySchemaList) {
  // The connection is lost in two ways below, and one appender collects the messages of both.
  TMemoryLogAppender log;
  TLog::Global().AddAppender(&log);
  // Closed here, or ended by the server.
  TDBObjectFactory other("DB2");
  SetStandinFields(*other.GetConnection(), false);
  other.GetConnection()->Open();
  // The connection asks for the number of its own server process, so that exactly this one can be
  // ended. The number is copied into a string to outlast the query.
  TDBQuery pid(other.GetConnection());
  pid.SQL = "select pg_backend_pid()";
  pid.Open();
  const std::string backend(pid.FieldText(0));
  pid.Close();
  Exec("select pg_terminate_backend(" + backend + ")");
  // Nobody called Close on this connection, so the loss shows only when the dictionary runs its
  // statement. The fallback to the schemas owning tables must not turn it into an empty list.
  EXPECT_THROW(other.GetDBDictionary()->GetSchemas(), Exception);

  // The second way: the connection is closed on the client side, which gives the message
  // "Connection is not open" looked for below.
  Connection().Close();
  EXPECT_THROW(Dict().GetSchemas(), Exception);
  EXPECT_EQ(Dict().GetDefaultSchema(), "");
  EXPECT_THROW(Dict().GetTables("DB2INST1"), Exception) << "metadata errors reach the caller";
  TLog::Global().RemoveAppender(&log);
  const std::string text = log.GetText();
  EXPECT_NE(text.find("[error]\tTDB2DBDictionary.GetSchemas error: Connection is not open"), std::string::npos) << text;
  EXPECT_NE(text.find("[error]\tTDB2DBDictionary.GetDefaultSchema error: Connection is not open"), std::string::npos)
      << text;
}

TEST_F(DB2Dictionary, ColumnTypeTexts) {
  // Each entry is a column name, an equals sign and the type text, in the order of the table's
  // columns. Lengths and scales appear only where the type has them, and an unbounded varchar
  // shows the length -1.
  const auto types = Dict().GetDBFieldTypes("DB2INST1", "EMPLOYEE");
  EXPECT_EQ(types, (std::vector<std::string>{"ID=integer", "NAME=varchar(40)", "DEPT=char(5)", "SALARY=decimal(10,2)",
                                             "BONUS=double", "RATING=real", "BIGNUM=bigint", "SMALLNUM=smallint",
                                             "HIRED=date", "START_TIME=time", "UPDATED=timestamp", "NOTES=clob",
                                             "PHOTO=blob", "STATUS=varchar(10)", "FREE=varchar(-1)"}));
}

// One statement answers for several tables, each table's entries as the
// statement for that table alone gives them; names with quotes are
// parameters like any other, and a table the catalog does not list has none.
TEST_F(DB2Dictionary, ColumnTypeTextsOfSeveralTablesAtOnce) {
  const std::vector<std::string> tables = {"EMPLOYEE", "O'NEIL", "order items", "X' or '1'='1", "ORDERS"};
  const auto types = Dict().GetDBFieldTypesOf("DB2INST1", tables);
  // Five names go in and four come out: the one with the condition in it matches no table, and
  // such a name is missing from the map instead of having an empty entry.
  EXPECT_EQ(types.size(), 4u);
  for (const std::string& table : tables) {
    SCOPED_TRACE(table);
    const auto found = types.find(table);
    // The statement for a single table serves as the reference, so both ways have to give the same
    // texts in the same order.
    const std::vector<std::string> alone = Dict().GetDBFieldTypes("DB2INST1", table);
    if (alone.empty()) EXPECT_EQ(found, types.end());
    else EXPECT_EQ(found == types.end() ? std::vector<std::string>{} : found->second, alone);
  }
  // An empty list of tables gives an empty map, not all tables of the schema.
  EXPECT_TRUE(Dict().GetDBFieldTypesOf("DB2INST1", {}).empty());
}

TEST_F(DB2Dictionary, TableDescription) {
  // The description holds lists of names and values, keyed by column or by index. Flags are kept
  // as text, "-1" for yes and "0" for no, and a column that is not part of the key still has its
  // "0" entry.
  auto info = Dict().GetTableInfo("DB2INST1", "EMPLOYEE");
  EXPECT_EQ(info->Schema, "DB2INST1");
  EXPECT_EQ(info->FieldNames.Count(), 15);
  EXPECT_EQ(info->FieldTypes.Value("FREE"), "varchar(MAX)") << "an unbounded varchar in a description";
  EXPECT_EQ(info->FieldTypes.Value("SALARY"), "decimal(10,2)");
  EXPECT_EQ(info->NotNulls.Value("NAME"), "-1");
  EXPECT_EQ(info->NotNulls.Value("DEPT"), "0");
  EXPECT_EQ(info->DefaultValues.Value("STATUS"), "'ACTIVE'");
  EXPECT_EQ(info->PrimaryKeys.Value("ID"), "-1");
  EXPECT_EQ(info->PrimaryKeys.Value("NAME"), "0");
  EXPECT_EQ(info->AutoIncrements.Value("ID"), "-1") << "GENERATED BY DEFAULT";
  // The index behind the primary key is listed like any other unique index.
  EXPECT_EQ(info->IndexTypes.Value("EMPLOYEE_pkey"), "UNIQUE");

  auto orders = Dict().GetTableInfo("DB2INST1", "ORDERS");
  EXPECT_EQ(orders->AutoIncrements.Value("ORDER_NO"), "0") << "GENERATED ALWAYS is not an auto-increment column";
  // An index over several columns keeps them in one text, separated by commas.
  EXPECT_EQ(orders->IndexColumns.Value("ORDERS_CUST_ITEM"), "CUSTOMER,ITEM");
  EXPECT_EQ(orders->IndexTypes.Value("ORDERS_CUST_ITEM"), "UNIQUE");
  EXPECT_EQ(orders->IndexTypes.Value("ORDERS_QTY"), "NON_UNIQUE");
  // CODE has a unique index and allows no nulls, yet it is not the primary key; the two properties
  // must not be mixed up.
  EXPECT_TRUE(FlagValue(orders->NotNulls.Value("CODE")));
  EXPECT_FALSE(FlagValue(orders->PrimaryKeys.Value("CODE")));
}

TEST_F(DB2Dictionary, UniqueKeysAreSingleColumnUniqueIndexes) {
  // ORDERS_CUST_ITEM is unique too but covers two columns, so neither CUSTOMER nor ITEM alone
  // identifies a row, and ORDERS_QTY is not unique. That leaves CODE.
  EXPECT_EQ(Dict().GetUniqueKeyFields("DB2INST1", "ORDERS"), (std::vector<std::string>{"CODE"}));
  EXPECT_EQ(Dict().GetUniqueKeyFields("DB2INST1", "EMPLOYEE"), (std::vector<std::string>{"ID"}));
  EXPECT_TRUE(Dict().GetUniqueKeyFields("DB2INST1", "order items").empty());
}

TEST_F(DB2Dictionary, QuotesInNamesNeitherBreakNorChangeStatements) {
  // GetConstraintsSql is called on the DB2 class, so the cast is needed, and a failed one has to
  // end the test before the pointer is used.
  auto dict = dynamic_cast<TDB2DBDictionary*>(&Dict());
  ASSERT_NE(dict, nullptr);
  // This statement carries the names as literals, not as parameters, so an apostrophe has to be
  // doubled. An empty schema drops its condition, and the table name alone then decides.
  EXPECT_EQ(dict->GetConstraintsSql("S", "T"),
            "SELECT COLNAME, KEYSEQ, GENERATED FROM syscat.COLUMNS WHERE \r\ntabschema='S' and \r\ntabname='T' "
            "ORDER BY COLNO\r\n");
  EXPECT_EQ(dict->GetConstraintsSql("", "O'NEIL"),
            "SELECT COLNAME, KEYSEQ, GENERATED FROM syscat.COLUMNS WHERE \r\ntabname='O''NEIL' ORDER BY COLNO\r\n");
  auto info = Dict().GetTableInfo("DB2INST1", "O'NEIL");
  EXPECT_EQ(info->FieldNames.Items(), (std::vector<std::string>{"K", "V"}));
  EXPECT_EQ(info->PrimaryKeys.Value("K"), "-1");
  // Here the apostrophe is in the schema name, which goes through the same statements as the table
  // name.
  auto quoted = Dict().GetTableInfo("Q'S", "T");
  EXPECT_EQ(quoted->PrimaryKeys.Value("A"), "-1");
  EXPECT_EQ(Dict().GetUniqueKeyFields("Q'S", "T"), (std::vector<std::string>{"A"}));
  // A name that would end the literal and add a condition matches nothing.
  auto none = Dict().GetTableInfo("DB2INST1", "X' or '1'='1");
  // A table that is not found gives a description with empty lists, not an error, so callers have
  // to look at the counts.
  EXPECT_EQ(none->FieldNames.Count(), 0);
  EXPECT_EQ(none->PrimaryKeys.Count(), 0);
}

TEST_F(DB2Dictionary, StatementTextsAndDescription) {
  EXPECT_EQ(Dict().GetSelectSql("DB2INST1", "EMPLOYEE"), "select * from \"DB2INST1\".\"EMPLOYEE\"");
  // An empty schema leaves the qualifier out, as in the helper's GetQualifiedName.
  EXPECT_EQ(Dict().GetDropTableSql("", "T"), "drop table \"T\"");
  EXPECT_EQ(Dict().QuoteName("S"), "\"S\"");
  EXPECT_TRUE(Dict().SupportsSchema());
  EXPECT_EQ(Dict().GetDatabaseName(), Connection().Database);
  // The description reads user@server:port:database, built from the fields of the connection.
  EXPECT_EQ(Dict().GetDescription(), Connection().UserName + "@" + Connection().Server + ":" +
                                         std::to_string(Connection().Port) + ":" + Connection().Database);
  EXPECT_TRUE(Dict().SupportsQueryRecCount("select 1"));
  // The preset schema and the current table are plain state of the dictionary; setting them does
  // not require the table to be looked up first.
  Dict().SetPresetSchema("SALES");
  Dict().SetCurrentTable("REGION");
  EXPECT_EQ(Dict().GetPresetSchema(), "SALES");
  EXPECT_EQ(Dict().GetCurrentTable(), "REGION");
}

// BuildSql only puts text together, so no connection is needed. Each restriction adds a question
// mark to the statement and its value to params, and the two have to stay in the same order.
TEST(DBMetaData, RestrictionsBecomeParameters) {
  std::vector<std::string> params;
  const std::string sql = TDBMetaData::BuildSql(
      "Tables", {{"TABLE_CATALOG", "sample"}, {"TABLE_SCHEMA", "\"A\"\"B\""}, {"TABLE_TYPE", "VIEW"}}, params);
  // The catalog is left out of both text and parameters. The quoted schema loses its outer quotes
  // and its doubled quote becomes one, and the table type VIEW turns into the catalog's code V.
  EXPECT_EQ(params, (std::vector<std::string>{"A\"B", "V"}));
  EXPECT_EQ(sql.find("sample"), std::string::npos);
  EXPECT_NE(sql.find("TABSCHEMA = ?"), std::string::npos);
  // params still holds the values of the call before; the result shows that they are replaced and
  // not added to.
  TDBMetaData::BuildSql("IndexColumns", {{"TABLE_SCHEMA", "S"}, {"TABLE_NAME", "O'NEIL"}}, params);
  EXPECT_EQ(params, (std::vector<std::string>{"S", "O'NEIL"}));
  TDBMetaData::BuildSql("Columns", {{"TABLE_SCHEMA", "\"\""}, {"TABLE_NAME", "\"T\""}}, params);
  EXPECT_EQ(params, (std::vector<std::string>{"T"})) << "an empty schema restricts nothing";
  // The list of tables gets one question mark per name. Its names are not unquoted, unlike a
  // TABLE_NAME restriction: "Q" keeps its quotes here, while "T" lost them above.
  const std::string several = TDBMetaData::BuildSql("Columns", {{"TABLE_SCHEMA", "S"}}, params, {"A", "O'NEIL", "\"Q\""});
  EXPECT_NE(several.find("TABNAME IN (?, ?, ?)"), std::string::npos) << several;
  EXPECT_EQ(params, (std::vector<std::string>{"S", "A", "O'NEIL", "\"Q\""})) << "names are taken exactly";
  // An unknown collection name is an error, not an empty statement.
  EXPECT_THROW(TDBMetaData::BuildSql("Procedures", {}, params), Exception);
}

TEST(DBDictionary, AbstractOperationsOfThePlainBase) {
  TDBDictionary plain;
  // The plain base has no catalog to ask, so these operations raise an error instead of returning
  // something empty that could pass for an answer.
  EXPECT_THROW(plain.GetSchemas(), Exception);
  EXPECT_THROW(plain.GetDescription(), Exception);
  EXPECT_EQ(FlagText(true), "-1");
  // A flag is not read as a free yes or no text; "-1", the form FlagText writes, counts as true.
  EXPECT_FALSE(FlagValue("yes"));
  EXPECT_TRUE(FlagValue("-1"));
}
