// The run page: a real run over rows held in memory, shown as it goes and
// stopped half-way; the progress display's steps and texts; the per-item
// result displays of runs over several items.
#include <gtest/gtest.h>

#include <QGuiApplication>

#include "SessionFixture.h"
#include "UDestSetOptions.h"
#include "UItemMapOptions.h"
#include "USourceOptions.h"
#include "UConvertDlg.h"
#include "UConvertExecuteUIPackage.h"
#include "UConvertOutputers.h"
#include "UConvertSessionExecuteController.h"
#include "UConvertStatus.h"
#include "UCoreHooks.h"
#include "UIControls.h"
#include "UIGrids.h"
#include "UItemMapController.h"
#include "URttiUtil.h"
#include "UUIUtil.h"
#include "UWizardRegistration.h"

namespace {
// Finds a control by its name and casts it to T. The result is dereferenced at once, so the name
// must exist on the form and have that type.
template <typename T>
T& Control(TComponent& form, const char* name) {
  return *TRttiUtil::Cast<T>(UUIUtil::GetComponent(form, name));
}

// A run page over a one-table session of rows in memory, written to CSV.
class RunPage : public ::testing::Test {
protected:
  void SetUp() override {
    Dir = MakeTestDir("run-page");
    TMemTable table;
    table.Columns = {"ID", "NAME"};
    // Rows run from ("1", "name 1") to ("5000", "name 5000"). The table must stay long enough for
    // the tests that act on the 1000th and 2600th message call of a run.
    for (int i = 1; i <= 5000; ++i) table.Rows.push_back({std::to_string(i), "name " + std::to_string(i)});
    // The source reads its rows by this key, so the name must match the one given to SetSourceItem
    // below. Assigning a new table also drops an OnOpen hook left on the entry.
    MemTables()["BIG"] = table;
    Session = Scope.Factory->NewSession(TConvertTypeOptions::CreateFromConvertType("MemToFlat"));
    Session->SourceSetOptions().SourceOptions().SetSourceItem("BIG");
    // The cast is to a reference, so a convert type whose destination is not a file throws
    // std::bad_cast here rather than writing elsewhere.
    auto& dest = dynamic_cast<TFileDestOptions&>(Session->DestSetOptions().DestOptions());
    dest.DestFileOptions().DestFile = Dir + "/big.csv";
    Session->MiscOptions().LogFile = Dir + "/run.log";
    Page.Bind(Run);
    Controller.Init(&Page);
    Controller.SetSession(Session.get());
    // The page does not know the controller; this event is the link by which a click on btnStop
    // reaches Controller.Stop().
    Run.OnStop = TNotifyEvent{[this](TObject*) { Controller.Stop(); }, this};
  }
  void TearDown() override {
    // The hook is global and its lambda holds references to locals of the test body, which are
    // gone by now, so it must not be called again.
    TCoreHooks::ProcessMessages = nullptr;
    RegisterWizardClasses();
    // A run changes the application's display name, as the Stop test checks, so it is cleared for
    // the next test.
    QGuiApplication::setApplicationDisplayName("");
  }
  std::vector<std::string> Output() { return Control<TUIMemo>(Run, "memOutput").Lines(); }
  std::string Message() { return Control<TUILabel>(Run, "lblMessage").Caption(); }

  // Members are destroyed in reverse order: the controller goes before the page package, form and
  // session it was given, and the factory scope that made the session goes last.
  TFactoryScope Scope;
  std::string Dir;
  std::unique_ptr<TConvertSession> Session;
  TOutputDlg Run{nullptr};
  TConvertExecuteUIPackage Page;
  TConvertSessionExecuteController Controller;
};
} // namespace

