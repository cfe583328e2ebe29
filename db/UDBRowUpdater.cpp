#include "UDBRowUpdater.h"

#include <set>
#include <utility>

#include "OdbcStatement.h"
#include "UDBConnection.h"
#include "UDBDictionary.h"
#include "UDBQuery.h"
#include "UDBUtil.h"
#include "UDBWriteExecutor.h"
#include "UException.h"

namespace {
// Binary values reach the grid as hexadecimal text; they are not written back.
bool WritableType(TFieldType type) {
  return !UDBUtil::IsBinaryLobFieldType(type) && type != TFieldType::ftBytes && type != TFieldType::ftVarBytes;
}

std::vector<std::string> SplitColumns(const std::string& columns) {
  std::vector<std::string> names;
  std::size_t pos = 0;
  for (;;) {
    const std::size_t comma = columns.find(',', pos);
    names.push_back(columns.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos));
    if (comma == std::string::npos) break;
    pos = comma + 1;
  }
  return names;
}
} // namespace

TDBRowUpdater::TDBRowUpdater(TDBQuery& query, TDBDictionary& dictionary)
    : FConnection(query.Connection()), FHelper(dictionary.DBHelper()) {
  std::set<std::pair<std::string, std::string>> tables;
  for (int i = 0; i < query.FieldCount(); ++i) {
    const TOdbcColumn& c = query.Column(i);
    if (!c.BaseTable.empty()) tables.insert({c.BaseSchema, c.BaseTable});
  }
  if (tables.empty()) {
    FReadOnlyReason = "Read only: the result does not come from a table";
    return;
  }
  if (tables.size() > 1) {
    FReadOnlyReason = "Read only: the result comes from several tables";
    return;
  }
  if (!FConnection || !FHelper) {
    FReadOnlyReason = "Read only: not connected";
    return;
  }
  const std::string schema = tables.begin()->first;
  const std::string table = tables.begin()->second;
  const std::string shownName = schema.empty() ? table : schema + "." + table;
  std::set<std::string> seen;
  for (int i = 0; i < query.FieldCount(); ++i) {
    const TOdbcColumn& c = query.Column(i);
    TField field;
    field.Type = query.FieldType(i);
    if (!c.BaseTable.empty() && !c.BaseColumn.empty()) {
      field.Column = c.BaseColumn;
      field.Editable = WritableType(field.Type);
      // One column under two fields: which of them a change means is unclear
      // (a table joined with itself shows this way too).
      if (!seen.insert(c.BaseColumn).second) {
        FReadOnlyReason = "Read only: column " + c.BaseColumn + " of " + shownName + " is in the result more than once";
        FFields.clear();
        return;
      }
    }
    FFields.push_back(std::move(field));
  }
  auto fieldOf = [this](const std::string& column) {
    for (std::size_t i = 0; i < FFields.size(); ++i)
      if (!FFields[i].Column.empty() && FFields[i].Column == column) return static_cast<int>(i);
    return -1;
  };
  for (const std::string& column : dictionary.GetUniqueKeyFields(schema, table)) {
    const int field = fieldOf(column);
    if (field >= 0) {
      FKey = {field};
      break;
    }
  }
  bool anyKey = false;
  if (FKey.empty()) {
    // A unique key of several columns serves when all of them are in the result.
    TTableInfo info;
    dictionary.FillIndexes(schema, table, info);
    for (int k = 0; k < info.IndexColumns.Count() && FKey.empty(); ++k) {
      if (info.IndexTypes.Value(info.IndexColumns.Name(k)) != "UNIQUE") continue;
      anyKey = true;
      std::vector<int> key;
      for (const std::string& column : SplitColumns(info.IndexColumns.ValueFromIndex(k))) {
        const int field = fieldOf(column);
        if (field < 0) {
          key.clear();
          break;
        }
        key.push_back(field);
      }
      FKey = key;
    }
  }
  if (FKey.empty()) {
    FReadOnlyReason = anyKey ? "Read only: the unique key of " + shownName + " is not in the result"
                             : "Read only: " + shownName + " has no unique key";
    FFields.clear();
    return;
  }
  FTableName = schema.empty() ? FHelper->QuoteName(table) : FHelper->QuoteName(schema) + "." + FHelper->QuoteName(table);
}

