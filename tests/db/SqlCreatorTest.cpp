// Statement texts of the SQL generator for a DB2 destination, value
// substitution, and the name routines it uses.
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "OdbcScript.h"
#include "UDB2DBHelper.h"
#include "UDataStructUtil.h"
#include "UStringUtil.h"
#include "USqlCreator.h"

namespace {
const std::string CRLF = "\r\n";

struct Fixture {
  TTableStruct Struct;
  TSqlCreator Creator;
  explicit Fixture(std::vector<std::pair<std::string, TFieldType>> fields) {
    Struct.SetDBType("DB2");
    Struct.Schema = "S";
    Struct.TableName = "T";
    for (const auto& [name, type] : fields) {
      Struct.FieldNames.Add(name);
      Struct.FieldTypes[name] = type;
    }
    Creator.SetTableStruct(&Struct);
    Creator.SetDBHelper(std::make_unique<TDB2DBHelper>());
  }
};
using enum TFieldType;
} // namespace

TEST(DataStructUtil, MakeNextName) {
  struct Case {
    std::string name;
    int width, digits;
    std::string next;
  } cases[] = {
      {"p_A_B_0", 30, 4, "p_A_B_0_001"},
      {std::string(28, 'c') + "_0", 30, 4, std::string(26, 'c') + "_001"},
      {std::string(26, 'c') + "_001", 30, 4, std::string(26, 'c') + "_002"},
      {std::string(26, 'c') + "_099", 30, 4, std::string(26, 'c') + "_100"},
      {std::string(26, 'c') + "_x", 30, 4, std::string(26, 'c') + "_001"},
      {"ABC", 255, 4, "ABC_001"},
  };
  for (const Case& c : cases) EXPECT_EQ(UDataStructUtil::MakeNextName(c.name, c.width, c.digits), c.next) << c.name;

  TStringList list{"a", "B", "a", "A"};
  EXPECT_EQ(UDataStructUtil::LastIndexOfText("a", list), 2);
  EXPECT_EQ(UDataStructUtil::LastIndexOfText("b", list), -1);
  TStringList quoted{"\"x\"", "y", "\"a\"\"b\""};
  UDataStructUtil::DequoteItems(quoted, '"');
  EXPECT_EQ(quoted.Items(), (std::vector<std::string>{"x", "y", "a\"b"}));
}

TEST(SqlCreator, ParameterNamesAndStatementsByWriteMode) {
  Fixture f({{"A B", ftString}, {"A_B", ftInteger}, {"ID", ftInteger}});
  f.Struct.KeyField = "id";
  f.Creator.Prepare();
  EXPECT_EQ(f.Creator.ParamNames().Items(), (std::vector<std::string>{"p_A_B_0", "p_A_B_0_001", "p_ID_0"}));

  struct Case {
    const char* mode;
    std::string sql;
  } cases[] = {
      {"Replace", "insert into \"S\".\"T\" (\"A B\",\"A_B\",\"ID\") " + CRLF + "  values (:p_A_B_0,:p_A_B_0_001,:p_ID_0) "},
      {"append", "insert into \"S\".\"T\" (\"A B\",\"A_B\",\"ID\") " + CRLF + "  values (:p_A_B_0,:p_A_B_0_001,:p_ID_0) "},
      {"UPDATE", "update \"S\".\"T\" set \"A B\"=:p_A_B_0,\"A_B\"=:p_A_B_0_001" + CRLF + "where \"ID\"=:p_ID_0 "},
      {"Upsert", "MERGE INTO \"S\".\"T\" AS tab" + CRLF + "USING (VALUES" + CRLF +
                     "\t(:p_A_B_0,:p_A_B_0_001,:p_ID_0)" + CRLF + ") AS merge (\"A B\",\"A_B\",\"ID\")" + CRLF +
                     "ON tab.\"id\" = merge.\"id\"" + CRLF + "WHEN MATCHED THEN" + CRLF +
                     "\tUPDATE SET tab.\"A B\"=merge.\"A B\",tab.\"A_B\"=merge.\"A_B\",tab.\"ID\"=merge.\"ID\"" + CRLF +
                     "WHEN NOT MATCHED THEN" + CRLF + "\tINSERT (\"A B\",\"A_B\",\"ID\")" + CRLF +
                     "\tVALUES (merge.\"A B\",merge.\"A_B\",merge.\"ID\")"},
  };
  for (const Case& c : cases) {
    f.Struct.WriteMode = c.mode;
    EXPECT_EQ(f.Creator.GetWriteSql(), c.sql) << c.mode;
  }
  // Parameter statements name their parameters as the value statements do.
  EXPECT_EQ(f.Creator.GetInsertParamSql(), cases[0].sql);
  EXPECT_EQ(f.Creator.GetTruncateSql(), "truncate table \"S\".\"T\"");
  EXPECT_EQ(f.Creator.GetDeleteSql(), "delete from \"S\".\"T\"");
}

