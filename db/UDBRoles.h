#pragma once
// The base types of the per-kind classes that the database object factories
// create by name. Each grows with the part of the database layer that uses it.
#include <string>

#include "UDBDictionary.h"
#include "UDBHelper.h"
#include "UDBReader.h"
#include "UObject.h"
#include "UUniSqlExecutor.h"

class TDBConnection;

// The logon dialog of a kind.
class TDBLogonForm : public TComponent {
public:
  using TComponent::TComponent;
};

// A saved connection of a kind.
class TDBLogonOption : public TObject {};

// Creates tables in a kind's dialect.
class TTableCreator : public TObject {};
