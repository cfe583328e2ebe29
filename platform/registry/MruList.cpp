#include "MruList.h"

#include <algorithm>
#include <set>

#include "Registry.h"
#include "UException.h"
#include "UUnicode.h"

std::vector<std::string> TMruList::GetItems() const {
  std::vector<std::string> items;
  if (FSubKey.empty()) return items;
  TRegistry reg;
  if (!reg.OpenKey("\\" + FSubKey, false)) return items;
  for (int i = 1;; ++i) {
    const std::string name = std::to_string(i);
    if (!reg.ValueExists(name)) break;
    items.push_back(reg.ReadString(name));
  }
  return items;
}

void TMruList::Store(const std::vector<std::string>& items) {
  TRegistry reg;
  reg.OpenKey("\\" + FSubKey, true);
  // Each write rewrites the whole store through to the disk, so only the
  // values that change are written: a run of the session already on top (a
  // scheduled export) writes nothing, two sessions run in turn two values.
  std::set<std::string> names;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const std::string name = std::to_string(i + 1);
    names.insert(name);
    bool same = false;
    try {
      same = reg.ValueExists(name) && reg.ReadString(name) == items[i];
    } catch (const Exception&) {
      // A value of another type is replaced.
    }
    if (!same) reg.WriteString(name, items[i]);
  }
  for (const std::string& name : reg.GetValueNames())
    if (!names.count(name)) reg.DeleteValue(name);
}

void TMruList::AddString(const std::string& text) {
  if (FSubKey.empty() || text.empty()) return;
  std::vector<std::string> items = GetItems();
  items.erase(std::remove_if(items.begin(), items.end(),
                             [&](const std::string& s) { return UUnicode::SameText(s, text); }),
              items.end());
  items.insert(items.begin(), text);
  if (MaxItems > 0 && items.size() > static_cast<std::size_t>(MaxItems)) items.resize(static_cast<std::size_t>(MaxItems));
  Store(items);
}

void TMruList::DeleteString(const std::string& text) {
  if (FSubKey.empty()) return;
  std::vector<std::string> items = GetItems();
  items.erase(std::remove_if(items.begin(), items.end(),
                             [&](const std::string& s) { return UUnicode::SameText(s, text); }),
              items.end());
  Store(items);
}

void TMruList::Clear() {
  if (!FSubKey.empty()) Store({});
}
