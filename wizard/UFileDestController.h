#pragma once
// The destination controller of every file destination type: joins the file
// part (name, encoding) and the type's export part on one page, proposes the
// file name from the source and opens what a run wrote.
#include <memory>
#include <string>

#include "UDestController.h"

class TDestFileController;
class TFileExportController;
class TFileDestOptions;

class TFileDestController : public TDestController {
public:
  explicit TFileDestController(const std::string& destType);
  ~TFileDestController() override;

  void InitUIForSubControllers() override;
  void SetOptions(TDataConvertModel* options) override;
  void SourceChanged() override;
  void ViewOutput() override;
  // The file exists: the new one, or the previous one a run left untouched.
  bool HasOutput() override;

  TDestFileController& FileController() const { return *FFileController; }
  TFileExportController& ExportController() const { return *FExportController; }
  TFileDestOptions* FileDestOptions() const { return FFileDestOptions; }
  const std::string DestType;

private:
  void FileNameChangedHandler(TObject* sender);
  void ExportChangedHandler(TObject* sender);
  std::string DestFile() const;

  std::unique_ptr<TDestFileController> FFileController;
  std::unique_ptr<TFileExportController> FExportController;
  TFileDestOptions* FFileDestOptions = nullptr;
};
