#pragma once
// Opens the main window's small dialogs; remembers whether the start dialog
// was shown in this run.
#include <string>

class TMainForm;

// Whether the start dialog is shown after the first logon; the registry value
// "NotShowLaunch" holds its negation.
struct TShowLaunch {
  static bool Value;
  // Reads the value (a missing one is created empty; empty or unreadable text counts as false).
  static void Load();
  // Writes the negation as "-1" or "0".
  static void Save();
};

class TDialogFactory {
public:
  explicit TDialogFactory(TMainForm* mainForm) : FMainForm(mainForm) {}
  void ShowAbout();
  void ShowStartTask();
  void ShowStartTaskOnce();
  void CheckUpdate();
  bool StartTaskShown() const { return FShown; }

private:
  TMainForm* FMainForm;
  bool FShown = false;
};
