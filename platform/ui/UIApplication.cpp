/*
 * Wraps Qt's event delivery in a catch: what a handler throws is reported, and the event then
 * counts as not handled.
 */
#include "UIApplication.h"

#include <exception>

#include "UIEvents.h"

TUIApplication::TUIApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TUIApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::exception& e) {
    TUIEvents::Report(e.what());
  } catch (...) {
    TUIEvents::Report("Unknown exception in an event handler");
  }
  return false;
}
