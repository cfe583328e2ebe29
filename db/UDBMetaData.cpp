/*
 * Turns a metadata kind and its named restrictions into one catalog statement with "?" markers,
 * and runs it. A constant table holds the statement pieces of each kind; BuildSql picks an entry,
 * appends conditions to its SELECT and collects the values in the order of their markers. Open
 * binds those values to the query, whose rows are then read through the class's forwarding
 * methods.
 */
#include "UDBMetaData.h"

#include "UException.h"
#include "UStringUtil.h"
#include "UUnicode.h"

namespace {
struct TKind {
  const char* Name;
  const char* Select; // ends in a WHERE clause the conditions are added to
  // Column compared for TABLE_SCHEMA, as Table is for TABLE_NAME; both carry the alias where the
  // SELECT joins two views.
  const char* Schema;
  const char* Table;
  // Starts with a blank because it is appended directly to the last condition.
  const char* Order;
};

// "Tables" must stay first: BuildSql recognises it by the address of element 0. "WHERE 1 = 1" lets
// every added condition begin with AND.
const TKind kKinds[] = {
    {"Tables",
     "SELECT TABSCHEMA AS TABLE_SCHEMA, TABNAME AS TABLE_NAME, "
     "CASE WHEN TYPE = 'V' THEN 'VIEW' ELSE 'TABLE' END AS TABLE_TYPE FROM SYSCAT.TABLES WHERE TYPE IN ('T', 'V')",
     "TABSCHEMA", "TABNAME", " ORDER BY TABSCHEMA, TABNAME"},
    {"Columns",
     "SELECT COLNAME AS COLUMN_NAME, CASE WHEN TYPENAME = 'CHARACTER' THEN 'CHAR' ELSE TYPENAME END AS DATA_TYPE, "
     "LENGTH AS DATA_LENGTH, LENGTH AS DATA_PRECISION, SCALE AS DATA_SCALE, "
     "CASE WHEN NULLS = 'Y' THEN 1 ELSE 0 END AS NULLABLE, \"DEFAULT\" AS DEFAULT_VALUE, TABNAME AS TABLE_NAME "
     "FROM SYSCAT.COLUMNS WHERE 1 = 1",
     "TABSCHEMA", "TABNAME", " ORDER BY TABSCHEMA, TABNAME, COLNO"},
    {"Indexes",
     "SELECT INDNAME AS INDEX_NAME, CASE WHEN UNIQUERULE IN ('U', 'P') THEN 1 ELSE 0 END AS \"UNIQUE\" "
     "FROM SYSCAT.INDEXES WHERE 1 = 1",
     "TABSCHEMA", "TABNAME", " ORDER BY INDSCHEMA, INDNAME"},
    {"IndexColumns",
     "SELECT U.INDNAME AS INDEX_NAME, U.COLNAME AS COLUMN_NAME FROM SYSCAT.INDEXCOLUSE U "
     "JOIN SYSCAT.INDEXES I ON I.INDSCHEMA = U.INDSCHEMA AND I.INDNAME = U.INDNAME WHERE 1 = 1",
     "I.TABSCHEMA", "I.TABNAME", " ORDER BY U.INDSCHEMA, U.INDNAME, U.COLSEQ"},
};
} // namespace

void TDBMetaData::SetRestriction(const std::string& name, const std::string& value) {
  // Setting a name again, in any ASCII case, replaces its value, so one name never yields two
  // conditions.
  for (auto& r : FRestrictions)
    if (UUnicode::AsciiSameText(r.first, name)) {
      r.second = value;
      return;
    }
  FRestrictions.emplace_back(name, value);
}

std::string TDBMetaData::BuildSql(const std::string& kind,
                                  const std::vector<std::pair<std::string, std::string>>& restrictions,
                                  std::vector<std::string>& params, const std::vector<std::string>& tableNames) {
  params.clear();
  const TKind* k = nullptr;
  for (const TKind& candidate : kKinds)
    if (UUnicode::AsciiSameText(candidate.Name, kind)) k = &candidate;
  if (!k) throw Exception("Unknown metadata kind: " + kind);
  std::string sql = k->Select;
  // For "Tables" with TABLE_SCHEMA=APP and TABLE_TYPE=view this adds " AND TABSCHEMA = ? AND TYPE
  // = ?" and the values APP, V.
  for (const auto& [name, value] : restrictions) {
    // One database per connection: the catalog restriction needs no condition.
    if (UStringUtil::UnquoteOnce(value, '"').empty() || UUnicode::AsciiSameText(name, "TABLE_CATALOG")) continue;
    if (UUnicode::AsciiSameText(name, "TABLE_SCHEMA")) {
      sql += std::string(" AND ") + k->Schema + " = ?";
    } else if (UUnicode::AsciiSameText(name, "TABLE_NAME")) {
      sql += std::string(" AND ") + k->Table + " = ?";
    } else if (UUnicode::AsciiSameText(name, "TABLE_TYPE") && k == &kKinds[0]) {
      sql += " AND TYPE = ?";
      // Skips the shared push below, which would add a second value for this single marker.
      params.push_back(UUnicode::AsciiSameText(value, "VIEW") ? "V" : "T");
      continue;
    } else {
      continue;
    }
    params.push_back(UStringUtil::UnquoteOnce(value, '"'));
  }
  // These names are bound as they are, without unquoting; two of them give " IN (?, ?)". An empty
  // list adds no condition, since "IN ()" is not valid SQL.
  if (!tableNames.empty()) {
    sql += std::string(" AND ") + k->Table + " IN (";
    for (std::size_t i = 0; i < tableNames.size(); ++i) {
      sql += i == 0 ? "?" : ", ?";
      params.push_back(tableNames[i]);
    }
    sql += ")";
  }
  return sql + k->Order;
}

void TDBMetaData::Open() {
  std::vector<std::string> params;
  FQuery.SQL = BuildSql(MetaDataKind, FRestrictions, params, TableNames);
  // Without this, opening again would add the new values to those of the previous run.
  FQuery.ClearParams();
  for (std::string& p : params) FQuery.AddParam(std::move(p));
  FQuery.Open();
}
