#pragma once
// The rows selection of the summary page: all rows, or a part of them after
// skipping some. The engine applies it during the run.
#include "UDataConvertController.h"
#include "UDataConvertView.h"
#include "UUIPackage.h"

class TConvertRowsSelectOptions;
class TUIComboBox;
class TUILabel;
class TUISpinEdit;

class TConvertRowsSelectUIPackage : public TPartUIPackage {
public:
  void Bind(TComponent& form) override;
  TUIComboBox* cbbConvertRows = nullptr;
  TUISpinEdit* edtConvertRows = nullptr;
  TUISpinEdit* edtSkipRows = nullptr;
  TUILabel* lblSkipRows = nullptr;
};

class TConvertRowsSelectView : public TDataConvertView {
public:
  explicit TConvertRowsSelectView(TConvertRowsSelectUIPackage& package);
  // Shows the rows, skip-rows and label controls unless "All" is chosen.
  void RowsTypeChanged(TObject* sender);
  void ShowPartControls(bool visible);

  TUIComboBox* RowsTypeCombo;
  TUISpinEdit* ConvertRowsEdit;
  TUISpinEdit* SkipRowsEdit;
  TUILabel* SkipRowsLabel;
};

class TConvertRowsSelectController : public TDataConvertController {
public:
  void SetOptions(TDataConvertModel* options) override;
  void InitUI() override;
  void UIToOptions() override;
  void OptionsToUI() override;
  TConvertRowsSelectOptions* RowsSelectOptions() const { return FRowsSelectOptions; }
  TConvertRowsSelectView* RowsSelectView() const { return static_cast<TConvertRowsSelectView*>(View()); }

private:
  TConvertRowsSelectOptions* FRowsSelectOptions = nullptr;
};
