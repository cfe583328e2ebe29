/*
 * Runs the page part on which one database table is chosen: a schema list and a box for views
 * decide what the table list offers, and the chosen table names the source. Schema and table each
 * have a package of bound controls, a view that reads the dictionary and a controller that moves
 * values between view and options; TTableSourceController joins the two halves. A schema change
 * stops at the table list, while a table change is passed on to the listener. Packages must be
 * bound before Init, because the views use the controls in their constructors.
 */
#include "UTableSourceController.h"

#include <QGridLayout>
#include <QWidget>

#include "UCheckedCast.h"
#include "UCoreHooks.h"
#include "UDBDictionary.h"
#include "UDBObjectFactory.h"
#include "UIControls.h"
#include "UIDialogs.h"
#include "USourceSchemaOptions.h"
#include "USourceTableOptions.h"
#include "UTableSourceOptions.h"
#include "UUIUtil.h"
#include "UUnicode.h"

// Looked up anew at each call, which here happens when a view is made. The views keep the
// reference, so the dictionary has to outlive them.
TDBDictionary& SourceDictionary() { return *RequireSourceDBObjectFactory().GetDBDictionary(); }

namespace {
template <typename T>
T* Required(TComponent& form, const std::string& name) {
  return CheckedCast<T>(UUIUtil::GetComponent(form, name));
}

// The preset schema of the database tree, else the database's default.
std::string StartSchema(TDBDictionary& dictionary) {
  const std::string preset = dictionary.GetPresetSchema();
  return preset.empty() ? dictionary.GetDefaultSchema() : preset;
}

// The entry spelled exactly so (schemas "S" and "s" are two); when there is
// none and case may be ignored, one equal without regard to case.
int IndexOfText(const std::vector<std::string>& items, const std::string& name, bool ignoreCase) {
  // The exact pass runs over the whole list first. With items "s" and "S" and the name "S" it
  // gives 1, where a single pass ignoring case would stop at 0. The result -1 can go straight to
  // SetItemIndex to select nothing.
  for (std::size_t i = 0; i < items.size(); ++i)
    if (items[i] == name) return static_cast<int>(i);
  for (std::size_t i = 0; ignoreCase && i < items.size(); ++i)
    if (UUnicode::SameText(items[i], name)) return static_cast<int>(i);
  return -1;
}

// Puts the widget where the other one stands: in the other's cell when a
// grid lays them out, else at the other's left edge.
void TakePlaceOf(QWidget& widget, QWidget& other) {
  // On the one-table page the views box stands in row 1, column 2, and the schema list in row 0,
  // column 1; the box ends up in row 0, column 1. The other widget stays in the cell as well, so
  // the caller hides it.
  auto* grid = other.parentWidget() ? qobject_cast<QGridLayout*>(other.parentWidget()->layout()) : nullptr;
  const int index = grid ? grid->indexOf(&other) : -1;
  if (index < 0) {
    widget.move(other.x(), widget.y());
    return;
  }
  int row = 0, column = 0, rows = 0, columns = 0;
  // The position is read before the removal below, which can shift the indexes of the layout's
  // items.
  grid->getItemPosition(index, &row, &column, &rows, &columns);
  grid->removeWidget(&widget);
  grid->addWidget(&widget, row, column, rows, columns);
}

// Fills a list without telling anybody: a list filled by the program is no
// choice of the user's.
template <typename F>
void Silently(TUIComboBox& combo, F fill) {
  // The handler is put back on both ways out; without the catch, a fill that throws would leave
  // the list deaf to the user's choices.
  const TNotifyEvent saved = combo.OnChange;
  combo.OnChange = TNotifyEvent{};
  try {
    fill();
  } catch (...) {
    combo.OnChange = saved;
    throw;
  }
  combo.OnChange = saved;
}
} // namespace

// ---- packages

void TSourceSchemaUIPackage::Bind(TComponent& form) {
  SchemaLabel = Required<TUILabel>(form, "lblSourceSchema");
  SchemaCombo = Required<TUIComboBox>(form, "cbbSourceSchema");
  ShowViewsBox = Required<TUICheckBox>(form, "chkShowViews");
}

