#include <gtest/gtest.h>
#include <thread>

#include <QAction>
#include <QApplication>
#include <QColor>
#include <QKeySequence>
#include <QTest>
#include <QClipboard>
#include <QDialog>
#include <QFontMetrics>
#include <QInputDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTextCursor>
#include <QTimer>
#include <QToolButton>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <filesystem>
#include <functional>
#include <unistd.h>

#include "DBTestSupport.h"
#include "OdbcCall.h"
#include "OdbcCallWatch.h"
#include "ProcessPause.h"
#include "UConvertDlg.h"
#include "UConvertTypeOptions.h"
#include "UConvertWizard.h"
#include "UDBLogon.h"
#include "UIControls.h"
#include "UIDialogs.h"
#include "UIEvents.h"
#include "UStringUtil.h"
#include "URttiUtil.h"
#include "USummaryDlg.h"
#include "UUIUtil.h"
#include "UVantrelSessionObjectFactory.h"
#include "UWizardDlg.h"
#include "UPanDBGrid.h"
#include "USqlForm.h"
#include "USqlToolsRegistration.h"
#include "UShellSeams.h"
#include "UServerWaits.h"

namespace {
class SqlFormTest : public DB2Test {
protected:
  void SetUp() override {
    DB2Test::SetUp();
    if (HasFatalFailure() || IsSkipped()) return;
    Form = std::make_unique<TSqlForm>();
    Form->SetDBObjectFactory(Factory.get());
    Exec("create schema if not exists \"SQLFORM\"");
    Exec("drop table if exists " + T);
    Exec("create table " + T + " (\"K\" integer primary key, \"V\" varchar(20))");
  }
  void TearDown() override {
    Other.reset();
    if (Form) {
      Form.reset();
      Exec("drop table if exists " + T);
    }
    DB2Test::TearDown();
  }
  void Run(const std::string& sql) {
    Form->SetSqlText(sql);
    Form->actRunSqlExecute();
  }
  std::string Info() { return Form->Info().Text(); }
  // The status line's record count; -1 when it shows none.
  long StatusCount() {
    const std::string status = Form->StatusText();
    const std::size_t end = status.find(" record(s)  ");
    return end == std::string::npos ? -1 : std::stol(status.substr(0, end));
  }
  // The status line as it was, with another record count.
  static std::string WithCount(const std::string& status, long count) {
    return std::to_string(count) + status.substr(status.find(" record(s)  "));
  }
  // The table's rows as another connection sees them: what was committed.
  std::string Committed(const std::string& sql) { return QueryRows(&OtherConnection(), sql); }
  // A statement of another session.
  void ExecOther(const std::string& sql) {
    TDBQuery q(&OtherConnection());
    q.SQL = sql;
    q.ExecSQL();
  }
  TDBConnection& OtherConnection() {
    if (!Other) {
      Other = std::make_unique<TDBConnection>();
      SetStandinFields(*Other);
      Other->ProviderName = "DB2";
      Other->Open();
    }
    return *Other;
  }
  std::string TableRows() { return Committed("select \"K\", \"V\" from " + T + " order by \"K\""); }
  QToolButton* NavButton(const char* name) {
    return Form->Widget()->findChild<QWidget*>("dbnvgr1")->findChild<QToolButton*>(name);
  }
  void Click(const char* name) {
    QToolButton* button = NavButton(name);
    ASSERT_NE(button, nullptr) << name;
    ASSERT_TRUE(button->isEnabled()) << name;
    button->click();
  }
  std::unique_ptr<TDBConnection> Other;
  std::unique_ptr<TSqlForm> Form;
  // A table of this test program's own, in a schema of the SQL window's
  // tests: test programs run side by side, and others list the tables of the
  // sample schema.
  const std::string T = "\"SQLFORM\".\"T_" + std::to_string(getpid()) + "\"";
};

// Answers each "Set Value" question with the next value, noting the prompts.
class TValueAnswers {
public:
  explicit TValueAnswers(std::vector<std::string> values) : FValues(std::move(values)) {
    QObject::connect(&FPoll, &QTimer::timeout, [this] {
      auto* dialog = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
      if (!dialog) return;
      Prompts.push_back(dialog->labelText().toStdString());
      dialog->setTextValue(QString::fromStdString(FNext < FValues.size() ? FValues[FNext++] : ""));
      dialog->accept();
    });
    FPoll.start(5);
  }
  std::vector<std::string> Prompts;

private:
  QTimer FPoll;
  std::vector<std::string> FValues;
  std::size_t FNext = 0;
};
} // namespace

namespace {
// What the window's handlers would report in an exception box, kept for the
// test instead, for one scope.
struct TReportsKept {
  std::vector<std::string> Reports;
  std::function<void(const std::string&)> Saved = TUIEvents::ExceptionHandler;
  TReportsKept() {
    TUIEvents::ExceptionHandler = [this](const std::string& message) { Reports.push_back(message); };
  }
  ~TReportsKept() { TUIEvents::ExceptionHandler = Saved; }
  TReportsKept(const TReportsKept&) = delete;
  TReportsKept& operator=(const TReportsKept&) = delete;
};
} // namespace

TEST_F(SqlFormTest, LargeQueryOpensWithoutReadingEveryRow) {
  REQUIRE_STANDIN();
  Run("  SELECT \"ID\", \"NAME\" from \"PERF\".\"MILLION\" where \"ID\" <= 100000 order by \"ID\"");
  ASSERT_TRUE(Form->GridShown()) << Info();
  EXPECT_FALSE(Form->InfoShown());
  TUIRowModel& model = Form->Grid().Model();
  EXPECT_EQ(model.RecordCount(), 100000);
  EXPECT_LT(model.RowsRead(), 1000);
  EXPECT_EQ(Form->StatusText().rfind("100000 record(s)  ", 0), 0u) << Form->StatusText();
  EXPECT_NE(Form->StatusText().find(" second(s)"), std::string::npos);
  EXPECT_EQ(Form->Grid().FieldText(0, 1), "name 1");
  // The first rows' IDs have a digit or two; the column has room for the last one's six.
  EXPECT_GE(Form->Grid().ColWidth(0), Form->Grid().View()->fontMetrics().horizontalAdvance("100000") + 8);
}

// A number column has room for the widest value its type allows, not only
// for the first rows' values: the last row's values show whole.
TEST_F(SqlFormTest, NumberColumnsHaveRoomForTheWidestValueOfTheirType) {
  REQUIRE_STANDIN();
  Run("select g as \"N\", case when g = 120 then -2147483648 else g end as \"I\", "
      "case when g = 120 then -9223372036854775808 else g::bigint end as \"B\", "
      "(case when g = 120 then -9999999999.99 else g end)::decimal(12, 2) as \"D\", "
      "case when g = 120 then -2.2250738585072014e-308 else g::float8 end as \"F\" "
      "from generate_series(1, 120) g order by g");
  ASSERT_TRUE(Form->GridShown()) << Info();
  TPanDBGrid& grid = Form->Grid();
  const QFontMetrics metrics = grid.View()->fontMetrics();
  ASSERT_EQ(grid.ColCount(), 5);
  const std::vector<std::string> last = {"120", "-2147483648", "-9223372036854775808", "-9999999999.99",
                                         "-2.2250738585072014e-308"};
  for (int c = 0; c < 5; ++c) {
    SCOPED_TRACE(c);
    EXPECT_EQ(grid.FieldText(119, c), last[static_cast<std::size_t>(c)]);
    EXPECT_GE(grid.ColWidth(c), metrics.horizontalAdvance(QString::fromStdString(last[static_cast<std::size_t>(c)])) + 8);
  }
}

TEST_F(SqlFormTest, ScriptStopsAtTheFailingStatementWithTheMessageInRed) {
  REQUIRE_STANDIN();
  Run("insert into " + T + " values (1, 'a');\n"
      "insert into " + T + " values (2, 'b');\n"
      "insert into \"NO_SUCH_TABLE\" values (3);\n"
      "insert into " + T + " values (4, 'd');\n"
      "insert into " + T + " values (5, 'e')");
  EXPECT_TRUE(Form->InfoShown());
  EXPECT_FALSE(Form->GridShown());
  EXPECT_TRUE(Form->InfoIsRed());
  EXPECT_NE(Info().find("NO_SUCH_TABLE"), std::string::npos) << Info();
  EXPECT_EQ(Info().find("Executing"), std::string::npos) << Info();
  TDBQuery count(Factory->GetConnection());
  count.SQL = "select count(*) from " + T;
  count.Open();
  EXPECT_EQ(count.FieldText(0), "2");
}

