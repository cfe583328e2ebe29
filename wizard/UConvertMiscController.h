#pragma once
// The error options of the summary page: how many record errors a run
// tolerates, and the run's log file (by default one per day in the program's
// application-data folder).
#include <string>

#include "UDataConvertController.h"
#include "UUIPackage.h"

class TConvertMiscOptions;
class TUIFileNameEdit;
class TUISpinEdit;

class TConvertMiscUIPackage : public TPartUIPackage {
public:
  void Bind(TComponent& form) override;
  TUISpinEdit* edtErrorsToAllow = nullptr;
  TUIFileNameEdit* edtLogFile = nullptr;
};

class TConvertMiscController : public TDataConvertController {
public:
  void SetOptions(TDataConvertModel* options) override;
  void InitUI() override;
  void UIToOptions() override;
  void OptionsToUI() override;
  // A name that cannot be created is refused with a message and emptied.
  void LogFileChanged(TObject* sender);
  // The program's folder under the user's application data + today as
  // "yyyymmdd" + ".log".
  static std::string DefaultLogFile();

  TConvertMiscOptions* MiscOptions() const { return FMiscOptions; }
  TUISpinEdit* ErrorsToAllowEdit() const { return FErrorsToAllowEdit; }
  TUIFileNameEdit* LogFileEdit() const { return FLogFileEdit; }

private:
  TConvertMiscOptions* FMiscOptions = nullptr;
  TUISpinEdit* FErrorsToAllowEdit = nullptr;
  TUIFileNameEdit* FLogFileEdit = nullptr;
};
