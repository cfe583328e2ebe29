// The source pages against the DB2 stand-in: the table page's schemas,
// tables, views and sample rows; the query page, and Cancel while its Next
// samples the query; the many-tables page with its marks and sorting;
// options through session files; and the parts' errors.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QDialog>
#include <QFont>
#include <QGuiApplication>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <fstream>
#include <functional>
#include <unistd.h>

#include "SourcePartsTest.h"
#include "UConvertSession.h"
#include "UConvertTypeOptions.h"
#include "UConvertWizard.h"
#include "UCoreHooks.h"
#include "UIControls.h"
#include "UIDialogs.h"
#include "UIGrids.h"
#include "UQuerySourceController.h"
#include "UQuerySourceOptions.h"
#include "USchemaChoiceController.h"
#include "USchemaChoiceOptions.h"
#include "USourceItemsOptions.h"
#include "USourceOptions.h"
#include "USourcePages.h"
#include "USourceSchemaOptions.h"
#include "USourceSetController.h"
#include "USourceTableOptions.h"
#include "UTableSourceController.h"
#include "UTableSourceOptions.h"
#include "UUIUtil.h"
#include "UVantrelSessionObjectFactory.h"

// A wizard's source side for one convert type, on its real page form.
class SourcePages : public SourcePartsTest {
protected:
  void SetUp() override {
    SourcePartsTest::SetUp();
    if (HasFatalFailure() || IsSkipped()) return;
    TCoreHooks::ViewSqlData = [this](const std::string& sql) { Viewed.push_back(sql); };
    Dir = MakeTestDir("source-pages");
  }
  void TearDown() override {
    Controller.reset();
    Package.reset();
    Page.reset();
    SetOptions.reset();
    TypeOptions.reset();
    TCoreHooks::ViewSqlData = nullptr;
    SourcePartsTest::TearDown();
  }

  // The source area of a convert type, bound to a page and initialised as a
  // wizard does it.
  void Build(const std::string& convertType, std::unique_ptr<TUIForm> page,
             const std::function<void()>& beforeInit = nullptr) {
    Changes = 0;
    TypeOptions = TConvertTypeOptions::CreateFromConvertType(convertType);
    SetOptions = Product->NewSourceSetOptions(*TypeOptions);
    if (beforeInit) beforeInit();
    Package = Product->NewSourceAreaUIPackage(*TypeOptions);
    Controller = Product->NewSourceSetController(*TypeOptions);
    Page = std::move(page);
    if (auto* set = dynamic_cast<TNItemSourceSetUIPackage*>(Package.get())) set->ChoiceUIPackage()->Bind(*Page);
    else Package->Bind(*Page);
    Controller->OnChange = TNotifyEvent{[this](TObject*) { ++Changes; }, this};
    Controller->SetOptions(SetOptions.get());
    Controller->Init(Package.get());
  }
  template <typename T>
  T& Control(const std::string& name) {
    return *dynamic_cast<T*>(UUIUtil::GetComponent(*Page, name));
  }
  TUIComboBox& Combo(const std::string& name) { return Control<TUIComboBox>(name); }
  std::string SaveSession() {
    const std::string file = Dir + "/session.ini";
    std::ofstream(file).flush();
    Controller->SaveSessionOptions();
    SetOptions->SaveToFile(file, "Unload");
    return file;
  }

  std::unique_ptr<TConvertTypeOptions> TypeOptions;
  std::unique_ptr<TSourceSetOptions> SetOptions;
  std::unique_ptr<TUIPackage> Package;
  std::unique_ptr<TDataConvertController> Controller;
  std::unique_ptr<TUIForm> Page;
  std::vector<std::string> Viewed;
  std::string Dir;
  int Changes = 0;
};

