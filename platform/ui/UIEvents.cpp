/*
 * Turns what a handler throws into a message: Guard catches it and passes the text to Report,
 * which writes to standard error when ExceptionHandler is unset or itself throws.
 */
#include "UIEvents.h"

#include <iostream>

std::function<void(const std::string&)> TUIEvents::ExceptionHandler;

void TUIEvents::Report(const std::string& message) noexcept {
  try {
    if (ExceptionHandler) {
      ExceptionHandler(message);
      return;
    }
  } catch (...) {
    // The report itself failed; standard error is the last place left.
  }
  std::cerr << message << std::endl;
}

void TUIEvents::Guard(const std::function<void()>& handler) noexcept {
  try {
    handler();
  } catch (const std::exception& e) {
    Report(e.what());
  } catch (...) {
    Report("Unknown exception in an event handler");
  }
}
