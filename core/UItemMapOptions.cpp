#include "UItemMapOptions.h"

#include "UConvertSessionObjectFactory.h"
#include "UConvertTypeOptions.h"
#include "UDestSetOptions.h"
#include "UException.h"
#include "UFormatSettings.h"
#include "ULog.h"
#include "USourceOptions.h"
#include "UUnicode.h"

std::vector<std::string> TItemMapSourceColumnOptions::GetItemNames() const {
  std::vector<std::string> names;
  if (Entries)
    for (const auto& e : *Entries) names.push_back(e->SourceName);
  return names;
}

void TItemMapSourceColumnOptions::SetItemNames(const std::vector<std::string>& names) {
  if (!Entries) return;
  Entries->clear();
  for (const std::string& name : names) {
    auto e = std::make_unique<TItemMapItem>();
    e->SourceName = name;
    Entries->push_back(std::move(e));
  }
}

int TItemMapOptions::GetItemCount() { return FSourceSet->GetItemCount(); }

void TNTo1ItemMapOptions::SelectItem(int i) {
  FSourceSet->SelectItem(i);
  TDestOptions& dest = FDestSet->DestOptions();
  dest.Shared = true;
  dest.FirstItem = i == 0;
  dest.LastItem = i == GetItemCount() - 1;
}

TNToNItemMapOptions::TNToNItemMapOptions(const TConvertTypeOptions& options)
    : FSourceColumnOptions(SessionFactory().NewItemMapSourceColumnOptions(options.SourceType)),
      FDestColumnOptions(SessionFactory().NewItemMapDestColumnOptions(options.DestType)) {
  FSourceColumnOptions->Entries = &Entries;
  FDestColumnOptions->Entries = &Entries;
}

TNToNItemMapOptions::~TNToNItemMapOptions() = default;

void TNToNItemMapOptions::SaveToFile(const std::string& fileName, const std::string& section) {
  FSourceColumnOptions->SaveToFile(fileName, section);
  FDestColumnOptions->SaveToFile(fileName, section);
}

void TNToNItemMapOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
  FSourceColumnOptions->LoadFromFile(fileName, section);
  FDestColumnOptions->LoadFromFile(fileName, section);
}

bool TNToNItemMapOptions::IsEqual(TDataConvertModel& other) {
  auto* p = dynamic_cast<TNToNItemMapOptions*>(&other);
  if (!p) return false;
  auto& o = *p;
  if (Entries.size() != o.Entries.size()) return false;
  for (std::size_t i = 0; i < Entries.size(); ++i)
    if (!(*Entries[i] == *o.Entries[i])) return false;
  return FDestColumnOptions->IsEqual(o.DestColumnOptions());
}

void TNToNItemMapOptions::SetSourceSet(TSourceSetOptions* sourceSet) {
  TItemMapOptions::SetSourceSet(sourceSet);
  FSourceColumnOptions->SourceSet = sourceSet;
  FDestColumnOptions->SourceSet = sourceSet;
}

void TNToNItemMapOptions::SetDestSet(TDestSetOptions* destSet) {
  TItemMapOptions::SetDestSet(destSet);
  FDestColumnOptions->DestSet = destSet;
}

int TNToNItemMapOptions::GetItemCount() {
  int n = 0;
  for (const auto& e : Entries) n += e->Ticked ? 1 : 0;
  return n;
}

int TNToNItemMapOptions::GetOriginIndex(int i) const {
  int ticked = -1;
  for (std::size_t k = 0; k < Entries.size(); ++k)
    if (Entries[k]->Ticked && ++ticked == i) return static_cast<int>(k);
  throw Exception("TNToNItemMapOptions.GetOriginIndex(" + IntToStr(i) + ")");
}

void TNToNItemMapOptions::SelectItem(int i) {
  const int k = GetOriginIndex(i);
  TItemMapItem& entry = *Entries[static_cast<std::size_t>(k)];
  const std::string sourceName = entry.SourceName;
  std::string destName = FDestColumnOptions->GetDestItemName(k);
  auto* sourceSet = dynamic_cast<TNItemSourceSetOptions*>(FSourceSet);
  if (!sourceSet) throw Exception("TNToNItemMapOptions.SelectItem needs a many-item source set");
  sourceSet->SelectItem(sourceSet->IndexOfItem(sourceName));
  if (UUnicode::SameText(destName, "To Be Created")) destName = sourceSet->GetDestItemName(sourceName);
  try {
    destName = FDestColumnOptions->GetSafeDestName(destName);
  } catch (const std::exception& e) {
    TLog::LogInHandler(TLog::Global(), 3, e.what());
  }
  entry.DestName = destName;
  FDestSet->ConfigItem(TReferableItems{destName, sourceSet->SourceOptions().Caption});
  FDestSet->DestOptions().ManyToManyItem = true;
  FDestColumnOptions->AfterSelectItem(sourceName);
}

void TNToNItemMapOptions::AfterConvertOne(int i) {
  (void)i;
  FDestColumnOptions->AfterConvertItem();
}
