/*
 * Holds the options of one export and serves them to a run one item at a time. The constructor
 * takes ownership of the convert type options. The executor reads GetItemCount, then for each
 * index calls ConfigOne, asks NeedConvertItem, and calls AfterConvertOne, which also runs when no
 * conversion was needed. One TConvertItem is used for the whole run.
 */
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "UConvertItem.h"
#include "UConvertMiscOptions.h"
#include "UConvertRowsSelectOptions.h"
#include "UConvertTypeOptions.h"
#include "UDestSetOptions.h"
#include "UItemMapOptions.h"
#include "USourceOptions.h"
#include "UTaskSession.h"

// Everything one export needs: the convert type and the five models that follow
// from it, saved to and loaded from one section of a session file in this order.
class TConvertSession : public TTaskSession {
public:
  explicit TConvertSession(std::unique_ptr<TConvertTypeOptions> options);
  ~TConvertSession() override;

  void SaveToFile(const std::string& fileName) override;
  void LoadFromFile(const std::string& fileName) override;
  bool IsEqual(TTaskSession& other) override;
  void SaveOptions(const std::string& fileName) override;
  bool IsEmpty() override;
  std::unique_ptr<TTaskSession> CreateBlank() override;
  std::string GetDescription() override;

  int GetItemCount() { return FItemMapOptions->GetItemCount(); }
  // The executor passes 0 to GetItemCount() - 1. It reads the calls that take no index, such as
  // NeedConvertItem, after this one.
  void ConfigOne(int i);
  bool NeedConvertItem() { return FConvertItem->NeedConvert(); }
  void AfterConvertOne(int i) { FItemMapOptions->AfterConvertOne(i); }
  void LogOptions();
  std::string GetSourceItemName() { return FSourceSetOptions->SourceOptions().GetShortName(); }
  std::string GetDestItemName() { return FDestSetOptions->DestOptions().GetItemName(); }

  TConvertTypeOptions& ConvertTypeOptions() { return *FConvertTypeOptions; }
  TSourceSetOptions& SourceSetOptions() { return *FSourceSetOptions; }
  TDestSetOptions& DestSetOptions() { return *FDestSetOptions; }
  TItemMapOptions& ItemMapOptions() { return *FItemMapOptions; }
  TConvertRowsSelectOptions& RowsSelectOptions() { return *FRowsSelectOptions; }
  TConvertMiscOptions& MiscOptions() { return *FMiscOptions; }
  TConvertItem& ConvertItem() { return *FConvertItem; }
  // The six models in session-file order.
  const std::vector<TDataConvertModel*>& Models() const { return FModels; }

private:
  std::unique_ptr<TConvertTypeOptions> FConvertTypeOptions;
  std::unique_ptr<TSourceSetOptions> FSourceSetOptions;
  std::unique_ptr<TDestSetOptions> FDestSetOptions;
  std::unique_ptr<TItemMapOptions> FItemMapOptions;
  std::unique_ptr<TConvertRowsSelectOptions> FRowsSelectOptions;
  std::unique_ptr<TConvertMiscOptions> FMiscOptions;
  // Plain pointers to the models owned above, so replacing one of those models would leave a stale
  // entry here.
  std::vector<TDataConvertModel*> FModels;
  // Declared last and so destroyed first, while the options it points into still exist.
  std::unique_ptr<TConvertItem> FConvertItem;
};
