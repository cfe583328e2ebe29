/*
 * Loads start-up settings from one config.ini into globals that stay readable afterwards. Each
 * loader sets its default before looking for the file, so a missing file gives a known value and a
 * second call doesn't keep an old one.
 */
#include "UDBReadSettings.h"

#include "UFileUtil.h"
#include "UMyIniFile.h"
#include "USystemUtil.h"

namespace {
std::string ConfigFile() { return USystemUtil::GetAppDataSubFolder(USystemUtil::AppFolderName) + "config.ini"; }
} // namespace

namespace UDBReadSettings {
int ReadBuffer = 50;

void LoadSettings() {
  ReadBuffer = 50;
  const std::string file = ConfigFile();
  if (!UFileUtil::FileExists(file)) return;
  TMyIniFile ini(file);
  ReadBuffer = ini.ReadInteger("DBRead", "ReadBuffer", 50);
  // A written 50 looks the same as a missing key, so [DBRead] 50 with [Unload] 200 gives 200.
  if (ReadBuffer == 50) ReadBuffer = ini.ReadInteger("Unload", "ReadBuffer", 50);
}

// ReadBuffer keeps the raw number; the range is applied here, so 70000 yields 50.
int FetchRows() { return ReadBuffer <= 0 || ReadBuffer > 65535 ? 50 : ReadBuffer; }
} // namespace UDBReadSettings

namespace UDBImportSettings {
std::string DefaultFieldType;

void LoadSettings() {
  DefaultFieldType.clear();
  const std::string file = ConfigFile();
  if (UFileUtil::FileExists(file)) DefaultFieldType = TMyIniFile(file).ReadString("DBImport", "DefaultFieldType", "");
}
} // namespace UDBImportSettings

namespace USSHSettings {
int ReadTimeout = 30;

void LoadSettings() {
  ReadTimeout = 30;
  const std::string file = ConfigFile();
  if (UFileUtil::FileExists(file)) ReadTimeout = TMyIniFile(file).ReadInteger("SSH", "ReadTimeout", 30);
  if (ReadTimeout <= 0) ReadTimeout = 30;
}
} // namespace USSHSettings
