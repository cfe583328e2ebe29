#pragma once
// Whole-file reads and replacing writes shared by every writer of settings and
// output files: a write goes to a fresh file beside the target and is renamed
// over it, so a reader (or a crash) never sees half a file.
#include <string>
#include <string_view>
#include <vector>

namespace UFileIO {
// 0 on success, else the errno value (ENOENT when the file is missing).
int ReadFileBytes(const std::string& fileName, std::string& bytes);
// 0 on success, else the errno value; the target is untouched on failure.
// An existing target's permissions carry over; a new file gets newMode (less the umask).
int ReplaceFileBytes(const std::string& fileName, std::string_view bytes, unsigned newMode = 0666);
// The same for a file made of several pieces written one after the other, so
// that a large file need not be put together in memory first.
int ReplaceFileParts(const std::string& fileName, const std::vector<std::string_view>& parts, unsigned newMode = 0666);
std::string ErrorText(int error);
} // namespace UFileIO
