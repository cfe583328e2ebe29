#pragma once
#include "UUniDBWriter.h"

// Writes DB2 tables row by row with periodic commits.
class TDB2Writer : public TUniDBWriter {
public:
  void ChooseWriteMode() override { FExecutorName = "one_by_one"; }
};
