#pragma once
// The destination side of a session: one destination, or a container that
// configures a destination per item (a folder of files, a workbook of sheets).
#include <functional>
#include <memory>
#include <string>

#include "UDestOptions.h"

class TDestSetContainOptions : public TDataConvertModel {
public:
  virtual void ConfigItemDest(TDestOptions& destOptions, const TReferableItems& items) = 0;
  virtual std::string GetDestPath() = 0;
  // The run's last item is done (or the run was stopped): what the items
  // left for the end of the run is written. Raises when that fails; notices
  // of the write go to notice. itemsFailed: items of the run failed, so what
  // is written may keep data of before in their place.
  virtual void EndRun(const std::function<void(const std::string&)>& notice, bool itemsFailed) {
    (void)notice;
    (void)itemsFailed;
  }
  // Folder separators in an item name would leave the container.
  virtual std::string GetSafeItemName(const std::string& name);
};

class TDestFolderOptions : public TDataConvertModel {
public:
  TDestFolderOptions();
  void SaveToFile(const std::string& fileName, const std::string& section) override;
  void LoadFromFile(const std::string& fileName, const std::string& section) override;
  bool IsEqual(TDataConvertModel& other) override;

  std::string DestFolder;
  std::string Encoding;
};

// A folder of files, one per item, in one format.
class TFolderContainOptions : public TDestSetContainOptions {
public:
  explicit TFolderContainOptions(const std::string& destType);
  ~TFolderContainOptions() override;
  void SaveToFile(const std::string& fileName, const std::string& section) override;
  void LoadFromFile(const std::string& fileName, const std::string& section) override;
  bool IsEqual(TDataConvertModel& other) override;
  void ConfigItemDest(TDestOptions& destOptions, const TReferableItems& items) override;
  std::string GetDestPath() override { return FFolderOptions->DestFolder; }

  TDestFolderOptions& FolderOptions() { return *FFolderOptions; }
  TFileExportOptions& ExportOptions() { return *FExportOptions; }
  const std::string DestType;

private:
  std::unique_ptr<TDestFolderOptions> FFolderOptions;
  std::unique_ptr<TFileExportOptions> FExportOptions;
};

class TDestSetOptions : public TDataConvertModel {
public:
  explicit TDestSetOptions(const std::string& destType);
  ~TDestSetOptions() override;
  virtual void ConfigItem(const TReferableItems& items) { (void)items; }
  virtual std::string GetDescription() = 0;
  // See TDestSetContainOptions::EndRun.
  virtual void EndRun(const std::function<void(const std::string&)>& notice, bool itemsFailed) {
    (void)notice;
    (void)itemsFailed;
  }

  TDestOptions& DestOptions() { return *FDestOptions; }
  const std::string DestType;

protected:
  std::unique_ptr<TDestOptions> FDestOptions;
};

class T1ItemDestSetOptions : public TDestSetOptions {
public:
  using TDestSetOptions::TDestSetOptions;
  void SaveToFile(const std::string& fileName, const std::string& section) override;
  void LoadFromFile(const std::string& fileName, const std::string& section) override;
  bool IsEqual(TDataConvertModel& other) override;
  std::string GetDescription() override { return FDestOptions->GetDescription(); }
};

class TNItemDestSetOptions : public TDestSetOptions {
public:
  explicit TNItemDestSetOptions(const std::string& itemType);
  ~TNItemDestSetOptions() override;
  void SaveToFile(const std::string& fileName, const std::string& section) override;
  void LoadFromFile(const std::string& fileName, const std::string& section) override;
  bool IsEqual(TDataConvertModel& other) override;
  void Refresh() override { FContainOptions->Refresh(); }
  void ConfigItem(const TReferableItems& items) override;
  std::string GetDescription() override { return FContainOptions->GetDestPath(); }
  void EndRun(const std::function<void(const std::string&)>& notice, bool itemsFailed) override {
    FContainOptions->EndRun(notice, itemsFailed);
  }

  TDestSetContainOptions& ContainOptions() { return *FContainOptions; }

private:
  std::unique_ptr<TDestSetContainOptions> FContainOptions;
};
