// Each of the four wizards walked as a user walks it, against the DB2
// stand-in, into XLSX and XLS files that outside readers then check.
#include <gtest/gtest.h>

#include <filesystem>
#include <chrono>
#include <atomic>
#include <thread>
#include <map>
#include <optional>
#include <sstream>

#include <unistd.h>

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <functional>

#include "DBTestSupport.h"
#include "QtTestApp.h"
#include "UConvertDlg.h"
#include "UConvertExecuteUIPackage.h"
#include "UConvertSession.h"
#include "UConvertSessionExecuteController.h"
#include "UConvertSessionExecutor.h"
#include "UDestOptions.h"
#include "ULog.h"
#include "UMemoryLogAppender.h"
#include "UExcelExportOptions.h"
#include "UOutputer.h"
#include "UQuerySourceOptions.h"
#include "UConvertTypeOptions.h"
#include "UConvertWizard.h"
#include "UFileUtil.h"
#include "USessionManager.h"
#include "USummaryDlg.h"
#include "UIControls.h"
#include "UIDialogs.h"
#include "UIEvents.h"
#include "UIGrids.h"
#include "URttiUtil.h"
#include "UUIUtil.h"
#include "UVantrelSessionObjectFactory.h"

STROVIX_QT_TEST_APP;

namespace {
// A workbook as Python's readers see it: sheet names, and each sheet's rows of "kind:value" texts.
struct TBook {
  std::vector<std::string> Sheets;
  std::map<std::string, std::vector<std::vector<std::string>>> Rows;
  std::string Errors;
};

// The text as one single-quoted shell word.
std::string ShellQuoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

TBook ReadBook(const std::string& file) {
  TBook book;
  std::istringstream in(CommandOutput("/usr/bin/python3 -W ignore '" BOOK_DUMP "' " + ShellQuoted(file) + " 2>&1"));
  std::string line;
  while (std::getline(in, line)) {
    std::vector<std::string> f;
    std::size_t start = 0;
    for (std::size_t bar; (bar = line.find('|', start)) != std::string::npos; start = bar + 1)
      f.push_back(line.substr(start, bar - start));
    f.push_back(line.substr(start));
    if (f[0] == "sheets") book.Sheets.assign(f.begin() + 1, f.end());
    else if (f[0] == "cell" && f.size() == 5) {
      auto& rows = book.Rows[f[1]];
      const std::size_t r = std::stoul(f[2]), c = std::stoul(f[3]);
      if (rows.size() <= r) rows.resize(r + 1);
      if (rows[r].size() <= c) rows[r].resize(c + 1);
      rows[r][c] = f[4];
    } else if (f[0] != "names" && f[0] != "parts") book.Errors += line + "\n";
  }
  return book;
}

using TRows = std::vector<std::vector<std::string>>;
const TRows OrdersRows = {{"s:ORDER_NO", "s:CUSTOMER", "s:ITEM", "s:CODE", "s:QTY"},
                          {"n:1", "s:ACME", "s:bolts", "s:C0001   ", "n:10"},
                          {"n:2", "s:ACME", "s:nuts", "s:C0002   ", "n:20"},
                          {"n:3", "s:Globex", "s:bolts", "s:C0003   "}};
const TRows ONeilRows = {{"s:K", "s:V"}, {"n:1", "s:a"}, {"n:2", "s:b"}};

class WizardEndToEnd : public DB2Test {
protected:
  void SetUp() override {
    DB2Test::SetUp();
    if (HasFatalFailure() || IsSkipped()) return;
    REQUIRE_TOOL("/usr/bin/python3 -c 'import xlrd, openpyxl'", "Python's xlrd and openpyxl");
    Product = TVantrelSessionObjectFactory::Create();
    ConvertSessionObjectFactory = Product.get();
    TUIDialogs::Responder = [this](const TUIDialogs::TMessage& m) {
      Messages.push_back(m.Text);
      return m.Question ? TUIDialogs::maYes : TUIDialogs::maOk;
    };
    Dir = MakeTestDir("wizard-end-to-end");
  }
  void TearDown() override {
    Wizard.reset();
    TUIDialogs::Responder = nullptr;
    ConvertSessionObjectFactory = nullptr;
    Product.reset();
    DB2Test::TearDown();
  }

