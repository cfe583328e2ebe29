/*
 * Keeps one schema and the tables chosen from it by delegating to two option objects, each of
 * which saves, loads and compares its own part in the same file section. ApplyItem hands table i
 * of the choice to the options of a table source, so a conversion can go through the set one table
 * at a time.
 */
#include "USchemaChoiceOptions.h"

#include "UDBObjectFactory.h"
#include "UException.h"
#include "URttiUtil.h"
#include "UTableSourceOptions.h"

TSchemaChoiceOptions::TSchemaChoiceOptions()
    : SchemaOptions(std::make_unique<TSourceSchemaOptions>()), ItemsOptions(std::make_unique<TSourceItemsOptions>()) {}
TSchemaChoiceOptions::~TSchemaChoiceOptions() = default;

void TSchemaChoiceOptions::SaveToFile(const std::string& fileName, const std::string& section) {
  SchemaOptions->SaveToFile(fileName, section);
  ItemsOptions->SaveToFile(fileName, section);
}

void TSchemaChoiceOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
  SchemaOptions->LoadFromFile(fileName, section);
  ItemsOptions->LoadFromFile(fileName, section);
}

bool TSchemaChoiceOptions::IsEqual(TDataConvertModel& other) {
  auto* p = dynamic_cast<TSchemaChoiceOptions*>(&other);
  if (!p) return false;
  auto& o = *p;
  return SchemaOptions->IsEqual(*o.SchemaOptions) && ItemsOptions->IsEqual(*o.ItemsOptions);
}

std::string TSchemaChoiceOptions::GetFirstItem() {
  if (ItemsOptions->Items.Empty()) RaiseListIndexError(0);
  return ItemsOptions->Items[0];
}

void TSchemaChoiceOptions::ApplyItem(TSourceOptions& sourceOptions, int i) {
  TTableSourceOptions* table = TRttiUtil::Cast<TTableSourceOptions>(&sourceOptions);
  if (i < 0 || i >= ItemsOptions->Items.Count()) RaiseListIndexError(i);
  table->SetSchema(SchemaOptions->Schema);
  table->SetTable(ItemsOptions->Items[i]);
  // The pointer leads into this object's own list, so this object must outlive its use.
  table->SetTables = &ItemsOptions->Items.Items();
  // The index after i: for the last of three tables, i = 2, it is 3, the list's size.
  table->NextSetTable = static_cast<std::size_t>(i) + 1;
}

std::string TSchemaChoiceOptions::GetContainerName() {
  if (!SchemaOptions->Schema.empty()) return SchemaOptions->Schema;
  return SchemaOptions->DBObjectFactory->GetDBDictionary()->GetDatabaseName();
}
