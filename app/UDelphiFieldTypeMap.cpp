/*
 * Finds a column type in a constant table, with the generic type name choosing the row and the
 * database family the column. Names are compared without regard to case, and the first matching
 * row wins.
 */
#include "UDelphiFieldTypeMap.h"

#include "UUnicode.h"

namespace {
struct TRow {
  const char* Generic;
  // Position alone ties a type to its family, in the order of TFamily. A new family needs an entry
  // at the same position in every row: a row left short would end in a null pointer, which must
  // not be turned into a std::string.
  const char* Types[TDelphiFieldTypeMap::FamilyCount];
};
// An empty text means the family has no such type, as with "guid" outside fSqlServer. The
// "unknown" row answers to that very name and is no fallback for names the table lacks.
const TRow kRows[] = {
    {"integer", {"integer", "int", "number", "bigint", "integer", "integer", "integer", "integer"}},
    {"largeint", {"number", "bigint", "number", "bigint", "bigint", "bigint", "bigint", "numeric"}},
    {"bytes", {"longbinary", "binary", "blob", "binary", "graphic(127)", "bit(127)", "string", "varchar(254)"}},
    {"boolean", {"yesno", "bit", "number(1)", "boolean", "smallint", "boolean", "boolean", "logical"}},
    {"string", {"text(255)", "varchar(255)", "varchar2(255)", "varchar(255)", "varchar(255)", "varchar(255)",
                "varchar(255)", "varchar(254)"}},
    {"datetime", {"datetime", "datetime", "date", "datetime", "date", "timestamp", "datetime", "datetime"}},
    {"date", {"date", "datetime", "date", "date", "date", "date", "date", "date"}},
    {"time", {"time", "datetime", "date", "time", "time", "time", "time", "datetime"}},
    {"timestamp", {"timestamp", "datetime", "timestamp", "timestamp", "timestamp", "timestamp", "timestamp", "datetime"}},
    {"float", {"number", "float", "number", "float", "double", "numeric", "double", "float"}},
    {"blob", {"longbinary", "varbinary(MAX)", "blob", "longblob", "blob", "bytea", "blob", "blob"}},
    {"widestring", {"text(255)", "nvarchar(255)", "nvarchar2(255)", "varchar(255)", "vargraphic(255)", "varchar(255)",
                    "vargraphic(255)", "varchar(254)"}},
    {"memo", {"memo", "varchar(MAX)", "clob", "longtext", "blob", "text", "text", "memo"}},
    {"unknown", {"text(255)", "varchar(255)", "varchar2(255)", "varchar(255)", "varchar(255)", "varchar(255)",
                 "varchar(255)", "varchar(254)"}},
    {"guid", {"", "uniqueidentifier", "", "", "", "", "", ""}},
};
} // namespace

std::string TDelphiFieldTypeMap::GetFieldType(TFamily family, const std::string& genericType) const {
  // FamilyCount is the number of families and not one itself, so it is refused before it can index
  // past a row. For example, "boolean" with fOracle, index 2, gives "number(1)".
  if (family < 0 || family >= FamilyCount) return "";
  for (const TRow& row : kRows)
    if (UUnicode::SameText(row.Generic, genericType)) return row.Types[family];
  return "";
}
