// The create-table tool on Qt's offscreen platform: its checks, its grids,
// and a table created, shown read-only and dropped on the DB2 stand-in.
#include <gtest/gtest.h>

#include <algorithm>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QWidget>

#include "DBTestSupport.h"
#include "QtTestApp.h"
#include "UCreateTableCommand.h"
#include "UCreateTableRegistration.h"
#include "UDB2TableCreator.h"
#include "UDBQuery.h"
#include "UIDialogs.h"
#include "UNewTableCreator.h"
#include "UShellSeams.h"
#include "UStringUtil.h"

// Two kinds of test drive the same dialog. The first fill a TCreateTableDlg directly and judge it
// by what Validate returns, by the last message box text and by the grid cells. The others run
// TNewTableCreator::Execute, whose OnShow callback plays the user: it fills the dialog, calls
// OkClick and returns the dialog's result, after which the table is read back through the
// dictionary. TUIDialogs::Responder and the TShellSeams functions are shared by the whole process,
// so a test that sets them has to clear them again.
STROVIX_QT_TEST_APP;

namespace {
// Message boxes are answered and remembered; modal forms opened later are
// closed as soon as they show.
struct TMessages {
  std::vector<std::string> Texts;
  TMessages() {
    // The hook captures this object's address, so it has to stay in place while it is installed.
    // Answering maOk lets the calling code go on without a box waiting for a click.
    TUIDialogs::Responder = [this](const TUIDialogs::TMessage& m) {
      Texts.push_back(m.Text);
      return TUIDialogs::maOk;
    };
  }
  // Without the reset, a message raised in a later test would be written into a destroyed vector.
  ~TMessages() { TUIDialogs::Responder = nullptr; }
  // The empty case matters because back() on an empty vector is undefined; a check that expected a
  // message then fails on an empty text instead.
  std::string Last() const { return Texts.empty() ? std::string() : Texts.back(); }
};

// The zero timer fires only when an event loop runs, which for a blocking modal form is the form's
// own loop. It therefore has to be queued before the click that opens the form, and one call
// serves one form.
void CloseNextModal() {
  QTimer::singleShot(0, [] {
    if (QWidget* w = QApplication::activeModalWidget()) w->close();
  });
}

// A dialog on a DB2 creator without a database: the checks and the grids.
struct TDialog {
  // Declared before the dialog, so it is destroyed after it and the pointer given to
  // SetTableCreator stays good for the dialog's whole life.
  TDB2TableCreator Creator;
  TCreateTableDlg Dlg;
  TDialog() { Dlg.SetTableCreator(&Creator); }
  int AddColumn(const std::string& name, const std::string& type) {
    TUITypedGrid& g = Dlg.Columns();
    // Insertion goes after the selected row, so selecting the last one makes this an append. On an
    // empty grid the selection is -1 and the new row is 0.
    g.SetSelectedRow(g.RowCount() - 1);
    Dlg.InsertColumn();
    const int row = g.RowCount() - 1;
    // Cells are addressed column first, then row, both from 0. The messages count rows from 1, so
    // row 0 here is "Row: 1" there.
    g.SetCell(TCreateTableDlg::clmFieldName, row, name);
    g.SetCell(TCreateTableDlg::clmDataType, row, type);
    return row;
  }
  int AddIndex(const std::string& name, const std::string& columns) {
    TUITypedGrid& g = Dlg.Indexes();
    g.SetSelectedRow(g.RowCount() - 1);
    Dlg.InsertIndex();
    const int row = g.RowCount() - 1;
    g.SetCell(TCreateTableDlg::clmIndexName, row, name);
    g.SetCell(TCreateTableDlg::clmColumns, row, columns);
    // A fixed type leaves the name and the columns as the only parts of an index that a case can
    // get wrong.
    g.SetCell(TCreateTableDlg::clmIndexType, row, "NON_UNIQUE");
    return row;
  }
};
} // namespace

