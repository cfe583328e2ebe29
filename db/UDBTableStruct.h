#pragma once
#include <string>
#include <utility>
#include <vector>

#include "UFieldType.h"
#include "UTableStruct.h"

class TDBObjectFactory;
class TDBReader;

// The table structure of a database source: column database types from the
// dictionary, field names and types from the statement's result columns.
class TDBTableStruct : public TTableStruct {
public:
  // Also takes the factory's kind, and with it the kind's date parser.
  void SetDBObjectFactory(TDBObjectFactory* factory);
  TDBObjectFactory* DBObjectFactory() const { return FDBObjectFactory; }
  // For Schema and TableName: database types, then names and types; those
  // the reader's last sample of the table described are taken as they are.
  // columnTypes: the table's column types ("column=type text") when the
  // caller read them already; otherwise the catalog is asked.
  void FillStruct(TDBReader* sampled = nullptr, const std::vector<std::string>* columnTypes = nullptr);
  // Names and field types of the statement's result; errors pass on.
  void FetchFieldNamesAndTypes(const std::string& sql);
  // The same from result columns already described, in order.
  void SetFieldNamesAndTypes(const std::vector<std::pair<std::string, TFieldType>>& columns);

private:
  TDBObjectFactory* FDBObjectFactory = nullptr;
};