TEST_F(SqlFormTest, AScriptEndingInAQueryShowsItsRows) {
  REQUIRE_STANDIN();
  Run("insert into " + T + " values (7, 'seven');\nselect \"V\" from " + T);
  ASSERT_TRUE(Form->GridShown()) << Info();
  EXPECT_EQ(Form->Grid().RecordCount(), 1);
  EXPECT_EQ(Form->Grid().FieldText(0, 0), "seven");
  EXPECT_EQ(Form->StatusText().find("record(s)"), std::string::npos);
}

TEST_F(SqlFormTest, ViewDataOfATableNamedLikeAScriptShowsThatTableOnly) {
  REQUIRE_STANDIN();
  THostileNames names(Connection());
  // The statement the tree's "View Data" hands to the window.
  Run(Factory->GetDBDictionary()->GetSelectSql("SHARED", THostileNames::Table));
  ASSERT_TRUE(Form->GridShown()) << Info();
  EXPECT_EQ(Form->Grid().RecordCount(), 2);
  EXPECT_EQ(Form->Grid().FieldText(1, 1), "two");
  EXPECT_EQ(names.VictimRows(), "1\n2\n3\n");
}

TEST_F(SqlFormTest, LongScriptReportsProgressEveryThousandRows) {
  REQUIRE_STANDIN();
  Exec("insert into " + T + " select g, 'x' from generate_series(1, 2500) g");
  std::string script;
  for (int k = 1; k <= 2500; ++k) script += "update " + T + " set \"V\" = 'y' where \"K\" = " + std::to_string(k) + ";\n";
  std::vector<std::string> progress;
  QObject::connect(static_cast<QPlainTextEdit*>(Form->Info().Widget()), &QPlainTextEdit::textChanged, [&] {
    const std::string text = Form->Info().Text();
    if (text.rfind("Executing... ", 0) == 0) progress.push_back(text);
  });
  Run(script);
  EXPECT_EQ(progress, (std::vector<std::string>{"Executing... 1000 Affected", "Executing... 2000 Affected"}));
  EXPECT_FALSE(Form->InfoIsRed());
  const std::vector<std::string> lines = Form->Info().Lines();
  ASSERT_GE(lines.size(), 2u) << Info();
  EXPECT_EQ(lines[0], "2500 Affected");
  EXPECT_NE(lines[1].find(" seconds. "), std::string::npos);
}

TEST_F(SqlFormTest, SelectionRunsAloneAndDefinesAndMacrosAreFilledIn) {
  REQUIRE_STANDIN();
  Exec("insert into " + T + " values (1, 'one'), (2, 'two')");
  Form->SetSqlText("select 'whole' as \"W\";\nselect \"V\" from " + T + " where \"K\" = 2");
  auto* editor = static_cast<QPlainTextEdit*>(Form->Editor().Widget());
  QTextCursor cursor = editor->textCursor();
  cursor.setPosition(static_cast<int>(std::string("select 'whole' as \"W\";\n").size()));
  cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
  editor->setTextCursor(cursor);
  Form->actRunSqlExecute();
  ASSERT_TRUE(Form->GridShown()) << Info();
  EXPECT_EQ(Form->Grid().FieldText(0, 0), "two");

  // The DEFINE line stays in the editor and is not sent; a macro is asked once,
  // and none in quotes or comments.
  TValueAnswers answers({"1"});
  Run("DEFINE k = 2\nselect \"V\" from " + T + " where \"K\" = &&k or \"K\" = &key or \"K\" = &KEY\n"
      "-- &comment\nand \"V\" <> '&quoted' /* &block */ order by \"K\"");
  ASSERT_TRUE(Form->GridShown()) << Info();
  EXPECT_EQ(Form->Grid().FieldText(0, 0), "one");
  EXPECT_EQ(Form->Grid().FieldText(1, 0), "two");
  EXPECT_EQ(answers.Prompts, std::vector<std::string>{"Enter value for \"key\""});
  EXPECT_EQ(Form->Editor().Text().rfind("DEFINE k = 2\n", 0), 0u);
}

TEST_F(SqlFormTest, OnlyLinesStartingWithTheWordDefineAreLeftOut) {
  REQUIRE_STANDIN();
  Exec("insert into " + T + " values (1, 'one'), (2, 'two')");
  // A select list line whose first word contains DEFINE is SQL like any other.
  Run("  DEFINE k = 2\nselect \"V\",\n  PREDEFINED_CODE\nfrom (select \"K\", \"V\", 'p' || \"K\" as PREDEFINED_CODE from " +
      T + ") as t\nwhere \"K\" = &&k");
  ASSERT_TRUE(Form->GridShown()) << Info();
  ASSERT_EQ(Form->Grid().RecordCount(), 1);
  EXPECT_EQ(Form->Grid().FieldText(0, 0), "two");
  EXPECT_EQ(Form->Grid().FieldText(0, 1), "p2");
}

TEST_F(SqlFormTest, ErrorsOfAQueryGoToTheMessagePanel) {
  REQUIRE_STANDIN();
  // A closing semicolon is not an error, and the rows are counted.
  Run("select \"ID\" from \"DB2INST1\".\"EMPLOYEE\" ; \n");
  ASSERT_TRUE(Form->GridShown()) << Info();
  EXPECT_EQ(Form->StatusText().rfind("5 record(s)  ", 0), 0u) << Form->StatusText();

  Run("select * from \"NO_SUCH_TABLE\"");
  EXPECT_TRUE(Form->InfoShown());
  EXPECT_TRUE(Form->InfoIsRed());
  EXPECT_NE(Info().find("NO_SUCH_TABLE"), std::string::npos) << Info();
  // A select that failed affected no rows: no count of them under its error.
  EXPECT_EQ(Info().find("Affected"), std::string::npos) << Info();
}

TEST_F(SqlFormTest, LongTextCellsOpenInTheTextViewer) {
  REQUIRE_STANDIN();
  Run("select \"NAME\", \"NOTES\" from \"DB2INST1\".\"EMPLOYEE\" where \"ID\" in (1, 4) order by \"ID\"");
  ASSERT_TRUE(Form->GridShown()) << Info();
  std::vector<std::string> shown;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || modal->objectName() != "TextViewerForm") return;
    shown.push_back(Form->TextViewer().Text());
    static_cast<QDialog*>(modal)->reject();
  });
  poll.start(5);
  Form->GridCellClick(1, 0);
  Form->GridCellClick(0, 0); // a short text column opens nothing
  Form->GridCellClick(1, 1);
  EXPECT_EQ(shown, (std::vector<std::string>{"short note", "line one\nline two"}));
}

