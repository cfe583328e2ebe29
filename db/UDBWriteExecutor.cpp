/*
 * Shared groundwork for executors that write rows through typed parameters. PrepareParamStatement
 * turns named parameters into positional ones and remembers which positions belong to each column.
 * ConvertValue then brings a text into the form its field type takes, and BindValue puts the
 * result into all of the column's positions. The SQL creator and the field names must be set
 * before any of these run.
 */
#include "UDBWriteExecutor.h"

#include <sql.h>
#include <sqlext.h>

#include <charconv>
#include <cmath>

#include "OdbcStatement.h"
#include "UDBUtil.h"
#include "UException.h"
#include "UFormatSettings.h"
#include "USqlCreator.h"
#include "UStringUtil.h"
#include "UUnicode.h"

namespace {
using enum TFieldType;

bool IsIntegerKind(TFieldType t) {
  return t == ftSmallint || t == ftInteger || t == ftWord || t == ftAutoInc || t == ftShortint || t == ftLargeint;
}
bool IsFloatKind(TFieldType t) { return t == ftFloat || t == ftCurrency; }
bool IsDecimalKind(TFieldType t) { return t == ftBCD || t == ftFMTBcd; }

// Any word outside this list becomes "0", so "no" and "2" both count as false.
std::string BooleanText(const std::string& text) {
  const std::string w = UUnicode::LowerCase(UStringUtil::Trim(text));
  if (w == "true" || w == "t" || w == "yes" || w == "y" || w == "1" || w == "-1" || w == "on") return "1";
  return "0";
}

std::string ShortestDouble(double d) {
  char buffer[64];
  const auto r = std::to_chars(buffer, buffer + sizeof buffer, d);
  return std::string(buffer, r.ptr);
}
} // namespace

short TDBWriteExecutor::ParamSqlType(TFieldType t) {
  // Must come before the integer test, which also accepts ftLargeint and would bind it as a 32-bit
  // type.
  if (t == ftLargeint) return SQL_BIGINT;
  if (IsIntegerKind(t)) return SQL_INTEGER;
  if (IsFloatKind(t)) return SQL_DOUBLE;
  if (IsDecimalKind(t)) return SQL_DECIMAL;
  if (t == ftBoolean) return SQL_BIT;
  if (t == ftDate) return SQL_TYPE_DATE;
  if (t == ftTime) return SQL_TYPE_TIME;
  if (UDBUtil::IsDateTimeFieldType(t)) return SQL_TYPE_TIMESTAMP;
  // VARBINARY carries the bytes into a BLOB column; psqlODBC keeps
  // LONGVARBINARY for handles of its own large objects.
  if (UDBUtil::IsBinaryLobFieldType(t)) return SQL_VARBINARY;
  if (UDBUtil::IsTextLobFieldType(t)) return SQL_LONGVARCHAR;
  return SQL_VARCHAR;
}

void TDBWriteExecutor::RaiseStatementError(const std::string& sql, const std::string& message) {
  throw Exception(sql + "\r\n" + message);
}

std::optional<std::string> TDBWriteExecutor::ConvertValue(int i, const std::string& text, bool forLoader) {
  const std::string& name = FieldName(i);
  // Null checks come before conversion, so a null-if text such as "n/a" in a number field gives
  // NULL instead of an error.
  if (UDBUtil::IsNullText(text) || FSqlCreator->IsNullIfValue(name, text)) return std::nullopt;
  const TFieldType type = FSqlCreator->GetFieldType(i);
  try {
    // Large objects pass through untrimmed and unparsed.
    if (UDBUtil::IsLobFieldType(type)) return text;
    if (IsIntegerKind(type)) {
      const std::string t = UStringUtil::Trim(text);
      if (UDBUtil::IsEmptyMarker(t)) return std::nullopt;
      // Taken as a 64-bit integer: a large key keeps every digit.
      return IntToStr(StrToInt64(FSqlCreator->ParseNumber(i, t, "DB")));
    }
    if (type == ftBoolean) return BooleanText(text);
    if (IsFloatKind(type) || IsDecimalKind(type)) {
      const std::string t = UStringUtil::Trim(text);
      if (UDBUtil::IsEmptyMarker(t)) return std::nullopt;
      const std::string number = FSqlCreator->ParseNumber(i, t, "DB");
      // The double checks that the text is a finite number. For a decimal field it is then dropped
      // if the text is a plain literal, so 12345678901234567890.12 goes out digit for digit.
      double d = 0;
      if (!TryStrToFloat(number, d) || !std::isfinite(d))
        throw EConvertError("'" + number + "' is not a valid floating point value");
      // A decimal keeps its own digits: a double would round them.
      return IsDecimalKind(type) && USqlText::IsNumberLiteral(number) ? number : ShortestDouble(d);
    }
    if (UDBUtil::IsDateTimeFieldType(type)) {
      // An empty or null date is NULL for the loader too, never the date a
      // value of no known layout parses to.
      if (UDBUtil::IsEmptyMarker(UStringUtil::Trim(text)) || TSqlCreator::IsNullDateText(UStringUtil::Trim(text)))
        return std::nullopt;
      // The loader gets a fixed layout, in which "nn" stands for minutes; other executors get the
      // text the SQL creator prepares.
      if (forLoader) {
        const TDateTime d = FSqlCreator->ParseDate(i, text);
        return FormatDateTime(type == ftDate ? "yyyy-mm-dd" : type == ftTime ? "hh:nn:ss" : "yyyy-mm-dd hh:nn:ss", d);
      }
      return FSqlCreator->PrepareDateText(name, text);
    }
  } catch (const std::exception& e) {
    throw Exception(ClassName() + ".SetValue " + name + "\r\n" + e.what());
  }
  return text;
}

std::string TDBWriteExecutor::PrepareParamStatement(TOdbcStatement& statement, const std::string& sql,
                                                     int arraySize) {
  std::vector<std::string> names;
  const std::string positional = USqlText::ToPositionalParams(sql, names);
  // One list per column, because a name can occur more than once: in "values (:A, :B, :A)" column
  // A gets positions 0 and 2.
  FParamPositions.assign(static_cast<std::size_t>(FieldCount()), {});
  std::vector<short> types;
  for (std::size_t k = 0; k < names.size(); ++k) {
    const int column = FSqlCreator->ParamNames().IndexOf(names[k]);
    if (column < 0 || column >= FieldCount()) throw Exception("Parameter '" + names[k] + "' not found");
    FParamPositions[static_cast<std::size_t>(column)].push_back(static_cast<int>(k));
    // A value handed to a function of the statement stays text; the function
    // reads it with its own pattern.
    const bool plain = sql.find(":" + names[k] + ",'") == std::string::npos;
    // In to_date(:D,'YYYY-MM-DD') the name is followed by a comma and a quote, so D is bound as
    // text. The search covers the whole statement, so every other use of :D becomes text too.
    types.push_back(plain ? ParamSqlType(FSqlCreator->GetFieldType(column)) : static_cast<short>(SQL_VARCHAR));
  }
  statement.Prepare(positional, types, arraySize);
  return positional;
}

void TDBWriteExecutor::BindValue(TOdbcStatement& statement, int row, int column,
                                 const std::optional<std::string>& value) {
  // Needs PrepareParamStatement to have run, or at() throws. A column the statement doesn't use
  // has an empty list, and its value is ignored.
  for (int position : FParamPositions.at(static_cast<std::size_t>(column))) {
    if (value) statement.SetValue(row, position, *value);
    else statement.SetNull(row, position);
  }
}
