/*
 * Takes three file names from a dialog and writes an executable sh script that starts the program
 * on a saved session. The creator hands the logon pointers and the kind to the dialog, which fills
 * its labels from them when shown. OK and Schedule share one write step: it copies the edits into
 * the options, validates them, saves the logons into the session file and then replaces the
 * script. They differ in what follows, as OK opens the script on the desktop and Schedule passes
 * it to the task list.
 */
#include "ULogonBatchFile.h"

#include <sys/stat.h>

#include <QDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "UException.h"
#include "UFileIO.h"
#include "UIControls.h"
#include "UIDialogs.h"
#include "ULogonOption.h"
#include "UTaskListForm.h"
#include "UTaskScheduler.h"

// The source is checked before the target, and the first failure leaves its message in ErrorText,
// which the dialog shows. An absent logon is skipped, so with both absent the base class check
// alone decides.
bool TLogonBatchOptions::Validate() {
  for (TDBLogonOption* option : {SourceLogonOption, TargetLogonOption}) {
    if (option && !option->Validate()) {
      ErrorText = option->ErrorMessage;
      return false;
    }
  }
  return TBatchOptions::Validate();
}

// Works on SessionFile as it stands, so that name must be set first; an absent logon writes no
// section.
void TLogonBatchOptions::SaveLogonsToSession() {
  if (SourceLogonOption) SourceLogonOption->SaveToIni(SessionFile, "SourceDB");
  if (TargetLogonOption) TargetLogonOption->SaveToIni(SessionFile, "TargetDB");
}

std::string TLogonBatchOptions::BatchText() const {
  // Every value single-quoted: blanks, quotes, "$" and backquotes in names
  // reach the program as they are.
  return "#!/bin/sh\n" + ShellQuote(GetExeName()) + "  " + Kind + "=" + ShellQuote(SessionFile) +
         " logfile=" + ShellQuote(LogFile) + "\n";
}

void TLogonBatchOptions::WriteBatchFile() {
  // Comes first, so that an exception while saving leaves the script file as it was.
  SaveLogonsToSession();
  // Beside the session file that holds the password, and naming it: for the
  // owner only, like that file.
  const int error = UFileIO::ReplaceFileBytes(BatchFile, BatchText(), 0700);
  if (error != 0)
    throw EInOutError("Can not create batch file \"" + BatchFile + "\": " + UFileIO::ErrorText(error));
  // The scheduler runs the script itself, so it must be executable also when
  // it replaced a file that was not.
  struct stat st{};
  // The mask drops the file type bits and keeps the permissions, to which only the owner's execute
  // bit is added: 0600 becomes 0700.
  if (stat(BatchFile.c_str(), &st) == 0) chmod(BatchFile.c_str(), (st.st_mode & 07777) | S_IXUSR);
}

std::string TLogonBatchOptions::GetSourceDBType() const {
  return SourceLogonOption ? SourceLogonOption->GetDBType() : std::string();
}
std::string TLogonBatchOptions::GetTargetDBType() const {
  return TargetLogonOption ? TargetLogonOption->GetDBType() : std::string();
}
std::string TLogonBatchOptions::GetSourceLogonText() const {
  return SourceLogonOption ? MaskPassword(SourceLogonOption->GetCmdLineText(), SourceLogonOption->Password)
                           : std::string();
}
std::string TLogonBatchOptions::GetTargetLogonText() const {
  return TargetLogonOption ? MaskPassword(TargetLogonOption->GetCmdLineText(), TargetLogonOption->Password)
                           : std::string();
}

