/*
 * Builds and runs the dialog in which a table is designed, previewed as SQL and created. The two
 * grids hold the working state: LoadFields or LoadTableInfo fills them, Validate checks them, and
 * BuildTableInfo turns them into the description that OkClick and ViewSql hand to the table
 * creator. The creator also supplies the grid's type list and the name cleaning, so
 * SetTableCreator must come before SetTableName, LoadFields and LoadTableInfo. SetDictionary fills
 * the schema list from which SetSchema picks, so it comes before LoadTableInfo too. Execute
 * returns FResult, which becomes true when OkClick has created the table.
 */
#include "UCreateTableDlg.h"

#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "UDBDictionary.h"
#include "UDataStructUtil.h"
#include "UIDialogs.h"
#include "UStringUtil.h"
#include "UTableCreator.h"
#include "UUnicode.h"

namespace {
// Doubles as the caption of the first mode and as the value FieldTypeModeChanged compares with, so
// both must use this constant.
const char* const kAutoDetect = "Auto Detect";

QTableWidget* Table(TUITypedGrid& grid) { return static_cast<QTableWidget*>(grid.Widget()); }

// One row's cells, to move rows of a typed grid up or down.
struct TRowCells {
  // Both vectors get one entry per grid column, so WriteRow can index either by column number. The
  // entry that does not fit the column's kind is an empty text or false.
  std::vector<std::string> Texts;
  std::vector<bool> Checks;
};
TRowCells ReadRow(TUITypedGrid& g, int row) {
  TRowCells r;
  for (int c = 0; c < g.ColCount(); ++c) {
    const bool check = g.Column(c).Kind == TUITypedGrid::ckCheck;
    r.Texts.push_back(check ? std::string() : g.Cell(c, row));
    r.Checks.push_back(check && g.Checked(c, row));
  }
  return r;
}
// The first row above `row` whose trimmed cell is the name (case-sensitive); -1 when none.
int EarlierRow(TUITypedGrid& g, int col, int row, const std::string& name) {
  // The cells are trimmed here but the name is not, so the caller passes it trimmed. Since the
  // search stops above the given row, a row never matches itself.
  for (int k = 0; k < row; ++k)
    if (UStringUtil::Trim(g.Cell(col, k)) == name) return k;
  return -1;
}

void WriteRow(TUITypedGrid& g, int row, const TRowCells& r) {
  for (int c = 0; c < g.ColCount(); ++c) {
    if (g.Column(c).Kind == TUITypedGrid::ckCheck) g.SetChecked(c, row, r.Checks[static_cast<std::size_t>(c)]);
    else g.SetCell(c, row, r.Texts[static_cast<std::size_t>(c)]);
  }
}
} // namespace

TCreateTableDlg::TCreateTableDlg()
    : FForm(std::make_unique<TUIForm>("CreateTableDlg")), FSqlMessageForm(std::make_unique<TSqlMessageForm>()) {
  BuildForm();
}

TCreateTableDlg::~TCreateTableDlg() = default;