// Each case gets a fresh dialog. The empty one lacks both a table name and columns, yet the last
// message is about the name, which shows that checking stopped there.
TEST(CreateTableTool, ChecksStopAtTheFirstProblem) {
  TMessages messages;
  struct Case {
    std::function<void(TDialog&)> fill;
    std::string message;
  } cases[] = {
      {[](TDialog&) {}, "Please input Table Name"},
      {[](TDialog& d) { d.Dlg.TableNameEdit().SetText("A#B"); }, "Table Name can not contain char \" #  \"."},
      {[](TDialog& d) { d.Dlg.TableNameEdit().SetText("T"); }, "No Field, Please add"},
      {[](TDialog& d) {
         d.Dlg.TableNameEdit().SetText("T");
         d.AddColumn("ID", "integer");
         // The nameless column is in grid row 1, which the message reports as row 2.
         d.AddColumn("", "integer");
       },
       "Please input Field Name, Row: 2"},
      {[](TDialog& d) {
         d.Dlg.TableNameEdit().SetText("T");
         // The message puts the refused character between one blank and two, as in " #  " for the
         // table name. With a blank in that place the quotes hold four blanks.
         d.AddColumn("A B", "integer");
       },
       "Field Name can not contain char \"    \". Row: 1"},
      {[](TDialog& d) {
         d.Dlg.TableNameEdit().SetText("T");
         d.AddColumn("ID", "");
       },
       "Please select Data Type, Row: 1"},
      {[](TDialog& d) {
         d.Dlg.TableNameEdit().SetText("T");
         d.AddColumn("ID", "integer");
         // The outer blanks do not make a different name: " ID " clashes with "ID", and the
         // message quotes it trimmed.
         d.AddColumn(" ID ", "integer");
       },
       "Duplicate column name \"ID\" at row 1 and row 2"},
      {[](TDialog& d) {
         d.Dlg.TableNameEdit().SetText("T");
         d.AddColumn("ID", "integer");
         d.AddIndex("IX", "ID");
         d.AddIndex("IX", "ID");
       },
       "Duplicate index name \"IX\" at row 1 and row 2"},
      {[](TDialog& d) {
         d.Dlg.TableNameEdit().SetText("T");
         d.AddColumn("ID", "integer");
         d.AddIndex("IX", "");
       },
       "Please input Columns, Row: 1"},
  };
  for (const Case& c : cases) {
    TDialog d;
    c.fill(d);
    // Without this, a Validate that refused silently would be compared with the text left by the
    // case before.
    messages.Texts.clear();
    EXPECT_FALSE(d.Dlg.Validate()) << c.message;
    EXPECT_EQ(messages.Last(), c.message);
  }

  // A large-object key is refused and its mark cleared.
  TDialog d;
  d.Dlg.TableNameEdit().SetText("T");
  // The type is written in mixed case, and the refusal quotes it in that same form.
  const int row = d.AddColumn("DOC", "Long Varchar");
  d.Dlg.Columns().SetChecked(TCreateTableDlg::clmPK, row, true);
  EXPECT_FALSE(d.Dlg.Validate());
  EXPECT_EQ(messages.Last(), "can not set primary key to data type Long Varchar");
  EXPECT_FALSE(d.Dlg.Columns().Checked(TCreateTableDlg::clmPK, row));
}

