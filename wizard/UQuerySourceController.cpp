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
  // "Show Data" is pressed or the page is saved.
  if (FPackage.GetFieldsButton)
    FPackage.GetFieldsButton->OnClick = TNotifyEvent{[this](TObject* sender) { DoChange(sender); }, this};
  if (FPackage.RunButton) FPackage.RunButton->OnClick = TNotifyEvent{[this](TObject*) { RunQuery(); }, this};
}

std::string TSourceQueryView::GetSql() const { return FPackage.SqlEditor->Text(); }
void TSourceQueryView::SetSql(const std::string& sql) { FPackage.SqlEditor->SetText(sql); }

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
