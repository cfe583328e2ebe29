#include "UDBConvertApp.h"

#include "UDBConnection.h"
#include "UDBConvertCmdLineProcessor.h"
#include "UDBObjectFactory.h"
#include "UDBUtil.h"
#include "UException.h"
#include "ULogonBatchFile.h"

TDBConvertApp::~TDBConvertApp() { FreeDBObjectFactories(); }

void TDBConvertApp::InitSourceDBType() { FSourceDBType = UDBUtil::DBCodeToShortName(SourceDBCode()); }
void TDBConvertApp::InitTargetDBType() { FTargetDBType = UDBUtil::DBCodeToShortName(TargetDBCode()); }

void TDBConvertApp::CreateSourceDBObjectFactory() {
  if (!FSourceDBType.empty()) FSourceDBObjectFactory = std::make_unique<TDBObjectFactory>(FSourceDBType);
  FSourceConvertObjectFactory = std::make_unique<TDBConvertObjectFactory>();
  if (FSourceDBObjectFactory) FSourceConvertObjectFactory->SetConnection(FSourceDBObjectFactory->GetConnection());
  SourceDBObjectFactory = FSourceDBObjectFactory.get();
  SourceDBConvertObjectFactory = FSourceConvertObjectFactory.get();
}

void TDBConvertApp::CreateTargetDBObjectFactory() {
  if (TargetIsSource()) FTargetDBObjectFactory = FSourceDBObjectFactory.get();
  else if (!FTargetDBType.empty()) {
    FOwnedTargetDBObjectFactory = std::make_unique<TDBObjectFactory>(FTargetDBType);
    FTargetDBObjectFactory = FOwnedTargetDBObjectFactory.get();
  }
  FTargetConvertObjectFactory = std::make_unique<TDBConvertObjectFactory>();
  if (FTargetDBObjectFactory) FTargetConvertObjectFactory->SetConnection(FTargetDBObjectFactory->GetConnection());
  TargetDBObjectFactory = FTargetDBObjectFactory;
  TargetDBConvertObjectFactory = FTargetConvertObjectFactory.get();
}

void TDBConvertApp::CreateDBObjectFactories() {
  InitSourceDBType();
  InitTargetDBType();
  CreateSourceDBObjectFactory();
  CreateTargetDBObjectFactory();
}

void TDBConvertApp::FreeSourceDBObjectFactory() {
  if (SourceDBObjectFactory == FSourceDBObjectFactory.get()) SourceDBObjectFactory = nullptr;
  if (SourceDBConvertObjectFactory == FSourceConvertObjectFactory.get()) SourceDBConvertObjectFactory = nullptr;
  FSourceDBObjectFactory.reset();
}

void TDBConvertApp::FreeTargetDBObjectFactory() {
  if (TargetDBObjectFactory == FTargetDBObjectFactory) TargetDBObjectFactory = nullptr;
  if (TargetDBConvertObjectFactory == FTargetConvertObjectFactory.get()) TargetDBConvertObjectFactory = nullptr;
  FTargetDBObjectFactory = nullptr;
  FOwnedTargetDBObjectFactory.reset();
}

void TDBConvertApp::FreeDBObjectFactories() {
  FreeSourceDBObjectFactory();
  FreeTargetDBObjectFactory();
  FSourceConvertObjectFactory.reset();
  FTargetConvertObjectFactory.reset();
}

TDBLogonOption* TDBConvertApp::GetSourceLogonOption() {
  return FSourceDBObjectFactory ? FSourceDBObjectFactory->GetDBLogon()->GetLogonOption() : nullptr;
}

TDBLogonOption* TDBConvertApp::GetTargetLogonOption() {
  return FTargetDBObjectFactory ? FTargetDBObjectFactory->GetDBLogon()->GetLogonOption() : nullptr;
}

std::unique_ptr<TBatchFileCreator> TDBConvertApp::NewBatchFileCreator(TDBLogonOption* source,
                                                                     TDBLogonOption* target) {
  auto creator = std::make_unique<TLogonBatchFileCreator>();
  creator->SourceLogonOption = source;
  creator->TargetLogonOption = target;
  return creator;
}

int TDBConvertApp::RunCommandLine() {
  TDBConvertCmdLineProcessor processor(Arguments());
  processor.SetSourceDBObjectFactory(FSourceDBObjectFactory.get());
  processor.SetTargetDBObjectFactory(FTargetDBObjectFactory);
  processor.SetSourceConvertObjectFactory(FSourceConvertObjectFactory.get());
  processor.SetTargetConvertObjectFactory(FTargetConvertObjectFactory.get());
  processor.SetSessionObjectFactory(FSessionObjectFactory.get());
  processor.Execute();
  return processor.ExitCode();
}

namespace {
std::string DBInfo(TDBObjectFactory* factory) {
  if (!factory || !factory->GetConnection()->Connected()) return "";
  return "DB Type: " + factory->GetDBType() + "\r\nVersion: " + factory->GetConnection()->ServerVersion();
}
} // namespace

std::string TDBConvertApp::GetSourceDBInfo() { return DBInfo(FSourceDBObjectFactory.get()); }
std::string TDBConvertApp::GetTargetDBInfo() { return DBInfo(FTargetDBObjectFactory); }

std::string TDBConvertApp::GetSystemInfo() {
  std::string text = TConvertApp::GetSystemInfo();
  if (FSourceDBObjectFactory && FSourceDBObjectFactory->GetConnection()->Connected())
    text += "\r\nSource DB Version: " + FSourceDBObjectFactory->GetConnection()->ServerVersion();
  if (FTargetDBObjectFactory && FTargetDBObjectFactory->GetConnection()->Connected())
    text += "\r\nDest DB Version: " + FTargetDBObjectFactory->GetConnection()->ServerVersion();
  return text;
}

TDBConvertApp& TDBConvertApp::GetInstance() {
  auto* app = dynamic_cast<TDBConvertApp*>(Current());
  if (!app) throw Exception("TDBConvertApp not create.");
  return *app;
}