// Case and extra blanks do not matter, but the size does: varchar needs exactly one number,
// decimal takes one or two, integer and long varchar take none. In "varchar(2O)" the last
// character is the letter O, not a zero, so it is refused.
TEST(CreateTableTool, ATypedDataTypeIsCheckedAgainstTheKindsTypesBeforeTheCreate) {
  TMessages messages;
  struct Case {
    const char* Type;
    bool Valid;
  } cases[] = {
      {"VARCHAR(20)", true},       {"varchar( 20 )", true},   {"Decimal(12, 3)", true}, {"decimal(9)", true},
      {"integer", true},           {" long   VARCHAR ", true}, {"clob(1M)", true},       {"blob(200)", true},
      {"no_such_type", false},     {"varchar(2O)", false},    {"varchar", false},       {"varchar(20", false},
      {"varchar(20) x", false},    {"varchar()", false},      {"varchar(10, 2)", false}, {"integer(5)", false},
      {"decimal(1, 2, 3)", false}, {"long varchar(5)", false}, {"varchar(-1)", false},
  };
  for (const Case& c : cases) {
    TDialog d;
    d.Dlg.TableNameEdit().SetText("T");
    // A valid first column puts the tested type in the second row, so a wrong row number would
    // show up in the message and in the current cell.
    d.AddColumn("ID", "integer");
    d.AddColumn("C", c.Type);
    messages.Texts.clear();
    EXPECT_EQ(d.Dlg.Validate(), c.Valid) << c.Type;
    if (c.Valid) {
      // An accepted type has to pass without any message, not just with a true result.
      EXPECT_TRUE(messages.Texts.empty()) << c.Type << ": " << messages.Last();
      continue;
    }
    EXPECT_EQ(messages.Last(), "Data Type \"" + UStringUtil::Trim(c.Type) +
                                   "\" is not valid: choose a type of the list or type one with its size in digits, "
                                   "as varchar(255). Row: 2");
    // The cell is shown for the correction.
    QTableWidget* table = static_cast<QTableWidget*>(d.Dlg.Columns().Widget());
    // Grid row 1 is the "Row: 2" of the message.
    EXPECT_EQ(table->currentRow(), 1);
    EXPECT_EQ(table->currentColumn(), TCreateTableDlg::clmDataType);
  }
}

TEST(CreateTableTool, GridsFieldListsAndTheSqlView) {
  TDialog d;
  TUITypedGrid& g = d.Dlg.Columns();
  const int row = d.AddColumn("ID", "integer");
  for (int col : {TCreateTableDlg::clmNotNull, TCreateTableDlg::clmPK, TCreateTableDlg::clmAutoInc})
    g.SetChecked(col, row, true);
  // Unchecking Not Null takes the key and identity marks with it.
  g.SetChecked(TCreateTableDlg::clmNotNull, row, false);
  EXPECT_FALSE(g.Checked(TCreateTableDlg::clmPK, row));
  EXPECT_FALSE(g.Checked(TCreateTableDlg::clmAutoInc, row));

  // Inserted after the selected row; deleted at the selection.
  d.AddColumn("C", "date");
  // With ID selected, the new blank row lands between ID and C, pushing C from row 1 to row 2. The
  // delete that follows brings C back to row 1.
  g.SetSelectedRow(0);
  d.Dlg.InsertColumn();
  EXPECT_EQ(g.Cell(0, 0), "ID");
  EXPECT_EQ(g.Cell(0, 1), "");
  EXPECT_EQ(g.Cell(0, 2), "C");
  d.Dlg.DeleteColumn();
  EXPECT_EQ(g.RowCount(), 2);
  EXPECT_EQ(g.Cell(0, 1), "C");

  // Repeats are numbered from 2, so the three "a" become a, a_2 and a_3. The empty name at
  // position 2, counted from 0, becomes Field_2.
  EXPECT_EQ(TCreateTableCommand::FieldListFromNames(TStringList{"a", "a", "", "a"}, "clob").Items(),
            (std::vector<std::string>{"a=clob", "a_2=clob", "Field_2=clob", "a_3=clob"}));

  // Blank and dot both turn into an underscore and letters into capitals, so the first two names
  // collide as ORDER_ID and the second gets _001. Its empty type falls back to varchar(255).
  TStringList fields{"order id=integer", "Order.ID=", "note=clob"};
  d.Dlg.SetFieldList(&fields);
  d.Dlg.LoadFields();
  // The ID and C rows from the steps above are gone: loading replaces the grid's rows rather than
  // adding to them.
  ASSERT_EQ(g.RowCount(), 3);
  EXPECT_EQ(g.Cell(0, 0), "ORDER_ID");
  EXPECT_EQ(g.Cell(1, 0), "integer");
  EXPECT_EQ(g.Cell(0, 1), "ORDER_ID_001") << "made unique";
  EXPECT_EQ(g.Cell(1, 1), "varchar(255)");
  EXPECT_EQ(d.Dlg.FieldTypeMode().Items(), (std::vector<std::string>{"Auto Detect", "varchar(255)", "clob"}));
  // Index 2 is clob, which overrides the integer of the first row. Going back to index 0, Auto
  // Detect, restores integer, so the type from the field list has to survive the override.
  d.Dlg.FieldTypeMode().SetItemIndex(2);
  EXPECT_EQ(g.Cell(1, 0), "clob");
  d.Dlg.FieldTypeMode().SetItemIndex(0);
  EXPECT_EQ(g.Cell(1, 0), "integer");

  d.Dlg.TableNameEdit().SetText("T");
  d.Dlg.ViewSql();
  EXPECT_TRUE(d.Dlg.SqlViewShown());
  std::string expected = d.Creator.GetSqlText();
  // The view's text comes back without carriage returns, so they are taken out of the creator's
  // text before the two are compared.
  std::erase(expected, '\r');
  EXPECT_EQ(d.Dlg.SqlView().Text(), expected);
  EXPECT_NE(d.Dlg.SqlView().Text().find("\"NOTE\" clob"), std::string::npos) << d.Dlg.SqlView().Text();
  d.Dlg.ViewForm();
  EXPECT_FALSE(d.Dlg.SqlViewShown());
}

