// Renders named windows of the program into PNG files, for looking at them
// without a desktop: scripts/screenshots runs it under Xvfb. Each window is
// made as the program makes it, shown at its own size, and grabbed once the
// window system has laid it out and painted it.
//
//   strovix_window_shots OUTPUT_FOLDER [WINDOW...]   (no names: every window)
#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QPixmap>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <cstdlib>
#include <stdexcept>
#include <iostream>
#include <string>
#include <vector>

#include "RegisterAll.h"
#include "WindowShots.h"

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

std::map<std::string, TShotMaker>& ShotWindows() {
  static std::map<std::string, TShotMaker> windows;
  return windows;
}

namespace {
void Settle();
} // namespace

QPixmap GrabModal(const std::function<void()>& open) {
  QPixmap picture;
  QTimer poll;
  int seen = 0;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal) return;
    // Shown a while: mapped, laid out and painted.
    if (++seen < 20) return;
    poll.stop();
    picture = modal->grab();
    if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject();
    else modal->close();
  });
  poll.start(10);
  open();
  poll.stop();
  if (picture.isNull()) throw std::runtime_error("no dialog was shown");
  return picture;
}

namespace {
void Settle() {
  // Let the window manager map it and the style paint it.
  for (int i = 0; i < 20; ++i) {
    QApplication::processEvents();
    QThread::msleep(10);
  }
}

bool Shoot(const std::string& name, const QString& folder) {
  auto it = ShotWindows().find(name);
  if (it == ShotWindows().end()) {
    std::cerr << "strovix_window_shots: no window named " << name << "\n";
    return false;
  }
  try {
    TShotWindow window = it->second();
    window.Widget->show();
    Settle();
    if (window.AfterShow) {
      window.AfterShow();
      Settle();
    }
    const QString file = folder + "/" + QString::fromStdString(name) + ".png";
    const QPixmap picture = window.Grab ? window.Grab() : window.Widget->grab();
    if (!picture.save(file)) {
      std::cerr << "strovix_window_shots: can not write " << file.toStdString() << "\n";
      return false;
    }
    std::cout << file.toStdString() << " " << picture.width() << "x" << picture.height() << "\n";
    return true;
  } catch (const std::exception& e) {
    std::cerr << "strovix_window_shots: " << name << ": " << e.what() << "\n";
    return false;
  }
}
} // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: strovix_window_shots OUTPUT_FOLDER [WINDOW...]\nwindows:";
    for (const auto& w : ShotWindows()) std::cerr << " " << w.first;
    std::cerr << "\n";
    return 1;
  }
  RegisterAll();
  QApplication app(argc, argv);
  // The pointer in a corner of the screen, so that no control under its
  // starting place in the middle shows as hovered.
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->geometry();
    QCursor::setPos(screen, area.right(), area.bottom());
  }
  const QString folder = QString::fromLocal8Bit(argv[1]);
  QDir().mkpath(folder);
  std::vector<std::string> names;
  for (int i = 2; i < argc; ++i) names.emplace_back(argv[i]);
  if (names.empty())
    for (const auto& w : ShotWindows()) names.push_back(w.first);
  bool ok = true;
  for (const std::string& name : names) ok = Shoot(name, folder) && ok;
  return ok ? 0 : 1;
}
