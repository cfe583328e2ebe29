#pragma once
// The container part of the many-tables Excel destination: a workbook per
// table in a folder, or a sheet per table in one workbook; the file type and
// the records per sheet.
#include <string>

#include "UDataConvertView.h"
#include "UDestSetContainController.h"
#include "UUIPackage.h"

class TUIFolderEdit;
class TUIFileNameEdit;
class TUIComboBox;
class TUIRadioGroup;
class TUISpinEdit;
class TExcelDestSetContainOptions;

class TExcelDestSetContainUIPackage : public TPartUIPackage {
public:
  void Bind(TComponent& form) override;
  TUIFolderEdit* FolderEdit = nullptr;
  TUIFileNameEdit* FileEdit = nullptr;
  TUIComboBox* EncodingCombo = nullptr;
  TUIRadioGroup* FileTypeGroup = nullptr;
  TUIRadioGroup* StoreTypeGroup = nullptr;
  TUISpinEdit* RecordsPerSheetEdit = nullptr;
};

class TExcelDestSetContainView : public TDataConvertView {
public:
  // Starts in "export_tables" of the documents folder, made when missing.
  explicit TExcelDestSetContainView(TExcelDestSetContainUIPackage& package);

  bool Validate() override;
  void ApplyStoreType();
  // The file type's extension, filter and records per sheet; the name is
  // left as it is (a session loads with its name as saved).
  void ApplyFileType();
  // The name typed takes the chosen type's form (the user chose a type).
  void GiveFileTheType();
  void CheckRecordLimit();
  std::string GetDataFolder() const;
  void SetDataFolder(const std::string& folder);
  std::string GetDataFile() const;
  void SetDataFile(const std::string& file);
  std::string GetEncoding() const;
  void SetEncoding(const std::string& encoding);
  std::string GetFileType() const;
  void SetFileType(const std::string& fileType);
  std::string GetStoreType() const;
  void SetStoreType(const std::string& storeType);
  int GetRecordsPerSheet() const;
  void SetRecordsPerSheet(int value);

private:
  bool Refuse(const std::string& message, TComponent* control);
  // The records a sheet takes in the form of the chosen file type.
  int MaxRecords() const;

  TUIFolderEdit* FFolderEdit;
  TUIFileNameEdit* FFileEdit;
  TUIComboBox* FEncodingCombo;
  TUIRadioGroup* FFileTypeGroup;
  TUIRadioGroup* FStoreTypeGroup;
  TUISpinEdit* FRecordsPerSheetEdit;
};

class TExcelDestSetContainController : public TDestSetContainController {
public:
  void UIToOptions() override;
  void OptionsToUI() override;
  void InitUI() override;
  void SetOptions(TDataConvertModel* options) override;

  TExcelDestSetContainView* ContainView() const { return static_cast<TExcelDestSetContainView*>(View()); }
  TExcelDestSetContainOptions* ContainOptions() const { return FContainOptions; }

private:
  TExcelDestSetContainOptions* FContainOptions = nullptr;
};