TEST(CreateTableTool, AKindWithoutIndexesHasNoIndexesPage) {
  class TNoIndexes : public TDB2TableCreator {
  public:
    // The only difference from the DB2 creator, so whatever the dialog does differently here
    // follows from this answer.
    bool SupportsIndexes() override { return false; }
  } creator;
  TCreateTableDlg dlg;
  dlg.SetTableCreator(&creator);
  EXPECT_FALSE(dlg.IndexesPageShown());
  dlg.Indexes().SetRowCount(1); // left over, neither checked nor written
  dlg.TableNameEdit().SetText("T");
  dlg.Columns().SetRowCount(1);
  dlg.Columns().SetCell(0, 0, "A");
  dlg.Columns().SetCell(1, 0, "integer");
  // The blank index row set above would still be in the grid, so passing here means that Validate
  // does not look at it.
  EXPECT_TRUE(dlg.Validate());
  TTableInfo info;
  dlg.BuildTableInfo(info);
  EXPECT_TRUE(info.IndexColumns.Empty());
}

class CreateTableToolOnTheStandin : public DB2Test {
protected:
  void TearDown() override {
    // Runs before the base TearDown, while the connection can still be used. "if exists" covers
    // tests that have already dropped the table or never got as far as creating it.
    if (Factory) Exec("drop table if exists \"TOOL_MADE\"");
    DB2Test::TearDown();
  }
};

