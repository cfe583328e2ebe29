#pragma once
// Events of the controls, and the one road by which an exception raised in an
// event handler leaves it: handlers run inside Qt's event loop, which must
// never see an exception, so every handler is called through Guard.
#include <exception>
#include <functional>
#include <string>

class TObject;

// A saved event handler: the code to run and the object it belongs to. An
// empty Code means the event does not fire (the views detach events this way
// while the program fills the controls).
struct TNotifyEvent {
  std::function<void(TObject* sender)> Code;
  void* Data = nullptr;

  explicit operator bool() const { return static_cast<bool>(Code); }
  void operator()(TObject* sender) const {
    if (Code) Code(sender);
  }
};

struct TUIEvents {
  // Receives every exception that escapes an event handler. The composition
  // root routes it to the program's exception report; unset, the message goes
  // to standard error.
  static std::function<void(const std::string& message)> ExceptionHandler;

  // Runs handler; whatever it throws is handed to ExceptionHandler.
  static void Guard(const std::function<void()>& handler) noexcept;
  static void Report(const std::string& message) noexcept;
};