TEST(SqlCreator, UnsetPartsRaiseInsteadOfFailingLater) {
  TSqlCreator c;
  EXPECT_EQ(ErrorOf([&] { c.GetWriteSql(); }), "TableStruct is not set");
  TTableStruct s;
  c.SetTableStruct(&s);
  EXPECT_EQ(ErrorOf([&] { c.GetQualifiedTableName(); }), "DBHelper is not set");
}

TEST(SqlCreator, UpdateAndUpsertWithoutTheKeyAmongTheFieldsRaise) {
  Fixture f({{"A", ftString}, {"B", ftInteger}});
  for (const char* key : {"", "ID"})
    for (const char* mode : {"update", "upsert"}) {
      f.Struct.KeyField = key;
      f.Struct.WriteMode = mode;
      EXPECT_EQ(ErrorOf([&] { f.Creator.GetWriteSql(); }),
                std::string("Can not update \"S\".\"T\": the key field \"") + key + "\" is not among the fields.")
          << mode << " " << key;
    }
}

TEST(SqlCreator, DateExpressionsAndDateValues) {
  Fixture f({{"D", ftDateTime}, {"N", ftString}});
  f.Struct.DateFormats.SetValue("D", "YYYY-MM-DD HH24:MI:SS");
  const std::string sql = f.Creator.GetWriteSql();
  const std::string expr = "TIMESTAMP_FORMAT(:p_D_0,'YYYY-MM-DD HH24:MI:SS')";
  ASSERT_NE(sql.find(expr), std::string::npos) << sql;
  EXPECT_EQ(f.Creator.SubstituteValue(sql, 0, "2024-02-29 10:11:12"),
            StrUtilsEx::StringReplaceEx(sql, ":p_D_0", "'2024-02-29 10:11:12'", 0));
  for (const char* nullDate : {"1900-01-01", "", " N/A ", "--", "0/0/0 0:0:0.0", "NULL"})
    EXPECT_EQ(f.Creator.SubstituteValue(sql, 0, nullDate), StrUtilsEx::StringReplaceEx(sql, expr, "null", 0))
        << nullDate;

  // Without a format, or "auto detect", the date goes in as a plain parameter.
  f.Struct.DateFormats.SetValue("D", "Auto Detect");
  EXPECT_NE(f.Creator.GetWriteSql().find("values (:p_D_0,:p_N_0)"), std::string::npos) << f.Creator.GetWriteSql();
}

TEST(SqlCreator, ValueLiterals) {
  Fixture f({{"TXT", ftString}, {"NUM", ftFloat}, {"FLAG", ftBoolean}});
  f.Struct.NullIfs.SetValue("TXT", "none");
  const std::string sql = f.Creator.GetWriteSql();
  auto literalOf = [&](int field, const std::string& value) {
    const std::string param[] = {":p_TXT_0", ":p_NUM_0", ":p_FLAG_0"};
    const std::string out = f.Creator.SubstituteValue(sql, field, value);
    const std::size_t at = sql.find(param[field]);
    const std::size_t tail = sql.size() - at - param[field].size();
    return out.substr(at, out.size() - at - tail);
  };
  struct Case {
    int field;
    const char* value;
    const char* literal;
  } cases[] = {
      {0, "O'Brien", "'O''Brien'"},     {0, "a'&b", "'a&b'"},       {0, "NONE", "null"},
      {0, "null", "null"},              {0, "(null)", "'(null)'"},  {0, "", "''"},
      {1, "(12.5)", "12.5"},            {1, "NaN", "null"},         {1, " n/a ", "null"},
      {1, "--", "null"},                {1, "1,234.5", "1234.5"},
      {1, "1; drop table T", "'1; drop table T'"},
      {2, "", "null"},                  {2, "yes", "1"},            {2, "false", "0"},
  };
  for (const Case& c : cases) EXPECT_EQ(literalOf(c.field, c.value), c.literal) << c.value;
}

