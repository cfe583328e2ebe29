/*
 * Checks the logon dialog for DB2 and the dialog that sets the folder of its command line driver.
 * Form tests reach controls by name through the program's own wrappers and run without a database:
 * defaults, modes, the order of input checks, and the way of an option into the form and back. The
 * fixture tests log on to a real connection taken from environment variables, where a handler
 * works the modal dialog while the logon call blocks. A successful logon is stored and then
 * offered by the next form, so saved logons are state that outlives a single dialog.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <filesystem>
#include <fstream>

#include "DBTestSupport.h"
#include "ShellTestSupport.h"
#include "UConfigCliDlg.h"
#include "UDB2DBLogonOption.h"
#include "UDB2LogonForm.h"
#include "UDB2Util.h"
#include "UDBLogon.h"
#include "UDBObjectFactory.h"
#include "UIControls.h"
#include "UIForm.h"
#include "URegistryUtil.h"
#include "UUIUtil.h"

namespace {
// Finds a control by name and casts it to T. The result is dereferenced at once, so the name must
// exist on the form and T must fit the control's real type.
template <typename T>
T& Control(TDBLogonDialog& form, const char* name) {
  return *dynamic_cast<T*>(UUIUtil::GetComponent(form.Form(), name));
}

// Fills in the test connection but takes the password from the caller, so that a test can provoke
// a refused logon.
void Fill(TDB2LogonForm& form, const std::string& password) {
  Control<TUIComboBox>(form, "edtServer").SetText(Env("STROVIX_TEST_DB2_DATABASE"));
  // Item 0 is the protocol that uses host and port. Item 1 is "Standard", which hides both.
  Control<TUIRadioGroup>(form, "rgProtocol").SetItemIndex(0);
  Control<TUIEdit>(form, "edtHostname").SetText(Env("STROVIX_TEST_DB2_HOST"));
  Control<TUISpinEdit>(form, "edtPort").SetValue(std::atoi(Env("STROVIX_TEST_DB2_PORT").c_str()));
  Control<TUIEdit>(form, "edtUsername").SetText(Env("STROVIX_TEST_DB2_USER"));
  Control<TUIEdit>(form, "edtPassword").SetText(password);
}

// A logon dialog whose form lacks the help button.
class TNoHelpForm : public TDBLogonDialog {
public:
  TNoHelpForm() : TDBLogonDialog(nullptr) {
    FForm = std::make_unique<TUIForm>("TNoHelpForm");
    FForm->Add<TUILabel>("lblConnect");
    FForm->Add<TUIButton>("btnConnect");
  }
  // The three overrides only make the class concrete. Setting the mode is what the test is after.
  bool ValidateInput() override { return true; }
  void ShowLogonOption(TDBLogonOption&) override {}
  void ReadLogonOption(TDBLogonOption&) override {}
};
} // namespace

TEST(DB2LogonForm, IsMadeByNameForTheKindWithItsDefaults) {
  std::unique_ptr<TDBLogonForm> made = TDBObjectFactory::NewLogonForm("DB2");
  auto* form = dynamic_cast<TDB2LogonForm*>(made.get());
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(Control<TUIComboBox>(*form, "edtServer").Text(), "sample");
  EXPECT_EQ(Control<TUIEdit>(*form, "edtHostname").Text(), "127.0.0.1");
  EXPECT_EQ(Control<TUISpinEdit>(*form, "edtPort").Value(), 50000);
  EXPECT_TRUE(Control<TUICheckBox>(*form, "chkUseUnicode").Checked());
  EXPECT_FALSE(Control<TUICheckBox>(*form, "chkSavePassword").Checked());
  // The three modes are set one after another on the same form, so each has to overwrite the
  // captions of the one before and not just add its own.
  form->SetFormUseMode(fumSingleLogon);
  EXPECT_EQ(form->Form().Caption(), "Logon - Strovix");
  EXPECT_EQ(Control<TUILabel>(*form, "lblConnect").Caption(), "Not Connected.");
  EXPECT_EQ(Control<TUIButton>(*form, "btnConnect").Caption(), "Connect");
  form->SetFormUseMode(fumConfig);
  EXPECT_EQ(Control<TUILabel>(*form, "lblConnect").Caption(), "");
  EXPECT_EQ(Control<TUIButton>(*form, "btnConnect").Caption(), "Test Connection");
  form->SetFormUseMode(fumSwitchLogon);
  EXPECT_FALSE(Control<TUIButton>(*form, "btnConnect").Visible());
  EXPECT_FALSE(Control<TUIButton>(*form, "btnHelp").Visible());
  EXPECT_FALSE(Control<TUILabel>(*form, "lblConnect").Visible());
}

TEST(DB2LogonForm, AFormWithoutTheHelpButtonFailsWhenItsModeIsSet) {
  TNoHelpForm form;
  // The error names both the missing control and the form, the latter by the name given to TUIForm
  // in the constructor.
  EXPECT_EQ(ErrorOf([&] { form.SetFormUseMode(fumSingleLogon); }), "Can not find 'btnHelp' in 'TNoHelpForm'");
}

// Each call stops at the first missing input and adds one message. Filling in one field at a time
// therefore gives host, database, user name and password in that order, four messages for four
// failed calls.
TEST(DB2LogonForm, InputIsCheckedInOrderAndStandardSkipsHostAndPort) {
  TDB2LogonForm form(nullptr);
  auto& host = Control<TUIEdit>(form, "edtHostname");
  auto& server = Control<TUIComboBox>(form, "edtServer");
  auto& user = Control<TUIEdit>(form, "edtUsername");
  auto& password = Control<TUIEdit>(form, "edtPassword");
  TMessageLog messages;
  host.SetText("");
  server.SetText("");
  EXPECT_FALSE(form.ValidateInput());
  host.SetText("db.example");
  EXPECT_FALSE(form.ValidateInput());
  server.SetText("SAMPLE");
  EXPECT_FALSE(form.ValidateInput());
  user.SetText(" "); // blanks pass here; reading the option trims them
  EXPECT_FALSE(form.ValidateInput());
  password.SetText("secret");
  EXPECT_TRUE(form.ValidateInput());
  const std::vector<std::string> expected = {"Please input Hostname.", "Please input Database.",
                                             "Please input Username.", "Please input edtPassword."};
  EXPECT_EQ(messages.Texts, expected);

  // With "Standard" the host is hidden and no longer required, so an empty one passes.
  Control<TUIRadioGroup>(form, "rgProtocol").SetItemIndex(1);
  EXPECT_FALSE(host.Visible());
  EXPECT_FALSE(Control<TUISpinEdit>(form, "edtPort").Visible());
  host.SetText("");
  // Drops the four earlier messages, so the check below sees only what the next validation adds.
  messages.Texts.clear();
  EXPECT_TRUE(form.ValidateInput());
  EXPECT_TRUE(messages.Texts.empty());
  TDB2DBLogonOption option;
  form.ReadLogonOption(option);
  EXPECT_EQ(option.Protocol, "Standard");
  // The single blank that passed validation is trimmed away when the option is read.
  EXPECT_EQ(option.Username, "");
  // The port box is hidden but keeps its default, and reading the option still returns it.
  EXPECT_EQ(option.Port, "50000");
  EXPECT_EQ(option.UseUnicode, "True");
}

TEST(DB2LogonForm, ShowsASavedOptionAndReadsItBack) {
  TDB2LogonForm form(nullptr);
  TDB2DBLogonOption shown;
  shown.Username = "ann";
  shown.Password = "pw";
  shown.SavePassword = true;
  shown.Database = "SALES";
  shown.Protocol = "Standard";
  shown.Hostname = "h1";
  // Port and Unicode setting differ from the form's defaults of 50000 and "True", so a value that
  // was never shown would be noticed when read back.
  shown.Port = "50001";
  shown.UseUnicode = "False";
  form.ShowLogonOption(shown);
  EXPECT_FALSE(Control<TUIEdit>(form, "edtHostname").Visible());
  // A fresh option, so each value checked below must have come through the form, including the
  // host and port that are hidden at this point.
  TDB2DBLogonOption read;
  form.ReadLogonOption(read);
  EXPECT_EQ(read.Username, "ann");
  EXPECT_EQ(read.Password, "pw");
  EXPECT_TRUE(read.SavePassword);
  EXPECT_EQ(read.Database, "SALES");
  EXPECT_EQ(read.Protocol, "Standard");
  EXPECT_EQ(read.Hostname, "h1");
  EXPECT_EQ(read.Port, "50001");
  EXPECT_EQ(read.UseUnicode, "False");
}

class DB2LogonDialog : public ::testing::Test {
protected:
  // Each test gets its own factory, and with it its own logon, connection and tunnel, so a
  // connection left open by one test does not reach the next.
  void SetUp() override {
    REQUIRE_STANDIN();
    Factory = std::make_unique<TDBObjectFactory>("DB2");
  }
  std::unique_ptr<TDBObjectFactory> Factory;
};

TEST_F(DB2LogonDialog, ASuccessfulLogonIsSavedAndSelectedNextTime) {
  TDBLogon& logon = *Factory->GetDBLogon();
  std::string status;
  // LogonWithDialog blocks until its dialog closes, so everything the user would do is prepared
  // here beforehand.
  WhenModal("TDB2LogonForm", [&](QWidget* dialog) {
    EXPECT_EQ(dialog->windowTitle().toStdString(), "Logon - Strovix");
    // The form object behind the dialog: the logon's own.
    auto* edit = Child<QLineEdit>(dialog, "edtUsername");
    // Inside a lambda this leaves only the lambda, not the whole test.
    ASSERT_NE(edit, nullptr);
    Child<QComboBox>(dialog, "edtServer")->setEditText(QString::fromStdString(Env("STROVIX_TEST_DB2_DATABASE")));
    Child<QLineEdit>(dialog, "edtHostname")->setText(QString::fromStdString(Env("STROVIX_TEST_DB2_HOST")));
    Child<QSpinBox>(dialog, "edtPort")->setValue(std::atoi(Env("STROVIX_TEST_DB2_PORT").c_str()));
    edit->setText(QString::fromStdString(Env("STROVIX_TEST_DB2_USER")));
    Child<QLineEdit>(dialog, "edtPassword")->setText(QString::fromStdString(Env("STROVIX_TEST_DB2_PASSWORD")));
    Child<QPushButton>(dialog, "btnConnect")->click();
    status = Child<QLabel>(dialog, "lblConnect")->text().toStdString();
  });
  ASSERT_TRUE(logon.LogonWithDialog());
  EXPECT_EQ(status, "Connected.");
  // A saved logon is named user@host:port:database, for example ann@h1:50001:SALES, so logons that
  // differ in any of these are kept apart.
  const std::string name = Env("STROVIX_TEST_DB2_USER") + "@" + Env("STROVIX_TEST_DB2_HOST") + ":" +
                           Env("STROVIX_TEST_DB2_PORT") + ":" + Env("STROVIX_TEST_DB2_DATABASE");
  TStringList saved;
  logon.GetLogonOption()->GetRecentLogons(saved);
  EXPECT_GE(saved.IndexOf(name), 0);
  EXPECT_EQ(logon.GetLogonOption()->GetLastServer(""), name);

  // A new dialog lists the saved connection and selects it.
  TDB2LogonForm next(nullptr);
  TDB2DBLogonOption option;
  next.SetSSHConnection(logon.GetTunnel());
  next.SetDBLogonOption(&option);
  next.SetConnection(logon.GetConnection());
  EXPECT_EQ(Control<TUIComboBox>(next, "cbbRecentDatabases").Text(), name);
  // Selecting the saved entry also fills in its fields, not just the text of the list.
  EXPECT_EQ(Control<TUIEdit>(next, "edtUsername").Text(), Env("STROVIX_TEST_DB2_USER"));
}

TEST_F(DB2LogonDialog, AFailedLogonKeepsTheDialogOpenWithCannotConnect) {
  TDB2LogonForm form(nullptr);
  TDB2DBLogonOption option;
  form.SetSSHConnection(Factory->GetDBLogon()->GetTunnel());
  form.SetDBLogonOption(&option);
  form.SetConnection(Factory->GetConnection());
  form.SetFormUseMode(fumSingleLogon);
  // Filled in after the option and the connection are set, since those steps can select a saved
  // logon and replace what was typed, as the test above shows.
  Fill(form, "wrong-password");
  TEventErrors errors;
  bool stillOpen = false;
  std::string status, color;
  WhenModal("TDB2LogonForm", [&](QWidget* dialog) {
    Control<TUIButton>(form, "btnConnect").Click();
    // Read before the dialog is rejected below. Afterwards it would be hidden whatever the failed
    // logon had done.
    stillOpen = dialog->isVisible();
    status = Control<TUILabel>(form, "lblConnect").Caption();
    color = Control<TUILabel>(form, "lblConnect").Widget()->styleSheet().toStdString();
    // Ends ShowModal. A failed logon leaves the dialog open, so without this the test would not
    // return.
    static_cast<QDialog*>(dialog)->reject();
  });
  form.ShowModal();
  EXPECT_TRUE(stillOpen);
  EXPECT_EQ(status, "Cannot Connect.");
  EXPECT_NE(color.find("red"), std::string::npos);
  // The reason for the failure arrives once as an event error, while the label shows only the
  // short text.
  ASSERT_EQ(errors.Messages.size(), 1u);
  EXPECT_FALSE(errors.Messages[0].empty());
  EXPECT_FALSE(Factory->GetConnection()->Connected());
  EXPECT_FALSE(QApplication::overrideCursor()); // the hourglass is gone
}

// Saves three kinds of folder in turn: a blank one, one without the driver library, and the same
// folder once the library is there. The first two are refused with a message each and leave the
// dialog unsaved.
TEST(ConfigCliDlg, SavesOnlyAFolderThatHoldsTheDriverAndAddsItsBinOnce) {
  TConfigCliDlg dlg;
  TMessageLog messages;
  dlg.FolderEdit().SetText("  ");
  dlg.btnSaveClick();
  EXPECT_FALSE(dlg.Saved());
  const std::string folder = MakeTestDir("clidriver");
  dlg.FolderEdit().SetText(folder);
  dlg.btnSaveClick();
  EXPECT_FALSE(dlg.Saved());
  ASSERT_EQ(messages.Texts.size(), 2u);
  EXPECT_EQ(messages.Texts[0], "Please enter DB2 CLI driver folder.");
  EXPECT_NE(messages.Texts[1].find("libdb2o.so"), std::string::npos);

  // The user's stored search path (the CLI driver's installer makes it).
  URegUtil::WriteString("Environment", "Path", "/usr/local/bin");
  std::filesystem::create_directories(folder + "/lib");
  // Any content will do. The folder is accepted because the file exists, not because it can be
  // loaded.
  std::ofstream(folder + "/lib/libdb2o.so") << "x";
  dlg.btnSaveClick();
  EXPECT_TRUE(dlg.Saved());
  dlg.btnSaveClick();
  EXPECT_EQ(UDB2Util::GetCliDriverFolder(), folder);
  const std::string path = URegUtil::ReadString("Environment", "Path");
  const std::string bin = folder + "/bin";
  EXPECT_NE(path.find(bin), std::string::npos);
  // The first and the last match are at the same place only when the text occurs once.
  EXPECT_EQ(path.find(bin), path.rfind(bin)); // once, however often it is saved
  // The trailing slash of the folder is not doubled in the path that is found.
  EXPECT_EQ(TDBConnection::FindCliDriverLibrary(folder + "/"), folder + "/lib/libdb2o.so");
}
