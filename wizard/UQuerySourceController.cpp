#include "UQuerySourceController.h"

#include "UCheckedCast.h"
#include "UCoreHooks.h"
#include "UIControls.h"
#include "UIDialogs.h"
#include "UQuerySourceOptions.h"
#include "USourceQueryOptions.h"
#include "UStringUtil.h"
#include "UUIUtil.h"

// ---- packages

void TSourceQueryUIPackage::Bind(TComponent& form) {
  SqlEditor = CheckedCast<TUIMemo>(UUIUtil::GetComponent(form, "edtSql"));
  GetFieldsButton = dynamic_cast<TUIButton*>(UUIUtil::FindComponent(form, "btnGetFields"));
  RunButton = dynamic_cast<TUIButton*>(UUIUtil::FindComponent(form, "btnRun"));
}

TQuerySourceUIPackage::TQuerySourceUIPackage() : FSql(std::make_unique<TSourceQueryUIPackage>()) {}
TQuerySourceUIPackage::~TQuerySourceUIPackage() = default;
void TQuerySourceUIPackage::Bind(TComponent& form) { FSql->Bind(form); }

// ---- TSourceQueryView

TSourceQueryView::TSourceQueryView(TSourceQueryUIPackage& package) : FPackage(package) {
  // Typing is no change: the rest of the wizard hears of the text when
  // "Show Data" is pressed or Next leaves the page.
  if (FPackage.GetFieldsButton)
    FPackage.GetFieldsButton->OnClick = TNotifyEvent{[this](TObject* sender) { ShowData(sender); }, this};
  if (FPackage.RunButton) FPackage.RunButton->OnClick = TNotifyEvent{[this](TObject*) { RunQuery(); }, this};
}

std::string TSourceQueryView::GetSql() const { return FPackage.SqlEditor->Text(); }

// A loaded text was sampled with its session: its columns are known.
void TSourceQueryView::SetSql(const std::string& sql) {
  FPackage.SqlEditor->SetText(sql);
  FShownSql = GetSql();
  FShown = true;
}

// A text whose sample failed stays unknown: Next tries it again.
void TSourceQueryView::ShowData(TObject* sender) {
  const std::string sql = GetSql();
  DoChange(sender);
  FShownSql = sql;
  FShown = true;
}

// Without it the target page would have no columns and no sheet, and could
// not be passed.
void TSourceQueryView::ShowDataUnlessShown() {
  if (!FShown || GetSql() != FShownSql) ShowData(nullptr);
}

void TSourceQueryView::RunQuery() {
  const std::string sql = GetSql();
  if (!UStringUtil::Trim(sql).empty()) TCoreHooks::CallViewSqlData(sql);
}

bool TSourceQueryView::Validate() {
  if (UStringUtil::Trim(GetSql()).empty()) {
    TUIDialogs::ShowMessage("Please input query.");
    FPackage.SqlEditor->SetFocus();
    return false;
  }
  return true;
}

// ---- TSourceQueryController

void TSourceQueryController::SetOptions(TDataConvertModel* options) {
  TDataConvertController::SetOptions(options);
  FOptions = CheckedCast<TSourceQueryOptions>(options);
}

void TSourceQueryController::InitUI() {
  auto* package = CheckedCast<TSourceQueryUIPackage>(UIPackage());
  SetView(std::make_unique<TSourceQueryView>(*package));
}

void TSourceQueryController::OptionsToUI() { QueryView()->SetSql(FOptions->Sql); }
void TSourceQueryController::UIToOptions() { FOptions->Sql = QueryView()->GetSql(); }

bool TSourceQueryController::ValidateOptions() {
  QueryView()->ShowDataUnlessShown();
  return true;
}

// ---- TQuerySourceController

TQuerySourceController::TQuerySourceController() : FSqlController(std::make_unique<TSourceQueryController>()) {
  FSqlController->OnChange = TNotifyEvent{[this](TObject* sender) { DoChange(sender); }, this};
  SubControllers().push_back(FSqlController.get());
}
TQuerySourceController::~TQuerySourceController() = default;

void TQuerySourceController::SetOptions(TDataConvertModel* options) {
  TSourceController::SetOptions(options);
  FOptions = CheckedCast<TQuerySourceOptions>(options);
  FSqlController->SetOptions(FOptions->SqlOptions.get());
}

void TQuerySourceController::InitUIForSubControllers() {
  auto* package = CheckedCast<TQuerySourceUIPackage>(UIPackage());
  FSqlController->Init(&package->SqlUIPackage());
}
