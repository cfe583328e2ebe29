#include "UCoreHooks.h"

#include <iostream>

#include "ULog.h"

std::function<void(const std::string&)> TCoreHooks::ReportIfErrors;
std::function<bool()> TCoreHooks::IsGUI;
std::function<void()> TCoreHooks::ProcessMessages;
std::function<void(const std::string&)> TCoreHooks::ReportException;
std::function<void(const std::string&)> TCoreHooks::ViewSqlData;

void TCoreHooks::CallReportException(const std::string& message) noexcept {
  try {
    if (ReportException) {
      ReportException(message);
      return;
    }
  } catch (const std::exception& e) {
    // The report failed too: both go to the log below.
    TLog::LogInHandler(TLog::Global(), 3, std::string("Exception report failed: ") + e.what());
  } catch (...) {
  }
  TLog::LogInHandler(TLog::Global(), 3, message);
  std::cerr << message << std::endl;
}

bool StandardDateTimeText = false;
