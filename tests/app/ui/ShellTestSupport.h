#pragma once
// What the window tests of the application shell share: the window system,
// the app's registrations, and acting on a modal dialog once it is open.
#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "UIDialogs.h"

// Runs the action on the next modal dialog named objectName (any modal
// dialog when empty) as soon as it shows; gives up after a few seconds.
void WhenModal(const std::string& objectName, std::function<void(QWidget* dialog)> action);

// Answers message boxes with the given answer and keeps their texts.
class TMessageLog {
public:
  explicit TMessageLog(TUIDialogs::TAnswer answer = TUIDialogs::maOk);
  ~TMessageLog();
  std::vector<std::string> Texts;

private:
  std::function<TUIDialogs::TAnswer(const TUIDialogs::TMessage&)> FPrevious;
};

// Collects the exceptions that escape event handlers.
class TEventErrors {
public:
  TEventErrors();
  ~TEventErrors();
  std::vector<std::string> Messages;

private:
  std::function<void(const std::string&)> FPrevious;
};

// Deletes what waits for deletion (closed child windows).
void FlushDeletes();

template <typename T>
T* Child(QWidget* parent, const char* name) {
  return parent->findChild<T*>(name);
}
