#pragma once
#include <string>

namespace USystemUtil {
// The one folder name of every per-user file of the program (settings, logs,
// the exception log, screenshots), whatever the program file is called.
inline constexpr const char* AppFolderName = "Strovix";
// "v1.2.3 build 4" of this program's own file; otherwise the reason it has no version.
std::string GetFileVersionString(const std::string& path);
std::string GetOSName();
bool Is64BitOS();
std::string GetOSArch();
std::string GetAppVersionText();
// The architecture this program was built for.
std::string GetAppArch();
std::string GetAccessPath();
std::string GetExcelPath();
std::string GetAccessVersion();
std::string GetExcelVersion();
// "x64" for a 64-bit executable, else "x86" (also when the file cannot be read).
std::string GetBinaryArch(const std::string& path);
std::string GetAccessArch();
std::string GetExcelArch();
std::string GetAppDataFolder();
std::string GetMyDocumentsFolder();
// The application-data folder + "/" + name + "/", created when missing; raises
// "Cannot create \"<folder>\"" when that fails.
std::string GetAppDataSubFolder(const std::string& name);
std::string GetExceptionLogFile(const std::string& name);
// Runs the command through the shell in the folder and returns what it wrote to
// standard output and standard error; empty when it cannot be started.
std::string RunCommand(const std::string& command, const std::string& folder);
// Whether something listens on the local TCP port (IPv4 or IPv6).
bool IsPortListening(int port);
std::string GetSystemLanguage();
char GetDecimalSeparator();
void AddToUserPath(const std::string& folder);
} // namespace USystemUtil
