#pragma once
// The container part of a many-items destination that writes one file per
// item into a folder: the folder, its encoding and the type's export settings.
// For file types without a container of their own.
#include <memory>
#include <string>

#include "UDataConvertView.h"
#include "UDestController.h"
#include "UDestSetContainController.h"
#include "UUIPackage.h"

class TUIFolderEdit;
class TUIComboBox;
class TDestFolderOptions;
class TFolderContainOptions;
class TFileExportController;

class TDestFolderUIPackage : public TPartUIPackage {
public:
  void Bind(TComponent& form) override;
  TUIFolderEdit* FolderEdit = nullptr;
  TUIComboBox* EncodingCombo = nullptr;
};

class TFolderContainUIPackage : public TPartUIPackage {
public:
  explicit TFolderContainUIPackage(const std::string& destType);
  ~TFolderContainUIPackage() override;
  void Bind(TComponent& form) override;
  TDestFolderUIPackage& FolderUIPackage() const { return *FFolderUIPackage; }
  TUIPackage* FileExportUIPackage() const { return FFileExportUIPackage.get(); }

private:
  std::unique_ptr<TDestFolderUIPackage> FFolderUIPackage;
  std::unique_ptr<TUIPackage> FFileExportUIPackage;
};

class TDestFolderView : public TDataConvertView {
public:
  // Starts in "export_tables" of the documents folder, made when missing.
  explicit TDestFolderView(TDestFolderUIPackage& package);
  std::string GetFolder() const;
  void SetFolder(const std::string& folder);
  std::string GetEncoding() const;
  void SetEncoding(const std::string& encoding);

private:
  TUIFolderEdit* FFolderEdit;
  TUIComboBox* FEncodingCombo;
};

class TDestFolderController : public TDestController {
public:
  void SetOptions(TDataConvertModel* options) override;
  void InitUI() override;
  void OptionsToUI() override;
  void UIToOptions() override;
  // The folder part shows no output of its own.
  void ViewOutput() override {}
  TDestFolderView* FolderView() const { return static_cast<TDestFolderView*>(View()); }

private:
  TDestFolderOptions* FFolderOptions = nullptr;
};

class TFolderContainController : public TDestSetContainController {
public:
  explicit TFolderContainController(const std::string& destType);
  ~TFolderContainController() override;
  void SetOptions(TDataConvertModel* options) override;
  void InitUIForSubControllers() override;
  void SourceChanged(TSourceOptions* sourceOptions) override;

  TDestFolderController& FolderController() const { return *FFolderController; }
  TFileExportController& ExportController() const { return *FExportController; }
  const std::string DestType;

private:
  std::unique_ptr<TDestFolderController> FFolderController;
  std::unique_ptr<TFileExportController> FExportController;
};