TEST_F(SourcePages, TheTablePageListsTheDefaultSchemaAndShowsTheChosenTablesRows) {
  Build("TableToExcel", std::make_unique<TOpenTableDlg>());
  const std::vector<std::string> schemas = Combo("cbbSourceSchema").Items();
  for (const char* s : {"DB2INST1", "SALES", "PERF"})
    EXPECT_NE(std::find(schemas.begin(), schemas.end(), s), schemas.end()) << s;
  EXPECT_EQ(Combo("cbbSourceSchema").Text(), "DB2INST1");
  EXPECT_EQ(Combo("cbbSourceTable").Items(), (std::vector<std::string>{"EMPLOYEE", "O'NEIL", "ORDERS", "order items"}));
  EXPECT_EQ(Combo("cbbSourceTable").ItemIndex(), -1) << "no table is chosen for the user";
  EXPECT_EQ(Changes, 0);

  Combo("cbbSourceTable").SetText("EMPLOYEE");
  EXPECT_EQ(Changes, 1) << "choosing a table tells the source set once";
  TSourceOptions& so = SetOptions->SourceOptions();
  EXPECT_EQ(so.ItemName, "EMPLOYEE");
  EXPECT_EQ(so.Caption, "EMPLOYEE");
  auto& grid = Control<TUIStringGrid>("grdData");
  ASSERT_EQ(grid.ColCount(), 16) << "15 columns and the row numbers";
  EXPECT_EQ(grid.RowCount(), 5);
  EXPECT_EQ(grid.Caption(1), "ID");
  EXPECT_EQ(grid.Cell(0, 4), "5");
  EXPECT_EQ(grid.Cell(2, 0), "Anna Müller");
  for (int c = 1; c < grid.ColCount(); ++c) EXPECT_LE(grid.ColWidth(c), 200 + 8 * 40) << c;

  // "Show Views" appends the views and keeps the chosen table.
  Control<TUICheckBox>("chkShowViews").SetChecked(true);
  EXPECT_EQ(Combo("cbbSourceTable").Items().back(), "EMP_VIEW");
  EXPECT_EQ(Combo("cbbSourceTable").Text(), "EMPLOYEE");
  // Another schema lists its tables; the earlier choice is gone.
  Combo("cbbSourceSchema").SetText("SALES");
  EXPECT_EQ(Combo("cbbSourceTable").Items(), std::vector<std::string>{"REGION"});
  EXPECT_FALSE(Controller->Validate());
  EXPECT_EQ(Messages, std::vector<std::string>{"choice or input table name"});
}

TEST_F(SourcePages, TheTreesPresetSchemaIsChosenFirst) {
  Factory->GetDBDictionary()->SetPresetSchema("SALES");
  Build("TableToExcel", std::make_unique<TOpenTableDlg>());
  EXPECT_EQ(Combo("cbbSourceSchema").Text(), "SALES");
  EXPECT_EQ(Combo("cbbSourceTable").Items(), std::vector<std::string>{"REGION"});
  // A large table shows its first ten rows.
  Combo("cbbSourceSchema").SetText("PERF");
  Combo("cbbSourceTable").SetText("MILLION");
  auto& grid = Control<TUIStringGrid>("grdData");
  EXPECT_EQ(grid.RowCount(), 10);
  EXPECT_EQ(grid.Cell(0, 9), "10");
}

TEST_F(SourcePages, TableOptionsComeBackFromASessionFile) {
  Build("TableToExcel", std::make_unique<TOpenTableDlg>());
  Control<TUICheckBox>("chkShowViews").SetChecked(true);
  Combo("cbbSourceTable").SetText("EMP_VIEW");
  const std::string file = SaveSession();

  // A view saved with "Show Views" on is chosen again without a message.
  Build("TableToExcel", std::make_unique<TOpenTableDlg>());
  SetOptions->LoadFromFile(file, "Unload");
  Controller->LoadSessionOptions();
  EXPECT_TRUE(Control<TUICheckBox>("chkShowViews").Checked());
  EXPECT_EQ(Combo("cbbSourceTable").Text(), "EMP_VIEW");
  EXPECT_TRUE(Messages.empty()) << Messages.front();
  EXPECT_TRUE(Controller->Validate());

  // A table the database no longer has: the message, no choice, and Next stops.
  auto& table = dynamic_cast<TTableSourceOptions&>(SetOptions->SourceOptions());
  table.TableOptions->Table = "GONE";
  Controller->LoadSessionOptions();
  EXPECT_EQ(Messages, std::vector<std::string>{"Source DB Table: \"GONE\" not exists."});
  EXPECT_EQ(Combo("cbbSourceTable").ItemIndex(), -1);
  EXPECT_FALSE(Controller->Validate());
  EXPECT_EQ(Messages.back(), "choice or input table name");
}