// Creates the controls once, from the constructor. The design panel and the SQL panel share the
// same place in the outer layout, and the view menu shows one of them at a time. The Columns grid
// still has no columns afterwards, because its type list comes from the creator.
void TCreateTableDlg::BuildForm() {
  TUIForm& f = *FForm;
  f.SetCaption("Create Table");
  QDialog* dialog = f.Widget();
  auto* outer = new QVBoxLayout(dialog);

  FDesign = &f.Add<TUIPanel>("pnlDesign");
  outer->addWidget(FDesign->Widget(), 1);
  auto* design = new QVBoxLayout(FDesign->Widget());
  design->setContentsMargins(0, 0, 0, 0);
  auto* top = new QGridLayout();
  design->addLayout(top);
  auto label = [&](const char* name, const char* caption) {
    auto& l = f.Add<TUILabel>(name, FDesign->Widget());
    l.SetCaption(caption);
    return &l;
  };
  FSchemaLabel = label("lblSchema", "Schema");
  FSchema = &f.Add<TUIComboBox>("cbbSchema", FDesign->Widget());
  FTableName = &f.Add<TUIEdit>("edtTableName", FDesign->Widget());
  FFieldTypeMode = &f.Add<TUIComboBox>("cbbFieldTypeMode", FDesign->Widget());
  top->addWidget(FSchemaLabel->Widget(), 0, 0);
  top->addWidget(FSchema->Widget(), 0, 1);
  top->addWidget(label("lblTableName", "Table Name")->Widget(), 0, 2);
  top->addWidget(FTableName->Widget(), 0, 3);
  top->addWidget(label("lblFieldTypeMode", "Field Type ")->Widget(), 1, 0);
  top->addWidget(FFieldTypeMode->Widget(), 1, 1);
  top->setColumnStretch(1, 1);
  top->setColumnStretch(3, 2);
  FFieldTypeMode->OnChange.Code = [this](TObject*) { FieldTypeModeChanged(); };

  FPages = new QTabWidget(FDesign->Widget());
  FPages->setObjectName("pcTable");
  design->addWidget(FPages, 1);
  // Makes one tab with a grid and its "+" and "-" buttons. The grid and button pointers are
  // reference parameters, so the call fills the dialog's members directly; the returned page is
  // kept to find, remove and re-add the tab.
  auto page = [&](const char* name, const char* caption, TUITypedGrid*& grid, const char* gridName,
                  TUIButton*& insert, const char* insertName, TUIButton*& remove, const char* removeName) {
    auto* w = new QWidget(FPages);
    w->setObjectName(name);
    FPages->addTab(w, caption);
    auto* row = new QHBoxLayout(w);
    grid = &f.Add<TUITypedGrid>(gridName, w);
    row->addWidget(grid->Widget(), 1);
    auto* buttons = new QVBoxLayout();
    insert = &f.Add<TUIButton>(insertName, w);
    insert->SetCaption("+");
    insert->Widget()->setToolTip("Insert Column");
    remove = &f.Add<TUIButton>(removeName, w);
    remove->SetCaption("-");
    remove->Widget()->setToolTip("Delete Column");
    for (TUIButton* b : {insert, remove}) {
      b->Widget()->setFixedWidth(28);
      buttons->addWidget(b->Widget());
    }
    buttons->addStretch(1);
    row->addLayout(buttons);
    return w;
  };
  FColumnsPage = page("tsColumns", "Columns", FColumns, "grdColumns", FInsertColumn, "btnInsertColumn",
                      FDeleteColumn, "btnDeleteColumn");
  FIndexesPage = page("tsIndexes", "Indexes", FIndexes, "grdIndexes", FInsertIndex, "btnInsertIndex", FDeleteIndex,
                      "btnDeleteIndex");
  // The order of these calls must follow the enum clmIndexName, clmColumns, clmIndexType, because
  // cells are addressed by those numbers.
  FIndexes->AddColumn({"Index Name", TUITypedGrid::ckText, false, {}});
  FIndexes->AddColumn({"Columns", TUITypedGrid::ckText, false, {}});
  FIndexes->AddColumn({"Index Type", TUITypedGrid::ckList, false, {"UNIQUE", "NON_UNIQUE"}});
  Table(*FIndexes)->setColumnWidth(clmIndexName, 160);
  Table(*FIndexes)->setColumnWidth(clmColumns, 250);
  Table(*FIndexes)->horizontalHeader()->setStretchLastSection(true);
  FInsertColumn->OnClick.Code = [this](TObject*) { InsertColumn(); };
  FDeleteColumn->OnClick.Code = [this](TObject*) { DeleteColumn(); };
  FInsertIndex->OnClick.Code = [this](TObject*) { InsertIndex(); };
  FDeleteIndex->OnClick.Code = [this](TObject*) { DeleteIndex(); };
  FColumns->OnCellChange = [this](int col, int row) { ColumnCellChanged(col, row); };

  FSqlPanel = &f.Add<TUIPanel>("pnlSql");
  auto* sqlLayout = new QVBoxLayout(FSqlPanel->Widget());
  sqlLayout->setContentsMargins(0, 0, 0, 0);
  FSql = &f.Add<TUISqlEditor>("synSql", FSqlPanel->Widget());
  FSql->SetReadOnly(true);
  FSql->Widget()->setStyleSheet("font-family: \"Courier New\", monospace;");
  sqlLayout->addWidget(FSql->Widget());
  outer->addWidget(FSqlPanel->Widget(), 1);
  // The dialog opens in the form view, which matches the "View Form" text given to the button
  // below.
  FSqlPanel->SetVisible(false);

  auto* bottom = new QHBoxLayout();
  FChangeView = new QToolButton(dialog);
  FChangeView->setObjectName("btnChangeView");
  FChangeView->setText("View Form");
  FChangeView->setPopupMode(QToolButton::InstantPopup);
  auto* menu = new QMenu(FChangeView);
  menu->setObjectName("pmChangeView");
  QAction* viewSql = menu->addAction("View SQL");
  viewSql->setObjectName("pmiViewSQL");
  QAction* viewForm = menu->addAction("View Form");
  viewForm->setObjectName("pmiViewForm");
  QObject::connect(viewSql, &QAction::triggered, dialog, [this] { TUIEvents::Guard([this] { ViewSql(); }); });
  QObject::connect(viewForm, &QAction::triggered, dialog, [this] { TUIEvents::Guard([this] { ViewForm(); }); });
  FChangeView->setMenu(menu);
  bottom->addWidget(FChangeView);
  bottom->addStretch(1);
  auto& ok = f.Add<TUIButton>("OKBtn");
  ok.SetCaption("OK");
  ok.SetDefault(true);
  ok.OnClick.Code = [this](TObject*) { OkClick(); };
  auto& cancel = f.Add<TUIButton>("CancelBtn");
  cancel.SetCaption("Cancel");
  cancel.SetCancel(true);
  cancel.OnClick.Code = [this](TObject*) { CancelClick(); };
  bottom->addWidget(ok.Widget());
  bottom->addWidget(cancel.Widget());
  outer->addLayout(bottom);
  dialog->resize(644, 388);
}

