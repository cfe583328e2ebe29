#pragma once
#include <cstdlib>
#include <optional>
#include <string>

// Sets (or, with nullopt, unsets) an environment variable for one scope.
class TEnvOverride {
public:
  TEnvOverride(std::string name, const std::optional<std::string>& value) : FName(std::move(name)) {
    if (const char* old = std::getenv(FName.c_str())) FOld = old;
    Set(value);
  }
  ~TEnvOverride() { Set(FOld); }
  TEnvOverride(const TEnvOverride&) = delete;
  TEnvOverride& operator=(const TEnvOverride&) = delete;

  void Set(const std::optional<std::string>& value) {
    if (value) setenv(FName.c_str(), value->c_str(), 1);
    else unsetenv(FName.c_str());
  }

private:
  std::string FName;
  std::optional<std::string> FOld;
};