TEST_F(SourcePages, AMissingSchemaIsNamedAndStopsNext) {
  Build("TableToExcel", std::make_unique<TOpenTableDlg>());
  auto& table = dynamic_cast<TTableSourceOptions&>(SetOptions->SourceOptions());
  table.SchemaOptions->Schema = "NOPE";
  Controller->LoadSessionOptions();
  EXPECT_EQ(Messages.front(), "Source DB Schema: \"NOPE\" not exists.");
  EXPECT_FALSE(Controller->Validate());
  EXPECT_EQ(Messages.back(), "choice or input schema name");
}

// Quoted schema names differ by letter case alone: a session's schema is the
// one spelled exactly so.
TEST_F(SourcePages, ASchemaIsChosenAsSpelledWhenAnotherDiffersOnlyInLetterCase) {
  const std::string upper = "CASE_" + std::to_string(getpid()), lower = "case_" + std::to_string(getpid());
  const auto drop = [&] {
    for (const std::string& s : {upper, lower}) Exec("drop schema if exists \"" + s + "\" cascade");
  };
  drop();
  for (const std::string& s : {upper, lower}) {
    Exec("create schema \"" + s + "\"");
    Exec("create table \"" + s + "\".\"T_" + s + "\" (\"N\" integer)");
  }
  for (const std::string& s : {upper, lower}) {
    SCOPED_TRACE(s);
    Build("TableToExcel", std::make_unique<TOpenTableDlg>());
    auto& table = dynamic_cast<TTableSourceOptions&>(SetOptions->SourceOptions());
    table.SetSchema(s);
    table.SetTable("T_" + s);
    Controller->LoadSessionOptions();
    EXPECT_EQ(Combo("cbbSourceSchema").Text(), s);
    EXPECT_EQ(Combo("cbbSourceTable").Items(), std::vector<std::string>{"T_" + s});
    EXPECT_EQ(Combo("cbbSourceTable").Text(), "T_" + s);
  }
  EXPECT_EQ(Messages, std::vector<std::string>{});
  drop();
}

TEST_F(SourcePages, OutsideAOneItemWizardTheTablePartOnlyShowsTheSource) {
  TTableSourceUIPackage package;
  package.SetType = "SetTypeNTo1";
  TOpenTableDlg page;
  package.Bind(page);
  EXPECT_FALSE(package.SchemaUIPackage().SchemaCombo->Enabled());
  EXPECT_FALSE(package.TableUIPackage().TableCombo->Enabled());
  EXPECT_FALSE(package.SchemaUIPackage().ShowViewsBox->Visible());
}

TEST_F(SourcePages, TheQueryPageReportsOnlyShowDataAndRequiresAText) {
  Build("QueryToExcel", std::make_unique<TOpenQueryDlg>());
  auto& sql = Control<TUIMemo>("edtSql");
  sql.SetText("  \r\n \n ");
  EXPECT_FALSE(Controller->Validate());
  EXPECT_EQ(Messages, std::vector<std::string>{"Please input query."});

  sql.SetText("select \"ID\", \"NAME\"\nfrom \"DB2INST1\".\"EMPLOYEE\"\nwhere \"ID\" < 3");
  EXPECT_EQ(Changes, 0) << "typing is no change";
  Control<TUIButton>("btnGetFields").Click();
  EXPECT_EQ(Changes, 1);
  auto& grid = Control<TUIStringGrid>("grdData");
  EXPECT_EQ(grid.ColCount(), 3);
  EXPECT_EQ(grid.RowCount(), 2);
  EXPECT_EQ(grid.Caption(2), "NAME");
  EXPECT_EQ(SetOptions->SourceOptions().ItemName, "Data");
  // A query that matches no row shows its columns over one empty row; the
  // rows of the query before it are gone.
  sql.SetText("select \"NAME\", \"DEPT\", \"SALARY\"\nfrom \"DB2INST1\".\"EMPLOYEE\"\nwhere \"SALARY\" > 3000");
  Control<TUIButton>("btnGetFields").Click();
  EXPECT_EQ(grid.ColCount(), 4);
  EXPECT_EQ(grid.RowCount(), 1);
  EXPECT_EQ(grid.Caption(3), "SALARY");
  for (int col = 0; col < 4; ++col) EXPECT_EQ(grid.Cell(col, 0), "") << col;
  // Back to the first query, for the session file below.
  sql.SetText("select \"ID\", \"NAME\"\nfrom \"DB2INST1\".\"EMPLOYEE\"\nwhere \"ID\" < 3");
  Control<TUIButton>("btnGetFields").Click();

  // The lines come back from the session file.
  const std::string file = SaveSession();
  Build("QueryToExcel", std::make_unique<TOpenQueryDlg>());
  SetOptions->LoadFromFile(file, "Unload");
  Controller->LoadSessionOptions();
  EXPECT_EQ(Control<TUIMemo>("edtSql").Lines(),
            (std::vector<std::string>{"select \"ID\", \"NAME\"", "from \"DB2INST1\".\"EMPLOYEE\"", "where \"ID\" < 3"}));
}