TEST_F(RunPage, ARunShowsItsProgressAndEndsWithCountsInTheOutputAndTheLog) {
  std::vector<std::string> seen;
  int calls = 0;
  // The run calls this hook while it works, on the same thread, so the labels can be read in
  // mid-run. Call 2600 falls a little past the middle of 5000 records. If the run made fewer
  // calls, seen would stay empty and the size check below would end the test.
  TCoreHooks::ProcessMessages = [&] {
    if (++calls == 2600) seen = {Message(), Control<TUILabel>(Run, "lblPercent").Caption()};
  };
  Controller.Execute();
  // Half-way the display had counts, total and times.
  ASSERT_EQ(seen.size(), 2u);
  // Both searches must give the same place, which means that the first blank of the text starts
  // this phrase and only the count stands before it. With "2600 records / 5000 records" both give
  // 4. The times must also be below one minute.
  EXPECT_EQ(seen[0].find(" records / 5000 records    Elapsed: 00:00:"), seen[0].find(' ')) << seen[0];
  EXPECT_NE(seen[0].find("    Remaining: 00:"), std::string::npos) << seen[0];
  EXPECT_NE(seen[1].find(" %"), std::string::npos);
  EXPECT_EQ(Control<TUIProgressBar>(Run, "pbConvert").Position(), 5000);
  EXPECT_EQ(Control<TUILabel>(Run, "lblPercent").Caption(), "100 %");
  // rfind with position 0 can match only at the start, so this tests for a prefix; the elapsed
  // time after it varies.
  EXPECT_EQ(Message().rfind("5000 records,    Elapsed: ", 0), 0u) << Message();
  const std::vector<std::string> lines = Output();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front(), "Converting...");
  const std::string log = ReadWholeFile(Dir + "/run.log");
  EXPECT_NE(log.find("Converting..."), std::string::npos);
  EXPECT_NE(log.find("5000 records,    Elapsed: "), std::string::npos);
  EXPECT_EQ(Control<TUILabel>(Run, "lblNotify").Caption(), "");
}

TEST_F(RunPage, StopEndsTheRunAfterItsCurrentRecord) {
  int calls = 0;
  TCoreHooks::ProcessMessages = [&] {
    // The click runs inside the record loop: it calls OnStop, which calls Controller.Stop(), and
    // then returns to the run. The run itself has to notice the request and end.
    if (++calls == 1000) Control<TUIButton>(Run, "btnStop").Click();
  };
  Run.BeginRun();
  Controller.Execute();
  Run.EndRun();
  const std::vector<std::string> lines = Output();
  // Said once, by the run, which also logs it.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "Stopped"), 1);
  EXPECT_NE(ReadWholeFile(Dir + "/run.log").find("Stopped"), std::string::npos);
  // A stopped run must not move the bar to its end as a finished one does.
  EXPECT_LT(Control<TUIProgressBar>(Run, "pbConvert").Position(), 5000);
  EXPECT_EQ(QGuiApplication::applicationDisplayName().toStdString(), "StrovixConvert Stop");
  // The written file has the rows up to the stop and no more.
  const std::string csv = ReadWholeFile(Dir + "/big.csv");
  // The stop comes at message call 1000, and calls need not match records exactly, so the line
  // count, header included, may lie from 901 to 1099.
  EXPECT_LT(std::count(csv.begin(), csv.end(), '\n'), 1100);
  EXPECT_GT(std::count(csv.begin(), csv.end(), '\n'), 900);
  // The run says so, with as many records as the file holds (after its header).
  const std::string said = "Stopped: \"" + Dir + "/big.csv\" holds the " +
                           std::to_string(std::count(csv.begin(), csv.end(), '\n') - 1) +
                           " records converted before the Stop.";
  EXPECT_EQ(std::count(lines.begin(), lines.end(), said), 1) << said;
  EXPECT_NE(ReadWholeFile(Dir + "/run.log").find(said), std::string::npos);
}

