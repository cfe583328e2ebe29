#pragma once
// Database-kind naming and field-value texts that need no connection; the
// conversion core uses them without depending on the database subsystem.
#include <string>
#include <string_view>

#include "UFieldType.h"

namespace UDBUtil {
// "postgres" -> "Postgres", "sql server" -> "MsSql", "mysql" -> "Mysql",
// "sqlite" -> "Sqlite", "dbf" -> "DBF" (contained, any case); else unchanged.
std::string GetDBShortName(const std::string& name);
std::string GetDBDisplayName(const std::string& shortName);
std::string DBCodeToShortName(const std::string& code);
// "U" + short name + suffix + "." + "T" + short name + suffix.
std::string GetDBClassName(const std::string& kind, const std::string& suffix);

bool IsBinaryLobFieldType(TFieldType type);
bool IsTextLobFieldType(TFieldType type);
bool IsLobFieldType(TFieldType type);
bool IsDateTimeFieldType(TFieldType type);
bool IsNumericFieldType(TFieldType type);

// Exactly "null" or "(null)".
bool IsNullText(std::string_view text);
// Empty, "-", "--" or "N/A" in any case.
bool IsEmptyMarker(std::string_view text);
std::string ColumnToParamName(const std::string& columnName);

// Fills "#yyyy#", "#mm#", "#dd#", "#hh#", "#mi#", "#ss#" (any letter case) with the
// current local date and time, taken once; a text without "#" is returned as is.
std::string ReplaceDateTimePlaceholders(const std::string& text);
} // namespace UDBUtil
