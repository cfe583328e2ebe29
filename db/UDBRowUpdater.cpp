/*
 * Turns edits of a query's rows into single-row statements against the one table behind the
 * result. The constructor decides once whether that is possible, filling the field list, the key
 * and the quoted table name, or else a reason for refusing that CanModify reads. Update, Insert
 * and Delete then build the SQL text together with parallel lists of types and values, and hand
 * all three to Run. Run executes them in a transaction or under a savepoint, and undoes the write
 * when it fails or touches the wrong number of rows.
 */
#include "UDBRowUpdater.h"

#include <set>
#include <utility>

#include "OdbcQuery.h"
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

// Undoes a refused change inside a transaction the user keeps open, and
// only that change: the user's earlier work in it stays.
const char* const kSavepoint = "STROVIX_ROW_WRITE";

// Uses a query object of its own on the same connection, so a savepoint command acts in the same
// transaction as the row's statement.
void RunBuilt(TDBConnection& connection, const std::string& sql) {
  TOdbcQuery query(&connection.Odbc());
  query.Execute(sql);
}
} // namespace

// Each early return leaves a reason behind, which makes CanModify false. When the end is reached,
// FKey holds at least one field and FTableName is set, and the write methods rely on both.
TDBRowUpdater::TDBRowUpdater(TDBQuery& query, TDBDictionary& dictionary)
    : FConnection(query.Connection()), FHelper(dictionary.DBHelper()) {
  // Fields without a base table, such as a computed price * 2, are not counted, so they don't make
  // a result read-only. A join that shows columns of two tables gives two entries and does.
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
    // A computed field is still added, with an empty Column and not editable, so that an index
    // into FFields stays equal to the query's field number.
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
  // Finds the result field that shows a table column, or -1. Fields without a column are skipped.
  auto fieldOf = [this](const std::string& column) {
    for (std::size_t i = 0; i < FFields.size(); ++i)
      if (!FFields[i].Column.empty() && FFields[i].Column == column) return static_cast<int>(i);
    return -1;
  };
  // The key's columns as a list: a column whose name holds "," is one column.
  const std::vector<std::vector<std::string>> keys = dictionary.GetUniqueKeys(schema, table);
  // The first single-column key found in the result wins over any longer key. With keys (A, B) and
  // (C) and all three columns in the result, C is taken; with only A and B there, the loop further
  // down takes (A, B).
  for (const std::vector<std::string>& key : keys) {
    const int field = key.size() == 1 ? fieldOf(key.front()) : -1;
    if (field >= 0) {
      FKey = {field};
      break;
    }
  }
  const bool anyKey = !keys.empty();
  // A unique key of several columns serves when all of them are in the result.
  for (std::size_t k = 0; k < keys.size() && FKey.empty(); ++k) {
    if (keys[k].size() < 2) continue;
    std::vector<int> key;
    for (const std::string& column : keys[k]) {
      const int field = fieldOf(column);
      // Part of a key could match several rows, so one missing column drops the whole key, and the
      // outer loop goes on to the next.
      if (field < 0) {
        key.clear();
        break;
      }
      key.push_back(field);
    }
    FKey = key;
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

// Appends to the caller's lists, so it has to run after the SET values were added: the parameters
// must stand in the order of their question marks. For "set A = ? where ID = ?" the lists hold A's
// new value, then ID's old one. Using the old values lets a row be found even when its key column
// is being changed.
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
    // A field past the end of changed counts as unchanged, while values must reach every field
    // that is marked, or at() throws.
    if (!FieldEditable(i) || i >= static_cast<int>(changed.size()) || !changed[static_cast<std::size_t>(i)]) continue;
    const TField& f = FFields[static_cast<std::size_t>(i)];
    set += (set.empty() ? "" : ", ") + FHelper->QuoteName(f.Column) + " = ?";
    types.push_back(TDBWriteExecutor::ParamSqlType(f.Type));
    params.push_back(values.at(static_cast<std::size_t>(i)));
  }
  // With no editable field marked there is nothing to write: no statement runs and LastSql keeps
  // the earlier text.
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
  // A new row with no marked field is not inserted, and no error is raised.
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
  // Stored before anything can fail, so LastSql also shows a statement that was refused.
  FLastSql = sql;
  TOdbcStatement statement(&FConnection->Odbc());
  // Prepared and bound before a transaction or savepoint begins, so an error up to there leaves
  // nothing to undo.
  statement.Prepare(sql, types, 1);
  for (std::size_t k = 0; k < params.size(); ++k) {
    if (params[k]) statement.SetValue(0, static_cast<int>(k), *params[k]);
    else statement.SetNull(0, static_cast<int>(k));
  }
  // A key that finds no row or several writes nothing: the change is undone,
  // in a transaction of its own, or back to a savepoint inside the one the
  // user keeps open.
  const bool own = FHelper->UseTransaction() && !FConnection->InTransaction();
  // At most one of the two flags is true: own ends with a commit or rollback here, whereas
  // savepoint leaves the user's transaction open.
  const bool savepoint = !own && FConnection->InTransaction();
  if (own) FConnection->StartTransaction();
  if (savepoint) RunBuilt(*FConnection, FHelper->GetSavepointSql(FConnection, kSavepoint));
  try {
    const long rows = statement.Execute(1);
    if (expectOne && rows == 0)
      throw Exception("The row is no longer in the table as it was read: nothing was written");
    if (expectOne && rows > 1)
      throw Exception("The row's key finds " + std::to_string(rows) + " rows of the table: nothing was written");
    // The commit stands inside the try block, so a commit that fails reaches the rollback below as
    // well.
    if (own) FConnection->Commit();
    if (savepoint) RunBuilt(*FConnection, std::string("RELEASE SAVEPOINT ") + kSavepoint);
  } catch (...) {
    try {
      // Asked again because the connection may have left the transaction by now, for instance
      // during a failed commit.
      if (own && FConnection->InTransaction()) FConnection->Rollback();
      if (savepoint) {
        // Rolling back to a savepoint keeps the savepoint itself, so it is released afterwards and
        // the next write can set the same name afresh.
        RunBuilt(*FConnection, std::string("ROLLBACK TO SAVEPOINT ") + kSavepoint);
        RunBuilt(*FConnection, std::string("RELEASE SAVEPOINT ") + kSavepoint);
      }
    } catch (const std::exception&) {
    }
    // Raises the first error again. A failure while undoing was swallowed above so that it can't
    // hide the cause.
    throw;
  }
}
