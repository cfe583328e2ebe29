#include "UFileItemMapDestColumnOptions.h"

#include "UDestSetOptions.h"
#include "UExcelDestSetContainOptions.h"
#include "USourceOptions.h"

std::string TFileItemMapDestColumnOptions::GetDestItemName(int entryIndex) {
  const std::string& source = Entries->at(static_cast<std::size_t>(entryIndex))->SourceName;
  // The map asks for the first ticked entry's name as a run begins.
  int first = -1;
  for (std::size_t k = 0; k < Entries->size() && first < 0; ++k)
    if ((*Entries)[k]->Ticked) first = static_cast<int>(k);
  if (entryIndex == first)
    if (auto* set = dynamic_cast<TNItemDestSetOptions*>(DestSet))
      if (auto* excel = dynamic_cast<TExcelDestSetContainOptions*>(&set->ContainOptions())) excel->BeginRun();
  auto* sourceSet = dynamic_cast<TNItemSourceSetOptions*>(SourceSet);
  return sourceSet ? sourceSet->GetDestItemName(source) : source;
}

void TFileItemMapDestColumnOptions::AfterSelectItem(const std::string& sourceItemName) {
  (void)sourceItemName;
  if (!SourceSet || !DestSet) return;
  TSourceOptions& source = SourceSet->SourceOptions();
  // With the column map on, the one configured map applies to every table.
  if (source.MapColumns) return;
  TDestOptions& dest = DestSet->DestOptions();
  dest.ClearFields();
  for (const std::string& name : source.OriginColumnNames) dest.AddField(TDestItemInfo{name, "", "", false});
}
