#pragma once
// Where IBM's DB2 CLI driver lies: the value "CLIDriverFolder" of the key
// that also lists the saved DB2 connections.
#include <string>

namespace UDB2Util {
// A missing value is created empty.
std::string GetCliDriverFolder();
void SetCliDriverFolder(const std::string& folder);
} // namespace UDB2Util
