#include "UDB2TableCreator.h"

#include "UDB2DBHelper.h"
#include "USqlCreator.h"
#include "UUnicode.h"

namespace {
bool IsNumericType(const std::string& type) {
  std::string base = UUnicode::LowerCase(type.substr(0, type.find('(')));
  while (!base.empty() && base.back() == ' ') base.pop_back();
  for (const char* t : {"smallint", "integer", "int", "bigint", "decimal", "dec", "numeric", "real", "double",
                        "float", "decfloat"})
    if (base == t) return true;
  return false;
}
} // namespace

std::unique_ptr<TDBHelper> TDB2TableCreator::CreateDBHelper() { return std::make_unique<TDB2DBHelper>(); }

std::string TDB2TableCreator::GetDefaultClause() {
  const std::string& type = FFieldInfo.FieldType;
  const std::string& value = FFieldInfo.DefaultValue;
  if (type == "timestamp") return " DEFAULT CURRENT_TIMESTAMP ";
  if (type == "smallint") {
    if (UUnicode::SameText(value, "false")) return " DEFAULT 0 ";
    if (UUnicode::SameText(value, "true")) return " DEFAULT 1 ";
  }
  // DB2 wants a numeric column's default as a number; every other default is
  // a string literal with its quotes doubled.
  if (IsNumericType(type) && USqlText::IsNumberLiteral(value)) return " DEFAULT " + value + " ";
  return " DEFAULT '" + FDBHelper->QuoteString(value) + "' ";
}

void TDB2TableCreator::InitDataTypes() {
  FDataTypes.Assign({"smallint", "integer", "bigint", "decimal(18, 2)", "real", "double", "char(254)", "varchar(255)",
                     "graphic(127)", "vargraphic(1024)", "date", "time", "timestamp", "blob", "clob", "nclob",
                     "dbclob", "long varchar", "long vargraphic"});
  FDefaultFieldType = "varchar(255)";
}

void TDB2TableCreator::InitLobTypes() {
  FLobTypes.Assign({"blob", "clob", "dbclob", "long varchar", "long vargraphic"});
}

std::string TDB2TableCreator::NormalizeName(const std::string& name) { return UUnicode::UpperCase(name); }
