/*
 * Turns a left-button release on a label into opening its address. The release reaches the click
 * step through TUIEvents::Guard; that step prefers the owner's handler and otherwise passes the
 * stored address to the desktop's opener, and a failed open is reported with a text looked up by
 * code.
 */
#include "UHyperLink.h"

#include <QMouseEvent>

#include "UIDialogs.h"
#include "UIEvents.h"

THyperLink::THyperLink(QWidget* parent) : QLabel(parent) {
  setCursor(Qt::PointingHandCursor);
  QFont f = font();
  f.setUnderline(true);
  f.setPointSize(8);
  setFont(f);
  setStyleSheet("color: blue;");
}

void THyperLink::mouseReleaseEvent(QMouseEvent* event) {
  QLabel::mouseReleaseEvent(event);
  if (event->button() == Qt::LeftButton) TUIEvents::Guard([this] { Clicked(); });
}

void THyperLink::Clicked() {
  if (OnClick) {
    // The handler takes over entirely: the address is not opened, and the label is not turned
    // purple here.
    OnClick();
    return;
  }
  if (FURL.empty()) return;
  OpenUrl(FURL);
  setStyleSheet("color: purple;");
}

std::string THyperLink::OpenErrorMessage(int code) {
  // Codes without a case, for instance 1 or 4, share the default text.
  switch (code) {
  case 0: return "The operating system is out of memory or resources.";
  case 2: return "The specified file was not found.";
  case 3: return "The specified path was not found.";
  case 5: return "The operating system denied access to the specified file.";
  case 8: return "There was not enough memory to complete the operation.";
  case 11: return "The .EXE file is invalid (non-Win32 .EXE or error in .EXE image";
  case 26: return "A sharing violation occurred.";
  case 27: return "The filename association is incomplete or invalid.";
  case 28: return "The DDE transaction could not be completed because the request timed out.";
  case 29: return "The DDE transaction failed.";
  case 30: return "The DDE transaction could not be completed because other DDE transactions were being processed.";
  case 31: return "There is no application associated with the given filename extension.";
  case 32: return "The specified dynamic-link library was not found.";
  default: return "Unknownrror in ShellExecte.";
  }
}

bool THyperLink::OpenUrl(const std::string& text) {
  // TryOpenDocument tells only success or failure, so the code for the message is fixed.
  if (TUIDialogs::TryOpenDocument(text)) return true;
  // The desktop's opener could not start: no program is associated with the address.
  TUIDialogs::ShowMessage(OpenErrorMessage(31));
  return false;
}
