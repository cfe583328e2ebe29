/*
 * Finds the current user's folders from the environment, with fixed names under the home folder as
 * the last resort. Each folder getter asks XdgVariable first and takes an empty answer as "not
 * set"; the documents folder then tries user-dirs.dirs, which it finds through GetConfigFolder.
 * Nothing is cached, so a changed environment shows at the next call.
 */
#include "PlatformFolders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <vector>

namespace {

// The last character is kept, so "///" becomes "/" and not an empty path.
std::string StripTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

std::string HomeFolder() {
  if (const char* home = std::getenv("HOME"); home && *home) return StripTrailingSlashes(home);
  // Services started without HOME still have a password entry.
  passwd entry{};
  passwd* found = nullptr;
  // The strings of the entry live in this buffer, so pw_dir is copied into a string before the
  // buffer goes. An entry too large for it makes the lookup fail, and the root is returned.
  std::vector<char> buffer(16384);
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir &&
      *found->pw_dir)
    return StripTrailingSlashes(found->pw_dir);
  return "/";
}

// The root already ends in a slash; joining it like any other folder would give "//name".
std::string Join(const std::string& folder, const std::string& name) {
  return folder == "/" ? "/" + name : folder + "/" + name;
}

// The XDG base-directory rules: an unset, empty or relative value is ignored.
std::string XdgVariable(const char* name) {
  const char* value = std::getenv(name);
  if (!value || value[0] != '/') return {};
  return StripTrailingSlashes(value);
}

// Reads one entry of user-dirs.dirs, a shell fragment of the form
//   XDG_DOCUMENTS_DIR="$HOME/Documents"
// where the value is either "$HOME/..." or an absolute path, with
// backslash escapes inside the quotes.
std::string UserDirsEntry(const std::string& file, const std::string& name) {
  std::ifstream in(file, std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    std::size_t p = line.find_first_not_of(" \t");
    if (p == std::string::npos || line[p] == '#') continue;
    // This matches a prefix only. A longer name such as XDG_DOCUMENTS_DIR_OLD passes here and is
    // dropped below, where '_' stands in place of '='.
    if (line.compare(p, name.size(), name) != 0) continue;
    p += name.size();
    p = line.find_first_not_of(" \t", p);
    if (p == std::string::npos || line[p] != '=') continue;
    p = line.find_first_not_of(" \t", p + 1);
    if (p == std::string::npos || line[p] != '"') continue;
    std::string value;
    bool closed = false;
    for (++p; p < line.size(); ++p) {
      char c = line[p];
      if (c == '"') {
        closed = true;
        break;
      }
      // The character after a backslash is taken as it stands, so an escaped quote does not end
      // the value.
      if (c == '\\' && p + 1 < line.size()) c = line[++p];
      value.push_back(c);
    }
    if (!closed) continue;
    const std::string homeVar = "$HOME";
    // $HOME counts only as a whole path element: "$HOME/Docs" is expanded, while "$HOMES/Docs"
    // stays as it is and then fails the test for an absolute path.
    if (value.compare(0, homeVar.size(), homeVar) == 0 &&
        (value.size() == homeVar.size() || value[homeVar.size()] == '/'))
      value = HomeFolder() + value.substr(homeVar.size());
    if (value.empty() || value[0] != '/') continue;
    // The first usable entry wins; malformed ones before it were skipped.
    return StripTrailingSlashes(value);
  }
  return {};
}

} // namespace

std::string GetConfigFolder() {
  std::string folder = XdgVariable("XDG_CONFIG_HOME");
  return folder.empty() ? Join(HomeFolder(), ".config") : folder;
}

std::string GetAppDataFolder() {
  std::string folder = XdgVariable("XDG_DATA_HOME");
  if (folder.empty()) folder = Join(HomeFolder(), ".local/share");
  std::error_code ec;
  std::filesystem::create_directories(folder, ec); // a failure shows when the caller writes
  return folder;
}

std::string GetMyDocumentsFolder() {
  std::string folder = XdgVariable("XDG_DOCUMENTS_DIR");
  if (folder.empty()) folder = UserDirsEntry(Join(GetConfigFolder(), "user-dirs.dirs"), "XDG_DOCUMENTS_DIR");
  return folder.empty() ? Join(HomeFolder(), "Documents") : folder;
}

std::string GetExecutablePath() {
  std::error_code ec;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : exe.string();
}