// Hides the four row buttons and sets the flag that makes OkClick close the dialog without
// validating or creating.
void TCreateTableDlg::SetReadOnly() {
  FReadOnly = true;
  for (TUIButton* b : {FInsertColumn, FDeleteColumn, FInsertIndex, FDeleteIndex}) b->SetVisible(false);
}

// Adapts the dialog to what the creator supports. The grid's columns are added on the first call
// only; the hidden columns, the Indexes tab and the type modes are set again on each call.
void TCreateTableDlg::SetTableCreator(TTableCreator* creator) {
  FTableCreator = creator;
  if (FColumns->ColCount() == 0) {
    FColumns->AddColumn({"Field Name", TUITypedGrid::ckText, false, {}});
    TUITypedGrid::TColumn dataType{"Data Type", TUITypedGrid::ckList, false, creator->DataTypes().Items()};
    // A size is typed into the type: "varchar(20)" is created as typed.
    dataType.TypedText = true;
    FColumns->AddColumn(dataType);
    FColumns->AddColumn({"Default ", TUITypedGrid::ckText, false, {}});
    FColumns->AddColumn({"Not Null", TUITypedGrid::ckCheck, false, {}});
    FColumns->AddColumn({"Primary Key", TUITypedGrid::ckCheck, false, {}});
    FColumns->AddColumn({"Auto Increament", TUITypedGrid::ckCheck, false, {}});
    QTableWidget* t = Table(*FColumns);
    // Every column fits the dialog's width without scrolling.
    const int widths[] = {130, 110, 70, 65, 80};
    // The five widths cover clmFieldName to clmPK, numbers 0 to 4. The sixth column, clmAutoInc,
    // has no entry because the last section stretches over the remaining width.
    for (int c = clmFieldName; c <= clmPK; ++c) t->setColumnWidth(c, widths[c]);
    t->horizontalHeader()->setStretchLastSection(true);
  }
  QTableWidget* t = Table(*FColumns);
  // Unsupported columns are hidden and not removed, so the enum's column numbers stay valid for
  // every creator. BuildTableInfo still reads their cells.
  t->setColumnHidden(clmAutoInc, !creator->SupportsAutoIncrement());
  t->setColumnHidden(clmDefaultValue, !creator->SupportsDefaultValue());
  t->setColumnHidden(clmNotNull, !creator->SupportsNotNull());
  // The index is -1 while the tab is absent. In Qt, removeTab does not delete the page, so
  // FIndexes stays usable and the page can be added back for a creator with indexes.
  const int at = FPages->indexOf(FIndexesPage);
  if (creator->SupportsIndexes() && at < 0) FPages->addTab(FIndexesPage, "Indexes");
  if (!creator->SupportsIndexes() && at >= 0) FPages->removeTab(at);
  // Auto Detect goes in first, which is why the load methods select index 0 to return to it.
  std::vector<std::string> modes{kAutoDetect};
  for (const std::string& m : creator->FieldTypeModes()) modes.push_back(m);
  FFieldTypeMode->SetItems(modes);
}

