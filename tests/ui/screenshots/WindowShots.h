#pragma once
// The windows scripts/screenshots renders. Each shot file registers the
// windows of its area by name; the maker builds the window as the program
// builds it and hands back what keeps it alive.
#include <QDialog>
#include <QPixmap>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <string>

struct TShotWindow {
  std::shared_ptr<void> Keep;   // the owner of the window and what it needs
  QWidget* Widget = nullptr;    // the top-level widget to grab
  // Called once the window is shown and laid out, before the grab: for a
  // window that must be brought into a state (a run half-way, a grid filled).
  std::function<void()> AfterShow;
  // What the shot is, when not the widget as it shows after AfterShow: a
  // dialog the window opens, the window during a run.
  std::function<QPixmap()> Grab;

  template <class T>
  static TShotWindow Of(std::unique_ptr<T> owner) {
    TShotWindow w;
    w.Widget = owner->Widget();
    w.Keep = std::shared_ptr<T>(std::move(owner));
    return w;
  }
};

using TShotMaker = std::function<TShotWindow()>;

// The modal dialog that `open` shows, once laid out and painted; the dialog
// is then closed (rejected), so `open` returns.
QPixmap GrabModal(const std::function<void()>& open);

class TStrovix;
// The application object with its factories, made once for all shots as the
// program makes it, and logged on to the DB2 stand-in when its variables are set.
TStrovix& ShotApp();

std::map<std::string, TShotMaker>& ShotWindows();

// An environment variable's value, "" when it is not set.
std::string Env(const char* name);

struct TShotRegistrar {
  TShotRegistrar(const std::string& name, TShotMaker maker) { ShotWindows()[name] = std::move(maker); }
};
