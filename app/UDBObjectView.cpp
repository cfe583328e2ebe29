/*
 * Drives a tree of a database's tables and views beside a schema chooser. Bind has to come first:
 * it takes the dictionary and connection from a factory, then fills the schema list, the tree's
 * root and folders, and the folders' contents. From then on schema, selection, double-click and
 * menu signals run member functions through TUIEvents::Guard. The tree's current item is the
 * shared state: the table actions read their table name from it when they run, and creating or
 * dropping a table ends in Refresh.
 */
#include "UDBObjectView.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QStyle>
#include <QTreeWidget>

#include "UDBDictionary.h"
#include "UDBObjectFactory.h"
#include "UDBRoles.h"
#include "UIDialogs.h"
#include "UIEvents.h"
#include "UIText.h"
#include "UShellSeams.h"
#include "UUniSqlExecutor.h"

namespace {
// The node images of the database, the two folders, a table and a view.
QIcon NodeIcon(QWidget* w, int image) {
  // InitTree passes 0 for the root and i + 1 for the folders, and FillFolder passes 3 for a table
  // or 4 for a view, so reordering this list changes the icons there. The index must stay within 0
  // to 4.
  static const QStyle::StandardPixmap kinds[] = {QStyle::SP_DriveHDIcon, QStyle::SP_DirIcon, QStyle::SP_DirIcon,
                                                 QStyle::SP_FileIcon, QStyle::SP_FileLinkIcon};
  return w->style()->standardIcon(kinds[image]);
}
} // namespace

TDBObjectView::TDBObjectView(QTreeWidget* tree, QLabel* schemaLabel, QComboBox* schemaBox, QMenu* popup)
    : FTree(tree), FSchemaLabel(schemaLabel), FSchemaBox(schemaBox), FPopup(popup),
      FExecutor(std::make_unique<TUniSqlExecutor>()) {
  // These arrays run in parallel with handlers and FItems. SelectionChanged addresses entries 2
  // and 3 by number, so a new or moved entry must be matched in all of them, in the loop count and
  // there.
  const char* captions[] = {"Refresh", "Create Table", "Drop Table", "View Table Struct", "View Table Data"};
  const char* hints[] = {"Refresh Object Tree", "Create New Table", "Drop Table", "View Table Struct", "View Table Data"};
  const char* names[] = {"mniRefresh", "mniCreateTable", "mniDropTable", "mniViewTableStruct", "mniViewTableData"};
  const std::function<void()> handlers[] = {[this] { Refresh(); }, [this] { CreateTable(); }, [this] { DropTable(); },
                                            [this] { ViewTableStruct(); }, [this] { ViewTableData(); }};
  for (int i = 0; i < 5; ++i) {
    FItems[i] = new QAction(captions[i], FPopup);
    FItems[i]->setObjectName(names[i]);
    FItems[i]->setToolTip(hints[i]);
    FItems[i]->setStatusTip(hints[i]);
    // The entries need a dictionary to work on, so they stay disabled until Bind enables them.
    FItems[i]->setEnabled(false);
    // The lambda captures its own copy, because the handlers array is gone once the constructor
    // returns.
    const std::function<void()> handler = handlers[i];
    QObject::connect(FItems[i], &QAction::triggered, FPopup, [handler] { TUIEvents::Guard(handler); });
  }
}

// Defaulted here and not in the header, because deleting through the unique_ptr needs the complete
// TUniSqlExecutor, which the header merely forward-declares.
TDBObjectView::~TDBObjectView() = default;

// The factory and dictionary are held as plain pointers and not deleted here, so they must outlive
// their use by the view. FillSchemas runs before Refresh because Refresh reads the schema from the
// box.
void TDBObjectView::Bind(TDBObjectFactory* factory) {
  FFactory = factory;
  FDictionary = factory->GetDBDictionary();
  FExecutor->SetConnection(factory->GetConnection());
  // Drops the connection of an earlier Bind; otherwise a second logon would run SchemaChanged
  // twice for one change.
  FSchemaBox->disconnect(FTree);
  QObject::connect(FSchemaBox, &QComboBox::currentTextChanged, FTree,
                   [this] { TUIEvents::Guard([this] { SchemaChanged(); }); });
  FillSchemas();
  InitTree();
  Refresh();
  for (QAction* item : FItems) item->setEnabled(true);
}

