/*
 * Carries the error limit and the log file name between the summary page's edits and
 * TConvertMiscOptions. InitUI must run before either copying method, because it fetches the edits,
 * and SetOptions must have supplied the options. A new log file name is tried out as soon as it
 * changes, so that a bad one shows up before the run.
 */
#include "UConvertMiscController.h"

#include <ctime>

#include "UConvertMiscOptions.h"
#include "UFileUtil.h"
#include "UIControls.h"
#include "UIDialogs.h"
#include "URttiUtil.h"
#include "USystemUtil.h"
#include "UUIUtil.h"

void TConvertMiscUIPackage::Bind(TComponent& form) {
  edtErrorsToAllow = TRttiUtil::Cast<TUISpinEdit>(UUIUtil::GetComponent(form, "edtErrorsToAllow"));
  edtLogFile = TRttiUtil::Cast<TUIFileNameEdit>(UUIUtil::GetComponent(form, "edtLogFile"));
}

void TConvertMiscController::SetOptions(TDataConvertModel* options) {
  TDataConvertController::SetOptions(options);
  FMiscOptions = TRttiUtil::Cast<TConvertMiscOptions>(options);
}

std::string TConvertMiscController::DefaultLogFile() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // The eight digits and the closing null fit the 16 bytes.
  char day[16];
  std::strftime(day, sizeof day, "%Y%m%d", &local);
  return USystemUtil::GetAppDataSubFolder("Strovix") + day + ".log";
}

void TConvertMiscController::InitUI() {
  TConvertMiscUIPackage& package = *TRttiUtil::Cast<TConvertMiscUIPackage>(UIPackage());
  FErrorsToAllowEdit = package.edtErrorsToAllow;
  FLogFileEdit = package.edtLogFile;
  // The name is chosen with the edit's file dialog.
  FLogFileEdit->SetReadOnly(true);
  FLogFileEdit->OnChange = TNotifyEvent{[this](TObject* s) { LogFileChanged(s); }, this};
  FLogFileEdit->SetText(DefaultLogFile());
}

void TConvertMiscController::LogFileChanged(TObject*) {
  const std::string name = FLogFileEdit->Text();
  // An existing file is accepted without a test. The empty name returns here too, which ends a
  // repeated call if clearing the edit below raises OnChange again.
  if (name.empty() || UFileUtil::FileExists(name)) return;
  const std::string error = UFileUtil::TryCreateFile(name);
  if (error.empty()) return;
  TUIDialogs::ShowMessage("Can not create log file \"" + name + "\": " + error + ", please select another file.");
  FLogFileEdit->SetText("");
}

void TConvertMiscController::UIToOptions() {
  FMiscOptions->ErrorsToAllow = FErrorsToAllowEdit->Value();
  FMiscOptions->LogFile = FLogFileEdit->Text();
}

void TConvertMiscController::OptionsToUI() {
  FErrorsToAllowEdit->SetValue(FMiscOptions->ErrorsToAllow);
  // Replaces the default name from InitUI, even with an empty one.
  FLogFileEdit->SetText(FMiscOptions->LogFile);
}