  TConvertWizard& Open(const std::string& convertType) {
    Options = TConvertTypeOptions::CreateFromConvertType(convertType);
    std::unique_ptr<TObject> w = Product->NewWizard(*Options);
    Wizard.reset(TRttiUtil::Cast<TConvertWizard>(w.release()));
    Wizard->Pages().front()->ShowPage();
    return *Wizard;
  }
  template <typename T>
  static T& Control(TComponent& page, const std::string& name) {
    return *TRttiUtil::Cast<T>(UUIUtil::GetComponent(page, name));
  }
  void Next(TWizardDlg& page) {
    ASSERT_TRUE(page.IsShown()) << page.Name << (Messages.empty() ? "" : ": " + Messages.back());
    Control<TUIButton>(page, "btnNext").Click();
  }
  // The table list of the many-tables page with only these tables marked.
  static void MarkTables(TWizardDlg& page, const std::vector<std::string>& tables) {
    auto& grid = Control<TUITypedGrid>(page, "grdTableList");
    for (int r = 0; r < grid.RowCount(); ++r)
      grid.SetChecked(0, r, std::find(tables.begin(), tables.end(), grid.Cell(1, r)) != tables.end());
  }
  // The many-tables wizard with these tables marked, on its destination page
  // set to one workbook of the file type (the caller checks HasFatalFailure).
  TWizardDlg& OneWorkbookPage(const std::vector<std::string>& tables, const std::string& fileType) {
    TConvertWizard& wizard = Open("TableSetToExcelSet");
    MarkTables(*wizard.Pages().front(), tables);
    Next(*wizard.Pages().front());
    TWizardDlg& page = *wizard.DestPage();
    Control<TUIRadioGroup>(page, "rgStoreType").SetItemIndex(1);
    auto& type = Control<TUIRadioGroup>(page, "rgFileType");
    for (int i = 0; i < type.Count(); ++i)
      if (type.ItemText(i) == fileType) type.SetItemIndex(i);
    return page;
  }
  // Next on the destination page, then on the summary page: the export runs.
  void RunFromDestination() {
    Next(*Wizard->DestPage());
    if (HasFatalFailure()) return;
    if (auto* n = dynamic_cast<TNToNWizard*>(Wizard.get())) {
      Next(*n->ItemMapPage());
      if (HasFatalFailure()) return;
    }
    Next(*Wizard->SummaryPage());
    EXPECT_FALSE(Wizard->Running());
  }

  // Like tables of the schema into the sheet "All" of a workbook of this
  // extension, run; gives the session file name for it.
  std::string LikeTablesRun(const std::string& ext, const std::string& schema, const std::vector<std::string>& tables) {
    TConvertWizard& w = Open("TableSetToExcel");
    TWizardDlg& source = *w.Pages().front();
    Control<TUIComboBox>(source, "cbbSourceSchema").SetText(schema);
    MarkTables(source, tables);
    Next(source);
    if (HasFatalFailure()) return "";
    Control<TUIFileNameEdit>(*w.DestPage(), "edtDataFile").SetText(Dir + "/similar." + ext);
    Control<TUIComboBox>(*w.DestPage(), "cbbSheetName").SetText("All");
    RunFromDestination();
    return Dir + "/similar-" + ext + ".uls";
  }

  std::unique_ptr<TVantrelSessionObjectFactory> Product;
  std::unique_ptr<TConvertTypeOptions> Options;
  std::unique_ptr<TConvertWizard> Wizard;
  std::vector<std::string> Messages;
  std::string Dir;
};
} // namespace

TEST_F(WizardEndToEnd, OneTableAndOneQueryIntoEachFormat) {
  for (const char* ext : {"xlsx", "xls"}) {
    SCOPED_TRACE(ext);
    TConvertWizard& w = Open("TableToExcel");
    TWizardDlg& source = *w.Pages().front();
    Control<TUIComboBox>(source, "cbbSourceSchema").SetText("DB2INST1");
    Control<TUIComboBox>(source, "cbbSourceTable").SetText("ORDERS");
    Next(source);
    ASSERT_FALSE(HasFatalFailure());
    // The page proposed a workbook named after the table, with the table's sheet.
    auto& file = Control<TUIFileNameEdit>(*w.DestPage(), "edtDataFile");
    EXPECT_EQ(UFileUtil::ExtractFileName(file.Text()), "orders.xls");
    EXPECT_EQ(Control<TUIComboBox>(*w.DestPage(), "cbbSheetName").Text(), "ORDERS");
    const std::string table = Dir + "/table." + ext;
    file.SetText(table);
    RunFromDestination();
    TBook book = ReadBook(table);
    EXPECT_EQ(book.Errors, "");
    EXPECT_EQ(book.Sheets, std::vector<std::string>{"ORDERS"});
    EXPECT_EQ(book.Rows["ORDERS"], OrdersRows);

    TConvertWizard& q = Open("QueryToExcel");
    TWizardDlg& query = *q.Pages().front();
    Control<TUISqlEditor>(query, "edtSql").SetText("select \"K\", \"V\" from \"DB2INST1\".\"O'NEIL\" order by 1");
    // "Show Data" tells the rest of the wizard about the query: its columns and the sheet "Data".
    Control<TUIButton>(query, "btnGetFields").Click();
    Next(query);
    ASSERT_FALSE(HasFatalFailure());
    const std::string queried = Dir + "/query." + ext;
    Control<TUIFileNameEdit>(*q.DestPage(), "edtDataFile").SetText(queried);
    RunFromDestination();
    book = ReadBook(queried);
    EXPECT_EQ(book.Errors, "");
    EXPECT_EQ(book.Sheets, std::vector<std::string>{"Data"});
    EXPECT_EQ(book.Rows["Data"], ONeilRows);
  }
  EXPECT_TRUE(Messages.empty()) << Messages.front();
}