TEST_F(SqlFormTest, GridEditsAreHeldUntilPostThenWrittenToTheTable) {
  REQUIRE_STANDIN();
  Exec("insert into " + T + " values (1, 'one'), (2, 'two'), (3, 'three')");
  Run("select \"K\", \"V\" from " + T + " order by \"K\"");
  ASSERT_TRUE(Form->GridShown()) << Info();
  TPanDBGrid& grid = Form->Grid();
  TUIRowModel& model = grid.Model();
  ASSERT_TRUE(model.CanModify()) << Form->StatusText();
  EXPECT_EQ(Form->StatusText().find("Read only"), std::string::npos) << Form->StatusText();
  const std::string status = Form->StatusText();
  EXPECT_EQ(StatusCount(), 3) << status;
  for (const char* name : {"nbInsert", "nbDelete", "nbEdit", "nbPost", "nbCancel"})
    ASSERT_TRUE(NavButton(name) && NavButton(name)->isVisibleTo(Form->Widget())) << name;
  EXPECT_FALSE(NavButton("nbPost")->isEnabled());

  // Edit: typed into the cell's editor, posted by the navigator while the editor is open.
  QTableView* view = grid.View();
  view->setCurrentIndex(model.index(1, 1));
  Click("nbEdit");
  auto* editor = view->viewport()->findChild<QLineEdit*>();
  ASSERT_NE(editor, nullptr);
  editor->setText("TWO");
  EXPECT_EQ(TableRows(), "1|one\n2|two\n3|three\n");
  Click("nbPost");
  EXPECT_EQ(TableRows(), "1|one\n2|TWO\n3|three\n");
  EXPECT_EQ(grid.FieldText(1, 1), "TWO");
  EXPECT_EQ(model.EditRow(), -1);
  EXPECT_FALSE(Form->InfoIsRed()) << Info();

  // Insert: a new row where the current one is, written on Post.
  grid.SetCurrentRow(2);
  Click("nbInsert");
  ASSERT_EQ(model.EditState(), TUIRowModel::esInsert);
  EXPECT_EQ(grid.CurrentRow(), 2);
  EXPECT_EQ(model.rowCount(), 4);
  ASSERT_TRUE(model.SetFieldText(2, 0, "4"));
  ASSERT_TRUE(model.SetFieldText(2, 1, "four"));
  EXPECT_EQ(TableRows(), "1|one\n2|TWO\n3|three\n");
  Click("nbPost");
  EXPECT_EQ(TableRows(), "1|one\n2|TWO\n3|three\n4|four\n");
  EXPECT_EQ(model.rowCount(), 4);
  EXPECT_EQ(grid.FieldText(3, 1), "four");
  EXPECT_EQ(Form->StatusText(), WithCount(status, 4)) << "the count follows the rows written";

  // A row left changed is posted when the current row moves off it.
  grid.SetCurrentRow(0);
  ASSERT_TRUE(model.SetFieldText(0, 1, "uno"));
  grid.SetCurrentRow(1);
  QCoreApplication::processEvents();
  EXPECT_EQ(TableRows(), "1|uno\n2|TWO\n3|three\n4|four\n");

  // Delete: the row is marked, and goes from the table and the grid on Post.
  grid.SetCurrentRow(2);
  Click("nbDelete");
  EXPECT_EQ(model.rowCount(), 4);
  EXPECT_EQ(TableRows(), "1|uno\n2|TWO\n3|three\n4|four\n");
  Click("nbPost");
  EXPECT_EQ(TableRows(), "1|uno\n2|TWO\n4|four\n");
  EXPECT_EQ(model.rowCount(), 3);
  EXPECT_EQ(grid.FieldText(2, 0), "4");
  EXPECT_EQ(Form->StatusText(), WithCount(status, 3));

  // Cancel drops a held change.
  ASSERT_TRUE(model.SetFieldText(1, 1, "never"));
  Click("nbCancel");
  EXPECT_EQ(grid.FieldText(1, 1), "TWO");
  EXPECT_EQ(TableRows(), "1|uno\n2|TWO\n4|four\n");
  EXPECT_FALSE(Form->InfoIsRed()) << Info();
  EXPECT_EQ(Form->StatusText(), WithCount(status, 3));

  // Refresh runs the query again: a row another session wrote is counted.
  Committed("insert into " + T + " values (5, 'five') returning \"K\"");
  Click("nbRefresh");
  EXPECT_EQ(model.rowCount(), 4);
  EXPECT_EQ(Form->StatusText(), WithCount(status, 4));
}

TEST_F(SqlFormTest, ARefusedChangeStaysHeldAndMarkedWithItsReasonUntilCorrectedOrCancelled) {
  REQUIRE_STANDIN();
  Exec("insert into " + T + " values (1, 'one'), (2, 'two')");
  Exec("alter table " + T + " alter column \"V\" set not null");
  Run("select \"K\", \"V\" from " + T + " order by \"K\"");
  ASSERT_TRUE(Form->GridShown()) << Info();
  EXPECT_FALSE(Form->InfoShown());
  const std::string status = Form->StatusText();
  TPanDBGrid& grid = Form->Grid();
  TUIRowModel& model = grid.Model();
  ASSERT_TRUE(model.CanModify()) << Form->StatusText();

  // NULL into a NOT NULL column: the row keeps the change, marked, and the
  // reason shows in the messages below the grid and in the status line.
  grid.View()->setCurrentIndex(model.index(1, 1));
  Form->Action("actSetNull")->trigger();
  Click("nbPost");
  EXPECT_TRUE(Form->GridShown());
  EXPECT_TRUE(Form->InfoShown());
  EXPECT_TRUE(Form->InfoIsRed());
  EXPECT_NE(Info().find("null"), std::string::npos) << Info();
  EXPECT_NE(Form->StatusText().find("null"), std::string::npos) << Form->StatusText();
  EXPECT_EQ(model.EditRow(), 1);
  EXPECT_NE(model.PostError().find("null"), std::string::npos) << model.PostError();
  EXPECT_EQ(model.data(model.index(1, 0), Qt::BackgroundRole).value<QColor>().rgb() & 0xFFFFFFu,
            TUIRowModel::RefusedRowColor);
  EXPECT_EQ(grid.FieldText(1, 1), "");
  EXPECT_EQ(TableRows(), "1|one\n2|two\n");
  // Cancel drops it and the refusal with it.
  Click("nbCancel");
  EXPECT_EQ(model.EditRow(), -1);
  EXPECT_EQ(grid.FieldText(1, 1), "two");
  EXPECT_FALSE(Form->InfoShown());
  EXPECT_EQ(Form->StatusText(), status);

  // A key that is taken already: the new row stays where it was typed.
  const std::string before = Info();
  Click("nbInsert");
  const int added = grid.CurrentRow();
  ASSERT_TRUE(model.SetFieldText(added, 0, "1"));
  ASSERT_TRUE(model.SetFieldText(added, 1, "again"));
  Click("nbPost");
  // The message follows what was there, then an empty line.
  ASSERT_EQ(Info().rfind(before, 0), 0u) << Info();
  EXPECT_NE(Info().find("duplicate key", before.size()), std::string::npos) << Info();
  EXPECT_EQ(Info().substr(Info().size() - 2), "\n\n") << Info();
  EXPECT_NE(Form->StatusText().find("duplicate key"), std::string::npos) << Form->StatusText();
  EXPECT_EQ(model.rowCount(), 3);
  EXPECT_EQ(model.EditState(), TUIRowModel::esInsert);
  EXPECT_EQ(grid.FieldText(added, 1), "again");
  EXPECT_EQ(TableRows(), "1|one\n2|two\n");
  // Corrected, it is written, and the refusal is gone from the window.
  ASSERT_TRUE(model.SetFieldText(added, 0, "3"));
  Click("nbPost");
  EXPECT_EQ(TableRows(), "1|one\n2|two\n3|again\n");
  EXPECT_EQ(model.EditRow(), -1);
  EXPECT_EQ(model.rowCount(), 3);
  EXPECT_FALSE(Form->InfoShown());
  EXPECT_EQ(Form->StatusText(), WithCount(status, 3));
  EXPECT_FALSE(model.data(model.index(added, 0), Qt::BackgroundRole).isValid());
}

namespace {
// Types into the grid's current cell as a user does: F2 opens the cell's
// editor, Ctrl+A selects what it holds, the text replaces it. The editor
// stays open.
QLineEdit* TypeIntoCell(QTableView* view, const std::string& text) {
  QTest::keyClick(view, Qt::Key_F2);
  auto* editor = view->viewport()->findChild<QLineEdit*>();
  for (QLineEdit* e : view->viewport()->findChildren<QLineEdit*>())
    if (e->isVisibleTo(view->viewport())) editor = e;
  if (!editor) return nullptr;
  QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
  if (text.empty()) QTest::keyClick(editor, Qt::Key_Delete);
  else QTest::keyClicks(editor, QString::fromStdString(text));
  return editor;
}
} // namespace