void TDBObjectView::Clear() {
  {
    // Emptying the box would emit currentTextChanged and so run SchemaChanged, which would query
    // the dictionary while the view is being cleared.
    const QSignalBlocker quiet(FSchemaBox);
    FSchemaBox->clear();
  }
  FTree->clear();
  for (QAction* item : FItems) item->setEnabled(false);
}

void TDBObjectView::FillSchemas() {
  const QSignalBlocker quiet(FSchemaBox);
  FSchemaBox->clear();
  const bool schemas = FDictionary->SupportsSchema();
  FSchemaLabel->setVisible(schemas);
  FSchemaBox->setVisible(schemas);
  // Without schema support the box stays empty and hidden, so CurrentSchema gives "" and that is
  // what the dictionary calls receive.
  if (!schemas) return;
  for (const std::string& schema : FDictionary->GetSchemas()) FSchemaBox->addItem(ToQt(schema));
  // If the default schema is not in the list, findText gives -1, which selects nothing and leaves
  // CurrentSchema empty.
  FSchemaBox->setCurrentIndex(FSchemaBox->findText(ToQt(FDictionary->GetDefaultSchema()), Qt::MatchExactly));
  FSchemaBox->setEnabled(true);
  // The blocked signals keep SchemaChanged from running, so the dictionary is told the initial
  // schema here.
  FDictionary->SetPresetSchema(CurrentSchema());
}

void TDBObjectView::InitTree() {
  // The signals and menu entries are set up on the first call, while the nodes below are rebuilt
  // on every call.
  if (!FItemsInserted) {
    FTree->disconnect(FPopup);
    QObject::connect(FTree, &QTreeWidget::itemSelectionChanged, FPopup,
                     [this] { TUIEvents::Guard([this] { SelectionChanged(); }); });
    QObject::connect(FTree, &QTreeWidget::itemDoubleClicked, FPopup,
                     [this] { TUIEvents::Guard([this] { DblClick(); }); });
    FTree->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(FTree, &QWidget::customContextMenuRequested, FPopup,
                     [this](const QPoint& pos) { FPopup->popup(FTree->viewport()->mapToGlobal(pos)); });
    // At the top of the pop-up menu, once: later logons reuse them.
    QAction* first = FPopup->actions().isEmpty() ? nullptr : FPopup->actions().first();
    // Inserting each entry before the same old first action keeps them in order 0 to 4. With an
    // empty menu first is null, and insertAction then appends.
    for (QAction* item : FItems) FPopup->insertAction(first, item);
    FItemsInserted = true;
  }
  FTree->clear();
  // The tree owns its nodes, so clear() above has deleted the previous ones. The root shows the
  // database name until SchemaChanged replaces it with the schema's.
  auto* root = new QTreeWidgetItem(FTree, QStringList(ToQt(FDictionary->GetDatabaseName())));
  root->setIcon(0, NodeIcon(FTree, 0));
  const char* folders[] = {"Tables", "Views"};
  for (int i = 0; i < 2; ++i) {
    auto* folder = new QTreeWidgetItem(root, QStringList(folders[i]));
    folder->setIcon(0, NodeIcon(FTree, i + 1));
    folder->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
  }
}

QTreeWidgetItem* TDBObjectView::FolderNode(const std::string& caption) const {
  // The first node after the root, in tree order, with exactly this caption.
  QTreeWidgetItemIterator it(FTree);
  // Skips the root, so a database that is itself named "Tables" is not taken for the folder.
  if (*it) ++it;
  for (; *it; ++it)
    if (ToStd((*it)->text(0)) == caption) return *it;
  return nullptr;
}

