#pragma once
// Services that the application shell provides to the lower subsystems. The
// shell fills them at start; until then they do nothing, so the core runs the
// same with no window (command line, tests).
#include <functional>
#include <string>

struct TCoreHooks {
  // Shows the exception report when errors were logged since the last report (GUI only).
  static std::function<void(const std::string& message)> ReportIfErrors;
  // True while the application runs with its main window.
  static std::function<bool()> IsGUI;
  // Lets the GUI process pending events between records of a long run.
  static std::function<void()> ProcessMessages;

  // Reports an exception that reached an event handler of the window: the
  // event loop must never see one. The window road routes it to the program's
  // exception report; unset, it is logged and written to standard error.
  static std::function<void(const std::string& message)> ReportException;

  // Opens a window of the main form that runs the SQL text and shows its rows
  // (the source pages' "view data"). Unset without a main window: nothing.
  static std::function<void(const std::string& sql)> ViewSqlData;

  static void CallReportException(const std::string& message) noexcept;
  static void CallViewSqlData(const std::string& sql) {
    if (ViewSqlData) ViewSqlData(sql);
  }
  static void CallReportIfErrors(const std::string& message) {
    if (ReportIfErrors) ReportIfErrors(message);
  }
  static bool CallIsGUI() { return IsGUI ? IsGUI() : false; }
  static void CallProcessMessages() {
    if (ProcessMessages) ProcessMessages();
  }
};

// Whether database readers deliver date and time values in the standard text
// form; answered once by the application object (false in this product).
extern bool StandardDateTimeText;