TEST_F(WizardEndToEnd, LikeTablesIntoOneSheetOfEachFormat) {
  for (const char* ext : {"xlsx", "xls"}) {
    SCOPED_TRACE(ext);
    LikeTablesRun(ext, "DB2INST1", {"ORDERS"});
    ASSERT_FALSE(HasFatalFailure());
    const std::string file = Dir + "/similar." + std::string(ext);
    TBook book = ReadBook(file);
    EXPECT_EQ(book.Errors, "");
    EXPECT_EQ(book.Sheets, std::vector<std::string>{"All"});
    EXPECT_EQ(book.Rows["All"], OrdersRows);
  }
}

TEST_F(WizardEndToEnd, ManyTablesIntoAFolderAndIntoOneWorkbook) {
  struct TCase {
    const char* FileType;
    const char* Ext;
  };
  for (const TCase& c : {TCase{"Xlsx (Excel 2007)", "xlsx"}, TCase{"Xls (Excel)", "xls"}}) {
    SCOPED_TRACE(c.Ext);
    // A workbook per table in a folder.
    TConvertWizard& w = Open("TableSetToExcelSet");
    TWizardDlg& source = *w.Pages().front();
    MarkTables(source, {"ORDERS", "O'NEIL"});
    Next(source);
    ASSERT_FALSE(HasFatalFailure());
    TWizardDlg& dest = *w.DestPage();
    const std::string folder = MakeTestDir(std::string("folder-") + c.Ext);
    auto& fileType = Control<TUIRadioGroup>(dest, "rgFileType");
    for (int i = 0; i < fileType.Count(); ++i)
      if (fileType.ItemText(i) == c.FileType) fileType.SetItemIndex(i);
    Control<TUIFolderEdit>(dest, "edtDataFolder").SetText(folder);
    RunFromDestination();
    std::vector<std::string> files;
    for (const auto& e : std::filesystem::directory_iterator(folder)) files.push_back(e.path().filename().string());
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{std::string("O'NEIL.") + c.Ext, std::string("ORDERS.") + c.Ext}));
    EXPECT_EQ(ReadBook(folder + "/ORDERS." + c.Ext).Rows["ORDERS"], OrdersRows);
    EXPECT_EQ(ReadBook(folder + "/O'NEIL." + c.Ext).Rows["O'NEIL"], ONeilRows);

    // A sheet per table in one workbook.
    TWizardDlg& page = OneWorkbookPage({"ORDERS", "O'NEIL"}, c.FileType);
    ASSERT_FALSE(HasFatalFailure());
    const std::string workbook = Dir + "/all." + c.Ext;
    Control<TUIFileNameEdit>(page, "edtDataFile").SetText(workbook);
    RunFromDestination();
    TBook book = ReadBook(workbook);
    EXPECT_EQ(book.Errors, "");
    std::vector<std::string> sheets = book.Sheets;
    std::sort(sheets.begin(), sheets.end());
    EXPECT_EQ(sheets, (std::vector<std::string>{"O'NEIL", "ORDERS"}));
    EXPECT_EQ(book.Rows["ORDERS"], OrdersRows);
    EXPECT_EQ(book.Rows["O'NEIL"], ONeilRows);
  }
  EXPECT_TRUE(Messages.empty()) << Messages.front();
}

