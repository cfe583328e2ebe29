#pragma once
// The run page: the last page of every wizard, where the export runs.
//
// Buttons: "btnBack", "btnStop" (disabled until a run), "btnClose",
// "btnSaveConfig" and "btnView" (disabled until a run ended). The work area
// holds "lblNotify", "pbConvert", "lblPercent", "lblMessage" and "memOutput";
// the form over several items adds "pbBatch", "lblBatchPercent",
// "lblBatchMessage" and "lblBatchNotify".
#include <functional>

#include "UWizardDlg.h"

class TUIButton;
class TUIMemo;

class TConvertDlg : public TWizardDlg {
public:
  TConvertDlg(TComponent* owner, const std::string& name, bool batchProgress);

  TNotifyEvent OnStop;
  TNotifyEvent OnSaveSession;
  TNotifyEvent OnViewOutput;
  // The handler sets canClose; without a handler the page closes.
  std::function<void(TObject* sender, bool& canClose)> OnCloseQuery;

  // While a run goes on only Stop is enabled; View afterwards only when there
  // is an output to show.
  virtual void BeginRun();
  virtual void EndRun(bool hasOutput = true);

  void btnStopClick();
  void btnSaveConfigClick();
  void btnViewClick();
  void btnCloseClick();

  // Adds one line to "memOutput".
  void AddOutputLine(const std::string& line);

private:
  TUIButton* FBack;
  TUIButton* FStop;
  TUIButton* FClose;
  TUIButton* FSaveConfig;
  TUIButton* FView;
  TUIMemo* FOutput;
};

// The run page of the 1-to-1 wizards.
class TOutputDlg : public TConvertDlg {
public:
  explicit TOutputDlg(TComponent* owner);
};

// The run page of the wizards over several items: progress over the items too.
class TOutputAllDlg : public TConvertDlg {
public:
  explicit TOutputAllDlg(TComponent* owner);
};
