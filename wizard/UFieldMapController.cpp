/*
 * Shows the column map grid, checks it and carries it between the page and two option objects. A
 * grid row's index is also the index of its source column, in the sample rows as well as in the
 * selection. UIToOptions writes the checked rows to the source's selected columns and the
 * destination's fields in the same order, and OptionsToUI relies on that order to pair them again.
 * Loading lets a subclass fill a default map first and then lays the saved values over it. The
 * view reads and writes destination names through virtual methods that a subclass supplies.
 */
#include "UFieldMapController.h"

#include "UConvertSessionObjectFactory.h"
#include "UDataTypeUtil.h"
#include "UDateFormatMatcher.h"
#include "UDestOptions.h"
#include "UIControls.h"
#include "UIDialogs.h"
#include "UIGrids.h"
#include "URttiUtil.h"
#include "USourceOptions.h"
#include "UUIUtil.h"

// ---- Package

void TFieldMapUIPackage::Bind(TComponent& form) {
  // Null on pages without the check box; the map then counts as switched on.
  MapColumnsCheck = TRttiUtil::Cast<TUICheckBox>(UUIUtil::FindComponent(form, "cbMapColumns"));
  FieldGrid = TRttiUtil::Cast<TUITypedGrid>(UUIUtil::GetComponent(form, "grdFields"));
  SelectAllButton = TRttiUtil::Cast<TUIButton>(UUIUtil::GetComponent(form, "btnSelectAll"));
  SelectNoneButton = TRttiUtil::Cast<TUIButton>(UUIUtil::GetComponent(form, "btnSelectNone"));
}

// ---- View

TFieldMapView::TFieldMapView(TFieldMapUIPackage& package)
    : FMapColumnsCheck(package.MapColumnsCheck), FFieldGrid(package.FieldGrid),
      FSelectAllButton(package.SelectAllButton), FSelectNoneButton(package.SelectNoneButton) {
  // The change is reported once, after all rows are set.
  FSelectAllButton->OnClick = TNotifyEvent{[this](TObject* sender) {
                                             SetAllChecked(true);
                                             DoChange(sender);
                                           },
                                           this};
  FSelectNoneButton->OnClick = TNotifyEvent{[this](TObject* sender) {
                                              SetAllChecked(false);
                                              DoChange(sender);
                                            },
                                            this};
  if (FMapColumnsCheck) {
    FMapColumnsCheck->OnClick = TNotifyEvent{[this](TObject*) { ShowGrid(FMapColumnsCheck->Checked()); }, this};
    // With a check box the grid and its buttons start hidden, until the box is clicked.
    ShowGrid(false);
  }
  // Without a session object factory the NullIf column stays.
  if (ConvertSessionObjectFactory && !ConvertSessionObjectFactory->ShowNullIfColumn()) HideNullIfColumn();
}

void TFieldMapView::ShowGrid(bool value) {
  FFieldGrid->SetVisible(value);
  FSelectAllButton->SetVisible(value);
  FSelectNoneButton->SetVisible(value);
}

bool TFieldMapView::GetRowChecked(int row) const { return FFieldGrid->Checked(colInclude, row); }
void TFieldMapView::SetRowChecked(int row, bool value) { FFieldGrid->SetChecked(colInclude, row, value); }
std::string TFieldMapView::GetSourceField(int row) const { return FFieldGrid->Cell(colSourceColumn, row); }
void TFieldMapView::SetSourceField(int row, const std::string& name) {
  FFieldGrid->SetCell(colSourceColumn, row, name);
}
std::string TFieldMapView::GetRowDateFormat(int row) const { return FFieldGrid->Cell(colDateFormat, row); }
void TFieldMapView::SetRowDateFormat(int row, const std::string& format) {
  FFieldGrid->SetCell(colDateFormat, row, format);
}
std::string TFieldMapView::GetRowNullIf(int row) const { return FFieldGrid->Cell(colNullIf, row); }
void TFieldMapView::SetRowNullIf(int row, const std::string& text) { FFieldGrid->SetCell(colNullIf, row, text); }
int TFieldMapView::GetRowCount() const { return FFieldGrid->RowCount(); }
void TFieldMapView::SetRowCount(int count) { FFieldGrid->SetRowCount(count); }

bool TFieldMapView::IsMapColumns() const { return FMapColumnsCheck ? FMapColumnsCheck->Checked() : true; }
void TFieldMapView::SetMapColumns(bool value) {
  if (FMapColumnsCheck) FMapColumnsCheck->SetChecked(value);
}

void TFieldMapView::SetAllChecked(bool value) {
  for (int row = 0; row < GetRowCount(); ++row) SetRowChecked(row, value);
}