TEST_F(SqlFormTest, TabOutOfANewRowPostsItAndARefusalKeepsTheRowAndWhatWasTyped) {
  REQUIRE_STANDIN();
  Exec("insert into " + T + " values (1, 'one'), (2, 'two'), (3, 'three')");
  Run("select \"K\", \"V\" from " + T + " order by \"K\"");
  ASSERT_TRUE(Form->GridShown()) << Info();
  const std::string status = Form->StatusText();
  TPanDBGrid& grid = Form->Grid();
  TUIRowModel& model = grid.Model();
  QTableView* view = grid.View();
  ASSERT_TRUE(model.CanModify()) << Form->StatusText();

  // "+" while the second column is current: the new row starts in the first.
  view->setCurrentIndex(model.index(1, 1));
  Click("nbInsert");
  ASSERT_EQ(model.EditState(), TUIRowModel::esInsert);
  EXPECT_EQ(view->currentIndex(), model.index(1, 0));
  // A text into the number column, Tab, the text column, Tab out of the row.
  QLineEdit* editor = TypeIntoCell(view, "four");
  ASSERT_NE(editor, nullptr);
  QTest::keyClick(editor, Qt::Key_Tab);
  ASSERT_EQ(view->currentIndex(), model.index(1, 1));
  editor = TypeIntoCell(view, "4");
  ASSERT_NE(editor, nullptr);
  QTest::keyClick(editor, Qt::Key_Tab);
  QCoreApplication::processEvents();
  // Refused: the row stays, current, with what was typed, marked, and the
  // reason is in the messages.
  EXPECT_EQ(TableRows(), "1|one\n2|two\n3|three\n");
  EXPECT_EQ(model.EditState(), TUIRowModel::esInsert);
  EXPECT_EQ(model.rowCount(), 4);
  EXPECT_EQ(grid.CurrentRow(), 1);
  EXPECT_EQ(grid.FieldText(1, 0), "four");
  EXPECT_EQ(grid.FieldText(1, 1), "4");
  EXPECT_NE(model.PostError().find("invalid input syntax for type integer"), std::string::npos) << model.PostError();
  EXPECT_TRUE(Form->InfoShown());
  EXPECT_NE(Info().find("invalid input syntax for type integer"), std::string::npos) << Info();
  EXPECT_EQ(grid.FieldText(2, 1), "two");

  // The next keys correct the held row, not the following one; Tab out of
  // it posts it, and the refusal goes from the window.
  editor = TypeIntoCell(view, "4");
  ASSERT_NE(editor, nullptr);
  QTest::keyClick(editor, Qt::Key_Tab);
  editor = TypeIntoCell(view, "four");
  ASSERT_NE(editor, nullptr);
  QTest::keyClick(editor, Qt::Key_Tab);
  QCoreApplication::processEvents();
  EXPECT_EQ(TableRows(), "1|one\n2|two\n3|three\n4|four\n");
  EXPECT_EQ(model.EditRow(), -1);
  EXPECT_EQ(model.rowCount(), 4);
  EXPECT_FALSE(Form->InfoShown());
  EXPECT_EQ(Form->StatusText(), WithCount(status, 4));
}

TEST_F(SqlFormTest, AnEmptiedTextIsWrittenAsEmptyTextAndSetNullWritesNull) {
  REQUIRE_STANDIN();
  Exec("alter table " + T + " add column \"N\" integer");
  Exec("insert into " + T + " values (1, 'one', 10), (2, 'two', 20)");
  Run("select \"K\", \"V\", \"N\" from " + T + " order by \"K\"");
  ASSERT_TRUE(Form->GridShown()) << Info();
  TPanDBGrid& grid = Form->Grid();
  TUIRowModel& model = grid.Model();
  QTableView* view = grid.View();
  ASSERT_TRUE(model.CanModify()) << Form->StatusText();
  const std::string rows = "select \"K\", \"V\", \"N\" from " + T + " order by \"K\"";

  // Emptied in their editors: the text is an empty text, the number NULL
  // (it has no empty value).
  view->setCurrentIndex(model.index(0, 1));
  QLineEdit* editor = TypeIntoCell(view, "");
  ASSERT_NE(editor, nullptr);
  QTest::keyClick(editor, Qt::Key_Tab);
  editor = TypeIntoCell(view, "");
  ASSERT_NE(editor, nullptr);
  QTest::keyClick(editor, Qt::Key_Return);
  QCoreApplication::processEvents();
  Click("nbPost");
  EXPECT_FALSE(Form->InfoIsRed()) << Info();
  EXPECT_EQ(Committed(rows), "1||NULL\n2|two|20\n");

  // The grid's "Set NULL" (Ctrl+0), also over a text typed into the open editor.
  QAction* setNull = Form->Action("actSetNull");
  ASSERT_NE(setNull, nullptr);
  EXPECT_TRUE(setNull->isEnabled());
  EXPECT_EQ(setNull->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_0));
  EXPECT_TRUE(view->actions().contains(setNull)) << "in the grid's pop-up menu";
  view->setCurrentIndex(model.index(1, 1));
  ASSERT_NE(TypeIntoCell(view, "typed"), nullptr);
  setNull->trigger();
  Click("nbPost");
  EXPECT_FALSE(Form->InfoIsRed()) << Info();
  EXPECT_EQ(Committed(rows), "1||NULL\n2|NULL|20\n");
}

TEST_F(SqlFormTest, AResultThatCannotBeWrittenBackStaysReadOnly) {
  REQUIRE_STANDIN();
  Exec("insert into " + T + " values (1, 'one')");
  const std::string keyless = "\"SQLFORM\".\"NOKEY_" + std::to_string(getpid()) + "\"";
  Exec("drop table if exists " + keyless);
  Exec("create table " + keyless + " (\"A\" integer, \"B\" varchar(10))");
  Exec("insert into " + keyless + " values (1, 'x')");
  struct TCase {
    std::string Sql;
    std::string Reason;
  };
  const TCase cases[] = {
      {"select \"A\", \"B\" from " + keyless, "has no unique key"},
      {"select \"V\" from " + T, "is not in the result"},
      {"select t.\"K\", t.\"V\", n.\"B\" from " + T + " t join " + keyless + " n on n.\"A\" = t.\"K\"",
       "several tables"},
      {"select 1 as \"ONE\"", "does not come from a table"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Sql);
    Run(c.Sql);
    ASSERT_TRUE(Form->GridShown()) << Info();
    TUIRowModel& model = Form->Grid().Model();
    EXPECT_FALSE(model.CanModify());
    EXPECT_NE(Form->StatusText().find("Read only: "), std::string::npos) << Form->StatusText();
    EXPECT_NE(Form->StatusText().find(c.Reason), std::string::npos) << Form->StatusText();
    EXPECT_NE(Form->StatusText().find(" second(s)"), std::string::npos) << Form->StatusText();
    for (const char* name : {"nbInsert", "nbDelete", "nbEdit", "nbPost"}) EXPECT_FALSE(NavButton(name)->isEnabled()) << name;
    EXPECT_FALSE(model.SetFieldText(0, 0, "9"));
    EXPECT_FALSE(model.flags(model.index(0, 0)) & Qt::ItemIsEditable);
    EXPECT_FALSE(Form->Action("actPasteGrid")->isEnabled());
  }
  Exec("drop table " + keyless);
  EXPECT_EQ(TableRows(), "1|one\n");
}

TEST_F(SqlFormTest, AKeyOfSeveralColumnsFindsTheRowEvenWhenAKeyValueChanges) {
  REQUIRE_STANDIN();
  const std::string table = "\"SQLFORM\".\"PAIR_" + std::to_string(getpid()) + "\"";
  Exec("drop table if exists " + table);
  Exec("create table " + table + " (\"A\" integer not null, \"B\" integer not null, \"V\" varchar(10), primary key (\"A\", \"B\"))");
  Exec("insert into " + table + " values (1, 1, 'a'), (1, 2, 'b'), (2, 1, 'c')");
  Run("select \"V\", \"B\", \"A\" from " + table + " order by \"A\", \"B\"");
  ASSERT_TRUE(Form->GridShown()) << Info();
  TUIRowModel& model = Form->Grid().Model();
  ASSERT_TRUE(model.CanModify()) << Form->StatusText();
  ASSERT_TRUE(model.SetFieldText(1, 1, "5"));
  ASSERT_TRUE(model.SetFieldText(1, 0, "moved"));
  Click("nbPost");
  EXPECT_FALSE(Form->InfoIsRed()) << Info();
  EXPECT_EQ(Committed("select \"A\", \"B\", \"V\" from " + table + " order by 1, 2"), "1|1|a\n1|5|moved\n2|1|c\n");
  Exec("drop table " + table);
}

