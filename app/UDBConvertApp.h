#pragma once
// A conversion program with database sides: one database object factory per
// side that has a type, and a conversion object factory for each side.
#include <memory>
#include <string>

#include "UConvertApp.h"

class TDBObjectFactory;
class TDBConvertObjectFactory;

class TDBConvertApp : public TConvertApp {
public:
  using TConvertApp::TConvertApp;
  ~TDBConvertApp() override;

  int RunCommandLine() override;
  std::string GetSystemInfo() override;

  void CreateDBObjectFactories() override;
  void FreeDBObjectFactories() override;
  TDBLogonOption* GetSourceLogonOption() override;
  TDBLogonOption* GetTargetLogonOption() override;
  // The logon batch-file creator over the sides' logon options: the wizards'
  // "Save && Make Batch File" and the main window's batch-file tool share it.
  std::unique_ptr<TBatchFileCreator> NewBatchFileCreator(TDBLogonOption* source, TDBLogonOption* target) override;

  virtual void InitSourceDBType();
  virtual void InitTargetDBType();
  virtual bool TargetIsSource() { return false; }

  void CreateSourceDBObjectFactory();
  void CreateTargetDBObjectFactory();
  void FreeSourceDBObjectFactory();
  void FreeTargetDBObjectFactory();

  // "DB Type: <type>\r\nVersion: <server version>" for an open connection, else empty.
  std::string GetSourceDBInfo();
  std::string GetTargetDBInfo();

  // Raises "TDBConvertApp not create." without an application object.
  static TDBConvertApp& GetInstance();

  TDBObjectFactory* SourceFactory() const { return FSourceDBObjectFactory.get(); }
  TDBObjectFactory* TargetFactory() const { return FTargetDBObjectFactory; }
  TDBConvertObjectFactory* SourceConvertFactory() const { return FSourceConvertObjectFactory.get(); }
  TDBConvertObjectFactory* TargetConvertFactory() const { return FTargetConvertObjectFactory.get(); }

protected:
  // The product's database codes.
  virtual std::string SourceDBCode() const { return "DB2"; }
  virtual std::string TargetDBCode() const { return ""; }

  std::string FSourceDBType;
  std::string FTargetDBType;

private:
  std::unique_ptr<TDBObjectFactory> FSourceDBObjectFactory;
  // The source factory itself when the target is the source; then owned once.
  TDBObjectFactory* FTargetDBObjectFactory = nullptr;
  std::unique_ptr<TDBObjectFactory> FOwnedTargetDBObjectFactory;
  std::unique_ptr<TDBConvertObjectFactory> FSourceConvertObjectFactory;
  std::unique_ptr<TDBConvertObjectFactory> FTargetConvertObjectFactory;
};
