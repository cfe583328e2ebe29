/*
 * Uses an SQL text as a data source. The Create methods hand out the table structure and the
 * reader but keep typed pointers to them, which ConfigDataReader and InitTableStruct then use.
 * Both take the statement from GetRunSql, so the columns found belong to the statement that is
 * executed. Saving and loading cover the base options first and the SQL options second.
 */
#include "UQuerySourceOptions.h"

#include "UDBObjectFactory.h"
#include "UStringUtil.h"
#include "USourceSchemaOptions.h"
#include "UUnicode.h"

TQuerySourceOptions::TQuerySourceOptions() : SqlOptions(std::make_unique<TSourceQueryOptions>()) {
  ItemName = "Data";
  Caption = "Data";
  TableStruct();
  OriginReader();
}

TQuerySourceOptions::~TQuerySourceOptions() = default;

std::unique_ptr<TTableStruct> TQuerySourceOptions::CreateTableStruct() {
  auto ts = NewSourceDBTableStruct();
  // Not owned: ownership goes to the caller, and the pointer is valid only while that object
  // lives.
  DBTableStruct = ts.get();
  return ts;
}

std::unique_ptr<TDataReader> TQuerySourceOptions::CreateOriginReader() {
  auto reader = NewSourceDBReader();
  DBReader = reader.get();
  return reader;
}

std::string TQuerySourceOptions::GetRunSql() const {
  std::string sql = UStringUtil::Trim(GetSql());
  // The empty test must come first, as back() on an empty string is undefined. Only one semicolon
  // goes, so "a;;" becomes "a;".
  if (!sql.empty() && sql.back() == ';') sql.pop_back();
  return sql;
}

void TQuerySourceOptions::ConfigDataReader() {
  DBReader->Kind = "Query";
  DBReader->Sql = GetRunSql();
}

void TQuerySourceOptions::InitTableStruct() {
  // The structure is read from the statement the run executes: a trailing ";"
  // or blank line would fail where the run succeeds. The sample's execution,
  // kept for the run, tells it without running the statement again.
  std::vector<std::pair<std::string, TFieldType>> columns;
  if (DBReader->KeptColumns(GetRunSql(), columns)) DBTableStruct->SetFieldNamesAndTypes(columns);
  else DBTableStruct->FetchFieldNamesAndTypes(GetRunSql());
}

std::string TQuerySourceOptions::GetInfo() {
  return TSourceOptions::GetInfo() + "\r\n" + "Source Field Delphi Type:" + "\r\n" + GetFieldTypeList().Text();
}

std::string TQuerySourceOptions::GetSourceName() {
  const std::string sql = GetSql();
  // A cut text is 84 units long, 80 plus the four of the ending, so up to 84 the full text is no
  // longer than its cut form.
  if (UUnicode::Utf16Length(sql) < 85) return sql;
  return UUnicode::Utf16Copy(sql, 0, 80) + " ...";
}

void TQuerySourceOptions::SaveToFile(const std::string& fileName, const std::string& section) {
  TSourceOptions::SaveToFile(fileName, section);
  SqlOptions->SaveToFile(fileName, section);
}

void TQuerySourceOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
  TSourceOptions::LoadFromFile(fileName, section);
  SqlOptions->LoadFromFile(fileName, section);
}

bool TQuerySourceOptions::IsEqual(TDataConvertModel& other) {
  auto* p = dynamic_cast<TQuerySourceOptions*>(&other);
  if (!p) return false;
  auto& o = *p;
  return SqlOptions->IsEqual(*o.SqlOptions) && TSourceOptions::IsEqual(other);
}