TEST_F(SqlFormTest, PasteSetsTheSelectedFieldAndQuotedNamesKeepTheirStatementsWhole) {
  REQUIRE_STANDIN();
  THostileNames names(Connection());
  const std::string table = "\"SHARED\"." + THostileNames::Quoted(THostileNames::Table);
  Run("select * from " + table + " order by \"ID\"");
  ASSERT_TRUE(Form->GridShown()) << Info();
  TPanDBGrid& grid = Form->Grid();
  ASSERT_TRUE(grid.Model().CanModify()) << Form->StatusText();
  ASSERT_TRUE(Form->Action("actPasteGrid")->isEnabled());
  QGuiApplication::clipboard()->setText("pasted");
  grid.View()->setCurrentIndex(grid.Model().index(1, 1));
  Form->Action("actPasteGrid")->trigger();
  EXPECT_EQ(grid.FieldText(1, 1), "pasted");
  Click("nbPost");
  grid.SetCurrentRow(0);
  Click("nbDelete");
  Click("nbPost");
  EXPECT_FALSE(Form->InfoIsRed()) << Info();
  EXPECT_EQ(Committed("select * from " + table), "2|pasted\n");
  EXPECT_EQ(names.VictimRows(), "1\n2\n3\n");
}

TEST_F(SqlFormTest, AHeldEditOutlivesItsBlockAndPostKeepsTheMemoryBounded) {
  REQUIRE_STANDIN();
  Exec("insert into " + T + " select g, 'v' || g from generate_series(1, 2000) g");
  Run("select \"K\", \"V\" from " + T + " order by \"K\"");
  ASSERT_TRUE(Form->GridShown()) << Info();
  TPanDBGrid& grid = Form->Grid();
  TUIRowModel& model = grid.Model();
  model.SetMaxCachedBlocks(2);
  ASSERT_TRUE(model.SetFieldText(5, 1, "edited"));
  // Reading far on lets the edited row's block go; the edit stays.
  EXPECT_EQ(grid.FieldText(1800, 1), "v1801");
  EXPECT_EQ(grid.FieldText(1900, 1), "v1901");
  EXPECT_LE(model.CachedBlocks(), 2);
  EXPECT_EQ(grid.FieldText(5, 1), "edited");
  EXPECT_EQ(model.EditRow(), 5);
  EXPECT_EQ(Committed("select \"V\" from " + T + " where \"K\" = 6"), "v6\n");
  const int opens = model.Opens();
  Click("nbPost");
  EXPECT_EQ(Committed("select \"V\" from " + T + " where \"K\" = 6"), "edited\n");
  // The changed row's block was read anew from a new run, and only it.
  EXPECT_EQ(model.Opens(), opens + 1);
  EXPECT_EQ(model.CachedBlocks(), 1);
  EXPECT_EQ(grid.FieldText(5, 1), "edited");
  EXPECT_EQ(grid.FieldText(4, 1), "v5");
  EXPECT_EQ(model.rowCount(), 2000);
}

TEST(SqlForm, EditorCommandsWithoutADatabase) {
  TSqlForm form;
  std::vector<std::string> messages;
  TUIDialogs::Responder = [&](const TUIDialogs::TMessage& m) {
    messages.push_back(m.Text);
    return TUIDialogs::maOk;
  };
  form.SaveSql(); // an empty editor: no dialog, nothing saved
  EXPECT_TRUE(messages.empty());
  const std::string file = MakeTestDir("sqlform") + "/q 1.sql";
  form.SetSqlText("select 1;\nselect 'Größe'");
  form.SaveSqlFile(file);
  EXPECT_EQ(messages, std::vector<std::string>{"Sql File \"" + file + "\" Saved"});
  TSqlMruList recent;
  EXPECT_EQ(recent.GetItems().front(), file);
  form.Clear();
  EXPECT_EQ(form.Editor().Text(), "");
  form.LoadFile(file);
  EXPECT_EQ(form.Editor().Text(), "select 1;\nselect 'Größe'");
  form.Action("btnWrap")->setChecked(true);
  EXPECT_EQ(static_cast<QPlainTextEdit*>(form.Editor().Widget())->lineWrapMode(), QPlainTextEdit::WidgetWidth);
  EXPECT_FALSE(form.Action("actPause")->isEnabled());
  EXPECT_EQ(form.Action("actRunSql")->shortcuts().size(), 2);
  EXPECT_TRUE(form.InfoShown());
  EXPECT_FALSE(form.GridShown());
  TUIDialogs::Responder = nullptr;
}

TEST(SqlForm, TheTabPagerOwnsTheWindowOnceHandedOver) {
  RegisterSqlTools();
  ASSERT_TRUE(TShellSeams::NewSqlWindow);
  // The pager frees the window first (its tab closed), then the object goes.
  std::unique_ptr<TSqlWindow> closed = TShellSeams::NewSqlWindow();
  delete closed->Widget();
  closed.reset();
  // The main window ends: the objects go first, their windows after.
  std::unique_ptr<TSqlWindow> open = TShellSeams::NewSqlWindow();
  std::unique_ptr<QWidget> widget(open->Widget());
  EXPECT_EQ(widget->objectName(), "SqlForm");
  open.reset();
  widget.reset();
}

// Stop, or closing the window, while the server still runs a statement: the
// statement is cancelled on the server, the run returns while the server
// would still sleep, and the message panel shows the server's message. A
// close waits for the run and closes the window once it has returned.
TEST_F(SqlFormTest, StopAndCloseCancelTheStatementTheServerRuns) {
  constexpr auto sleepLength = std::chrono::seconds(60);
  struct Case {
    const char* name;
    std::string sql;
    bool close;
  } cases[] = {
      {"a query, Stop", "select 1 as \"N\" from pg_sleep(60)", false},
      {"a script's first statement, Stop",
       "update " + T + " set \"V\" = 'x' where \"K\" = (select 0 from pg_sleep(60));\nselect 2 as \"N\"",
       false},
      {"a query, closing the window", "select 1 as \"N\" from pg_sleep(60)", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Form->Widget()->show();
    TSleepWatch watch(Connection());
    bool stopped = false, stopEnabled = false, closeRefused = false;
    std::chrono::steady_clock::time_point slept;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
      if (stopped || !watch.Sleeping()) return;
      slept = std::chrono::steady_clock::now();
      stopped = true;
      stopEnabled = Form->Action("actPause")->isEnabled();
      if (c.close) {
        Form->Widget()->close();
        closeRefused = Form->Widget()->isVisible();
      } else {
        Form->Action("actPause")->trigger();
      }
    });
    poll.start(20);
    Run(c.sql);
    const auto returned = std::chrono::steady_clock::now();
    poll.stop();
    ASSERT_TRUE(stopped) << "the statement ended without sleeping: " << Info();
    EXPECT_TRUE(stopEnabled);
    // Returned while the server would still sleep, had the cancel not reached it.
    EXPECT_LT(returned - slept, sleepLength);
    EXPECT_FALSE(watch.Sleeping());
    EXPECT_NE(Info().find("canceling statement"), std::string::npos) << Info();
    EXPECT_TRUE(Form->InfoIsRed());
    EXPECT_FALSE(Form->Action("actPause")->isEnabled());
    if (c.close) {
      EXPECT_TRUE(closeRefused) << "closed under the run";
      QApplication::processEvents();
      EXPECT_FALSE(Form->Widget()->isVisible()) << "closed once the run returned";
    }
    // The connection serves the next run.
    Run("select 5 as \"N\"");
    EXPECT_EQ(Form->Grid().FieldText(0, 0), "5") << Info();
  }
}

