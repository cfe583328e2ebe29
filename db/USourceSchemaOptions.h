#pragma once
#include <memory>
#include "UDataConvertModel.h"
#include "UStringList.h"

class TDBObjectFactory;

// The chosen schema of a database source and the objects it offers.
class TSourceSchemaOptions : public TDataConvertModel {
public:
  // Takes the source factory's dictionary: its preset schema, else its
  // default schema, and that schema's object list.
  TSourceSchemaOptions();
  void SaveToFile(const std::string& fileName, const std::string& section) override;
  // "SourceSchema" (older files "Schema") and "ShowViews"; then the object list.
  void LoadFromFile(const std::string& fileName, const std::string& section) override;
  bool IsEqual(TDataConvertModel& other) override;
  // The schema's tables, followed by its views when ShowViews is on.
  void RefreshObjectList();

  std::string Schema;
  bool ShowViews = false;
  TStringList ObjectList;
  TDBObjectFactory* DBObjectFactory = nullptr;
};

// The source factory, or an error saying it is missing.
TDBObjectFactory& RequireSourceDBObjectFactory();

class TDBTableStruct;
class TDBReader;
// The table structure and the reader of a source on the source database.
std::unique_ptr<TDBTableStruct> NewSourceDBTableStruct();
std::unique_ptr<TDBReader> NewSourceDBReader();
