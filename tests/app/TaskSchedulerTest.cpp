/*
 * Runs the crontab-backed scheduler, its task checks and its two windows against a shell script
 * that stands in for the crontab program. The fixture puts the script first on PATH, so whatever
 * the scheduler installs lands in a plain file that SetTable seeds and Table reads back. Comparing
 * that whole text shows both the lines written for a task and that the user's own lines are kept.
 * A failing crontab is imitated through an environment variable, which the script looks at before
 * anything else.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDialog>
#include <QLineEdit>
#include <QTableWidget>

#include "TestSupport.h"
#include "UFileIO.h"
#include "UIDialogs.h"
#include "UIGrids.h"
#include "UTaskListForm.h"
#include "UTaskScheduler.h"

namespace {
// A crontab program of our own on PATH: "-l" prints the stored table (or the
// real program's complaint when there is none), a file name installs it.
class FakeCrontab : public ::testing::Test {
protected:
  void SetUp() override {
    FDir = MakeTestDir("fake-crontab");
    FTable = FDir + "/table";
    // The failure test comes first, so a set FAKE_CRONTAB_FAIL makes both listing and installing
    // fail with status 1. A table that was never installed also ends with status 1, and only the
    // message tells the two apart.
    const std::string script = "#!/bin/sh\n"
                               "if [ -n \"$FAKE_CRONTAB_FAIL\" ]; then echo \"$FAKE_CRONTAB_FAIL\" >&2; exit 1; fi\n"
                               "if [ \"$1\" = -l ]; then\n"
                               "  [ -f '" + FTable + "' ] || { echo \"no crontab for $(id -un)\" >&2; exit 1; }\n"
                               "  cat '" + FTable + "'; exit 0\n"
                               "fi\n"
                               "cp \"$1\" '" + FTable + "'\n";
    ASSERT_EQ(UFileIO::ReplaceFileBytes(FDir + "/crontab", script, 0755), 0);
    FSavedPath = Env("PATH");
    // The old PATH stays behind the test directory because the script itself needs cat, cp and id
    // from it.
    setenv("PATH", (FDir + ":" + FSavedPath).c_str(), 1);
  }
  // This also runs after a failed ASSERT in a test body, so a failure switched on there does not
  // reach the next test.
  void TearDown() override {
    setenv("PATH", FSavedPath.c_str(), 1);
    unsetenv("FAKE_CRONTAB_FAIL");
  }
  std::string Table() { return ReadWholeFile(FTable); }
  void SetTable(const std::string& text) { ASSERT_EQ(UFileIO::ReplaceFileBytes(FTable, text), 0); }

  std::string FDir, FTable, FSavedPath;
  // It is built before SetUp changes PATH, so the tests rely on the program being looked up when
  // it is called, not at construction.
  TCrontabScheduler Scheduler;
};
} // namespace

TEST_F(FakeCrontab, TasksJoinAndLeaveKeepingTheUsersLines) {
  // The bare % in the user's command must come back as it is: escaping is for task lines alone.
  const std::string users = "MAILTO=me@example.org\n# nightly backup\n0 3 * * * /usr/local/bin/backup % x\n";
  SetTable(users);
  Scheduler.AddTask({"Nightly export", "30 2 * * 1-5", "/home/u/My Sessions/orders.sh"});
  Scheduler.AddTask({"Weekly", "@weekly", "/home/u/weekly.sh"});
  // A task takes two lines, a marker comment with its name and then the schedule with the quoted
  // program. The quotes keep the space in "My Sessions" from splitting the path into two words.
  EXPECT_EQ(Table(), users + "# Strovix task: Nightly export\n30 2 * * 1-5 '/home/u/My Sessions/orders.sh'\n"
                             "# Strovix task: Weekly\n@weekly '/home/u/weekly.sh'\n");
  // The table now has three cron lines but only two follow a marker, so the user's backup is not
  // listed as a task.
  const std::vector<TScheduledTask> tasks = Scheduler.Tasks();
  ASSERT_EQ(tasks.size(), 2u);
  EXPECT_EQ(tasks[0].Name, "Nightly export");
  EXPECT_EQ(tasks[0].Schedule, "30 2 * * 1-5");
  EXPECT_EQ(tasks[0].Program, "/home/u/My Sessions/orders.sh");
  EXPECT_EQ(tasks[1].Schedule, "@weekly");

  EXPECT_TRUE(Scheduler.DeleteTask("Nightly export"));
  EXPECT_FALSE(Scheduler.DeleteTask("Nightly export"));
  EXPECT_EQ(Table(), users + "# Strovix task: Weekly\n@weekly '/home/u/weekly.sh'\n");
  // The name alone identifies a task: this one is refused although its schedule and program both
  // differ from the stored ones.
  EXPECT_EQ(ErrorOf([&] { Scheduler.AddTask({"Weekly", "@daily", "/x.sh"}); }),
            "A task named \"Weekly\" exists already.");
}

TEST_F(FakeCrontab, AwkwardProgramNamesSurviveTheCronLine) {
  // The name mixes characters special to cron (%) with ones special to sh (quotes, $, backslash,
  // space) and some non-ASCII bytes.
  const std::string program = "/tmp/it's 100% $HOME \"q\" back\\slash Größe.sh";
  Scheduler.AddTask({"odd", "0 * * * *", program});
  EXPECT_NE(Table().find("100\\%"), std::string::npos); // cron's % is escaped
  ASSERT_EQ(Scheduler.Tasks().size(), 1u);
  EXPECT_EQ(Scheduler.Tasks()[0].Program, program);
  // What sh makes of the command once cron has taken its backslashes off %.
  std::string command = TCrontabScheduler::CronCommand(program);
  // Erasing one character at the match drops the backslash and keeps the %, so "100\%" becomes
  // "100%". Each pass removes one such pair, which is what ends the loop.
  for (std::size_t p; (p = command.find("\\%")) != std::string::npos;) command.erase(p, 1);
  // printf repeats its format for extra arguments and puts nothing between them, so a name split
  // at a space would come back without that space and fail the comparison.
  EXPECT_EQ(CommandOutput("printf '%s' " + command), program);
}

TEST_F(FakeCrontab, NoCrontabYetIsEmptyButOtherFailuresRaise) {
  EXPECT_TRUE(Scheduler.Tasks().empty());
  Scheduler.AddTask({"first", "@daily", "/a.sh"});
  EXPECT_EQ(Scheduler.Tasks().size(), 1u);

  // The exit status is the same 1 as for a missing table, so the scheduler has to go by the
  // message. Taking this for an empty table would let AddTask install the new task alone over the
  // existing ones.
  setenv("FAKE_CRONTAB_FAIL", "crontab: you are not allowed to use this program", 1);
  EXPECT_EQ(ErrorOf([&] { Scheduler.Tasks(); }),
            "Can not read the crontab: crontab: you are not allowed to use this program");
  EXPECT_THROW(Scheduler.AddTask({"second", "@daily", "/b.sh"}), std::exception);
  unsetenv("FAKE_CRONTAB_FAIL");
  EXPECT_EQ(Scheduler.Tasks().size(), 1u); // nothing was lost

  // A program that can not be started must raise too, and not pass for a user without a crontab.
  Scheduler.Crontab = FDir + "/missing-crontab";
  EXPECT_THROW(Scheduler.Tasks(), std::exception);
}

TEST_F(FakeCrontab, AScheduleWithALineBreakIsRefusedBeforeTheCrontabIsWritten) {
  const std::string users = "# the user's own\n0 1 * * * true\n";
  SetTable(users);
  EXPECT_EQ(ErrorOf([&] { Scheduler.AddTask({"broken", "@daily\n", "/a.sh"}); }),
            "A schedule must be one line without control characters.");
  // A vertical tab counts as white space in C, so code that merely trims or splits on white space
  // would let it through.
  EXPECT_EQ(ErrorOf([&] { Scheduler.AddTask({"broken", "0 2 * * *\v", "/a.sh"}); }),
            "A schedule must be one line without control characters.");
  EXPECT_EQ(Table(), users);
  EXPECT_TRUE(Scheduler.Tasks().empty());
}

TEST(TaskScheduler, CheckTask) {
  // Problem is the exact message expected, and an empty one means the task is valid.
  struct Case {
    TScheduledTask Task;
    std::string Problem;
  };
  // Each refused row spoils one field and keeps the other two valid, so the message can only come
  // from that field. The row with a NUL gives its length, 7, since a string built from the bare
  // literal would end after the six characters of "@daily".
  const Case cases[] = {
      {{"t", "30 2 * * 1-5", "/a.sh"}, ""},
      {{"t", "@daily", "/a.sh"}, ""},
      {{"t", "*/15 8-18 * jan,feb mon", "/a.sh"}, ""},
      {{"  ", "@daily", "/a.sh"}, "Please enter task name."},
      {{"a\nb", "@daily", "/a.sh"}, "A task name must be one line."},
      {{"t", "@daily", ""}, "Please enter the program to run."},
      {{"t", "@sometimes", "/a.sh"}, "Unknown schedule \"@sometimes\"."},
      {{"t", "1 2 3", "/a.sh"}, "A schedule has five fields: minute, hour, day of month, month and day of week."},
      {{"t", "1 2 3 4 5;rm", "/a.sh"}, "Invalid schedule field \"5;rm\"."},
      {{"t", "30\t2 * * *", "/a.sh"}, ""}, // cron takes a tab between fields
      // A field that would break the task's line in the crontab.
      {{"a\rb", "@daily", "/a.sh"}, "A task name must be one line."},
      {{"t", "@daily", "/a\n.sh"}, "The program's name must be one line."},
      {{"t", "@daily\n", "/a.sh"}, "A schedule must be one line without control characters."},
      {{"t", "\r\n@hourly", "/a.sh"}, "A schedule must be one line without control characters."},
      {{"t", "@daily\n* * * * * /tmp/other.sh", "/a.sh"}, "A schedule must be one line without control characters."},
      {{"t", "30 2 * * 1-5\n", "/a.sh"}, "A schedule must be one line without control characters."},
      {{"t", "30 2 * *\f1-5", "/a.sh"}, "A schedule must be one line without control characters."},
      {{"t", "30 2 * * 1-5\v", "/a.sh"}, "A schedule must be one line without control characters."},
      {{"t", std::string("@daily\0", 7), "/a.sh"}, "A schedule must be one line without control characters."},
  };
  for (const Case& c : cases) EXPECT_EQ(TTaskScheduler::CheckTask(c.Task), c.Problem) << c.Task.Schedule;
}

