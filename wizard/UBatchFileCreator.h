#pragma once
// The base of the batch-file dialog and its creator. A batch file is a POSIX
// sh script (".sh") that starts the program with a session (or a task) and a
// log file; the logon-aware subclasses write it and own the form.
#include <memory>
#include <string>

#include "UIForm.h"
#include "UObject.h"

class TUIEdit;
class TUILabel;

class TBatchOptions : public TObject {
public:
  TBatchOptions() = default;
  // The first missing name's message in ErrorText, and false.
  virtual bool Validate();
  virtual void WriteBatchFile() = 0;
  // The running program's full path: the first word of the batch line.
  static std::string GetExeName();

  std::string Kind = "session";
  std::string SessionFile;
  std::string LogFile;
  std::string BatchFile;
  std::string ErrorText;
};

class TBatchFileCreateDlg : public TUIForm {
public:
  using TUIForm::TUIForm;
  virtual void ShowDialog() = 0;

  // "task" (in any case) names the first file a task file; other kinds change nothing.
  void SetKind(const std::string& kind);
  // Puts the name into the session-file edit and derives the other two.
  void SetSessionFile(const std::string& fileName);
  // The log file and the batch file are named like the session file, ending
  // in ".log" and ".sh".
  void DeriveFileNames();

  // Filled by the subclass's form.
  TUILabel* SessionFileLabel = nullptr;
  TUIEdit* SessionFileEdit = nullptr;
  TUIEdit* LogFileEdit = nullptr;
  TUIEdit* BatchFileEdit = nullptr;
  std::unique_ptr<TBatchOptions> BatchOptions;
};

class TBatchFileCreator : public TObject {
public:
  virtual std::unique_ptr<TBatchFileCreateDlg> CreateDialog() = 0;
  void CreateBatchFile();
  void CreateBatchFileForSession(const std::string& sessionFile);
};
