#include "ULoaderExecutor.h"

#include "USqlCreator.h"

void TLoaderExecutor::Prepare() {
  FSqlCreator->Prepare();
  // Each date field's format is detected from its first value.
  FSqlCreator->ClearDateFormats();
  TBatchOperateExecutor::Prepare();
}
