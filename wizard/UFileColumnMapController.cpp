/*
 * Fills the column map for a file destination, with default names, formats and numeric flags drawn
 * from the source's columns and sample rows. The rules for files need both the view and the
 * destination options, so they are applied from InitUI and from SetDestOptions, and take effect
 * once both are present. A new source rebuilds the whole map, while a new destination only renews
 * the date formats.
 */
#include "UFileColumnMapController.h"

#include "UDataTypeUtil.h"
#include "UDateFormatMatcher.h"
#include "UDestOptions.h"
#include "UFileSourceOptions.h"
#include "UIDialogs.h"
#include "UIGrids.h"
#include "URttiUtil.h"
#include "USourceOptions.h"

// ---- View

void TFileColumnMapView::AfterDateFormatsSet() {
  // The base class has just replaced the list, so the extra entry is not added twice when formats
  // are set again.
  std::vector<std::string> items = FieldGrid().Column(colDateFormat).Items;
  items.insert(items.begin(), "Not A Date");
  FieldGrid().SetColumnItems(colDateFormat, items);
}

std::string TFileColumnMapView::GetDestName(int row) { return FieldGrid().Cell(colDestColumn, row); }
void TFileColumnMapView::SetDestName(int row, const std::string& name) {
  FieldGrid().SetCell(colDestColumn, row, name);
}

bool TFileColumnMapView::GetIsNumeric(int row) {
  // colIsNumeric is index 5, so the grid needs six columns; with fewer the flag reads false and
  // setting it does nothing.
  return FieldGrid().ColCount() >= 6 && FieldGrid().Checked(colIsNumeric, row);
}

void TFileColumnMapView::SetIsNumeric(int row, bool value) {
  if (FieldGrid().ColCount() >= 6) FieldGrid().SetChecked(colIsNumeric, row, value);
}

// ---- Controller

void TFileColumnMapController::InitUI() {
  auto* package = TRttiUtil::Cast<TFieldMapUIPackage>(UIPackage());
  SetView(std::make_unique<TFileColumnMapView>(*package));
  ApplyFileRules();
}

void TFileColumnMapController::SetDestOptions(TDestOptions* options) {
  TFieldMapController::SetDestOptions(options);
  ApplyFileRules();
}

void TFileColumnMapController::ApplyFileRules() {
  if (!FieldMapView() || !DestOptions()) return;
  FieldMapView()->AllowEmptyDestNames = true;
  if (DestOptions()->DateMatcher() && DestOptions()->DateMatcher()->IsEnabled()) ShowDateFormats();
}

std::string TFileColumnMapController::GetDateFormat(const std::string& columnName, int row) {
  const std::string format = TFieldMapController::GetDateFormat(columnName, row);
  // A plain six-digit number can fit either format, 202401 for instance, so neither is proposed.
  if (format == "yyyymm" || format == "yymmdd") return std::string();
  return format;
}

// Overwrites every row, including the user's changes. Unless the source matches columns by name,
// the destination names are "Column_1", "Column_2" and so on.
void TFileColumnMapController::FillDefaultMap() {
  TFieldMapView* view = FieldMapView();
  TSourceOptions* source = SourceOptions();
  if (!view || !source) return;
  const int count = source->OriginColumnCount();
  view->SetRowCount(count);
  const bool byName = source->MatchColumnsByName();
  for (int i = 0; i < count; ++i) {
    const std::string name = source->OriginColumnNames[i];
    view->SetRowChecked(i, true);
    view->SetSourceField(i, name);
    view->SetDestName(i, byName ? MakeSafeFieldName(name) : "Column_" + std::to_string(i + 1));
    view->SetRowNullIf(i, "NULL");
    view->SetRowDateFormat(i, GetDateFormat(name, i));
    view->SetIsNumeric(i, UDataTypeUtil::IsNumericColumn(source->SampleRows, i));
  }
}

void TFileColumnMapController::SourceChanged() { FillDefaultMap(); }

void TFileColumnMapController::DestChanged() {
  TFieldMapView* view = FieldMapView();
  if (!view || !DestOptions() || !DestOptions()->DateMatcher() || !DestOptions()->DateMatcher()->IsEnabled()) return;
  ShowDateFormats();
  // Matches on the destination name, unlike FillDefaultMap, and replaces formats already chosen.
  for (int row = 0; row < view->GetRowCount(); ++row) view->SetRowDateFormat(row, GetDateFormat(view->GetDestName(row), row));
}

bool TFileColumnMapController::ValidateOptions() {
  auto* source = dynamic_cast<TFileSourceOptions*>(SourceOptions());
  auto* dest = dynamic_cast<TFileDestOptions*>(DestOptions());
  // A source or destination that is not a file gives a null cast and passes.
  if (source && dest && dest->GetDestFile() == source->GetSourceFile()) {
    TUIDialogs::MessageBox("Destination file can not same as source file.", TUIDialogs::mkWarning);
    return false;
  }
  return true;
}
