#pragma once
// The source side of a session: the options of one source item, and the source
// set that holds them (one item, or many chosen from a container).
#include <memory>
#include <string>
#include <vector>

#include "UDataConvertModel.h"
#include "UDataReader.h"
#include "UPartColumnDataReader.h"
#include "UStringList.h"
#include "UTableStruct.h"

class TSourceOptions : public TDataConvertModel {
public:
  TSourceOptions();
  ~TSourceOptions() override;

  void SaveToFile(const std::string& fileName, const std::string& section) override;
  void LoadFromFile(const std::string& fileName, const std::string& section) override;
  bool IsEqual(TDataConvertModel& other) override;
  // Equal in all but the item pointed at: the item of a set's source options
  // is whichever the set's choice applied last (a run leaves the last one),
  // no setting of the session.
  virtual bool IsEqualBesidesItem(TSourceOptions& other) { return IsEqual(other); }
  // Re-reads the column names and up to ten sample rows.
  void Refresh() override;
  std::string GetInfo() override;

  virtual std::unique_ptr<TTableStruct> CreateTableStruct() { return std::make_unique<TTableStruct>(); }
  // The reader a run uses: the origin reader, or a column subset over it.
  virtual TDataReader* DataReader();
  virtual std::unique_ptr<TDataReader> CreateOriginReader() = 0;
  virtual void ConfigDataReader() = 0;
  virtual void PrepareSampleReader() { ConfigDataReader(); }
  virtual void InitTableStruct();
  virtual std::vector<std::string> GetSelectedColumns();
  virtual void CheckSelectedColumns();
  virtual bool MatchColumnsByName() { return true; }
  virtual void BeforePrepareConvert() {}
  virtual int IndexOfOriginColumn(const std::string& name);
  virtual void DetectFieldTypes() { InitTableStruct(); }
  virtual std::string GetSourceName() = 0;
  virtual std::string GetShortName() = 0;
  virtual void SetSourceItem(const std::string& name) = 0;
  virtual void SetOption(const std::string& name, const std::string& value) = 0;
  virtual std::string GetOption(const std::string& name) = 0;
  // File sources answer true: their file must not double as the run's log file.
  virtual bool IsFileSource() const { return false; }

  void PrepareConvert();
  TStringList GetFieldTypeList() { return TableStruct().GetFieldTypeList(); }
  void UpdateSelectedIndexes();
  bool IsAllColumnsSelected();
  int SelectedColumnCount() const { return SelectedIndexes.Count(); }
  int OriginColumnCount() const { return OriginColumnNames.Count(); }
  bool IsColumnSelected(int k) const { return IndexOfSelectedColumn(k) >= 0; }
  int IndexOfSelectedColumn(int k) const;
  void ClearSelectedColumns();
  void AddSelectedColumn(int k, const std::string& name);
  void ClearColumnsAndSamples();
  void SelectAllColumns();
  void ClearColumnsUnlessMapped();

  // Made on first use, so a subclass's own kinds are the ones made.
  TTableStruct& TableStruct();
  TDataReader& OriginReader();
  // Stops what the origin reader waits for now (a sample), when one was made.
  void CancelOriginReader() {
    if (FOriginReader) FOriginReader->Cancel();
  }

  std::string SetType = "SetType1To1";
  std::string ItemName;
  std::string Caption;
  bool MapColumns = false;
  TStringList SelectedIndexes; // 0-based origin column numbers as texts, in selection order
  TStringList SelectedNames;
  TStringList OriginColumnNames;
  TSampleRows SampleRows;

private:
  std::unique_ptr<TDataReader> FOriginReader;
  std::unique_ptr<TTableStruct> FTableStruct;
  TPartColumnDataReaderAdapter FAdapter;
  bool FRefreshing = false;   // a sample under way
  bool FRefreshAgain = false; // ... and a change after it
};

// The chosen items of a many-item source (the tables of a schema).
class TSourceSetChoiceOptions : public TDataConvertModel {
public:
  virtual std::string GetFirstItem() = 0;
  virtual int GetItemCount() = 0;
  virtual void ApplyItem(TSourceOptions& sourceOptions, int i) = 0;
  virtual int IndexOfItem(const std::string& name) = 0;
  virtual std::vector<std::string> GetItems() = 0;
  virtual std::string GetContainerName() = 0;
  virtual std::string GetDestItemName(const std::string& name) { return name; }
  virtual void SetConvertedItems(const std::vector<std::string>& items) { (void)items; }
};

class TSourceSetOptions : public TDataConvertModel {
public:
  explicit TSourceSetOptions(const std::string& sourceType);
  ~TSourceSetOptions() override;

  virtual void SetConvertedItems(const std::vector<std::string>& items) { (void)items; }
  virtual void SelectItem(int i) { (void)i; }
  virtual int GetItemCount() = 0;
  virtual std::string GetDescription() = 0;

  TSourceOptions& SourceOptions() { return *FSourceOptions; }
  const std::string SourceType;

protected:
  std::unique_ptr<TSourceOptions> FSourceOptions;
};

class T1ItemSourceSetOptions : public TSourceSetOptions {
public:
  using TSourceSetOptions::TSourceSetOptions;
  void SaveToFile(const std::string& fileName, const std::string& section) override;
  void LoadFromFile(const std::string& fileName, const std::string& section) override;
  bool IsEqual(TDataConvertModel& other) override;
  int GetItemCount() override { return 1; }
  std::string GetDescription() override { return FSourceOptions->GetSourceName(); }
};

class TNItemSourceSetOptions : public TSourceSetOptions {
public:
  TNItemSourceSetOptions(const std::string& itemType, const std::string& setShape);
  ~TNItemSourceSetOptions() override;
  void SaveToFile(const std::string& fileName, const std::string& section) override;
  void LoadFromFile(const std::string& fileName, const std::string& section) override;
  bool IsEqual(TDataConvertModel& other) override;
  void Refresh() override { FChoiceOptions->Refresh(); }
  void SetConvertedItems(const std::vector<std::string>& items) override { FChoiceOptions->SetConvertedItems(items); }
  void SelectItem(int i) override;
  int GetItemCount() override { return FChoiceOptions->GetItemCount(); }
  std::string GetDescription() override { return FChoiceOptions->GetContainerName(); }

  int IndexOfItem(const std::string& name) { return FChoiceOptions->IndexOfItem(name); }
  std::vector<std::string> GetItems() { return FChoiceOptions->GetItems(); }
  std::string GetDestItemName(const std::string& name) { return FChoiceOptions->GetDestItemName(name); }
  TSourceSetChoiceOptions& ChoiceOptions() { return *FChoiceOptions; }
  const std::string SetShape;

private:
  std::unique_ptr<TSourceSetChoiceOptions> FChoiceOptions;
};
