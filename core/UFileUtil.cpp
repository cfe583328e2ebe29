#include "UFileUtil.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "UException.h"
#include "UFileIO.h"
#include "UUnicode.h"

namespace UFileUtil {

namespace {
std::size_t NamePartStart(std::string_view path) {
  std::size_t slash = path.find_last_of('/');
  return slash == std::string_view::npos ? 0 : slash + 1;
}
} // namespace

std::string TryCreateFile(const std::string& path) {
  try {
    SaveStringToFile("", path);
    return std::string();
  } catch (const std::exception& e) {
    return e.what();
  }
}

std::string ExtractFileName(std::string_view path) { return std::string(path.substr(NamePartStart(path))); }

std::string ExtractFilePath(std::string_view path) { return std::string(path.substr(0, NamePartStart(path))); }

std::string ExtractFileExt(std::string_view path) {
  const std::size_t start = NamePartStart(path);
  const std::size_t dot = path.find_last_of('.');
  if (dot == std::string_view::npos || dot < start) return std::string();
  return std::string(path.substr(dot));
}

std::string RemoveFileExt(std::string_view name) {
  const std::size_t start = NamePartStart(name);
  const std::size_t dot = name.find_last_of('.');
  if (dot == std::string_view::npos || dot < start) return std::string(name);
  return std::string(name.substr(0, dot));
}

std::string ChangeFileExt(std::string_view path, std::string_view ext) {
  return RemoveFileExt(path) + std::string(ext);
}

std::string ExtractFileBaseName(std::string_view path) { return RemoveFileExt(ExtractFileName(path)); }

std::string IncludeTrailingPathDelimiter(std::string_view path) {
  std::string p(path);
  if (p.empty() || p.back() != '/') p.push_back('/');
  return p;
}

std::string ExcludeTrailingPathDelimiter(std::string_view path) {
  std::string p(path);
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  return p;
}

std::string ExpandFileName(std::string_view path) {
  if (path.empty()) return std::string();
  std::error_code ec;
  std::filesystem::path p = std::filesystem::absolute(std::filesystem::path(path), ec);
  if (ec) return std::string(path);
  return p.lexically_normal().string();
}

bool FileExists(const std::string& path) {
  struct stat st {};
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool DirectoryExists(const std::string& path) {
  struct stat st {};
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

void SaveStringToFile(const std::string& text, const std::string& path) {
  if (path.empty()) return;
  // Through the replacing write, so a link planted at the name is refused as
  // for every other file the program writes, and a failed write leaves the
  // file as it was.
  if (const int error = UFileIO::ReplaceFileBytes(path, text + "\r\n"))
    throw EInOutError("Cannot create file \"" + path + "\". " + UFileIO::ErrorText(error));
}

std::string LoadStringFromFile(const std::string& path) {
  std::string raw;
  if (const int error = UFileIO::ReadFileBytes(path, raw))
    throw EInOutError("Cannot open file \"" + path + "\". " + UFileIO::ErrorText(error));
  std::string text;
  if (raw.size() >= 3 && raw.compare(0, 3, "\xEF\xBB\xBF") == 0) {
    text = UUnicode::SanitizeUtf8(std::string_view(raw).substr(3));
  } else if (raw.size() >= 2 && raw.compare(0, 2, "\xFF\xFE") == 0) {
    text = UUnicode::Utf16LEBytesToUtf8(std::string_view(raw).substr(2));
  } else if (raw.size() >= 2 && raw.compare(0, 2, "\xFE\xFF") == 0) {
    std::string swapped(raw.begin() + 2, raw.end());
    for (std::size_t i = 0; i + 1 < swapped.size(); i += 2) std::swap(swapped[i], swapped[i + 1]);
    text = UUnicode::Utf16LEBytesToUtf8(swapped);
  } else if (UUnicode::IsValidUtf8(raw)) {
    text = std::move(raw);
  } else {
    text = UUnicode::Cp1252ToUtf8(raw);
  }
  // Every line, the last included, ends with CR LF whatever the file used.
  std::string out;
  out.reserve(text.size() + 2);
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t j = text.find_first_of("\r\n", i);
    if (j == std::string::npos) j = text.size();
    out.append(text, i, j - i);
    out += "\r\n";
    if (j < text.size() && text[j] == '\r' && j + 1 < text.size() && text[j + 1] == '\n') ++j;
    i = j + 1;
  }
  return out;
}

void CreateDirs(const std::string& folder) {
  std::string level;
  std::size_t i = 0;
  while (i <= folder.size()) {
    std::size_t j = folder.find('/', i);
    if (j == std::string::npos) j = folder.size();
    level = folder.substr(0, j);
    if (!level.empty() && !DirectoryExists(level)) ::mkdir(level.c_str(), 0777);
    i = j + 1;
  }
}

std::string SafeFileName(std::string_view name) {
  std::string safe;
  safe.reserve(name.size());
  UUnicode::ForEachChar(name, [&safe](char32_t cp, std::string_view bytes) {
    if (cp == '\\' || cp == '/' || UUnicode::IsControlChar(cp)) safe += '_';
    else safe += bytes;
  });
  // A name starting with "." ("." and ".." too) would be a hidden file.
  if (!safe.empty() && safe[0] == '.') safe[0] = '_';
  return safe;
}

std::optional<unsigned> ReplacedFileMode(const std::string& path) {
  struct stat st {};
  if (!path.empty() && ::stat(path.c_str(), &st) == 0 && st.st_uid == ::geteuid())
    return static_cast<unsigned>(st.st_mode) & 07777u;
  return UFileIO::NewFileMode(0666);
}

} // namespace UFileUtil
