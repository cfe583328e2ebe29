#pragma once
// The close box of a top-level window, clicked while the program waits with
// user input held back: the toolkit holds such a click back too, so the
// window would not close until the wait ended. A watch hands each click to
// its owner, which may take it (and then decides what becomes of the window).
#include <functional>
#include <memory>

class QWidget;

class TUICloseBoxWatch {
public:
  // clicked is asked for the window whose close box was clicked; true when
  // it took the click, which then goes no further. Watches nothing where the
  // window system is not X (the tests' offscreen windows).
  explicit TUICloseBoxWatch(std::function<bool(QWidget*)> clicked);
  ~TUICloseBoxWatch();
  TUICloseBoxWatch(const TUICloseBoxWatch&) = delete;
  TUICloseBoxWatch& operator=(const TUICloseBoxWatch&) = delete;

private:
  class TFilter;
  std::unique_ptr<TFilter> FFilter;
};
