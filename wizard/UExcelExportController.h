#pragma once
// The workbook part of the Excel destination page: the sheet (a new one, or
// one of the existing workbook's sheets), whether an existing file is
// replaced, the records per sheet and, where the page has it, the save type.
#include <memory>
#include <string>
#include <vector>

#include "UDataConvertView.h"
#include "UFileExportController.h"
#include "USheetListing.h"
#include "UUIPackage.h"

class QObject;
class TUICheckBox;
class TUIComboBox;
class TUIButton;
class TUISpinEdit;
class TUIRadioGroup;
class TExcelExportOptions;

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
  // which the writer follows). The sheets of a workbook not listed before come
  // later, from a listing on another thread; a newer file name makes an older
  // listing's result void.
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
  // True while the page waits for the sheets of the workbook it names.
  bool ListingSheets() const { return !FWanted.Path.empty(); }
  // What lists a workbook's sheets on the listing's thread (tests hold it there).
  void SetSheetLister(TSheetListing::TLister lister);

private:
  void ShowSheets(const std::vector<std::string>& sheets);
  void SheetsListed(TSheetListing::TResult& result);
  // The page shows again (Back from a later page, maybe after a run wrote the
  // workbook): the workbook it names is listed again when it changed on disk.
  void PageShown();
  TSheetListing& Listing();

  TUICheckBox* FNewFileCheck;
  TUIComboBox* FSheetNameCombo;
  TUIButton* FNewSheetButton;
  TUISpinEdit* FRecordsPerSheetEdit;
  TUIRadioGroup* FSaveTypeGroup;
  std::string FFileName;
  // The sheet names of the workbook listed last, with the file's size and time then.
  TSheetListing::TFileVersion FRead;
  std::vector<std::string> FReadSheets;
  int FWorkbookReads = 0;
  // The workbook whose sheets the page waits for, and the one last handed to the listing.
  TSheetListing::TFileVersion FWanted, FAsked;
  // Filled with the page's events detached, as the file name was set.
  bool FQuietFill = false;
  // A sheet chosen by name while the sheets were awaited is chosen again
  // among them, unless the user typed another since.
  bool FPickAgain = false;
  std::string FPickName, FPickText;
  TSheetListing::TLister FLister;
  // Tells PageShown when the page's window shows.
  std::unique_ptr<QObject> FShowWatch;
  // Last: it goes first, so no listing outlives the controls it fills.
  std::unique_ptr<TSheetListing> FListing;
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