void TSourceTableUIPackage::Bind(TComponent& form) {
  TableLabel = Required<TUILabel>(form, "lblSourceTable");
  TableCombo = Required<TUIComboBox>(form, "cbbSourceTable");
  // Optional, unlike the two controls above: a page without the button leaves null here, and the
  // view then attaches no handler.
  ShowDataButton = dynamic_cast<TUIButton*>(UUIUtil::FindComponent(form, "btnShowSourceTableData"));
}

TTableSourceUIPackage::TTableSourceUIPackage()
    : FSchema(std::make_unique<TSourceSchemaUIPackage>()), FTable(std::make_unique<TSourceTableUIPackage>()) {}
TTableSourceUIPackage::~TTableSourceUIPackage() = default;

void TTableSourceUIPackage::Bind(TComponent& form) {
  // The two halves are bound first, because the code below uses the control pointers they fill in.
  FSchema->Bind(form);
  FTable->Bind(form);
  // In a set of several items the table arrives through SetSourceItem, so the user may see the
  // schema and table here but not change them.
  if (SetType != "SetType1To1") {
    FSchema->SchemaCombo->SetEnabled(false);
    FTable->TableCombo->SetEnabled(false);
    FSchema->ShowViewsBox->SetVisible(false);
  }
}

// ---- TSourceSchemaView

TSourceSchemaView::TSourceSchemaView(TSourceSchemaUIPackage& package, TDBDictionary& dictionary)
    : FPackage(package), FDictionary(dictionary) {
  // The list and the box share one handler, so either of them counts as a change of the schema
  // part; the listener takes both values from the options.
  const TNotifyEvent change{[this](TObject* sender) { DoChange(sender); }, this};
  FPackage.SchemaCombo->OnChange = change;
  FPackage.ShowViewsBox->OnClick = change;
  if (!FDictionary.SupportsSchema()) {
    FPackage.SchemaLabel->SetVisible(false);
    FPackage.SchemaCombo->SetVisible(false);
    // With the schema list hidden, the views box moves into the gap it leaves.
    TakePlaceOf(*FPackage.ShowViewsBox->Widget(), *FPackage.SchemaCombo->Widget());
  }
  FillSchemas();
}

void TSourceSchemaView::FillSchemas() {
  FPackage.SchemaCombo->SetItems(FDictionary.GetSchemas());
  SelectSchema(StartSchema(FDictionary));
}

void TSourceSchemaView::SelectSchema(const std::string& name) {
  // An empty name means no wish: the present selection stays and no message appears.
  if (name.empty()) return;
  // Case may be ignored for schemas, with an exact match preferred; table names further down have
  // to match exactly.
  const int i = IndexOfText(FPackage.SchemaCombo->Items(), name, true);
  if (i < 0) {
    // The name may be the options' own text, which the change below rewrites.
    const std::string message = "Source DB Schema: \"" + name + "\" not exists.";
    FPackage.SchemaCombo->SetItemIndex(-1);
    TUIDialogs::ShowMessage(message);
    return;
  }
  FPackage.SchemaCombo->SetItemIndex(i);
}

std::string TSourceSchemaView::GetSchema() const { return FPackage.SchemaCombo->Text(); }
bool TSourceSchemaView::GetShowViews() const { return FPackage.ShowViewsBox->Checked(); }
void TSourceSchemaView::SetShowViews(bool value) { FPackage.ShowViewsBox->SetChecked(value); }

bool TSourceSchemaView::Validate() {
  // An empty list passes, since there is nothing to choose from. The check fails just when schemas
  // are listed and none is selected.
  if (!FPackage.SchemaCombo->Items().empty() && FPackage.SchemaCombo->ItemIndex() < 0) {
    TUIDialogs::ShowMessage("choice or input schema name");
    FPackage.SchemaCombo->SetFocus();
    return false;
  }
  return true;
}

// ---- TSourceSchemaController

