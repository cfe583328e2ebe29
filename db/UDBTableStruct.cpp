/*
 * Describes a table by combining two sources: the dictionary supplies the database type texts, and
 * a statement's result columns supply the names and field types. FillStruct needs the factory,
 * Schema and TableName set first. It then takes columns the reader has already sampled, or opens a
 * query that returns none of the table's rows.
 */
#include "UDBTableStruct.h"

#include "UDBObjectFactory.h"
#include "UDBQuery.h"
#include "UDBReader.h"
#include "ULog.h"

void TDBTableStruct::SetDBObjectFactory(TDBObjectFactory* factory) {
  FDBObjectFactory = factory;
  SetDBType(factory->GetDBType());
}

void TDBTableStruct::FillStruct(TDBReader* sampled, const std::vector<std::string>* columnTypes) {
  TLog::Global().Info("TDBTableStruct.FillStruct, DBType: " + GetDBType());
  TDBDictionary* dictionary = FDBObjectFactory->GetDBDictionary();
  ColumnDBTypes.Assign(columnTypes ? *columnTypes : dictionary->GetDBFieldTypes(Schema, TableName));
  TLog::Global().Info("TDBTableStruct.FillStruct, GetFieldDBTypes: " + Schema + "." + TableName);
  const std::string select = dictionary->GetSelectSql(Schema, TableName);
  // The false condition makes the server describe the columns without sending rows.
  const std::string sql = select + " where 1=0";
  // The sample of the table, read a moment ago, described the columns this
  // statement would: it is not run again for the same answer.
  std::vector<std::pair<std::string, TFieldType>> columns;
  // Asked with the plain select, since that is the text a sample ran, not the one with the
  // condition.
  if (sampled && sampled->SampledColumns(select, columns)) {
    TLog::Global().Debug("TDBTableStruct.FillStruct takes the columns its sample described");
    SetFieldNamesAndTypes(columns);
  } else {
    FetchFieldNamesAndTypes(sql);
  }
  TLog::Global().Info("TDBTableStruct.FillStruct, FetchFieldNamesAndTypes: " + sql);
}

void TDBTableStruct::SetFieldNamesAndTypes(const std::vector<std::pair<std::string, TFieldType>>& columns) {
  OriginFieldNames.Clear();
  FieldNames.Clear();
  FieldTypes.clear();
  for (const auto& [name, type] : columns) {
    OriginFieldNames.Add(name);
    FieldNames.Add(name);
    // Types are kept by name, so of two columns with the same name the later type stays.
    FieldTypes[name] = type;
  }
}

void TDBTableStruct::FetchFieldNamesAndTypes(const std::string& sql) {
  // Cleared before the query opens, so a failing statement doesn't leave another table's columns
  // behind.
  OriginFieldNames.Clear();
  FieldNames.Clear();
  FieldTypes.clear();
  TDBQuery query(FDBObjectFactory->GetConnection());
  query.QueryRecCount = false;
  query.SetForwardOnly(true);
  query.SetFetchRows(1);
  query.SQL = sql;
  query.Open();
  for (int i = 0; i < query.FieldCount(); ++i) {
    const std::string& name = query.FieldName(i);
    OriginFieldNames.Add(name);
    FieldNames.Add(name);
    FieldTypes[name] = query.FieldType(i);
  }
}
