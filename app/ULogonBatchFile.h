#pragma once
// Batch files that run a saved session unattended: the current logon goes
// into the session file's "SourceDB" (and "TargetDB") section, and a POSIX sh
// script starts the program on the command line with the session and a log
// file. The script opens in the desktop's editor or is handed to the
// scheduler as the program of a new task.
#include <memory>
#include <string>

#include "UBatchFileCreator.h"

class QWidget;
class TDBLogonOption;
class TUIButton;
class TUIFileNameEdit;
class TUILabel;
class TTaskListForm;

class TLogonBatchOptions : public TBatchOptions {
public:
  // Not owned; either may be absent.
  TDBLogonOption* SourceLogonOption = nullptr;
  TDBLogonOption* TargetLogonOption = nullptr;

  // The logon options' own checks first, then the three file names.
  bool Validate() override;
  // The logons into the session file, then the script (replacing one).
  void WriteBatchFile() override;
  void SaveLogonsToSession();
  // The script's text: "#!/bin/sh" and the one command line, LF-ended.
  std::string BatchText() const;

  std::string GetSourceDBType() const;
  std::string GetTargetDBType() const;
  // The option's command-line text with its password masked.
  std::string GetSourceLogonText() const;
  std::string GetTargetLogonText() const;
  // The value of the first password="..." in the text becomes six asterisks.
  // The whole password is covered, also one holding a double quote: the value
  // ends where the given password ends, or else at the quote that closes the
  // value before the next key.
  static std::string MaskPassword(const std::string& text, const std::string& password);
};

class TLogonBatchFileCreateDlg : public TBatchFileCreateDlg {
public:
  TLogonBatchFileCreateDlg();
  ~TLogonBatchFileCreateDlg() override;
  TLogonBatchOptions& Options() { return static_cast<TLogonBatchOptions&>(*BatchOptions); }

  void ShowDialog() override;
  // The labels from the options; ShowDialog fills them before it shows.
  void FillLabels();
  // The file names into the options; writes when they validate, else shows
  // the reason. True when the script was written.
  bool WriteBatchFile();
  bool Created() const { return FCreated; }
  TTaskListForm& TaskList() { return *FTaskList; }

  void OkClick();
  void ScheduleClick();
  void CancelClick();

private:
  std::unique_ptr<TTaskListForm> FTaskList;
  QWidget* FTargetPanel = nullptr;
  bool FCreated = false;
};

class TLogonBatchFileCreator : public TBatchFileCreator {
public:
  std::string Kind;
  TDBLogonOption* SourceLogonOption = nullptr;
  TDBLogonOption* TargetLogonOption = nullptr;
  std::unique_ptr<TBatchFileCreateDlg> CreateDialog() override;
};
