#include "IniFile.h"

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <utility>

#include "PrivateProfile.h"
#include "UException.h"
#include "UFileIO.h"

namespace {

// The integer forms the settings files hold: optional sign, then
// decimal digits or hexadecimal after '$' or "0x". A hexadecimal text is a
// 32-bit pattern ("$FFFFFFFF" is -1); a decimal one must fit an int.
bool ParseInteger(const std::string& text, int& value) {
  const char* p = text.data();
  const char* end = p + text.size();
  bool negative = false;
  if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';
  int base = 10;
  if (p < end && *p == '$') {
    base = 16;
    ++p;
  } else if (end - p > 2 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
    base = 16;
    p += 2;
  }
  if (p == end) return false;
  std::uint64_t magnitude = 0;
  auto [stop, ec] = std::from_chars(p, end, magnitude, base);
  if (ec != std::errc() || stop != end) return false;
  if (base == 16) {
    if (magnitude > 0xFFFFFFFFu) return false;
    auto bits = static_cast<std::uint32_t>(magnitude);
    if (negative) bits = 0u - bits;
    value = static_cast<std::int32_t>(bits);
    return true;
  }
  if (magnitude > (negative ? 2147483648u : 2147483647u)) return false;
  value = negative ? static_cast<int>(-static_cast<std::int64_t>(magnitude)) : static_cast<int>(magnitude);
  return true;
}

// A link refused as one another user may have planted is named; any other
// failure keeps the usual short message.
[[noreturn]] void RaiseWriteError(const std::string& fileName) {
  const int error = errno;
  std::string message = "Unable to write to " + fileName;
  if (error == UFileIO::kRefusedLink) message += ". " + UFileIO::ErrorText(error);
  throw Exception(message);
}

// The reader trims a value of blanks and tabs and strips one pair of
// enclosing quotes. A value that would lose anything that way goes inside one
// more pair of double quotes, which that strip takes off again: the table
// list of the one table ORDER ITEMS is the text "ORDER ITEMS" with its quotes,
// and must not come back as the two tables ORDER and ITEMS. Every other value
// is written as it stands, as earlier files hold it, so they read as before.
bool NeedsQuotes(const std::string& value) {
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  const bool blankAtEnd = !value.empty() && (blank(value.front()) || blank(value.back()));
  const bool quoted =
      value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front();
  return blankAtEnd || quoted;
}

std::string ValueToWrite(const std::string& value) { return NeedsQuotes(value) ? "\"" + value + "\"" : value; }

} // namespace

TIniFile::TIniFile(std::string fileName) : FFileName(std::move(fileName)) {}

std::string TIniFile::ReadString(const std::string& section, const std::string& key, const std::string& def) {
  return GetPrivateProfileString(section, key, def, FFileName);
}

std::string TIniFile::ReadStringKeepingQuotes(const std::string& section, const std::string& key,
                                              const std::string& def) {
  const std::string value = ReadString(section, key, def);
  const std::string raw = GetPrivateProfileRawString(section, key, def, FFileName);
  // WriteString adds only double quotes, and only around a value that needs
  // them; other quotes the reader took off were the value's own.
  if (raw.size() == value.size() + 2 && raw.compare(1, value.size(), value) == 0 &&
      !(raw.front() == '"' && NeedsQuotes(value)))
    return raw;
  return value;
}

int TIniFile::ReadInteger(const std::string& section, const std::string& key, int def) {
  int value = 0;
  return ParseInteger(ReadString(section, key, ""), value) ? value : def;
}

bool TIniFile::ReadBool(const std::string& section, const std::string& key, bool def) {
  return ReadInteger(section, key, def ? 1 : 0) != 0;
}

void TIniFile::WriteString(const std::string& section, const std::string& key, const std::string& value) {
  errno = 0;
  if (!WritePrivateProfileString(section, key, ValueToWrite(value), FFileName)) RaiseWriteError(FFileName);
}

void TIniFile::WriteInteger(const std::string& section, const std::string& key, int value) {
  WriteString(section, key, std::to_string(value));
}

void TIniFile::WriteBool(const std::string& section, const std::string& key, bool value) {
  WriteString(section, key, value ? "1" : "0");
}

std::vector<std::string> TIniFile::ReadSections() { return ::ReadSections(FFileName); }

std::vector<std::string> TIniFile::ReadSection(const std::string& section) { return ::ReadSection(section, FFileName); }

bool TIniFile::SectionExists(const std::string& section) { return ::SectionExists(section, FFileName); }

bool TIniFile::ValueExists(const std::string& section, const std::string& key) {
  return ::ValueExists(section, key, FFileName);
}

void TIniFile::DeleteKey(const std::string& section, const std::string& key) {
  errno = 0;
  if (!::DeleteKey(section, key, FFileName)) RaiseWriteError(FFileName);
}

void TIniFile::EraseSection(const std::string& section) {
  errno = 0;
  if (!::EraseSection(section, FFileName)) RaiseWriteError(FFileName);
}
