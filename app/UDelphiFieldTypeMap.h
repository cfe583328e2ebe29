#pragma once
// Column types of the generic field types, one table per database family.
#include <string>

class TDelphiFieldTypeMap {
public:
  // Families, in table order.
  enum TFamily { fAccess, fSqlServer, fOracle, fMySql, fDB2, fPostgreSql, fOther, fDBase, FamilyCount };
  // The column type of a generic type name ("integer", "largeint", ...; case
  // ignored) in a family; empty when the family has none.
  std::string GetFieldType(TFamily family, const std::string& genericType) const;
};
