/*
 * Drives the dialog helpers with answers given in code, then checks what was asked and what came
 * back. The answering hook, the program that opens documents and the PATH are shared by the whole
 * process, so a test that changes one has to undo it for those that follow. Further tests cover
 * how often pending events run, how busy cursors nest and how filter strings are turned into Qt's
 * form.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QTimer>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "EnvOverride.h"
#include "TestSupport.h"
#include "UException.h"
#include "UIControls.h"
#include "UIDialogs.h"

namespace {
// Acts as the shared responder for as long as it lives, giving one fixed answer to each message
// and recording them in order. The hook holds this object's address, so the object must stay where
// it was built. The destructor clears the hook and does not bring back an earlier one, so two of
// these must not overlap.
class Responder {
public:
  explicit Responder(TUIDialogs::TAnswer answer) {
    TUIDialogs::Responder = [this, answer](const TUIDialogs::TMessage& m) {
      Asked.push_back(m);
      return answer;
    };
  }
  ~Responder() { TUIDialogs::Responder = nullptr; }
  std::vector<TUIDialogs::TMessage> Asked;
};
} // namespace

TEST(UIDialogs, MessagesAndQuestionsGoToTheResponderWhenOneIsSet) {
  {
    Responder yes(TUIDialogs::maYes);
    TUIDialogs::MessageBox("Please select a table", TUIDialogs::mkWarning);
    EXPECT_TRUE(TUIDialogs::AskYesNo("Save the session?"));
    ASSERT_EQ(yes.Asked.size(), 2u);
    EXPECT_EQ(yes.Asked[0].Text, "Please select a table");
    EXPECT_EQ(yes.Asked[0].Kind, TUIDialogs::mkWarning);
    EXPECT_FALSE(yes.Asked[0].Question);
    EXPECT_TRUE(yes.Asked[1].Question);
  }
  {
    Responder no(TUIDialogs::maNo);
    EXPECT_FALSE(TUIDialogs::AskYesNo("Overwrite?"));
    EXPECT_EQ(TUIDialogs::AskYesNoCancel("Save?"), TUIDialogs::maNo);
  }
  {
    Responder cancel(TUIDialogs::maCancel);
    std::string value = "Sheet1";
    // A cancelled input returns false and leaves the caller's string as it was.
    EXPECT_FALSE(TUIDialogs::InputQuery("Sheet", "Name of the sheet", value));
    EXPECT_EQ(value, "Sheet1");
  }
}

// With no opener installed nothing can open the file: a plain message says
// so, no error is raised for the exception report.
TEST(UIDialogs, OpenDocumentWithNoOpenerSaysSoInAPlainMessage) {
  const std::string saved = TUIDialogs::Opener;
  {
    Responder ok(TUIDialogs::maOk);
    TUIDialogs::Opener = "/nonexistent/opener";
    EXPECT_FALSE(TUIDialogs::TryOpenDocument("/tmp/book.xlsx"));
    // TryOpenDocument tells failure by its result alone; OpenDocument turns the same failure into
    // a message, so the count goes from zero here to one below.
    EXPECT_TRUE(ok.Asked.empty());
    EXPECT_NO_THROW(TUIDialogs::OpenDocument("/tmp/book.xlsx"));
    ASSERT_EQ(ok.Asked.size(), 1u);
    EXPECT_EQ(ok.Asked[0].Kind, TUIDialogs::mkWarning);
    EXPECT_FALSE(ok.Asked[0].Question);
    EXPECT_EQ(ok.Asked[0].Text,
              "No program to open \"/tmp/book.xlsx\" was found: /nonexistent/opener could not be started.");
    TUIDialogs::Opener = "true"; // a program that starts and ends at once
    EXPECT_TRUE(TUIDialogs::TryOpenDocument("/tmp/book.xlsx"));
    TUIDialogs::OpenDocument("/tmp/book.xlsx");
    // Still the one message from the failed start: a successful open adds none.
    EXPECT_EQ(ok.Asked.size(), 1u);
  }
  TUIDialogs::Opener = saved;
}

// The opener starts but no program takes the file (xdg-open ends with 3):
// the same plain message, told when the opener ends, while the window goes on
// with its events in the meantime.
TEST(UIDialogs, OpenDocumentSaysSoWhenTheOpenerFindsNoProgram) {
  const std::string dir = MakeTestDir("failing-opener");
  {
    // Ends with 3 once the test lets it.
    std::ofstream out(dir + "/xdg-open");
    // The script polls for a file named go, so the test decides when it ends and can look at the
    // state while it still runs.
    out << "#!/bin/sh\nwhile [ ! -e '" << dir << "/go' ]; do sleep 0.02; done\nexit 3\n";
  }
  // A file written through a stream is not executable by itself. The stream's block has ended by
  // now, as a script still open for writing may fail to start.
  std::filesystem::permissions(dir + "/xdg-open", std::filesystem::perms::owner_all);
  const char* path = std::getenv("PATH");
  // The test's directory comes first so that its xdg-open is found before a real one; the rest of
  // the path stays because the script needs sleep.
  TEnvOverride withOpener("PATH", dir + ":" + (path ? path : "/usr/bin:/bin"));
  const std::string saved = TUIDialogs::Opener;
  TUIDialogs::Opener = "xdg-open";
  Responder ok(TUIDialogs::maOk);
  TUIDialogs::OpenDocument("/tmp/book.xlsx");
  // Back at once, the opener still running.
  EXPECT_TRUE(ok.Asked.empty());
  std::ofstream(dir + "/go") << "";
  // The message can only arrive while events are processed. 500 rounds with a 10 ms sleep each
  // allow at least 5 seconds before the test gives up.
  for (int i = 0; i < 500 && ok.Asked.empty(); ++i) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Put back before the assertion below, which leaves the test at once when it fails.
  TUIDialogs::Opener = saved;
  ASSERT_EQ(ok.Asked.size(), 1u);
  EXPECT_EQ(ok.Asked[0].Kind, TUIDialogs::mkWarning);
  EXPECT_FALSE(ok.Asked[0].Question);
  EXPECT_EQ(ok.Asked[0].Text, "No program to open \"/tmp/book.xlsx\" was found: xdg-open ended with exit code 3.");
}

TEST(UIDialogs, PendingEventsRunAtMostAboutEveryFiftyMilliseconds) {
  int delivered = 0;
  // Wait out any earlier call's interval.
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  // A zero timer fires only when events are processed, so the counter shows whether the call
  // really ran them.
  QTimer::singleShot(0, [&] { ++delivered; });
  TUIDialogs::ProcessPendingEvents();
  EXPECT_EQ(delivered, 1);
  QTimer::singleShot(0, [&] { ++delivered; });
  TUIDialogs::ProcessPendingEvents(); // too soon: nothing runs
  EXPECT_EQ(delivered, 1);
  // The second timer was held back, not lost: once the interval has passed, the next call delivers
  // it and the count reaches 2.
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  TUIDialogs::ProcessPendingEvents();
  EXPECT_EQ(delivered, 2);
}

TEST(UIDialogs, BusyCursorNests) {
  {
    TBusyCursor outer;
    {
      TBusyCursor inner;
      EXPECT_NE(QGuiApplication::overrideCursor(), nullptr);
    }
    // The inner cursor has ended, yet the outer one must still hold the override.
    EXPECT_NE(QGuiApplication::overrideCursor(), nullptr);
  }
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST(UIFileNameEdit, FiltersInQtsForm) {
  // Descriptions and patterns alternate between bars: semicolons inside a pattern become spaces,
  // and pairs are joined with two semicolons. A description that already shows its pattern still
  // gets it appended, and one without a pattern passes through unchanged.
  const struct {
    const char *filter, *qt;
  } cases[] = {
      {"Excel Files|*.xls;*.xlsx", "Excel Files (*.xls *.xlsx)"},
      {"Export From Table Session(*.uld)|*.uld", "Export From Table Session(*.uld) (*.uld)"},
      {"Excel 2007|*.xlsx|All Files|*.*", "Excel 2007 (*.xlsx);;All Files (*.*)"},
      {"", ""},
      {"Only a description", "Only a description"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.filter);
    EXPECT_EQ(TUIFileNameEdit::QtFilter(c.filter), c.qt);
  }
}