// Next validates the page: a text the rest of the wizard has not heard of is
// reported as "Show Data" reports it, once; a text shown or loaded is not.
TEST_F(SourcePages, NextReportsATextShowDataHasNotShown) {
  Build("QueryToExcel", std::make_unique<TOpenQueryDlg>());
  auto& sql = Control<TUIMemo>("edtSql");
  auto& grid = Control<TUIStringGrid>("grdData");
  sql.SetText("select \"ID\", \"NAME\" from \"DB2INST1\".\"EMPLOYEE\" where \"ID\" < 3");
  EXPECT_EQ(Changes, 0);
  EXPECT_TRUE(Controller->Validate());
  EXPECT_EQ(Changes, 1);
  EXPECT_EQ(grid.Caption(2), "NAME");
  EXPECT_TRUE(Controller->Validate());
  EXPECT_EQ(Changes, 1) << "the same text again";
  Control<TUIButton>("btnGetFields").Click();
  EXPECT_TRUE(Controller->Validate());
  EXPECT_EQ(Changes, 2) << "Show Data reports, Next does not again";
  sql.SetText("select \"DEPT\" from \"DB2INST1\".\"EMPLOYEE\"");
  EXPECT_TRUE(Controller->Validate());
  EXPECT_EQ(Changes, 3);
  EXPECT_EQ(grid.Caption(1), "DEPT");

  // A loaded text was sampled with its session.
  const std::string file = SaveSession();
  Build("QueryToExcel", std::make_unique<TOpenQueryDlg>());
  SetOptions->LoadFromFile(file, "Unload");
  Controller->LoadSessionOptions();
  EXPECT_TRUE(Controller->Validate());
  EXPECT_EQ(Changes, 0);
}

TEST_F(SourcePages, AQueryIsNoItemOfASet) {
  Build("QueryToExcel", std::make_unique<TOpenQueryDlg>());
  auto* set = dynamic_cast<TSourceSetController*>(Controller.get());
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(ErrorOf([&] { set->SetSourceItem("X"); }), ErrorOf([&] {
              TQuerySourceController q;
              q.SetSourceItem("X");
            }));
  EXPECT_NE(ErrorOf([&] { set->SetSourceItem("X"); }), "(no error)");
}

TEST_F(SourcePages, PartsHandedTheWrongObjectsFailWithTheCastError) {
  TTableSourceController table;
  TQuerySourceOptions query;
  EXPECT_EQ(ErrorOf([&] { table.SetOptions(&query); }),
            "Cast Error: TDataConvertModel to TTableSourceOptions, Real type: TQuerySourceOptions");
  TQuerySourceController controller;
  TTableSourceUIPackage package;
  controller.SetOptions(&query);
  EXPECT_EQ(ErrorOf([&] { controller.Init(&package); }),
            "Cast Error: TUIPackage to TQuerySourceUIPackage, Real type: TTableSourceUIPackage");
}

