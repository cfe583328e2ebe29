#pragma once
// The column map of a file destination: one row per source column with an
// include mark, destination name, date format, NullIf text and, on the
// many-tables page, an IsNumeric mark. And the column map of destinations
// that have none, which does nothing.
#include <string>

#include "UFieldMapController.h"

class TFileColumnMapView : public TFieldMapView {
public:
  using TFieldMapView::TFieldMapView;
  // "Not A Date" goes first among the date-format choices.
  void AfterDateFormatsSet() override;
  std::string GetDestName(int row) override;
  void SetDestName(int row, const std::string& name) override;
  // Only pages with a sixth grid column have the mark.
  bool GetIsNumeric(int row) override;
  void SetIsNumeric(int row, bool value) override;
};

class TFileColumnMapController : public TFieldMapController {
public:
  void InitUI() override;
  bool ValidateOptions() override;
  // The matcher's proposal, except the year-month and two-digit-year forms that numbers resemble.
  std::string GetDateFormat(const std::string& columnName, int row) override;
  // One row per source column with default values.
  void FillDefaultMap() override;
  void AfterFillDefaultMap() override {}
  void SetDestOptions(TDestOptions* options) override;
  void SourceChanged() override;
  void DestChanged() override;

  void ApplyFileRules();
};

class TNullFieldMapController : public TFieldMapController {
public:
  void UIToOptions() override {}
  void OptionsToUI() override {}
  void FillDefaultMap() override {}
  void AfterFillDefaultMap() override {}
  void SourceChanged() override {}
  void DestChanged() override {}
};
