/*
 * Lets the user choose between all rows and a part of them, and copies the choice to and from
 * TConvertRowsSelectOptions. InitUI builds the view from the bound package, so it has to run
 * before UIToOptions or OptionsToUI. The view shows or hides the row controls as the combo changes
 * and reports the edits through DoChange.
 */
#include "UConvertRowsSelectController.h"

#include <cmath>

#include "UConvertRowsSelectOptions.h"
#include "UIControls.h"
#include "URttiUtil.h"
#include "UUIUtil.h"
#include "UUnicode.h"

void TConvertRowsSelectUIPackage::Bind(TComponent& form) {
  cbbConvertRows = TRttiUtil::Cast<TUIComboBox>(UUIUtil::GetComponent(form, "cbbConvertRows"));
  edtConvertRows = TRttiUtil::Cast<TUISpinEdit>(UUIUtil::GetComponent(form, "edtConvertRows"));
  edtSkipRows = TRttiUtil::Cast<TUISpinEdit>(UUIUtil::GetComponent(form, "edtSkipRows"));
  lblSkipRows = TRttiUtil::Cast<TUILabel>(UUIUtil::GetComponent(form, "lblSkipRows"));
}

TConvertRowsSelectView::TConvertRowsSelectView(TConvertRowsSelectUIPackage& package)
    : RowsTypeCombo(package.cbbConvertRows), ConvertRowsEdit(package.edtConvertRows),
      SkipRowsEdit(package.edtSkipRows), SkipRowsLabel(package.lblSkipRows) {
  RowsTypeCombo->OnChange = TNotifyEvent{[this](TObject* s) { RowsTypeChanged(s); }, this};
  ConvertRowsEdit->OnChange = TNotifyEvent{[this](TObject* s) { DoChange(s); }, this};
  SkipRowsEdit->OnChange = TNotifyEvent{[this](TObject* s) { DoChange(s); }, this};
  RegisterEvent(RowsTypeCombo, "OnChange");
  RegisterEvent(ConvertRowsEdit, "OnChange");
  // The first selection is no user change: with the events detached it does not reach
  // RowsTypeChanged, so the controls are hidden by hand.
  DetachEvents();
  RowsTypeCombo->SetItemIndex(0);
  ShowPartControls(false);
  RestoreEvents();
}

void TConvertRowsSelectView::ShowPartControls(bool visible) {
  ConvertRowsEdit->SetVisible(visible);
  SkipRowsEdit->SetVisible(visible);
  SkipRowsLabel->SetVisible(visible);
}

void TConvertRowsSelectView::RowsTypeChanged(TObject* sender) {
  // Index 0 counts as "All" here, whereas UIToOptions compares the text, so that entry must stay
  // first in the combo.
  ShowPartControls(RowsTypeCombo->ItemIndex() != 0);
  DoChange(sender);
}

void TConvertRowsSelectController::SetOptions(TDataConvertModel* options) {
  TDataConvertController::SetOptions(options);
  FRowsSelectOptions = TRttiUtil::Cast<TConvertRowsSelectOptions>(options);
}

void TConvertRowsSelectController::InitUI() {
  SetView(std::make_unique<TConvertRowsSelectView>(*TRttiUtil::Cast<TConvertRowsSelectUIPackage>(UIPackage())));
}

void TConvertRowsSelectController::UIToOptions() {
  TConvertRowsSelectView& v = *RowsSelectView();
  FRowsSelectOptions->LoadRowsType = v.RowsTypeCombo->Text();
  // For "All" the row count is stored as 0 whatever the hidden edit holds; with another type and
  // 500 in the edit, LoadRows becomes 500.
  FRowsSelectOptions->LoadRows = FRowsSelectOptions->LoadRowsType != "All" ? v.ConvertRowsEdit->Value() : 0;
  FRowsSelectOptions->SkipRows = v.SkipRowsEdit->Value();
}

void TConvertRowsSelectController::OptionsToUI() {
  TConvertRowsSelectView& v = *RowsSelectView();
  // Loading must not look like editing. RowsTypeChanged does not run meanwhile, hence the explicit
  // ShowPartControls below.
  v.DetachEvents();
  const std::vector<std::string> items = v.RowsTypeCombo->Items();
  for (std::size_t i = 0; i < items.size(); ++i)
    if (UUnicode::SameText(items[i], FRowsSelectOptions->LoadRowsType)) {
      v.RowsTypeCombo->SetItemIndex(static_cast<int>(i));
      if (UUnicode::LowerCase(FRowsSelectOptions->LoadRowsType) == "part") v.ShowPartControls(true);
      break;
    }
  v.ConvertRowsEdit->SetValue(FRowsSelectOptions->LoadRows);
  v.SkipRowsEdit->SetValue(FRowsSelectOptions->SkipRows);
  v.RestoreEvents();
}