TEST_F(CreateTableToolOnTheStandin, CreatesShowsAndDropsATable) {
  TMessages messages;
  TDBDictionary& dictionary = *Factory->GetDBDictionary();
  TNewTableCreator tool(Factory.get());
  std::string message;
  bool red = false;
  // The callback runs inside Execute, so results needed after it are copied to the outer
  // variables.
  tool.OnShow = [&](TCreateTableCommand& command) {
    TCreateTableDlg& dlg = command.Dialog();
    EXPECT_TRUE(dlg.Schema().Visible());
    EXPECT_EQ(dlg.Schema().Text(), dictionary.GetDefaultSchema());
    // A refused statement keeps the dialog open with the failure on show.
    dlg.SetTableName("tool made"); // cleaned as the creator names tables
    dlg.Columns().SetRowCount(2);
    dlg.Columns().SetCell(0, 0, "ID");
    dlg.Columns().SetCell(1, 0, "integer");
    // A text default on an integer column gets through the dialog's own checks and is refused only
    // by the database, which is what brings up the failure path.
    dlg.Columns().SetCell(2, 0, "none");
    dlg.Columns().SetChecked(TCreateTableDlg::clmNotNull, 0, true);
    dlg.Columns().SetChecked(TCreateTableDlg::clmPK, 0, true);
    dlg.Columns().SetCell(0, 1, "NAME");
    dlg.Columns().SetCell(1, 1, "varchar(255)");
    // The quote has to be doubled in the statement for this default to work; it reads back below
    // as 'it''s'.
    dlg.Columns().SetCell(2, 1, "it's");
    dlg.Indexes().SetRowCount(1);
    dlg.Indexes().SetCell(0, 0, "IX_NAME");
    dlg.Indexes().SetCell(1, 0, "NAME");
    dlg.Indexes().SetCell(2, 0, "UNIQUE");
    CloseNextModal();
    dlg.OkClick();
    EXPECT_FALSE(dlg.Result());
    // Kept now because the second OkClick puts its own outcome on the same message form.
    message = dlg.SqlMessageForm().Message();
    red = dlg.SqlMessageForm().IsError();
    EXPECT_NE(dlg.SqlMessageForm().Sql().find("\"ID\" integer DEFAULT 'none'"), std::string::npos)
        << dlg.SqlMessageForm().Sql();
    // With the bad default removed, the same dialog is submitted again and the create goes
    // through.
    dlg.Columns().SetCell(2, 0, "");
    CloseNextModal();
    dlg.OkClick();
    EXPECT_EQ(dlg.SqlMessageForm().Message(), "Table created.");
    EXPECT_FALSE(dlg.SqlMessageForm().IsError());
    return dlg.Result();
  };
  EXPECT_TRUE(tool.Execute()) << messages.Last();
  // A rfind that may only match at position 0 is a starts-with test: the database's own text
  // follows this heading.
  EXPECT_EQ(message.rfind("Table create failed.", 0), 0u) << message;
  EXPECT_NE(message.find("none"), std::string::npos) << message;
  EXPECT_TRUE(red);
  EXPECT_EQ(tool.TableName(), "TOOL_MADE");
  // Both outcomes were shown on the SQL message form, so no message box may have appeared.
  EXPECT_TRUE(messages.Texts.empty()) << messages.Last();

  // Shown read-only from the dictionary's description.
  std::unique_ptr<TTableInfo> info = dictionary.GetTableInfo(dictionary.GetDefaultSchema(), "TOOL_MADE");
  TDB2TableCreator creator;
  TCreateTableDlg view;
  view.SetReadOnly();
  view.SetTableCreator(&creator);
  view.SetDictionary(&dictionary);
  view.LoadTableInfo(*info);
  TUITypedGrid& g = view.Columns();
  ASSERT_EQ(g.RowCount(), 2);
  EXPECT_EQ(view.GetTableName(), "TOOL_MADE");
  EXPECT_EQ(g.Cell(0, 1), "NAME");
  EXPECT_TRUE(g.Checked(TCreateTableDlg::clmNotNull, 0));
  EXPECT_EQ(g.Cell(TCreateTableDlg::clmDefaultValue, 1), "'it''s'");
  // One index was entered but two are listed, as the primary key brings its own. The entered one
  // is found under its name with the table's name appended.
  ASSERT_EQ(view.Indexes().RowCount(), 2) << info->IndexColumns.Text();
  EXPECT_NE(info->IndexColumns.Value("IX_NAME_TOOL_MADE"), "");
  EXPECT_FALSE(view.Form().Components().empty());

  TDBQuery drop(&Connection());
  drop.SQL = dictionary.GetDropTableSql(dictionary.GetDefaultSchema(), "TOOL_MADE");
  drop.ExecSQL();
  // For a table that does not exist the dictionary returns a description without fields rather
  // than a null pointer.
  EXPECT_TRUE(dictionary.GetTableInfo(dictionary.GetDefaultSchema(), "TOOL_MADE")->FieldNames.Empty());
}

