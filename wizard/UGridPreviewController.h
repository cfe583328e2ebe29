#pragma once
// The preview part of the summary page: the source's sample rows under the
// destination column names; and the empty preview of destinations without one.
#include <string>

#include "UPreviewController.h"
#include "UUIPackage.h"

class TUIStringGrid;

class TGridPreviewUIPackage : public TPartUIPackage {
public:
  void Bind(TComponent& form) override;
  TUIStringGrid* Grid = nullptr;
};

// Column 0 holds the row numbers; column i shows origin column i - 1. The
// caption row holds the destination names; the data rows the sample rows.
class TGridPreviewController : public TPreviewController {
public:
  void InitUI() override;
  void OptionsToUI() override;
  void SourceChanged() override;
  void FieldMapChanged() override;
  void SelectColumn(int column) override;

  void ResetGrid();
  void ShowRows();
  void ShowHeader();
  void HideUnselected();
  // Widens a column up to 200 pixels to fit the text; a wider column is set to 200.
  void FitColumn(int column, const std::string& text);
  TUIStringGrid* Grid() const { return FGrid; }

private:
  TUIStringGrid* FGrid = nullptr;
};

class TNullPreviewController : public TPreviewController {
public:
  void SelectColumn(int) override {}
  void SourceChanged() override {}
  void FieldMapChanged() override {}
};
