#include "UConvertWizard.h"

#include <QDialog>
#include <QEventLoop>

#include "UConvertDlg.h"
#include "UConvertExecuteUIPackage.h"
#include "UConvertSession.h"
#include "UConvertSessionObjectFactory.h"
#include "UConvertSessionViewConfiguration.h"
#include "UConvertTypeOptions.h"
#include "UConvertUIPackage.h"
#include "UDestSetController.h"
#include "UException.h"
#include "UFieldMapController.h"
#include "UIControls.h"
#include "UIDialogs.h"
#include "UItemMapController.h"
#include "UItemMapDlg.h"
#include "ULog.h"
#include "UOpenUrlDlg.h"
#include "URttiUtil.h"
#include "USourceOptions.h"
#include "USummaryDlg.h"
#include "UUIUtil.h"
#include "UWizardSourceParts.h"

TConvertWizard::TConvertWizard(const TConvertTypeOptions& options) : FConvertTypeOptions(options) {}

TConvertWizard::~TConvertWizard() {
  // The controllers point at the packages, the packages at the pages'
  // controls and the controllers at the session's options: the configuration
  // goes first and the pages last.
  FViewConfiguration.reset();
  FUIPackage.reset();
  FSession.reset();
  FStepNames.clear();
  FPages.clear();
}

void TConvertWizard::Create() {
  TConvertSessionObjectFactory& factory = SessionFactory();
  const TConvertTypeOptions& o = FConvertTypeOptions;

  CreateSourcePages();
  FDestPage = &AddPage(o.DestType, o.IsNToN() ? "DestSet" : "Dest");
  CreateItemMapPage();
  FSummaryPage = TRttiUtil::Cast<TSummaryDlg>(&AddPage(o.DestType, "Summary"));
  FConvertPage = TRttiUtil::Cast<TConvertDlg>(&AddPage(o.SourceType, "Convert"));

  FDestPage->OnNext = TNotifyEvent{[this](TObject* s) { DestPageNext(s); }, this};
  FSummaryPage->OnNext = TNotifyEvent{[this](TObject* s) { GoConvert(s); }, this};
  for (const auto& page : FPages) {
    page->OnBack = TNotifyEvent{[this](TObject* s) { GoBack(s); }, this};
    page->OnClose = [this](TWizardDlg& p, TCloseAction& a) { CloseAll(p, a); };
  }
  FConvertPage->OnStop = TNotifyEvent{[this](TObject* s) { Stop(s); }, this};
  FConvertPage->OnSaveSession = TNotifyEvent{[this](TObject* s) { SaveSession(s); }, this};
  FConvertPage->OnCloseQuery = [this](TObject* s, bool& canClose) { CanClose(s, canClose); };
  FConvertPage->OnViewOutput = TNotifyEvent{[this](TObject* s) { ViewOutput(s); }, this};

  FUIPackage.reset(TRttiUtil::Cast<TConvertUIPackage>(factory.NewUIPackage(o).release()));
  BindPages();
  InitUIPackage();

  FSession = factory.NewSession(TConvertTypeOptions::CreateCopy(o));
  AfterCreateSession();

  FViewConfiguration = factory.NewViewConfiguration(*FSession, *FUIPackage);

  FillStepNames();
  for (std::size_t i = 0; i < FPages.size(); ++i) SetWizardSteps(*FPages[i], FStepNames, static_cast<int>(i));
}

TWizardDlg& TConvertWizard::AddPage(const std::string& itemType, const std::string& dlgKind) {
  std::unique_ptr<TComponent> form = SessionFactory().NewDlg(itemType, dlgKind);
  TWizardDlg* page = TRttiUtil::Cast<TWizardDlg>(form.get());
  form.release();
  return AddPage(std::unique_ptr<TWizardDlg>(page));
}

TWizardDlg& TConvertWizard::AddPage(std::unique_ptr<TWizardDlg> page) {
  FPages.push_back(std::move(page));
  return *FPages.back();
}

