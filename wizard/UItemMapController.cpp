/*
 * Runs the grid that maps source items to destination items, with three column controllers that
 * share one UI package. The source part keeps the item names with their ticks and moves the ticked
 * names to and from the options. The destination part supplies the column numbers and can hide
 * columns, giving their width to others. TNToNItemMapController gets the three parts from the
 * session factory, hands them the options and forwards changes of the source and destination sets.
 * The parts must be initialised with the package before items are loaded.
 */
#include "UItemMapController.h"

#include <algorithm>
#include <cmath>

#include "UCheckedCast.h"
#include "UConvertSessionObjectFactory.h"
#include "UConvertTypeOptions.h"
#include "UIControls.h"
#include "UIDialogs.h"
#include "UIGrids.h"
#include "UItemMapOptions.h"
#include "USourceOptions.h"
#include "UUIUtil.h"

// ---- TItemMapUIPackage

TItemMapUIPackage::TItemMapUIPackage() : FColumnConfig(std::make_unique<TItemMapColumnConfig>()) {}
TItemMapUIPackage::~TItemMapUIPackage() = default;

void TItemMapUIPackage::Bind(TComponent& form) {
  Grid = CheckedCast<TUITypedGrid>(UUIUtil::GetComponent(form, "grdTables"));
  SelectAllButton = CheckedCast<TUIButton>(UUIUtil::GetComponent(form, "btnSelectAll"));
  SelectNoneButton = CheckedCast<TUIButton>(UUIUtil::GetComponent(form, "btnSelectNone"));
}

// ---- TItemMapSourceColumnView

TItemMapSourceColumnView::TItemMapSourceColumnView(TItemMapUIPackage& package)
    : FGrid(package.Grid), FSelectAll(package.SelectAllButton), FSelectNone(package.SelectNoneButton) {
  FSelectAll->OnClick = TNotifyEvent{[this](TObject*) { SetAllChecked(true); }, this};
  FSelectNone->OnClick = TNotifyEvent{[this](TObject*) { SetAllChecked(false); }, this};
}

std::string TItemMapSourceColumnView::GetItemName(int row) const { return FGrid->Cell(ItemColumn, row); }

void TItemMapSourceColumnView::SetItems(const std::vector<std::string>& names) {
  FGrid->Clear();
  FGrid->SetRowCount(static_cast<int>(names.size()));
  for (int row = 0; row < FGrid->RowCount(); ++row) {
    FGrid->SetCell(ItemColumn, row, names[static_cast<std::size_t>(row)]);
    // Items start ticked, so a newly loaded source set is included as a whole.
    FGrid->SetChecked(IncludeColumn, row, true);
  }
}

void TItemMapSourceColumnView::SetCheckedItems(const std::vector<std::string>& names) {
  // An empty grid takes the names as its rows, so stored items can show before a source set is
  // loaded. Otherwise the rows stay and only the ticks change: with rows A, B, C and names A, D,
  // only A is ticked and D is not added.
  if (FGrid->RowCount() == 0) {
    SetItems(names);
    return;
  }
  for (int row = 0; row < FGrid->RowCount(); ++row)
    FGrid->SetChecked(IncludeColumn, row, std::find(names.begin(), names.end(), GetItemName(row)) != names.end());
}

std::vector<std::string> TItemMapSourceColumnView::GetCheckedItems() const {
  std::vector<std::string> names;
  for (int row = 0; row < FGrid->RowCount(); ++row)
    if (FGrid->Checked(IncludeColumn, row)) names.push_back(GetItemName(row));
  return names;
}

void TItemMapSourceColumnView::SetAllChecked(bool value) {
  for (int row = 0; row < FGrid->RowCount(); ++row) FGrid->SetChecked(IncludeColumn, row, value);
}

void TItemMapSourceColumnView::HideIncludeColumn() {
  // Ticks keep their meaning while hidden: SetItems still sets them and GetCheckedItems still
  // reads them.
  FGrid->SetColumnVisible(IncludeColumn, false);
  FSelectAll->SetVisible(false);
  FSelectNone->SetVisible(false);
}

bool TItemMapSourceColumnView::Validate() {
  // An empty grid fails too, as it has no ticked row.
  if (GetCheckedItems().empty()) {
    TUIDialogs::ShowMessage("please select items");
    FGrid->SetFocus();
    return false;
  }
  return true;
}

// ---- TItemMapSourceColumnController

void TItemMapSourceColumnController::SetOptions(TDataConvertModel* options) {
  TDataConvertController::SetOptions(options);
  FOptions = CheckedCast<TNToNItemMapOptions>(options);
  // Points into the options object, so it is valid only as long as that object lives.
  FSourceColumnOptions = &FOptions->SourceColumnOptions();
}

void TItemMapSourceColumnController::LoadSourceItems() {
  auto* sourceSet = CheckedCast<TNItemSourceSetOptions>(FOptions->SourceSet());
  // SetItems replaces the rows and ticks them all; earlier ticks are lost until OptionsToUI
  // applies the stored names.
  SourceColumnView()->SetItems(sourceSet->GetItems());
}

void TItemMapSourceColumnController::OptionsToUI() {
  BeforeShowItems();
  SourceColumnView()->SetCheckedItems(FSourceColumnOptions->GetItemNames());
}

