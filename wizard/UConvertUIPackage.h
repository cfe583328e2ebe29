#pragma once
// The UI packages of one wizard, one per part, chosen by the factory for the
// convert type.
#include <memory>

#include "UUIPackage.h"

class TConvertTypeOptions;

class TConvertUIPackage : public TUIPackage {
public:
  // Asks the program's session object factory for the parts of this convert type.
  explicit TConvertUIPackage(const TConvertTypeOptions& options);
  ~TConvertUIPackage() override;

  // Binds all eight to one form; the wizards bind each to its own page instead.
  void Bind(TComponent& form) override;

  const TConvertTypeOptions& ConvertTypeOptions() const { return FConvertTypeOptions; }
  TUIPackage* SourceAreaUIPackage() const { return FSourceAreaUIPackage.get(); }
  TUIPackage* DestAreaUIPackage() const { return FDestAreaUIPackage.get(); }
  TUIPackage* ItemMapUIPackage() const { return FItemMapUIPackage.get(); }
  TUIPackage* FieldMapUIPackage() const { return FFieldMapUIPackage.get(); }
  TUIPackage* PreviewUIPackage() const { return FPreviewUIPackage.get(); }
  TUIPackage* RowsSelectUIPackage() const { return FRowsSelectUIPackage.get(); }
  TUIPackage* ExecuteUIPackage() const { return FExecuteUIPackage.get(); }
  TUIPackage* MiscUIPackage() const { return FMiscUIPackage.get(); }

private:
  const TConvertTypeOptions& FConvertTypeOptions;
  std::unique_ptr<TUIPackage> FSourceAreaUIPackage;
  std::unique_ptr<TUIPackage> FDestAreaUIPackage;
  std::unique_ptr<TUIPackage> FItemMapUIPackage;
  std::unique_ptr<TUIPackage> FFieldMapUIPackage;
  std::unique_ptr<TUIPackage> FPreviewUIPackage;
  std::unique_ptr<TUIPackage> FRowsSelectUIPackage;
  std::unique_ptr<TUIPackage> FExecuteUIPackage;
  std::unique_ptr<TUIPackage> FMiscUIPackage;
};

// The set of an N-to-N convert type (many sources into many destinations).
// Its run-page package must be a TNItemConvertExecuteUIPackage (else the
// checked cast's error).
class TBatchConvertUIPackage : public TConvertUIPackage {
public:
  explicit TBatchConvertUIPackage(const TConvertTypeOptions& options);
};

// Gives the run page's grid batch-output package the item map's column
// configuration, where the grid batch outputer finds its columns. Nothing
// when the run page is no N-item one or the item map has no configuration.
void HandOverItemMapColumns(TUIPackage* itemMap, TUIPackage* execute);
