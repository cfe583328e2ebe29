/*
 * Judges a column of sample rows as numeric, integer, float or long text. The three type tests
 * share one walk over the rows, which passes over values that do not count and stops at the first
 * that fails.
 */
#include "UDataTypeUtil.h"

#include "UFormatSettings.h"
#include "UUnicode.h"

namespace UDataTypeUtil {

namespace {
bool Counts(const std::string& v) { return !v.empty() && !UUnicode::AsciiSameText(v, "N/A"); }

bool HasColumn(const TSampleRows& rows, int column) {
  return !rows.empty() && column >= 0 && static_cast<std::size_t>(column) < rows.front().size();
}

// Rows too short for the column are skipped, but whether the column exists is judged by the first
// row alone. At least one value must count: a column of "" and "n/a" never sets any and has no
// type, while "1", "", "2" is numeric.
template <typename Test>
bool EveryCountedValue(const TSampleRows& rows, int column, Test test) {
  if (!HasColumn(rows, column)) return false;
  bool any = false;
  for (const auto& row : rows) {
    if (static_cast<std::size_t>(column) >= row.size()) continue;
    const std::string& v = row[static_cast<std::size_t>(column)];
    if (!Counts(v)) continue;
    if (!test(v)) return false;
    any = true;
  }
  return any;
}
} // namespace

bool IsNumeric(std::string_view text) {
  double v;
  return TryStrToFloat(text, v);
}

bool IsNumericColumn(const TSampleRows& rows, int column) { return EveryCountedValue(rows, column, IsNumeric); }

bool IsIntegerColumn(const TSampleRows& rows, int column) {
  return EveryCountedValue(rows, column, [](const std::string& v) {
    int i;
    return TryStrToInt(v, i);
  });
}

bool IsFloatColumn(const TSampleRows& rows, int column) {
  return EveryCountedValue(rows, column, [](const std::string& v) {
    double d;
    int64_t i;
    return TryStrToFloat(v, d) || TryStrToInt(v, i);
  });
}

bool HasLongText(const TSampleRows& rows, int column) {
  if (!HasColumn(rows, column)) return false;
  for (const auto& row : rows)
    if (static_cast<std::size_t>(column) < row.size() && UUnicode::Utf16Length(row[static_cast<std::size_t>(column)]) >= 256)
      return true;
  return false;
}

} // namespace UDataTypeUtil