// The tab's presence serves as the flag for index support: Validate and BuildTableInfo pass over
// the index rows when it is absent.
bool TCreateTableDlg::IndexesPageShown() const { return FPages->indexOf(FIndexesPage) >= 0; }
bool TCreateTableDlg::SqlViewShown() const { return FSqlPanel->Visible(); }

// Shows the schema controls where the dictionary supports schemas and selects the preset schema,
// or the default one when no preset is given.
void TCreateTableDlg::SetDictionary(TDBDictionary* dictionary) {
  const bool shown = dictionary->SupportsSchema();
  FSchemaLabel->SetVisible(shown);
  FSchema->SetVisible(shown);
  if (!shown) return;
  FSchema->SetItems(dictionary->GetSchemas());
  const std::string current = dictionary->GetPresetSchema();
  SetSchema(current.empty() ? dictionary->GetDefaultSchema() : current);
}

// Selects by exact text. A name that is not in the list leaves the selection as it was.
void TCreateTableDlg::SetSchema(const std::string& name) {
  const std::vector<std::string> items = FSchema->Items();
  for (std::size_t i = 0; i < items.size(); ++i)
    if (items[i] == name) FSchema->SetItemIndex(static_cast<int>(i));
}

void TCreateTableDlg::SetTableName(const std::string& name) { FTableName->SetText(FTableCreator->CleanTableName(name)); }

std::string TCreateTableDlg::GetTableName() const { return FTableName->Text(); }

// Appends one row at the end. The name is cleaned first and then changed by MakeNextName until no
// row holds it, because cleaning can make two different names equal. An empty type becomes the
// creator's default.
void TCreateTableDlg::AddFieldRow(const std::string& rawName, const std::string& listType) {
  std::string name = FTableCreator->CleanFieldName(rawName);
  auto used = [this](const std::string& n) {
    for (int r = 0; r < FColumns->RowCount(); ++r)
      if (UUnicode::SameText(FColumns->Cell(clmFieldName, r), n)) return true;
    return false;
  };
  while (used(name)) name = UDataStructUtil::MakeNextName(name, FTableCreator->GetMaxFieldNameLength(), 4);
  const std::string type = listType.empty() ? FTableCreator->DefaultFieldType() : listType;
  const int row = FColumns->RowCount();
  FColumns->SetRowCount(row + 1);
  FColumns->SetCell(clmFieldName, row, name);
  FColumns->SetCell(clmDataType, row, type);
  // Recorded under the final name in the grid, not the raw one, since FieldTypeModeChanged looks
  // the type up by the cell's text.
  FAutoDetectedTypes.Add(name + "=" + type);
}

// Rebuilds the rows from the list given to SetFieldList. The grids are cleared before the list is
// tested, so a null or empty list leaves an empty design and not the previous one.
void TCreateTableDlg::LoadFields() {
  FColumns->Clear();
  FIndexes->Clear();
  FAutoDetectedTypes.Clear();
  if (!FFieldList || FFieldList->Empty()) return;
  for (int i = 0; i < FFieldList->Count(); ++i) AddFieldRow(FFieldList->Name(i), FFieldList->ValueFromIndex(i));
  FFieldTypeMode->SetItemIndex(0);
  if (IndexesPageShown()) FPages->setCurrentWidget(FIndexesPage);
  FPages->setCurrentWidget(FColumnsPage);
}

