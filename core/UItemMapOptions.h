#pragma once
// The item map ties the source set to the destination set: how many items a
// session has, and which source and destination item each one is.
#include <memory>
#include <typeinfo>
#include <string>
#include <vector>

#include "UDataConvertModel.h"

class TConvertTypeOptions;
class TSourceSetOptions;
class TDestSetOptions;

struct TItemMapItem {
  bool Ticked = true;
  std::string SourceName;
  std::string DestName;
  bool operator==(const TItemMapItem&) const = default;
};

using TItemMapItems = std::vector<std::unique_ptr<TItemMapItem>>;

// The source column of the many-to-many map; shares the map's entries.
class TItemMapSourceColumnOptions : public TDataConvertModel {
public:
  void SaveToFile(const std::string&, const std::string&) override {}
  void LoadFromFile(const std::string&, const std::string&) override {}
  bool IsEqual(TDataConvertModel& other) override { return typeid(other) == typeid(*this); }

  std::vector<std::string> GetItemNames() const;
  // One ticked entry per name, destination names empty.
  void SetItemNames(const std::vector<std::string>& names);

  TItemMapItems* Entries = nullptr;
  TSourceSetOptions* SourceSet = nullptr;
};

// The destination column of the many-to-many map; shares the map's entries.
class TItemMapDestColumnOptions : public TDataConvertModel {
public:
  void SaveToFile(const std::string&, const std::string&) override {}
  void LoadFromFile(const std::string&, const std::string&) override {}
  bool IsEqual(TDataConvertModel& other) override { return typeid(other) == typeid(*this); }

  virtual void AfterSelectItem(const std::string& sourceItemName) { (void)sourceItemName; }
  virtual std::string GetSafeDestName(const std::string& name) { return name; }
  virtual void AfterConvertItem() {}
  virtual std::string GetDestItemName(int entryIndex) = 0;

  TItemMapItems* Entries = nullptr;
  TSourceSetOptions* SourceSet = nullptr;
  TDestSetOptions* DestSet = nullptr;
};

class TItemMapOptions : public TDataConvertModel {
public:
  void SaveToFile(const std::string&, const std::string&) override {}
  void LoadFromFile(const std::string&, const std::string&) override {}
  bool IsEqual(TDataConvertModel& other) override { return typeid(other) == typeid(*this); }

  virtual void SetSourceSet(TSourceSetOptions* sourceSet) { FSourceSet = sourceSet; }
  virtual void SetDestSet(TDestSetOptions* destSet) { FDestSet = destSet; }
  virtual int GetItemCount();
  virtual void SelectItem(int i) = 0;
  virtual void AfterConvertOne(int i) { (void)i; }

  TSourceSetOptions* SourceSet() const { return FSourceSet; }
  TDestSetOptions* DestSet() const { return FDestSet; }

protected:
  TSourceSetOptions* FSourceSet = nullptr; // not owned
  TDestSetOptions* FDestSet = nullptr;     // not owned
};

class T1To1ItemMapOptions : public TItemMapOptions {
public:
  void SelectItem(int) override {}
};

// Several items into one shared destination.
class TNTo1ItemMapOptions : public TItemMapOptions {
public:
  void SelectItem(int i) override;
};

// Several items, each into a destination of its own.
class TNToNItemMapOptions : public TItemMapOptions {
public:
  explicit TNToNItemMapOptions(const TConvertTypeOptions& options);
  ~TNToNItemMapOptions() override;

  void SaveToFile(const std::string& fileName, const std::string& section) override;
  void LoadFromFile(const std::string& fileName, const std::string& section) override;
  bool IsEqual(TDataConvertModel& other) override;
  void SetSourceSet(TSourceSetOptions* sourceSet) override;
  void SetDestSet(TDestSetOptions* destSet) override;
  int GetItemCount() override;
  void SelectItem(int i) override;
  void AfterConvertOne(int i) override;

  // Position in the entries of the i-th ticked entry.
  int GetOriginIndex(int i) const;

  TItemMapItems Entries;
  TItemMapSourceColumnOptions& SourceColumnOptions() { return *FSourceColumnOptions; }
  TItemMapDestColumnOptions& DestColumnOptions() { return *FDestColumnOptions; }

private:
  std::unique_ptr<TItemMapSourceColumnOptions> FSourceColumnOptions;
  std::unique_ptr<TItemMapDestColumnOptions> FDestColumnOptions;
};
