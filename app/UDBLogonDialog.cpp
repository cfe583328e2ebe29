#include "UDBLogonDialog.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPushButton>

#include "PlatformFolders.h"
#include "UDBConnection.h"
#include "UFileUtil.h"
#include "UIControls.h"
#include "UIDialogs.h"
#include "UIForm.h"
#include "ULog.h"
#include "ULogonOption.h"
#include "USSHConnection.h"
#include "UUIUtil.h"
#include "UUnicode.h"

TDBLogonDialog::TDBLogonDialog(TComponent* owner) : TDBLogonForm(owner) {}
TDBLogonDialog::~TDBLogonDialog() = default;

void TDBLogonDialog::BindControls() {
  FLblConnect = dynamic_cast<TUILabel*>(UUIUtil::GetComponent(*FForm, "lblConnect"));
  FBtnConnect = dynamic_cast<TUIButton*>(UUIUtil::GetComponent(*FForm, "btnConnect"));
  FBtnHelp = dynamic_cast<TUIButton*>(UUIUtil::GetComponent(*FForm, "btnHelp"));
  if (!FLblConnect || !FBtnConnect || !FBtnHelp) throw Exception("The logon form's status label or buttons are of the wrong kind.");
  FBtnConnect->OnClick.Code = [this](TObject*) { ConnectAndClose(); };
  FBtnHelp->OnClick.Code = [this](TObject*) { HelpButtonClick(); };
}

void TDBLogonDialog::SetFormUseMode(TFormUseMode mode) {
  BindControls();
  TDBLogonForm::SetFormUseMode(mode);
  switch (mode) {
  case fumConfig:
    if (!FWidened) FBtnConnect->Widget()->setMinimumWidth(FBtnConnect->Widget()->sizeHint().width() + 16);
    FWidened = true;
    break;
  case fumSingleLogon: FForm->SetCaption("Logon - Strovix"); break;
  case fumSwitchLogon: HideConnectControls(); break;
  case fumMultiLogon: break;
  }
  FLblConnect->Widget()->update();
  FBtnConnect->Widget()->update();
  ShowNotConnected();
  UpdateConnectCaption();
}

void TDBLogonDialog::HideConnectControls() {
  FBtnConnect->SetVisible(false);
  FBtnHelp->SetVisible(false);
  FLblConnect->SetVisible(false);
}

void TDBLogonDialog::ShowModal() { FForm->ShowModal(); }

void TDBLogonDialog::ConnectionChanged() { LoadRecentLogons(); }

void TDBLogonDialog::LoadRecentLogons() {
  auto* recent = dynamic_cast<TUIComboBox*>(UUIUtil::GetComponent(*FForm, "cbbRecentDatabases"));
  if (!recent || !DBLogonOption()) return;
  recent->OnChange.Code = nullptr; // filling the list is no user's choice
  TStringList names;
  DBLogonOption()->GetRecentLogons(names);
  recent->SetItems(names.Items());
  if (!names.Empty()) {
    const std::string last = DBLogonOption()->GetLastServer(GetLogonRole());
    const int index = names.IndexOf(last);
    recent->SetItemIndex(index >= 0 ? index : 0);
    DBLogonOption()->LoadFromRegistry(recent->Text());
    ShowLogonOption(*DBLogonOption());
  }
  recent->OnChange.Code = [this](TObject*) { RecentLogonChange(); };
}

void TDBLogonDialog::RecentLogonChange() {
  auto* recent = dynamic_cast<TUIComboBox*>(UUIUtil::GetComponent(*FForm, "cbbRecentDatabases"));
  if (!recent || recent->ItemIndex() < 0 || !DBLogonOption()) return;
  DBLogonOption()->LoadFromRegistry(recent->Text());
  ShowLogonOption(*DBLogonOption());
}

std::string TDBLogonDialog::HelpTopic() const {
  std::string name = Connection() ? UUnicode::LowerCase(Connection()->ProviderName) : std::string("db2");
  if (name == "sql server") name = "mssql";
  return UFileUtil::ExtractFilePath(GetExecutablePath()) + "help/logon/" + name + "_logon.html";
}

void TDBLogonDialog::HelpButtonClick() { TUIDialogs::OpenDocument(HelpTopic()); }

void TDBLogonDialog::SetStatus(const std::string& text, const char* color) {
  FLblConnect->SetCaption(text);
  FLblConnect->Widget()->setStyleSheet(color ? QString("color: %1;").arg(color) : QString());
}

void TDBLogonDialog::ShowConnecting() {
  SetStatus("Connecting ...", nullptr);
  FLblConnect->Widget()->repaint();
}
void TDBLogonDialog::ShowConnected() { SetStatus(FormUseMode() == fumConfig ? "Successful!" : "Connected.", "green"); }
void TDBLogonDialog::ShowNotConnected() { SetStatus(FormUseMode() == fumConfig ? "" : "Not Connected.", nullptr); }
void TDBLogonDialog::ShowCannotConnect() { SetStatus("Cannot Connect.", "red"); }
void TDBLogonDialog::UpdateConnectCaption() {
  FBtnConnect->SetCaption(FormUseMode() == fumConfig ? "Test Connection" : "Connect");
}

void TDBLogonDialog::ConnectDatabase() {
  TDBConnection* connection = Connection();
  if (DBLogonOption()->UseSSH && SSHConnection()) {
    SSHConnection()->DestPort = connection->Port;
    SSHConnection()->Connect();
    connection->Server = "127.0.0.1";
    connection->Port = SSHConnection()->LocalPort;
  }
  connection->Open();
}

void TDBLogonDialog::DoConnect() {
  if (!ValidateInput()) return;
  ShowConnecting();
  TBusyCursor busy;
  BeforeConnect();
  try {
    TDBLogonOption& option = *DBLogonOption();
    ReadLogonOption(option);
    // A new logon replaces an open one: its settings are the ones shown now.
    if (Connection()->Connected()) Connection()->Close();
    if (SSHConnection()) SSHConnection()->Disconnect();
    option.ApplyToConnections(*Connection(), *SSHConnection());
    ConnectDatabase();
    if (Connection()->Connected()) {
      const std::string name = option.GetDescription(*Connection());
      option.SaveToRegistry(name);
      option.SetLastServer(name, GetLogonRole());
      TLog::Global().Debug(option.ToString());
    }
    ShowConnected();
  } catch (const std::exception& e) {
    ShowCannotConnect();
    throw Exception(std::string(e.what()) + GetConnectErrorHint());
  }
}

bool TDBLogonDialog::TryConnect() {
  DoConnect();
  return Connection()->Connected();
}

void TDBLogonDialog::ConnectAndClose() {
  if (TryConnect() && FormUseMode() == fumSingleLogon) FForm->Close(TUIForm::mrOk);
}