void TDBObjectView::FillFolder(const std::string& caption, const std::vector<std::string>& names) {
  QTreeWidgetItem* folder = FolderNode(caption);
  if (!folder) return;
  // takeChildren hands the detached nodes to the caller, so they have to be deleted here.
  qDeleteAll(folder->takeChildren());
  const int image = caption == "Tables" ? 3 : 4;
  for (const std::string& name : names) {
    auto* node = new QTreeWidgetItem(folder, QStringList(ToQt(name)));
    node->setIcon(0, NodeIcon(FTree, image));
  }
  FTree->expandAll();
}

void TDBObjectView::Refresh() {
  if (!FDictionary) return;
  TBusyCursor busy;
  // The names are read before FillFolder starts, so if the query throws, the folder keeps its old
  // nodes.
  FillFolder("Tables", FDictionary->GetTables(CurrentSchema()));
  FillFolder("Views", FDictionary->GetViews(CurrentSchema()));
  FTree->scrollToTop();
}

std::string TDBObjectView::SelectedObject() const {
  QTreeWidgetItem* item = FTree->currentItem();
  // A tree can have a current item with nothing selected, so both are tested.
  if (!item || FTree->selectedItems().isEmpty()) return "";
  // Objects are the nodes of level 2 (the root is level 0).
  if (!item->parent() || !item->parent()->parent()) return "";
  return ToStd(item->text(0));
}

std::string TDBObjectView::SelectedTable() const {
  const std::string name = SelectedObject();
  if (name.empty()) return "";
  // A non-empty name proves that the current item has a parent, so parent() can be used without a
  // test. An object in the other folder gives "".
  return FTree->currentItem()->parent()->text(0) == "Tables" ? name : "";
}

std::string TDBObjectView::CurrentSchema() const { return ToStd(FSchemaBox->currentText()); }

void TDBObjectView::SchemaChanged() {
  // Before InitTree has run there is no root, and this step is skipped.
  if (QTreeWidgetItem* root = FTree->topLevelItem(0)) root->setText(0, FSchemaBox->currentText());
  Refresh();
  if (FDictionary) FDictionary->SetPresetSchema(CurrentSchema());
}

void TDBObjectView::SelectionChanged() {
  const std::string table = SelectedTable();
  FItems[2]->setEnabled(!table.empty());
  FItems[3]->setEnabled(!table.empty());
  // With a view, a folder or nothing selected the name is empty, and the dictionary is given that
  // empty name too.
  if (FDictionary) FDictionary->SetCurrentTable(table);
}

void TDBObjectView::DblClick() {
  // Runs for a double-click on whichever node, folders and root included, and passes no argument,
  // so the callback has to ask the view what is selected.
  if (OnViewData) OnViewData();
}

void TDBObjectView::ViewTableData() {
  if (OnViewData) OnViewData();
}

void TDBObjectView::CreateTable() {
  if (!FFactory) return;
  TShellSeams::Need(TShellSeams::CreateTable, "The create-table dialog")(*FFactory);
  Refresh();
}

void TDBObjectView::DropTable() {
  const std::string table = SelectedTable();
  // The menu entry is disabled without a table, but the method is public and can be called
  // directly, so it checks for itself.
  if (table.empty()) {
    TUIDialogs::ShowMessage("Please select a table.");
    return;
  }
  if (!TUIDialogs::AskOkCancel("Drop table " + table + "?")) return;
  // The dictionary supplies the SQL text for the drop. If the statement throws, Refresh is skipped
  // and the node stays in the tree.
  FExecutor->ExecuteStatement(FDictionary->GetDropTableSql(CurrentSchema(), table));
  Refresh();
}

void TDBObjectView::ViewTableStruct() {
  const std::string table = SelectedTable();
  if (table.empty()) {
    TUIDialogs::ShowMessage("Please select a table.");
    return;
  }
  std::unique_ptr<TTableInfo> info = FDictionary->GetTableInfo(CurrentSchema(), table);
  // The creator is picked by database type. It and info are owned here and end with this call, so
  // the view gets references it must not keep.
  std::unique_ptr<TTableCreator> creator = TDBObjectFactory::NewTableCreator(FFactory->GetDBType());
  TShellSeams::Need(TShellSeams::ShowTableStruct, "The table structure view")(*creator, *FDictionary, *info);
}
