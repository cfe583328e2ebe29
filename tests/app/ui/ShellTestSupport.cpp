/*
 * Gives the window tests their application object, a one-time class registration, and ways to act
 * on dialogs, message boxes and event errors. WhenModal queues a self-deleting poller on the event
 * loop, so call it before the code that opens the dialog and blocks. The two log classes replace a
 * global hook in the constructor and restore it in the destructor, so nested ones must end in
 * reverse order.
 */
#include "ShellTestSupport.h"

#include <QCoreApplication>
#include <QEvent>
#include <memory>

#include "QtTestApp.h"
#include "UAppRegistration.h"
#include "UIApplication.h"
#include "UIEvents.h"

// The program's own application object, as the window road makes it.
STROVIX_QT_TEST_APP_OF(TUIApplication);

namespace {
class TRegisterApp : public ::testing::Environment {
public:
  void SetUp() override { RegisterAppClasses(); }
};
::testing::Environment* const AppRegistration = ::testing::AddGlobalTestEnvironment(new TRegisterApp);
} // namespace

namespace {
// Polls for the modal dialog; frees itself once it acted or gave up.
struct TModalWaiter {
  std::string Name;
  std::function<void(QWidget*)> Action;
  int Tries = 0;
  void Step() {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal && (Name.empty() || modal->objectName().toStdString() == Name)) {
      Action(modal);
      delete this;
      return;
    }
    // 1500 tries at 10 ms make about 15 seconds before the test fails.
    if (++Tries < 1500) {
      QTimer::singleShot(10, [this] { Step(); });
      return;
    }
    ADD_FAILURE() << "no modal dialog " << Name << " appeared";
    delete this;
  }
};
} // namespace

void WhenModal(const std::string& objectName, std::function<void(QWidget*)> action) {
  auto* waiter = new TModalWaiter{objectName, std::move(action)};
  QTimer::singleShot(0, [waiter] { waiter->Step(); });
}

TMessageLog::TMessageLog(TUIDialogs::TAnswer answer) : FPrevious(TUIDialogs::Responder) {
  // The hook captures this, so the log must stay at its address while installed.
  TUIDialogs::Responder = [this, answer](const TUIDialogs::TMessage& m) {
    Texts.push_back(m.Text);
    return answer;
  };
}
TMessageLog::~TMessageLog() { TUIDialogs::Responder = FPrevious; }

TEventErrors::TEventErrors() : FPrevious(TUIEvents::ExceptionHandler) {
  TUIEvents::ExceptionHandler = [this](const std::string& message) { Messages.push_back(message); };
}
TEventErrors::~TEventErrors() { TUIEvents::ExceptionHandler = FPrevious; }

void FlushDeletes() {
  // processEvents alone may leave deferred deletes pending, so they are sent explicitly first.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QCoreApplication::processEvents();
}
