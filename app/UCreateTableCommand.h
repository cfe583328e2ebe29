#pragma once
// One showing of the create-table dialog, filled from a helper's table name
// and fields.
#include <memory>
#include <string>

#include "UCreateTableDlg.h"
#include "UStringList.h"

class TDBDictionary;
class TTableCreator;
class TTableCreateHelper;

class TCreateTableCommand {
public:
  TCreateTableCommand();
  ~TCreateTableCommand();

  void SetDictionary(TDBDictionary* dictionary) { FDictionary = dictionary; }
  void SetTableCreator(TTableCreator* creator);
  void SetHelper(TTableCreateHelper* helper) { FHelper = helper; }
  // Fills the dialog and shows it modally; true when a table was created.
  bool Execute();
  // Fills the dialog as Execute does, without showing it.
  void Prepare();
  std::string GetTableName() const { return FDialog->GetTableName(); }
  TCreateTableDlg& Dialog() { return *FDialog; }
  const TStringList& FieldList() const { return FFieldList; }

  // name=type pairs from field names: an empty name becomes "Field_" + its
  // position, a repeated one gets "_" + the smallest number from 2 that makes
  // it new; every field takes the default type.
  static TStringList FieldListFromNames(const TStringList& names, const std::string& defaultType);

private:
  std::unique_ptr<TCreateTableDlg> FDialog;
  TStringList FFieldList;
  TDBDictionary* FDictionary = nullptr;
  TTableCreator* FTableCreator = nullptr;
  TTableCreateHelper* FHelper = nullptr;
};
