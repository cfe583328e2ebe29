#pragma once
// What the create-table tool starts from: a proposed table name and either
// name=type pairs or bare field names.
#include <string>

#include "UDelphiFieldTypeMap.h"
#include "UStringList.h"

class TTableCreateHelper {
public:
  std::string TableName;
  TStringList FieldList;  // name=type
  TStringList FieldNames;
  TDelphiFieldTypeMap FieldTypeMap;
};
