#pragma once
// The base types of the per-kind classes that the database object factories
// create by name. Each grows with the part of the database layer that uses it.
#include <string>

#include "UDataReader.h"
#include "UObject.h"

class TDBConnection;

// Metadata of the connected database.
class TDBDictionary : public TObject {
public:
  virtual void SetConnection(TDBConnection* connection) { FConnection = connection; }
  TDBConnection* Connection() const { return FConnection; }

protected:
  TDBConnection* FConnection = nullptr;
};

// SQL dialect of a database kind.
class TDBHelper : public TObject {};

// The logon dialog of a kind.
class TDBLogonForm : public TComponent {
public:
  using TComponent::TComponent;
};

// A saved connection of a kind.
class TDBLogonOption : public TObject {};

// Creates tables in a kind's dialect.
class TTableCreator : public TObject {};

// Runs SQL statements and scripts on a connection.
class TUniSqlExecutor : public TObject {
public:
  void SetConnection(TDBConnection* connection) { FConnection = connection; }
  TDBConnection* Connection() const { return FConnection; }

private:
  TDBConnection* FConnection = nullptr;
};

// The engine's reader over a database query.
class TDBReader : public TDataReader {
public:
  virtual void SetConnection(TDBConnection* connection) { FConnection = connection; }
  virtual void SetFetchRows(int rows) { FFetchRows = rows; }
  int FetchRows() const { return FFetchRows; }
  TDBConnection* Connection() const { return FConnection; }

protected:
  TDBConnection* FConnection = nullptr;
  int FFetchRows = 50;
};
