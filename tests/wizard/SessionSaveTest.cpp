// Saving a wizard's session: the question when the run page closes, the Save
// Session dialog, the batch file offered after a save, and a save that fails.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <functional>

#include "UBatchFileCreator.h"
#include "UException.h"
#include "UConvertSession.h"
#include "UConvertSessionViewConfiguration.h"
#include "UFileUtil.h"
#include "USessionManager.h"
#include "WizardTestParts.h"

using namespace wizardtest;

namespace {
// Acts on the Save Session dialog once it is shown modally.
void WhenSaveDialogShows(std::function<void(QDialog&)> act) {
  // The call that opens the dialog blocks until it closes, so this must be called first; the timer
  // then fires inside the dialog's own event loop. It is on the heap because it outlives this
  // function.
  auto* timer = new QTimer();
  QObject::connect(timer, &QTimer::timeout, [timer, act] {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    // Until the right dialog is up, the timer simply tries again at its next tick, and other modal
    // windows are left alone.
    if (!dialog || dialog->objectName() != "SessionSaveDlg") return;
    // Stopped before acting, so that it cannot fire a second time if the action runs events.
    // Deletion is deferred because this code runs from the timer's own signal.
    timer->stop();
    timer->deleteLater();
    act(*dialog);
  });
  timer->start(5);
}

void Type(QDialog& dialog, const std::string& fileName) {
  // The named widget is a container; the text field is the QLineEdit inside it.
  dialog.findChild<QWidget*>("edtSessionFile")->findChild<QLineEdit*>()->setText(QString::fromStdString(fileName));
}
void Press(QDialog& dialog, const char* button) { dialog.findChild<QPushButton*>(button)->click(); }

// The batch-file dialog of the tests: shows nothing, remembers its three names.
class TTestBatchDlg : public TBatchFileCreateDlg {
public:
  explicit TTestBatchDlg(std::vector<std::string>& shown) : TBatchFileCreateDlg("frmBatch"), Shown(shown) {
    SessionFileLabel = &Add<TUILabel>("lblSessionFile");
    SessionFileLabel->SetCaption("Session File");
    SessionFileEdit = &Add<TUIEdit>("edtSessionFile");
    LogFileEdit = &Add<TUIEdit>("edtLogFile");
    BatchFileEdit = &Add<TUIEdit>("edtBatchFile");
    // The options write nothing, so accepting the dialog could not leave a batch file behind.
    struct TOptions : TBatchOptions {
      void WriteBatchFile() override {}
    };
    BatchOptions = std::make_unique<TOptions>();
  }
  void ShowDialog() override { Shown = {SessionFileEdit->Text(), LogFileEdit->Text(), BatchFileEdit->Text()}; }
  // A reference to the creator's list, since the dialog may be gone by the time a test looks at
  // the names.
  std::vector<std::string>& Shown;
};

class TTestBatchCreator : public TBatchFileCreator {
public:
  std::unique_ptr<TBatchFileCreateDlg> CreateDialog() override { return std::make_unique<TTestBatchDlg>(Shown); }
  std::vector<std::string> Shown;
};

class SessionSave : public TWizardFixture {
protected:
  void SetUp() override {
    TWizardFixture::SetUp();
    StandInRuns();
    TSessionManager::Current = &Manager;
    // A dialog the test did not expect must not hang it.
    Guard.setSingleShot(true);
    // Rejecting the dialog lets the blocked call return, so the test ends with a recorded failure
    // instead of waiting for ever. The timer is single-shot and covers one dialog per test.
    QObject::connect(&Guard, &QTimer::timeout, [] {
      ADD_FAILURE() << "a modal dialog was left open";
      if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) d->reject();
    });
    Guard.start(5000);
  }
  void TearDown() override {
    // The global pointer refers to a member of this fixture, so it is cleared before the fixture
    // is destroyed.
    TSessionManager::Current = nullptr;
    TWizardFixture::TearDown();
  }
  bool CanClose(TConvertWizard& w) {
    bool canClose = false;
    // The flag starts as false, so true can only come from the wizard itself.
    w.CanClose(nullptr, canClose);
    return canClose;
  }
  std::vector<std::string> Questions() const {
    std::vector<std::string> q;
    // Keeps the messages that begin with the save question; errors and other messages shown by a
    // test are left out.
    for (const std::string& m : Messages)
      if (m.rfind("Save changed session now?", 0) == 0) q.push_back(m);
    return q;
  }
  bool Validated() const { return std::count(Calls().begin(), Calls().end(), "SourceSet.Validate") > 0; }

  QTimer Guard;
  TTestBatchCreator Creator;
  // Declared after Creator, whose address it takes, and so destroyed before it.
  TSessionManager Manager{&Creator};
};
} // namespace

