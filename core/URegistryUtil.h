#pragma once
#include <string>

// The current user's settings store. Reading a missing value leaves it behind
// as an empty string, so users can find and fill it.
namespace URegistryUtil {
std::string ReadCurrentUserString(const std::string& keyPath, const std::string& valueName);
}

namespace URegUtil {
std::string ReadString(const std::string& keyPath, const std::string& valueName);
void WriteString(const std::string& keyPath, const std::string& valueName, const std::string& value);
} // namespace URegUtil
