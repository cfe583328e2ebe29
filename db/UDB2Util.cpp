#include "UDB2Util.h"

#include "URegistryUtil.h"

namespace {
const char* const KeyPath = "Software\\Korvali\\DB2List";
const char* const ValueName = "CLIDriverFolder";
} // namespace

namespace UDB2Util {
std::string GetCliDriverFolder() { return URegUtil::ReadString(KeyPath, ValueName); }

void SetCliDriverFolder(const std::string& folder) { URegUtil::WriteString(KeyPath, ValueName, folder); }
} // namespace UDB2Util
