/*
 * Looks up the run page's controls by name and keeps typed pointers to them for the controllers.
 * Each Bind fetches its own part, and the two execute packages pass the form on to the packages
 * they own. The pointers stay null until Bind has run, and the packages do not delete the
 * controls.
 */
#include "UConvertExecuteUIPackage.h"

#include "UIControls.h"
#include "UIGrids.h"
#include "URttiUtil.h"
#include "UUIUtil.h"

namespace {
template <typename T>
T* Required(TComponent& form, const char* name) {
  return TRttiUtil::Cast<T>(UUIUtil::GetComponent(form, name));
}
} // namespace

void TOutputUIPackage::Bind(TComponent& form) {
  pbConvert = Required<TUIProgressBar>(form, "pbConvert");
  lblMessage = Required<TUILabel>(form, "lblMessage");
  lblNotify = Required<TUILabel>(form, "lblNotify");
  lblPercent = Required<TUILabel>(form, "lblPercent");
  memOutput = Required<TUIMemo>(form, "memOutput");
}

TConvertExecuteUIPackage::TConvertExecuteUIPackage() : FOutputUIPackage(std::make_unique<TOutputUIPackage>()) {}
TConvertExecuteUIPackage::~TConvertExecuteUIPackage() = default;

void TConvertExecuteUIPackage::Bind(TComponent& form) {
  FOutputUIPackage->Bind(form);
  btnView = Required<TUIButton>(form, "btnView");
}

// Needs a prior Bind, since btnView is null before it.
void TConvertExecuteUIPackage::SetViewCaption() { btnView->SetCaption("View Last"); }

void TGridBatchOutputUIPackage::Bind(TComponent& form) { grdTables = Required<TUITypedGrid>(form, "grdTables"); }

void TProgressBatchOutputUIPackage::Bind(TComponent& form) {
  pbBatch = Required<TUIProgressBar>(form, "pbBatch");
  lblBatchMessage = Required<TUILabel>(form, "lblBatchMessage");
  lblBatchNotify = Required<TUILabel>(form, "lblBatchNotify");
  lblBatchPercent = Required<TUILabel>(form, "lblBatchPercent");
}

TNItemConvertExecuteUIPackage::TNItemConvertExecuteUIPackage()
    : FGrid(std::make_unique<TGridBatchOutputUIPackage>()),
      FProgress(std::make_unique<TProgressBatchOutputUIPackage>()) {}
TNItemConvertExecuteUIPackage::~TNItemConvertExecuteUIPackage() = default;

void TNItemConvertExecuteUIPackage::Bind(TComponent& form) {
  TConvertExecuteUIPackage::Bind(form);
  // The form decides: "grdTables" may be absent, so it is looked up with FindComponent and tested
  // for null. Only the chosen package is bound; the other one's control pointers stay null, so
  // callers check UsesGrid first.
  FUsesGrid = UUIUtil::FindComponent(form, "grdTables") != nullptr;
  if (FUsesGrid) FGrid->Bind(form);
  else FProgress->Bind(form);
}
