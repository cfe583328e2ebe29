#include "UDBFacade.h"

#include "UDBDictionary.h"
#include "UDBLogon.h"
#include "UDBObjectFactory.h"

bool TDBFacade::Logon() {
  if (!FFactory) return false;
  TDBLogon* logon = FFactory->GetDBLogon();
  logon->Logoff();
  logon->LogonWithDialog();
  return logon->IsConnected();
}

bool TDBFacade::Logoff() {
  if (!FFactory) return true;
  FFactory->GetDBLogon()->Logoff();
  return !FFactory->GetDBLogon()->IsConnected();
}

bool TDBFacade::IsConnected() const { return FFactory && FFactory->GetDBLogon()->IsConnected(); }

std::string TDBFacade::GetDescription() const { return FFactory ? FFactory->GetDBDictionary()->GetDescription() : ""; }
