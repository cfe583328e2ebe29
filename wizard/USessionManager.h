#pragma once
// Saving a wizard's session: the program's one session manager asks whether
// a changed session should be saved and runs the Save Session dialog; a saver
// lives for one question or one save.
#include <memory>

#include "UObject.h"

class TBatchFileCreator;
class TTaskSession;

class TSessionSaver : public TObject {
public:
  explicit TSessionSaver(TTaskSession& session) : FSession(session) {}
  // True only for a session that is not empty, differs from its file (or has
  // none) and that the user wants saved.
  bool NeedSave();
  bool AskSave();
  // The Save Session dialog; saves when the user accepted it.
  void SaveAs();
  bool MakeBatchFile() const { return FMakeBatchFile; }

private:
  TTaskSession& FSession;
  bool FMakeBatchFile = false;
};

class TSessionManager : public TObject {
public:
  // The creator may be null: then no batch file is offered after a save.
  explicit TSessionManager(TBatchFileCreator* batchFileCreator) : FBatchFileCreator(batchFileCreator) {}
  bool WantsSave(TTaskSession& session);
  // Runs the Save Session dialog; true when the session's file exists
  // afterwards. A "Save && Make Batch File" goes on to the batch-file dialog.
  bool SaveAs(TTaskSession& session);
  TBatchFileCreator* BatchFileCreator() const { return FBatchFileCreator; }

  // The program's session manager, set by the application object.
  static TSessionManager* Current;
  // Raises "No session manager." when the program has none.
  static TSessionManager& Instance();

private:
  TBatchFileCreator* FBatchFileCreator; // not owned
};
