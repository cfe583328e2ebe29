#pragma once
// A most-recently-used list of texts (file names) kept in the user's settings
// store: one value per entry under a sub-key, "1" the most recent.
#include <string>
#include <vector>

class TMruList {
public:
  void SetSubKey(const std::string& subKey) { FSubKey = subKey; }
  const std::string& SubKey() const { return FSubKey; }
  int MaxItems = 10;

  // Moves the text to the top (an equal text in another letter case counts as the same).
  void AddString(const std::string& text);
  void DeleteString(const std::string& text);
  std::vector<std::string> GetItems() const;
  void Clear();

private:
  void Store(const std::vector<std::string>& items);
  std::string FSubKey;
};
