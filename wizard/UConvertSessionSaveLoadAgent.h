#pragma once
// Loads a session file into a wizard's pages, saves the pages' session (the
// run page's Save Session) and asks, when the wizard closes, whether a changed
// session should be saved. The program's session manager runs the dialogs.
#include <string>

#include "UObject.h"

class TConvertSession;
class TConvertSessionFormMapper;

class TConvertSessionSaveLoadAgent : public TObject {
public:
  void SetFormMapper(TConvertSessionFormMapper* formMapper) { FFormMapper = formMapper; }
  void SetSession(TConvertSession* session) { FSession = session; }
  TConvertSession* Session() const { return FSession; }
  void LoadSessionFile(const std::string& fileName);
  // Nothing is saved while a page's input is invalid; true when the session's
  // file exists afterwards.
  bool SaveSession();
  // Whether the wizard may close: may ask to save a changed session first. A
  // page whose input is invalid, or a save that failed (its message shown),
  // keeps the wizard open so the session is not lost.
  bool CanClose();

private:
  TConvertSessionFormMapper* FFormMapper = nullptr; // not owned
  TConvertSession* FSession = nullptr;              // not owned
};
