/*
 * Owns the option models of a conversion and saves, loads, compares and logs them by walking one
 * list in a fixed order. The factory builds the source, destination and mapping models to suit the
 * convert type. For each item, ConfigOne selects it in the mapping and points the single reused
 * convert item at the options that result, which must happen before that item is prepared.
 */
#include "UConvertSession.h"

#include "UConvertSessionObjectFactory.h"
#include "UException.h"
#include "UFileUtil.h"
#include "ULog.h"

TConvertSession::TConvertSession(std::unique_ptr<TConvertTypeOptions> options)
    : FConvertTypeOptions(std::move(options)) {
  TConvertSessionObjectFactory& factory = SessionFactory();
  FSourceSetOptions = factory.NewSourceSetOptions(*FConvertTypeOptions);
  FDestSetOptions = factory.NewDestSetOptions(*FConvertTypeOptions);
  FItemMapOptions = factory.NewItemMapOptions(*FConvertTypeOptions);
  FRowsSelectOptions = std::make_unique<TConvertRowsSelectOptions>();
  FMiscOptions = std::make_unique<TConvertMiscOptions>();
  // The mapping keeps references to both sets, so they must exist before it is connected and
  // outlive it.
  FItemMapOptions->SetSourceSet(FSourceSetOptions.get());
  FItemMapOptions->SetDestSet(FDestSetOptions.get());
  // These are plain pointers to objects owned by the members above. The order matters: loading
  // follows it, with the convert type first, and IsEqual pairs the models of two sessions by
  // position.
  FModels = {FConvertTypeOptions.get(), FSourceSetOptions.get(), FDestSetOptions.get(),
             FItemMapOptions.get(),     FRowsSelectOptions.get(), FMiscOptions.get()};
  FConvertItem = std::make_unique<TConvertItem>();
}

TConvertSession::~TConvertSession() {
  // The item map refers to both sets and the convert item to their options.
  FConvertItem.reset();
  FItemMapOptions.reset();
}

void TConvertSession::SaveToFile(const std::string& fileName) {
  TTaskSession::SaveToFile(fileName);
  SaveOptions(fileName);
}

void TConvertSession::SaveOptions(const std::string& fileName) {
  // The default name is stored, so later saves and loads of this session use the same section.
  if (FSection.empty()) FSection = "Convert";
  for (TDataConvertModel* model : FModels) model->SaveToFile(fileName, FSection);
}

void TConvertSession::LoadFromFile(const std::string& fileName) {
  TTaskSession::LoadFromFile(fileName);
  if (FSection.empty()) FSection = "Convert";
  for (TDataConvertModel* model : FModels) {
    model->LoadFromFile(fileName, FSection);
    // Each model is refreshed before the next one loads, so later models find the earlier ones up
    // to date.
    model->Refresh();
  }
  // The extension is consulted only when the loaded file left the convert type empty.
  if (FConvertTypeOptions->ConvertType.empty())
    FConvertTypeOptions->ConvertType = SessionFactory().GetConvertTypeByExt(UFileUtil::ExtractFileExt(fileName));
}

bool TConvertSession::IsEqual(TTaskSession& other) {
  auto* p = dynamic_cast<TConvertSession*>(&other);
  if (!p) return false;
  auto& o = *p;
  if (FModels.size() != o.FModels.size()) return false;
  for (std::size_t i = 0; i < FModels.size(); ++i)
    if (!FModels[i]->IsEqual(*o.FModels[i])) return false;
  return true;
}

bool TConvertSession::IsEmpty() {
  // A file name alone makes the session count as non-empty. Without one, it needs both a
  // destination description and at least one item.
  return FileName().empty() && (FDestSetOptions->GetDescription().empty() || GetItemCount() == 0);
}

std::unique_ptr<TTaskSession> TConvertSession::CreateBlank() {
  // A session takes ownership of its type options, so the new one gets a copy instead of this
  // session's object.
  return SessionFactory().NewSession(TConvertTypeOptions::CreateCopy(*FConvertTypeOptions));
}

std::string TConvertSession::GetDescription() {
  return "From : " + FSourceSetOptions->GetDescription() + "\r\n" + "To : " + FDestSetOptions->GetDescription();
}

void TConvertSession::ConfigOne(int i) {
  // The selection must come first, because the option getters below take no index and return what
  // is currently selected.
  FItemMapOptions->SelectItem(i);
  LogOptions();
  TConvertItem& item = *FConvertItem;
  // With more than one item, Prepare may have the writer read a sample of the source.
  item.SeveralItems = GetItemCount() > 1;
  item.SourceOptions = &FSourceSetOptions->SourceOptions();
  item.DestOptions = &FDestSetOptions->DestOptions();
  item.RowsSelectOptions = FRowsSelectOptions.get();
  item.MiscOptions = FMiscOptions.get();
  // Keeps the log from being written into the very file the run reads. Other sources are exempt,
  // as their name is not a file path.
  if (item.SourceOptions->IsFileSource() &&
      FMiscOptions->LogFile == item.SourceOptions->GetSourceName())
    throw Exception("Log File can not set to Source Data File.");
}

void TConvertSession::LogOptions() {
  for (TDataConvertModel* model : FModels) TLog::Global().Debug(model->GetInfo());
}
