#pragma once
// The DB2 logon dialog: database, protocol, host and port, user and password,
// the saved connections, and the link to the CLI driver's configuration.
#include <memory>
#include <string>

#include "UDBLogonDialog.h"

class TConfigCliDlg;
class TUIEdit;
class TUISpinEdit;
class TUIComboBox;
class TUIRadioGroup;
class TUICheckBox;
class TUILabel;

class TDB2LogonForm : public TDBLogonDialog {
public:
  explicit TDB2LogonForm(TComponent* owner);
  ~TDB2LogonForm() override;

  bool ValidateInput() override;
  void ShowLogonOption(TDBLogonOption& option) override;
  void ReadLogonOption(TDBLogonOption& option) override;
  void rgProtocolClick();
  bool IsTcpProtocol() const;
  void ConfigCliClick();
  TConfigCliDlg& ConfigCliDlg() const { return *FConfigCliDlg; }

private:
  std::string ProtocolText() const;
  std::unique_ptr<TConfigCliDlg> FConfigCliDlg;
  TUIRadioGroup* FProtocol = nullptr;
  TUIEdit* FHostname = nullptr;
  TUISpinEdit* FPort = nullptr;
  TUIComboBox* FServer = nullptr;
  TUIEdit* FUsername = nullptr;
  TUIEdit* FPassword = nullptr;
  TUICheckBox* FSavePassword = nullptr;
  TUICheckBox* FUseUnicode = nullptr;
  TUILabel* FLblHostname = nullptr;
  TUILabel* FLblPort = nullptr;
};
