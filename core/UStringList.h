#pragma once
// An ordered list of texts with "name=value" access, compared without regard to
// case as the option models and session files expect.
#include <string>
#include <string_view>
#include <vector>

class TStringList {
public:
  TStringList() = default;
  TStringList(std::initializer_list<std::string> items) : FItems(items) {}
  explicit TStringList(std::vector<std::string> items) : FItems(std::move(items)) {}

  int Count() const { return static_cast<int>(FItems.size()); }
  bool Empty() const { return FItems.empty(); }
  const std::string& operator[](int i) const { return FItems.at(static_cast<std::size_t>(i)); }
  std::string& operator[](int i) { return FItems.at(static_cast<std::size_t>(i)); }
  void Add(std::string item) { FItems.push_back(std::move(item)); }
  void Delete(int i) { FItems.erase(FItems.begin() + i); }
  void Clear() { FItems.clear(); }
  void Assign(const std::vector<std::string>& items) { FItems = items; }
  const std::vector<std::string>& Items() const { return FItems; }
  auto begin() const { return FItems.begin(); }
  auto end() const { return FItems.end(); }

  int IndexOf(std::string_view item) const;
  // The entry spelled exactly so, else as IndexOf: database names that differ
  // only in letter case ("A" and "a") are two, each found by its own spelling.
  int IndexOfExactFirst(std::string_view item) const;
  // "name=value" entries.
  int IndexOfName(std::string_view name) const;
  std::string Name(int i) const;
  std::string ValueFromIndex(int i) const;
  // Empty when the name has no entry.
  std::string Value(std::string_view name) const;
  // An empty value removes the entry; a new name is appended.
  void SetValue(std::string_view name, std::string_view value);
  // Every item followed by CR LF, as lists are compared and shown.
  std::string Text() const;

  bool operator==(const TStringList& other) const { return FItems == other.FItems; }

private:
  std::vector<std::string> FItems;
};
