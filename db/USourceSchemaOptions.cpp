/*
 * Keeps the schema and the views switch of a database source together with the object list that
 * follows from them, and creates the table structure and reader for such a source. The global
 * source factories must exist beforehand: the options query the dictionary while being
 * constructed, and a missing factory throws.
 */
#include "USourceSchemaOptions.h"

#include "IniFile.h"
#include "UDBObjectFactory.h"
#include "UDBReader.h"
#include "UDBTableStruct.h"
#include "UException.h"
#include "UFileUtil.h"
#include "UMyIniFile.h"

TDBObjectFactory& RequireSourceDBObjectFactory() {
  if (!SourceDBObjectFactory) throw Exception("The source database object factory is not created");
  return *SourceDBObjectFactory;
}

TSourceSchemaOptions::TSourceSchemaOptions() : DBObjectFactory(&RequireSourceDBObjectFactory()) {
  TDBDictionary* dictionary = DBObjectFactory->GetDBDictionary();
  Schema = dictionary->GetPresetSchema();
  if (Schema.empty()) Schema = dictionary->GetDefaultSchema();
  RefreshObjectList();
}

void TSourceSchemaOptions::RefreshObjectList() {
  TDBDictionary* dictionary = DBObjectFactory->GetDBDictionary();
  // Assign replaces the former list, so it must come before the views are added.
  ObjectList.Assign(dictionary->GetTables(Schema));
  if (ShowViews)
    for (const std::string& view : dictionary->GetViews(Schema)) ObjectList.Add(view);
}

void TSourceSchemaOptions::SaveToFile(const std::string& fileName, const std::string& section) {
  TIniFile ini(fileName);
  ini.WriteString(section, "SourceSchema", Schema);
  ini.WriteBool(section, "ShowViews", ShowViews);
}

void TSourceSchemaOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
  TMyIniFile ini(UFileUtil::ExpandFileName(fileName));
  Schema = ini.ReadString(section, "SourceSchema", "");
  if (Schema.empty()) Schema = ini.ReadString(section, "Schema", "");
  ShowViews = ini.ReadBool(section, "ShowViews", false);
  // Must follow both reads, as the list depends on Schema and ShowViews. A file without a schema
  // leaves Schema empty; the constructor's default is not put back.
  RefreshObjectList();
}

bool TSourceSchemaOptions::IsEqual(TDataConvertModel& other) {
  auto* p = dynamic_cast<TSourceSchemaOptions*>(&other);
  if (!p) return false;
  auto& o = *p;
  // ObjectList is left out because it is derived from these two.
  return Schema == o.Schema && ShowViews == o.ShowViews;
}

std::unique_ptr<TDBTableStruct> NewSourceDBTableStruct() {
  auto ts = std::make_unique<TDBTableStruct>();
  ts->SetDBObjectFactory(&RequireSourceDBObjectFactory());
  return ts;
}

std::unique_ptr<TDBReader> NewSourceDBReader() {
  if (!SourceDBConvertObjectFactory) throw Exception("The source database convert object factory is not created");
  return SourceDBConvertObjectFactory->NewReader();
}