TEST_F(CreateTableToolOnTheStandin, ASizeTypedIntoTheDataTypeCellIsCreatedAsTyped) {
  TMessages messages;
  TDBDictionary& dictionary = *Factory->GetDBDictionary();
  TNewTableCreator tool(Factory.get());
  std::string typed, result, sql;
  tool.OnShow = [&](TCreateTableCommand& command) {
    TCreateTableDlg& dlg = command.Dialog();
    dlg.TableNameEdit().SetText("TOOL_MADE");
    dlg.Columns().SetRowCount(1);
    dlg.Columns().SetCell(TCreateTableDlg::clmFieldName, 0, "NAME");
    // Typed into the cell as a user types: the first key opens the cell's
    // editor, the others go to it, Enter closes it.
    auto* table = static_cast<QTableWidget*>(dlg.Columns().Widget());
    table->setCurrentCell(0, TCreateTableDlg::clmDataType);
    // Only the first key goes to the table. The editor it opens is a combo box created as a child
    // of the viewport, which is why it is looked up there afterwards.
    QTest::keyClick(table, 'V');
    auto* combo = table->viewport()->findChild<QComboBox*>();
    if (!combo) return false;
    // An editable combo box takes its text through its line edit, so the remaining keys go there
    // when it has one.
    QWidget* editor = combo->lineEdit() ? static_cast<QWidget*>(combo->lineEdit()) : combo;
    QTest::keyClicks(editor, "ARCHAR(20)");
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents(); // the editor's text goes to the cell once the key is handled
    typed = dlg.Columns().Cell(TCreateTableDlg::clmDataType, 0);
    CloseNextModal();
    dlg.OkClick();
    result = dlg.SqlMessageForm().Message();
    sql = dlg.SqlMessageForm().Sql();
    return dlg.Result();
  };
  EXPECT_TRUE(tool.Execute()) << result << "\n" << sql;
  EXPECT_EQ(typed, "VARCHAR(20)");
  EXPECT_NE(sql.find("\"NAME\" VARCHAR(20)"), std::string::npos) << sql;
  EXPECT_TRUE(messages.Texts.empty()) << messages.Last();
  // Asks the database itself for the length, so a size lost between the cell and the statement
  // would show here.
  EXPECT_EQ(Rows("select character_maximum_length from information_schema.columns where table_name = 'TOOL_MADE' "
                 "and column_name = 'NAME'"),
            "20\n");
  // The type was typed and sent in capitals, but the dictionary reports it in lower case.
  EXPECT_EQ(dictionary.GetDBFieldTypes(dictionary.GetDefaultSchema(), "TOOL_MADE"),
            (std::vector<std::string>{"NAME=varchar(20)"}));
}

