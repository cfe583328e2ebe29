#pragma once
// One factory per database side: owns the logon, the dictionary and the SQL
// executor of that side, and creates the kind's classes by name.
#include <memory>
#include <string>

#include "UDBLogon.h"
#include "UDBRoles.h"

class TDBObjectFactory : public TObject {
public:
  explicit TDBObjectFactory(const std::string& kind);
  ~TDBObjectFactory() override;

  virtual std::string GetDBType() { return FDBType; }
  virtual TDBDictionary* GetDBDictionary() { return FDBDictionary.get(); }
  virtual TDBLogon* GetDBLogon() { return FDBLogon.get(); }
  virtual TUniSqlExecutor* GetSqlExecutor() { return FSqlExecutor.get(); }
  TDBConnection* GetConnection() { return FDBLogon->GetConnection(); }

  static std::unique_ptr<TDBConnection> NewConnection(const std::string& kind);
  static std::unique_ptr<TDBDictionary> NewDBDictionary(TDBConnection* connection);
  static std::unique_ptr<TUniSqlExecutor> NewSqlExecutor(TDBConnection* connection);
  static std::unique_ptr<TDBHelper> NewDBHelper(const std::string& kind);
  static std::unique_ptr<TDBLogonForm> NewLogonForm(const std::string& kind);
  static std::unique_ptr<TDBLogonOption> NewDBLogonOption(const std::string& kind);
  static std::unique_ptr<TTableCreator> NewTableCreator(const std::string& kind);
  static std::unique_ptr<TDBLogon> NewDBLogon(const std::string& kind) { return TDBLogon::Create(kind); }

private:
  std::string FDBType;
  // Declared in creation order; freed in reverse (executor, dictionary, logon).
  std::unique_ptr<TDBLogon> FDBLogon;
  std::unique_ptr<TDBDictionary> FDBDictionary;
  std::unique_ptr<TUniSqlExecutor> FSqlExecutor;
};

// Creates the readers of one side, bound to that side's connection.
class TDateFormatParser;

class TDBConvertObjectFactory : public TObject {
public:
  void SetConnection(TDBConnection* connection) { FConnection = connection; }
  TDBConnection* Connection() const { return FConnection; }
  std::string GetDBShortName() const;
  std::unique_ptr<TDBReader> CreateReader();
  // CreateReader with the fetch size of the read buffer (50 when out of 1..65535).
  std::unique_ptr<TDBReader> NewReader();
  static std::unique_ptr<TDateFormatParser> NewDateFormatParser(const std::string& kind);

private:
  TDBConnection* FConnection = nullptr;
};

// The factories of this run, owned by the application object.
extern TDBObjectFactory* SourceDBObjectFactory;
extern TDBObjectFactory* TargetDBObjectFactory;
extern TDBConvertObjectFactory* SourceDBConvertObjectFactory;
extern TDBConvertObjectFactory* TargetDBConvertObjectFactory;
