#include "UDBUtil.h"

#include "UDateTime.h"
#include "UStringUtil.h"
#include "UUnicode.h"

namespace UDBUtil {
using enum TFieldType;

std::string GetDBShortName(const std::string& name) {
  const std::string lower = UUnicode::LowerCase(name);
  static const char* const kinds[][2] = {
      {"postgres", "Postgres"}, {"sql server", "MsSql"}, {"mysql", "Mysql"}, {"sqlite", "Sqlite"}, {"dbf", "DBF"}};
  for (const auto& k : kinds)
    if (lower.find(k[0]) != std::string::npos) return k[1];
  return name;
}

std::string GetDBDisplayName(const std::string& shortName) {
  if (shortName == "MsSql") return "SQL Server";
  if (shortName == "Mysql") return "MySQL";
  if (shortName == "Postgres") return "PostgreSQL";
  if (shortName == "Sqlite") return "SQLite";
  return shortName;
}

std::string DBCodeToShortName(const std::string& code) {
  if (code == "My") return "Mysql";
  if (code == "Ora") return "Oracle";
  if (code == "PG") return "Postgres";
  if (code == "Sql") return "MsSql";
  if (code == "Mdb") return "Access";
  return code;
}

std::string GetDBClassName(const std::string& kind, const std::string& suffix) {
  const std::string name = GetDBShortName(kind) + suffix;
  return "U" + name + ".T" + name;
}

bool IsNullText(std::string_view text) { return text == "null" || text == "(null)"; }

bool IsEmptyMarker(std::string_view text) {
  return text.empty() || text == "-" || text == "--" || UUnicode::AsciiSameText(text, "N/A");
}

std::string ColumnToParamName(const std::string& columnName) {
  std::string s;
  s.reserve(columnName.size() + 4);
  for (char c : columnName) {
    if (c == '\n' || c == '\r') continue;
    // A parameter is one token of the statement: every character that cannot
    // stand in a name (";", ",", quotes, blanks, ...) becomes "_". The "/"
    // stays until the name is cut there.
    const bool nameChar = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                          c == '/' || static_cast<unsigned char>(c) >= 0x80;
    s.push_back(nameChar ? c : '_');
  }
  const std::size_t slash = s.find('/');
  if (slash != std::string::npos) s.erase(slash);
  s = "p_" + s;
  s = UUnicode::Utf16Copy(s, 0, 28);
  return s + "_0";
}

bool IsBinaryLobFieldType(TFieldType t) { return t == ftVarBytes || t == ftBlob || t == ftGraphic || t == ftOraBlob; }
bool IsTextLobFieldType(TFieldType t) { return t == ftMemo || t == ftFmtMemo || t == ftOraClob || t == ftWideMemo; }
bool IsLobFieldType(TFieldType t) { return IsBinaryLobFieldType(t) || IsTextLobFieldType(t); }
bool IsDateTimeFieldType(TFieldType t) {
  return t == ftDate || t == ftTime || t == ftDateTime || t == ftTimeStamp || t == ftTimeStampOffset;
}
bool IsNumericFieldType(TFieldType t) {
  return t == ftSmallint || t == ftInteger || t == ftWord || t == ftFloat || t == ftCurrency || t == ftBCD ||
         t == ftAutoInc || t == ftLargeint || t == ftShortint;
}

std::string ReplaceDateTimePlaceholders(const std::string& text) {
  if (text.find('#') == std::string::npos) return text;
  const TDateTime now = Now();
  using StrUtilsEx::StringReplaceEx;
  const int flags = StrUtilsEx::rfReplaceAll | StrUtilsEx::rfIgnoreCase;
  std::string s = StringReplaceEx(text, "#yyyy#", FormatDateTime("yyyy", now), flags);
  s = StringReplaceEx(s, "#mm#", FormatDateTime("mm", now), flags);
  s = StringReplaceEx(s, "#dd#", FormatDateTime("dd", now), flags);
  s = StringReplaceEx(s, "#hh#", FormatDateTime("hh", now), flags);
  s = StringReplaceEx(s, "#mi#", FormatDateTime("nn", now), flags);
  return StringReplaceEx(s, "#ss#", FormatDateTime("ss", now), flags);
}
} // namespace UDBUtil
