/*
 * Fills the create-table dialog from a helper and shows it. Execute goes through Prepare, which
 * takes the helper's typed field list, else its bare names with the creator's default type, else
 * no fields. The creator and the helper must be set before either call.
 */
#include "UCreateTableCommand.h"

#include "UTableCreateHelper.h"
#include "UTableCreator.h"

TCreateTableCommand::TCreateTableCommand() : FDialog(std::make_unique<TCreateTableDlg>()) {}
TCreateTableCommand::~TCreateTableCommand() = default;

void TCreateTableCommand::SetTableCreator(TTableCreator* creator) {
  FTableCreator = creator;
  FDialog->SetTableCreator(creator);
}

TStringList TCreateTableCommand::FieldListFromNames(const TStringList& names, const std::string& defaultType) {
  TStringList used;
  for (int i = 0; i < names.Count(); ++i) {
    std::string name = names[i].empty() ? "Field_" + std::to_string(i) : names[i];
    // The names "a", "a" and "" become "a", "a_2" and "Field_2".
    if (used.IndexOf(name) >= 0)
      for (int n = 2;; ++n)
        if (used.IndexOf(name + "_" + std::to_string(n)) < 0) {
          name += "_" + std::to_string(n);
          break;
        }
    used.Add(name);
  }
  TStringList list;
  for (const std::string& name : used) list.Add(name + "=" + defaultType);
  return list;
}

void TCreateTableCommand::Prepare() {
  if (FDictionary) FDialog->SetDictionary(FDictionary);
  FDialog->SetTableName(FHelper->TableName);
  if (!FHelper->FieldList.Empty()) FFieldList = FHelper->FieldList;
  else if (!FHelper->FieldNames.Empty())
    FFieldList = FieldListFromNames(FHelper->FieldNames, FTableCreator->DefaultFieldType());
  else FFieldList.Clear();
  // The dialog keeps this pointer, so the list is a member and not a local.
  FDialog->SetFieldList(&FFieldList);
  FDialog->LoadFields();
}

bool TCreateTableCommand::Execute() {
  Prepare();
  return FDialog->Execute();
}
