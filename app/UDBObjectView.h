#pragma once
// The left panel of the main window: the schema choice and the tree of the
// database's tables and views, with the tree's pop-up entries (refresh,
// create, drop, structure, data).
#include <functional>
#include <memory>
#include <string>

class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QTreeWidget;
class QTreeWidgetItem;
class TDBDictionary;
class TDBObjectFactory;
class TUniSqlExecutor;

class TDBObjectView {
public:
  TDBObjectView(QTreeWidget* tree, QLabel* schemaLabel, QComboBox* schemaBox, QMenu* popup);
  ~TDBObjectView();

  // Called for a double-click and "View Table Data".
  std::function<void()> OnViewData;

  void Bind(TDBObjectFactory* factory);
  void Clear();
  void Refresh();
  std::string SelectedTable() const;
  std::string SelectedObject() const;
  std::string CurrentSchema() const;

  void SchemaChanged();
  void SelectionChanged();
  void DblClick();
  void CreateTable();
  void DropTable();
  void ViewTableStruct();
  void ViewTableData();

  // The five pop-up entries, in their order.
  QAction* PopupItem(int index) const { return FItems[index]; }
  QTreeWidgetItem* FolderNode(const std::string& caption) const;
  QTreeWidget* Tree() const { return FTree; }

private:
  void FillSchemas();
  void InitTree();
  void FillFolder(const std::string& folder, const std::vector<std::string>& names);
  QTreeWidget* FTree;
  QLabel* FSchemaLabel;
  QComboBox* FSchemaBox;
  QMenu* FPopup;
  TDBObjectFactory* FFactory = nullptr;
  TDBDictionary* FDictionary = nullptr;
  std::unique_ptr<TUniSqlExecutor> FExecutor;
  QAction* FItems[5] = {};
  bool FItemsInserted = false;
};
