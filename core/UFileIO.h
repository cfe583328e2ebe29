#pragma once
// Whole-file reads and replacing writes shared by every writer of settings and
// output files: a write goes to a fresh file beside the target and is renamed
// over it, so a reader (or a crash) never sees half a file.
#include <span>
#include <string>
#include <string_view>

namespace UFileIO {
// 0 on success, else the errno value (ENOENT when the file is missing).
int ReadFileBytes(const std::string& fileName, std::string& bytes);
// 0 on success, else the errno value; the target is untouched on failure.
// An existing target's permissions carry over; a new file gets newMode (less the umask).
int ReplaceFileBytes(const std::string& fileName, std::string_view bytes, unsigned newMode = 0666);
// The same for a file whose bytes lie in several pieces, written in order.
int ReplaceFileBytes(const std::string& fileName, std::span<const std::string_view> pieces, unsigned newMode = 0666);
std::string ErrorText(int error);
} // namespace UFileIO
