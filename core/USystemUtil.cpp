/*
 * Answers questions about the machine, the program and its surroundings from Linux sources:
 * environment variables, /etc/os-release, /proc, uname and ELF headers. Paths of the Access and
 * Excel programs come from the registry layer under a key named after the executable, and the
 * version and architecture queries build on those paths. Most queries report failure through a
 * fallback value or text, whereas GetAppDataSubFolder throws. RunCommand, GetAppDataSubFolder and
 * AddToUserPath also act on the system. Nothing is cached, so each call looks again.
 */
#include "USystemUtil.h"

#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "PlatformFolders.h"
#include "Registry.h"
#include "UException.h"
#include "UFileUtil.h"
#include "URegistryUtil.h"
#include "UUnicode.h"
#include "UVersionUtil.h"

namespace USystemUtil {

std::string GetFileVersionString(const std::string& path) {
  std::string v = UVersionUtil::GetFileVersion(path);
  if (v == "x.x.x.x") {
    // "x.x.x.x" is the mark for no version. The error code then tells a file without version data
    // (ENODATA) from one that does not exist (ENOENT), and the message is returned, not thrown.
    const int code = UFileUtil::FileExists(path) ? ENODATA : ENOENT;
    char buf[256];
    std::snprintf(buf, sizeof buf, "GetFileVersionInfo failed: (%d) %s", code, std::strerror(code));
    return buf;
  }
  std::string major, minor, release, build;
  UVersionUtil::SplitVersion(v, major, minor, release, build);
  return "v" + major + "." + minor + "." + release + " build " + build;
}

std::string GetOSName() {
  std::string name = "Linux";
  std::ifstream os("/etc/os-release");
  std::string line;
  while (std::getline(os, line)) {
    if (line.rfind("PRETTY_NAME=", 0) == 0) {
      // 12 is the length of "PRETTY_NAME=". The value is usually in double quotes, which are taken
      // off below only when both are there.
      name = line.substr(12);
      if (name.size() >= 2 && name.front() == '"' && name.back() == '"') name = name.substr(1, name.size() - 2);
    }
  }
  struct utsname u {};
  if (uname(&u) == 0) {
    name += std::string(" (") + u.sysname + " " + u.release + ")";
    const std::string machine = u.machine;
    if (machine.find("64") != std::string::npos) name += " 64-bit";
    else name += " 32-bit";
  }
  return name;
}

bool Is64BitOS() { return GetOSName().find("64") != std::string::npos; }
std::string GetOSArch() { return Is64BitOS() ? "x64" : "x86"; }

std::string GetAppArch() { return sizeof(void*) == 8 ? "x64" : "x86"; }

std::string GetAppVersionText() {
  return UVersionUtil::GetFileVersion(GetExecutablePath()) + " (" + GetAppArch() + ")";
}

namespace {
std::string ProgramKey() { return "Software\\Korvali\\" + UFileUtil::ExtractFileBaseName(GetExecutablePath()); }
// Without a path the version is empty, not the error text GetFileVersionString would give.
std::string VersionOf(const std::string& path) { return path.empty() ? std::string() : GetFileVersionString(path); }
} // namespace

std::string GetAccessPath() { return URegistryUtil::ReadCurrentUserString(ProgramKey(), "AccessPath"); }
std::string GetExcelPath() { return URegistryUtil::ReadCurrentUserString(ProgramKey(), "ExcelPath"); }
std::string GetAccessVersion() { return VersionOf(GetAccessPath()); }
std::string GetExcelVersion() { return VersionOf(GetExcelPath()); }

std::string GetBinaryArch(const std::string& path) {
  // An ELF file of class 2 is a 64-bit executable.
  unsigned char head[5] = {};
  std::ifstream in(path, std::ios::binary);
  // A file shorter than five bytes fails this read too, so head is examined only when completely
  // filled.
  if (!in.read(reinterpret_cast<char*>(head), sizeof head)) return "x86";
  if (head[0] == 0x7F && head[1] == 'E' && head[2] == 'L' && head[3] == 'F' && head[4] == 2) return "x64";
  return "x86";
}

std::string GetAccessArch() { return GetBinaryArch(GetAccessPath()); }
std::string GetExcelArch() { return GetBinaryArch(GetExcelPath()); }

// The leading :: selects the global function; without it this one would call itself endlessly.
std::string GetAppDataFolder() { return ::GetAppDataFolder(); }
std::string GetMyDocumentsFolder() { return ::GetMyDocumentsFolder(); }

std::string GetAppDataSubFolder(const std::string& name) {
  const std::string folder = GetAppDataFolder() + "/" + name + "/";
  // EEXIST is accepted because another process may create the folder between the check and mkdir.
  // Only the last level is created, so the application-data folder itself must exist.
  if (!UFileUtil::DirectoryExists(folder) && ::mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST)
    throw Exception("Cannot create \"" + folder + "\"");
  return folder;
}

std::string GetExceptionLogFile(const std::string& name) { return GetAppDataSubFolder(name) + "exception.log"; }

std::string RunCommand(const std::string& command, const std::string& folder) {
  int fds[2];
  // O_CLOEXEC closes both pipe ends when the shell starts. The copies made by dup2 do not inherit
  // the flag, so standard output and error stay connected.
  if (pipe2(fds, O_CLOEXEC) != 0) return std::string();
  const pid_t pid = fork();
  if (pid < 0) {
    close(fds[0]);
    close(fds[1]);
    return std::string();
  }
  if (pid == 0) {
    dup2(fds[1], STDOUT_FILENO);
    dup2(fds[1], STDERR_FILENO);
    // _exit leaves the child without running the parent's exit handlers or flushing its copied
    // stdio buffers a second time.
    if (!folder.empty() && chdir(folder.c_str()) != 0) _exit(127);
    execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  // The parent must give up its write end, or read would never report end of file and the loop
  // would hang.
  close(fds[1]);
  std::string out;
  char buf[4096];
  for (;;) {
    const ssize_t n = read(fds[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  close(fds[0]);
  int status = 0;
  // Waiting comes after the pipe is drained, since a child blocked on a full pipe would never
  // exit. This reaps the child; its exit status is not passed on, so a failed command shows only
  // in its output.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return UUnicode::SanitizeUtf8(out);
}

bool IsPortListening(int port) {
  // The kernel's socket tables: local address "ADDR:PORT" (hex) in column 2,
  // state in column 4, where 0A is LISTEN.
  for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
    std::ifstream in(table);
    std::string line;
    std::getline(in, line); // header
    while (std::getline(in, line)) {
      std::istringstream fields(line);
      std::string slot, local, remote, state;
      if (!(fields >> slot >> local >> remote >> state)) continue;
      const std::size_t colon = local.rfind(':');
      if (colon == std::string::npos || state != "0A") continue;
      // The port is the hex number behind the last colon: "0100007F:1F90" gives 0x1F90, which is
      // 8080.
      if (std::strtol(local.c_str() + colon + 1, nullptr, 16) == port) return true;
    }
  }
  return false;
}

std::string GetSystemLanguage() {
  const char* vars[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
  std::string code;
  // The first variable that is set and not empty decides, in the order of precedence POSIX gives
  // them.
  for (const char* v : vars) {
    const char* value = std::getenv(v);
    if (value && *value) {
      code = value;
      break;
    }
  }
  // Territory, encoding and modifier are cut off: "de_DE.UTF-8" becomes "de", and "C.UTF-8"
  // becomes "C", which counts as English. A code not in the table is returned as it is.
  code = code.substr(0, code.find_first_of("_.@"));
  static const struct {
    const char* code;
    const char* name;
  } names[] = {{"en", "English"},  {"de", "German"},  {"fr", "French"},     {"es", "Spanish"},
               {"it", "Italian"},  {"pt", "Portuguese"}, {"nl", "Dutch"}, {"ru", "Russian"},
               {"zh", "Chinese"},  {"ja", "Japanese"}, {"ko", "Korean"},     {"pl", "Polish"},
               {"sv", "Swedish"},  {"cs", "Czech"},   {"tr", "Turkish"}};
  if (code.empty() || code == "C" || code == "POSIX") return "English";
  for (const auto& n : names)
    if (code == n.code) return n.name;
  return code;
}

char GetDecimalSeparator() {
  // A separate locale object reads the user's setting without changing the process locale, on
  // which number formatting elsewhere depends.
  locale_t loc = newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(nullptr));
  if (!loc) return '.';
  const char* radix = nl_langinfo_l(RADIXCHAR, loc);
  // The result is a single char, so a separator of several bytes falls back to '.'.
  const char sep = radix && radix[0] && !radix[1] ? radix[0] : '.';
  freelocale(loc);
  return sep;
}

void AddToUserPath(const std::string& folder) {
  TRegistry reg;
  if (!reg.OpenKey("Environment", false)) return;
  const std::string old = reg.ValueExists("Path") ? reg.ReadString("Path") : std::string();
  if (old.find(folder) != std::string::npos) return;
  // An empty old value takes the folder alone, because a leading ':' would add an empty element,
  // which a shell reads as the current directory.
  reg.WriteString("Path", old.empty() ? folder : old + ":" + folder);
  // The process keeps its own search path and gains the folder; replacing it by
  // the user's stored part alone would lose the system folders.
  const char* current = std::getenv("PATH");
  std::string path = current ? current : "";
  if (path.find(folder) == std::string::npos) setenv("PATH", (path.empty() ? folder : path + ":" + folder).c_str(), 1);
}

} // namespace USystemUtil
