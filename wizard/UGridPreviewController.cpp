/*
 * Fills a preview grid whose columns follow the source's original columns, while the captions come
 * from the destination fields. ShowRows rebuilds size, widths and data, ShowHeader writes the
 * captions, and HideUnselected sets the width of unchosen columns to 0. Since a rebuild resets the
 * widths, hiding has to come after it. The source and destination options are fetched again at
 * each call, and a missing one ends the step early.
 */
#include "UGridPreviewController.h"

#include <QFont>
#include <QWidget>
#include <vector>

#include "UDestOptions.h"
#include "UIGrids.h"
#include "URttiUtil.h"
#include "USourceOptions.h"
#include "UUIUtil.h"

void TGridPreviewUIPackage::Bind(TComponent& form) {
  Grid = TRttiUtil::Cast<TUIStringGrid>(UUIUtil::GetComponent(form, "grdPreview"));
}

void TGridPreviewController::InitUI() { FGrid = TRttiUtil::Cast<TGridPreviewUIPackage>(UIPackage())->Grid; }

void TGridPreviewController::OptionsToUI() {
  // Captions go first, because ShowRows saves them across its reset and fits the widths to them.
  ShowHeader();
  ShowRows();
  HideUnselected();
}

void TGridPreviewController::SourceChanged() { ShowRows(); }

void TGridPreviewController::FieldMapChanged() {
  // Fitting a caption can widen a hidden column, so the unchosen ones are hidden again afterwards.
  ShowHeader();
  HideUnselected();
}

void TGridPreviewController::SelectColumn(int column) {
  if (!FGrid || column < 0 || column >= FGrid->ColCount()) return;
  FGrid->SelectColumn(column);
  // The grid scrolls only when its columns together are wider than the widget, so a preview that
  // fits stays still.
  int total = 0;
  for (int c = 0; c < FGrid->ColCount(); ++c) total += FGrid->ColWidth(c);
  if (total > FGrid->Widget()->width()) FGrid->ScrollToColumn(column);
}

void TGridPreviewController::ResetGrid() {
  FGrid->SetColCount(2);
  FGrid->SetRowCount(1);
  FGrid->SetColWidth(0, 20);
  FGrid->SetColWidth(1, 64);
}

void TGridPreviewController::FitColumn(int column, const std::string& text) {
  if (column >= 0 && column < FGrid->ColCount()) FGrid->FitColumn(column, text, 200);
}

void TGridPreviewController::ShowRows() {
  if (!FGrid) return;
  // The destination names in the caption row outlive the reset.
  std::vector<std::string> captions;
  for (int c = 0; c < FGrid->ColCount(); ++c) captions.push_back(FGrid->Caption(c));
  ResetGrid();
  TSourceOptions* source = SourceOptions();
  // Without a source or columns the grid stays at the two columns and one row of ResetGrid.
  if (!source || source->OriginColumnCount() == 0) return;
  FGrid->SetColCount(source->OriginColumnCount() + 1);
  // ResetGrid has already set the widths of columns 0 and 1.
  for (int c = 2; c < FGrid->ColCount(); ++c) FGrid->SetColWidth(c, 64);
  for (int c = 0; c < FGrid->ColCount() && c < static_cast<int>(captions.size()); ++c)
    FGrid->SetCaption(c, captions[static_cast<std::size_t>(c)]);
  for (int c = 1; c < FGrid->ColCount(); ++c) {
    const std::string header = FGrid->Caption(c);
    if (!header.empty()) FitColumn(c, header);
    FGrid->SetCell(c, 0, std::string());
  }
  const TSampleRows& rows = source->SampleRows;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    FGrid->SetRowCount(static_cast<int>(r) + 1);
    FGrid->SetCell(0, static_cast<int>(r), std::to_string(r + 1));
    // Value c goes to grid column c + 1; values beyond the last source column are dropped.
    for (std::size_t c = 0; c < rows[r].size() && static_cast<int>(c) + 1 < FGrid->ColCount(); ++c) {
      FGrid->SetCell(static_cast<int>(c) + 1, static_cast<int>(r), rows[r][c]);
      FitColumn(static_cast<int>(c) + 1, rows[r][c]);
    }
  }
}

void TGridPreviewController::ShowHeader() {
  TSourceOptions* source = SourceOptions();
  TDestOptions* dest = DestOptions();
  if (!FGrid || !source || !dest) return;
  const int origin = source->OriginColumnCount();
  const int fields = dest->GetFieldCount();
  if (FGrid->ColCount() < origin + 1) FGrid->SetColCount(origin + 1);
  // No chosen columns means every column, in source order.
  auto positionOf = [&](int originColumn) {
    return source->SelectedColumnCount() == 0 ? originColumn : source->IndexOfSelectedColumn(originColumn);
  };
  auto nameOf = [&](int originColumn) {
    const int at = positionOf(originColumn);
    return at >= 0 && at < fields ? dest->GetFieldName(at) : std::string();
  };
  // With no destination fields neither branch changes a caption.
  if (fields == origin) {
    for (int c = 1; c <= origin; ++c) {
      FGrid->SetCaption(c, nameOf(c - 1));
      FitColumn(c, FGrid->Caption(c));
    }
  } else if (fields > 0 && origin > 0) {
    // Example: of four source columns the second and fourth are chosen, and there are two fields.
    // Grid columns 2 and 4 get the names of fields 0 and 1, while 1 and 3 stay empty.
    for (int c = 1; c <= origin; ++c) FGrid->SetCaption(c, std::string());
    for (int c = 1; c <= origin; ++c)
      if (positionOf(c - 1) >= 0) {
        FGrid->SetCaption(c, nameOf(c - 1));
        FitColumn(c, FGrid->Caption(c));
      }
  }
}

void TGridPreviewController::HideUnselected() {
  TSourceOptions* source = SourceOptions();
  if (!FGrid || !source) return;
  const bool all = source->SelectedColumnCount() == 0;
  for (int c = 1; c < FGrid->ColCount() && c <= source->OriginColumnCount(); ++c) {
    if (!all && !source->IsColumnSelected(c - 1)) FGrid->SetColWidth(c, 0);
    // A column chosen again after it was hidden comes back.
    else if (FGrid->ColWidth(c) == 0) FGrid->SetColWidth(c, 64);
  }
}