// Fills the dialog from an existing table's description. The properties are looked up by the
// field's original name, while the row may show a cleaned or renumbered one.
void TCreateTableDlg::LoadTableInfo(const TTableInfo& info) {
  SetSchema(info.Schema);
  SetTableName(info.Table);
  FColumns->Clear();
  FIndexes->Clear();
  FAutoDetectedTypes.Clear();
  for (const std::string& field : info.FieldNames) {
    AddFieldRow(field, info.FieldTypes.Value(field));
    // AddFieldRow appends, so the row it has just made is the last one.
    const int row = FColumns->RowCount() - 1;
    FColumns->SetCell(clmDefaultValue, row, info.DefaultValues.Value(field));
    FColumns->SetChecked(clmNotNull, row, FlagValue(info.NotNulls.Value(field)));
    FColumns->SetChecked(clmPK, row, FlagValue(info.PrimaryKeys.Value(field)));
    FColumns->SetChecked(clmAutoInc, row, FlagValue(info.AutoIncrements.Value(field)));
  }
  FFieldTypeMode->SetItemIndex(0);
  for (int i = 0; i < info.IndexColumns.Count(); ++i) {
    const std::string name = info.IndexColumns.Name(i);
    std::vector<std::string> columns;
    UStringUtil::SplitString(info.IndexColumns.ValueFromIndex(i), ',', columns);
    std::string normalized;
    // The columns are normalized one by one and joined again with a bare comma; the first piece,
    // at k = 0, gets none in front.
    for (std::size_t k = 0; k < columns.size(); ++k)
      normalized += (k ? "," : "") + FTableCreator->NormalizeName(columns[k]);
    FIndexes->SetRowCount(i + 1);
    FIndexes->SetCell(clmIndexName, i, name);
    FIndexes->SetCell(clmColumns, i, normalized);
    // Any type other than the exact text "UNIQUE" is shown as NON_UNIQUE, so the cell holds one of
    // the list's two choices.
    FIndexes->SetCell(clmIndexType, i, info.IndexTypes.Value(name) == "UNIQUE" ? "UNIQUE" : "NON_UNIQUE");
  }
  if (IndexesPageShown()) FPages->setCurrentWidget(FIndexesPage);
  FPages->setCurrentWidget(FColumnsPage);
}

// Overwrites the type of every row, including types typed by hand. A fixed mode puts its own text
// in each row; Auto Detect restores the type recorded when the row was loaded, found by the name
// now in the cell.
void TCreateTableDlg::FieldTypeModeChanged() {
  const std::string mode = FFieldTypeMode->Text();
  for (int r = 0; r < FColumns->RowCount(); ++r)
    FColumns->SetCell(clmDataType, r,
                      mode == kAutoDetect ? FAutoDetectedTypes.Value(FColumns->Cell(clmFieldName, r)) : mode);
}

void TCreateTableDlg::ColumnCellChanged(int col, int row) {
  // A column that may be null can be neither key nor identity.
  if (col == clmNotNull && !FColumns->Checked(clmNotNull, row)) {
    // Should these calls raise the cell-change event again, it arrives for another column than
    // clmNotNull and ends at the test above.
    FColumns->SetChecked(clmPK, row, false);
    FColumns->SetChecked(clmAutoInc, row, false);
  }
}

// Inserts a blank row below the selected one, or at the top when nothing is selected. With 3 rows
// and row 1 selected, at is 2: the grid grows to 4 rows, old row 2 is copied to row 3, and row 2
// is blanked and selected.
void TCreateTableDlg::InsertRow(TUITypedGrid& grid) {
  const int count = grid.RowCount();
  int selected = grid.SelectedRow();
  if (selected >= count) selected = count - 1;
  const int at = count == 0 || selected < 0 ? 0 : selected + 1;
  grid.SetRowCount(count + 1);
  // Runs from the bottom up, so each row is copied down before its own cells are overwritten.
  for (int r = count; r > at; --r) WriteRow(grid, r, ReadRow(grid, r - 1));
  // The blank row needs a full set of entries, because WriteRow indexes the vectors by column
  // number.
  WriteRow(grid, at, TRowCells{std::vector<std::string>(static_cast<std::size_t>(grid.ColCount())),
                               std::vector<bool>(static_cast<std::size_t>(grid.ColCount()))});
  grid.SetSelectedRow(at);
}

// Deletes the selected row. An empty grid is left alone silently, a selection past the end counts
// as the last row, and no selection brings up the message.
void TCreateTableDlg::DeleteRow(TUITypedGrid& grid, const std::string& message) {
  const int count = grid.RowCount();
  if (count == 0) return;
  int selected = grid.SelectedRow();
  if (selected >= count) {
    selected = count - 1;
    grid.SetSelectedRow(selected);
  }
  if (selected < 0) {
    TUIDialogs::MessageBox(message, TUIDialogs::mkWarning);
    return;
  }
  Table(grid)->removeRow(selected);
}