TEST_F(SourcePages, TheManyTablesPageMarksEveryTableAndKeepsTheSavedChoice) {
  Build("TableSetToExcelSet", std::make_unique<TSelectSourceDBSchemaDlg>());
  auto* set = dynamic_cast<TNItemSourceSetController*>(Controller.get());
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->SourceController(), nullptr) << "tables are no file items";
  set->SetSourceItem("EMPLOYEE"); // nothing to point at, and no crash
  auto names = [&] {
    auto& grid = Control<TUITypedGrid>("grdTableList");
    std::vector<std::string> n;
    for (int r = 0; r < grid.RowCount(); ++r) n.push_back((grid.Checked(0, r) ? "+" : "-") + grid.Cell(1, r));
    return n;
  };
  auto& grid = Control<TUITypedGrid>("grdTableList");
  EXPECT_EQ(names(), (std::vector<std::string>{"+EMPLOYEE", "+O'NEIL", "+ORDERS", "+order items"}));

  Control<TUIButton>("btnSelectNone").Click();
  EXPECT_EQ(Changes, 0) << "marks are no change";
  EXPECT_FALSE(Controller->Validate());
  EXPECT_EQ(Messages, std::vector<std::string>{"Please select items."});
  grid.SetChecked(0, 2, true);
  grid.SetChecked(0, 0, true);
  set->CommitChoice();
  auto& choice = dynamic_cast<TSchemaChoiceOptions&>(dynamic_cast<TNItemSourceSetOptions&>(*SetOptions).ChoiceOptions());
  EXPECT_EQ(choice.ItemsOptions->Items.Items(), (std::vector<std::string>{"EMPLOYEE", "ORDERS"}));
  const std::string file = SaveSession();

  // Loaded: the saved items checked, one the schema no longer has left out.
  Build("TableSetToExcelSet", std::make_unique<TSelectSourceDBSchemaDlg>());
  SetOptions->LoadFromFile(file, "Unload");
  auto& loaded = dynamic_cast<TSchemaChoiceOptions&>(dynamic_cast<TNItemSourceSetOptions&>(*SetOptions).ChoiceOptions());
  loaded.ItemsOptions->Items.Add("DROPPED");
  Controller->LoadSessionOptions();
  EXPECT_EQ(names(), (std::vector<std::string>{"+EMPLOYEE", "-O'NEIL", "+ORDERS", "-order items"}));

  // "Show Views" lists the views too and marks everything again.
  Control<TUICheckBox>("chkShowViews").SetChecked(true);
  EXPECT_EQ(names(), (std::vector<std::string>{"+EMPLOYEE", "+O'NEIL", "+ORDERS", "+order items", "+EMP_VIEW"}));
  Combo("cbbSourceSchema").SetText("SALES");
  EXPECT_EQ(names(), std::vector<std::string>{"+REGION"});
}

TEST_F(SourcePages, TheTableListSortsByNameAndByMark) {
  Build("TableSetToExcel", std::make_unique<TSelectSourceDBSchemaDlg>());
  auto& grid = Control<TUITypedGrid>("grdTableList");
  grid.SetChecked(0, 1, false); // O'NEIL
  grid.SortByColumn(1);
  auto column = [&] {
    std::vector<std::string> n;
    for (int r = 0; r < grid.RowCount(); ++r) n.push_back(grid.Cell(1, r));
    return n;
  };
  EXPECT_EQ(column(), (std::vector<std::string>{"EMPLOYEE", "O'NEIL", "order items", "ORDERS"})) << "without regard to case";
  grid.SortByColumn(1);
  EXPECT_EQ(column(), (std::vector<std::string>{"ORDERS", "order items", "O'NEIL", "EMPLOYEE"}));
  grid.SortByColumn(0);
  EXPECT_EQ(grid.Cell(1, 0), "O'NEIL") << "the unmarked row first";
  EXPECT_FALSE(grid.Checked(0, 0));
}

TEST_F(SourcePages, AFormWithACollectionListBindsThatGrid) {
  TUIForm form("frmCollections");
  auto& list = form.Add<TUITypedGrid>("grdCollectionList");
  form.Add<TUIButton>("btnSelectAll");
  form.Add<TUIButton>("btnSelectNone");
  TSourceItemsUIPackage package;
  package.Bind(form);
  EXPECT_EQ(package.ItemGrid, &list);
}

TEST_F(SourcePages, TheShowDataButtonsHaveTheMainWindowRunTheStatement) {
  auto table = std::make_unique<TOpenTableDlg>();
  table->Add<TUIButton>("btnShowSourceTableData");
  Build("TableToExcel", std::move(table));
  Control<TUIButton>("btnShowSourceTableData").Click();
  EXPECT_TRUE(Viewed.empty()) << "no table chosen";
  Combo("cbbSourceTable").SetText("O'NEIL");
  Control<TUIButton>("btnShowSourceTableData").Click();
  EXPECT_EQ(Viewed, std::vector<std::string>{"select * from \"DB2INST1\".\"O'NEIL\""});

  auto query = std::make_unique<TOpenQueryDlg>();
  query->Add<TUIButton>("btnRun");
  Build("QueryToExcel", std::move(query));
  Control<TUIButton>("btnRun").Click();
  Control<TUIMemo>("edtSql").SetText("values 1");
  Control<TUIButton>("btnRun").Click();
  EXPECT_EQ(Viewed.back(), "values 1");
  EXPECT_EQ(Viewed.size(), 2u) << "a blank text runs nothing";
  EXPECT_EQ(Changes, 0);
}