TEST(SqlCreator, SubstitutionReplacesWholeParameterTokensOutsideLiterals) {
  Fixture f({{"A B", ftString}, {"A_B", ftString}});
  std::string sql = f.Creator.GetWriteSql();
  // The first value holds the text of the second field's parameter: it must
  // stay data.
  sql = f.Creator.SubstituteValue(sql, 0, "x :p_A_B_0_001 y");
  sql = f.Creator.SubstituteValue(sql, 1, "second");
  EXPECT_EQ(sql, "insert into \"S\".\"T\" (\"A B\",\"A_B\") " + CRLF + "  values ('x :p_A_B_0_001 y','second') ");

  EXPECT_EQ(USqlText::ReplaceOutsideLiterals(":p_0,:p_0_1,':p_0',:p_0", ":p_0", "v"), "v,:p_0_1,':p_0',v");
  std::vector<std::string> names;
  EXPECT_EQ(USqlText::ToPositionalParams("f(:a,'x:b''c', :b_1)::int, TIMESTAMP_FORMAT(:c,'HH24:MI')", names),
            "f(?,'x:b''c', ?)::int, TIMESTAMP_FORMAT(?,'HH24:MI')");
  EXPECT_EQ(names, (std::vector<std::string>{"a", "b_1", "c"}));
}

TEST(SqlCreator, ParameterTokensInsideQuotedNamesAndLiteralsStayText) {
  // The first column's name holds the second column's parameter.
  Fixture f({{"X :p_B_0", ftString}, {"B", ftString}});
  std::string sql = f.Creator.GetWriteSql();
  ASSERT_EQ(sql, "insert into \"S\".\"T\" (\"X :p_B_0\",\"B\") " + CRLF + "  values (:p_X__p_B_0_0,:p_B_0) ");
  sql = f.Creator.SubstituteValue(sql, 1, "b\"); delete from V; --");
  sql = f.Creator.SubstituteValue(sql, 0, "x");
  EXPECT_EQ(sql, "insert into \"S\".\"T\" (\"X :p_B_0\",\"B\") " + CRLF + "  values ('x','b\"); delete from V; --') ");
  std::vector<std::string> names;
  EXPECT_EQ(USqlText::ToPositionalParams(f.Creator.GetInsertParamSql(), names),
            "insert into \"S\".\"T\" (\"X :p_B_0\",\"B\") " + CRLF + "  values (?,?) ");
  EXPECT_EQ(names, (std::vector<std::string>{"p_X__p_B_0_0", "p_B_0"}));

  struct Case {
    const char* statement;
    const char* replaced; // ":p" replaced by "v"
    const char* positional;
  } cases[] = {
      {"\"a:p\",:p", "\"a:p\",v", "\"a:p\",?"},
      // A doubled quote stays inside the name or the literal.
      {"\"a\"\":p\",:p", "\"a\"\":p\",v", "\"a\"\":p\",?"},
      {"'a'':p',:p", "'a'':p',v", "'a'':p',?"},
      // The other quote character inside opens nothing.
      {"':p\"',:p,'\":p'", "':p\"',v,'\":p'", "':p\"',?,'\":p'"},
      {"\":p'\",:p,\"':p\"", "\":p'\",v,\"':p\"", "\":p'\",?,\"':p\""},
      {"\"x\".\":p\"::int", "\"x\".\":p\"::int", "\"x\".\":p\"::int"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(USqlText::ReplaceOutsideLiterals(c.statement, ":p", "v"), c.replaced) << c.statement;
    EXPECT_EQ(USqlText::ToPositionalParams(c.statement, names), c.positional) << c.statement;
  }
}

TEST(SqlCreator, StatementsOverHostileNamesAreOneStatementEach) {
  const std::string table = "t;delete from \"SEC\".\"V\";select * from \"SHARED\".\"t\"";
  const std::string column = "x\";y 'z";
  Fixture f({{"ID", ftInteger}, {column, ftString}});
  f.Struct.Schema = "SHARED";
  f.Struct.TableName = table;
  f.Struct.KeyField = "ID";
  const std::string quotedTable = "\"SHARED\".\"t;delete from \"\"SEC\"\".\"\"V\"\";select * from \"\"SHARED\"\".\"\"t\"\"\"";
  for (const char* mode : {"append", "update", "upsert"}) {
    f.Struct.WriteMode = mode;
    const std::string sql = f.Creator.GetWriteSql();
    EXPECT_EQ(TOdbcScript::SplitStatements(sql).size(), 1u) << sql;
    EXPECT_NE(sql.find(quotedTable), std::string::npos) << sql;
    EXPECT_NE(sql.find("\"x\"\";y 'z\""), std::string::npos) << sql;
  }
  for (const std::string& sql : {f.Creator.GetInsertParamSql(), f.Creator.GetTruncateSql(), f.Creator.GetDeleteSql()})
    EXPECT_EQ(TOdbcScript::SplitStatements(sql).size(), 1u) << sql;
}
