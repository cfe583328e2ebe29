/*
 * Feeds literal texts to the name, marker and format helpers and compares the exact results,
 * without opening a connection. Names are mapped in two steps, provider text or code to short name
 * and short name to display name, and one check chains the two. The placeholder test reads the
 * clock for its expected year; the other expectations are fixed texts.
 */
#include <gtest/gtest.h>

#include "UDB2DateFormatParser.h"
#include "UDBUtil.h"
#include "UDateTime.h"

TEST(DBUtil, KindNames) {
  EXPECT_EQ(UDBUtil::GetDBClassName("DB2", "Reader"), "UDB2Reader.TDB2Reader");
  EXPECT_EQ(UDBUtil::GetDBClassName("My POSTGRESQL provider", "DBHelper"), "UPostgresDBHelper.TPostgresDBHelper");
  EXPECT_EQ(UDBUtil::GetDBShortName("Microsoft SQL Server"), "MsSql");
  EXPECT_EQ(UDBUtil::GetDBDisplayName(UDBUtil::GetDBShortName("sql server")), "SQL Server");
  EXPECT_EQ(UDBUtil::GetDBShortName("DB2"), "DB2");
  EXPECT_EQ(UDBUtil::DBCodeToShortName("PG"), "Postgres");
  EXPECT_EQ(UDBUtil::DBCodeToShortName("DB2"), "DB2");
}

TEST(DBUtil, TextsAndFieldTypes) {
  EXPECT_FALSE(UDBUtil::IsNullText("NULL"));
  EXPECT_TRUE(UDBUtil::IsNullText("(null)"));
  EXPECT_TRUE(UDBUtil::IsEmptyMarker("n/a"));
  EXPECT_TRUE(UDBUtil::IsEmptyMarker("--"));
  EXPECT_FALSE(UDBUtil::IsEmptyMarker("---"));
  EXPECT_EQ(UDBUtil::ColumnToParamName("Order Date (UTC)"), "p_Order_Date__UTC__0");
  // The name is cut to 26 characters, so with "p_" and "_0" the parameter is 30 long instead of
  // 44.
  EXPECT_EQ(UDBUtil::ColumnToParamName(std::string(40, 'c')), "p_" + std::string(26, 'c') + "_0");
  EXPECT_EQ(UDBUtil::ColumnToParamName("a/b\r\nc"), "p_a_0");
  // Whatever the name holds, the parameter is one token.
  EXPECT_EQ(UDBUtil::ColumnToParamName("x\";y 'z,w=v\t+{}"), "p_x__y__z_w_v_____0");
  EXPECT_EQ(UDBUtil::ColumnToParamName("K\xC3\xA4se_1"), "p_K\xC3\xA4se_1_0");
  EXPECT_TRUE(UDBUtil::IsNumericFieldType(TFieldType::ftLargeint));
  EXPECT_FALSE(UDBUtil::IsNumericFieldType(TFieldType::ftFMTBcd));
  EXPECT_TRUE(UDBUtil::IsLobFieldType(TFieldType::ftWideMemo));
  EXPECT_TRUE(UDBUtil::IsDateTimeFieldType(TFieldType::ftTimeStampOffset));
  TFieldType t;
  // t has no initial value, so the test must stop here if the name is not found.
  ASSERT_TRUE(TryFieldTypeFromName("ftTimeStamp", t));
  EXPECT_EQ(FieldTypeName(t), "ftTimeStamp");
}

TEST(DBUtil, DateTimePlaceholders) {
  const std::string year = FormatDateTime("yyyy", Now());
  EXPECT_EQ(UDBUtil::ReplaceDateTimePlaceholders("x_#YYYY#.xlsx"), "x_" + year + ".xlsx");
  EXPECT_EQ(UDBUtil::ReplaceDateTimePlaceholders("yyyy.xlsx"), "yyyy.xlsx");
  const std::string all = UDBUtil::ReplaceDateTimePlaceholders("#yyyy##mm##dd##hh##mi##ss#");
  // Four digits for the year and two for each of the other five parts: 4 + 5 * 2 = 14.
  EXPECT_EQ(all.size(), 14u);
  EXPECT_EQ(all.find('#'), std::string::npos);
}

TEST(DB2DateFormatParser, FormatsInTimestampFormatSyntax) {
  TDB2DateFormatParser p;
  EXPECT_EQ(p.TranslateFormat("yyyy-mm-dd hh24:mi:ss.ffffff"), "YYYY-MM-DD HH24:MI:SS.FF6");
  // A run of f is split after 12: thirteen give FF12 and then FF1 for the one left over.
  EXPECT_EQ(p.TranslateFormat(std::string(13, 'f')), "FF12FF1");
  struct Case {
    const char* format;
    const char* sql;
  } cases[] = {
      {"ISODate", "YYYY-MM-DD HH24:MI:SS.FF3"},
      {"Excel DateTime", "YYYY-MM-DD HH24:MI:SS"},
      {"Excel Date", "YYYY-MM-DD"},
      {"Excel Time", "HH24:MI:SS"},
      {"yyyy-mm-dd", "YYYY-MM-DD"},
      {"yyyy-mm-ddZ", "YYYY-MM-DD"},
      {"yyyy-mm-ddZZ", "YYYY-MM-DDZ"},
  };
  // A single Z at the end is dropped, while a doubled one leaves one Z in the result.
  for (const auto& c : cases) EXPECT_EQ(p.GetSqlDateFormat(c.format, TFieldType::ftDateTime), c.sql) << c.format;
}