void TConvertWizard::BindDestAndLastPages() {
  TConvertUIPackage& p = UIPackage();
  p.DestAreaUIPackage()->Bind(*FDestPage);
  p.FieldMapUIPackage()->Bind(*FDestPage);
  p.RowsSelectUIPackage()->Bind(*FSummaryPage);
  p.MiscUIPackage()->Bind(*FSummaryPage);
  // Many destinations have no preview of one.
  if (!FConvertTypeOptions.IsNToN()) p.PreviewUIPackage()->Bind(*FSummaryPage);
  p.ExecuteUIPackage()->Bind(*FConvertPage);
}

TDataConvertController& TConvertWizard::SourceSetController() const {
  return *FViewConfiguration->SourceSetController();
}

void TConvertWizard::ChooseSourceItem(const std::string& name) {
  auto* sourceSet = dynamic_cast<IWizardSourceSetController*>(&SourceSetController());
  if (!sourceSet || name.empty()) return;
  Sample([&] {
    sourceSet->SetSourceItem(name);
    return true;
  });
}

bool TConvertWizard::ValidateSource() {
  return Sample([this] { return SourceSetController().Validate(); });
}

bool TConvertWizard::Sample(const std::function<bool()>& check) {
  if (FSampling) return false;
  TBusyCursor busy;
  FSampling = true;
  FSampleCancelled = false;
  struct TEnd {
    bool& Sampling;
    ~TEnd() { Sampling = false; }
  } end{FSampling};
  try {
    return check() && !FSampleCancelled;
  } catch (const std::exception&) {
    // The cancelled statement's error: the wizard is closing.
    if (FSampleCancelled) return false;
    throw;
  }
}

// ---- Modal loop and navigation

TUIForm::TModalResult TConvertWizard::ShowModal() { return RunModal(*FPages.front()); }

void TConvertWizard::LoadSessionFile(const std::string& fileName) {
  TLog::Global().Debug("Load session file: " + fileName);
  FViewConfiguration->LoadSessionFile(fileName);
  ShowSummary();
}

TUIForm::TModalResult TConvertWizard::RunModal(TWizardDlg& page) {
  QEventLoop loop;
  FModalPage = &page;
  FLoop = &loop;
  page.ShowPage();
  // The loop ends when the page closes (CloseAll closes every page); a run on
  // the stack keeps it going until the run returns, so nothing is freed under it.
  loop.exec();
  FLoop = nullptr;
  FModalPage = nullptr;
  return page.Widget()->result() == QDialog::Accepted ? TUIForm::mrOk : TUIForm::mrCancel;
}

void TConvertWizard::ShowInPlaceOf(TWizardDlg& b, TWizardDlg& a) {
  b.ShowPageInPlaceOf(a);
  a.HidePage();
}

void TConvertWizard::ShowSummaryInPlaceOf(TWizardDlg& page) {
  FSummaryPage->ShowSummary(*FSession);
  ShowInPlaceOf(*FSummaryPage, page);
}

bool TConvertWizard::DestPageValid() {
  if (!FViewConfiguration->DestSetController()->Validate()) return false;
  if (!FViewConfiguration->FieldMapController()->Validate()) return false;
  FViewConfiguration->FieldMapController()->Commit();
  return true;
}

void TConvertWizard::DestPageNext(TObject*) {
  if (DestPageValid()) DestPageDone();
}

void TConvertWizard::DestPageDone() { ShowSummaryInPlaceOf(*FDestPage); }

void TConvertWizard::GoConvert(TObject*) {
  ShowInPlaceOf(*FConvertPage, *FSummaryPage);
  Execute();
}

void TConvertWizard::GoBack(TObject* sender) {
  for (std::size_t i = 1; i < FPages.size(); ++i)
    if (FPages[i].get() == sender) {
      ShowInPlaceOf(*FPages[i - 1], *FPages[i]);
      return;
    }
}

void TConvertWizard::CloseAll(TWizardDlg& page, TCloseAction&) {
  if (!FClosing) {
    FClosing = true;
    // A run cannot go on behind closed pages: it stops after its current
    // record, and the wizard lives until the run has returned.
    if (FRunning) {
      FViewConfiguration->Stop();
    } else {
      // A sample may be under way: Next's, or a page's own when the user
      // chose its table.
      FSampleCancelled = FSampling;
      FSession->SourceSetOptions().SourceOptions().CancelOriginReader();
    }
    for (const auto& p : FPages)
      if (p.get() != &page) p->Close(TUIForm::mrCancel);
    FClosing = false;
  }
  if (&page == FModalPage && FLoop) FLoop->quit();
}