// Stop while the record count runs and the grid, asked for its rows by the
// view meanwhile, waits for the block its read-ahead cannot fetch before the
// count has left the connection: the Stop ends the count and the rows'
// wait, the run returns within seconds (against the count's whole time),
// the window answers meanwhile, and no exception report opens: a stopped
// read is no fault. The window's next statement then runs.
TEST_F(SqlFormTest, StopDuringTheCountBesideRowsReadAheadEndsBoth) {
  using Clock = std::chrono::steady_clock;
  const std::string mark = "stopcount_" + std::to_string(getpid());
  // The count sleeps about 17 seconds; the first 300 rows come at once.
  const std::string sql = "select g as \"" + mark +
                          "\", pg_sleep(case when g > 300 then 0.01 else 0 end) from generate_series(1, 2000) g";
  TActiveStatements running;
  TReportsKept kept;
  std::vector<std::string>& reports = kept.Reports;
  Form->Widget()->show();
  bool asked = false, stopped = false;
  int ticks = 0, ticksAfterStop = 0;
  Clock::time_point stoppedAt;
  QTimer ping;
  QObject::connect(&ping, &QTimer::timeout, [&] {
    ++ticks;
    if (stopped) ++ticksAfterStop;
  });
  ping.start(50);
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (asked || running("%count(*) from (%" + mark + "%") == "0\n") return;
    asked = true;
    // Stop, once the grid waits for its rows.
    QTimer::singleShot(300, [&] {
      stopped = true;
      stoppedAt = Clock::now();
      Form->Action("actPause")->trigger();
    });
    // The view asks for more rows while the count runs: the grid reads
    // them here, and waits for its read-ahead.
    Form->Grid().Model().fetchMore(QModelIndex());
  });
  poll.start(20);
  Run(sql);
  const auto returned = Clock::now();
  poll.stop();
  ping.stop();
  ASSERT_TRUE(stopped) << "the count never ran beside the rows: " << Info();
  EXPECT_LT(returned - stoppedAt, std::chrono::seconds(10));
  // A stop that takes longer than a few of the ping's periods leaves the
  // window answering meanwhile; a quicker one may end between two pings.
  if (returned - stoppedAt > std::chrono::milliseconds(200)) {
    EXPECT_GT(ticksAfterStop, 0);
  }
  EXPECT_EQ(running("%" + mark + "%"), "0\n");
  EXPECT_EQ(reports, std::vector<std::string>());
  EXPECT_GT(ticks, 0);
  // The connection serves the window's next statement: the cancel left no
  // broken transaction behind.
  Run("select 1 as \"N\"");
  ASSERT_TRUE(Form->GridShown()) << Info();
  EXPECT_EQ(Form->Grid().FieldText(0, 0), "1");
}

// After the run, the grid reads rows its read-ahead has not fetched yet
// (Last, on a result whose later rows come slowly): the window answers while
// the grid waits, Stop Execute is enabled and ends the wait within seconds,
// or the window's close does (once the read has returned). The grid keeps
// the rows it read, the status line says the read was stopped, no exception
// report opens, and the window runs its next statement.
TEST_F(SqlFormTest, AGridReadAfterTheRunWaitsWithTheWindowAnsweringUntilStopped) {
  using Clock = std::chrono::steady_clock;
  const std::string mark = "gridread_" + std::to_string(getpid());
  // A script's last statement is shown without a count; its first 300 rows
  // come at once, then each block of 50 takes a second.
  const std::string sql = "values (1);\nselect g as \"" + mark +
                          "\", pg_sleep(case when g > 300 then 0.02 else 0 end) from generate_series(1, 2000) g";
  TReportsKept kept;
  std::vector<std::string>& reports = kept.Reports;
  for (const bool close : {false, true}) {
    SCOPED_TRACE(close ? "the window closed" : "Stop");
    Form->Widget()->show();
    Run(sql);
    ASSERT_TRUE(Form->GridShown()) << Info();
    ASSERT_FALSE(Form->Action("actPause")->isEnabled());
    // The window's timer runs while the grid waits, and Stop is enabled then.
    bool stopped = false;
    QTimer ping;
    QObject::connect(&ping, &QTimer::timeout, [&] {
      if (stopped || !Form->Action("actPause")->isEnabled()) return;
      stopped = true;
      if (close) Form->Widget()->close();
      else Form->Action("actPause")->trigger();
    });
    ping.start(20);
    const Clock::time_point at = Clock::now();
    Click("nbLast");
    const Clock::duration took = Clock::now() - at;
    ping.stop();
    ASSERT_TRUE(stopped) << "the grid's read never let the window answer";
    EXPECT_LT(took, std::chrono::seconds(10));
    EXPECT_FALSE(Form->Action("actPause")->isEnabled());
    const long rows = Form->Grid().Model().rowCount();
    EXPECT_GE(rows, 300);
    EXPECT_LT(rows, 2000);
    EXPECT_EQ(Form->Grid().FieldText(299, 0), "300");
    EXPECT_EQ(reports, std::vector<std::string>());
    if (!close) {
      // The window says the read was stopped short of the end.
      EXPECT_NE(Form->StatusText().find("Reading stopped after "), std::string::npos) << Form->StatusText();
    }
    if (close) {
      QApplication::processEvents();
      EXPECT_FALSE(Form->Widget()->isVisible()) << "closed once the read returned";
    }
    Run("select 1 as \"N\"");
    ASSERT_TRUE(Form->GridShown()) << Info();
    EXPECT_EQ(Form->Grid().FieldText(0, 0), "1");
  }
}

// A second window on the same connection (a second tab of the logon) runs a
// statement while the first one's read-ahead waits for a slow block: the
// second waits for the connection with the window answering and Stop
// Execute enabled, and Stop ends its wait within seconds, long before the
// block would have.
TEST_F(SqlFormTest, ASecondWindowsRunBesideAHeldFetchAheadCanBeStopped) {
  using Clock = std::chrono::steady_clock;
  Form->Widget()->show();
  TSleepWatch watch(Connection());
  // Shown without a count; the rows the grid shows first come at once, a
  // later block sleeps 30 seconds.
  Run("values (1);\nselect g as \"N\", (select 1 from pg_sleep(case when g = 360 then 30 else 0 end)) as \"S\" "
      "from generate_series(1, 400) g");
  ASSERT_TRUE(Form->GridShown()) << Info();
  for (const auto until = Clock::now() + std::chrono::seconds(10); !watch.Sleeping() && Clock::now() < until;)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_TRUE(watch.Sleeping()) << "the read-ahead never reached the slow block";
  TSqlForm second;
  second.SetDBObjectFactory(Factory.get());
  second.Widget()->show();
  bool stopped = false;
  QTimer ping;
  QObject::connect(&ping, &QTimer::timeout, [&] {
    if (stopped || !second.Action("actPause")->isEnabled()) return;
    stopped = true;
    second.Action("actPause")->trigger();
  });
  ping.start(20);
  second.SetSqlText("select 1 as \"N\"");
  const Clock::time_point at = Clock::now();
  second.actRunSqlExecute();
  const Clock::duration took = Clock::now() - at;
  ping.stop();
  ASSERT_TRUE(stopped) << "the window did not answer while its statement waited";
  EXPECT_LT(took, std::chrono::seconds(10));
  EXPECT_TRUE(watch.Sleeping()) << "the first window's block went on";
  EXPECT_FALSE(second.GridShown()) << second.Info().Text();
  EXPECT_TRUE(second.InfoIsRed()) << second.Info().Text();
  EXPECT_FALSE(second.Action("actPause")->isEnabled());
}

// A logoff while the window runs a statement, as the main window makes it
// (the session ends, then the windows are closed): the statement is cancelled
// and its call has left it before any handle is freed, the server runs
// nothing of it once the logoff has returned, and the message panel says the
// connection was closed, with the server's message.
TEST_F(SqlFormTest, LogoffDuringARunCancelsTheStatementBeforeItsHandlesGo) {
  Form->Widget()->show();
  TSleepWatch watch(Connection());
  OdbcCallWatch::TakeFaults();
  bool loggedOff = false, sleptAfter = true;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (loggedOff || !watch.Sleeping()) return;
    loggedOff = true;
    Factory->GetDBLogon()->Logoff();
    sleptAfter = watch.Sleeping();
    Form->Widget()->close();
  });
  poll.start(20);
  Run("select 1 as \"N\" from pg_sleep(60)");
  poll.stop();
  ASSERT_TRUE(loggedOff) << "the statement ended without sleeping: " << Info();
  EXPECT_FALSE(sleptAfter);
  EXPECT_EQ(OdbcCallWatch::TakeFaults(), std::vector<std::string>());
  EXPECT_NE(Info().find("The statement was cancelled: its connection was closed."), std::string::npos) << Info();
  EXPECT_NE(Info().find("canceling statement"), std::string::npos) << Info();
  EXPECT_EQ(Info().find("SQLExecute failed"), std::string::npos) << Info();
  EXPECT_TRUE(Form->InfoIsRed());
  QApplication::processEvents();
  EXPECT_FALSE(Form->Widget()->isVisible()) << "closed once the run returned";
  // Logged on again, for the test's own clean-up.
  Connection().Open();
}

