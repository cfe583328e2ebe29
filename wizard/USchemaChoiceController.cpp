/*
 * Lets the user pick a schema and mark which of its objects to export. A change in the schema part
 * makes the options read the object list again, and the list then fills the grid with every row
 * marked. Loading options narrows the marks to the stored names, and saving writes the marked
 * names back. Options and user interface may arrive in either order, so both paths end by trying
 * to show the list.
 */
#include "USchemaChoiceController.h"

#include <algorithm>

#include "UCheckedCast.h"
#include "UIControls.h"
#include "UIDialogs.h"
#include "UIGrids.h"
#include "USchemaChoiceOptions.h"
#include "USourceItemsOptions.h"
#include "USourceSchemaOptions.h"
#include "UUIUtil.h"

// ---- packages

void TSourceItemsUIPackage::Bind(TComponent& form) {
  // FindComponent is used for the first name because its null result is what leads on to the
  // second.
  TComponent* grid = UUIUtil::FindComponent(form, "grdTableList");
  if (!grid) grid = UUIUtil::GetComponent(form, "grdCollectionList");
  ItemGrid = CheckedCast<TUITypedGrid>(grid);
  SelectAllButton = CheckedCast<TUIButton>(UUIUtil::GetComponent(form, "btnSelectAll"));
  SelectNoneButton = CheckedCast<TUIButton>(UUIUtil::GetComponent(form, "btnSelectNone"));
}

TSchemaChoiceUIPackage::TSchemaChoiceUIPackage()
    : FSchema(std::make_unique<TSourceSchemaUIPackage>()), FItems(std::make_unique<TSourceItemsUIPackage>()) {}
TSchemaChoiceUIPackage::~TSchemaChoiceUIPackage() = default;

void TSchemaChoiceUIPackage::Bind(TComponent& form) {
  FSchema->Bind(form);
  FItems->Bind(form);
}

// ---- TSourceItemsView

TSourceItemsView::TSourceItemsView(TSourceItemsUIPackage& package) : FPackage(package) {
  // The package must be bound before the view is made, since its buttons are used here at once.
  FPackage.SelectAllButton->OnClick = TNotifyEvent{[this](TObject*) { SetAllChecked(true); }, this};
  FPackage.SelectNoneButton->OnClick = TNotifyEvent{[this](TObject*) { SetAllChecked(false); }, this};
}

void TSourceItemsView::ShowItems(const std::vector<std::string>& names) {
  TUITypedGrid& grid = *FPackage.ItemGrid;
  // Old rows and their marks are dropped, so marks that should survive must be set again with
  // CheckItems. No names leaves an empty grid.
  grid.Clear();
  grid.SetRowCount(static_cast<int>(names.size()));
  for (int row = 0; row < grid.RowCount(); ++row) {
    grid.SetCell(ItemColumn, row, names[static_cast<std::size_t>(row)]);
    grid.SetChecked(IncludeColumn, row, true);
  }
}

// Sets or clears the mark of every row by an exact, case-sensitive search for its name. With rows
// A, B and C, the names B and X leave only B marked: X has no row and is passed over. An empty
// list clears all marks, and the rows must have been filled by ShowItems first.
void TSourceItemsView::CheckItems(const std::vector<std::string>& names) {
  TUITypedGrid& grid = *FPackage.ItemGrid;
  for (int row = 0; row < grid.RowCount(); ++row)
    grid.SetChecked(IncludeColumn, row,
                    std::find(names.begin(), names.end(), grid.Cell(ItemColumn, row)) != names.end());
}

// The names come back in grid order, whatever order they were marked in.
std::vector<std::string> TSourceItemsView::GetCheckedItems() const {
  std::vector<std::string> names;
  const TUITypedGrid& grid = *FPackage.ItemGrid;
  for (int row = 0; row < grid.RowCount(); ++row)
    if (grid.Checked(IncludeColumn, row)) names.push_back(grid.Cell(ItemColumn, row));
  return names;
}