TEST_F(FakeCrontab, TaskWindowsListAddAndDelete) {
  std::vector<std::string> messages;
  // Answers the message boxes in place of a user, so no modal window holds up the test, and keeps
  // their texts in order. Questions get Yes, which lets the deletion below go ahead.
  TUIDialogs::Responder = [&](const TUIDialogs::TMessage& m) {
    messages.push_back(m.Text);
    return m.Question ? TUIDialogs::maYes : TUIDialogs::maOk;
  };
  SetTable("# the user's own\n0 1 * * * true\n");
  Scheduler.AddTask({"a", "@daily", "/a.sh"});
  Scheduler.AddTask({"b", "@weekly", "/b.sh"});
  TTaskListForm list(&Scheduler);
  list.RefreshTasks();
  // The user's own cron line gets no row.
  ASSERT_EQ(list.Grid().RowCount(), 2);
  EXPECT_EQ(list.Grid().Cell(2, 1), "/b.sh");

  TNewTaskDlg dialog(Scheduler);
  dialog.SetProgram("/c.sh");
  EXPECT_FALSE(dialog.AddTask()); // no name yet
  dialog.Widget()->findChild<QLineEdit*>("edtTaskName")->setText("c");
  // "61" is one field where five are needed, so the complaint expected is about the count and not
  // about the value.
  dialog.Widget()->findChild<QLineEdit*>("edtSchedule")->setText("61");
  EXPECT_FALSE(dialog.AddTask());
  dialog.Widget()->findChild<QLineEdit*>("edtSchedule")->setText("5 4 * * *");
  // Only the schedule was changed since the last refusal, so the name and program entered earlier
  // must have survived it.
  EXPECT_TRUE(dialog.AddTask());
  EXPECT_EQ(messages, (std::vector<std::string>{
                          "Please enter task name.",
                          "A schedule has five fields: minute, hour, day of month, month and day of week."}));

  list.RefreshTasks();
  ASSERT_EQ(list.Grid().RowCount(), 3);
  // Row 0 holds task "a", and DeleteSelected works on the current row.
  qobject_cast<QTableWidget*>(list.Grid().Widget())->setCurrentCell(0, 0);
  list.DeleteSelected();
  EXPECT_EQ(messages.back(), "Delete the task \"a\"?");
  // No RefreshTasks call comes between, so DeleteSelected has to update the grid itself.
  EXPECT_EQ(list.Grid().RowCount(), 2);
  EXPECT_EQ(Table(), "# the user's own\n0 1 * * * true\n# Strovix task: b\n@weekly '/b.sh'\n"
                     "# Strovix task: c\n5 4 * * * '/c.sh'\n");
  // The responder refers to the local messages vector, so it is taken out before that vector is
  // destroyed.
  TUIDialogs::Responder = nullptr;
}