void TConvertWizard::ShowSummary() {
  FSummaryPage->ShowSummary(*FSession);
  RunModal(*FSummaryPage);
}

// ---- The run page

void TConvertWizard::Execute() {
  FViewConfiguration->SaveSessionOptions();
  FConvertPage->BeginRun();
  FRunning = true;
  auto end = [this] {
    FRunning = false;
    FConvertPage->EndRun(FViewConfiguration->HasOutput());
    if (TItemMapController* itemMap = FViewConfiguration->ItemMapController()) itemMap->AfterRun();
  };
  try {
    FViewConfiguration->Execute();
  } catch (...) {
    end();
    throw;
  }
  end();
}

void TConvertWizard::Stop(TObject*) { FViewConfiguration->Stop(); }
void TConvertWizard::SaveSession(TObject*) { FViewConfiguration->SaveSession(); }
void TConvertWizard::CanClose(TObject*, bool& canClose) { canClose = FViewConfiguration->CanClose(); }
void TConvertWizard::ViewOutput(TObject*) { FViewConfiguration->ViewOutput(); }

// ---- One to one

bool T1To1Wizard::IsUrlSource() const { return ConvertTypeOptions().SourceStoreType == "Url"; }

void T1To1Wizard::CreateSourcePages() {
  if (IsUrlSource()) {
    auto page = std::make_unique<TOpenUrlDlg>(nullptr);
    page->SetSourceType(ConvertTypeOptions().SourceType);
    page->OnNext = TNotifyEvent{[this](TObject* s) { OpenUrlNext(s); }, this};
    FOpenUrlPage = page.get();
    AddPage(std::move(page));
  }
  FSourcePage = &AddPage(ConvertTypeOptions().SourceType, "Source");
  FSourcePage->OnNext = TNotifyEvent{[this](TObject* s) { SourcePageNext(s); }, this};
  HideBackButton(*Pages().front());
}

void T1To1Wizard::FillStepNames() {
  if (IsUrlSource()) {
    AddStep("Url", "Open Url");
    AddStep("Source", "Config Source");
  } else {
    AddStep("Source", "Open Source");
  }
  AddStep("Target", "Set Target");
  AddStep("Summary", "Summary");
  AddStep("Convert", "Convert Data");
}

void T1To1Wizard::BindPages() {
  UIPackage().SourceAreaUIPackage()->Bind(*FSourcePage);
  BindDestAndLastPages();
}

void T1To1Wizard::OpenUrlNext(TObject*) {
  if (!FOpenUrlPage->CheckDownloaded()) return;
  ShowInPlaceOf(*FSourcePage, *FOpenUrlPage);
  if (auto* sourceSet = dynamic_cast<IWizardSourceSetController*>(&SourceSetController()))
    sourceSet->SetSourceItem(FOpenUrlPage->GetSaveToFile());
  Session().SourceSetOptions().SourceOptions().SetOption("Url", FOpenUrlPage->GetUrl());
}

void T1To1Wizard::SourcePageNext(TObject*) {
  if (ValidateSource()) ShowInPlaceOf(*DestPage(), *FSourcePage);
}

void T1To1Wizard::ShowSummary() {
  if (!IsUrlSource()) {
    TConvertWizard::ShowSummary();
    return;
  }
  TSourceOptions& source = Session().SourceSetOptions().SourceOptions();
  FOpenUrlPage->SetUrl(source.GetOption("Url"));
  FOpenUrlPage->SetSaveToFile(source.GetOption("DataFile"));
  RunModal(*FOpenUrlPage);
}

// ---- Many to one