// Tells the grids apart by address: the index grid opens its own page, and any other grid opens
// the Columns page.
void TCreateTableDlg::ShowPage(TUITypedGrid& grid) {
  FPages->setCurrentWidget(&grid == FIndexes ? FIndexesPage : FColumnsPage);
}

// Reports a problem and returns false, so Validate can return the call itself. With a grid given,
// the page is opened and the cell made current before the message box, so the user is at the
// faulty cell when the box closes. With a null grid, col and row are ignored.
bool TCreateTableDlg::Problem(const std::string& message, TUITypedGrid* grid, int col, int row) {
  if (grid) {
    ShowPage(*grid);
    Table(*grid)->setCurrentCell(row, col);
    grid->SetFocus();
  }
  TUIDialogs::MessageBox(message, TUIDialogs::mkWarning);
  return false;
}

// Checks the table name, then the columns, then the indexes, and stops at the first problem. The
// creator's Check methods answer with a message, and an empty one means the name or type is
// accepted.
bool TCreateTableDlg::Validate() {
  const std::string table = UStringUtil::Trim(FTableName->Text());
  if (table.empty()) {
    FTableName->SetFocus();
    return Problem("Please input Table Name", nullptr, 0, 0);
  }
  if (const std::string m = FTableCreator->CheckTableName(table); !m.empty()) {
    FTableName->SetFocus();
    return Problem(m, nullptr, 0, 0);
  }
  if (FColumns->RowCount() == 0) {
    ShowPage(*FColumns);
    FColumns->SetFocus();
    return Problem("No Field, Please add", nullptr, 0, 0);
  }
  for (int r = 0; r < FColumns->RowCount(); ++r) {
    // Messages count rows from 1, while the grid counts from 0.
    const std::string shown = std::to_string(r + 1);
    const std::string name = UStringUtil::Trim(FColumns->Cell(clmFieldName, r));
    if (name.empty()) return Problem("Please input Field Name, Row: " + shown, FColumns, clmFieldName, r);
    if (const std::string m = FTableCreator->CheckFieldName(name); !m.empty())
      return Problem(m + " Row: " + shown, FColumns, clmFieldName, r);
    const std::string type = FColumns->Cell(clmDataType, r);
    if (UStringUtil::Trim(type).empty()) return Problem("Please select Data Type, Row: " + shown, FColumns, clmDataType, r);
    if (const std::string m = FTableCreator->CheckFieldType(type); !m.empty())
      return Problem(m + " Row: " + shown, FColumns, clmDataType, r);
    if (FTableCreator->IsLobType(type) && FColumns->Checked(clmPK, r)) {
      // The mark is taken off for the user, but this attempt still fails so that the change is
      // seen. The next OK finds the mark gone.
      FColumns->SetChecked(clmPK, r, false);
      return Problem("can not set primary key to data type " + type, FColumns, clmPK, r);
    }
    // EarlierRow returns a position from 0, hence k + 1: the same name in grid rows 0 and 2 is
    // reported as row 1 and row 3.
    if (const int k = EarlierRow(*FColumns, clmFieldName, r, name); k >= 0)
      return Problem("Duplicate column name \"" + name + "\" at row " + std::to_string(k + 1) + " and row " + shown,
                     FColumns, clmFieldName, r);
  }
  // Without the tab the index rows cannot be seen or corrected, so they are not checked.
  if (!IndexesPageShown()) return true;
  for (int r = 0; r < FIndexes->RowCount(); ++r) {
    const std::string shown = std::to_string(r + 1);
    const std::string name = UStringUtil::Trim(FIndexes->Cell(clmIndexName, r));
    if (name.empty()) return Problem("Please input Index Name, Row: " + shown, FIndexes, clmIndexName, r);
    if (const std::string m = FTableCreator->CheckIndexName(name); !m.empty())
      return Problem(m + " Row: " + shown, FIndexes, clmIndexName, r);
    if (UStringUtil::Trim(FIndexes->Cell(clmColumns, r)).empty())
      return Problem("Please input Columns, Row: " + shown, FIndexes, clmColumns, r);
    if (const int k = EarlierRow(*FIndexes, clmIndexName, r, name); k >= 0)
      return Problem("Duplicate index name \"" + name + "\" at row " + std::to_string(k + 1) + " and row " + shown,
                     FIndexes, clmIndexName, r);
  }
  return true;
}

