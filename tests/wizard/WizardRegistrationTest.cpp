// What the wizard library's registration wires up (the test program makes
// every Register call, as the program's start does).
#include <gtest/gtest.h>

#include <QTimer>
#include <chrono>
#include <thread>

#include "UCoreHooks.h"
#include "UException.h"
#include "UIControls.h"
#include "UIForm.h"
#include "ULog.h"
#include "UMemoryLogAppender.h"

TEST(WizardRegistration, HandlerExceptionsReachTheCoresExceptionReport) {
  std::vector<std::string> reported;
  // The hook is global and this lambda refers to a local vector, so it is reset to null below
  // before the vector goes away.
  TCoreHooks::ReportException = [&](const std::string& m) { reported.push_back(m); };
  TUIForm form("frmSource");
  auto& next = form.Add<TUIButton>("btnNext");
  next.OnClick = TNotifyEvent{[](TObject*) { throw Exception("Please select a table"); }, nullptr};
  // The handler's exception doesn't come out of Click; it arrives at the hook as its message text.
  next.Click();
  TCoreHooks::ReportException = nullptr;
  EXPECT_EQ(reported, (std::vector<std::string>{"Please select a table"}));
}

TEST(WizardRegistration, WithoutAReportTheExceptionIsLoggedAndWrittenToStandardError) {
  TMemoryLogAppender log;
  TLog::Global().AddAppender(&log);
  TUIForm form("frmSource");
  auto& next = form.Add<TUIButton>("btnNext");
  next.OnClick = TNotifyEvent{[](TObject*) { throw Exception("No table"); }, nullptr};
  // Only the click is captured, and no report hook is set, so the text found in both places comes
  // from the fallback.
  testing::internal::CaptureStderr();
  next.Click();
  const std::string err = testing::internal::GetCapturedStderr();
  TLog::Global().RemoveAppender(&log);
  EXPECT_NE(err.find("No table"), std::string::npos);
  EXPECT_NE(log.GetText().find("No table"), std::string::npos);
}

TEST(WizardRegistration, LongRunsProcessTheWindowsPendingEvents) {
  int delivered = 0;
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  // A zero-delay timer still waits for Qt to process events, so delivered becomes 1 only if
  // CallProcessMessages does that before it returns.
  QTimer::singleShot(0, [&] { ++delivered; });
  TCoreHooks::CallProcessMessages();
  EXPECT_EQ(delivered, 1);
}
