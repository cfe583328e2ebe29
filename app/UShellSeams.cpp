#include "UShellSeams.h"

#include "UException.h"

std::function<void(TObject&)> TShellSeams::RunWizard;
std::function<void(TObject&, const std::string&)> TShellSeams::LoadSessionFile;
std::function<std::unique_ptr<TSqlWindow>()> TShellSeams::NewSqlWindow;
std::function<void()> TShellSeams::CreateBatchFile;
std::function<void()> TShellSeams::ShowTaskList;
std::function<bool(TDBObjectFactory&)> TShellSeams::CreateTable;
std::function<void(TTableCreator&, TDBDictionary&, TTableInfo&)> TShellSeams::ShowTableStruct;
std::function<void()> TShellSeams::CheckUpdate;

void RaiseSeamMissing(const char* what) { throw Exception(std::string(what) + " is not available in this build."); }