// Run after a Stop gave up the statement the server no longer answered: the
// window knows at once that the connection serves nothing (the call given up
// still holds it in the driver), offers to connect again, and the statement
// runs on the new connection, within seconds of the Run whatever the server
// does.
TEST_F(SqlFormTest, RunAfterAStatementGivenUpOffersToConnectAgainAtOnce) {
  using Clock = std::chrono::steady_clock;
  constexpr auto bound = std::chrono::seconds(10);
  std::vector<std::string> asked;
  TUIDialogs::Responder = [&](const TUIDialogs::TMessage& m) {
    asked.push_back(m.Text);
    return TUIDialogs::maYes;
  };
  struct TRestore {
    ~TRestore() { TUIDialogs::Responder = nullptr; }
  } restore;
  Form->Widget()->show();
  TSleepWatch watch(Connection());
  std::unique_ptr<TProcessPause> silenced;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (silenced || !watch.Sleeping()) return;
    silenced = std::make_unique<TProcessPause>(watch.Backend());
    Form->Action("actPause")->trigger();
  });
  poll.start(20);
  Run("select 1 as \"N\" from pg_sleep(60)");
  poll.stop();
  ASSERT_TRUE(silenced) << "the statement ended without sleeping: " << Info();
  ASSERT_NE(Info().find("does not answer"), std::string::npos) << Info();
  // The server answers again after the bound at the latest, so that a Run
  // that waits for it ends.
  std::mutex lock;
  std::condition_variable changed;
  bool ran = false;
  std::thread resume([&] {
    std::unique_lock<std::mutex> hold(lock);
    changed.wait_for(hold, bound, [&] { return ran; });
    silenced->Resume();
  });
  const Clock::time_point at = Clock::now();
  Run("select 2 as \"N\"");
  const Clock::duration took = Clock::now() - at;
  {
    std::lock_guard<std::mutex> hold(lock);
    ran = true;
  }
  changed.notify_all();
  resume.join();
  EXPECT_LT(took, bound);
  EXPECT_EQ(asked, std::vector<std::string>{"The connection to the database was lost. Connect again?"});
  ASSERT_TRUE(Form->GridShown()) << Info();
  EXPECT_EQ(Form->Grid().FieldText(0, 0), "2") << Info();
  // The statement given up ends on the old connection, and its thread lets go of it.
  Committed("select count(pg_cancel_backend(" + watch.Backend() + "))");
  for (const auto until = Clock::now() + std::chrono::seconds(30); TOdbcCall::StuckCalls() > 0 && Clock::now() < until;)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(TOdbcCall::StuckCalls(), 0);
}

namespace {
// The one-table wizard walked to the end of its run and closed, the question
// about saving the session answered No.
void RunAndCloseTableWizard(const std::string& file) {
  std::unique_ptr<TVantrelSessionObjectFactory> product = TVantrelSessionObjectFactory::Create();
  ConvertSessionObjectFactory = product.get();
  const auto saved = TUIDialogs::Responder;
  TUIDialogs::Responder = [](const TUIDialogs::TMessage& m) { return m.Question ? TUIDialogs::maNo : TUIDialogs::maOk; };
  {
    std::unique_ptr<TConvertTypeOptions> options = TConvertTypeOptions::CreateFromConvertType("TableToExcel");
    std::unique_ptr<TObject> made = product->NewWizard(*options);
    auto& wizard = *TRttiUtil::Cast<TConvertWizard>(made.get());
    const auto control = [](TComponent& page, const char* name) { return UUIUtil::GetComponent(page, name); };
    TWizardDlg& source = *wizard.Pages().front();
    source.ShowPage();
    TRttiUtil::Cast<TUIComboBox>(control(source, "cbbSourceSchema"))->SetText("DB2INST1");
    TRttiUtil::Cast<TUIComboBox>(control(source, "cbbSourceTable"))->SetText("ORDERS");
    TRttiUtil::Cast<TUIButton>(control(source, "btnNext"))->Click();
    TRttiUtil::Cast<TUIFileNameEdit>(control(*wizard.DestPage(), "edtDataFile"))->SetText(file);
    TRttiUtil::Cast<TUIButton>(control(*wizard.DestPage(), "btnNext"))->Click();
    TRttiUtil::Cast<TUIButton>(control(*wizard.SummaryPage(), "btnNext"))->Click();
    EXPECT_TRUE(std::filesystem::exists(file));
    TRttiUtil::Cast<TUIButton>(control(*wizard.ConvertPage(), "btnClose"))->Click();
  }
  TUIDialogs::Responder = saved;
  ConvertSessionObjectFactory = nullptr;
}
} // namespace

// The SQL window shows a result while something else on its connection
// reconnects it (a wizard's run checks the logon first and opens the
// connection again when the check fails; the stand-in fails DB2's keep-alive
// statement), which closes the window's statement: when the window paints
// again, its grid still shows the rows it read under their column names.
TEST_F(SqlFormTest, AResultShownStaysWhenItsConnectionIsOpenedAgain) {
  REQUIRE_STANDIN();
  Exec("insert into " + T + " values (1, 'one'), (2, 'two')");
  const std::string dir = MakeTestDir("sql-form-reconnect");
  struct TCase {
    const char* Name;
    std::function<void()> Reconnect;
  };
  const std::vector<TCase> cases = {
      {"a wizard's run, closed after it", [&] { RunAndCloseTableWizard(dir + "/orders.xlsx"); }},
      {"the connection opened again", [&] {
         Factory->GetConnection()->Close();
         Factory->GetConnection()->Open();
       }},
  };
  Form->Widget()->resize(600, 400);
  Form->Widget()->show();
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Run("select \"K\", \"V\" from " + T + " order by \"K\"");
    ASSERT_TRUE(Form->GridShown()) << Info();
    QApplication::processEvents();
    c.Reconnect();
    EXPECT_NO_THROW(Form->Widget()->grab());
    EXPECT_NO_THROW(QApplication::processEvents());
    EXPECT_EQ(Form->Grid().FieldLabel(0), "K");
    EXPECT_EQ(Form->Grid().FieldLabel(1), "V");
    EXPECT_EQ(Form->Grid().RecordCount(), 2);
    EXPECT_EQ(Form->Grid().FieldText(1, 1), "two");
  }
  // The window runs its next statement on the connection opened again.
  Run("select \"V\" from " + T + " where \"K\" = 1");
  ASSERT_TRUE(Form->GridShown()) << Info();
  EXPECT_EQ(Form->Grid().FieldText(0, 0), "one");
}

// A connection the server ended answers the next statement with its loss,
// and that Run asks at once whether to connect again; answered No, the next
// Run asks again (once) and fails as before; answered Yes, the logon
// connects anew and the statement runs. A live connection asks nothing.
TEST_F(SqlFormTest, TheRunThatFindsTheConnectionLostOffersToConnectAgain) {
  std::vector<std::string> asked;
  TUIDialogs::TAnswer answer = TUIDialogs::maNo;
  TUIDialogs::Responder = [&](const TUIDialogs::TMessage& m) {
    asked.push_back(m.Text);
    return answer;
  };
  struct TRestore {
    ~TRestore() { TUIDialogs::Responder = nullptr; }
  } restore;
  Run("select 1 as \"X\"");
  ASSERT_TRUE(Form->GridShown()) << Info();
  const std::string pid = UStringUtil::Trim(Rows("select pg_backend_pid()"));
  EXPECT_EQ(Committed("select count(pg_terminate_backend(" + pid + "))"), "1\n");
  for (int i = 0; i < 500 && Committed("select count(*) from pg_stat_activity where pid = " + pid) != "0\n"; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  Run("select 2 as \"X\"");
  EXPECT_TRUE(Form->InfoIsRed()) << Info();
  ASSERT_EQ(asked.size(), 1u) << "the Run that found the loss did not offer to connect again";
  EXPECT_EQ(asked[0], "The connection to the database was lost. Connect again?");

  Run("select 3 as \"X\"");
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[1], "The connection to the database was lost. Connect again?");
  EXPECT_TRUE(Form->InfoIsRed()) << Info();

  answer = TUIDialogs::maYes;
  Run("select 4 as \"X\"");
  EXPECT_EQ(asked.size(), 3u);
  ASSERT_TRUE(Form->GridShown()) << Info();
  EXPECT_NE(UStringUtil::Trim(Rows("select pg_backend_pid()")), pid);
  Run("select 5 as \"X\"");
  EXPECT_EQ(asked.size(), 3u) << "a live connection asks nothing";
  EXPECT_TRUE(Form->GridShown()) << Info();
}

