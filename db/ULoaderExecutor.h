#pragma once
// The bulk load: rows are gathered 2000 at a time with dates parsed to their
// fixed texts and loaded with one parameter-array INSERT per batch.
#include "UBatchOperateExecutor.h"

class TLoaderExecutor : public TBatchOperateExecutor {
public:
  void Prepare() override;

protected:
  int DefaultBatchSize() const override { return 2000; }
  bool ForLoader() const override { return true; }
};
