/*
 * Moves values between the wizard's pages and its session through the form mapper, and leaves
 * saving to the session manager. SetFormMapper and SetSession must both have been called before
 * these methods run.
 */
#include "UConvertSessionSaveLoadAgent.h"

#include "UConvertSession.h"
#include "UConvertSessionFormMapper.h"
#include "UIDialogs.h"
#include "USessionManager.h"

void TConvertSessionSaveLoadAgent::LoadSessionFile(const std::string& fileName) {
  FSession->LoadFromFile(fileName);
  // The pages read the session's options, so the file has to be in the session first.
  FFormMapper->LoadSessionOptions();
}

bool TConvertSessionSaveLoadAgent::SaveSession() {
  if (!FFormMapper->Validate()) return false;
  FFormMapper->SaveSessionOptions();
  return TSessionManager::Instance().SaveAs(*FSession);
}

bool TConvertSessionSaveLoadAgent::CanClose() {
  try {
    // Unsaved page input goes into the session first, so WantsSave is given the current values.
    FFormMapper->SaveSessionOptions();
    // Without the program's session manager there is nobody to ask.
    if (!TSessionManager::Current) return true;
    TSessionManager& manager = *TSessionManager::Current;
    if (!manager.WantsSave(*FSession)) return true;
    // Asked only once a save is wanted, so invalid input does not hold up closing otherwise.
    if (!FFormMapper->Validate()) return false;
    // Saved or cancelled, the wizard may close.
    manager.SaveAs(*FSession);
    return true;
  } catch (const std::exception& e) {
    TUIDialogs::MessageBox(e.what(), TUIDialogs::mkError);
    return false;
  }
}
