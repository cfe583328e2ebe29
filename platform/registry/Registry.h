#pragma once
// The current user's registry: a tree of keys holding named text and integer
// values, kept in $XDG_CONFIG_HOME/Korvali/registry.ini. The command line,
// the GUI, the update thread and other processes share that file, so a
// TRegistry holds only the path of its open key: every call reads the store
// afresh, and every change re-reads it, applies itself and replaces the file
// under a lock. Key paths and value names compare case-insensitively and
// keep the spelling they were first written with.
//
// Paths use '\' between key names. A path that
// starts with '\' is absolute; any other path is relative to the open key
// (or the root when none is open).
//
// Failures to read or write the store raise EInOutError: a store beyond
// its limits (far beyond any store the program's own use writes) is refused
// by every call, and a change that would take it past one is refused, the
// store kept as it was.
#include <string>
#include <vector>

class TRegistry {
public:
  // Opens the key; with canCreate the key and any missing parents are created.
  // False (the open key unchanged) when the key is missing and !canCreate.
  bool OpenKey(const std::string& key, bool canCreate);
  void CloseKey();
  // The open key's path as it was opened, without a leading '\'; empty when none.
  std::string CurrentPath() const;

  bool KeyExists(const std::string& key);
  // Deletes the key with all its sub-keys; false when it does not exist.
  bool DeleteKey(const std::string& key);
  // Names of the open key's direct sub-keys, as written.
  std::vector<std::string> GetKeyNames();

  bool ValueExists(const std::string& name);
  std::vector<std::string> GetValueNames();
  // A missing value reads as empty text, so callers need not ask first; an
  // integer value raises Exception("Invalid data type for '<name>'").
  std::string ReadString(const std::string& name);
  // A missing value raises Exception("Failed to get data for '<name>'"),
  // a text value Exception("Invalid data type for '<name>'").
  int ReadInteger(const std::string& name);
  // Replace any value of that name, whatever its type. Writing into a key
  // that another writer has deleted raises Exception("Failed to set data for '<name>'").
  void WriteString(const std::string& name, const std::string& value);
  void WriteInteger(const std::string& name, int value);
  // False when there is no such value.
  bool DeleteValue(const std::string& name);

private:
  std::vector<std::string> Resolve(const std::string& key) const;

  // Key names of the open key as the caller spelt them; empty: the root,
  // which is what an unopened TRegistry works on.
  std::vector<std::string> FPath;
};