void TSourceItemsView::SetAllChecked(bool value) {
  TUITypedGrid& grid = *FPackage.ItemGrid;
  for (int row = 0; row < grid.RowCount(); ++row) grid.SetChecked(IncludeColumn, row, value);
}

bool TSourceItemsView::Validate() {
  // An empty grid fails here just as a grid without marks does.
  if (GetCheckedItems().empty()) {
    TUIDialogs::ShowMessage("Please select items.");
    FPackage.ItemGrid->SetFocus();
    return false;
  }
  return true;
}

// ---- TSourceItemsController

void TSourceItemsController::SetOptions(TDataConvertModel* options) {
  TDataConvertController::SetOptions(options);
  FOptions = CheckedCast<TSourceItemsOptions>(options);
}

void TSourceItemsController::InitUI() {
  auto* package = CheckedCast<TSourceItemsUIPackage>(UIPackage());
  SetView(std::make_unique<TSourceItemsView>(*package));
}

void TSourceItemsController::OptionsToUI() {
  TSourceItemsView* view = ItemsView();
  // Events stay detached while the marks are set from code; every way out of this method has to
  // restore them.
  view->DetachEvents();
  view->CheckItems(FOptions->Items.Items());
  view->RestoreEvents();
}

// Only names with a row in the grid can be saved: a stored name that the schema does not list has
// no mark to read.
void TSourceItemsController::UIToOptions() { FOptions->SetItems(ItemsView()->GetCheckedItems()); }

void TSourceItemsController::ShowItems(const std::vector<std::string>& names) { ItemsView()->ShowItems(names); }

// ---- TSchemaChoiceController

TSchemaChoiceController::TSchemaChoiceController()
    : FSchemaController(std::make_unique<TSourceSchemaController>()),
      FItemsController(std::make_unique<TSourceItemsController>()) {
  // A schema change is handled here because it must refill the other part's grid; a change in the
  // items goes straight to this controller's own change event.
  FSchemaController->OnChange = TNotifyEvent{[this](TObject* sender) { SchemaChanged(sender); }, this};
  FItemsController->OnChange = ViewChangedEvent();
  // These are plain pointers; the two unique_ptr fields remain the owners.
  SubControllers().push_back(FSchemaController.get());
  SubControllers().push_back(FItemsController.get());
}
TSchemaChoiceController::~TSchemaChoiceController() = default;

void TSchemaChoiceController::SetOptions(TDataConvertModel* options) {
  TDataConvertController::SetOptions(options);
  FOptions = CheckedCast<TSchemaChoiceOptions>(options);
  FSchemaController->SetOptions(FOptions->SchemaOptions.get());
  FItemsController->SetOptions(FOptions->ItemsOptions.get());
  // Shows the new options' objects if the page is already up; otherwise the call returns early and
  // InitUIForSubControllers fills the grid later.
  ShowObjectList();
}

void TSchemaChoiceController::InitUIForSubControllers() {
  auto* package = CheckedCast<TSchemaChoiceUIPackage>(UIPackage());
  FSchemaController->Init(&package->SchemaUIPackage());
  FItemsController->Init(&package->ItemsUIPackage());
  ShowObjectList();
}

void TSchemaChoiceController::SchemaChanged(TObject*) {
  // The refresh must come first, as the next line reads the list it renews. ShowObjectList, in
  // contrast, shows the list as it stands.
  FOptions->SchemaOptions->RefreshObjectList();
  FItemsController->ShowItems(FOptions->SchemaOptions->ObjectList.Items());
}

void TSchemaChoiceController::ShowObjectList() {
  // The items view exists only after its controller's Init, and the list comes from the options,
  // so both are needed before anything can be shown.
  if (!UIPackage() || !FOptions || !FItemsController->View()) return;
  FItemsController->ShowItems(FOptions->SchemaOptions->ObjectList.Items());
}
