#pragma once
#include <string>

namespace UVersionUtil {
// The file version of an executable: this program's own version for its own
// file, "x.x.x.x" for a file that carries none.
std::string GetFileVersion(const std::string& path);
// Cuts the part in front of the first dot off the version text ("x" when empty).
std::string CutVersionPart(std::string& version);
void SplitVersion(const std::string& version, std::string& major, std::string& minor, std::string& release,
                  std::string& build);
std::string GetFileVersionMajorMinor(const std::string& path);
} // namespace UVersionUtil