TEST_F(SessionSave, ClosingAsksOnlyForAChangedSessionAndNoClosesWithoutValidating) {
  // An empty session (no items chosen yet): nothing to ask.
  auto empty = NewWizard("TableSetToExcelSet");
  EXPECT_TRUE(CanClose(*empty));
  EXPECT_TRUE(Questions().empty());

  // A session like its file: nothing to ask.
  auto saved = NewWizard("TableToExcel");
  saved->ViewConfiguration().SaveSessionOptions();
  saved->Session().SaveToFile(Dir + "/same.uld");
  // The page's options go into the session, the session into the file, and the file back into the
  // session, so that nothing differs from what is stored.
  saved->Session().LoadFromFile(Dir + "/same.uld");
  EXPECT_TRUE(CanClose(*saved));
  EXPECT_TRUE(Questions().empty());

  // Changed, and the user says No: closes, nothing validated.
  auto changed = NewWizard("TableToExcel");
  Answer = TUIDialogs::maNo;
  // Makes the source page's validation fail. It stays false for the Yes case below, where
  // validation does run and has to keep the wizard open.
  TGateSourceSet::Pass = false;
  EXPECT_TRUE(CanClose(*changed));
  ASSERT_EQ(Questions().size(), 1u);
  EXPECT_EQ(Questions()[0], "Save changed session now?\n" + changed->Session().GetDescription());
  EXPECT_FALSE(Validated());

  // Yes with a page whose input is invalid: the wizard stays open, nothing saved.
  Answer = TUIDialogs::maYes;
  EXPECT_FALSE(CanClose(*changed));
  EXPECT_TRUE(Validated());
  EXPECT_TRUE(changed->Session().FileName().empty());
}

TEST_F(SessionSave, CancellingTheSaveDialogFromTheQuestionStillCloses) {
  auto w = NewWizard("TableToExcel");
  WhenSaveDialogShows([](QDialog& d) { Press(d, "btnCancel"); });
  // Cancelling the dialog is the user's choice and lets the wizard close with nothing saved; a
  // save that fails keeps it open, as a later test shows.
  EXPECT_TRUE(CanClose(*w));
  EXPECT_EQ(Questions().size(), 1u);
  EXPECT_TRUE(w->Session().FileName().empty());
}

TEST_F(SessionSave, ABareNameGoesIntoTheDocumentsFolderWithBlanksReplaced) {
  auto w = NewWizard("TableToExcel");
  WhenSaveDialogShows([](QDialog& d) {
    Type(d, "my export");
    Press(d, "btnSave");
    // If Save did not close the dialog, Cancel does, so the test fails on its checks at once and
    // does not wait for the guard timer.
    if (d.isVisible()) Press(d, "btnCancel");
  });
  EXPECT_TRUE(w->ViewConfiguration().SaveSession());
  // The bare name "my export" gets the folder, an underscore for its blank and the extension, and
  // becomes "my_export.uld".
  const std::string expected = Env("XDG_DOCUMENTS_DIR") + "/Strovix/my_export.uld";
  EXPECT_EQ(w->Session().FileName(), expected);
  EXPECT_TRUE(UFileUtil::FileExists(expected));
  // Nothing but the session was asked for.
  EXPECT_TRUE(Creator.Shown.empty());
  // This folder lies outside the test's own directory, so it is removed here to keep the file from
  // later tests.
  std::filesystem::remove_all(Env("XDG_DOCUMENTS_DIR") + "/Strovix");
}

// The backup keeps an earlier session file; a new session has none to keep.
TEST_F(SessionSave, ANewSessionLeavesNoBackupAndSavingAgainKeepsTheEarlierFile) {
  auto w = NewWizard("TableToExcel");
  const std::string file = Dir + "/fresh.uld";
  auto saveAs = [&] {
    // Each save needs a helper of its own, since a helper stops after the first dialog it has
    // acted on.
    WhenSaveDialogShows([&](QDialog& d) {
      Type(d, file);
      Press(d, "btnSave");
      if (d.isVisible()) Press(d, "btnCancel");
    });
    return w->ViewConfiguration().SaveSession();
  };
  ASSERT_TRUE(saveAs());
  EXPECT_TRUE(UFileUtil::FileExists(file));
  EXPECT_FALSE(UFileUtil::FileExists(file + ".bak"));
  // Read before the second save replaces the file; the backup must equal this earlier content.
  const std::string first = UFileUtil::LoadStringFromFile(file);
  ASSERT_TRUE(saveAs());
  ASSERT_TRUE(UFileUtil::FileExists(file + ".bak"));
  EXPECT_EQ(UFileUtil::LoadStringFromFile(file + ".bak"), first);
}

TEST_F(SessionSave, SaveAndMakeBatchFileOffersTheBatchFileNamedLikeTheSession) {
  auto w = NewWizard("TableToExcel");
  const std::string file = Dir + "/orders.uld";
  WhenSaveDialogShows([&](QDialog& d) {
    Type(d, file);
    Press(d, "btnBatch");
    if (d.isVisible()) Press(d, "btnCancel");
  });
  EXPECT_TRUE(w->ViewConfiguration().SaveSession());
  // The log and batch names are the session's with the extension exchanged: "orders.uld" gives
  // "orders.log" and "orders.sh" in the same folder.
  EXPECT_EQ(Creator.Shown, (std::vector<std::string>{file, Dir + "/orders.log", Dir + "/orders.sh"}));
}

