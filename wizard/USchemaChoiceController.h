#pragma once
// The many-tables page's part: a schema, whether views are listed, and the
// objects of the schema with a mark each for those to export.
#include <memory>
#include <string>
#include <vector>

#include "UDataConvertView.h"
#include "UDataConvertController.h"
#include "UTableSourceController.h"

class TSchemaChoiceOptions;
class TSourceItemsOptions;
class TUIButton;
class TUITypedGrid;

class TSourceItemsUIPackage : public TPartUIPackage {
public:
  // "grdTableList", or "grdCollectionList" on a form that has no table list.
  void Bind(TComponent& form) override;
  TUITypedGrid* ItemGrid = nullptr;
  TUIButton* SelectAllButton = nullptr;  // "btnSelectAll"
  TUIButton* SelectNoneButton = nullptr; // "btnSelectNone"
};

class TSchemaChoiceUIPackage : public TPartUIPackage {
public:
  TSchemaChoiceUIPackage();
  ~TSchemaChoiceUIPackage() override;
  void Bind(TComponent& form) override;
  TSourceSchemaUIPackage& SchemaUIPackage() const { return *FSchema; }
  TSourceItemsUIPackage& ItemsUIPackage() const { return *FItems; }

private:
  std::unique_ptr<TSourceSchemaUIPackage> FSchema;
  std::unique_ptr<TSourceItemsUIPackage> FItems;
};

// Column 0 holds the include mark, column 1 the item's name. Neither the
// marks nor the two buttons are reported as changes: the choice reaches the
// options when the controllers save.
class TSourceItemsView : public TDataConvertView {
public:
  explicit TSourceItemsView(TSourceItemsUIPackage& package);
  void ShowItems(const std::vector<std::string>& names);
  void CheckItems(const std::vector<std::string>& names);
  std::vector<std::string> GetCheckedItems() const;
  void SetAllChecked(bool value);
  bool Validate() override;
  static constexpr int IncludeColumn = 0;
  static constexpr int ItemColumn = 1;

private:
  TSourceItemsUIPackage& FPackage;
};

class TSourceItemsController : public TDataConvertController {
public:
  void SetOptions(TDataConvertModel* options) override;
  void InitUI() override;
  void OptionsToUI() override;
  void UIToOptions() override;
  void ShowItems(const std::vector<std::string>& names);
  TSourceItemsView* ItemsView() const { return static_cast<TSourceItemsView*>(View()); }

private:
  TSourceItemsOptions* FOptions = nullptr;
};

class TSchemaChoiceController : public TDataConvertController {
public:
  TSchemaChoiceController();
  ~TSchemaChoiceController() override;
  void SetOptions(TDataConvertModel* options) override;
  void InitUIForSubControllers() override;
  // A new schema or "Show Views" lists the schema's objects anew, all marked.
  void SchemaChanged(TObject* sender);
  void ShowObjectList();

  TSchemaChoiceOptions* SchemaChoiceOptions() const { return FOptions; }
  TSourceSchemaController& SchemaController() { return *FSchemaController; }
  TSourceItemsController& ItemsController() { return *FItemsController; }

private:
  std::unique_ptr<TSourceSchemaController> FSchemaController;
  std::unique_ptr<TSourceItemsController> FItemsController;
  TSchemaChoiceOptions* FOptions = nullptr;
};
