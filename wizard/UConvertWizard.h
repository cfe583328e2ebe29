#pragma once
// The export wizards: a row of pages walked with Next and Back, ending in the
// summary page and the run page. T1To1Wizard, TNTo1Wizard and TNToNWizard are
// the three shapes of a convert type; the session object factory picks one
// (NewWizard) and makes every page (NewDlg).
//
// The wizard owns its session, its UI package set, its session view
// configuration, its step list and its pages. One modal loop serves the
// whole wizard: ShowModal (or LoadSessionFile) shows one page and runs the
// wizard's own event loop until that page closes; pages are shown and hidden
// inside it, and a hidden page never ends it. Closing any page closes all.
//
// A wizard is made with New<T>(options), which runs the construction steps
// (they call the shape's overrides, so they cannot run in the constructor).
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "UIForm.h"
#include "UObject.h"
#include "UWizardDlg.h"

class QEventLoop;
class TConvertDlg;
class TConvertSession;
class TConvertSessionViewConfiguration;
class TConvertTypeOptions;
class TConvertUIPackage;
class TDataConvertController;
class TOpenUrlDlg;
class TSummaryDlg;
class TUIPackage;

class TConvertWizard : public TObject {
public:
  explicit TConvertWizard(const TConvertTypeOptions& options);
  ~TConvertWizard() override;

  template <typename T>
  static std::unique_ptr<T> New(const TConvertTypeOptions& options) {
    auto wizard = std::make_unique<T>(options);
    wizard->Create();
    return wizard;
  }

  // Shows the first page; returns when the wizard has closed.
  TUIForm::TModalResult ShowModal();
  // Loads a saved session into the pages and opens it on its summary page.
  void LoadSessionFile(const std::string& fileName);
  // A new wizard starts with this item chosen on its source page (the table
  // the database tree has selected), sampled as a user's choice is.
  void ChooseSourceItem(const std::string& name);

  const TConvertTypeOptions& ConvertTypeOptions() const { return FConvertTypeOptions; }
  TConvertSession& Session() const { return *FSession; }
  TConvertUIPackage& UIPackage() const { return *FUIPackage; }
  TConvertSessionViewConfiguration& ViewConfiguration() const { return *FViewConfiguration; }
  const TWizardSteps& StepNames() const { return FStepNames; }
  const std::vector<std::unique_ptr<TWizardDlg>>& Pages() const { return FPages; }
  TWizardDlg* DestPage() const { return FDestPage; }
  TSummaryDlg* SummaryPage() const { return FSummaryPage; }
  TConvertDlg* ConvertPage() const { return FConvertPage; }
  // True while the run page's export goes on.
  bool Running() const { return FRunning; }

  // Page handlers (the pages' events call them).
  void DestPageNext(TObject* sender);
  void GoConvert(TObject* sender);
  void GoBack(TObject* sender);
  void CloseAll(TWizardDlg& page, TCloseAction& action);
  void Execute();
  void Stop(TObject* sender);
  void SaveSession(TObject* sender);
  void CanClose(TObject* sender, bool& canClose);
  void ViewOutput(TObject* sender);

protected:
  void Create();
  virtual void CreateSourcePages() = 0;
  virtual void CreateItemMapPage() = 0;
  virtual void FillStepNames() = 0;
  virtual void BindPages() = 0;
  virtual void AfterCreateSession() {}
  virtual void InitUIPackage() {}
  // What Next on the destination page leads to, once it is valid.
  virtual void DestPageDone();
  virtual void ShowSummary();

