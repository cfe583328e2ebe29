#pragma once
// The product's session object factory: four convert types, all from DB2 into
// Excel. Only its option side lives here; the wizard pages, UI packages and
// controllers join the same class with the window road.
#include <memory>
#include <string>

#include "UConvertSessionObjectFactory.h"

class TLobConvertOptions;

class TVantrelSessionObjectFactory : public TConvertSessionObjectFactory {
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
};
