#pragma once
// The create-table tool's dialog: columns with type, default, not-null,
// primary-key and auto-increment marks, named indexes, the preview of the
// statements and their run; read-only, it shows an existing table's
// structure. The SQL text, name rules and type lists come from the kind's
// table creator.
#include <memory>
#include <string>

#include "UIForm.h"
#include "UIGrids.h"
#include "USqlMessageForm.h"
#include "UStringList.h"

class QTabWidget;
class QToolButton;
class QAction;
class TDBDictionary;
class TTableCreator;
class TTableInfo;

class TCreateTableDlg {
public:
  // Grid columns.
  enum { clmFieldName, clmDataType, clmDefaultValue, clmNotNull, clmPK, clmAutoInc };
  enum { clmIndexName, clmColumns, clmIndexType };

  TCreateTableDlg();
  ~TCreateTableDlg();

  void SetReadOnly();
  bool ReadOnly() const { return FReadOnly; }
  void SetTableCreator(TTableCreator* creator);
  void SetDictionary(TDBDictionary* dictionary);
  void SetSchema(const std::string& name);
  void SetTableName(const std::string& name);
  std::string GetTableName() const;
  // Name=type pairs (not owned).
  void SetFieldList(const TStringList* list) { FFieldList = list; }
  void LoadFields();
  void LoadTableInfo(const TTableInfo& info);
  // Shows the dialog modally; true when a table was created.
  bool Execute();
  bool Result() const { return FResult; }

  // What the controls do, callable as a click would.
  void OkClick();
  void CancelClick();
  void ViewSql();
  void ViewForm();
  void FieldTypeModeChanged();
  void InsertColumn() { InsertRow(*FColumns); }
  void DeleteColumn() { DeleteRow(*FColumns, "Please select the COLUMN you want to delete."); }
  void InsertIndex() { InsertRow(*FIndexes); }
  void DeleteIndex() { DeleteRow(*FIndexes, "Please select the INDEX you want to delete."); }
  // Stops at the first problem with a message; false then.
  bool Validate();
  void BuildTableInfo(TTableInfo& info);

  TUIForm& Form() { return *FForm; }
  QDialog* Widget() const { return FForm->Widget(); }
  TUITypedGrid& Columns() { return *FColumns; }
  TUITypedGrid& Indexes() { return *FIndexes; }
  TUIComboBox& Schema() { return *FSchema; }
  TUIComboBox& FieldTypeMode() { return *FFieldTypeMode; }
  TUIEdit& TableNameEdit() { return *FTableName; }
  TUISqlEditor& SqlView() { return *FSql; }
  QTabWidget* Pages() const { return FPages; }
  QToolButton* ChangeViewButton() const { return FChangeView; }
  bool SqlViewShown() const;
  bool IndexesPageShown() const;
  TSqlMessageForm& SqlMessageForm() { return *FSqlMessageForm; }
  const TStringList& AutoDetectedTypes() const { return FAutoDetectedTypes; }

private:
  void BuildForm();
  void AddFieldRow(const std::string& name, const std::string& type);
  void InsertRow(TUITypedGrid& grid);
  void DeleteRow(TUITypedGrid& grid, const std::string& message);
  void ColumnCellChanged(int col, int row);
  bool Problem(const std::string& message, TUITypedGrid* grid, int col, int row);
  void ShowPage(TUITypedGrid& grid);

  std::unique_ptr<TUIForm> FForm;
  TTableCreator* FTableCreator = nullptr;
  const TStringList* FFieldList = nullptr;
  TStringList FAutoDetectedTypes;
  // The description handed to the creator, which does not own it.
  std::unique_ptr<TTableInfo> FInfo;
  std::unique_ptr<TSqlMessageForm> FSqlMessageForm;
  bool FReadOnly = false;
  bool FResult = false;

  TUILabel* FSchemaLabel = nullptr;
  TUIComboBox* FSchema = nullptr;
  TUIEdit* FTableName = nullptr;
  TUIComboBox* FFieldTypeMode = nullptr;
  QTabWidget* FPages = nullptr;
  QWidget* FColumnsPage = nullptr;
  QWidget* FIndexesPage = nullptr;
  TUITypedGrid* FColumns = nullptr;
  TUITypedGrid* FIndexes = nullptr;
  TUIButton* FInsertColumn = nullptr;
  TUIButton* FDeleteColumn = nullptr;
  TUIButton* FInsertIndex = nullptr;
  TUIButton* FDeleteIndex = nullptr;
  QToolButton* FChangeView = nullptr;
  TUIPanel* FDesign = nullptr;
  TUIPanel* FSqlPanel = nullptr;
  TUISqlEditor* FSql = nullptr;
};
