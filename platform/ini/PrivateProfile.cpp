#include "PrivateProfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <filesystem>
#include <optional>
#include <string_view>
#include <unordered_set>

#include "UFileIO.h"
#include "UUnicode.h"

namespace {

enum class TEncoding { Utf8, Utf8Bom, Utf16LE, Cp1252 };

struct TLine {
  std::string text; // UTF-8, without the line end
  std::string eol;  // "\r\n", "\n", "\r", or empty for an unterminated last line
  // The line's own bytes with its line end, as the file holds them; written
  // back as they are while the line is untouched, so bytes that did not decode
  // survive a change elsewhere. Empty once the line is changed or added.
  std::optional<std::string> raw;
};

// The file as lines of UTF-8 text, with what is needed to write it back as it was.
struct TProfile {
  TEncoding encoding = TEncoding::Utf8;
  std::vector<TLine> lines;
  std::string newline = "\r\n"; // for lines we add: the file's first line end
};

constexpr std::string_view kBom8 = "\xEF\xBB\xBF";
constexpr std::string_view kBom16LE = "\xFF\xFE";

// What reading a file may keep of its lines. Each line costs its place (a
// TLine) besides its text: a file of lines as people write them keeps a few
// times its bytes, one of millions of empty lines a hundred times, which is
// refused at this rather than read into gigabytes.
constexpr std::size_t kMaxKeptBytes = 8 * kMaxProfileBytes;

std::string DecodeText(std::string_view bytes, TEncoding encoding) {
  switch (encoding) {
  case TEncoding::Utf8Bom: return UUnicode::SanitizeUtf8(bytes);
  case TEncoding::Utf16LE: return UUnicode::Utf16LEBytesToUtf8(bytes);
  case TEncoding::Cp1252: return UUnicode::Cp1252ToUtf8(bytes);
  case TEncoding::Utf8: break;
  }
  return std::string(bytes);
}

// The lines, or none when they would keep more than kMaxKeptBytes.
std::optional<TProfile> Decode(std::string_view bytes) {
  TProfile profile;
  std::size_t kept = 0;
  if (bytes.starts_with(kBom8)) {
    profile.encoding = TEncoding::Utf8Bom;
    bytes.remove_prefix(kBom8.size());
  } else if (bytes.starts_with(kBom16LE)) {
    profile.encoding = TEncoding::Utf16LE;
    bytes.remove_prefix(kBom16LE.size());
  } else if (!UUnicode::IsValidUtf8(bytes)) {
    profile.encoding = TEncoding::Cp1252;
  }
  // Lines are cut in the file's own code units, so each line keeps its bytes.
  // A Windows-1252 file is rewritten whole as UTF-8, so it keeps none.
  const std::size_t unit = profile.encoding == TEncoding::Utf16LE ? 2 : 1;
  const bool keepRaw = profile.encoding == TEncoding::Utf8Bom || profile.encoding == TEncoding::Utf16LE;
  const auto unitAt = [&](std::size_t i) -> char {
    if (i + unit > bytes.size()) return 0; // an odd trailing byte is no line end
    return unit == 2 && bytes[i + 1] != 0 ? 0 : bytes[i];
  };
  bool newlineSeen = false;
  std::size_t start = 0;
  while (start < bytes.size()) {
    std::size_t end = start;
    while (end < bytes.size() && unitAt(end) != '\r' && unitAt(end) != '\n') end += unit;
    end = std::min(end, bytes.size());
    std::size_t eolUnits = 0;
    if (end < bytes.size()) eolUnits = unitAt(end) == '\r' && unitAt(end + unit) == '\n' ? 2 : 1;
    const std::size_t next = end + eolUnits * unit;
    TLine line{DecodeText(bytes.substr(start, end - start), profile.encoding),
               eolUnits == 2 ? "\r\n" : eolUnits == 1 ? std::string(1, unitAt(end)) : std::string(), std::nullopt};
    if (keepRaw) line.raw = std::string(bytes.substr(start, next - start));
    kept += sizeof(TLine) + line.text.size() + (line.raw ? line.raw->size() : 0);
    if (kept > kMaxKeptBytes) return std::nullopt;
    profile.lines.push_back(std::move(line));
    if (eolUnits && !newlineSeen) {
      profile.newline = profile.lines.back().eol;
      newlineSeen = true;
    }
    start = next;
  }
  return profile;
}

std::string Encode(const TProfile& profile) {
  std::string out;
  switch (profile.encoding) {
  case TEncoding::Utf8Bom: out = kBom8; break;
  case TEncoding::Utf16LE: out = kBom16LE; break;
  case TEncoding::Utf8:
  case TEncoding::Cp1252: // rewritten as UTF-8: the new value may not exist in CP1252
    break;
  }
  for (const TLine& line : profile.lines) {
    if (line.raw) {
      out += *line.raw;
    } else if (profile.encoding == TEncoding::Utf16LE) {
      out += UUnicode::Utf8ToUtf16LEBytes(line.text + line.eol);
    } else {
      out += line.text;
      out += line.eol;
    }
  }
  return out;
}

// The INI files this program writes are session files, which hold the
// logon's password: readable by their owner only. errno tells a failure's
// cause, as the system's last error does for these functions elsewhere.
bool ReplaceFile(const std::string& fileName, const std::string& bytes) {
  const int error = UFileIO::ReplaceFileBytes(fileName, bytes, 0600);
  if (error) errno = error;
  return error == 0;
}

constexpr std::string_view kBlanks = " \t";

std::string_view Trim(std::string_view s) {
  std::size_t first = s.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(kBlanks) - first + 1);
}

