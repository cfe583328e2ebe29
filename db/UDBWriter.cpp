/*
 * Shares one table structure between the writer and its SQL creator, and answers field-name and
 * sample requests from it.
 */
#include "UDBWriter.h"

TDBWriter::TDBWriter() : FSqlCreator(std::make_unique<TSqlCreator>()) {}
TDBWriter::~TDBWriter() = default;

void TDBWriter::SetTableStruct(TTableStruct* tableStruct) {
  FTableStruct = tableStruct;
  FSqlCreator->SetTableStruct(tableStruct);
}

const std::vector<std::string>& TDBWriter::GetFieldNames() {
  // Returned by reference, so the empty list has to outlive the call.
  static const std::vector<std::string> none;
  return FTableStruct ? FTableStruct->FieldNames.Items() : none;
}

bool TDBWriter::NeedReadSourceSample() { return FTableStruct && FTableStruct->HasAutoDetectDateFormat(); }

void TDBWriter::ReadSourceSample(const TSampleRows& rows) {
  if (FTableStruct) FTableStruct->ReadSourceSample(rows);
}