// Many items stopped in the second: the items' display shows the one done,
// not the stopped one as done too.
TEST_F(RunPage, AStoppedRunOfManyTablesCountsOnlyTheTablesItFinished) {
  // This small table comes first in both lists below, so it is finished before the stop, which
  // then falls in "BIG".
  MemTables()["SMALL"] = TMemTable({"ID"}, {{"1"}, {"2"}, {"3"}});
  std::unique_ptr<TConvertSession> session =
      Scope.Factory->NewSession(TConvertTypeOptions::CreateFromConvertType("MemSetToFlatSet"));
  dynamic_cast<TMemChoiceOptions&>(dynamic_cast<TNItemSourceSetOptions&>(session->SourceSetOptions()).ChoiceOptions())
      .Tables = {"SMALL", "BIG"};
  dynamic_cast<TNToNItemMapOptions&>(session->ItemMapOptions()).SourceColumnOptions().SetItemNames({"SMALL", "BIG"});
  dynamic_cast<TFolderContainOptions&>(dynamic_cast<TNItemDestSetOptions&>(session->DestSetOptions()).ContainOptions())
      .FolderOptions()
      .DestFolder = Dir;
  session->MiscOptions().LogFile = Dir + "/many.log";
  TOutputAllDlg run{nullptr};
  TNItemConvertExecuteUIPackage package;
  package.Bind(run);
  TNItemConvertSessionExecuteController controller;
  // The session is set before Init here, while the fixture does it the other way round; the
  // controllers are used in both orders.
  controller.SetSession(session.get());
  controller.Init(&package);
  run.OnStop = TNotifyEvent{[&controller](TObject*) { controller.Stop(); }, nullptr};
  bool armed = false;
  int records = 0;
  // Opening "BIG" arms the counter, so message calls made for "SMALL" do not count and the click
  // comes at the 100th call after the second table was opened.
  MemTables()["BIG"].OnOpen = [&] { armed = true; };
  TCoreHooks::ProcessMessages = [&] {
    if (armed && ++records == 100) Control<TUIButton>(run, "btnStop").Click();
  };
  run.BeginRun();
  controller.Execute();
  run.EndRun();
  // The table registry outlives this test, and the hook refers to the local armed, so it is
  // removed before the function returns.
  MemTables()["BIG"].OnOpen = nullptr;
  const std::string batch = Control<TUILabel>(run, "lblBatchMessage").Caption();
  EXPECT_EQ(batch.rfind("1 files / 2 files", 0), 0u) << batch;
  // One finished table of two gives 50 %; counting the stopped one as well would give 100 %.
  EXPECT_EQ(Control<TUILabel>(run, "lblBatchPercent").Caption(), "50 %");
  const std::vector<std::string> lines = Control<TUIMemo>(run, "memOutput").Lines();
  std::string all;
  for (const std::string& l : lines) all += l + "\n";
  // The lines are joined and searched for the end of the sentence alone, since the text before it
  // names the file.
  EXPECT_NE(all.find(" holds the 100 records converted before the Stop."), std::string::npos) << all;
}

// The step is about a hundredth of the total, kept between 1 and 100: 150 gives 2, 10000 gives 100
// and 5000000 still gives 100. An unknown total of -1, an empty one and small ones give 1, so the
// step is never zero.
TEST(ProgressDisplay, StepsFollowTheTotal) {
  const struct {
    int64_t total;
    int step;
  } cases[] = {{-1, 1}, {0, 1}, {99, 1}, {100, 1}, {150, 2}, {10000, 100}, {10001, 100}, {5000000, 100}};
  for (const auto& c : cases) EXPECT_EQ(TProgressConvertOutputer::StepFor(c.total), c.step) << c.total;
}

namespace {
// A progress display on controls of a form of its own.
struct TDisplay {
  // Form must stay the first member: the references below are initialised in order of declaration
  // by adding controls to it, and it owns what they refer to.
  TUIForm Form{"frmProgress"};
  TUIProgressBar& Bar = Form.Add<TUIProgressBar>("pb");
  TUILabel& Message = Form.Add<TUILabel>("lblMessage");
  TUILabel& Percent = Form.Add<TUILabel>("lblPercent");
  TUILabel& Notify = Form.Add<TUILabel>("lblNotify");
  TUIMemo& Memo = Form.Add<TUIMemo>("memOutput");
};
} // namespace

TEST(ProgressDisplay, AnUnknownTotalLetsTheBarFollowThePosition) {
  TDisplay d;
  TGUIProgressMonitor m;
  m.Bind(&d.Bar, &d.Message, &d.Percent, &d.Notify);
  // With no minimum interval, reports that follow each other at once are not held back, so the
  // test does not depend on timing.
  m.MinIntervalMs = 0;
  m.SetMax(-1);
  EXPECT_TRUE(m.TotalUnknown());
  m.Progress(41);
  // With no total the maximum is kept one ahead of the position, 42 for 41, so the bar does not
  // look full before Finish sets both to the real count of 57.
  EXPECT_EQ(d.Bar.Max(), 42);
  EXPECT_EQ(d.Bar.Position(), 41);
  EXPECT_EQ(d.Message.Caption().rfind("41 records / > 41 records    Elapsed: ", 0), 0u) << d.Message.Caption();
  EXPECT_EQ(d.Percent.Caption(), "");
  m.Finish(57);
  EXPECT_EQ(d.Bar.Max(), 57);
  EXPECT_EQ(d.Bar.Position(), 57);
  // Positions off the step are not shown.
  m.SetMax(200);
  m.SetStep(2);
  m.Progress(51);
  EXPECT_EQ(d.Bar.Position(), 57);
  // 50 is a multiple of the step 2, so it is shown, and 50 of 200 is 25 %. The bar may also move
  // back, here from 57.
  m.Progress(50);
  EXPECT_EQ(d.Bar.Position(), 50);
  EXPECT_EQ(d.Percent.Caption(), "25 %");
}