// Many tables into a workbook that exists and takes seconds to read: the
// window answers while it is read, a Stop pressed then ends the run at once,
// and the workbook is left as the run found it, which the run says. Nothing
// was replaced, so nothing was backed up: the backup an earlier run left
// stays as it was.
TEST_F(WizardEndToEnd, StopWhileTheWorkbookToAddToIsReadEndsTheRunAndLeavesTheWorkbook) {
  const std::string file = Dir + "/big.xlsx";
  // Some 800,000 cells: seconds to read, where the Stop takes milliseconds.
  ASSERT_EQ(CommandOutput("/usr/bin/python3 '" MAKE_BIG_BOOK "' " + ShellQuoted(file) + " 200000 2>&1"), "");
  const std::string before = ReadWholeFile(file);
  UFileUtil::SaveStringToFile("the workbook before the last run", file + ".bak");
  const std::string older = ReadWholeFile(file + ".bak");
  TWizardDlg& page = OneWorkbookPage({"ORDERS", "O'NEIL"}, "Xlsx (Excel 2007)");
  ASSERT_FALSE(HasFatalFailure());
  Control<TUIFileNameEdit>(page, "edtDataFile").SetText(file);
  // Stop is pressed at the window's first event once the run reads the workbook.
  TMemoryLogAppender log;
  TLog::Global().AddAppender(&log);
  using Clock = std::chrono::steady_clock;
  std::optional<Clock::time_point> pressed;
  QTimer timer;
  timer.setInterval(20);
  QObject::connect(&timer, &QTimer::timeout, [&] {
    if (pressed || log.GetText().find("DataWriter.BeforeWork") == std::string::npos) return;
    pressed = Clock::now();
    Control<TUIButton>(*Wizard->ConvertPage(), "btnStop").Click();
  });
  timer.start();
  RunFromDestination();
  const Clock::time_point ended = Clock::now();
  timer.stop();
  TLog::Global().RemoveAppender(&log);
  ASSERT_TRUE(pressed);
  EXPECT_LT(ended - *pressed, std::chrono::seconds(3)) << "the Stop waited for the whole read";
  EXPECT_TRUE(ReadWholeFile(file) == before) << "the workbook changed";
  EXPECT_EQ(ReadWholeFile(file + ".bak"), older);
  const std::vector<std::string> lines = Control<TUIMemo>(*Wizard->ConvertPage(), "memOutput").Lines();
  std::string all;
  for (const std::string& l : lines) all += l + "\n";
  EXPECT_NE(all.find("Stopped: nothing was written to \"" + file + "\", which is left as it was."), std::string::npos)
      << all;
  EXPECT_EQ(all.find(" holds the "), std::string::npos) << all;
  EXPECT_TRUE(Messages.empty()) << Messages.front();
}

// A query typed and taken on with Next alone: Next takes its columns as "Show
// Data" does, so the target page has its column map and the sheet "Data"; a
// file name the user typed stays through Back, "Show Data" and a changed query.
TEST_F(WizardEndToEnd, NextTakesATypedQuerysColumnsAndKeepsATypedFileName) {
  TConvertWizard& q = Open("QueryToExcel");
  TWizardDlg& query = *q.Pages().front();
  TWizardDlg& dest = *q.DestPage();
  auto& sql = Control<TUISqlEditor>(query, "edtSql");
  auto& file = Control<TUIFileNameEdit>(dest, "edtDataFile");
  const auto columns = [&] {
    auto& grid = Control<TUITypedGrid>(dest, "grdFields");
    std::vector<std::string> c;
    for (int r = 0; r < grid.RowCount(); ++r) c.push_back((grid.Checked(0, r) ? "+" : "-") + grid.Cell(1, r));
    return c;
  };
  // A query the server refuses: Next says why each time and stays.
  std::vector<std::string> errors;
  TUIEvents::ExceptionHandler = [&errors](const std::string& m) { errors.push_back(m); };
  struct TUnset {
    ~TUnset() { TUIEvents::ExceptionHandler = nullptr; }
  } unset;
  sql.SetText("select \"NO_SUCH\" from \"DB2INST1\".\"O'NEIL\"");
  for (int attempt = 0; attempt < 2; ++attempt) {
    Next(query);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_FALSE(dest.IsShown());
    ASSERT_EQ(errors.size(), static_cast<std::size_t>(attempt + 1));
    EXPECT_NE(errors.back().find("NO_SUCH"), std::string::npos) << errors.back();
  }
  sql.SetText("select \"K\", \"V\" from \"DB2INST1\".\"O'NEIL\" order by 1");
  Next(query);
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(dest.IsShown());
  EXPECT_EQ(columns(), (std::vector<std::string>{"+K", "+V"}));
  EXPECT_EQ(Control<TUIComboBox>(dest, "cbbSheetName").Text(), "Data");
  EXPECT_EQ(UFileUtil::ExtractFileName(file.Text()), "data.xls");

  const std::string typed = Dir + "/typed.xlsx";
  file.SetText(typed);
  Control<TUIButton>(dest, "btnBack").Click();
  Control<TUIButton>(query, "btnGetFields").Click();
  Next(query);
  EXPECT_EQ(file.Text(), typed);
  // A changed query, taken on with Next alone again.
  Control<TUIButton>(dest, "btnBack").Click();
  sql.SetText("select \"V\" from \"DB2INST1\".\"O'NEIL\" order by 1");
  Next(query);
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_EQ(columns(), (std::vector<std::string>{"+V"}));
  EXPECT_EQ(file.Text(), typed);
  RunFromDestination();
  TBook book = ReadBook(typed);
  EXPECT_EQ(book.Errors, "");
  EXPECT_EQ(book.Rows["Data"], (TRows{{"s:V"}, {"s:a"}, {"s:b"}}));
  EXPECT_TRUE(Messages.empty()) << Messages.front();
}

