#pragma once
// The item map of a wizard: which source items go to which destinations. The
// many-to-many wizard shows it as a grid with a row per source item; its
// controller has three column controllers that the factory makes from the
// source and destination types.
#include <memory>
#include <string>
#include <vector>

#include "UDataConvertController.h"
#include "UDataConvertView.h"
#include "UUIPackage.h"

class TConvertTypeOptions;
class TItemMapSourceColumnOptions;
class TNToNItemMapOptions;
class TUIButton;
class TUITypedGrid;

class TItemMapController : public TDataConvertController {
public:
  virtual void SourceSetChanged() = 0;
  virtual void DestSetChanged() = 0;
  virtual void AfterRun() = 0;
};

// Where the grid batch outputer writes a run's results.
class TItemMapColumnConfig : public TObject {
public:
  int SourceItemColumn = 0;
  int ResultColumn = 0;
  int RowsColumn = 0;
  int DestItemColumn = 0;
};

class TItemMapUIPackage : public TPartUIPackage {
public:
  TItemMapUIPackage();
  ~TItemMapUIPackage() override;
  void Bind(TComponent& form) override;
  TUITypedGrid* Grid = nullptr;          // "grdTables"
  TUIButton* SelectAllButton = nullptr;  // "btnSelectAll"
  TUIButton* SelectNoneButton = nullptr; // "btnSelectNone"
  TItemMapColumnConfig& ColumnConfig() const { return *FColumnConfig; }

private:
  std::unique_ptr<TItemMapColumnConfig> FColumnConfig;
};

// The item map of the wizards without one: binds nothing.
class TNullItemMapUIPackage : public TItemMapUIPackage {
public:
  void Bind(TComponent&) override {}
};

class TNullItemMapController : public TItemMapController {
public:
  void SourceSetChanged() override {}
  void DestSetChanged() override {}
  void AfterRun() override {}
};

// ---- the source-item column

class TItemMapSourceColumnView : public TDataConvertView {
public:
  explicit TItemMapSourceColumnView(TItemMapUIPackage& package);
  // Prepares the columns; the controller calls it once the view is made.
  void Setup() { SetupColumns(); }

  TUITypedGrid* ItemGrid() const { return FGrid; }
  std::string GetItemName(int row) const;
  void SetItems(const std::vector<std::string>& names);
  void SetCheckedItems(const std::vector<std::string>& names);
  std::vector<std::string> GetCheckedItems() const;
  void SetAllChecked(bool value);
  void HideIncludeColumn();
  bool Validate() override;

  static constexpr int IncludeColumn = 0;
  static constexpr int ItemColumn = 1;

protected:
  virtual void SetupColumns() = 0;

private:
  TUITypedGrid* FGrid;
  TUIButton* FSelectAll;
  TUIButton* FSelectNone;
};

class TItemMapSourceColumnController : public TDataConvertController {
public:
  void SetOptions(TDataConvertModel* options) override;
  void OptionsToUI() override;
  void UIToOptions() override;
  virtual void BeforeShowItems() {}
  // Lists every chosen item of the source set, each checked.
  void LoadSourceItems();

  TNToNItemMapOptions* NToNItemMapOptions() const { return FOptions; }
  TItemMapSourceColumnOptions* SourceColumnOptions() const { return FSourceColumnOptions; }
  TItemMapSourceColumnView* SourceColumnView() const { return static_cast<TItemMapSourceColumnView*>(View()); }

private:
  TNToNItemMapOptions* FOptions = nullptr;
  TItemMapSourceColumnOptions* FSourceColumnOptions = nullptr;
};

// ---- the destination-item column

class TItemMapDestColumnView : public TDataConvertView {
public:
  explicit TItemMapDestColumnView(TItemMapUIPackage& package);
  void Setup() { SetupColumns(); }
  TUITypedGrid* ItemGrid() const { return FGrid; }

  int GetSourceItemColumn() const { return 1; }
  int GetDestItemColumn() const { return 2; }
  int GetFieldsColumn() const { return 3; }
  int GetResultColumn() const { return 4; }
  int GetRowsColumn() const { return 5; }
  // Each hidden column gives half its width (a half rounded to even) to
  // each of its neighbours named here.
  void HideDestItemColumn();
  void HideFieldsColumn();

protected:
  virtual void SetupColumns() = 0;

private:
  void HideGiving(int hidden, int left, int right);
  TUITypedGrid* FGrid;
};

class TItemMapDestColumnController : public TDataConvertController {
public:
  void SetOptions(TDataConvertModel* options) override;
  // Takes the view the concrete controller made and applies the hiding flags.
  void InitUI() override;
  virtual void SourceSetChanged() = 0;
  virtual void DestSetChanged() = 0;
  virtual void AfterRun() = 0;

  int GetSourceItemColumn() const { return DestColumnView()->GetSourceItemColumn(); }
  int GetResultColumn() const { return DestColumnView()->GetResultColumn(); }
  int GetRowsColumn() const { return DestColumnView()->GetRowsColumn(); }
  int GetDestItemColumn() const { return DestColumnView()->GetDestItemColumn(); }

  bool HideDestItemColumn = false;
  bool HideFieldsColumn = false;
  TNToNItemMapOptions* NToNItemMapOptions() const { return FOptions; }
  TItemMapDestColumnView* DestColumnView() const { return static_cast<TItemMapDestColumnView*>(View()); }

protected:
  std::unique_ptr<TItemMapDestColumnView> FNewView; // made by the concrete InitUI

private:
  TNToNItemMapOptions* FOptions = nullptr;
};

// ---- the fields-configuration column

class TItemMapFiledsConfigColumnController : public TDataConvertController {
public:
  virtual void SourceSetChanged() = 0;
};

// ---- the many-to-many item map

class TNToNItemMapController : public TItemMapController {
public:
  explicit TNToNItemMapController(const TConvertTypeOptions& options);
  ~TNToNItemMapController() override;
  void SetOptions(TDataConvertModel* options) override;
  void InitUIForSubControllers() override;
  void SourceSetChanged() override;
  void DestSetChanged() override;
  void AfterRun() override;

  TItemMapSourceColumnController& SourceColumnController() const { return *FSourceColumn; }
  TItemMapDestColumnController& DestColumnController() const { return *FDestColumn; }
  TItemMapFiledsConfigColumnController& FieldsConfigColumnController() const { return *FFieldsColumn; }
  TItemMapUIPackage* ItemMapUIPackage() const;
  TNToNItemMapOptions* NToNItemMapOptions() const { return FOptions; }

private:
  std::unique_ptr<TItemMapSourceColumnController> FSourceColumn;
  std::unique_ptr<TItemMapDestColumnController> FDestColumn;
  std::unique_ptr<TItemMapFiledsConfigColumnController> FFieldsColumn;
  TNToNItemMapOptions* FOptions = nullptr;
};