bool HasLineBreak(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

enum class TLineKind { Other, Section, Key };

struct TParsedLine {
  TLineKind kind = TLineKind::Other;
  std::string_view name;
  std::size_t equals = 0; // position of '=' in a key line
};

TParsedLine ParseLine(std::string_view text) {
  TParsedLine parsed;
  std::string_view trimmed = Trim(text);
  if (trimmed.empty() || trimmed[0] == ';') return parsed;
  if (trimmed[0] == '[') {
    // The last ']' closes the name, so a name may itself contain ']'.
    std::size_t close = trimmed.rfind(']');
    if (close != std::string_view::npos && close > 0) {
      parsed.kind = TLineKind::Section;
      parsed.name = Trim(trimmed.substr(1, close - 1));
      return parsed;
    }
  }
  std::size_t equals = text.find('=');
  if (equals == std::string_view::npos) return parsed;
  parsed.name = Trim(text.substr(0, equals));
  if (parsed.name.empty()) return parsed;
  parsed.kind = TLineKind::Key;
  parsed.equals = equals;
  return parsed;
}

std::string_view RawValueOf(std::string_view text, std::size_t equals) { return Trim(text.substr(equals + 1)); }

std::string_view ValueOf(std::string_view text, std::size_t equals) {
  std::string_view value = RawValueOf(text, equals);
  if (value.size() >= 2 && (value[0] == '"' || value[0] == '\'') && value.back() == value[0])
    value = value.substr(1, value.size() - 2);
  return value;
}

struct TSectionRange {
  std::size_t header; // index of the "[name]" line
  std::size_t end;    // index of the next section's header, or the line count
};

std::optional<TSectionRange> FindSection(const TProfile& profile, std::string_view section) {
  section = Trim(section);
  const std::size_t count = profile.lines.size();
  for (std::size_t i = 0; i < count; ++i) {
    TParsedLine parsed = ParseLine(profile.lines[i].text);
    if (parsed.kind != TLineKind::Section || !UUnicode::SameText(parsed.name, section)) continue;
    std::size_t end = i + 1;
    while (end < count && ParseLine(profile.lines[end].text).kind != TLineKind::Section) ++end;
    return TSectionRange{i, end};
  }
  return std::nullopt;
}

std::optional<std::size_t> FindKey(const TProfile& profile, const TSectionRange& range, std::string_view key) {
  key = Trim(key);
  for (std::size_t i = range.header + 1; i < range.end; ++i) {
    TParsedLine parsed = ParseLine(profile.lines[i].text);
    if (parsed.kind == TLineKind::Key && UUnicode::SameText(parsed.name, key)) return i;
  }
  return std::nullopt;
}

void InsertLine(TProfile& profile, std::size_t at, std::string text) {
  // Only the last line can lack a line end; it needs one once a line follows it.
  if (at > 0 && profile.lines[at - 1].eol.empty()) {
    profile.lines[at - 1].eol = profile.newline;
    profile.lines[at - 1].raw.reset();
  }
  profile.lines.insert(profile.lines.begin() + static_cast<std::ptrdiff_t>(at),
                       TLine{std::move(text), profile.newline, std::nullopt});
}

void SetValue(TProfile& profile, std::string_view section, std::string_view key, std::string_view value) {
  std::optional<TSectionRange> range = FindSection(profile, section);
  if (!range) {
    InsertLine(profile, profile.lines.size(), "[" + std::string(Trim(section)) + "]");
    InsertLine(profile, profile.lines.size(), std::string(Trim(key)) + "=" + std::string(value));
    return;
  }
  if (std::optional<std::size_t> at = FindKey(profile, *range, key)) {
    // Keep the line's own spelling of the key and its spacing around '='.
    std::string& text = profile.lines[*at].text;
    std::size_t valueStart = text.find('=') + 1;
    while (valueStart < text.size() && (text[valueStart] == ' ' || text[valueStart] == '\t')) ++valueStart;
    text.replace(valueStart, std::string::npos, value);
    profile.lines[*at].raw.reset();
    return;
  }
  std::size_t at = range->header + 1;
  for (std::size_t i = range->header + 1; i < range->end; ++i)
    if (ParseLine(profile.lines[i].text).kind == TLineKind::Key) at = i + 1;
  InsertLine(profile, at, std::string(Trim(key)) + "=" + std::string(value));
}

// The file read within the bounds: 0, or the errno value (ENOENT when it is
// missing), or UFileIO's error of a file it refuses.
int ReadProfile(const std::string& fileName, TProfile& profile) {
  std::string bytes;
  if (const int error = UFileIO::ReadFileBytes(fileName, bytes, kMaxProfileBytes)) return error;
  std::optional<TProfile> decoded = Decode(bytes);
  if (!decoded)
    return UFileIO::RefuseTooLarge(fileName, "its lines would take more than " + std::to_string(kMaxKeptBytes >> 20) +
                                                 " MB to read");
  profile = std::move(*decoded);
  return 0;
}

// Reads the file for a change. A missing file is an empty UTF-8 one.
bool LoadForChange(const std::string& fileName, TProfile& profile) {
  const int error = ReadProfile(fileName, profile);
  if (error == ENOENT) profile = TProfile{};
  return error == 0 || error == ENOENT;
}

std::optional<TProfile> Load(const std::string& fileName) {
  TProfile profile;
  if (ReadProfile(fileName, profile) != 0) return std::nullopt;
  return profile;
}

// Names each once, as first written, matched as SameText matches them: by
// their upper-case forms, looked up rather than compared with every name
// before (a file of many sections lists in time in step with its size).
class TNameList {
public:
  void Add(std::string_view name) {
    if (FSeen.insert(UUnicode::UpperCase(name)).second) FNames.emplace_back(name);
  }
  std::vector<std::string> Take() { return std::move(FNames); }

private:
  std::vector<std::string> FNames;
  std::unordered_set<std::string> FSeen;
};

} // namespace

