#pragma once
#include <string>

#include "IniFile.h"

// The reader of every session, batch and settings file. Values are read whole,
// however long (long SQL texts and table lists live in session files).
class TMyIniFile : public TIniFile {
public:
  using TIniFile::TIniFile;
  std::string ReadString(const std::string& section, const std::string& key, const std::string& def) override;
};
