#pragma once
#include <optional>
#include <string>
#include <vector>

#include "EnvOverride.h"

void WriteBytes(const std::string& fileName, const std::string& bytes);
std::string ReadBytes(const std::string& fileName);
// Names of the entries of a folder, sorted.
std::vector<std::string> FolderEntries(const std::string& folder);