// A workbook name typed without an extension: the chosen file type (the
// one-workbook page's default where there is no choice) gives it its
// extension before the summary shows it, and the file is of that type.
TEST_F(WizardEndToEnd, ANameWithoutExtensionGetsTheChosenTypesBeforeTheSummary) {
  auto summaryText = [this] {
    return Control<TUIMemo>(*Wizard->SummaryPage(), "memSummary").Text();
  };
  TWizardDlg& dest = OneWorkbookPage({"ORDERS", "O'NEIL"}, "Xlsx (Excel 2007)");
  ASSERT_FALSE(HasFatalFailure());
  TConvertWizard& many = *Wizard;
  Control<TUIFileNameEdit>(dest, "edtDataFile").SetText(Dir + "/bare");
  Next(dest);
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_EQ(Control<TUIFileNameEdit>(dest, "edtDataFile").Text(), Dir + "/bare.xlsx");
  Next(*static_cast<TNToNWizard&>(many).ItemMapPage());
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_NE(summaryText().find(Dir + "/bare.xlsx"), std::string::npos) << summaryText();
  Next(*many.SummaryPage());
  EXPECT_FALSE(UFileUtil::FileExists(Dir + "/bare"));
  // An XLSX package (a ZIP archive), not a compound file under another name.
  EXPECT_EQ(ReadWholeFile(Dir + "/bare.xlsx").substr(0, 4), std::string("PK\x03\x04"));
  TBook all = ReadBook(Dir + "/bare.xlsx");
  EXPECT_EQ(all.Errors, "");
  EXPECT_EQ(all.Rows["ORDERS"], OrdersRows);
  EXPECT_EQ(all.Rows["O'NEIL"], ONeilRows);

  TConvertWizard& q = Open("QueryToExcel");
  TWizardDlg& query = *q.Pages().front();
  Control<TUISqlEditor>(query, "edtSql").SetText("select \"K\", \"V\" from \"DB2INST1\".\"O'NEIL\" order by 1");
  Control<TUIButton>(query, "btnGetFields").Click();
  Next(query);
  ASSERT_FALSE(HasFatalFailure());
  Control<TUIFileNameEdit>(*q.DestPage(), "edtDataFile").SetText(Dir + "/asked");
  Next(*q.DestPage());
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_NE(summaryText().find(Dir + "/asked.xls"), std::string::npos) << summaryText();
  Next(*q.SummaryPage());
  EXPECT_FALSE(UFileUtil::FileExists(Dir + "/asked"));
  TBook book = ReadBook(Dir + "/asked.xls");
  EXPECT_EQ(book.Errors, "");
  EXPECT_EQ(book.Rows["Data"], ONeilRows);
  EXPECT_TRUE(Messages.empty()) << Messages.front();
}

namespace {
// The items' results of a run, as the per-item result list gets them.
class TResults : public TBatchOutputer {
public:
  void LocateItem(const std::string&) override {}
  void SetItemResult(TItemResult result) override { Results.push_back(result); }
  void SetItemRecords(int) override {}
  void SetItemDestName(const std::string&) override {}
  void ResetBatch() override { Results.clear(); }
  void SetBatchItemCount(int) override {}
  void SetBatchTotal(int) override {}
  void ShowBatchNotice(const std::string&) override {}
  std::vector<TItemResult> Results;
};

// The run page with its controller, running a session; the items' results noted.
struct TRunPage {
  explicit TRunPage(TConvertSession& session) {
    Page.Bind(Run);
    Controller.Init(&Page);
    Controller.SetSession(&session);
    Controller.Executor().SetBatchOutputer(&Results);
  }
  ~TRunPage() { Controller.Executor().SetBatchOutputer(nullptr); }
  void Execute() {
    Run.BeginRun();
    Controller.Execute();
    Run.EndRun();
  }
  TOutputDlg Run{nullptr};
  TConvertExecuteUIPackage Page;
  TConvertSessionExecuteController Controller;
  TResults Results;
};
} // namespace

