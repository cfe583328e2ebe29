#pragma once
// The private-profile (INI file) functions. Text is UTF-8 on both sides of
// the interface whatever the file's own encoding.
//
// Reading: sections and keys match case-insensitively and the first match
// wins (a later section or key of the same name is never seen); names and
// values are trimmed of blanks and tabs, and one pair of enclosing quotes
// (both " or both ') is stripped from a value. Lines starting with ';' are
// comments; lines without '=' are ignored. Values have no length limit, but
// a file larger than kMaxProfileBytes, or whose lines would take more than
// a few times that to hold, is not read: it answers as a file that cannot be
// read (the INI files of this program, its session files and settings, are
// kilobytes; one of gigabytes is refused before a byte of it is read).
// Files may be UTF-8 (with or without BOM), UTF-16LE with BOM, or, when not
// valid UTF-8, Windows-1252; line ends may be CR LF, LF or CR.
//
// Writing changes only the line concerned: every other line, comment, blank
// line and section stays byte for byte. The file keeps its encoding and line
// ends (a Windows-1252 file becomes UTF-8, since it could not hold every
// value; a new file is UTF-8 with CR LF). The new content goes to a
// temporary file in the same folder that is then renamed over the file, so
// other processes see the old or the new file, never a half-written one.
// Nothing is cached: each call reads the file afresh.
#include <cstddef>
#include <string>
#include <vector>

constexpr std::size_t kMaxProfileBytes = 16 << 20;

// The value of key in section, or def when the file, section or key is missing.
std::string GetPrivateProfileString(const std::string& section, const std::string& key, const std::string& def,
                                    const std::string& fileName);
// The same value as the line holds it: trimmed, its enclosing quotes kept.
std::string GetPrivateProfileRawString(const std::string& section, const std::string& key, const std::string& def,
                                       const std::string& fileName);

// Replaces the value of the key in place, or adds the key at the end of its
// section, or adds the section at the end of the file; creates the file when
// missing. False when the file cannot be read or written, or when a name or
// the value cannot be stored on one line (a line break; '=' or an empty key).
bool WritePrivateProfileString(const std::string& section, const std::string& key, const std::string& value,
                               const std::string& fileName);

// Removes the key's line (WritePrivateProfileString with a null value).
// A missing key is not an error; false only when the file cannot be rewritten.
bool DeleteKey(const std::string& section, const std::string& key, const std::string& fileName);
// Removes the section with all its lines (a null key). False only when the
// file cannot be rewritten.
bool EraseSection(const std::string& section, const std::string& fileName);

// 0 when the file reads within the bounds above, else the errno value
// (ENOENT when it is missing) or UFileIO's error of a file it refuses
// (UFileIO::ErrorText tells it).
int CheckPrivateProfile(const std::string& fileName);

// Section names in file order, each name once (as first written).
std::vector<std::string> ReadSections(const std::string& fileName);
// Key names of the section in file order, each name once (as first written).
std::vector<std::string> ReadSection(const std::string& section, const std::string& fileName);

// A section exists when it holds a key,
// a value exists when its key is listed in the section.
bool SectionExists(const std::string& section, const std::string& fileName);
bool ValueExists(const std::string& section, const std::string& key, const std::string& fileName);