TEST_F(SourcePages, WithoutSchemasTheSchemaListGivesWayToShowViews) {
  // The kind's answer is asked when the page is made; the options' dialect
  // stays DB2's.
  Build("TableToExcel", std::make_unique<TOpenTableDlg>(), [this] { Connection().ProviderName = "sqlite"; });
  Page->Widget()->show();
  QApplication::processEvents();
  EXPECT_FALSE(Control<TUILabel>("lblSourceSchema").Visible());
  EXPECT_FALSE(Combo("cbbSourceSchema").Visible());
  QWidget* box = Control<TUICheckBox>("chkShowViews").Widget();
  EXPECT_EQ(box->x(), Control<TUIComboBox>("cbbSourceTable").Widget()->x()) << "in the schema list's column";
  EXPECT_LT(box->y(), Control<TUIComboBox>("cbbSourceTable").Widget()->y()) << "in the schema list's row";
  Connection().ProviderName = "DB2";
}

// The product's wizards on their real pages: the source page's Next checks
// the choice, and the chosen tables reach the "Map Items" page.
class SourceWizards : public SourcePartsTest {
protected:
  std::unique_ptr<TConvertWizard> NewWizard(const std::string& convertType) {
    Options = TConvertTypeOptions::CreateFromConvertType(convertType);
    std::unique_ptr<TObject> made = Product->NewWizard(*Options);
    auto* wizard = dynamic_cast<TConvertWizard*>(made.get());
    made.release();
    return std::unique_ptr<TConvertWizard>(wizard);
  }
  static TUIButton& Button(TUIForm& page, const char* name) {
    return *dynamic_cast<TUIButton*>(UUIUtil::GetComponent(page, name));
  }
  static std::vector<std::string> Shown(const TConvertWizard& w) {
    std::vector<std::string> names;
    for (const auto& p : w.Pages())
      if (p->IsShown()) names.push_back(p->Name);
    return names;
  }
  std::unique_ptr<TConvertTypeOptions> Options;
};

TEST_F(SourceWizards, TheTablePagesNextWantsATable) {
  auto w = NewWizard("TableToExcel");
  TWizardDlg& source = *w->Pages().front();
  EXPECT_EQ(source.Name, "OpenTableDlg");
  source.ShowPage();
  Button(source, "btnNext").Click();
  EXPECT_EQ(Messages, std::vector<std::string>{"choice or input table name"});
  EXPECT_EQ(Shown(*w), std::vector<std::string>{"OpenTableDlg"});
  dynamic_cast<TUIComboBox*>(UUIUtil::GetComponent(source, "cbbSourceTable"))->SetText("ORDERS");
  EXPECT_EQ(w->Session().SourceSetOptions().SourceOptions().ItemName, "ORDERS");
  Button(source, "btnNext").Click();
  EXPECT_EQ(Shown(*w), std::vector<std::string>{w->DestPage()->Name});
  TCloseAction action = caHide;
  w->CloseAll(source, action);
}

// The table the database tree has selected: a new Export Table wizard starts
// with it chosen and sampled, as if the user had chosen it on the page.
TEST_F(SourceWizards, AWizardStartsWithTheTableTheTreeHasSelected) {
  auto w = NewWizard("TableToExcel");
  w->ChooseSourceItem("ORDERS");
  TWizardDlg& source = *w->Pages().front();
  EXPECT_EQ(dynamic_cast<TUIComboBox*>(UUIUtil::GetComponent(source, "cbbSourceTable"))->Text(), "ORDERS");
  const TSourceOptions& options = w->Session().SourceSetOptions().SourceOptions();
  EXPECT_EQ(options.ItemName, "ORDERS");
  EXPECT_FALSE(options.SampleRows.empty());
  EXPECT_EQ(Messages, std::vector<std::string>{});
  source.ShowPage();
  Button(source, "btnNext").Click();
  EXPECT_EQ(Shown(*w), std::vector<std::string>{w->DestPage()->Name});
  TCloseAction action = caHide;
  w->CloseAll(source, action);
}

