#pragma once
// An INI file by name, over the private-profile functions. It holds only
// the name: every call reads the file afresh because other processes share
// the same files.
#include <string>
#include <vector>

class TIniFile {
public:
  explicit TIniFile(std::string fileName);
  virtual ~TIniFile() = default;

  const std::string& FileName() const { return FFileName; }

  // ReadInteger and ReadBool read through ReadString, so an override sees them too.
  virtual std::string ReadString(const std::string& section, const std::string& key, const std::string& def);
  // As ReadString, but enclosing quotes that WriteString cannot have added
  // are kept: an earlier writer wrote values as they stood, so that a list of
  // the one item ORDER ITEMS reads "ORDER ITEMS", its quotes the list's own.
  std::string ReadStringKeepingQuotes(const std::string& section, const std::string& key, const std::string& def);
  // Decimal, or hexadecimal as "$1F" or "0x1F"; anything else gives def.
  int ReadInteger(const std::string& section, const std::string& key, int def);
  // A nonzero integer is true; anything that is not an integer gives def.
  bool ReadBool(const std::string& section, const std::string& key, bool def);

  // A value reads back through ReadString exactly as written: one the
  // reader's trimming or quote stripping would change is stored inside one
  // more pair of double quotes.
  // Every change raises Exception("Unable to write to <file>") when the file
  // cannot be rewritten.
  void WriteString(const std::string& section, const std::string& key, const std::string& value);
  void WriteInteger(const std::string& section, const std::string& key, int value);
  void WriteBool(const std::string& section, const std::string& key, bool value);

  std::vector<std::string> ReadSections();
  std::vector<std::string> ReadSection(const std::string& section);
  bool SectionExists(const std::string& section);
  bool ValueExists(const std::string& section, const std::string& key);
  void DeleteKey(const std::string& section, const std::string& key);
  void EraseSection(const std::string& section);

private:
  std::string FFileName;
};
