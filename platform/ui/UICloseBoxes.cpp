/*
 * Watches the X11 events Qt receives for the window manager's request to close a top-level window,
 * and hands that window to a callback before Qt acts on it. The callback's answer decides: true
 * swallows the request, false leaves it to Qt's usual handling. Without an X11 connection the
 * filter is not installed and the callback never runs.
 */
#include "UICloseBoxes.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <utility>

class TUICloseBoxWatch::TFilter : public QAbstractNativeEventFilter {
public:
  explicit TFilter(std::function<bool(QWidget*)> clicked) : FClicked(std::move(clicked)) {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection()) return;
    FProtocols = Atom(x11->connection(), "WM_PROTOCOLS");
    FDelete = Atom(x11->connection(), "WM_DELETE_WINDOW");
    if (FProtocols && FDelete) {
      QCoreApplication::instance()->installNativeEventFilter(this);
      FInstalled = true;
    }
  }
  ~TFilter() override {
    // The application object may already be gone when the watch is destroyed, so it is asked for
    // again here.
    if (FInstalled && QCoreApplication::instance()) QCoreApplication::instance()->removeNativeEventFilter(this);
  }
  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    if (type != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The top bit marks an event sent by another client, as this request is: 0xA1 masks to 0x21
    // (33), a client message.
    if ((event->response_type & 0x7F) != XCB_CLIENT_MESSAGE) return false;
    const auto* client = static_cast<const xcb_client_message_event_t*>(message);
    if (client->format != 32 || client->type != FProtocols || client->data.data32[0] != FDelete) return false;
    for (QWidget* window : QApplication::topLevelWidgets())
      if (window->windowHandle() && window->windowHandle()->winId() == client->window) return FClicked(window);
    return false;
  }

private:
  static xcb_atom_t Atom(xcb_connection_t* connection, const char* name) {
    // With true (only if it exists), a name nobody has interned gives atom 0, and the constructor
    // then installs nothing.
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, true, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(reply);
    return atom;
  }
  std::function<bool(QWidget*)> FClicked;
  xcb_atom_t FProtocols = XCB_ATOM_NONE;
  xcb_atom_t FDelete = XCB_ATOM_NONE;
  bool FInstalled = false;
};

TUICloseBoxWatch::TUICloseBoxWatch(std::function<bool(QWidget*)> clicked)
    : FFilter(std::make_unique<TFilter>(std::move(clicked))) {}

TUICloseBoxWatch::~TUICloseBoxWatch() = default;
