#pragma once
#include <string>
#include <vector>

#include "UDataWriter.h"
#include "UFieldType.h"

class TDestOptions;

// What every file destination has: field names, source columns with their types,
// the file name (date placeholders filled) and the text encoding.
class TFileWriter : public TDataWriter {
public:
  const std::vector<std::string>& GetFieldNames() override { return FieldNames; }
  std::string GetDescription() override { return "To File: " + ActualFileName; }
  void InitBySourceTableStruct(TTableStruct& tableStruct) override;
  virtual void SetDestOptions(TDestOptions* options);

  void SetEncoding(const std::string& encoding) { Encoding = encoding; }
  void SetFileName(const std::string& fileName);
  void ForceFileDir();

  std::string TableName;
  TFieldTypeMap FieldTypes; // source column name -> type
  std::string Encoding;     // "ANSI", "UTF-8", "UTF-8 + BOM", "Unicode", "Unicode Big Endian"
  std::string FileName;
  std::string ActualFileName;
  std::vector<std::string> FieldNames;
  std::vector<std::string> SourceColumns;
  // Where the previous file is kept for this run (its ".bak"): a writer that
  // makes it as its file is replaced names it from the run's start; empty
  // when no backup is, or was made.
  std::string BackupName;
  TDestOptions* DestOptions = nullptr; // not owned
};