namespace {
// The value of the key's line through read, or def.
template <typename F>
std::string ReadValue(const std::string& section, const std::string& key, const std::string& def,
                      const std::string& fileName, F read) {
  std::optional<TProfile> profile = Load(fileName);
  if (!profile) return def;
  std::optional<TSectionRange> range = FindSection(*profile, section);
  if (!range) return def;
  std::optional<std::size_t> at = FindKey(*profile, *range, key);
  if (!at) return def;
  const std::string& text = profile->lines[*at].text;
  return std::string(read(text, ParseLine(text).equals));
}
} // namespace

std::string GetPrivateProfileString(const std::string& section, const std::string& key, const std::string& def,
                                    const std::string& fileName) {
  return ReadValue(section, key, def, fileName, ValueOf);
}

std::string GetPrivateProfileRawString(const std::string& section, const std::string& key, const std::string& def,
                                       const std::string& fileName) {
  return ReadValue(section, key, def, fileName, RawValueOf);
}

bool WritePrivateProfileString(const std::string& section, const std::string& key, const std::string& value,
                               const std::string& fileName) {
  // What would not read back as this one line is refused rather than written.
  std::string_view keyName = Trim(key);
  if (HasLineBreak(section) || HasLineBreak(key) || HasLineBreak(value) || keyName.empty() ||
      keyName.find('=') != std::string_view::npos || keyName[0] == ';' || keyName[0] == '[')
    return false;
  TProfile profile;
  if (!LoadForChange(fileName, profile)) return false;
  SetValue(profile, section, key, value);
  return ReplaceFile(fileName, Encode(profile));
}

