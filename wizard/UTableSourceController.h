#pragma once
// The source part of the one-table page: the schema (also used alone by the
// many-tables page) and the table, listed from the source database's
// dictionary.
#include <memory>
#include <string>

#include "UDataConvertView.h"
#include "USourceController.h"
#include "USourceUIPackage.h"

class TDBDictionary;
class TSourceSchemaOptions;
class TSourceTableOptions;
class TTableSourceOptions;
class TUIButton;
class TUICheckBox;
class TUIComboBox;
class TUILabel;

class TSourceSchemaUIPackage : public TPartUIPackage {
public:
  void Bind(TComponent& form) override;
  TUILabel* SchemaLabel = nullptr;     // "lblSourceSchema"
  TUIComboBox* SchemaCombo = nullptr;  // "cbbSourceSchema"
  TUICheckBox* ShowViewsBox = nullptr; // "chkShowViews"
};

class TSourceTableUIPackage : public TPartUIPackage {
public:
  void Bind(TComponent& form) override;
  TUILabel* TableLabel = nullptr;         // "lblSourceTable"
  TUIComboBox* TableCombo = nullptr;      // "cbbSourceTable"
  TUIButton* ShowDataButton = nullptr;    // "btnShowSourceTableData", optional
};

class TTableSourceUIPackage : public TSourceUIPackage {
public:
  TTableSourceUIPackage();
  ~TTableSourceUIPackage() override;
  // Outside a one-item wizard the source is chosen elsewhere: both lists are
  // disabled and "Show Views" is hidden.
  void Bind(TComponent& form) override;
  TSourceSchemaUIPackage& SchemaUIPackage() const { return *FSchema; }
  TSourceTableUIPackage& TableUIPackage() const { return *FTable; }

private:
  std::unique_ptr<TSourceSchemaUIPackage> FSchema;
  std::unique_ptr<TSourceTableUIPackage> FTable;
};

class TSourceSchemaView : public TDataConvertView {
public:
  TSourceSchemaView(TSourceSchemaUIPackage& package, TDBDictionary& dictionary);
  void FillSchemas();
  void SelectSchema(const std::string& name);
  std::string GetSchema() const;
  bool GetShowViews() const;
  void SetShowViews(bool value);
  bool Validate() override;

private:
  TSourceSchemaUIPackage& FPackage;
  TDBDictionary& FDictionary;
};

class TSourceSchemaController : public TDataConvertController {
public:
  void SetOptions(TDataConvertModel* options) override;
  void InitUI() override;
  void OptionsToUI() override;
  void UIToOptions() override;
  TSourceSchemaOptions* SchemaOptions() const { return FOptions; }
  TSourceSchemaView* SchemaView() const { return static_cast<TSourceSchemaView*>(View()); }

private:
  TSourceSchemaOptions* FOptions = nullptr;
};

class TSourceTableView : public TDataConvertView {
public:
  TSourceTableView(TSourceTableUIPackage& package, TDBDictionary& dictionary);
  void FillTables();
  void SetSchema(const std::string& name);
  void SetShowViews(bool value);
  bool GetShowViews() const { return FShowViews; }
  const std::string& GetCurrentSchema() const { return FSchema; }
  void SelectTable(const std::string& name);
  std::string GetTable() const;
  bool Validate() override;
  // Has the main window run the chosen table's select in an SQL window.
  void ShowTableData();

private:
  TSourceTableUIPackage& FPackage;
  TDBDictionary& FDictionary;
  std::string FSchema;
  bool FShowViews = false;
};

class TSourceTableController : public TDataConvertController {
public:
  void SetOptions(TDataConvertModel* options) override;
  void InitUI() override;
  void OptionsToUI() override;
  void UIToOptions() override;
  void SchemaChanged(TSourceSchemaOptions& schema);
  void SelectTable(const std::string& name);
  TSourceTableOptions* TableOptions() const { return FOptions; }
  TSourceTableView* TableView() const { return static_cast<TSourceTableView*>(View()); }

private:
  TSourceTableOptions* FOptions = nullptr;
};

class TTableSourceController : public TSourceController {
public:
  TTableSourceController();
  ~TTableSourceController() override;
  void SetOptions(TDataConvertModel* options) override;
  void InitUIForSubControllers() override;
  void SetSourceItem(const std::string& name) override;
  void SchemaChanged(TObject* sender);
  void TableChanged(TObject* sender);

  TTableSourceOptions* TableSourceOptions() const { return FOptions; }
  TSourceSchemaController& SchemaController() { return *FSchemaController; }
  TSourceTableController& TableController() { return *FTableController; }

private:
  std::unique_ptr<TSourceSchemaController> FSchemaController;
  std::unique_ptr<TSourceTableController> FTableController;
  TTableSourceOptions* FOptions = nullptr;
};

// The dictionary of the source database (an error when no source database is set).
TDBDictionary& SourceDictionary();
