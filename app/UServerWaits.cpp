#include "UServerWaits.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QPointer>
#include <QProgressDialog>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>

#include "OdbcConnection.h"
#include "UICloseBoxes.h"

namespace {
using TClock = std::chrono::steady_clock;
// The connection calls the waiting side every few milliseconds while a call
// waits: a longer pause means that wait is over, and the next is another.
constexpr auto kBetweenWaits = std::chrono::milliseconds(150);
// A wait shorter than this runs nothing of the windows: most answers come
// sooner, and a timer run inside every short wait would start its own
// statements inside the waits of others.
constexpr auto kPaintAfter = std::chrono::milliseconds(100);
// A wait shorter than this shows nothing.
constexpr auto kShowAfter = std::chrono::milliseconds(500);

class TPolicy {
public:
  ~TPolicy() { CloseDialog(); }

  void Waiting() {
    TClock::time_point now = TClock::now();
    if (now - FLast > kBetweenWaits) BeginWait(now);
    FLast = now;
    if (now - FSince < kPaintAfter) return;
    if (FInside) {
      // A call waiting inside the events of another's wait: it paints only.
      QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
      FLast = TClock::now();
      return;
    }
    FInside = true;
    struct TLeave {
      TPolicy& Policy;
      ~TLeave() {
        Policy.FInside = false;
        Policy.FLast = TClock::now();
        Policy.WatchForTheEnd();
      }
    } leave{*this};
    if (!FDialog && !FStopped && now - FSince >= kShowAfter) ShowDialog();
    // Only the dialog takes input: it is modal while it shows.
    const bool dialog = FDialog && FDialog->isVisible();
    QCoreApplication::processEvents(dialog ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);
  }

  bool Stop() {
    // Asked before this wait's first call of the waiting side: a stop of a
    // wait that ended before it was read is no stop of this one.
    if (TClock::now() - FLast > kBetweenWaits) FStopAsked = false;
    // Kept for the rest of the wait: the call stopped may wait in more than
    // one step (its turn at the connection, then its own call), each asking.
    return FStopAsked;
  }

private:
  // A close box clicked while a call waits ends the wait as Stop does; the
  // window closes once the wait is over.
  bool CloseBoxClicked(QWidget* window) {
    if (!FInside || window == FDialog) return false;
    FStopAsked = true;
    FStopped = true;
    FCloseAfter = window;
    CloseDialog();
    return true;
  }

  // Between two calls of the waiting side of one wait no events run: once
  // the windows' events run outside it, the wait is over, and the next call
  // begins another, however soon.
  void WatchForTheEnd() {
    if (FWatching) return;
    FWatching = true;
    QTimer::singleShot(0, &FContext, [this] {
      FWatching = false;
      if (FInside) return;
      FLast = TClock::time_point{};
      if (QPointer<QWidget> window = FCloseAfter) {
        FCloseAfter.clear();
        window->close();
      }
    });
  }

  void BeginWait(TClock::time_point now) {
    FSince = now;
    FStopAsked = false;
    FStopped = false;
    CloseDialog();
  }

  void CloseDialog() {
    if (QProgressDialog* dialog = FDialog) {
      FDialog.clear();
      // Nothing of it calls back once it goes: the policy may go before it.
      delete FWatch.data();
      QObject::disconnect(dialog, &QProgressDialog::canceled, nullptr, nullptr);
      dialog->close();
    }
  }

  void ShowDialog() {
    // A window of its own: the window that waits may close under it.
    auto* dialog = new QProgressDialog(QString::fromUtf8(UServerWaits::WaitingText), QStringLiteral("Stop"), 0, 0);
    dialog->setObjectName(QString::fromUtf8(UServerWaits::DialogName));
    dialog->setWindowTitle(QStringLiteral("Strovix"));
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->setMinimumDuration(0);
    dialog->setAutoClose(false);
    dialog->setAutoReset(false);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The button, Escape or the close box, while the wait lasts; the
    // dialog's input is handled only inside the wait's own events.
    QObject::connect(dialog, &QProgressDialog::canceled, dialog, [this, dialog] {
      if (FDialog != dialog || !FInside) return;
      FStopAsked = true;
      FStopped = true;
      CloseDialog();
    });
    // Gone once the waits pause, whoever runs the events then.
    auto* watch = new QTimer(dialog);
    QObject::connect(watch, &QTimer::timeout, dialog, [this, dialog] {
      if (FDialog == dialog && !FInside && TClock::now() - FLast > kBetweenWaits) CloseDialog();
    });
    watch->start(50);
    FWatch = watch;
    FDialog = dialog;
    dialog->show();
  }

  TClock::time_point FLast{};
  TClock::time_point FSince{};
  bool FStopAsked = false; // and not yet read by the connection
  bool FStopped = false;   // in this wait: the dialog shows no more
  bool FInside = false;    // the events of a wait run now
  bool FWatching = false;  // for the end of the wait
  QObject FContext;        // of the policy's own timers: they go with it
  QPointer<QProgressDialog> FDialog;
  QPointer<QTimer> FWatch;
  QPointer<QWidget> FCloseAfter; // its close box was clicked during the wait
  TUICloseBoxWatch FCloseBoxes{[this](QWidget* window) { return CloseBoxClicked(window); }};
};
} // namespace

void UServerWaits::Install(TOdbcConnection& connection) {
  if (connection.OnWait || connection.OnStop) return;
  auto policy = std::make_shared<TPolicy>();
  connection.OnWait = [policy] { policy->Waiting(); };
  connection.OnStop = [policy] { return policy->Stop(); };
}
