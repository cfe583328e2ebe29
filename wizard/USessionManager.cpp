/*
 * Asks whether a changed session should be saved and carries out the save. The manager makes a
 * short-lived saver for each request; the saver runs the dialog, writes the session if the user
 * accepts, and keeps the wish for a batch file. The manager then acts on that wish once the saver
 * is gone.
 */
#include "USessionManager.h"

#include "UBatchFileCreator.h"
#include "UException.h"
#include "UFileUtil.h"
#include "UIDialogs.h"
#include "USessionSaveDlg.h"
#include "UStringUtil.h"
#include "UTaskSession.h"

TSessionManager* TSessionManager::Current = nullptr;

TSessionManager& TSessionManager::Instance() {
  if (!Current) throw Exception("No session manager.");
  return *Current;
}

// The question comes last, so the user is not asked about an empty or unchanged session.
bool TSessionSaver::NeedSave() { return !FSession.IsEmpty() && FSession.IsChanged() && AskSave(); }

bool TSessionSaver::AskSave() { return TUIDialogs::AskYesNo("Save changed session now?\n" + FSession.GetTitle()); }

namespace {
std::string OneLine(const std::string& text) {
  std::string result;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Skips the first half of a CR LF pair so that it counts as one break: "a\r\nb" becomes "a
    // b", with two spaces, while "a\n\nb" gets four.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    if (text[i] == '\r' || text[i] == '\n') result += "  ";
    else result += text[i];
  }
  return result;
}
} // namespace

void TSessionSaver::SaveAs() {
  TSessionSaveDlg dialog;
  dialog.SessionFileEdit().SetText(FSession.FileName());
  dialog.SessionFileEdit().Filter = FSession.Filter();
  // Must be set before Execute, because the dialog adds this extension to a name typed without
  // one.
  dialog.SessionFileEdit().DefaultExt = FSession.DefaultExt();
  dialog.SetDescription("Save Session (" + OneLine(FSession.GetTitle()) + ")");
  if (dialog.Execute()) FSession.SaveToFile(dialog.SessionFileEdit().Text());
  FMakeBatchFile = dialog.MakeBatchFile;
}

bool TSessionManager::WantsSave(TTaskSession& session) { return TSessionSaver(session).NeedSave(); }

bool TSessionManager::SaveAs(TTaskSession& session) {
  bool makeBatchFile;
  {
    TSessionSaver saver(session);
    saver.SaveAs();
    makeBatchFile = saver.MakeBatchFile();
  }
  // The test is for the file, not for the user's answer: after a cancel the result is still true
  // if the session already had a file on disk.
  const bool exists = !session.FileName().empty() && UFileUtil::FileExists(session.FileName());
  if (exists && makeBatchFile && FBatchFileCreator) FBatchFileCreator->CreateBatchFileForSession(session.FileName());
  return exists;
}
