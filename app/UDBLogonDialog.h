#pragma once
// The window side of every logon dialog: binds the common controls by name,
// lists the saved connections, connects (through the tunnel when the option
// says so), reports the state in the status label and saves every successful
// logon as a saved connection. A kind's dialog builds its form and fills in
// the kind's own operations.
#include <memory>
#include <string>

#include "UDBRoles.h"

class TUIForm;
class TUILabel;
class TUIButton;
class TUIComboBox;

class TDBLogonDialog : public TDBLogonForm {
public:
  explicit TDBLogonDialog(TComponent* owner);
  ~TDBLogonDialog() override;

  void SetFormUseMode(TFormUseMode mode) override;
  void ShowModal() override;

  // The connect button: connects and closes the dialog in single-logon mode.
  void ConnectAndClose();
  bool TryConnect();
  void DoConnect();
  virtual void ConnectDatabase();
  // False with the user told what is missing.
  virtual bool ValidateInput() = 0;
  virtual void BeforeConnect() {}
  virtual std::string GetConnectErrorHint() { return ""; }
  virtual void ShowLogonOption(TDBLogonOption& option) = 0;
  virtual void ReadLogonOption(TDBLogonOption& option) = 0;

  void HelpButtonClick();
  void RecentLogonChange();
  void LoadRecentLogons();

  void ShowConnecting();
  void ShowConnected();
  void ShowNotConnected();
  void ShowCannotConnect();
  void UpdateConnectCaption();
  // Empty: the program works with one database.
  std::string GetLogonRole() const { return ""; }
  // The help page of the connection's kind, under the program's help folder.
  std::string HelpTopic() const;

  TUIForm& Form() const { return *FForm; }
  TUILabel* StatusLabel() const { return FLblConnect; }

protected:
  void ConnectionChanged() override;
  // Raises "Can not find '<name>' in '<form>'" for a missing control.
  void BindControls();
  void HideConnectControls();
  void SetStatus(const std::string& text, const char* color);

  std::unique_ptr<TUIForm> FForm;

private:
  TUILabel* FLblConnect = nullptr;
  TUIButton* FBtnConnect = nullptr;
  TUIButton* FBtnHelp = nullptr;
  bool FWidened = false;
};
