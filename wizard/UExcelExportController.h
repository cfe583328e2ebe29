#pragma once
// The workbook part of the Excel destination page: the sheet (a new one, or
// one of the existing workbook's sheets), whether an existing file is
// replaced, the records per sheet and, where the page has it, the save type.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "UDataConvertView.h"
#include "UFileExportController.h"
#include "UUIPackage.h"

class TUICheckBox;
class TUIComboBox;
class TUIButton;
class TUISpinEdit;
class TUIRadioGroup;
class TExcelExportOptions;
class TNativeExcelObject;

class TExcelExportUIPackage : public TPartUIPackage {
public:
  void Bind(TComponent& form) override;
  TUICheckBox* NewFileCheck = nullptr;
  TUIComboBox* SheetNameCombo = nullptr;
  TUIButton* NewSheetButton = nullptr;
  TUISpinEdit* RecordsPerSheetEdit = nullptr;
  TUIRadioGroup* SaveTypeGroup = nullptr; // optional
};

class TExcelExportView : public TDataConvertView {
public:
  explicit TExcelExportView(TExcelExportUIPackage& package);
  ~TExcelExportView() override;

  bool Validate() override;
  // Offers the sheets of an existing workbook; a name of another form than the
  // last one resets records per sheet to its form's limit (UExcelUtil's rule,
  // which the writer follows).
  void SetFileName(const std::string& fileName);
  void SetSheetName(const std::string& name);
  std::string GetSheetName() const;
  void NewSheet();
  void CheckRecordLimit();
  int GetRecordsPerSheet() const;
  void SetRecordsPerSheet(int value);
  bool GetReplaceExistFile() const;
  void SetReplaceExistFile(bool value);
  std::string GetSaveType() const;
  void SetSaveType(const std::string& saveType);

  // How many times a workbook was read for its sheet names (the list is kept per file version).
  int WorkbookReads() const { return FWorkbookReads; }

private:
  std::vector<std::string> SheetNamesOf(const std::string& fileName);

  TUICheckBox* FNewFileCheck;
  TUIComboBox* FSheetNameCombo;
  TUIButton* FNewSheetButton;
  TUISpinEdit* FRecordsPerSheetEdit;
  TUIRadioGroup* FSaveTypeGroup;
  std::string FFileName;
  std::unique_ptr<TNativeExcelObject> FExcelObject;
  // The sheet names of the workbook read last, with the file's size and time then.
  std::string FReadPath;
  std::int64_t FReadSize = -1;
  std::int64_t FReadTime = 0;
  std::vector<std::string> FReadSheets;
  int FWorkbookReads = 0;
};

class TExcelExportController : public TFileExportController {
public:
  void UIToOptions() override;
  void OptionsToUI() override;
  void InitUI() override;
  void SetOptions(TDataConvertModel* options) override;
  void DestFileChanged(const std::string& fileName) override;
  void SourceChanged(TSourceOptions* sourceOptions) override;

  TExcelExportView* ExcelView() const { return static_cast<TExcelExportView*>(View()); }
  TExcelExportOptions* ExcelOptions() const { return FExcelOptions; }

private:
  TExcelExportOptions* FExcelOptions = nullptr;
};
