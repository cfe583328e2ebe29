#pragma once
// The base of the controllers of a file destination's export options.
#include <string>

#include "UDataConvertController.h"

class TSourceOptions;

class TFileExportController : public TDataConvertController {
public:
  // The destination file name changed (typed, proposed or loaded).
  virtual void DestFileChanged(const std::string& fileName) { (void)fileName; }
  // A new source was applied to the destination page.
  virtual void SourceChanged(TSourceOptions* sourceOptions) { (void)sourceOptions; }
};
