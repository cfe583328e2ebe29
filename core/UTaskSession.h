#pragma once
#include <memory>
#include <string>

#include "UObject.h"

class TMruList;

// What the session object factory registers per convert type.
struct TSessionFileSetting {
  std::string RegistryKey; // sub-key of the recent-file list under the product's key
  std::string Filter;      // file-dialog filter
  std::string DefaultExt;  // without the dot
  std::string Section;     // INI section of the session file
};

// A saved task: knows its file, keeps a backup of the file it overwrites and
// records the file in its recent list.
class TTaskSession : public TObject {
public:
  TTaskSession();
  ~TTaskSession() override;

  virtual void SaveToFile(const std::string& fileName);
  virtual void LoadFromFile(const std::string& fileName);
  virtual bool IsEqual(TTaskSession& other) = 0;
  virtual void SaveOptions(const std::string& fileName) = 0;
  virtual bool IsEmpty() = 0;
  virtual std::unique_ptr<TTaskSession> CreateBlank() = 0;
  virtual std::string GetDescription() = 0;

  void SetFileSetting(const TSessionFileSetting& setting);
  // True without a file; otherwise a fresh session loaded from the file differs.
  bool IsChanged();
  std::string GetTitle();

  const std::string& FileName() const { return FFileName; }
  const std::string& Filter() const { return FFilter; }
  const std::string& DefaultExt() const { return FDefaultExt; }
  const std::string& Section() const { return FSection; }
  TMruList& RecentList() { return *FRecentList; }

protected:
  std::string FSection;

private:
  std::unique_ptr<TMruList> FRecentList;
  std::string FFilter;
  std::string FDefaultExt;
  std::string FFileName;
};
