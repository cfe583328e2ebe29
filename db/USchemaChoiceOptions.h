#pragma once
#include <memory>

#include "USourceItemsOptions.h"
#include "USourceOptions.h"
#include "USourceSchemaOptions.h"

// The chosen tables of one schema, for the set conversions.
class TSchemaChoiceOptions : public TSourceSetChoiceOptions {
public:
  TSchemaChoiceOptions();
  ~TSchemaChoiceOptions() override;

  void SaveToFile(const std::string& fileName, const std::string& section) override;
  void LoadFromFile(const std::string& fileName, const std::string& section) override;
  bool IsEqual(TDataConvertModel& other) override;
  // The first chosen table; an empty choice is an index error.
  std::string GetFirstItem() override;
  int GetItemCount() override { return ItemsOptions->Items.Count(); }
  // The source options must be table source options (else a cast error).
  void ApplyItem(TSourceOptions& sourceOptions, int i) override;
  // Quoted table names differ by letter case alone: "A_B" is not "a_b".
  int IndexOfItem(const std::string& name) override { return ItemsOptions->Items.IndexOfExactFirst(name); }
  std::vector<std::string> GetItems() override { return ItemsOptions->Items.Items(); }
  // The schema, or the connection's database when no schema is chosen.
  std::string GetContainerName() override;

  std::unique_ptr<TSourceSchemaOptions> SchemaOptions;
  std::unique_ptr<TSourceItemsOptions> ItemsOptions;
};
