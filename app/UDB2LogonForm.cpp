/*
 * Builds the DB2 logon dialog and moves its values to and from a TDB2DBLogonOption.
 * ShowLogonOption fills the controls from an option, ValidateInput checks what the user entered,
 * and ReadLogonOption writes it back. The selected protocol steers the rest: rgProtocolClick shows
 * the host and port for a TCP protocol and hides them otherwise, and ValidateInput asks for them
 * under the same test.
 */
#include "UDB2LogonForm.h"

#include <QDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QVBoxLayout>

#include "UConfigCliDlg.h"
#include "UDB2DBLogonOption.h"
#include "UHyperLink.h"
#include "UIControls.h"
#include "UIDialogs.h"
#include "UIEvents.h"
#include "UIForm.h"
#include "URttiUtil.h"
#include "UStringUtil.h"

namespace {
// The order is that of the radio buttons: ProtocolText turns a button's index into the text at the
// same position, and index 0 is the preselected protocol.
const std::vector<std::string> Protocols = {TDB2DBLogonOption::TcpipProtocol, TDB2DBLogonOption::StandardProtocol};
}

TDB2LogonForm::TDB2LogonForm(TComponent* owner)
    : TDBLogonDialog(owner), FConfigCliDlg(std::make_unique<TConfigCliDlg>()) {
  FForm = std::make_unique<TUIForm>("TDB2LogonForm");
  TUIForm& f = *FForm;
  f.SetCaption("DB2 Logon");
  auto* outer = new QVBoxLayout(f.Widget());
  auto* fields = new QFormLayout();
  outer->addLayout(fields);
  auto label = [&](const char* name, const char* caption) {
    auto& l = f.Add<TUILabel>(name);
    l.SetCaption(caption);
    return &l;
  };
  // Made in the tab order: database, protocol, host, port, user, password,
  // save-password box, connect, help, Unicode box, recent list.
  FServer = &f.Add<TUIComboBox>("edtServer", nullptr, true);
  FServer->SetText("sample");
  FProtocol = &f.Add<TUIRadioGroup>("rgProtocol");
  FProtocol->SetItems(Protocols);
  FProtocol->SetItemIndex(0);
  FProtocol->OnClick.Code = [this](TObject*) { rgProtocolClick(); };
  FHostname = &f.Add<TUIEdit>("edtHostname");
  FHostname->SetText("127.0.0.1");
  FPort = &f.Add<TUISpinEdit>("edtPort");
  // The range must be set before the value, because a QSpinBox clamps values to its range and that
  // ends at 99 by default.
  static_cast<QSpinBox*>(FPort->Widget())->setRange(0, 65535);
  FPort->SetValue(TDB2DBLogonOption::DefaultPort);
  FUsername = &f.Add<TUIEdit>("edtUsername");
  FPassword = &f.Add<TUIEdit>("edtPassword");
  FPassword->SetPasswordChar(true);
  FSavePassword = &f.Add<TUICheckBox>("chkSavePassword");
  FSavePassword->SetCaption("Save Password");
  auto& connect = f.Add<TUIButton>("btnConnect");
  connect.SetCaption("Connect");
  connect.SetDefault(true);
  auto& help = f.Add<TUIButton>("btnHelp");
  help.SetCaption("Help");
  FUseUnicode = &f.Add<TUICheckBox>("chkUseUnicode");
  FUseUnicode->SetCaption("Use Unicode");
  FUseUnicode->SetChecked(true);
  auto& recent = f.Add<TUIComboBox>("cbbRecentDatabases");
  auto& status = f.Add<TUILabel>("lblConnect");

  fields->addRow(label("lblRecentDatabases", "Recent Databases")->Widget(), recent.Widget());
  fields->addRow(label("lblProtocol", "Protocol")->Widget(), FProtocol->Widget());
  // Two columns: the two protocols side by side.
  if (auto* box = FProtocol->Widget()->layout()) {
    auto* row = new QHBoxLayout();
    while (QLayoutItem* item = box->takeAt(0)) row->addItem(item);
    // A widget holds one layout at a time and Qt refuses a second, so the old one is emptied into
    // the row and deleted before the row is installed.
    delete box;
    FProtocol->Widget()->setLayout(row);
  }
  // This label and the port's are kept in members because rgProtocolClick hides them together with
  // their edits.
  FLblHostname = label("lblHostname", "Hostname");
  fields->addRow(FLblHostname->Widget(), FHostname->Widget());
  FLblPort = label("lblPort", "Port");
  fields->addRow(FLblPort->Widget(), FPort->Widget());
  fields->addRow(label("lblServer", "Database")->Widget(), FServer->Widget());
  fields->addRow(label("lblUsername", "Username")->Widget(), FUsername->Widget());
  fields->addRow(label("lblPassword", "Password")->Widget(), FPassword->Widget());
  auto* boxes = new QHBoxLayout();
  boxes->addWidget(FSavePassword->Widget());
  boxes->addWidget(FUseUnicode->Widget());
  boxes->addStretch(1);
  fields->addRow(boxes);
  auto* link = new THyperLink(f.Widget());
  link->setObjectName("JvLinkLabel1");
  link->setText("Configure DB2 CLI Driver");
  link->OnClick = [this] { ConfigCliClick(); };
  fields->addRow(link);
  outer->addWidget(status.Widget());
  auto* buttons = new QHBoxLayout();
  buttons->addStretch(1);
  buttons->addWidget(connect.Widget());
  buttons->addWidget(help.Widget());
  outer->addLayout(buttons);
  // Each call links one pair, and the next call starts from the widget the last one ended with.
  // Keep the chain unbroken when adding a control.
  QWidget::setTabOrder(FServer->Widget(), FProtocol->Widget());
  QWidget::setTabOrder(FProtocol->Widget(), FHostname->Widget());
  QWidget::setTabOrder(FHostname->Widget(), FPort->Widget());
  QWidget::setTabOrder(FPort->Widget(), FUsername->Widget());
  QWidget::setTabOrder(FUsername->Widget(), FPassword->Widget());
  QWidget::setTabOrder(FPassword->Widget(), FSavePassword->Widget());
  QWidget::setTabOrder(FSavePassword->Widget(), connect.Widget());
  QWidget::setTabOrder(connect.Widget(), help.Widget());
  QWidget::setTabOrder(help.Widget(), FUseUnicode->Widget());
  QWidget::setTabOrder(FUseUnicode->Widget(), recent.Widget());
  f.Widget()->resize(420, 0);
}

