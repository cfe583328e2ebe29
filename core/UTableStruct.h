#pragma once
#include <memory>
#include <string>

#include "UDataReader.h"
#include "UDateFormatParser.h"
#include "UFieldType.h"
#include "UObject.h"
#include "UStringList.h"

// The structure of one table as the writers see it: field names and types,
// date formats and NULL markers, detected from sample rows where asked.
class TTableStruct : public TObject {
public:
  TTableStruct();
  ~TTableStruct() override;

  virtual void Clear();
  // A new kind takes that kind's date parser; an empty kind the generic one.
  void SetDBType(const std::string& kind);
  const std::string& GetDBType() const { return FDBType; }
  void SetFieldNames(const std::vector<std::string>& names) { FieldNames.Assign(names); }
  // "name=ftType" per field in field order; a field without a type raises.
  TStringList GetFieldTypeList() const;
  bool HasAutoDetectDateFormat() const;
  void ReadSourceSample(const TSampleRows& rows);
  void ReadSourceSampleForFieldTypes(const TSampleRows& rows);
  TDateFormatParser& DateParser() { return *FDateParser; }

  TStringList DateFormats;   // name=format
  TStringList NullIfs;       // name=text
  TStringList FlaggedFields; // names
  TStringList OriginFieldNames;
  TStringList ColumnDBTypes;
  TFieldTypeMap FieldTypes;
  TStringList FieldNames;
  std::string Schema;
  std::string TableName;
  std::string WriteMode = "Replace";
  std::string KeyField;

private:
  std::string FDBType;
  std::unique_ptr<TDateFormatParser> FDateParser;
};
