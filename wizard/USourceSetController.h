#pragma once
// The source side of a wizard: one source-set controller over the session's
// source-set options, holding the controllers of the concrete source pages
// (one item: the table or query page; several: the choice of items), and the
// show-data wrapper that puts an origin source's sample rows into the page's
// grid.
#include <memory>
#include <string>

#include "USourceController.h"
#include "USourceUIPackage.h"
#include "UWizardSourceParts.h"

class TNItemSourceSetOptions;
class TSourceOptions;
class TSourceSetOptions;
class TUIStringGrid;

class TSourceSetController : public TDataConvertController, public IWizardSourceSetController {
public:
  explicit TSourceSetController(const std::string& sourceType) : SourceType(sourceType) {}
  const std::string SourceType;
  TSourceSetOptions* SourceSetOptions() const;
  // Held by the subclasses; for several items only when the items are files.
  TSourceController* SourceController() const { return FSourceController.get(); }
  void SetSourceItem(const std::string& name) override;
  // The choice of items of a many-item set; none for one item.
  TDataConvertController* ChoiceController() const override { return nullptr; }

protected:
  std::unique_ptr<TSourceController> FSourceController;
};

class T1ItemSourceSetController : public TSourceSetController {
public:
  explicit T1ItemSourceSetController(const std::string& sourceType);
  ~T1ItemSourceSetController() override;
  void SetOptions(TDataConvertModel* options) override;
  void InitUIForSubControllers() override;
};

// The source area of the many-to-one and many-to-many wizards: the package
// of the choice of items and, for file items, the package of the first item.
class TNItemSourceSetUIPackage : public TPartUIPackage, public IWizardSourceSetUIPackage {
public:
  TNItemSourceSetUIPackage(const std::string& itemType, const std::string& setType);
  ~TNItemSourceSetUIPackage() override;
  void Bind(TComponent& form) override;
  TUIPackage* ChoiceUIPackage() const override { return FChoiceUIPackage.get(); }
  TSourceUIPackage* SourceUIPackage() const override { return FSourceUIPackage.get(); }

private:
  std::unique_ptr<TUIPackage> FChoiceUIPackage;
  std::unique_ptr<TSourceUIPackage> FSourceUIPackage;
};

class TNItemSourceSetController : public TSourceSetController {
public:
  TNItemSourceSetController(const std::string& itemType, const std::string& setType);
  ~TNItemSourceSetController() override;
  void SetOptions(TDataConvertModel* options) override;
  void InitUIForSubControllers() override;
  // The wizards commit the choice before they validate the source-set page.
  void CommitChoice();
  // File items: the first chosen item becomes the source page's item.
  void ChoiceChanged(TObject* sender);

  const std::string SetType;
  TDataConvertController* ChoiceController() const override { return FChoiceController.get(); }
  TNItemSourceSetOptions* NItemSourceSetOptions() const { return FOptions; }

private:
  std::unique_ptr<TDataConvertController> FChoiceController;
  TNItemSourceSetOptions* FOptions = nullptr;
};

// Puts a source's column names and sample rows into a string grid, with the
// row numbers in its first column.
class TSourceDataGridMapper : public TObject {
public:
  TUIStringGrid* Grid = nullptr;     // not owned
  TSourceOptions* Options = nullptr; // not owned
  void ShowData();
  static constexpr int MaxColWidth = 200;
};

class TShowDataSourceUIPackage : public TSourceUIPackage {
public:
  explicit TShowDataSourceUIPackage(const std::string& originType);
  ~TShowDataSourceUIPackage() override;
  void Bind(TComponent& form) override;
  TSourceUIPackage* OriginUIPackage() const { return FOriginUIPackage.get(); }
  // "grdData", when the page has one.
  TUIStringGrid* DataGrid() const { return FDataGrid; }

private:
  std::unique_ptr<TSourceUIPackage> FOriginUIPackage;
  TUIStringGrid* FDataGrid = nullptr;
};

class TShowDataSourceController : public TSourceController {
public:
  explicit TShowDataSourceController(const std::string& originType);
  ~TShowDataSourceController() override;
  void SetOptions(TDataConvertModel* options) override;
  void InitUIForSubControllers() override;
  void SetSourceItem(const std::string& name) override;
  void OriginChanged(TObject* sender);

  TSourceController* OriginController() const { return FOriginController.get(); }
  TSourceDataGridMapper& DataGridMapper() { return FMapper; }

private:
  std::unique_ptr<TSourceController> FOriginController;
  TSourceDataGridMapper FMapper;
};