TEST(ProgressDisplay, ReportsWithinTheIntervalAreNotShown) {
  TDisplay d;
  TGUIProgressMonitor m;
  m.Bind(&d.Bar, &d.Message, &d.Percent, &d.Notify);
  // A minute is far longer than the test takes, so after the first report the ones for 10 and 500
  // fall within the interval and the bar stays at 0.
  m.MinIntervalMs = 60000;
  m.SetMax(1000);
  m.Progress(0);
  m.Progress(10);
  m.Progress(500);
  EXPECT_EQ(d.Bar.Position(), 0);
  // The end is always shown.
  m.Finish(1000);
  EXPECT_EQ(d.Bar.Position(), 1000);
  EXPECT_EQ(d.Percent.Caption(), "100 %");
}

TEST(ProgressDisplay, TheEndOfAnItemSaysWhatItCameTo) {
  TDisplay d;
  TProgressConvertOutputer out;
  out.Bind(&d.Bar, &d.Message, &d.Memo, &d.Percent, &d.Notify);
  TConvertStatus status;
  status.Total = 10;
  status.Converted = 8;
  status.Start();
  // The count is set on both sides of Start(), so the text expected below does not depend on what
  // Start() does to it.
  status.Converted = 8;
  out.DoEnd(status);
  // Without descriptions: counts and elapsed time only.
  EXPECT_EQ(d.Message.Caption(), "8 records,    Elapsed: 00:00:00.    ");
  EXPECT_EQ(d.Notify.Caption(), "");
  status.SourceDescription = "DB2: DEMO.ORDERS";
  status.DestDescription = "orders.xlsx";
  status.Errors = 2;
  status.ErrorText = "bad date";
  status.NotifyText = "Too many errors";
  out.DoEnd(status);
  // DoEnd builds the whole message anew, now with both descriptions and the count of errors. The
  // error text itself appears in neither label; the notice points to the log.
  EXPECT_EQ(d.Message.Caption(), "8 records,    Elapsed: 00:00:00.    DB2: DEMO.ORDERS,    orders.xlsx.    "
                                 "2 rows can not convert.");
  EXPECT_EQ(d.Notify.Caption(), "Error, please see log.    Too many errors");
  EXPECT_EQ(d.Memo.Lines().size(), 2u);
}

TEST(BatchDisplay, AFailedItemDoesNotAdvanceTheItemCount) {
  TDisplay d;
  TProgressBatchOutputer out;
  out.Bind(&d.Bar, &d.Message, "tables", &d.Percent, &d.Notify);
  out.ResetBatch();
  out.SetBatchItemCount(3);
  const struct {
    const char* item;
    TItemResult result;
  } items[] = {{"A", TItemResult::Success}, {"B", TItemResult::Failed}, {"C", TItemResult::Partly}};
  std::vector<int> positions;
  for (const auto& i : items) {
    out.LocateItem(i.item);
    out.SetItemDestName(std::string("Sheet ") + i.item);
    out.SetItemResult(i.result);
    // A failed item reports no records, so B passes through without this call.
    if (i.result != TItemResult::Failed) out.SetItemRecords(10);
    positions.push_back(d.Bar.Position());
  }
  // A brings the bar to 1, the failed B leaves it there, and the partly converted C counts as done
  // and brings it to 2.
  EXPECT_EQ(positions, (std::vector<int>{1, 1, 2}));
  EXPECT_EQ(d.Message.Caption().rfind("2 tables / 3 tables    Elapsed: ", 0), 0u) << d.Message.Caption();
  out.SetBatchTotal(20);
  EXPECT_NE(d.Message.Caption().find("    Total Records: 20"), std::string::npos);
  out.ShowBatchNotice("1 table failed");
  EXPECT_EQ(d.Notify.Caption(), "1 table failed");
}

