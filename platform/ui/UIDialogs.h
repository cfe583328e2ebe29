#pragma once
// The dialog service of the window road: message boxes, questions, an input
// box, the busy cursor, opening files in the desktop's application and
// processing pending events during long work.
#include <functional>
#include <string>

struct TUIDialogs {
  enum TKind { mkInformation, mkWarning, mkError, mkQuestion };
  enum TAnswer { maOk, maYes, maNo, maCancel };

  static void ShowMessage(const std::string& text);
  static void MessageBox(const std::string& text, TKind kind);
  // True for Yes.
  static bool AskYesNo(const std::string& text);
  // True for OK.
  static bool AskOkCancel(const std::string& text);
  // Yes, No or Cancel.
  static TAnswer AskYesNoCancel(const std::string& text);
  // True when the user pressed OK; value holds the starting text and receives the answer.
  static bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value);

  // When set, every message box and question is answered by it instead of
  // being shown (tests, and runs that must not wait for a user).
  struct TMessage {
    TKind Kind;
    std::string Text;
    bool Question;
  };
  static std::function<TAnswer(const TMessage& message)> Responder;

  // Opens a file or folder in the desktop's application for it. When the
  // desktop's opener cannot be started (none is installed), or ends with a
  // failure (no application takes the file), a plain message says that
  // nothing can open the file: no fault of the program to report. The opener
  // is not waited for: its failure is told when it ends.
  static void OpenDocument(const std::string& path);
  // The same without the message: false when the opener could not be started.
  static bool TryOpenDocument(const std::string& path);
  // The program that OpenDocument starts; "xdg-open" unless changed.
  static std::string Opener;

  // Runs the window system's pending events, at most about every 50 ms, so a
  // long run stays responsive without spending its time in the event loop.
  // Does nothing when there is no window system.
  static void ProcessPendingEvents();
  static void ProcessPendingEventsNow();
};

// Shows the busy cursor while it lives.
class TBusyCursor {
public:
  TBusyCursor();
  ~TBusyCursor();
  TBusyCursor(const TBusyCursor&) = delete;
  TBusyCursor& operator=(const TBusyCursor&) = delete;

private:
  bool FActive;
};