// Appends to the lists in info without clearing them, so the caller passes a new object, as
// OkClick and ViewSql do. The properties are stored as name=value pairs under the trimmed field
// name, for example "id=" followed by the type. Nothing is validated here.
void TCreateTableDlg::BuildTableInfo(TTableInfo& info) {
  info.Schema = FSchema->Text();
  info.Table = UStringUtil::Trim(FTableName->Text());
  for (int r = 0; r < FColumns->RowCount(); ++r) {
    const std::string name = UStringUtil::Trim(FColumns->Cell(clmFieldName, r));
    info.FieldNames.Add(name);
    info.FieldTypes.Add(name + "=" + FColumns->Cell(clmDataType, r));
    info.NotNulls.Add(name + "=" + FlagText(FColumns->Checked(clmNotNull, r)));
    info.PrimaryKeys.Add(name + "=" + FlagText(FColumns->Checked(clmPK, r)));
    info.AutoIncrements.Add(name + "=" + FlagText(FColumns->Checked(clmAutoInc, r)));
    info.DefaultValues.Add(name + "=" + UStringUtil::Trim(FColumns->Cell(clmDefaultValue, r)));
  }
  if (!IndexesPageShown()) return;
  for (int r = 0; r < FIndexes->RowCount(); ++r) {
    const std::string name = UStringUtil::Trim(FIndexes->Cell(clmIndexName, r));
    info.IndexColumns.Add(name + "=" + UStringUtil::Trim(FIndexes->Cell(clmColumns, r)));
    info.IndexTypes.Add(name + "=" + (FIndexes->Cell(clmIndexType, r) == "UNIQUE" ? "UNIQUE" : "NON_UNIQUE"));
  }
}

// Validates, creates the table and shows the statements with the outcome. The dialog closes only
// on success; after a failure it stays open with the design intact, so the user can correct it and
// try again.
void TCreateTableDlg::OkClick() {
  if (FReadOnly) {
    FForm->Close(TUIForm::mrOk);
    return;
  }
  FResult = false;
  if (!Validate()) return;
  // Replacing FInfo destroys the earlier description, to which the creator may still point, so
  // SetTableInfo must follow before the creator is used again.
  FInfo = std::make_unique<TTableInfo>();
  BuildTableInfo(*FInfo);
  FTableCreator->SetTableInfo(FInfo.get());
  bool created = false;
  std::string error;
  try {
    created = FTableCreator->Execute();
  } catch (const std::exception& e) {
    // The statements that were tried stay on show with the server's answer.
    error = e.what();
  }
  // A false return and an exception both count as failure. An exception adds its text on a second
  // line, while a plain false gives the first line alone.
  FSqlMessageForm->SetMessage(created ? "Table created." : "Table create failed." + (error.empty() ? "" : "\n" + error),
                              !created);
  FSqlMessageForm->SetSql(FTableCreator->GetSqlText());
  FSqlMessageForm->ShowModal();
  FResult = created;
  if (created) FForm->Close(TUIForm::mrOk);
}

void TCreateTableDlg::CancelClick() {
  FResult = false;
  FForm->Close(TUIForm::mrCancel);
}

// Switches to the SQL view and builds its text from the grids as they stand, without validating,
// so an unfinished design can be previewed too. The text is built anew at each switch.
void TCreateTableDlg::ViewSql() {
  FChangeView->setText("View SQL");
  FDesign->SetVisible(false);
  FSqlPanel->SetVisible(true);
  FInfo = std::make_unique<TTableInfo>();
  BuildTableInfo(*FInfo);
  FTableCreator->SetTableInfo(FInfo.get());
  FTableCreator->BuildSql();
  FSql->SetText(FTableCreator->GetSqlText());
}

void TCreateTableDlg::ViewForm() {
  FChangeView->setText("View Form");
  FDesign->SetVisible(true);
  FSqlPanel->SetVisible(false);
}

// FResult is cleared first, so a dialog closed without a successful creation returns false. That
// includes the read-only dialog, whose OK leaves it unchanged.
bool TCreateTableDlg::Execute() {
  FResult = false;
  FForm->ShowModal();
  return FResult;
}