void TNTo1Wizard::CreateSourcePages() {
  const std::string& sourceType = ConvertTypeOptions().SourceType;
  FFileItems = TConvertSessionObjectFactory::IsFileType(RemoveSetSuffix(sourceType));
  FSourceSetPage = &AddPage(sourceType, "SourceSet");
  FSourceSetPage->OnNext = TNotifyEvent{[this](TObject* s) { SourceSetPageNext(s); }, this};
  // The first page has nowhere to go back to.
  if (UUIUtil::FindComponent(*FSourceSetPage, "btnBack")) HideBackButton(*FSourceSetPage);
  if (FFileItems) {
    FSourceFirstPage = &AddPage(sourceType, "SourceFirst");
    FSourceFirstPage->OnNext = TNotifyEvent{[this](TObject* s) { SourceFirstPageNext(s); }, this};
  }
}

void TNTo1Wizard::FillStepNames() {
  AddStep("Open Source", "Open Source Set");
  if (FFileItems) AddStep("Source Config", "Config Source");
  AddStep("Target", "Set Target");
  AddStep("Summary", "Summary");
  AddStep("Convert", "Convert Data");
}

void TNTo1Wizard::BindSourcePages() {
  TUIPackage* area = UIPackage().SourceAreaUIPackage();
  if (auto* parts = dynamic_cast<IWizardSourceSetUIPackage*>(area)) {
    parts->ChoiceUIPackage()->Bind(*FSourceSetPage);
    if (FFileItems && parts->SourceUIPackage()) parts->SourceUIPackage()->Bind(*FSourceFirstPage);
  } else {
    area->Bind(*FSourceSetPage);
  }
}

void TNTo1Wizard::BindPages() {
  BindSourcePages();
  BindDestAndLastPages();
}

void TNTo1Wizard::AfterCreateSession() {
  // One destination for all items: opened before the first, closed after the last.
  Session().DestSetOptions().DestOptions().Shared = true;
}

void TNTo1Wizard::SourceSetPageNext(TObject*) {
  TDataConvertController& sourceSet = SourceSetController();
  if (auto* parts = dynamic_cast<IWizardSourceSetController*>(&sourceSet))
    if (TDataConvertController* choice = parts->ChoiceController()) choice->Commit();
  // The first item's sample, as the one-item pages' Next.
  const bool sampled = Sample([&] {
    if (!sourceSet.Validate()) return false;
    Session().SourceSetOptions().SelectItem(0);
    return true;
  });
  if (!sampled) return;
  sourceSet.Commit();
  ShowInPlaceOf(FFileItems ? *FSourceFirstPage : *DestPage(), *FSourceSetPage);
}

void TNTo1Wizard::SourceFirstPageNext(TObject*) {
  if (SourceSetController().Validate()) ShowInPlaceOf(*DestPage(), *FSourceFirstPage);
}

// ---- Many to many

void TNToNWizard::CreateItemMapPage() {
  auto page = std::make_unique<TItemMapDlg>(nullptr);
  page->OnNext = TNotifyEvent{[this](TObject* s) { ItemMapPageNext(s); }, this};
  FItemMapPage = page.get();
  AddPage(std::move(page));
}

void TNToNWizard::FillStepNames() {
  AddStep("Open Source", "Open Source Set");
  if (FileItems()) AddStep("Config Source", "Config Source Set");
  AddStep("Target", "Set Target Set");
  AddStep("Map", "Map Items");
  AddStep("Summary", "Summary");
  AddStep("Convert", "Convert Data");
}

void TNToNWizard::BindPages() {
  BindSourcePages();
  UIPackage().ItemMapUIPackage()->Bind(*FItemMapPage);
  BindDestAndLastPages();
}

void TNToNWizard::InitUIPackage() {
  // The View button opens the last item's output.
  if (auto* execute = dynamic_cast<TConvertExecuteUIPackage*>(UIPackage().ExecuteUIPackage())) execute->SetViewCaption();
}

void TNToNWizard::DestPageDone() { ShowInPlaceOf(*FItemMapPage, *DestPage()); }

void TNToNWizard::ItemMapPageNext(TObject*) {
  TItemMapController* itemMap = ViewConfiguration().ItemMapController();
  if (itemMap && !itemMap->Validate()) return;
  ShowSummaryInPlaceOf(*FItemMapPage);
}
