#include "UDataConvertController.h"

#include "UDataConvertModel.h"
#include "UException.h"
#include "ULog.h"

TDataConvertController::TDataConvertController() = default;
TDataConvertController::~TDataConvertController() = default;

void TDataConvertController::InitUIForSubControllers() {
  if (!FSubControllers.empty()) throw Exception("Should inherited InitUIForSubControllers for " + ClassName());
}

TNotifyEvent TDataConvertController::ViewChangedEvent() {
  return TNotifyEvent{[this](TObject* sender) { ViewChanged(sender); }, this};
}

void TDataConvertController::Init(TUIPackage* uiPackage) {
  FUIPackage = uiPackage;
  InitUI();
  if (FView) FView->OnChange = ViewChangedEvent();
  InitUIForSubControllers();
}

void TDataConvertController::DoChange(TObject* sender) {
  if (!OnChange) return;
  if (FOptions) FOptions->Refresh();
  OnChange(sender);
}

void TDataConvertController::ViewChanged(TObject* sender) {
  UIToOptions();
  DoChange(sender);
}

void TDataConvertController::LoadSessionOptions() {
  try {
    OptionsToUI();
    for (TDataConvertController* c : FSubControllers) c->LoadSessionOptions();
  } catch (const Exception& e) {
    TLog::Global().Error("Class: " + ClassName() + ".LoadSessionOptions, " + e.what());
    throw Exception("Can not load session");
  }
}

void TDataConvertController::SaveSessionOptions() {
  try {
    // Children first: a parent's options may be made from its children's.
    for (TDataConvertController* c : FSubControllers) c->SaveSessionOptions();
    UIToOptions();
  } catch (const Exception& e) {
    TLog::Global().Error("Class: " + ClassName() + ".SaveSessionOptions, " + e.what());
    throw Exception("Can not save session");
  }
}

bool TDataConvertController::Validate() {
  if (FView && !FView->Validate()) return false;
  if (!ValidateOptions()) return false;
  for (TDataConvertController* c : FSubControllers)
    if (!c->Validate()) return false;
  return true;
}

void TDataConvertController::Commit() {
  SaveSessionOptions();
  DoChange(nullptr);
}