bool DeleteKey(const std::string& section, const std::string& key, const std::string& fileName) {
  TProfile profile;
  if (!LoadForChange(fileName, profile)) return false;
  std::optional<TSectionRange> range = FindSection(profile, section);
  if (!range) return true;
  std::optional<std::size_t> at = FindKey(profile, *range, key);
  if (!at) return true;
  profile.lines.erase(profile.lines.begin() + static_cast<std::ptrdiff_t>(*at));
  return ReplaceFile(fileName, Encode(profile));
}

bool EraseSection(const std::string& section, const std::string& fileName) {
  TProfile profile;
  if (!LoadForChange(fileName, profile)) return false;
  std::optional<TSectionRange> range = FindSection(profile, section);
  if (!range) return true;
  profile.lines.erase(profile.lines.begin() + static_cast<std::ptrdiff_t>(range->header),
                      profile.lines.begin() + static_cast<std::ptrdiff_t>(range->end));
  return ReplaceFile(fileName, Encode(profile));
}

std::vector<std::string> ReadSections(const std::string& fileName) {
  TNameList names;
  std::optional<TProfile> profile = Load(fileName);
  if (!profile) return {};
  for (const TLine& line : profile->lines) {
    TParsedLine parsed = ParseLine(line.text);
    if (parsed.kind == TLineKind::Section) names.Add(parsed.name);
  }
  return names.Take();
}

std::vector<std::string> ReadSection(const std::string& section, const std::string& fileName) {
  TNameList names;
  std::optional<TProfile> profile = Load(fileName);
  if (!profile) return {};
  std::optional<TSectionRange> range = FindSection(*profile, section);
  if (!range) return {};
  for (std::size_t i = range->header + 1; i < range->end; ++i) {
    TParsedLine parsed = ParseLine(profile->lines[i].text);
    if (parsed.kind == TLineKind::Key) names.Add(parsed.name);
  }
  return names.Take();
}

int CheckPrivateProfile(const std::string& fileName) {
  TProfile profile;
  return ReadProfile(fileName, profile);
}

bool SectionExists(const std::string& section, const std::string& fileName) {
  return !ReadSection(section, fileName).empty();
}

bool ValueExists(const std::string& section, const std::string& key, const std::string& fileName) {
  for (const std::string& name : ReadSection(section, fileName))
    if (UUnicode::SameText(name, Trim(key))) return true;
  return false;
}
