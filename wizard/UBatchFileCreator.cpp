/*
 * Supplies the shared part of the batch-file dialog: checking the three file names, deriving two
 * of them from the session file and opening the dialog. CreateDialog comes from a subclass, and a
 * given session file is entered before ShowDialog, so the form opens with its names filled in.
 */
#include "UBatchFileCreator.h"

#include <climits>
#include <unistd.h>

#include "UFileUtil.h"
#include "UIControls.h"
#include "UUnicode.h"

bool TBatchOptions::Validate() {
  if (SessionFile.empty()) ErrorText = "Please enter sessoin file name.";
  else if (LogFile.empty()) ErrorText = "Please enter log file name.";
  else if (BatchFile.empty()) ErrorText = "Please enter batch file name.";
  else return true;
  return false;
}

std::string TBatchOptions::GetExeName() {
  char path[PATH_MAX];
  // readlink adds no terminating zero, so the string is built from the returned length; on failure
  // that is -1 and the result is empty.
  const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
  return n > 0 ? std::string(path, static_cast<std::size_t>(n)) : std::string();
}

void TBatchFileCreateDlg::SetKind(const std::string& kind) {
  if (!UUnicode::SameText(kind, "task")) return;
  SessionFileLabel->SetCaption("Task File");
  BatchOptions->Kind = "task";
}

void TBatchFileCreateDlg::SetSessionFile(const std::string& fileName) {
  SessionFileEdit->SetText(fileName);
  DeriveFileNames();
}

void TBatchFileCreateDlg::DeriveFileNames() {
  const std::string session = SessionFileEdit->Text();
  LogFileEdit->SetText(UFileUtil::ChangeFileExt(session, ".log"));
  BatchFileEdit->SetText(UFileUtil::ChangeFileExt(session, ".sh"));
}

void TBatchFileCreator::CreateBatchFile() { CreateDialog()->ShowDialog(); }

void TBatchFileCreator::CreateBatchFileForSession(const std::string& sessionFile) {
  std::unique_ptr<TBatchFileCreateDlg> dialog = CreateDialog();
  dialog->SetSessionFile(sessionFile);
  dialog->ShowDialog();
}