  // A page from the factory, appended to Pages.
  TWizardDlg& AddPage(const std::string& itemType, const std::string& dlgKind);
  TWizardDlg& AddPage(std::unique_ptr<TWizardDlg> page);
  // Shows page b in place of page a.
  static void ShowInPlaceOf(TWizardDlg& b, TWizardDlg& a);
  // Runs the wizard's modal loop with page shown, until page closes.
  TUIForm::TModalResult RunModal(TWizardDlg& page);
  // The summary page filled and shown in place of page.
  void ShowSummaryInPlaceOf(TWizardDlg& page);
  // Validates the destination and column map and commits the column map.
  bool DestPageValid();
  // The destination (column map), summary (rows, errors, preview) and run pages' packages.
  void BindDestAndLastPages();
  void AddStep(const std::string& name, const std::string& text) { FStepNames.emplace_back(name, text); }

  TDataConvertController& SourceSetController() const;
  // The source page's Next: its checks, which sample the source, with a busy
  // cursor while the window goes on answering. Cancel closing the wizard
  // meanwhile cancels the sample's statement on the server; false then, and
  // a second Next meanwhile is ignored.
  bool ValidateSource();
  // Runs check (which samples the source) as ValidateSource runs the checks.
  bool Sample(const std::function<bool()>& check);

private:
  const TConvertTypeOptions& FConvertTypeOptions;
  // Freed in reverse order of these declarations' dependencies, see the destructor.
  std::vector<std::unique_ptr<TWizardDlg>> FPages;
  std::unique_ptr<TConvertUIPackage> FUIPackage;
  std::unique_ptr<TConvertSession> FSession;
  std::unique_ptr<TConvertSessionViewConfiguration> FViewConfiguration;
  TWizardSteps FStepNames;
  TWizardDlg* FDestPage = nullptr;
  TSummaryDlg* FSummaryPage = nullptr;
  TConvertDlg* FConvertPage = nullptr;
  bool FClosing = false;
  bool FRunning = false;
  bool FSampling = false;
  bool FSampleCancelled = false;
  TWizardDlg* FModalPage = nullptr;
  QEventLoop* FLoop = nullptr;
};

class T1To1Wizard : public TConvertWizard {
public:
  using TConvertWizard::TConvertWizard;
  TOpenUrlDlg* OpenUrlPage() const { return FOpenUrlPage; }
  TWizardDlg* SourcePage() const { return FSourcePage; }
  void OpenUrlNext(TObject* sender);
  void SourcePageNext(TObject* sender);

protected:
  void CreateSourcePages() override;
  void CreateItemMapPage() override {}
  void FillStepNames() override;
  void BindPages() override;
  void ShowSummary() override;

private:
  bool IsUrlSource() const;
  TOpenUrlDlg* FOpenUrlPage = nullptr;
  TWizardDlg* FSourcePage = nullptr;
};

class TNTo1Wizard : public TConvertWizard {
public:
  using TConvertWizard::TConvertWizard;
  TWizardDlg* SourceSetPage() const { return FSourceSetPage; }
  // Null unless the items are files.
  TWizardDlg* SourceFirstPage() const { return FSourceFirstPage; }
  bool FileItems() const { return FFileItems; }
  void SourceSetPageNext(TObject* sender);
  void SourceFirstPageNext(TObject* sender);

protected:
  void CreateSourcePages() override;
  void CreateItemMapPage() override {}
  void FillStepNames() override;
  void BindPages() override;
  void AfterCreateSession() override;
  // Binds the source area to the source-set page (and the Source First page).
  void BindSourcePages();

private:
  TWizardDlg* FSourceSetPage = nullptr;
  TWizardDlg* FSourceFirstPage = nullptr;
  bool FFileItems = false;
};

class TNToNWizard : public TNTo1Wizard {
public:
  using TNTo1Wizard::TNTo1Wizard;
  TWizardDlg* ItemMapPage() const { return FItemMapPage; }
  void ItemMapPageNext(TObject* sender);

protected:
  void CreateItemMapPage() override;
  void FillStepNames() override;
  void BindPages() override;
  // The many-to-many destination is not shared by the items.
  void AfterCreateSession() override {}
  void InitUIPackage() override;
  void DestPageDone() override;

private:
  TWizardDlg* FItemMapPage = nullptr;
};
