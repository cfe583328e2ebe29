#pragma once
#include <optional>
#include <string>
#include <vector>

// Sets (or, with nullopt, unsets) an environment variable for one scope.
class TEnvOverride {
public:
  TEnvOverride(std::string name, const std::optional<std::string>& value);
  ~TEnvOverride();
  TEnvOverride(const TEnvOverride&) = delete;
  TEnvOverride& operator=(const TEnvOverride&) = delete;

private:
  std::string FName;
  std::optional<std::string> FOld;
};

void WriteBytes(const std::string& fileName, const std::string& bytes);
std::string ReadBytes(const std::string& fileName);
// Names of the entries of a folder, sorted.
std::vector<std::string> FolderEntries(const std::string& folder);
