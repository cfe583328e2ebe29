#pragma once
// The preview of a wizard: the source's data as the destination will receive it.
#include "UDataConvertController.h"

class TSourceOptions;
class TDestOptions;

class TPreviewController : public TDataConvertController {
public:
  // What is previewed; not owned.
  void SetSourceOptions(TSourceOptions* options) { FSourceOptions = options; }
  void SetDestOptions(TDestOptions* options) { FDestOptions = options; }
  TSourceOptions* SourceOptions() const { return FSourceOptions; }
  TDestOptions* DestOptions() const { return FDestOptions; }
  virtual void SourceChanged() = 0;
  virtual void FieldMapChanged() = 0;
  virtual void SelectColumn(int column) = 0;

private:
  TSourceOptions* FSourceOptions = nullptr;
  TDestOptions* FDestOptions = nullptr;
};
