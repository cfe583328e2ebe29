#pragma once
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "XLSUtils.h"

// A ZIP archive holding the entries in the given order.
std::string ZipOf(const std::vector<std::pair<std::string, std::string>>& entries);
// Every entry of an archive by name, in archive order of the names list.
std::map<std::string, std::string> Unzip(const std::string& bytes, std::vector<std::string>* order = nullptr);
std::string StreamText(TStream& stream);
// The outside tool is there; without it the test is skipped, or fails when
// the run asks for every service (STROVIX_REQUIRE_SERVICES=1).
bool RequireTool(const char* name);
// Writes the bytes to a file under the test home and runs the command on it.
int RunToolOn(const std::string& bytes, const std::string& fileName, const std::string& command);