void TSourceSchemaController::SetOptions(TDataConvertModel* options) {
  TDataConvertController::SetOptions(options);
  FOptions = CheckedCast<TSourceSchemaOptions>(options);
}

void TSourceSchemaController::InitUI() {
  auto* package = CheckedCast<TSourceSchemaUIPackage>(UIPackage());
  SetView(std::make_unique<TSourceSchemaView>(*package, SourceDictionary()));
}

void TSourceSchemaController::OptionsToUI() {
  TSourceSchemaView* view = SchemaView();
  view->DetachEvents();
  view->SelectSchema(FOptions->Schema);
  view->SetShowViews(FOptions->ShowViews);
  view->RestoreEvents();
}

void TSourceSchemaController::UIToOptions() {
  FOptions->Schema = SchemaView()->GetSchema();
  FOptions->ShowViews = SchemaView()->GetShowViews();
}

// ---- TSourceTableView

TSourceTableView::TSourceTableView(TSourceTableUIPackage& package, TDBDictionary& dictionary)
    : FPackage(package), FDictionary(dictionary) {
  FPackage.TableCombo->OnChange = TNotifyEvent{[this](TObject* sender) { DoChange(sender); }, this};
  RegisterEvent(FPackage.TableCombo, "OnChange");
  if (FPackage.ShowDataButton)
    FPackage.ShowDataButton->OnClick = TNotifyEvent{[this](TObject*) { ShowTableData(); }, this};
  FillTables();
}

void TSourceTableView::FillTables() {
  // Remembered before the list is replaced, so that the same table can be selected again
  // afterwards.
  const std::string chosen = GetTable();
  // An empty schema is replaced by the starting one and stored, so ShowTableData later qualifies
  // the table with the schema the list was read from.
  if (FSchema.empty()) FSchema = StartSchema(FDictionary);
  std::vector<std::string> names = FDictionary.GetTables(FSchema);
  if (FShowViews) {
    std::vector<std::string> views = FDictionary.GetViews(FSchema);
    names.insert(names.end(), views.begin(), views.end());
  }
  Silently(*FPackage.TableCombo, [&] {
    FPackage.TableCombo->SetItems(names);
    // The index is looked up in the new list: if "B" was chosen from "A", "B" and the list becomes
    // "B", "C", the index goes from 1 to 0. A table the new list lacks leaves nothing selected,
    // and no change is reported.
    FPackage.TableCombo->SetItemIndex(IndexOfText(names, chosen, false));
  });
}

void TSourceTableView::SetSchema(const std::string& name) {
  // An unchanged schema returns early and saves reading the tables from the dictionary again.
  if (name == FSchema) return;
  FSchema = name;
  FillTables();
}

void TSourceTableView::SetShowViews(bool value) {
  if (value == FShowViews) return;
  FShowViews = value;
  FillTables();
}

void TSourceTableView::SelectTable(const std::string& name) {
  const int i = IndexOfText(FPackage.TableCombo->Items(), name, false);
  if (i < 0) {
    // The text is built before the selection is cleared, because name may refer to the options'
    // own Table, which a change could rewrite.
    const std::string message = "Source DB Table: \"" + name + "\" not exists.";
    FPackage.TableCombo->SetItemIndex(-1);
    TUIDialogs::ShowMessage(message);
    return;
  }
  FPackage.TableCombo->SetItemIndex(i);
}

std::string TSourceTableView::GetTable() const { return FPackage.TableCombo->Text(); }

bool TSourceTableView::Validate() {
  if (GetTable().empty()) {
    TUIDialogs::ShowMessage("choice or input table name");
    FPackage.TableCombo->SetFocus();
    return false;
  }
  return true;
}

void TSourceTableView::ShowTableData() {
  const std::string table = GetTable();
  // With no table chosen there is nothing to query, so the button does nothing.
  if (table.empty()) return;
  TCoreHooks::CallViewSqlData(FDictionary.GetSelectSql(FSchema, table));
}

// ---- TSourceTableController