TEST_F(CreateTableToolOnTheStandin, TypedNamesWithQuotesNameTheTableAndColumnsAsTyped) {
  TMessages messages;
  // TearDown drops only TOOL_MADE, and this quoted mixed-case name is a different table, so one
  // left by an interrupted run is removed here.
  Exec("drop table if exists \"Tool_Made\"");
  TDBDictionary& dictionary = *Factory->GetDBDictionary();
  TNewTableCreator tool(Factory.get());
  std::string sql, result;
  tool.OnShow = [&](TCreateTableCommand& command) {
    TCreateTableDlg& dlg = command.Dialog();
    // An already quoted identifier is taken as typed; a quote inside a name
    // is part of the name.
    dlg.TableNameEdit().SetText("\"Tool_Made\"");
    dlg.Columns().SetRowCount(2);
    dlg.Columns().SetCell(0, 0, "a\"b");
    dlg.Columns().SetCell(1, 0, "integer");
    dlg.Columns().SetChecked(TCreateTableDlg::clmNotNull, 0, true);
    dlg.Columns().SetChecked(TCreateTableDlg::clmPK, 0, true);
    // The quotes mark the identifier and are not part of it: the column is stored as Note, its
    // case kept.
    dlg.Columns().SetCell(0, 1, "\"Note\"");
    dlg.Columns().SetCell(1, 1, "varchar(20)");
    dlg.Indexes().SetRowCount(1);
    dlg.Indexes().SetCell(0, 0, "IX_NOTE");
    dlg.Indexes().SetCell(1, 0, "\"Note\"");
    dlg.Indexes().SetCell(2, 0, "NON_UNIQUE");
    CloseNextModal();
    dlg.OkClick();
    sql = dlg.SqlMessageForm().Sql();
    result = dlg.SqlMessageForm().Message();
    return dlg.Result();
  };
  EXPECT_TRUE(tool.Execute()) << result << "\n" << sql;
  EXPECT_EQ(result, "Table created.") << sql;
  EXPECT_TRUE(messages.Texts.empty()) << messages.Last();
  std::unique_ptr<TTableInfo> info = dictionary.GetTableInfo(dictionary.GetDefaultSchema(), "Tool_Made");
  EXPECT_EQ(info->FieldNames.Items(), (std::vector<std::string>{"a\"b", "Note"}));
  EXPECT_TRUE(FlagValue(info->PrimaryKeys.Value("a\"b"))) << info->PrimaryKeys.Text();
  std::vector<std::string> indexed;
  for (int i = 0; i < info->IndexColumns.Count(); ++i) indexed.push_back(info->IndexColumns.ValueFromIndex(i));
  // Sorted so that the check does not depend on the order in which indexes are listed. Capitals
  // sort before small letters, so Note precedes a"b, the column of the primary key's index.
  std::sort(indexed.begin(), indexed.end());
  EXPECT_EQ(indexed, (std::vector<std::string>{"Note", "a\"b"})) << info->IndexColumns.Text();
  Exec("drop table \"Tool_Made\"");
}

TEST_F(CreateTableToolOnTheStandin, TheTreeShowsATablesStructureReadOnly) {
  // Registration fills the TShellSeams functions that are called below.
  RegisterCreateTableTool();
  ASSERT_TRUE(TShellSeams::CreateTable);
  Exec("create table \"TOOL_MADE\" (\"ID\" integer primary key, \"NAME\" varchar(20) not null)");
  TDBDictionary& dictionary = *Factory->GetDBDictionary();
  std::unique_ptr<TTableInfo> info = dictionary.GetTableInfo(dictionary.GetDefaultSchema(), "TOOL_MADE");
  std::unique_ptr<TTableCreator> creator = TDBObjectFactory::NewTableCreator("DB2");
  // Both start with values that fail the checks at the end, so a dialog that never appeared cannot
  // pass as a right one.
  int rows = -1;
  bool insertShown = true;
  // Queued first because ShowTableStruct does not return until its dialog is closed. The timer
  // runs inside the dialog's loop, reads the widgets by object name while they exist, then closes
  // it.
  QTimer::singleShot(0, [&] {
    QWidget* dialog = QApplication::activeModalWidget();
    if (!dialog) return;
    if (auto* grid = dialog->findChild<QTableWidget*>("grdColumns")) rows = grid->rowCount();
    if (auto* insert = dialog->findChild<QWidget*>("btnInsertColumn")) insertShown = insert->isVisible();
    dialog->close();
  });
  TShellSeams::ShowTableStruct(*creator, dictionary, *info);
  EXPECT_EQ(rows, 2);
  EXPECT_FALSE(insertShown);
  // The seams outlive this test, so they are emptied to keep the tool from staying registered for
  // the tests that follow.
  TShellSeams::CreateTable = nullptr;
  TShellSeams::ShowTableStruct = nullptr;
}
