/*
 * Searches and edits an ordered list whose entries may have the form name=value, split at the
 * first '='. Searches run from the front and report the first match or -1, and Value and SetValue
 * go through IndexOfName, so of two entries with one name only the earlier is reached.
 */
#include "UStringList.h"

#include "UUnicode.h"

int TStringList::IndexOf(std::string_view item) const {
  for (std::size_t i = 0; i < FItems.size(); ++i)
    if (UUnicode::SameText(FItems[i], item)) return static_cast<int>(i);
  return -1;
}

int TStringList::IndexOfExactFirst(std::string_view item) const {
  for (std::size_t i = 0; i < FItems.size(); ++i)
    if (FItems[i] == item) return static_cast<int>(i);
  return IndexOf(item);
}

int TStringList::IndexOfName(std::string_view name) const {
  for (std::size_t i = 0; i < FItems.size(); ++i) {
    const std::string& s = FItems[i];
    const std::size_t eq = s.find('=');
    if (eq != std::string::npos && UUnicode::SameText(std::string_view(s).substr(0, eq), name))
      return static_cast<int>(i);
  }
  return -1;
}

std::string TStringList::Name(int i) const {
  const std::string& s = (*this)[i];
  const std::size_t eq = s.find('=');
  return eq == std::string::npos ? std::string() : s.substr(0, eq);
}

std::string TStringList::ValueFromIndex(int i) const {
  const std::string& s = (*this)[i];
  const std::size_t eq = s.find('=');
  // Only the first '=' separates, so "a=b=c" gives "b=c".
  return eq == std::string::npos ? std::string() : s.substr(eq + 1);
}

std::string TStringList::Value(std::string_view name) const {
  const int i = IndexOfName(name);
  return i < 0 ? std::string() : ValueFromIndex(i);
}

void TStringList::SetValue(std::string_view name, std::string_view value) {
  const int i = IndexOfName(name);
  if (value.empty()) {
    if (i >= 0) Delete(i);
    return;
  }
  std::string entry(name);
  entry.push_back('=');
  entry += value;
  // Replacing in place keeps the entry's position, but the name takes the caller's spelling:
  // setting "KEY" to "2" over "key=1" leaves "KEY=2".
  if (i >= 0) FItems[static_cast<std::size_t>(i)] = std::move(entry);
  else FItems.push_back(std::move(entry));
}

std::string TStringList::Text() const {
  std::string out;
  for (const auto& s : FItems) {
    out += s;
    out += "\r\n";
  }
  return out;
}
