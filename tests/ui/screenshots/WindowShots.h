#pragma once
// The windows scripts/screenshots renders. Each shot file registers the
// windows of its area by name; the maker builds the window as the program
// builds it and hands back what keeps it alive.
#include <QDialog>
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

  template <class T>
  static TShotWindow Of(std::unique_ptr<T> owner) {
    TShotWindow w;
    w.Widget = owner->Widget();
    w.Keep = std::shared_ptr<T>(std::move(owner));
    return w;
  }
};

using TShotMaker = std::function<TShotWindow()>;

std::map<std::string, TShotMaker>& ShotWindows();

struct TShotRegistrar {
  TShotRegistrar(const std::string& name, TShotMaker maker) { ShotWindows()[name] = std::move(maker); }
};