namespace {
// The navigator's Refresh when the query cannot run again (its table dropped
// meanwhile): the rows are gone, and the window says why in its own
// messages and status line rather than only in an exception report.
TEST_F(SqlFormTest, ARefreshThatCannotRunAgainSaysWhyTheRowsAreGone) {
  TReportsKept kept;
  Exec("insert into " + T + " values (1, 'a'), (2, 'b')");
  Form->Widget()->show();
  Run("select \"K\", \"V\" from " + T);
  ASSERT_TRUE(Form->GridShown()) << Info();
  ASSERT_EQ(Form->Grid().FieldText(1, 0), "2");
  Exec("drop table " + T);
  Click("nbRefresh");
  EXPECT_EQ(kept.Reports, std::vector<std::string>());
  EXPECT_TRUE(Form->InfoShown());
  EXPECT_TRUE(Form->InfoIsRed());
  EXPECT_NE(Info().find("The rows could not be read: "), std::string::npos) << Info();
  EXPECT_EQ(Form->StatusText().rfind("The rows could not be read: ", 0), 0u) << Form->StatusText();
  // The window runs its next statement.
  Run("select 1 as \"N\"");
  ASSERT_TRUE(Form->GridShown()) << Info();
  EXPECT_EQ(Form->Grid().FieldText(0, 0), "1");
}
} // namespace

namespace {
// The SQL window's waits on a server that stops answering (its process for
// the window's connection stopped, as a hung server or a proxy that keeps
// the link): for each road the window answers while it waits, Stop ends the
// wait within seconds (or the wait ends on its own), the window says what
// happened, no exception report opens, and once the server answers again a
// select works. Each road starts in a fresh window over a result of 100,000
// rows, read as far as the first screen (an edit's over 20 rows). The
// connection waits under the policy the main window installs at its logons:
// the user's way out is Stop Execute where the window offers it, else the
// Stop of the dialog that says the program waits for the server.
TEST_F(SqlFormTest, WithTheServerSilentEveryWaitAnswersAndStopEndsIt) {
  using Clock = std::chrono::steady_clock;
  constexpr auto bound = std::chrono::seconds(10);
  Exec("insert into " + T + " select g, 'v' || g from generate_series(1, 100000) g");
  TUIDialogs::Responder = [](const TUIDialogs::TMessage&) { return TUIDialogs::maYes; };
  UServerWaits::Install(Connection().Odbc());
  struct TRestore {
    TDBConnection& Connection;
    ~TRestore() {
      TUIDialogs::Responder = nullptr;
      Connection.Odbc().OnWait = nullptr;
      Connection.Odbc().OnStop = nullptr;
    }
  } restore{Connection()};
  struct TRoad {
    const char* Name;
    std::function<void()> Act;
    // What the window's status line or messages say afterwards (a part).
    const char* Says;
    // The rows' condition: an edit's result is read whole at once, so that
    // no read ahead is out when the change is written.
    const char* Where = "";
    // The Stop ends the wait at once: nothing waits on the server after it
    // (a call the server does not end is left to its thread).
    bool StopEndsAtOnce = false;
  };
  const std::vector<TRoad> roads = {
      {"Refresh", [this] { Click("nbRefresh"); }, "could not be read"},
      {"Last, then Stop", [this] { Click("nbLast"); }, "Reading stopped after ", "", true},
      {"a Run in the same tab", [this] { Form->actRunSqlExecute(); }, "does not answer"},
      {"a grid edit posted",
       [this] {
         Form->Grid().Model().SetFieldText(0, 1, "edited");
         Form->Grid().Post();
       },
       "does not answer", " where \"K\" <= 20"},
      {"a grid edit whose row another session deleted",
       [this] {
         ExecOther("delete from " + T + " where \"K\" = 2");
         Form->Grid().Model().SetFieldText(1, 1, "edited");
         Form->Grid().Post();
       },
       "does not answer", " where \"K\" <= 20"},
  };
  for (const TRoad& road : roads) {
    SCOPED_TRACE(road.Name);
    TReportsKept kept;
    OdbcCallWatch::TakeFaults();
    Form = std::make_unique<TSqlForm>();
    Form->SetDBObjectFactory(Factory.get());
    Form->Widget()->show();
    Run("select \"K\", \"V\" from " + T + road.Where + " order by \"K\"");
    ASSERT_TRUE(Form->GridShown()) << Info();
    TSleepWatch watch(Connection());
    TProcessPause silenced(watch.Backend());
    ASSERT_TRUE(silenced.Stopped());
    // The window's timer: how often it ran during the road's wait, and the
    // user's Stop a second into it, once Stop is offered.
    int ticks = 0;
    bool stopped = false;
    const Clock::time_point start = Clock::now();
    Clock::time_point last = start;
    Clock::duration longest{};
    // The connection's waits the window made once the user had stopped.
    int waitsAfterStop = 0;
    const std::function<void()> policyWait = Connection().Odbc().OnWait;
    Connection().Odbc().OnWait = [&] {
      if (stopped) ++waitsAfterStop;
      if (policyWait) policyWait();
    };
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
      ++ticks;
      const Clock::time_point now = Clock::now();
      longest = std::max(longest, now - last);
      last = now;
      if (stopped || now - start <= std::chrono::seconds(1)) return;
      if (Form->Action("actPause")->isEnabled()) {
        stopped = true;
        Form->Action("actPause")->trigger();
      } else if (QWidget* dialog = QApplication::activeModalWidget();
                 dialog && dialog->objectName() == UServerWaits::DialogName) {
        if (auto* stop = dialog->findChild<QPushButton*>()) {
          stopped = true;
          stop->click();
        }
      }
    });
    // A wait that neither answers nor Stop reaches fails the road rather
    // than holding the whole run: the server goes on after the bound.
    std::mutex lock;
    std::condition_variable changed;
    bool done = false;
    std::thread keeper([&] {
      std::unique_lock<std::mutex> hold(lock);
      if (!changed.wait_for(hold, bound + std::chrono::seconds(5), [&] { return done; })) silenced.Resume();
    });
    timer.start(20);
    road.Act();
    // A read the view asked for runs from the event loop.
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    const Clock::duration took = Clock::now() - start;
    timer.stop();
    Connection().Odbc().OnWait = policyWait;
    longest = std::max(longest, Clock::now() - last);
    if (road.StopEndsAtOnce) {
      EXPECT_TRUE(stopped);
      EXPECT_EQ(waitsAfterStop, 0) << "the window waited on the server after the Stop";
      // The call the server holds is left to its thread, not ended under it.
      EXPECT_GT(TOdbcCall::StuckCalls(), 0);
    }
    {
      std::lock_guard<std::mutex> hold(lock);
      done = true;
    }
    changed.notify_all();
    keeper.join();
    silenced.Resume();
    EXPECT_GT(ticks, 0) << "the window never answered during the wait";
    EXPECT_LT(longest, bound) << "the window did not answer for a while";
    EXPECT_LT(took, bound + std::chrono::seconds(5));
    const std::string said = Form->StatusText() + "\n" + Info();
    EXPECT_NE(said.find(road.Says), std::string::npos) << said;
    EXPECT_EQ(kept.Reports, std::vector<std::string>());
    // The server answers again: a select works (on a new connection when the
    // window gave the old one up, as the window offers).
    Run("select 1 as \"N\"");
    ASSERT_TRUE(Form->GridShown()) << Info();
    EXPECT_EQ(Form->Grid().FieldText(0, 0), "1");
    std::printf("[  ROAD    ] %s: %.1f s, longest silence %.2f s\n", road.Name,
                std::chrono::duration<double>(took).count(), std::chrono::duration<double>(longest).count());
    // The statement given up ends on the old connection.
    Form.reset();
    if (!Connection().Connected()) Connection().Open();
    // Whatever was given up was freed only once the driver had returned.
    EXPECT_EQ(OdbcCallWatch::TakeFaults(), std::vector<std::string>());
  }
}
} // namespace
