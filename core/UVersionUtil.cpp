#include "UVersionUtil.h"

#include <filesystem>

#include "PlatformFolders.h"

namespace UVersionUtil {

namespace {
bool IsOwnExecutable(const std::string& path) {
  std::error_code ec;
  const std::string self = GetExecutablePath();
  return !self.empty() && std::filesystem::equivalent(path, self, ec) && !ec;
}
} // namespace

std::string GetFileVersion(const std::string& path) {
  // Linux executables carry no version resource; only our own version is known.
  return IsOwnExecutable(path) ? std::string(STROVIX_VERSION) : std::string("x.x.x.x");
}

std::string CutVersionPart(std::string& version) {
  // Parts of several digits are kept whole, not cut to one character.
  const std::size_t dot = version.find('.');
  std::string part;
  if (dot == std::string::npos) {
    part = version;
    version.clear();
  } else {
    part = version.substr(0, dot);
    version.erase(0, dot + 1);
  }
  return part.empty() ? std::string("x") : part;
}

void SplitVersion(const std::string& version, std::string& major, std::string& minor, std::string& release,
                  std::string& build) {
  std::string rest = version;
  major = CutVersionPart(rest);
  minor = CutVersionPart(rest);
  release = CutVersionPart(rest);
  build = rest;
}

std::string GetFileVersionMajorMinor(const std::string& path) {
  std::string major, minor, release, build;
  SplitVersion(GetFileVersion(path), major, minor, release, build);
  return major + "." + minor;
}

} // namespace UVersionUtil
