/*
 * Passes each string read to GetPrivateProfileString with this object's file name.
 */
#include "UMyIniFile.h"

#include "PrivateProfile.h"

std::string TMyIniFile::ReadString(const std::string& section, const std::string& key, const std::string& def) {
  return GetPrivateProfileString(section, key, def, FileName());
}