TDB2LogonForm::~TDB2LogonForm() = default;

// Returns an empty text when no button is selected, which IsTcpProtocol then treats as not TCP.
std::string TDB2LogonForm::ProtocolText() const {
  const int index = FProtocol->ItemIndex();
  return index >= 0 && index < static_cast<int>(Protocols.size()) ? Protocols[static_cast<std::size_t>(index)] : "";
}

bool TDB2LogonForm::IsTcpProtocol() const { return ProtocolText().find("TCP") != std::string::npos; }

void TDB2LogonForm::rgProtocolClick() {
  const bool tcp = IsTcpProtocol();
  // The casts give the list a single element type; the edits, the spin box and the labels are
  // different classes.
  for (TUIControl* c : {static_cast<TUIControl*>(FHostname), static_cast<TUIControl*>(FPort),
                        static_cast<TUIControl*>(FLblHostname), static_cast<TUIControl*>(FLblPort)})
    c->SetVisible(tcp);
}

void TDB2LogonForm::ConfigCliClick() { FConfigCliDlg->Execute(); }

// Stops at the first missing value, shows its message and puts the focus on that control. Host and
// port are required for a TCP protocol only, since their controls are hidden otherwise.
bool TDB2LogonForm::ValidateInput() {
  auto fail = [](const char* message, TUIControl* control) {
    TUIDialogs::ShowMessage(message);
    control->SetFocus();
    return false;
  };
  if (IsTcpProtocol()) {
    if (FHostname->Text().empty()) return fail("Please input Hostname.", FHostname);
    // Tests the text and not Value, because a spin box still returns a number when its text has
    // been deleted.
    if (static_cast<QSpinBox*>(FPort->Widget())->cleanText().isEmpty()) return fail("Please input Port.", FPort);
  }
  if (FServer->Text().empty()) return fail("Please input Database.", FServer);
  if (FUsername->Text().empty()) return fail("Please input Username.", FUsername);
  if (FPassword->Text().empty()) return fail("Please input edtPassword.", FPassword);
  return true;
}

// The option must be a TDB2DBLogonOption, since the cast result is dereferenced at once. The same
// holds for ReadLogonOption.
void TDB2LogonForm::ShowLogonOption(TDBLogonOption& option) {
  auto& db2 = *TRttiUtil::Cast<TDB2DBLogonOption>(&option);
  FUsername->SetText(db2.Username);
  FPassword->SetText(db2.Password);
  FSavePassword->SetChecked(db2.SavePassword);
  FServer->SetText(db2.Database);
  // A saved protocol or port this dialog cannot show gives its first
  // protocol and the default port, so a saved connection always loads.
  const std::string protocol = db2.GetKnownProtocol();
  for (std::size_t i = 0; i < Protocols.size(); ++i)
    if (Protocols[i] == protocol) FProtocol->SetItemIndex(static_cast<int>(i));
  FHostname->SetText(db2.Hostname);
  FPort->SetValue(db2.GetPortNumber());
  FUseUnicode->SetChecked(db2.UseUnicodeValue());
  // Called directly so that the host and port controls match the loaded protocol, whether or not
  // setting the index raises a click.
  rgProtocolClick();
}

// Writes every field whatever the protocol, so host and port are stored even while they are
// hidden. The port is saved as decimal text and the Unicode box as "True" or "False".
void TDB2LogonForm::ReadLogonOption(TDBLogonOption& option) {
  auto& db2 = *TRttiUtil::Cast<TDB2DBLogonOption>(&option);
  db2.Username = UStringUtil::Trim(FUsername->Text());
  db2.Password = UStringUtil::Trim(FPassword->Text());
  db2.Database = UStringUtil::Trim(FServer->Text());
  db2.Hostname = UStringUtil::Trim(FHostname->Text());
  db2.SavePassword = FSavePassword->Checked();
  db2.Protocol = ProtocolText();
  db2.Port = std::to_string(FPort->Value());
  db2.UseUnicode = FUseUnicode->Checked() ? "True" : "False";
}