TStringList TFieldMapView::GetCheckedRows() const {
  TStringList rows;
  for (int row = 0; row < GetRowCount(); ++row)
    if (GetRowChecked(row)) rows.Add(std::to_string(row));
  return rows;
}

void TFieldMapView::SetDateFormats(const std::vector<std::string>& formats) {
  if (formats.empty()) {
    HideDateFormatColumn();
    return;
  }
  FFieldGrid->SetColumnItems(colDateFormat, formats);
  // Runs once the list is in the grid, so an override can read it back and extend it. It is not
  // reached when the list is empty and the column is hidden.
  AfterDateFormatsSet();
}

namespace {
// Half of a width, a half rounded to the even neighbour.
int HalfToEven(int width) {
  // Integer division rounds down, so only an odd width with an odd half needs raising: 7 gives 3,
  // then 4 (3.5 to 4), while 5 stays at 2 (2.5 to 2).
  int half = width / 2;
  if (width % 2 != 0 && half % 2 != 0) ++half;
  return half;
}
} // namespace

// Shares the column's width between the source and destination columns. A width of 75 adds 38 to
// each.
void TFieldMapView::HideDateFormatColumn() {
  const int grow = HalfToEven(FFieldGrid->ColumnWidth(colDateFormat));
  FFieldGrid->SetColumnVisible(colDateFormat, false);
  for (int col : {colSourceColumn, colDestColumn}) FFieldGrid->SetColumnWidth(col, FFieldGrid->ColumnWidth(col) + grow);
}

// Gives half the width to each of the two name columns. If the date format column is visible, it
// gets 8 and the other two give up 5 each: a NullIf width of 60 adds 30 - 5 = 25 to each name
// column and 8 to the date format.
void TFieldMapView::HideNullIfColumn() {
  const int grow = FFieldGrid->ColumnWidth(colNullIf) / 2;
  FFieldGrid->SetColumnVisible(colNullIf, false);
  for (int col : {colSourceColumn, colDestColumn}) FFieldGrid->SetColumnWidth(col, FFieldGrid->ColumnWidth(col) + grow);
  if (!FFieldGrid->ColumnVisible(colDateFormat)) return;
  for (int col : {colSourceColumn, colDestColumn}) FFieldGrid->SetColumnWidth(col, FFieldGrid->ColumnWidth(col) - 5);
  FFieldGrid->SetColumnWidth(colDateFormat, FFieldGrid->ColumnWidth(colDateFormat) + 8);
}

// Always returns false, so Validate can show the message and refuse in one statement. A negative
// row means that no single row is at fault and the selection stays.
bool TFieldMapView::Fail(const std::string& message, int row) {
  TUIDialogs::MessageBox(message, TUIDialogs::mkWarning);
  FFieldGrid->SetFocus();
  if (row >= 0) {
    FFieldGrid->SetSelectedRow(row);
    FFieldGrid->ScrollToRow(row);
  }
  return false;
}

bool TFieldMapView::Validate() {
  // With the map switched off, the grid's content does not matter.
  if (FMapColumnsCheck && !FMapColumnsCheck->Checked()) return true;
  const int rows = GetRowCount();
  std::vector<int> checked;
  for (int row = 0; row < rows; ++row)
    if (GetRowChecked(row)) checked.push_back(row);
  if (checked.empty()) return Fail("please select table fields.", -1);
  std::vector<std::string> names;
  // Names are gathered once, so names[k] belongs to row checked[k]. The messages count rows from
  // 1.
  for (int row : checked) names.push_back(GetDestName(row));
  if (!AllowEmptyDestNames)
    for (std::size_t k = 0; k < checked.size(); ++k)
      if (names[k].empty()) return Fail("please config field #" + std::to_string(checked[k] + 1), checked[k]);
  // Compares names exactly, so "ID" and "id" may stand together. The first pair found always has
  // the earlier row in a, so the later one is reported and selected: with "id", "name", "id" field
  // #3 is said to equal field #1.
  for (std::size_t a = 0; a < checked.size(); ++a)
    for (std::size_t b = 0; b < checked.size(); ++b)
      if (a != b && names[a] == names[b])
        return Fail("field #" + std::to_string(checked[b] + 1) + " should not same as field #" +
                        std::to_string(checked[a] + 1) + " please change it.",
                    checked[b]);
  return true;
}

// ---- Controller

void TFieldMapController::SetDestOptions(TDestOptions* options) {
  FDestOptions = options;
  // Before the view exists ShowDateFormats does nothing, so a controller whose options come first
  // has to call it again once the view is set.
  if (FDestOptions && FDestOptions->DateMatcher() && FDestOptions->DateMatcher()->IsEnabled()) ShowDateFormats();
}