void TSourceTableController::SetOptions(TDataConvertModel* options) {
  TDataConvertController::SetOptions(options);
  FOptions = CheckedCast<TSourceTableOptions>(options);
}

void TSourceTableController::InitUI() {
  auto* package = CheckedCast<TSourceTableUIPackage>(UIPackage());
  SetView(std::make_unique<TSourceTableView>(*package, SourceDictionary()));
}

void TSourceTableController::OptionsToUI() {
  TSourceTableView* view = TableView();
  view->DetachEvents();
  try {
    // Schema and views come before the table, because each of them can refill the list. Selecting
    // first would search the old list and could report an existing table as missing.
    view->SetSchema(FOptions->Schema);
    view->SetShowViews(FOptions->ShowViews);
    view->SelectTable(FOptions->Table);
  } catch (...) {
    // Refilling the list reads the dictionary, which may throw; the events have to come back in
    // that case too, or later choices would go unnoticed.
    view->RestoreEvents();
    throw;
  }
  view->RestoreEvents();
}

void TSourceTableController::UIToOptions() {
  FOptions->Table = TableView()->GetTable();
  FOptions->ShowViews = TableView()->GetShowViews();
}

void TSourceTableController::SchemaChanged(TSourceSchemaOptions& schema) {
  // Each setter refills the list just when its value differs, so ticking the views box alone costs
  // one refill, and a change of both values costs two. The options must already hold the new
  // values when this is called.
  TableView()->SetSchema(schema.Schema);
  TableView()->SetShowViews(schema.ShowViews);
}

void TSourceTableController::SelectTable(const std::string& name) { TableView()->SelectTable(name); }

// ---- TTableSourceController

TTableSourceController::TTableSourceController()
    : FSchemaController(std::make_unique<TSourceSchemaController>()),
      FTableController(std::make_unique<TSourceTableController>()) {
  FSchemaController->OnChange = TNotifyEvent{[this](TObject* sender) { SchemaChanged(sender); }, this};
  FTableController->OnChange = TNotifyEvent{[this](TObject* sender) { TableChanged(sender); }, this};
  SubControllers().push_back(FSchemaController.get());
  SubControllers().push_back(FTableController.get());
}
TTableSourceController::~TTableSourceController() = default;

void TTableSourceController::SetOptions(TDataConvertModel* options) {
  TSourceController::SetOptions(options);
  FOptions = CheckedCast<TTableSourceOptions>(options);
  // Each half works on its own part of the one options object, so what a half writes is at once
  // visible here through FOptions.
  FSchemaController->SetOptions(FOptions->SchemaOptions.get());
  FTableController->SetOptions(FOptions->TableOptions.get());
}

void TTableSourceController::InitUIForSubControllers() {
  auto* package = CheckedCast<TTableSourceUIPackage>(UIPackage());
  FSchemaController->Init(&package->SchemaUIPackage());
  FTableController->Init(&package->TableUIPackage());
}

// Refills the table list silently and raises nothing further; the listener hears of it when a
// table is chosen next.
void TTableSourceController::SchemaChanged(TObject*) { FTableController->SchemaChanged(*FOptions->SchemaOptions); }

void TTableSourceController::TableChanged(TObject* sender) {
  // Name and caption are written before DoChange, so a listener finds them already in step with
  // the chosen table.
  FOptions->ItemName = FOptions->TableOptions->Table;
  FOptions->Caption = FOptions->TableOptions->Table;
  // The change samples the table: the busy cursor shows it is on its way,
  // as on the pages whose Next samples.
  TBusyCursor busy;
  // Runs while the busy cursor object is still in scope; the cursor's lifetime ends with the
  // function, also when the change throws.
  DoChange(sender);
}

void TTableSourceController::SetSourceItem(const std::string& name) {
  // The options get the name directly, whether or not the selection below reports a change. Both
  // the options and the table view must exist by now, so SetOptions and Init come before this
  // call. A name missing from the list brings up the message in TSourceTableView::SelectTable.
  FOptions->ItemName = name;
  FOptions->Caption = name;
  FTableController->SelectTable(name);
}
