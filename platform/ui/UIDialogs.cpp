#include "UIDialogs.h"

#include <QApplication>
#include <QGuiApplication>
#include <QInputDialog>
#include <QMessageBox>
#include <QProcess>
#include <chrono>
#include <set>

#include "UIEvents.h"
#include "UIText.h"

std::function<TUIDialogs::TAnswer(const TUIDialogs::TMessage&)> TUIDialogs::Responder;
std::string TUIDialogs::Opener = "xdg-open";

namespace {
QWidget* ActiveWindow() { return QApplication::activeWindow(); }

QMessageBox::Icon Icon(TUIDialogs::TKind kind) {
  switch (kind) {
  case TUIDialogs::mkWarning: return QMessageBox::Warning;
  case TUIDialogs::mkError: return QMessageBox::Critical;
  case TUIDialogs::mkQuestion: return QMessageBox::Question;
  default: return QMessageBox::Information;
  }
}

TUIDialogs::TAnswer Ask(const std::string& text, TUIDialogs::TKind kind, QMessageBox::StandardButtons buttons) {
  const bool question = buttons != QMessageBox::Ok;
  if (TUIDialogs::Responder) return TUIDialogs::Responder(TUIDialogs::TMessage{kind, text, question});
  QMessageBox box(Icon(kind), QApplication::applicationName(), ToQt(text), buttons, ActiveWindow());
  switch (box.exec()) {
  case QMessageBox::Yes: return TUIDialogs::maYes;
  case QMessageBox::No: return TUIDialogs::maNo;
  case QMessageBox::Cancel: return TUIDialogs::maCancel;
  case QMessageBox::Ok: return TUIDialogs::maOk;
  default: return question ? TUIDialogs::maCancel : TUIDialogs::maOk;
  }
}
} // namespace

void TUIDialogs::ShowMessage(const std::string& text) { MessageBox(text, mkInformation); }
void TUIDialogs::MessageBox(const std::string& text, TKind kind) { Ask(text, kind, QMessageBox::Ok); }
bool TUIDialogs::AskYesNo(const std::string& text) {
  return Ask(text, mkQuestion, QMessageBox::Yes | QMessageBox::No) == maYes;
}
bool TUIDialogs::AskOkCancel(const std::string& text) {
  return Ask(text, mkQuestion, QMessageBox::Ok | QMessageBox::Cancel) == maOk;
}
TUIDialogs::TAnswer TUIDialogs::AskYesNoCancel(const std::string& text) {
  return Ask(text, mkQuestion, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
}

bool TUIDialogs::InputQuery(const std::string& caption, const std::string& prompt, std::string& value) {
  if (Responder) {
    // The responder answers OK or Cancel; the text stays as it was given.
    return Responder(TMessage{mkQuestion, prompt, true}) == maOk;
  }
  bool ok = false;
  const QString text =
      QInputDialog::getText(ActiveWindow(), ToQt(caption), ToQt(prompt), QLineEdit::Normal, ToQt(value), &ok);
  if (ok) value = ToStd(text);
  return ok;
}

bool TUIDialogs::TryOpenDocument(const std::string& path) {
  // Started apart from this process: the document stays open when the program ends.
  return QProcess::startDetached(ToQt(Opener), QStringList{ToQt(path)});
}

namespace {
std::string NothingOpens(const std::string& path, const std::string& why) {
  return "No program to open \"" + path + "\" was found: " + why;
}

// The openers still running. An opener is never ended by this program (the
// document stays open when it ends); those it leaves running are reachable
// from here until then.
std::set<QProcess*>& RunningOpeners() {
  static auto* running = new std::set<QProcess*>;
  return *running;
}
} // namespace

void TUIDialogs::OpenDocument(const std::string& path) {
  const std::string opener = Opener;
  if (!QCoreApplication::instance()) {
    if (!TryOpenDocument(path)) MessageBox(NothingOpens(path, opener + " could not be started."), mkWarning);
    return;
  }
  // The opener's exit status tells whether a program took the file (xdg-open
  // ends with 3 when no application is associated): it is watched without
  // waiting, so the window stays live while the opener works.
  auto* process = new QProcess();
  RunningOpeners().insert(process);
  const auto done = [process] {
    RunningOpeners().erase(process);
    process->deleteLater();
  };
  QObject::connect(process, &QProcess::finished, process,
                   [process, path, opener, done](int exitCode, QProcess::ExitStatus status) {
                     done();
                     if (status == QProcess::NormalExit && exitCode == 0) return;
                     const std::string why = status == QProcess::NormalExit
                                                 ? opener + " ended with exit code " + std::to_string(exitCode) + "."
                                                 : opener + " ended abnormally.";
                     TUIEvents::Guard([&] { MessageBox(NothingOpens(path, why), mkWarning); });
                   });
  // It reads nothing of this program's input; what it prints goes where this
  // program's output goes, as with an opener started apart.
  process->setStandardInputFile(QProcess::nullDevice());
  process->setProcessChannelMode(QProcess::ForwardedChannels);
  process->start(ToQt(opener), QStringList{ToQt(path)});
  // Only the start is waited for, not the opener's work.
  if (!process->waitForStarted()) {
    done();
    MessageBox(NothingOpens(path, opener + " could not be started."), mkWarning);
  }
}

void TUIDialogs::ProcessPendingEvents() {
  using Clock = std::chrono::steady_clock;
  static Clock::time_point last{};
  const Clock::time_point now = Clock::now();
  if (now - last < std::chrono::milliseconds(50)) return;
  last = now;
  ProcessPendingEventsNow();
}

void TUIDialogs::ProcessPendingEventsNow() {
  if (QCoreApplication::instance()) QCoreApplication::processEvents();
}

TBusyCursor::TBusyCursor() : FActive(qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr) {
  if (FActive) QGuiApplication::setOverrideCursor(Qt::WaitCursor);
}
TBusyCursor::~TBusyCursor() {
  if (FActive) QGuiApplication::restoreOverrideCursor();
}
