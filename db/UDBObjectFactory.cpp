/*
 * Creates the objects that work on one database kind. Most static functions turn the kind into a
 * class name through UDBUtil and let TRttiUtil instantiate it, while connections and executors are
 * constructed directly. A TDBObjectFactory holds a logon, and its dictionary and executor work on
 * the connection that logon owns. TDBConvertObjectFactory makes readers on a connection it is
 * given and does not own.
 */
#include "UDBObjectFactory.h"

#include "UDB2DBDictionary.h"
#include "UDB2DBHelper.h"
#include "UDB2DBLogonOption.h"
#include "UDB2Reader.h"
#include "UDBReadSettings.h"
#include "UDBUtil.h"
#include "UDateFormatParser.h"
#include "URttiUtil.h"

TDBObjectFactory* SourceDBObjectFactory = nullptr;
TDBObjectFactory* TargetDBObjectFactory = nullptr;
TDBConvertObjectFactory* SourceDBConvertObjectFactory = nullptr;
TDBConvertObjectFactory* TargetDBConvertObjectFactory = nullptr;

TDBObjectFactory::TDBObjectFactory(const std::string& kind) : FDBType(kind) {
  // The logon comes first: GetConnection reaches the connection through it, so the next two lines
  // would otherwise dereference null.
  FDBLogon = NewDBLogon(kind);
  FDBDictionary = NewDBDictionary(GetConnection());
  FSqlExecutor = NewSqlExecutor(GetConnection());
}

TDBObjectFactory::~TDBObjectFactory() {
  // The executor and dictionary hold the logon's connection, so they go before the logon that
  // closes and frees it.
  FSqlExecutor.reset();
  FDBDictionary.reset();
  FDBLogon.reset();
}

std::unique_ptr<TDBConnection> TDBObjectFactory::NewConnection(const std::string& kind) {
  auto connection = std::make_unique<TDBConnection>();
  connection->LoginPrompt = false;
  // The kind is stored as its display name, and the dictionary and reader functions later derive
  // their class from this field.
  connection->ProviderName = UDBUtil::GetDBDisplayName(UDBUtil::GetDBShortName(kind));
  return connection;
}

std::unique_ptr<TDBDictionary> TDBObjectFactory::NewDBDictionary(TDBConnection* connection) {
  // The class follows the connection's ProviderName, which must therefore be set before this call.
  auto dictionary =
      TRttiUtil::CreateAs<TDBDictionary>(UDBUtil::GetDBClassName(connection->ProviderName, "DBDictionary"));
  dictionary->SetConnection(connection);
  return dictionary;
}

std::unique_ptr<TUniSqlExecutor> TDBObjectFactory::NewSqlExecutor(TDBConnection* connection) {
  auto executor = std::make_unique<TUniSqlExecutor>();
  executor->SetConnection(connection);
  return executor;
}

std::unique_ptr<TDBHelper> TDBObjectFactory::NewDBHelper(const std::string& kind) {
  return TRttiUtil::CreateAs<TDBHelper>(UDBUtil::GetDBClassName(kind, "DBHelper"));
}

std::unique_ptr<TDBLogonForm> TDBObjectFactory::NewLogonForm(const std::string& kind) {
  std::unique_ptr<TComponent> form = TRttiUtil::CreateComponent(UDBUtil::GetDBClassName(kind, "LogonForm"), nullptr);
  auto* logonForm = dynamic_cast<TDBLogonForm*>(form.get());
  // The message reads the class name while form still owns the object; the throw then frees it.
  if (!logonForm) throw Exception("Cast Error: TComponent to TDBLogonForm, Real type: " + form->ClassName());
  // Ownership moves to the pointer of the derived type; without the release both pointers would
  // delete the same form.
  form.release();
  return std::unique_ptr<TDBLogonForm>(logonForm);
}

std::unique_ptr<TDBLogonOption> TDBObjectFactory::NewDBLogonOption(const std::string& kind) {
  return TRttiUtil::CreateAs<TDBLogonOption>(UDBUtil::GetDBClassName(kind, "DBLogonOption"));
}

std::unique_ptr<TTableCreator> TDBObjectFactory::NewTableCreator(const std::string& kind) {
  return TRttiUtil::CreateAs<TTableCreator>(UDBUtil::GetDBClassName(kind, "TableCreator"));
}

std::string TDBConvertObjectFactory::GetDBShortName() const {
  // With no connection set, an empty kind is looked up instead of dereferencing null.
  return UDBUtil::GetDBShortName(FConnection ? FConnection->ProviderName : std::string());
}

std::unique_ptr<TDBReader> TDBConvertObjectFactory::CreateReader() {
  // Only the exact kind "DB2" has a reader of its own; every other kind reads
  // through the generic query reader.
  const std::string name = GetDBShortName() == "DB2" ? "UDB2Reader.TDB2Reader" : "UUniDBReader.TUniDBReader";
  std::unique_ptr<TDBReader> reader = TRttiUtil::CreateAs<TDBReader>(name);
  // The reader gets the connection held at this moment; a later SetConnection on the factory does
  // not reach readers already made.
  reader->SetConnection(FConnection);
  return reader;
}

std::unique_ptr<TDBReader> TDBConvertObjectFactory::NewReader() {
  std::unique_ptr<TDBReader> reader = CreateReader();
  // The fetch size is asked for on each call, and only here: a reader taken straight from
  // CreateReader keeps its own default.
  reader->SetFetchRows(UDBReadSettings::FetchRows());
  return reader;
}

std::unique_ptr<TDateFormatParser> TDBConvertObjectFactory::NewDateFormatParser(const std::string& kind) {
  return TRttiUtil::CreateAs<TDateFormatParser>(UDBUtil::GetDBClassName(kind, "DateFormatParser"));
}
