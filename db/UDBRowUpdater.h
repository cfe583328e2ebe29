#pragma once
// Writes the changes made to a query's rows back to the table they were read
// from: one parameterised UPDATE, INSERT or DELETE per row, the row found by
// the table's unique key. Names in the statements come from the catalog and
// the driver and are always quoted, so a statement built here is one
// statement whatever the names hold.
//
// A result that cannot be written back that way (its fields come from no
// table or from several, or the table's unique key is not among them) stays
// read-only, and ReadOnlyReason tells why.
#include <optional>
#include <string>
#include <vector>

#include "UFieldType.h"
#include "UObject.h"

class TDBConnection;
class TDBDictionary;
class TDBHelper;
class TDBQuery;

class TDBRowUpdater : public TObject {
public:
  // A field's value; std::nullopt is NULL.
  using TValue = std::optional<std::string>;

  // Takes what the open query tells of its fields (opened with
  // SetDescribeBase on, so the driver names each field's table and column)
  // and looks the table's unique key up in the dictionary. The connection and
  // the dictionary are borrowed and must outlive this object.
  TDBRowUpdater(TDBQuery& query, TDBDictionary& dictionary);

  bool CanModify() const { return FReadOnlyReason.empty(); }
  // Empty when the rows can be written back.
  const std::string& ReadOnlyReason() const { return FReadOnlyReason; }
  // Whether the field is a column of the table whose value can be written.
  bool FieldEditable(int field) const;
  int FieldCount() const { return static_cast<int>(FFields.size()); }
  // The fields that make up the key, in key order.
  const std::vector<int>& KeyFields() const { return FKey; }

  // Each call writes one row and raises the server's message when the
  // statement fails, or when the row's key does not find exactly one row of
  // the table (then nothing is written). `oldValues` are the row's texts as
  // read, `values` the row as edited; only the fields marked in `changed`
  // are written.
  void Update(const std::vector<std::string>& oldValues, const std::vector<TValue>& values,
              const std::vector<bool>& changed);
  void Insert(const std::vector<TValue>& values, const std::vector<bool>& changed);
  void Delete(const std::vector<std::string>& oldValues);

  // The statement the last write ran (its parameters as "?").
  const std::string& LastSql() const { return FLastSql; }

private:
  struct TField {
    std::string Column;
    TFieldType Type = TFieldType::ftUnknown;
    bool Editable = false;
  };
  std::string KeyCondition(const std::vector<std::string>& oldValues, std::vector<short>& types,
                           std::vector<TValue>& params) const;
  // Runs the statement; with `expectOne`, a statement that changed another
  // number of rows than one is undone and raises.
  void Run(const std::string& sql, const std::vector<short>& types, const std::vector<TValue>& params, bool expectOne);

  TDBConnection* FConnection;
  TDBHelper* FHelper;
  std::vector<TField> FFields;
  std::vector<int> FKey;
  std::string FTableName; // quoted, with its schema
  std::string FReadOnlyReason;
  std::string FLastSql;
};
