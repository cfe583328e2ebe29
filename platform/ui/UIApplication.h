#pragma once
// The window program's application object. Every event of the program is
// delivered through its notify, so an exception that a handler lets out (a
// paint, a model asked for data, a timer, a slot not wrapped in
// TUIEvents::Guard) is stopped there and goes to the exception report like the
// exceptions of the guarded handlers, instead of unwinding through Qt and
// ending the program.
#include <QApplication>

class TUIApplication : public QApplication {
public:
  TUIApplication(int& argc, char** argv);
  bool notify(QObject* receiver, QEvent* event) override;
};