TEST_F(SourceWizards, TheChosenTablesReachTheMapItemsPage) {
  auto w = NewWizard("TableSetToExcelSet");
  TWizardDlg& source = *w->Pages().front();
  EXPECT_EQ(source.Name, "SelectSourceDBSchemaDlg");
  source.ShowPage();
  auto& list = *dynamic_cast<TUITypedGrid*>(UUIUtil::GetComponent(source, "grdTableList"));
  Button(source, "btnSelectNone").Click();
  Button(source, "btnNext").Click();
  EXPECT_EQ(Messages, std::vector<std::string>{"Please select items."});
  list.SetChecked(0, 0, true); // EMPLOYEE
  list.SetChecked(0, 2, true); // ORDERS
  Button(source, "btnNext").Click();
  EXPECT_EQ(Shown(*w), std::vector<std::string>{w->DestPage()->Name});
  EXPECT_EQ(w->Session().SourceSetOptions().SourceOptions().ItemName, "EMPLOYEE") << "the first item is current";
  TWizardDlg* map = nullptr;
  for (const auto& p : w->Pages())
    if (p->Name == "ItemMapDlg") map = p.get();
  ASSERT_NE(map, nullptr);
  auto& grid = *dynamic_cast<TUITypedGrid*>(UUIUtil::GetComponent(*map, "grdTables"));
  ASSERT_EQ(grid.RowCount(), 2);
  EXPECT_EQ(grid.Cell(1, 0), "EMPLOYEE");
  EXPECT_EQ(grid.Cell(1, 1), "ORDERS");
  EXPECT_FALSE(grid.ColumnVisible(2));
  TCloseAction action = caHide;
  w->CloseAll(source, action);
}

// One choice of a table on the Export Table page samples it once: a view that
// draws from a sequence shows how often the server ran it (its count draws
// nothing). A slow view costs its time once per choice, not twice.
TEST_F(SourceWizards, ATableChosenOnItsPageIsSampledOnce) {
  const std::string schema = "DRAWVIEW_" + std::to_string(getpid());
  TTestSequence sequence(Connection(), "strovix_sample_seq");
  Exec("create schema \"" + schema + "\"");
  Exec("create view \"" + schema + "\".\"V\" as select nextval('" + sequence.Name() +
       "') as \"N\", g as \"K\" from generate_series(1, 3) g");
  struct TDrop {
    std::function<void()> Drop;
    ~TDrop() { Drop(); }
  } drop{[&] { Exec("drop schema \"" + schema + "\" cascade"); }};
  auto w = NewWizard("TableToExcel");
  TWizardDlg& source = *w->Pages().front();
  source.ShowPage();
  dynamic_cast<TUIComboBox*>(UUIUtil::GetComponent(source, "cbbSourceSchema"))->SetText(schema);
  dynamic_cast<TUICheckBox*>(UUIUtil::GetComponent(source, "chkShowViews"))->SetChecked(true);
  const int before = sequence.Drawn();
  dynamic_cast<TUIComboBox*>(UUIUtil::GetComponent(source, "cbbSourceTable"))->SetText("V");
  EXPECT_EQ(sequence.Drawn() - before, 3) << "the view was sampled more than once";
  EXPECT_EQ(w->Session().SourceSetOptions().SourceOptions().SampleRows.size(), 3u);
  EXPECT_EQ(Messages, std::vector<std::string>{});
  TCloseAction action = caHide;
  w->CloseAll(source, action);
}