bool TDBRowUpdater::FieldEditable(int field) const {
  return CanModify() && field >= 0 && field < FieldCount() && FFields[static_cast<std::size_t>(field)].Editable;
}

std::string TDBRowUpdater::KeyCondition(const std::vector<std::string>& oldValues, std::vector<short>& types,
                                        std::vector<TValue>& params) const {
  std::string where;
  for (int field : FKey) {
    const TField& f = FFields[static_cast<std::size_t>(field)];
    where += (where.empty() ? " where " : " and ") + FHelper->QuoteName(f.Column) + " = ?";
    types.push_back(TDBWriteExecutor::ParamSqlType(f.Type));
    params.push_back(oldValues.at(static_cast<std::size_t>(field)));
  }
  return where;
}

void TDBRowUpdater::Update(const std::vector<std::string>& oldValues, const std::vector<TValue>& values,
                           const std::vector<bool>& changed) {
  if (!CanModify()) throw Exception(FReadOnlyReason);
  std::string set;
  std::vector<short> types;
  std::vector<TValue> params;
  for (int i = 0; i < FieldCount(); ++i) {
    if (!FieldEditable(i) || i >= static_cast<int>(changed.size()) || !changed[static_cast<std::size_t>(i)]) continue;
    const TField& f = FFields[static_cast<std::size_t>(i)];
    set += (set.empty() ? "" : ", ") + FHelper->QuoteName(f.Column) + " = ?";
    types.push_back(TDBWriteExecutor::ParamSqlType(f.Type));
    params.push_back(values.at(static_cast<std::size_t>(i)));
  }
  if (set.empty()) return;
  const std::string where = KeyCondition(oldValues, types, params);
  Run("update " + FTableName + " set " + set + where, types, params, true);
}

void TDBRowUpdater::Insert(const std::vector<TValue>& values, const std::vector<bool>& changed) {
  if (!CanModify()) throw Exception(FReadOnlyReason);
  std::string columns, markers;
  std::vector<short> types;
  std::vector<TValue> params;
  for (int i = 0; i < FieldCount(); ++i) {
    if (!FieldEditable(i) || i >= static_cast<int>(changed.size()) || !changed[static_cast<std::size_t>(i)]) continue;
    const TField& f = FFields[static_cast<std::size_t>(i)];
    columns += (columns.empty() ? "" : ", ") + FHelper->QuoteName(f.Column);
    markers += markers.empty() ? "?" : ", ?";
    types.push_back(TDBWriteExecutor::ParamSqlType(f.Type));
    params.push_back(values.at(static_cast<std::size_t>(i)));
  }
  if (columns.empty()) return;
  Run("insert into " + FTableName + " (" + columns + ") values (" + markers + ")", types, params, false);
}

void TDBRowUpdater::Delete(const std::vector<std::string>& oldValues) {
  if (!CanModify()) throw Exception(FReadOnlyReason);
  std::vector<short> types;
  std::vector<TValue> params;
  const std::string where = KeyCondition(oldValues, types, params);
  Run("delete from " + FTableName + where, types, params, true);
}

void TDBRowUpdater::Run(const std::string& sql, const std::vector<short>& types, const std::vector<TValue>& params,
                        bool expectOne) {
  FLastSql = sql;
  TOdbcStatement statement(&FConnection->Odbc());
  statement.Prepare(sql, types, 1);
  for (std::size_t k = 0; k < params.size(); ++k) {
    if (params[k]) statement.SetValue(0, static_cast<int>(k), *params[k]);
    else statement.SetNull(0, static_cast<int>(k));
  }
  // A key that finds no row or several writes nothing: the change is undone.
  const bool own = FHelper->UseTransaction() && !FConnection->InTransaction();
  if (own) FConnection->StartTransaction();
  try {
    const long rows = statement.Execute(1);
    if (expectOne && rows == 0)
      throw Exception("The row is no longer in the table as it was read: nothing was written");
    if (expectOne && rows > 1)
      throw Exception("The row's key finds " + std::to_string(rows) + " rows of the table: nothing was written");
    if (own) FConnection->Commit();
  } catch (...) {
    if (own && FConnection->InTransaction()) {
      try {
        FConnection->Rollback();
      } catch (const std::exception&) {
      }
    }
    throw;
  }
}