// Stop on the run page while the server runs a statement of a query export
// (the query that configures the item, or the count around it): the server
// ends the statement, the run ends at once with the item "Partly", and no
// workbook is written.
TEST_F(WizardEndToEnd, StopOnTheRunPageCancelsTheStatementTheServerRuns) {
  struct TCase {
    const char* Name;
    std::string Sql;
  };
  // The pattern is split so that the statement's own text does not match it.
  const std::string mark = "strovix_run_page_stop_" + std::to_string(getpid());
  const std::vector<TCase> cases = {
      {"the query", "select 1 as \"X\" from pg_sleep(60) where '" + mark + "' <> ''"},
      // Rows past the first block, which a count statement counts.
      {"its count", "select g as \"X\" from generate_series(1, 1000) g, pg_sleep(case when current_query() like '%' || "
                    "'count(*) from' || ' (%' then 60 else 0 end) where '" + mark + "' <> ''"},
  };
  // The server's sessions, watched from a connection of the test's own; a
  // sleep a failed test leaves behind is ended.
  TDBConnection watcher;
  SetStandinFields(watcher);
  watcher.Open();
  const std::string sleeping = "from pg_stat_activity where pid <> pg_backend_pid() and wait_event = 'PgSleep' "
                               "and query like '%" + mark + "%'";
  const auto asleep = [&] { return QueryRows(&watcher, "select count(*) " + sleeping) != "0\n"; };
  struct TEndSleeps {
    std::function<void()> End;
    ~TEndSleeps() { End(); }
  } endSleeps{[&] { QueryRows(&watcher, "select count(pg_cancel_backend(pid)) " + sleeping); }};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    std::unique_ptr<TConvertSession> session =
        Product->NewSession(TConvertTypeOptions::CreateFromConvertType("QueryToExcel"));
    dynamic_cast<TQuerySourceOptions&>(session->SourceSetOptions().SourceOptions()).SqlOptions->Sql = c.Sql;
    const std::string file = Dir + "/stopped.xlsx";
    dynamic_cast<TFileDestOptions&>(session->DestSetOptions().DestOptions()).DestFileOptions().DestFile = file;
    session->MiscOptions().LogFile = Dir + "/stopped.log";
    TRunPage runPage(*session);
    TOutputDlg& run = runPage.Run;
    TConvertSessionExecuteController& controller = runPage.Controller;
    run.OnStop = TNotifyEvent{[&controller](TObject*) { controller.Stop(); }, nullptr};
    // The user presses Stop once the server sleeps in the statement.
    bool pressed = false;
    QTimer timer;
    timer.setInterval(20);
    QObject::connect(&timer, &QTimer::timeout, [&] {
      if (pressed || !asleep()) return;
      pressed = true;
      Control<TUIButton>(run, "btnStop").Click();
    });
    timer.start();
    runPage.Execute();
    timer.stop();
    EXPECT_TRUE(pressed) << "the statement never slept";
    EXPECT_FALSE(asleep());
    EXPECT_EQ(runPage.Results.Results, std::vector<TItemResult>{TItemResult::Partly});
    const std::vector<std::string> lines = Control<TUIMemo>(run, "memOutput").Lines();
    std::string all;
    for (const std::string& l : lines) all += l + "\n";
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Stopped"), lines.end()) << all;
    EXPECT_EQ(std::find(lines.begin(), lines.end(), "Convert Failed"), lines.end()) << all;
    EXPECT_EQ(lines.back(), "End Convert") << all;
    EXPECT_FALSE(std::filesystem::exists(file));
  }
}

