/*
 * Two windows over one scheduler, which both hold by reference and which must outlive them. The
 * list window reads the tasks into a grid, and its buttons add or delete through the scheduler and
 * then read the list again, so the grid shows what is stored and not what was typed. The new-task
 * dialog checks and adds the task itself while it is still open, and tells its caller through
 * Added whether that worked.
 */
#include "UTaskListForm.h"

#include <QDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>

#include "UException.h"
#include "UIControls.h"
#include "UIDialogs.h"
#include "UIGrids.h"
#include "UTaskScheduler.h"

TNewTaskDlg::TNewTaskDlg(TTaskScheduler& scheduler) : TUIForm("NewTaskDlg"), FScheduler(scheduler) {
  SetCaption("New Task");
  auto* layout = new QVBoxLayout(Widget());
  auto* fields = new QFormLayout();
  FName = &Add<TUIEdit>("edtTaskName");
  FSchedule = &Add<TUIEdit>("edtSchedule");
  // A valid schedule to start from: minute 0 of hour 2, every day.
  FSchedule->SetText("0 2 * * *");
  FProgram = &Add<TUIFileNameEdit>("edtProgram");
  FProgram->Filter = "Batch files (*.sh)|*.sh|All files (*)|*";
  fields->addRow("Task name", FName->Widget());
  fields->addRow("Schedule", FSchedule->Widget());
  auto* hint = new QLabel("minute hour day-of-month month day-of-week (\"30 2 * * 1-5\"),\n"
                          "or @hourly, @daily, @weekly, @monthly",
                          Widget());
  fields->addRow(QString(), hint);
  fields->addRow("Program", FProgram->Widget());
  layout->addLayout(fields);
  auto* buttons = new QHBoxLayout();
  buttons->addStretch(1);
  auto& ok = Add<TUIButton>("btnOK");
  ok.SetCaption("OK");
  ok.SetDefault(true);
  ok.OnClick.Code = [this](TObject*) {
    // The dialog closes only when the task was added. After a failure it stays open with the
    // fields as typed, so they can be corrected.
    if (AddTask()) Close(mrOk);
  };
  auto& cancel = Add<TUIButton>("btnCancel");
  cancel.SetCaption("Cancel");
  cancel.SetCancel(true);
  cancel.OnClick.Code = [this](TObject*) { Close(mrCancel); };
  buttons->addWidget(ok.Widget());
  buttons->addWidget(cancel.Widget());
  layout->addLayout(buttons);
  // A height of 0 leaves the real height to the layout's minimum.
  Widget()->resize(520, 0);
}

void TNewTaskDlg::SetProgram(const std::string& program) { FProgram->SetText(program); }

// CheckTask comes first, so a mistake in the fields is told without asking the scheduler. What
// only the scheduler can find, such as a name already in use, arrives as an exception, and both
// ways end in the same message box.
bool TNewTaskDlg::AddTask() {
  const TScheduledTask task{FName->Text(), FSchedule->Text(), FProgram->Text()};
  std::string problem = TTaskScheduler::CheckTask(task);
  if (problem.empty()) {
    try {
      FScheduler.AddTask(task);
    } catch (const std::exception& e) {
      problem = e.what();
    }
  }
  if (!problem.empty()) {
    TUIDialogs::MessageBox(problem, TUIDialogs::mkWarning);
    return false;
  }
  FAdded = true;
  return true;
}

// ---------------------------------------------------------------------------

TTaskListForm::TTaskListForm(TTaskScheduler* scheduler)
    : TUIForm("TaskListForm"), FScheduler(scheduler ? *scheduler : TTaskScheduler::Default()) {
  SetCaption("Scheduled Tasks");
  auto* layout = new QVBoxLayout(Widget());
  FGrid = &Add<TUIStringGrid>("grdTasks");
  FGrid->SetColCount(3);
  FGrid->SetCaption(0, "Name");
  FGrid->SetCaption(1, "Schedule");
  FGrid->SetCaption(2, "Program");
  // The column widths and row selection need the Qt table itself; with another kind of widget this
  // step is passed over.
  if (auto* table = qobject_cast<QTableWidget*>(FGrid->Widget())) {
    table->horizontalHeader()->setStretchLastSection(true);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setColumnWidth(0, 150);
    table->setColumnWidth(1, 110);
  }
  layout->addWidget(FGrid->Widget(), 1);
  auto* buttons = new QHBoxLayout();
  auto& add = Add<TUIButton>("btnNewTask");
  add.SetCaption("New Task...");
  add.OnClick.Code = [this](TObject*) {
    // The empty string leaves the program field blank. The list is read again only when a task was
    // made.
    if (NewTask(std::string())) RefreshTasks();
  };
  auto& remove = Add<TUIButton>("btnDeleteTask");
  remove.SetCaption("Delete");
  remove.OnClick.Code = [this](TObject*) { DeleteSelected(); };
  auto& close = Add<TUIButton>("btnClose");
  close.SetCaption("Close");
  close.SetCancel(true);
  close.OnClick.Code = [this](TObject*) { Close(mrOk); };
  buttons->addWidget(add.Widget());
  buttons->addWidget(remove.Widget());
  buttons->addStretch(1);
  buttons->addWidget(close.Widget());
  layout->addLayout(buttons);
  Widget()->resize(640, 320);
}

// The result comes from the dialog's own flag and not from how it was closed.
bool TTaskListForm::NewTask(const std::string& program) {
  TNewTaskDlg dialog(FScheduler);
  dialog.SetProgram(program);
  dialog.ShowModal();
  return dialog.Added();
}

void TTaskListForm::RefreshTasks() {
  // Stays empty when reading fails, so after the error message the grid is cleared and shows no
  // outdated rows.
  std::vector<TScheduledTask> tasks;
  try {
    tasks = FScheduler.Tasks();
  } catch (const std::exception& e) {
    TUIDialogs::MessageBox(e.what(), TUIDialogs::mkError);
  }
  FGrid->SetRowCount(static_cast<int>(tasks.size()));
  for (std::size_t i = 0; i < tasks.size(); ++i) {
    const int row = static_cast<int>(i);
    FGrid->SetCell(0, row, tasks[i].Name);
    FGrid->SetCell(1, row, tasks[i].Schedule);
    FGrid->SetCell(2, row, tasks[i].Program);
  }
}

void TTaskListForm::DeleteSelected() {
  auto* table = qobject_cast<QTableWidget*>(FGrid->Widget());
  // -1 stands for no current row, and the check below then returns without a question.
  const int row = table ? table->currentRow() : -1;
  if (row < 0 || row >= FGrid->RowCount()) return;
  // The name alone identifies the task to the scheduler, so the cell must hold it exactly as
  // stored.
  const std::string name = FGrid->Cell(0, row);
  if (!TUIDialogs::AskYesNo("Delete the task \"" + name + "\"?")) return;
  FScheduler.DeleteTask(name);
  RefreshTasks();
}
