#pragma once
// The product's session object factory: four convert types, all from DB2 into
// Excel. Its window side (wizards, pages, UI packages, controllers) comes from
// the wizard's factory it derives from.
#include <memory>
#include <string>

#include "UConvertSessionUIFactory.h"

class TLobConvertOptions;

class TVantrelSessionObjectFactory : public TConvertSessionUIFactory {
public:
  // Constructed with its registries filled.
  static std::unique_ptr<TVantrelSessionObjectFactory> Create();

  void RegisterFileExts() override;
  void RegisterSessionFileSettings() override;
  void RegisterForms() override {}
  void RegisterTypeClasses() override;
  std::unique_ptr<TItemMapSourceColumnOptions> NewItemMapSourceColumnOptions(const std::string& sourceType) override;
  std::unique_ptr<TItemMapDestColumnOptions> NewItemMapDestColumnOptions(const std::string& destType) override;
  std::unique_ptr<TLobConvertOptions> NewLobConvertOptions();
  // A table's name, a statement other than blanks, or at least one table of
  // a set: read from the keys that hold them, nothing sampled.
  bool SessionNamesSource(const std::string& fileName) override;

  // The product's page forms by page kind and item type; other pairs go to the base.
  std::unique_ptr<TComponent> NewDlg(const std::string& itemType, const std::string& dlgKind) override;
  // The file column map, for every convert type.
  std::unique_ptr<TFieldMapController> NewFieldMapController(const TConvertTypeOptions& options) override;
  std::unique_ptr<TDataConvertController> NewItemMapSourceColumnController(const std::string& sourceType) override;
  // Hides the "Destination Item" and "Fields" columns of the "Map Items" page.
  std::unique_ptr<TDataConvertController> NewItemMapDestColumnController(const std::string& destType) override;
  std::unique_ptr<TDataConvertController> NewItemMapFiledsConfigColumnController(const std::string& destType) override;
  std::unique_ptr<TUIPackage> NewLobUIPackage() override;
  std::unique_ptr<TDataConvertController> NewLobController() override;
};