// The server ends the run's connection while the rows of a query export
// are read (a server restart, an administrator): the run page says why the
// item failed, which is enough, since a server going away is no fault of the
// program: nothing is logged as an error, so no error report opens. The
// workbook the run would have replaced is left as it was, with no backup of
// it beside it.
TEST_F(WizardEndToEnd, AConnectionLostDuringARunIsNoFaultAndLeavesTheFileAsItWas) {
  // Row 300 waits for a lock the test holds: past the rows that configured
  // the item, and not in the count. The rows are fetched by statements that
  // do not name the query: the lock tells the run's session.
  const std::string key = std::to_string(getpid());
  const std::string sql = "select g as \"X\" from generate_series(1, 1000) g, pg_advisory_lock_shared(case when g = 300 "
                          "and current_query() not like '%' || 'count(*) from' || ' (%' then " + key + " else -1 end)";
  TDBConnection watcher;
  SetStandinFields(watcher);
  watcher.Open();
  QueryRows(&watcher, "select 1 from pg_advisory_lock(" + key + ")");
  const std::string waiting = "from pg_locks where locktype = 'advisory' and objid = " + key + " and not granted";
  const auto blocked = [&] { return QueryRows(&watcher, "select count(*) " + waiting) != "0\n"; };
  struct TEndWaits {
    std::function<void()> End;
    ~TEndWaits() { End(); }
  } endWaits{[&] { QueryRows(&watcher, "select count(pg_terminate_backend(pid)) " + waiting); }};
  std::unique_ptr<TConvertSession> session =
      Product->NewSession(TConvertTypeOptions::CreateFromConvertType("QueryToExcel"));
  dynamic_cast<TQuerySourceOptions&>(session->SourceSetOptions().SourceOptions()).SqlOptions->Sql = sql;
  const std::string file = Dir + "/lost.xlsx";
  auto& dest = dynamic_cast<TFileDestOptions&>(session->DestSetOptions().DestOptions());
  dest.DestFileOptions().DestFile = file;
  dynamic_cast<TExcelExportOptions&>(dest.ExportOptions()).ReplaceExistFile = true;
  session->MiscOptions().LogFile = Dir + "/lost.log";
  UFileUtil::SaveStringToFile("the previous workbook", file);
  const std::string previous = ReadWholeFile(file);
  std::filesystem::remove(file + ".bak");
  TMemoryLogAppender errors;
  errors.SetErrorLevel();
  TLog::Global().AddAppender(&errors);
  TRunPage runPage(*session);
  // The server ends the session once it waits in the rows; watched from a
  // thread of its own, since the rows may be awaited without the window's
  // events.
  std::atomic<bool> ended{false}, done{false};
  std::thread server([&] {
    for (int i = 0; i < 3000 && !done && !ended; ++i) {
      if (blocked()) {
        QueryRows(&watcher, "select count(pg_terminate_backend(pid)) " + waiting);
        ended = true;
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    }
    // A run that never waited for it is not held up for good.
    if (!ended) QueryRows(&watcher, "select pg_advisory_unlock(" + key + ")");
  });
  runPage.Execute();
  done = true;
  server.join();
  TLog::Global().RemoveAppender(&errors);
  EXPECT_TRUE(ended) << "the rows never waited";
  EXPECT_EQ(runPage.Results.Results, std::vector<TItemResult>{TItemResult::Failed});
  const std::vector<std::string> lines = Control<TUIMemo>(runPage.Run, "memOutput").Lines();
  std::string all;
  for (const std::string& l : lines) all += l + "\n";
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Convert Failed"), lines.end()) << all;
  EXPECT_EQ(errors.GetText(), "") << "logged as a fault of the program";
  EXPECT_EQ(ReadWholeFile(file), previous);
  EXPECT_FALSE(std::filesystem::exists(file + ".bak"));
}

// The query wizard walked to its run: the statement was executed once for
// its rows in the whole walk (the sample's execution, which the run reads,
// the connection's check before the run leaving it open) and once for their
// count, which a query that draws from a sequence shows (a count draws
// nothing there); the workbook holds the rows of the one execution.
TEST_F(WizardEndToEnd, AQueryExportRunsItsStatementOnceAndItsCountOnce) {
  TTestSequence sequence(Connection(), "strovix_wizard_seq");
  const std::string& seq = sequence.Name();
  const auto drawn = [&] { return sequence.Drawn(); };
  const int start = drawn();
  TConvertWizard& q = Open("QueryToExcel");
  TWizardDlg& query = *q.Pages().front();
  Control<TUISqlEditor>(query, "edtSql")
      .SetText("select nextval('" + seq + "') as \"N\", \"K\" from (values (1), (2), (3)) v(\"K\")");
  Control<TUIButton>(query, "btnGetFields").Click();
  Next(query);
  ASSERT_FALSE(HasFatalFailure());
  const std::string file = Dir + "/sequence.xlsx";
  Control<TUIFileNameEdit>(*q.DestPage(), "edtDataFile").SetText(file);
  const int before = drawn();
  RunFromDestination();
  EXPECT_EQ(drawn() - start, 3) << "the rows were drawn again by the run (" << drawn() - before << ")";
  TBook book = ReadBook(file);
  EXPECT_EQ(book.Errors, "");
  ASSERT_EQ(book.Rows["Data"].size(), 4u);
  // The values the one execution drew.
  const std::string first = book.Rows["Data"][1][0];
  ASSERT_TRUE(first.starts_with("n:")) << first;
  const int n = std::stoi(first.substr(2));
  EXPECT_GT(n, start);
  const TRows rows = {{"s:N", "s:K"},
                      {"n:" + std::to_string(n), "n:1"},
                      {"n:" + std::to_string(n + 1), "n:2"},
                      {"n:" + std::to_string(n + 2), "n:3"}};
  EXPECT_EQ(book.Rows["Data"], rows);
  EXPECT_TRUE(Messages.empty()) << Messages.front();
}

// "Save Session" on the run page after the run, for every session type (the
// many-tables export to one workbook and to a folder, two like tables into one
// sheet of each format, whose run ends on the second table): the session is as
// saved, so Close asks nothing.
TEST_F(WizardEndToEnd, AfterSaveSessionOnTheRunPageCloseAsksNothing) {
  Exec("drop schema if exists \"LIKE_T\" cascade");
  Exec("create schema \"LIKE_T\"");
  struct TDrop {
    std::function<void()> Drop;
    ~TDrop() { Drop(); }
  } drop{[this] { Exec("drop schema if exists \"LIKE_T\" cascade"); }};
  for (const char* t : {"Q1", "Q2"})
    Exec(std::string("create table \"LIKE_T\".\"") + t + "\" as select * from \"DB2INST1\".\"ORDERS\"");
  TSessionManager manager(nullptr);
  TSessionManager::Current = &manager;
  struct TUnset {
    ~TUnset() { TSessionManager::Current = nullptr; }
  } unset;
  struct TCase {
    const char* Name;
    std::function<std::string()> WalkToRunPage; // gives the session file to save to
  };
  const std::vector<TCase> cases = {
      {"one table",
       [&] {
         TConvertWizard& w = Open("TableToExcel");
         TWizardDlg& source = *w.Pages().front();
         Control<TUIComboBox>(source, "cbbSourceSchema").SetText("DB2INST1");
         Control<TUIComboBox>(source, "cbbSourceTable").SetText("ORDERS");
         Next(source);
         Control<TUIFileNameEdit>(*w.DestPage(), "edtDataFile").SetText(Dir + "/saved-table.xlsx");
         RunFromDestination();
         return Dir + "/saved.uld";
       }},
      {"one query",
       [&] {
         TConvertWizard& q = Open("QueryToExcel");
         TWizardDlg& query = *q.Pages().front();
         Control<TUISqlEditor>(query, "edtSql").SetText("select \"K\", \"V\"\nfrom \"DB2INST1\".\"O'NEIL\"");
         Control<TUIButton>(query, "btnGetFields").Click();
         Next(query);
         Control<TUIFileNameEdit>(*q.DestPage(), "edtDataFile").SetText(Dir + "/saved-query.xls");
         RunFromDestination();
         return Dir + "/saved.ulq";
       }},
      {"like tables into one xlsx sheet", [&] { return LikeTablesRun("xlsx", "LIKE_T", {"Q1", "Q2"}); }},
      {"like tables into one xls sheet", [&] { return LikeTablesRun("xls", "LIKE_T", {"Q1", "Q2"}); }},
      {"many tables into one workbook",
       [&] {
         TWizardDlg& page = OneWorkbookPage({"ORDERS", "O'NEIL"}, "Xlsx (Excel 2007)");
         Control<TUIFileNameEdit>(page, "edtDataFile").SetText(Dir + "/saved.xlsx");
         RunFromDestination();
         return Dir + "/saved.ula";
       }},
      {"many tables into a folder",
       [&] {
         TWizardDlg& page = OneWorkbookPage({"ORDERS", "O'NEIL"}, "Xlsx (Excel 2007)");
         Control<TUIRadioGroup>(page, "rgStoreType").SetItemIndex(0);
         Control<TUIFolderEdit>(page, "edtDataFolder").SetText(MakeTestDir("saved-folder"));
         RunFromDestination();
         return Dir + "/saved-folder.ula";
       }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string session = c.WalkToRunPage();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(Messages.empty()) << Messages.front();
    // The Save Session dialog, given the file name.
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
      auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      if (!dialog || dialog->objectName() != "SessionSaveDlg") return;
      answer.stop();
      dialog->findChild<QWidget*>("edtSessionFile")->findChild<QLineEdit*>()->setText(QString::fromStdString(session));
      dialog->findChild<QPushButton*>("btnSave")->click();
    });
    answer.start(5);
    Control<TUIButton>(*Wizard->ConvertPage(), "btnSaveConfig").Click();
    answer.stop();
    ASSERT_TRUE(std::filesystem::exists(session));
    // A question now would be answered No, so that the test ends either way.
    std::vector<std::string> asked;
    const auto responder = TUIDialogs::Responder;
    TUIDialogs::Responder = [&asked](const TUIDialogs::TMessage& m) {
      asked.push_back(m.Text);
      return m.Question ? TUIDialogs::maNo : TUIDialogs::maOk;
    };
    bool canClose = false;
    Wizard->CanClose(nullptr, canClose);
    TUIDialogs::Responder = responder;
    EXPECT_TRUE(canClose);
    EXPECT_TRUE(asked.empty()) << asked.front();
  }
}