void TItemMapSourceColumnController::UIToOptions() {
  FSourceColumnOptions->SetItemNames(SourceColumnView()->GetCheckedItems());
}

// ---- TItemMapDestColumnView

TItemMapDestColumnView::TItemMapDestColumnView(TItemMapUIPackage& package) : FGrid(package.Grid) {}

void TItemMapDestColumnView::HideGiving(int hidden, int left, int right) {
  // Read before hiding, while the column still has its visible width.
  const int width = FGrid->ColumnWidth(hidden);
  FGrid->SetColumnVisible(hidden, false);
  // Rounded to nearest, a half to the even neighbour (the default rounding mode).
  const int half = static_cast<int>(std::lrint(width / 2.0));
  // A hidden width of 101 gives 50 to each side and 103 gives 52, so the total can change by one
  // pixel.
  FGrid->SetColumnWidth(left, FGrid->ColumnWidth(left) + half);
  FGrid->SetColumnWidth(right, FGrid->ColumnWidth(right) + half);
}

void TItemMapDestColumnView::HideDestItemColumn() {
  HideGiving(GetDestItemColumn(), GetSourceItemColumn(), GetFieldsColumn());
}

void TItemMapDestColumnView::HideFieldsColumn() {
  HideGiving(GetFieldsColumn(), GetSourceItemColumn(), GetResultColumn());
}

// ---- TItemMapDestColumnController

void TItemMapDestColumnController::SetOptions(TDataConvertModel* options) {
  TDataConvertController::SetOptions(options);
  FOptions = CheckedCast<TNToNItemMapOptions>(options);
}

void TItemMapDestColumnController::InitUI() {
  // The view is handed over once: after the move FNewView is empty, and a later call keeps the
  // current view.
  if (FNewView) {
    FNewView->Setup();
    SetView(std::move(FNewView));
  }
  if (!DestColumnView()) return;
  // The order matters when both are hidden. With widths of 100 for the destination item and 60 for
  // the fields, the fields column first grows to 110, and then the source and result columns get
  // 55 each. The other way round, 50 would go to a column already hidden.
  if (HideDestItemColumn) DestColumnView()->HideDestItemColumn();
  if (HideFieldsColumn) DestColumnView()->HideFieldsColumn();
}

// ---- TNToNItemMapController

TNToNItemMapController::TNToNItemMapController(const TConvertTypeOptions& options) {
  TConvertSessionObjectFactory& factory = SessionFactory();
  // The second argument is a null pointer that only carries the wanted type.
  auto take = [](auto made, auto* typed) {
    using T = std::remove_pointer_t<decltype(typed)>;
    // The cast comes before the release, so if it throws, made still owns the object and frees it.
    T* t = CheckedCast<T>(made.get());
    made.release();
    return std::unique_ptr<T>(t);
  };
  FSourceColumn = take(factory.NewItemMapSourceColumnController(options.SourceType),
                       static_cast<TItemMapSourceColumnController*>(nullptr));
  FDestColumn = take(factory.NewItemMapDestColumnController(options.DestType),
                     static_cast<TItemMapDestColumnController*>(nullptr));
  FFieldsColumn = take(factory.NewItemMapFiledsConfigColumnController(options.DestType),
                       static_cast<TItemMapFiledsConfigColumnController*>(nullptr));
  SubControllers().push_back(FSourceColumn.get());
  SubControllers().push_back(FDestColumn.get());
  SubControllers().push_back(FFieldsColumn.get());
}
TNToNItemMapController::~TNToNItemMapController() = default;

TItemMapUIPackage* TNToNItemMapController::ItemMapUIPackage() const {
  return CheckedCast<TItemMapUIPackage>(UIPackage());
}

void TNToNItemMapController::SetOptions(TDataConvertModel* options) {
  TItemMapController::SetOptions(options);
  FOptions = CheckedCast<TNToNItemMapOptions>(options);
  FSourceColumn->SetOptions(options);
  FDestColumn->SetOptions(options);
  FFieldsColumn->SetOptions(options);
}

void TNToNItemMapController::InitUIForSubControllers() {
  TItemMapUIPackage* package = ItemMapUIPackage();
  FSourceColumn->Init(package);
  FDestColumn->Init(package);
  FFieldsColumn->Init(package);
  // The column layout comes from the destination part, and the shared config gets its numbers only
  // after the three Init calls.
  TItemMapColumnConfig& config = package->ColumnConfig();
  config.SourceItemColumn = FDestColumn->GetSourceItemColumn();
  config.ResultColumn = FDestColumn->GetResultColumn();
  config.RowsColumn = FDestColumn->GetRowsColumn();
  config.DestItemColumn = FDestColumn->GetDestItemColumn();
}

void TNToNItemMapController::SourceSetChanged() {
  // The rows are loaded first, so the other two parts react to a grid that already shows the new
  // items.
  FSourceColumn->LoadSourceItems();
  FDestColumn->SourceSetChanged();
  FFieldsColumn->SourceSetChanged();
}

void TNToNItemMapController::DestSetChanged() {
  FDestColumn->DestSetChanged();
  FFieldsColumn->SourceSetChanged();
}

void TNToNItemMapController::AfterRun() { FDestColumn->AfterRun(); }
