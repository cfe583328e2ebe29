#include "USqlToolsRegistration.h"

#include "UApp.h"
#include "UConvertApp.h"
#include "ULogonBatchFile.h"
#include "UNotifyUpdateDlg.h"
#include "UShellSeams.h"
#include "USqlForm.h"
#include "UTaskListForm.h"

namespace {
// The SQL window as the main window's tab pager hosts it.
class TSqlFormWindow : public TSqlWindow {
public:
  QWidget* Widget() override { return FForm.HandOver(); }
  void SetDBObjectFactory(TDBObjectFactory* factory) override { FForm.SetDBObjectFactory(factory); }
  void LoadFromFile(const std::string& fileName) override { FForm.LoadFile(fileName); }
  void RunSql(const std::string& sql) override {
    FForm.SetSqlText(sql);
    FForm.actRunSqlExecute();
  }

private:
  TSqlForm FForm;
};
} // namespace

TLogonBatchFileCreator& LogonBatchFileCreator() {
  // The application object's creator, so that the session manager and the
  // main window hand out the same logon.
  if (auto* app = dynamic_cast<TConvertApp*>(TApp::Current()))
    if (auto* creator = dynamic_cast<TLogonBatchFileCreator*>(app->BatchFileCreator())) return *creator;
  static TLogonBatchFileCreator alone;
  return alone;
}

void RegisterSqlTools() {
  TShellSeams::NewSqlWindow = [] { return std::unique_ptr<TSqlWindow>(new TSqlFormWindow()); };
  TShellSeams::CreateBatchFile = [] { LogonBatchFileCreator().CreateBatchFile(); };
  TShellSeams::ShowTaskList = [] {
    TTaskListForm list;
    list.RefreshTasks();
    list.ShowModal();
  };
  TShellSeams::CheckUpdate = [] { TNotifyUpdateDlg::CheckUpdate(); };
  TAppHooks::StartUpdateNotify = [] { TNotifyUpdateDlg::NotifyUpdate(); };
}