std::string TLogonBatchOptions::MaskPassword(const std::string& text, const std::string& password) {
  static const std::string marker = "password=\"";
  const std::size_t at = text.find(marker);
  if (at == std::string::npos) return text;
  const std::size_t value = at + marker.size();
  std::size_t close = std::string::npos;
  // The given password is tried first, and counts only with a quote right behind it. For the
  // password a"b the text password="a"b" thus closes at its last quote, not at the one inside. An
  // empty password closes at once and still shows as six asterisks.
  if (text.compare(value, password.size(), password) == 0 && value + password.size() < text.size() &&
      text[value + password.size()] == '"') {
    close = value + password.size();
  } else {
    // The closing quote is the one followed by the end or by the next ` key="`.
    for (std::size_t q = text.find('"', value); q != std::string::npos; q = text.find('"', q + 1)) {
      if (q + 1 == text.size()) {
        close = q;
        break;
      }
      if (text[q + 1] != ' ') continue;
      // A quote closes the value when the word after the blank reaches =" before another blank. In
      // password="a" b" port="1" the quote after a fails, since a blank follows b" before any =",
      // while the quote after b passes, as port=" comes next.
      const std::size_t eq = text.find("=\"", q + 2);
      const std::size_t blank = text.find(' ', q + 2);
      if (eq != std::string::npos && (blank == std::string::npos || eq < blank)) {
        close = q;
        break;
      }
    }
    if (close == std::string::npos) close = text.size() - 1; // unclosed: hide the rest
  }
  // The asterisks bring their own closing quote, so the text resumes behind the original one.
  return text.substr(0, value) + "******\"" + (close + 1 < text.size() ? text.substr(close + 1) : std::string());
}

// ---------------------------------------------------------------------------

TLogonBatchFileCreateDlg::TLogonBatchFileCreateDlg()
    : TBatchFileCreateDlg("LogonBatchFileCreateDlg"), FTaskList(std::make_unique<TTaskListForm>()) {
  SetCaption("Create Batch File");
  // Options() casts to this type without a check, so BatchOptions must go on holding a
  // TLogonBatchOptions.
  BatchOptions = std::make_unique<TLogonBatchOptions>();
  auto* layout = new QVBoxLayout(Widget());

  // FillLabels looks these labels up by name at run time, so a changed name must be changed there
  // too, or the lookup raises.
  auto panel = [&](const char* typeName, const char* textName) {
    auto* box = new QGroupBox(Widget());
    auto* boxLayout = new QVBoxLayout(box);
    auto& type = Add<TUILabel>(typeName, box);
    QFont bold = type.Widget()->font();
    bold.setBold(true);
    type.Widget()->setFont(bold);
    auto& text = Add<TUILabel>(textName, box);
    static_cast<QLabel*>(text.Widget())->setWordWrap(true);
    // A logon text runs over two or three lines.
    text.Widget()->setMinimumHeight(3 * text.Widget()->fontMetrics().lineSpacing());
    static_cast<QLabel*>(text.Widget())->setTextInteractionFlags(Qt::TextSelectableByMouse);
    boxLayout->addWidget(type.Widget());
    boxLayout->addWidget(text.Widget());
    layout->addWidget(box);
    return box;
  };
  panel("lblSourceDBType", "lblSourceDBOptionString");
  FTargetPanel = panel("lblDestDBType", "lblDestDBOptionString");

  auto* files = new QGridLayout();
  auto fileRow = [&](int row, const char* labelName, const char* caption, const char* editName) {
    auto& label = Add<TUILabel>(labelName);
    label.SetCaption(caption);
    auto& edit = Add<TUIFileNameEdit>(editName);
    files->addWidget(label.Widget(), row, 0);
    files->addWidget(edit.Widget(), row, 1);
    return std::pair<TUILabel*, TUIFileNameEdit*>(&label, &edit);
  };
  auto [sessionLabel, sessionEdit] = fileRow(0, "lblSessionFile", "Session File", "edtSessionFile");
  sessionEdit->Filter = "Session files (*.uld;*.ulq;*.uls;*.ula)|*.uld;*.ulq;*.uls;*.ula|All files (*)|*";
  auto logEdit = fileRow(1, "lblLogFile", "Log File", "edtLogFile").second;
  logEdit->DialogKind = TUIFileNameEdit::dkSave;
  logEdit->DefaultExt = "log";
  logEdit->Filter = "Log files (*.log)|*.log";
  auto batchEdit = fileRow(2, "lblBatchFile", "Batch File", "edtBatchFile").second;
  batchEdit->DialogKind = TUIFileNameEdit::dkSave;
  batchEdit->DefaultExt = "sh";
  batchEdit->Filter = "Batch files (*.sh)|*.sh";
  files->setColumnStretch(1, 1);
  layout->addLayout(files);
  SessionFileLabel = sessionLabel;
  SessionFileEdit = sessionEdit;
  LogFileEdit = logEdit;
  BatchFileEdit = batchEdit;

  auto* buttons = new QHBoxLayout();
  buttons->addStretch(1);
  auto& ok = Add<TUIButton>("btnOK");
  ok.SetCaption("OK");
  ok.SetDefault(true);
  ok.OnClick.Code = [this](TObject*) { OkClick(); };
  auto& schedule = Add<TUIButton>("btnSchedule");
  schedule.SetCaption("Create && Schedule Task");
  schedule.OnClick.Code = [this](TObject*) { ScheduleClick(); };
  auto& cancel = Add<TUIButton>("btnCancel");
  cancel.SetCaption("Cancel");
  cancel.SetCancel(true);
  cancel.OnClick.Code = [this](TObject*) { CancelClick(); };
  for (TUIButton* b : {&ok, &schedule, &cancel}) buttons->addWidget(b->Widget());
  layout->addLayout(buttons);
  Widget()->resize(620, 0);
}