void TFieldMapController::ShowDateFormats() {
  if (!FieldMapView() || !FDestOptions || !FDestOptions->DateMatcher()) return;
  FieldMapView()->SetDateFormats(FDestOptions->DateMatcher()->GetFormatList());
}

// Returns an empty format when the matcher or the source is not there. The row serves as the
// column index into the sample rows.
std::string TFieldMapController::GetDateFormat(const std::string& columnName, int row) {
  if (!FDestOptions || !FDestOptions->DateMatcher() || !FSourceOptions) return std::string();
  return FDestOptions->DateMatcher()->MatchColumnFormat(columnName, row, FSourceOptions->SampleRows);
}

void TFieldMapController::ProposeDateFormat(const std::string& columnName, int row) {
  FieldMapView()->SetRowDateFormat(row, GetDateFormat(columnName, row));
}

void TFieldMapController::ProposeIsNumeric(const std::string& columnName, int row) {
  (void)columnName;
  // Without a source the column counts as not numeric.
  const bool numeric = FSourceOptions && UDataTypeUtil::IsNumericColumn(FSourceOptions->SampleRows, row);
  FieldMapView()->SetIsNumeric(row, numeric);
}

// Different names can become equal: "a.b" and "a:b" both give "a_b", which Validate then refuses
// if both rows are checked.
std::string TFieldMapController::MakeSafeFieldName(const std::string& name) {
  std::string result = name;
  for (char& c : result)
    if (c == '.' || c == ':' || c == '\\') c = '_';
  return result;
}

void TFieldMapController::UIToOptions() {
  TFieldMapView* view = FieldMapView();
  if (!view || !FSourceOptions || !FDestOptions) return;
  FSourceOptions->MapColumns = view->IsMapColumns();
  // With the map off only the switch is saved; the earlier selection and fields stay untouched.
  if (!FSourceOptions->MapColumns) return;
  // Both lists are emptied together and refilled in one loop, so the selected column and the field
  // at the same position belong to the same row.
  FSourceOptions->ClearSelectedColumns();
  FDestOptions->ClearFields();
  for (int row = 0; row < view->GetRowCount(); ++row) {
    if (!view->GetRowChecked(row)) continue;
    FSourceOptions->AddSelectedColumn(row, view->GetSourceField(row));
    TDestItemInfo info;
    info.Name = view->GetDestName(row);
    info.DateFormat = view->GetRowDateFormat(row);
    info.NullMarker = view->GetRowNullIf(row);
    info.Flag = view->GetIsNumeric(row);
    FDestOptions->AddMatchedField(info);
  }
}

void TFieldMapController::OptionsToUI() {
  TFieldMapView* view = FieldMapView();
  if (!view || !FSourceOptions || !FDestOptions) return;
  view->SetMapColumns(FSourceOptions->MapColumns);
  if (!view->IsMapColumns()) return;
  // Gives the rows their default values first; whatever the saved options do not cover keeps them.
  FillDefaultMap();
  AfterFillDefaultMap();
  FSourceOptions->UpdateSelectedIndexes();
  // No saved selection means that every row is checked.
  const bool anyChosen = FSourceOptions->SelectedColumnCount() > 0;
  const int fields = FDestOptions->GetFieldCount();
  int k = 0;
  for (int j = 0; j < view->GetRowCount(); ++j) {
    if (anyChosen && !FSourceOptions->IsColumnSelected(j)) {
      view->SetRowChecked(j, false);
      // An unchecked row also loses the name the default map gave it.
      view->SetDestName(j, std::string());
      continue;
    }
    view->SetRowChecked(j, true);
    if (fields > 0) {
      // With fewer fields than rows, the field is found by counting checked rows: if rows 0 and 2
      // of 3 are checked, row 2 has k = 1 and takes field 1. Otherwise IndexOfSelectedColumn
      // supplies the index, and one outside the field list leaves the row's defaults.
      const int e = fields < view->GetRowCount() ? k : FSourceOptions->IndexOfSelectedColumn(k);
      if (e >= 0 && e < fields) {
        view->SetDestName(j, FDestOptions->GetFieldName(e));
        view->SetRowDateFormat(j, FDestOptions->GetDateFormat(e));
        view->SetRowNullIf(j, FDestOptions->GetNullIf(e));
        view->SetIsNumeric(j, FDestOptions->GetFieldFlag(e));
      }
    }
    // Counts checked rows only, since unchecked ones have left the loop body above.
    ++k;
  }
}
