/*
 * Checks that a TDBObjectView keeps a schema combo box, an object tree and a popup menu in step
 * with a dictionary. The fixture builds real Qt widgets, while the factory supplies fixed schema,
 * table and view names. Tests bind the factory, change the tree selection or the schema, then read
 * the outcome from the widgets and from the dictionary's preset schema and current table.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QTreeWidget>

#include "ShellTestSupport.h"
#include "UDBConnection.h"
#include "UDBDictionary.h"
#include "UDBObjectFactory.h"
#include "UDBObjectView.h"

namespace {
// A dictionary with fixed answers, over a connection that is never opened.
class TFixedDictionary : public TDBDictionary {
public:
  std::vector<std::string> Schemas = {"HR", "SALES"};
  std::string DefaultSchema = "SALES";
  std::vector<std::string> GetSchemas() override { return Schemas; }
  std::string GetDefaultSchema() override { return DefaultSchema; }
  std::vector<std::string> GetTables(const std::string& schema) override {
    // Any schema other than SALES, even an empty name, yields STAFF, so STAFF in the tree shows
    // that the default schema was not the one queried.
    return schema == "SALES" ? std::vector<std::string>{"ORDERS", "REGION"} : std::vector<std::string>{"STAFF"};
  }
  std::vector<std::string> GetViews(const std::string& schema) override {
    return schema == "SALES" ? std::vector<std::string>{"ORDER_SUMMARY"} : std::vector<std::string>{};
  }
};

class TFixedFactory : public TDBObjectFactory {
public:
  // Members are constructed before this body runs, so Dictionary can already take the connection
  // here.
  TFixedFactory() : TDBObjectFactory("DB2") {
    GetConnection()->Database = "SAMPLE";
    Dictionary.SetConnection(GetConnection());
  }
  // Points into the factory itself, so callers must not delete it or use it after the factory is
  // gone.
  TDBDictionary* GetDBDictionary() override { return &Dictionary; }
  TFixedDictionary Dictionary;
};

class ObjectView : public ::testing::Test {
protected:
  void SetUp() override {
    Tree = new QTreeWidget(&Panel);
    Label = new QLabel("Schema", &Panel);
    Schemas = new QComboBox(&Panel);
    Popup = new QMenu(&Panel);
    // An entry that exists before the view is built shows where the view's own entries land
    // relative to it.
    Popup->addAction("Export Table To Excel");
    View = std::make_unique<TDBObjectView>(Tree, Label, Schemas, Popup);
  }
  // A folder that is not found gives an empty list, just like a folder without children.
  std::vector<std::string> Names(const char* folder) {
    std::vector<std::string> names;
    QTreeWidgetItem* node = View->FolderNode(folder);
    for (int i = 0; node && i < node->childCount(); ++i) names.push_back(node->child(i)->text(0).toStdString());
    return names;
  }
  QWidget Panel;
  QTreeWidget* Tree;
  QLabel* Label;
  QComboBox* Schemas;
  QMenu* Popup;
  // Declared after Panel, so it is destroyed before Panel deletes the child widgets.
  std::unique_ptr<TDBObjectView> View;
  TFixedFactory Factory;
};
} // namespace

TEST_F(ObjectView, BindFillsSchemasAndTreeAndInsertsThePopupEntriesOnce) {
  View->Bind(&Factory);
  EXPECT_EQ(Schemas->currentText().toStdString(), "SALES");
  EXPECT_EQ(Factory.Dictionary.GetPresetSchema(), "SALES");
  ASSERT_EQ(Tree->topLevelItemCount(), 1);
  EXPECT_EQ(Tree->topLevelItem(0)->text(0).toStdString(), "SAMPLE");
  EXPECT_EQ(Names("Tables"), (std::vector<std::string>{"ORDERS", "REGION"}));
  EXPECT_EQ(Names("Views"), std::vector<std::string>{"ORDER_SUMMARY"});
  // All five are on after Bind, drop and structure too, until a selection says otherwise.
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(View->PopupItem(i)->isEnabled()) << i;
  View->Clear();
  EXPECT_EQ(Schemas->count(), 0);
  EXPECT_EQ(Tree->topLevelItemCount(), 0);
  for (int i = 0; i < 5; ++i) EXPECT_FALSE(View->PopupItem(i)->isEnabled()) << i;
  // Binding again must not add the entries twice: 5 from the view plus the export entry make 6,
  // where a second insertion would make 11.
  View->Bind(&Factory);
  const QList<QAction*> items = Popup->actions();
  ASSERT_EQ(items.size(), 6);
  EXPECT_EQ(items[0]->text().toStdString(), "Refresh");
  EXPECT_EQ(items[4]->text().toStdString(), "View Table Data");
  EXPECT_EQ(items[5]->text().toStdString(), "Export Table To Excel");
}

TEST_F(ObjectView, SelectionDecidesTheCurrentTableAndTheTableEntries) {
  View->Bind(&Factory);
  Tree->setCurrentItem(View->FolderNode("Tables")->child(1));
  EXPECT_EQ(View->SelectedTable(), "REGION");
  EXPECT_EQ(Factory.Dictionary.GetCurrentTable(), "REGION");
  EXPECT_TRUE(View->PopupItem(2)->isEnabled());
  // A view counts as a selected object but not as a table, so entries 2 and 3 go off.
  Tree->setCurrentItem(View->FolderNode("Views")->child(0));
  EXPECT_EQ(View->SelectedTable(), "");
  EXPECT_EQ(View->SelectedObject(), "ORDER_SUMMARY");
  EXPECT_FALSE(View->PopupItem(2)->isEnabled());
  EXPECT_FALSE(View->PopupItem(3)->isEnabled());
  Tree->setCurrentItem(View->FolderNode("Tables"));
  EXPECT_EQ(View->SelectedObject(), "");
  EXPECT_EQ(Factory.Dictionary.GetCurrentTable(), "");
  // Drop and structure ask for a table first.
  TMessageLog messages;
  // The Tables folder is still current, so each of the two calls logs one message.
  View->DropTable();
  View->ViewTableStruct();
  EXPECT_EQ(messages.Texts, (std::vector<std::string>{"Please select a table.", "Please select a table."}));
}

TEST_F(ObjectView, ADefaultSchemaNotListedLeavesNoSchemaChosen) {
  // Set before Bind so that the bind meets a default missing from HR and SALES.
  Factory.Dictionary.DefaultSchema = "PUBLIC";
  View->Bind(&Factory);
  EXPECT_EQ(Schemas->currentIndex(), -1);
  EXPECT_EQ(View->CurrentSchema(), "");
  EXPECT_EQ(Factory.Dictionary.GetPresetSchema(), "");
  // The combo is not editable, so this selects the matching item, moving the index from -1 to 0.
  Schemas->setCurrentText("HR");
  EXPECT_EQ(Tree->topLevelItem(0)->text(0).toStdString(), "HR");
  EXPECT_EQ(Names("Tables"), std::vector<std::string>{"STAFF"});
  EXPECT_TRUE(Names("Views").empty());
}
