/*
 * Fills two shell hooks, one running the create-table tool and one showing a table's structure
 * read-only.
 */
#include "UCreateTableRegistration.h"

#include "UCreateTableDlg.h"
#include "UNewTableCreator.h"
#include "UShellSeams.h"

void RegisterCreateTableTool() {
  TShellSeams::CreateTable = [](TDBObjectFactory& factory) { return TNewTableCreator(&factory).Execute(); };
  TShellSeams::ShowTableStruct = [](TTableCreator& creator, TDBDictionary& dictionary, TTableInfo& info) {
    TCreateTableDlg dialog;
    dialog.SetReadOnly();
    dialog.SetTableCreator(&creator);
    dialog.SetDictionary(&dictionary);
    // Comes last, as it needs the creator's columns and the dictionary's schemas.
    dialog.LoadTableInfo(info);
    dialog.Execute();
  };
}