// Defined here, where TTaskListForm is complete: the header only declares it, and the unique_ptr
// needs the full type to delete it.
TLogonBatchFileCreateDlg::~TLogonBatchFileCreateDlg() = default;

void TLogonBatchFileCreateDlg::FillLabels() {
  auto label = [this](const char* name) -> TUILabel& {
    for (TComponent* c : Components())
      if (c->Name == name) return static_cast<TUILabel&>(*c);
    throw Exception(std::string("Can not find '") + name + "' in '" + Name + "'");
  };
  TLogonBatchOptions& options = Options();
  // An empty type leaves the label's caption alone, whereas the logon texts below are set even
  // when empty.
  if (!options.GetSourceDBType().empty()) label("lblSourceDBType").SetCaption(options.GetSourceDBType() + " (Source DB)");
  if (!options.GetTargetDBType().empty()) label("lblDestDBType").SetCaption(options.GetTargetDBType() + " (Target DB)");
  label("lblSourceDBOptionString").SetCaption(options.GetSourceLogonText());
  label("lblDestDBOptionString").SetCaption(options.GetTargetLogonText());
  // Without a target logon its panel would only show an empty frame.
  FTargetPanel->setVisible(options.TargetLogonOption != nullptr);
}

void TLogonBatchFileCreateDlg::ShowDialog() {
  FillLabels();
  ShowModal();
}

bool TLogonBatchFileCreateDlg::WriteBatchFile() {
  TLogonBatchOptions& options = Options();
  // The edits are copied before the check, so the options hold the last attempt even when it is
  // refused.
  options.SessionFile = SessionFileEdit->Text();
  options.LogFile = LogFileEdit->Text();
  options.BatchFile = BatchFileEdit->Text();
  if (!options.Validate()) {
    TUIDialogs::MessageBox(options.ErrorText, TUIDialogs::mkWarning);
    return false;
  }
  options.WriteBatchFile();
  return true;
}

void TLogonBatchFileCreateDlg::OkClick() {
  if (!WriteBatchFile()) return;
  TUIDialogs::ShowMessage("File " + Options().BatchFile + " Created.");
  FCreated = true;
  TUIDialogs::OpenDocument(Options().BatchFile);
  Close(mrOk);
}

void TLogonBatchFileCreateDlg::ScheduleClick() {
  // Only a script that was written can be scheduled.
  if (!WriteBatchFile()) return;
  // The list is refreshed only when NewTask returns true but is shown either way, and the script
  // counts as created even if no task was added.
  if (FTaskList->NewTask(Options().BatchFile)) FTaskList->RefreshTasks();
  FTaskList->ShowModal();
  FCreated = true;
  Close(mrOk);
}

void TLogonBatchFileCreateDlg::CancelClick() {
  FCreated = false;
  Close(mrCancel);
}

std::unique_ptr<TBatchFileCreateDlg> TLogonBatchFileCreator::CreateDialog() {
  auto dialog = std::make_unique<TLogonBatchFileCreateDlg>();
  // Only the pointers are passed on, so both logons must stay alive while the dialog uses them.
  dialog->Options().SourceLogonOption = SourceLogonOption;
  dialog->Options().TargetLogonOption = TargetLogonOption;
  dialog->SetKind(Kind);
  return dialog;
}
