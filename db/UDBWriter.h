#pragma once
// The engine's record destination for a database table.
#include <memory>
#include <string>
#include <vector>

#include "UDataWriter.h"
#include "USqlCreator.h"
#include "UTableStruct.h"

class TDBWriter : public TDataWriter {
public:
  TDBWriter();
  ~TDBWriter() override;

  // The destination structure (not owned): field names, write mode, key
  // field, types and formats.
  virtual void SetTableStruct(TTableStruct* tableStruct);
  TTableStruct* TableStruct() const { return FTableStruct; }
  TSqlCreator& SqlCreator() { return *FSqlCreator; }

  const std::vector<std::string>& GetFieldNames() override;
  bool CanInitBySourceTableStruct() override { return false; }
  bool NeedReadSourceSample() override;
  void ReadSourceSample(const TSampleRows& rows) override;

protected:
  TTableStruct* FTableStruct = nullptr;
  std::unique_ptr<TSqlCreator> FSqlCreator;
};
