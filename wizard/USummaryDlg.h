#pragma once
// The summary pages: the session's description and the rows selection and
// error options of the run. The preview form adds a grid of the first rows.
#include "UWizardDlg.h"

class TConvertSession;
class TUIMemo;

class TSummaryDlg : public TWizardDlg {
public:
  using TWizardDlg::TWizardDlg;
  // Shows the session's description in "memSummary".
  virtual void ShowSummary(TConvertSession& session);
};

class TSimpleSummaryDlg : public TSummaryDlg {
public:
  explicit TSimpleSummaryDlg(TComponent* owner);

protected:
  TSimpleSummaryDlg(TComponent* owner, const std::string& name, bool withPreview);
};

class TPreviewSummaryDlg : public TSimpleSummaryDlg {
public:
  explicit TPreviewSummaryDlg(TComponent* owner);
};