TEST(BatchDisplay, TheItemGridGetsResultsRowsAndColours) {
  TUIForm form("frmGrid");
  auto& grid = form.Add<TUITypedGrid>("grdTables");
  grid.AddColumn({"Source Item", TUITypedGrid::ckText, true, {}});
  grid.AddColumn({"Destination Item", TUITypedGrid::ckText, false, {}});
  grid.AddColumn({"Result", TUITypedGrid::ckText, true, {}});
  grid.AddColumn({"Rows", TUITypedGrid::ckText, true, {}});
  grid.SetRowCount(3);
  grid.SetCell(0, 0, "ORDERS");
  grid.SetCell(0, 1, "Items");
  grid.SetCell(0, 2, "items");
  auto out = std::make_unique<TGridBatchOutputer>();
  // The order is source item, result, rows, destination item, which is not the order of the grid's
  // columns: the destination name goes to column 1 and the result to column 2.
  out->SetColumns(0, 2, 3, 1);
  out->SetGrid(&grid);
  // An exact match wins over one without regard to case.
  out->LocateItem("items");
  // Row 1 holds "Items" and would match first if case were ignored; the exact spelling in row 2 is
  // taken instead. "orders" below has no exact match and so finds "ORDERS".
  EXPECT_EQ(out->CurrentRow, 2);
  out->SetItemResult(TItemResult::Failed);
  out->LocateItem("orders");
  EXPECT_EQ(out->CurrentRow, 0);
  out->SetItemResult(TItemResult::Success);
  out->SetItemRecords(12);
  out->SetItemDestName("Orders 2024");
  // No row: the last one found stays current.
  out->LocateItem("MISSING");
  EXPECT_EQ(out->CurrentRow, 0);
  EXPECT_EQ(grid.Cell(2, 2), "Failed");
  EXPECT_EQ(grid.Cell(3, 2), "");
  EXPECT_EQ(grid.Cell(3, 0), "12");
  EXPECT_EQ(grid.Cell(1, 0), "Orders 2024");
  ASSERT_TRUE(grid.OnCellColor);
  EXPECT_EQ(grid.OnCellColor(2, 0), std::optional<TUIColor>(0x008000));
  EXPECT_EQ(grid.OnCellColor(2, 2), std::optional<TUIColor>(0xFF0000));
  // Row 1 never got a result, and its result cell has a colour of its own. The rows column has
  // none, whatever the result.
  EXPECT_EQ(grid.OnCellColor(2, 1), std::optional<TUIColor>(0x808000));
  EXPECT_EQ(grid.OnCellColor(3, 0), std::nullopt);
  out->ResetBatch();
  EXPECT_EQ(grid.Cell(2, 0), "");
  EXPECT_EQ(grid.Cell(3, 0), "");
  // The colour callback on the grid belongs to the outputer, so destroying the outputer has to
  // remove it; the grid lives on and would otherwise call into a dead object.
  out.reset();
  EXPECT_FALSE(grid.OnCellColor);
}

TEST(BatchDisplay, ARunPageWithTheItemGridWritesWhereTheItemMapsColumnsAre) {
  TOutputDlg run{nullptr};
  // The grid must be on the page before Bind, which looks for it and so decides between the item
  // grid and the plain display.
  run.Add<TUITypedGrid>("grdTables");
  TNItemConvertExecuteUIPackage package;
  package.Bind(run);
  ASSERT_TRUE(package.UsesGrid());
  TItemMapColumnConfig columns;
  columns.SourceItemColumn = 1;
  columns.ResultColumn = 4;
  columns.RowsColumn = 5;
  columns.DestItemColumn = 2;
  package.GridUIPackage().ColumnConfig = &columns;
  TNItemConvertSessionExecuteController controller;
  // The column configuration has to be in place before Init, which creates the batch outputer with
  // its columns. The package keeps only a pointer, so the local must outlive this use.
  controller.Init(&package);
  auto* grid = dynamic_cast<TGridBatchOutputer*>(controller.BatchOutputer());
  ASSERT_NE(grid, nullptr);
  EXPECT_EQ((std::vector<int>{grid->SourceItemColumn, grid->ResultColumn, grid->RowsColumn, grid->DestItemColumn}),
            (std::vector<int>{1, 4, 5, 2}));
}