// Next on the query page samples the query; Cancel pressed meanwhile closes
// the wizard and cancels what the server runs for the sample (the query, or
// the count beside it) instead of leaving it to run to its end. The window
// answers while the sample waits and shows that it works.
TEST_F(SourceWizards, CancelDuringTheQueryPagesSampleCancelsTheStatement) {
  struct TCase {
    const char* Name;
    std::string Sql;
  };
  // The sample and its count run on the session's connection, watched from
  // a connection of the test's own.
  TSleepWatch watch(Connection());
  // The pattern is split so that the statement's own text does not match it.
  const std::vector<TCase> cases = {
      {"the query", "select 1 as \"X\" from pg_sleep(20)"},
      {"its count", "select g as \"X\" from generate_series(1, 1000) g, pg_sleep(case when current_query() like '%' || "
                    "'count(*) from' || ' (%' then 20 else 0 end)"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    auto w = NewWizard("QueryToExcel");
    TWizardDlg& source = *w->Pages().front();
    source.ShowPage();
    dynamic_cast<TUIMemo*>(UUIUtil::GetComponent(source, "edtSql"))->SetText(c.Sql);
    // The user presses Cancel once the server sleeps in the statement.
    bool pressed = false;
    bool busy = false;
    QTimer timer;
    timer.setInterval(20);
    QObject::connect(&timer, &QTimer::timeout, [&] {
      if (pressed || !watch.Sleeping()) return;
      pressed = true;
      const QCursor* cursor = QGuiApplication::overrideCursor();
      busy = cursor && cursor->shape() == Qt::WaitCursor;
      Button(source, "btnCancel").Click();
    });
    timer.start();
    const auto start = std::chrono::steady_clock::now();
    Button(source, "btnNext").Click();
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    timer.stop();
    EXPECT_TRUE(pressed) << "the statement never slept";
    EXPECT_TRUE(busy) << "no busy cursor while the sample ran";
    EXPECT_LT(ms, 10000);
    EXPECT_FALSE(watch.Sleeping()) << "Next returned after " << ms << " ms";
    EXPECT_EQ(Shown(*w), std::vector<std::string>{}) << "the wizard closed";
    EXPECT_EQ(Messages, std::vector<std::string>{});
  }
}

// A table's sample on its source page waits with the window answering and
// the busy cursor shown: a slow view chosen on the Export Table page, or
// marked on the similar-tables page and sampled by its Next. Cancel pressed meanwhile closes the wizard
// and cancels the sample's statement on the server, long before the view
// would have ended, and nothing is reported.
TEST_F(SourceWizards, CancelDuringATablePagesSampleCancelsTheStatement) {
  const std::string schema = "SLOWVIEW_" + std::to_string(getpid());
  Exec("create schema \"" + schema + "\"");
  Exec("create view \"" + schema + "\".\"V\" as select 1 as \"X\" from pg_sleep(20)");
  struct TDrop {
    std::function<void()> Drop;
    ~TDrop() { Drop(); }
  } drop{[&] { Exec("drop schema \"" + schema + "\" cascade"); }};
  TSleepWatch watch(Connection());
  struct TCase {
    const char* Name;
    const char* ConvertType;
    std::function<void(TWizardDlg&)> Sample;
  };
  const std::vector<TCase> cases = {
      {"the Export Table page, the view chosen", "TableToExcel",
       [](TWizardDlg& page) { dynamic_cast<TUIComboBox*>(UUIUtil::GetComponent(page, "cbbSourceTable"))->SetText("V"); }},
      {"the similar-tables page, Next", "TableSetToExcel",
       [](TWizardDlg& page) {
         Button(page, "btnSelectNone").Click();
         dynamic_cast<TUITypedGrid*>(UUIUtil::GetComponent(page, "grdTableList"))->SetChecked(0, 0, true);
         Button(page, "btnNext").Click();
       }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    auto w = NewWizard(c.ConvertType);
    TWizardDlg& source = *w->Pages().front();
    source.ShowPage();
    dynamic_cast<TUIComboBox*>(UUIUtil::GetComponent(source, "cbbSourceSchema"))->SetText(schema);
    dynamic_cast<TUICheckBox*>(UUIUtil::GetComponent(source, "chkShowViews"))->SetChecked(true);
    bool pressed = false;
    bool busy = false;
    QTimer timer;
    timer.setInterval(20);
    QObject::connect(&timer, &QTimer::timeout, [&] {
      if (pressed || !watch.Sleeping()) return;
      pressed = true;
      const QCursor* cursor = QGuiApplication::overrideCursor();
      busy = cursor && cursor->shape() == Qt::WaitCursor;
      Button(source, "btnCancel").Click();
    });
    timer.start();
    const auto start = std::chrono::steady_clock::now();
    c.Sample(source);
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start).count();
    timer.stop();
    EXPECT_TRUE(pressed) << "the sample never slept, or the window did not answer while it did";
    EXPECT_TRUE(busy) << "no busy cursor while the sample ran";
    EXPECT_LT(seconds, 10);
    EXPECT_FALSE(watch.Sleeping());
    EXPECT_EQ(Shown(*w), std::vector<std::string>{}) << "the wizard closed";
    EXPECT_EQ(Messages, std::vector<std::string>{});
  }
}