TEST_F(SessionSave, AnEmptyOrUncreatableNameKeepsTheDialogOpen) {
  auto w = NewWizard("TableToExcel");
  // A plain file stands where the path typed below needs a folder, so "plain/x.uld" can not be
  // created, whatever the user's rights.
  std::ofstream(Dir + "/plain") << "a file, not a folder";
  std::vector<std::string> afterEach;
  WhenSaveDialogShows([&](QDialog& d) {
    // Blanks alone count as an empty name.
    Type(d, "  ");
    Press(d, "btnSave");
    afterEach.push_back(d.isVisible() ? "open" : "closed");
    Type(d, Dir + "/plain/x.uld");
    Press(d, "btnSave");
    afterEach.push_back(d.isVisible() ? "open" : "closed");
    Press(d, "btnCancel");
  });
  EXPECT_FALSE(w->ViewConfiguration().SaveSession());
  EXPECT_EQ(afterEach, (std::vector<std::string>{"open", "open"}));
  ASSERT_EQ(Messages.size(), 2u);
  EXPECT_EQ(Messages[0], "Please choose/enter Sessoin file.");
  // The system's reason stands between the two fixed parts and differs between platforms, so just
  // the start and the end are compared.
  EXPECT_EQ(Messages[1].rfind("Can not create Session file \"" + Dir + "/plain/x.uld\": ", 0), 0u) << Messages[1];
  EXPECT_NE(Messages[1].find(", please select another file."), std::string::npos);
}

namespace {
// A source whose options cannot be written: the disk is full.
class TFailSaveSourceOptions : public testparts::TTestSourceOptions {
public:
  void SaveToFile(const std::string&, const std::string&) override { throw Exception("Disk full"); }
};
} // namespace

TEST_F(SessionSave, AFailedSaveOnCloseShowsItsErrorAndKeepsTheWizardOpen) {
  TRttiUtil::Register("UFailSaveSourceOptions.TFailSaveSourceOptions",
                      [] { return std::make_unique<TFailSaveSourceOptions>(); }, nullptr);
  // Both registrations must come before NewWizard, because the wizard's source options are made
  // from the class registered at that time. The class is named here without its unit and leading
  // T.
  Factory->RegisterSourceTypeClass("Table", "SourceOptions", "FailSaveSourceOptions");
  auto w = NewWizard("TableToExcel");
  WhenSaveDialogShows([&](QDialog& d) {
    Type(d, Dir + "/full.uld");
    Press(d, "btnSave");
    if (d.isVisible()) Press(d, "btnCancel");
  });
  EXPECT_FALSE(CanClose(*w));
  // The whole list is compared: the question, then the exception's text, and no further message.
  EXPECT_EQ(Messages, (std::vector<std::string>{"Save changed session now?\n" + w->Session().GetDescription(),
                                                "Disk full"}));
}

TEST(BatchOptions, TheFirstMissingNameIsReported) {
  struct TOptions : TBatchOptions {
    void WriteBatchFile() override {}
  } o;
  // Names are checked in the order session, log, batch, and the first missing one is reported.
  // Filling one at a time moves the error on to the next, until all three are there.
  EXPECT_FALSE(o.Validate());
  EXPECT_EQ(o.ErrorText, "Please enter sessoin file name.");
  o.SessionFile = "a.uld";
  EXPECT_FALSE(o.Validate());
  EXPECT_EQ(o.ErrorText, "Please enter log file name.");
  o.LogFile = "a.log";
  EXPECT_FALSE(o.Validate());
  EXPECT_EQ(o.ErrorText, "Please enter batch file name.");
  o.BatchFile = "a.sh";
  EXPECT_TRUE(o.Validate());
  EXPECT_EQ(o.Kind, "session");
  EXPECT_FALSE(TBatchOptions::GetExeName().empty());
}

TEST(BatchOptions, ATaskKindRenamesTheFirstFileAndNamesWithoutExtensionGetOne) {
  std::vector<std::string> shown;
  TTestBatchDlg dialog(shown);
  dialog.SetKind("Session");
  EXPECT_EQ(dialog.SessionFileLabel->Caption(), "Session File");
  dialog.SetKind("TASK");
  EXPECT_EQ(dialog.SessionFileLabel->Caption(), "Task File");
  // The kind is taken without regard to case and kept in lower case, so "TASK" is stored as
  // "task".
  EXPECT_EQ(dialog.BatchOptions->Kind, "task");
  dialog.SetSessionFile("/data/nightly");
  // There is no extension to exchange in "/data/nightly", so the new one is appended to the whole
  // name.
  EXPECT_EQ(dialog.LogFileEdit->Text(), "/data/nightly.log");
  EXPECT_EQ(dialog.BatchFileEdit->Text(), "/data/nightly.sh");
}
