#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace UFileUtil {
// Writes a file holding one empty line; empty text on success, else the error's message.
std::string TryCreateFile(const std::string& path);
std::string ExtractFileBaseName(std::string_view path);
std::string RemoveFileExt(std::string_view name);
// Creates or truncates the file and writes the text followed by CR LF (UTF-8).
// An empty path writes nothing.
void SaveStringToFile(const std::string& text, const std::string& path);
// The file's lines, each followed by CR LF. UTF-8 and UTF-16 byte-order marks are
// honoured; text that is not UTF-8 is read as CP1252.
std::string LoadStringFromFile(const std::string& path);
// Creates every missing level of the folder path; a level that cannot be
// created is passed over.
void CreateDirs(const std::string& folder);

// Path helpers of the platform's runtime library.
std::string ExtractFilePath(std::string_view path); // with trailing '/'
std::string ExtractFileName(std::string_view path);
std::string ExtractFileExt(std::string_view path);  // with the dot
std::string ChangeFileExt(std::string_view path, std::string_view ext);
std::string IncludeTrailingPathDelimiter(std::string_view path);
std::string ExcludeTrailingPathDelimiter(std::string_view path);
// Absolute, normalised path (relative names are taken from the working folder).
std::string ExpandFileName(std::string_view path);
bool FileExists(const std::string& path);
bool DirectoryExists(const std::string& path);

// A name from outside (a table's) as one visible file name: its folder
// separators ('/' and '\\') become '_', so that it cannot leave the folder it
// is put in, and so do its control characters and a leading '.' ("." and ".."
// would be hidden files).
std::string SafeFileName(std::string_view name);
// The permission bits a replacing write gives the file: an existing file's
// own (through links, those of the file they lead to) when it is ours, else
// those of a new file, 0666 less the umask. None when the umask cannot be told.
std::optional<unsigned> ReplacedFileMode(const std::string& path);
} // namespace UFileUtil
