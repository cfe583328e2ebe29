/*
 * Covers the making of a shell script that starts the program with a saved session and a log file,
 * the logon being written into the session file. The tests go from the bare options (masking,
 * validation, writing) to the dialog, the scheduler and the session manager that opens the dialog.
 * The fixture replaces global hooks for message boxes, the opener and the scheduler, and puts them
 * back after each test. Where a dialog runs modally, a timer started before the blocking call
 * answers it.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <algorithm>
#include <QTimer>

#include "IniFile.h"
#include "TestSupport.h"
#include "UDB2DBLogonOption.h"
#include "UFileIO.h"
#include "UIControls.h"
#include "UIDialogs.h"
#include "ULogonBatchFile.h"
#include "USessionManager.h"
#include "USqlToolsRegistration.h"
#include "UStrovix.h"
#include "UTaskListForm.h"
#include "UTaskScheduler.h"

namespace {
// The dialog test spells these values out in its expected label text, so a change here has to be
// made there too. The tests vary only the password.
void Logon(TDB2DBLogonOption& option, const std::string& password) {
  option.Username = "db2inst1";
  option.Password = password;
  option.Database = "SAMPLE";
  option.Protocol = "TCPIP";
  option.Hostname = "db.example.org";
  option.Port = "50000";
  option.UseUnicode = "False";
}

// Tasks kept in memory: what the dialogs hand to the scheduler.
class TMemoryScheduler : public TTaskScheduler {
public:
  std::vector<TScheduledTask> Tasks() override { return FTasks; }
  void AddTask(const TScheduledTask& task) override { FTasks.push_back(task); }
  bool DeleteTask(const std::string&) override { return false; }
  // Public so that a test can read the tasks after SetDefault has taken over the scheduler.
  std::vector<TScheduledTask> FTasks;
};

class LogonBatchTest : public ::testing::Test {
protected:
  void SetUp() override {
    Dir = MakeTestDir("batch");
    // Message boxes would block the run; their texts are collected and answered with OK instead.
    // The lambda holds this fixture's address, so it must not stay installed beyond the test.
    TUIDialogs::Responder = [this](const TUIDialogs::TMessage& m) {
      Messages.push_back(m.Text);
      return TUIDialogs::maOk;
    };
    // "true" is the command that does nothing and succeeds, so no desktop program is started.
    TUIDialogs::Opener = "true";
  }
  // The hooks are global and would carry over into the next test: the responder would point to a
  // destroyed fixture, and the next test would find the old scheduler's tasks.
  void TearDown() override {
    TUIDialogs::Responder = nullptr;
    TUIDialogs::Opener = "xdg-open";
    TTaskScheduler::SetDefault(nullptr);
  }
  std::string Dir;
  std::vector<std::string> Messages;
};
} // namespace

// The mask is six asterisks for any password, even an empty one, so its length does not show.
// Knowing the password matters for a value such as x" db2_server="y, which looks like the end of
// the value followed by the next key.
TEST(LogonBatchOptions, MaskPasswordCoversTheWholeValue) {
  struct Case {
    std::string Password;
    std::string Expected;
  };
  const Case cases[] = {
      {"secret", " db2_username=\"db2inst1\" db2_password=\"******\" db2_server=\"SAMPLE\""},
      {"se\"cr\"et", " db2_username=\"db2inst1\" db2_password=\"******\" db2_server=\"SAMPLE\""},
      {"x\" db2_server=\"y", " db2_username=\"db2inst1\" db2_password=\"******\" db2_server=\"SAMPLE\""},
      {"", " db2_username=\"db2inst1\" db2_password=\"******\" db2_server=\"SAMPLE\""},
  };
  for (const Case& c : cases) {
    // The password goes in without any escaping, so a quote inside it looks just like the closing
    // one.
    const std::string text = " db2_username=\"db2inst1\" db2_password=\"" + c.Password + "\" db2_server=\"SAMPLE\"";
    EXPECT_EQ(TLogonBatchOptions::MaskPassword(text, c.Password), c.Expected) << c.Password;
  }
  // Without the password at hand the value still ends before the next key.
  EXPECT_EQ(TLogonBatchOptions::MaskPassword(" password=\"a\"b\" next=\"1\"", "other"), " password=\"******\" next=\"1\"");
  // With no further key behind it, the value runs to the last quote: a"b is masked whole, not just
  // up to its inner quote.
  EXPECT_EQ(TLogonBatchOptions::MaskPassword(" password=\"a\"b\"", "other"), " password=\"******\"");
  EXPECT_EQ(TLogonBatchOptions::MaskPassword(" user=\"u\" server=\"s\"", "p"), " user=\"u\" server=\"s\"");
}

TEST_F(LogonBatchTest, ScriptRunsTheProgramWithTheNamesAsTheyAre) {
  TDB2DBLogonOption source;
  Logon(source, "pw");
  TLogonBatchOptions options;
  options.SourceLogonOption = &source;
  // Blanks, both kinds of quotes, a dollar sign and backticks each mean something to the shell, so
  // the names only survive if the script quotes them properly.
  const std::string odd = Dir + "/my 'odd' \"names\" $HOME `id` Größe";
  // An earlier session file with an old logon and an unrelated section: the first has to be
  // replaced and the second has to survive, as checked at the end.
  ASSERT_EQ(UFileIO::ReplaceFileBytes(odd + ".uld", "[SourceDB]\nUsername=old\nDatabase=OLD\n[Unload]\nX=1\n"), 0);
  options.SessionFile = odd + ".uld";
  options.LogFile = odd + ".log";
  options.BatchFile = odd + ".sh";
  ASSERT_TRUE(options.Validate());
  options.WriteBatchFile();

  const std::string script = ReadWholeFile(options.BatchFile);
  EXPECT_EQ(script.find('\r'), std::string::npos);
  // Two line ends, for the "#!/bin/sh" line and a single command line. The search for '\r' matters
  // because the shell would take a carriage return as part of the last word.
  EXPECT_EQ(std::count(script.begin(), script.end(), '\n'), 2);
  EXPECT_EQ(script.rfind("#!/bin/sh\n", 0), 0u);
  REQUIRE_TOOL("command -v sh", "sh");
  // "sh -n" parses the script without running it. The output holds any error text followed by the
  // exit status, so "0\n" alone means no complaint and success.
  EXPECT_EQ(CommandOutput("sh -n " + ShellQuote(options.BatchFile) + " 2>&1; echo $?"), "0\n");

  // The program replaced by a stub that prints each argument on a line.
  const std::string stub = Dir + "/stub prog";
  ASSERT_EQ(UFileIO::ReplaceFileBytes(stub, "#!/bin/sh\nfor a; do printf '%s\\n' \"$a\"; done\n", 0755), 0);
  std::string stubbed = script;
  const std::string exe = ShellQuote(TBatchOptions::GetExeName());
  // Only the quoted program name is swapped, leaving the arguments as written. If the name were
  // not in the script, find would give npos and replace would throw, failing the test.
  stubbed.replace(stubbed.find(exe), exe.size(), ShellQuote(stub));
  const std::string stubScript = Dir + "/stubbed.sh";
  ASSERT_EQ(UFileIO::ReplaceFileBytes(stubScript, stubbed, 0755), 0);
  // One output line per argument shows that each name reached the program as a single word, with
  // nothing expanded by the shell.
  EXPECT_EQ(CommandOutput(ShellQuote(stubScript)), "session=" + odd + ".uld\nlogfile=" + odd + ".log\n");

  // The logon went into the session file, the old section rewritten, no target section.
  TIniFile ini(options.SessionFile);
  EXPECT_EQ(ini.ReadString("SourceDB", "Username", ""), "db2inst1");
  EXPECT_EQ(ini.ReadString("SourceDB", "Database", ""), "SAMPLE");
  EXPECT_NE(ini.ReadString("SourceDB", "Password", ""), "pw");
  const std::vector<std::string> sections = ini.ReadSections();
  // Only a source logon was set in the options, so no section may appear for a target.
  EXPECT_EQ(std::count(sections.begin(), sections.end(), "TargetDB"), 0);
  EXPECT_EQ(ini.ReadString("Unload", "X", ""), "1");
}

// The session file holds the password and the script names it: both for
// their owner only (the script still runs), whatever the umask, also where
// earlier files of those names were readable by others.
TEST_F(LogonBatchTest, TheSessionAndTheScriptAreForTheOwnerOnly) {
  // Under umask 022 an ordinary new file is typically readable by everyone (0666 becomes 0644), so
  // the narrow modes below have to come from the writing code. Fixing the value also keeps the
  // result independent of the caller's environment.
  const mode_t old = ::umask(022);
  // Gives the permission bits without the file type. A file that cannot be examined gives 0, which
  // matches neither expected mode.
  const auto mode = [](const std::string& file) {
    struct stat st {};
    return ::stat(file.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
  };
  TDB2DBLogonOption source;
  Logon(source, "pw");
  // The order matters: the second pass widens the modes of the files the first pass wrote, and
  // chmod would fail without them.
  for (const bool existing : {false, true}) {
    SCOPED_TRACE(existing ? "over files others could read" : "new files");
    TLogonBatchOptions options;
    options.SourceLogonOption = &source;
    options.SessionFile = Dir + "/job.uld";
    options.LogFile = Dir + "/job.log";
    options.BatchFile = Dir + "/job.sh";
    if (existing) {
      ASSERT_EQ(::chmod(options.SessionFile.c_str(), 0644), 0);
      ASSERT_EQ(::chmod(options.BatchFile.c_str(), 0755), 0);
    }
    options.WriteBatchFile();
    EXPECT_EQ(mode(options.SessionFile), 0600u);
    // The script needs the execute bit on top of read and write, hence 0700 where the session file
    // has 0600.
    EXPECT_EQ(mode(options.BatchFile), 0700u);
  }
  ::umask(old);
}

// Validate reports one problem at a time. With the password and all names missing it names the
// password; once that is set, the session file; with session and log file given, the batch file.
TEST_F(LogonBatchTest, ValidationTakesTheLogonFirstThenTheNames) {
  TDB2DBLogonOption source;
  Logon(source, "");
  TLogonBatchOptions options;
  options.SourceLogonOption = &source;
  EXPECT_FALSE(options.Validate());
  EXPECT_EQ(options.ErrorText, "Please enter Password.");
  // The options hold a pointer to the logon, so the change counts without setting it again.
  source.Password = "pw";
  EXPECT_FALSE(options.Validate());
  EXPECT_EQ(options.ErrorText, "Please enter sessoin file name.");
  // Without a source logon there is none to check, and validation goes straight to the names.
  options.SourceLogonOption = nullptr;
  options.SessionFile = "a.uld";
  options.LogFile = "a.log";
  EXPECT_FALSE(options.Validate());
  EXPECT_EQ(options.ErrorText, "Please enter batch file name.");
}

TEST_F(LogonBatchTest, DialogShowsTheMaskedLogonAndStopsAtAFailedValidation) {
  TDB2DBLogonOption source;
  // The quote inside the password makes sure that the label is masked to the value's real end.
  Logon(source, "top\"secret");
  TLogonBatchFileCreator creator;
  creator.SourceLogonOption = &source;
  auto made = creator.CreateDialog();
  auto& dialog = static_cast<TLogonBatchFileCreateDlg&>(*made);
  dialog.FillLabels();
  // Looks a label up by its component name; the cast is unchecked, so pass names of labels only.
  // "(missing)" keeps an absent label from passing as an empty caption, which two checks below
  // expect.
  auto caption = [&](const std::string& name) {
    for (TComponent* c : dialog.Components())
      if (c->Name == name) return static_cast<TUILabel*>(c)->Caption();
    return std::string("(missing)");
  };
  EXPECT_EQ(caption("lblSourceDBType"), "DB2 (Source DB)");
  EXPECT_EQ(caption("lblSourceDBOptionString"),
            " db2_username=\"db2inst1\" db2_password=\"******\" db2_server=\"SAMPLE\" db2_protocol=\"TCPIP\""
            " db2_hostname=\"db.example.org\" db2_port=\"50000\" db2_unicode=\"False\"");
  EXPECT_EQ(caption("lblDestDBType"), "");
  EXPECT_EQ(caption("lblDestDBOptionString"), "");

  auto scheduler = std::make_unique<TMemoryScheduler>();
  // The reference is taken before the pointer is moved. The object stays where it is, so it
  // remains usable until another default scheduler is set.
  TMemoryScheduler& tasks = *scheduler;
  TTaskScheduler::SetDefault(std::move(scheduler));
  dialog.SetSessionFile(Dir + "/orders.ulq");
  // Has to come after SetSessionFile, which fills in a script name of its own (orders.ulq gives
  // orders.sh).
  dialog.BatchFileEdit->SetText("");
  dialog.ScheduleClick();
  dialog.OkClick();
  // Both buttons validate, so each of the two clicks adds the same message once.
  EXPECT_EQ(Messages, (std::vector<std::string>{"Please enter batch file name.", "Please enter batch file name."}));
  EXPECT_FALSE(dialog.Created());
  EXPECT_TRUE(tasks.FTasks.empty());
  EXPECT_TRUE(ReadWholeFile(Dir + "/orders.ulq").empty()); // nothing written, not even the logon
}

TEST_F(LogonBatchTest, OkWritesAndScheduleHandsTheScriptToANewTask) {
  TDB2DBLogonOption source;
  Logon(source, "pw");
  auto scheduler = std::make_unique<TMemoryScheduler>();
  TMemoryScheduler& tasks = *scheduler;
  TTaskScheduler::SetDefault(std::move(scheduler));
  TLogonBatchFileCreator creator;
  creator.SourceLogonOption = &source;

  auto ok = creator.CreateDialog();
  ok->SetSessionFile(Dir + "/orders.ulq");
  EXPECT_EQ(ok->BatchFileEdit->Text(), Dir + "/orders.sh");
  static_cast<TLogonBatchFileCreateDlg&>(*ok).OkClick();
  EXPECT_EQ(Messages, std::vector<std::string>{"File " + Dir + "/orders.sh Created."});
  EXPECT_TRUE(static_cast<TLogonBatchFileCreateDlg&>(*ok).Created());

  // The new-task dialog gets a name and keeps the preset program; the list shows the task.
  int listedRows = -1;
  QTimer poll;
  // ScheduleClick opens its dialogs modally and returns only when they are closed. The timer keeps
  // firing in their event loops and handles whichever dialog is on top, telling them apart by
  // object name.
  QObject::connect(&poll, &QTimer::timeout, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal) return;
    if (modal->objectName() == "NewTaskDlg") {
      if (auto* name = modal->findChild<QLineEdit*>("edtTaskName")) name->setText("Orders nightly");
      modal->findChild<QPushButton*>("btnOK")->click();
    } else if (modal->objectName() == "TaskListForm") {
      if (auto* table = modal->findChild<QTableWidget*>("grdTasks")) listedRows = table->rowCount();
      // The list has to be closed here, after its rows are counted, or ScheduleClick would never
      // return.
      static_cast<QDialog*>(modal)->reject();
    }
  });
  poll.start(10);
  auto scheduled = creator.CreateDialog();
  scheduled->SetSessionFile(Dir + "/nightly.ulq");
  static_cast<TLogonBatchFileCreateDlg&>(*scheduled).ScheduleClick();
  ASSERT_EQ(tasks.FTasks.size(), 1u);
  EXPECT_EQ(tasks.FTasks[0].Name, "Orders nightly");
  // The test enters no schedule, so this is the dialog's preset: in cron notation, 02:00 every
  // day.
  EXPECT_EQ(tasks.FTasks[0].Schedule, "0 2 * * *");
  EXPECT_EQ(tasks.FTasks[0].Program, Dir + "/nightly.sh");
  EXPECT_EQ(listedRows, 1);
  EXPECT_TRUE(static_cast<TLogonBatchFileCreateDlg&>(*scheduled).Created());
  EXPECT_FALSE(ReadWholeFile(Dir + "/nightly.sh").empty());
}

TEST_F(LogonBatchTest, TheSessionManagerHandsASavedSessionToTheProgramsLogonDialog) {
  TStrovix* app = TStrovix::Instance("/opt/strovix", {});
  ASSERT_NE(app, nullptr);
  ASSERT_NE(TSessionManager::Current, nullptr);
  // One creator: the wizards' session manager and the main window's tool.
  auto* creator = dynamic_cast<TLogonBatchFileCreator*>(TSessionManager::Current->BatchFileCreator());
  ASSERT_NE(creator, nullptr);
  EXPECT_EQ(&LogonBatchFileCreator(), creator);
  EXPECT_EQ(creator->SourceLogonOption, app->GetSourceLogonOption());
  // Fills the program's own logon object. The creator points to the same one, so the dialog shows
  // these values without being told.
  auto* source = static_cast<TDB2DBLogonOption*>(app->GetSourceLogonOption());
  Logon(*source, "pw");

  std::string sessionFile, logonText;
  QTimer poll;
  // CreateBatchFileForSession blocks while its dialog is open, so this callback reads the fields
  // and then cancels. A dialog without a Cancel button is rejected instead, so that the test
  // cannot hang on it.
  QObject::connect(&poll, &QTimer::timeout, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal) return;
    // The named widget is a compound one; the text sits in the line edit inside it.
    if (auto* edit = modal->findChild<QWidget*>("edtSessionFile")) sessionFile = edit->findChild<QLineEdit*>()->text().toStdString();
    if (auto* text = modal->findChild<QLabel*>("lblSourceDBOptionString")) logonText = text->text().toStdString();
    if (auto* cancel = modal->findChild<QPushButton*>("btnCancel")) cancel->click();
    else static_cast<QDialog*>(modal)->reject();
  });
  poll.start(10);
  // What "Save && Make Batch File" does once the session is saved.
  TSessionManager::Current->BatchFileCreator()->CreateBatchFileForSession(Dir + "/orders.uld");
  poll.stop();
  EXPECT_EQ(sessionFile, Dir + "/orders.uld");
  EXPECT_NE(logonText.find("db2_username=\"db2inst1\""), std::string::npos) << logonText;
  EXPECT_TRUE(ReadWholeFile(Dir + "/orders.sh").empty()); // cancelled: nothing written
  TStrovix::Free();
  EXPECT_EQ(TSessionManager::Current, nullptr);
  // The creator can still be reached after Free, while the logon it pointed to belonged to the
  // program object. The pointer therefore has to be cleared.
  EXPECT_EQ(LogonBatchFileCreator().SourceLogonOption, nullptr);
}
