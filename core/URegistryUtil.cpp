#include "URegistryUtil.h"

#include "Registry.h"

namespace URegistryUtil {
std::string ReadCurrentUserString(const std::string& keyPath, const std::string& valueName) {
  TRegistry reg;
  reg.OpenKey(keyPath, true);
  if (reg.ValueExists(valueName)) return reg.ReadString(valueName);
  reg.WriteString(valueName, "");
  return std::string();
}
} // namespace URegistryUtil

namespace URegUtil {
std::string ReadString(const std::string& keyPath, const std::string& valueName) {
  return URegistryUtil::ReadCurrentUserString(keyPath, valueName);
}

void WriteString(const std::string& keyPath, const std::string& valueName, const std::string& value) {
  TRegistry reg;
  reg.OpenKey(keyPath, true);
  reg.WriteString(valueName, value);
}
} // namespace URegUtil
