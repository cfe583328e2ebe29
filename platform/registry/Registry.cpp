#include "Registry.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <filesystem>
#include <mutex>
#include <string_view>
#include <system_error>

#include "PlatformFolders.h"
#include "UException.h"
#include "UFileIO.h"
#include "UUnicode.h"

// The store is an INI file with one section per key, named by the key's full
// path, and one line per value:
//
//   [Software\Korvali\Strovix]
//   Language=s:English
//   WindowTop=i:-12
//
// "s:" marks text, "i:" a decimal 32-bit integer. Key names, value names
// and text are percent-escaped so that everything reads back exactly: '%'
// and control characters (line breaks, tabs) everywhere as %HH; in key and
// value names also the characters the INI syntax gives a meaning to
// ('=', '[', ']', ';', '\') and blanks at either end. Text values are taken
// verbatim after "s:" (blanks, quotes and '=' need no escaping). A line
// written by hand without a type mark reads as text. A key's parents always
// have sections of their own, so that empty keys exist and list.
//
// The lock is an flock on a separate file beside the store, because the
// store itself is replaced by rename on every change.

namespace {

struct TRegValue {
  std::string name;
  bool isInteger = false;
  int integer = 0;
  std::string text;
};

struct TRegKey {
  std::vector<std::string> path; // key names from the root, as first written
  std::vector<TRegValue> values;
};

struct TStore {
  std::vector<TRegKey> keys; // in file order; parents before their sub-keys
};

// ---- escaping

bool NeedsEscape(unsigned char c, bool inName) {
  if (c < 0x20 || c == '%') return true;
  return inName && (c == '=' || c == '[' || c == ']' || c == ';' || c == '\\');
}

std::string Escape(std::string_view text, bool inName) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    bool blankAtEnd = inName && (c == ' ') && (i == 0 || i + 1 == text.size());
    if (NeedsEscape(c, inName) || blankAtEnd) {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::string Unescape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    int high = 0, low = 0;
    if (text[i] == '%' && i + 2 < text.size() && (high = HexDigit(text[i + 1])) >= 0 &&
        (low = HexDigit(text[i + 2])) >= 0) {
      out += static_cast<char>(high * 16 + low);
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string_view Trim(std::string_view s) {
  std::size_t first = s.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

// ---- paths

std::vector<std::string> SplitPath(std::string_view path) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('\\', start);
    if (end == std::string_view::npos) end = path.size();
    if (end > start) parts.emplace_back(path.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

std::string JoinPath(const std::vector<std::string>& parts, bool escaped) {
  std::string out;
  for (const std::string& part : parts) {
    if (!out.empty()) out += '\\';
    out += escaped ? Escape(part, true) : part;
  }
  return out;
}

// True when `path` is `prefix` or lies below it.
bool PathStartsWith(const std::vector<std::string>& path, const std::vector<std::string>& prefix) {
  if (path.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (!UUnicode::SameText(path[i], prefix[i])) return false;
  return true;
}

bool SamePath(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  return a.size() == b.size() && PathStartsWith(a, b);
}

// ---- the store in memory

TRegKey* FindKey(TStore& store, const std::vector<std::string>& path) {
  for (TRegKey& key : store.keys)
    if (SamePath(key.path, path)) return &key;
  return nullptr;
}

bool KeyExistsIn(TStore& store, const std::vector<std::string>& path) {
  return path.empty() || FindKey(store, path) != nullptr;
}

// Returns the key, creating it and its missing parents. Parents that exist
// lend their spelling to the new path.
TRegKey& CreateKey(TStore& store, const std::vector<std::string>& path) {
  std::vector<std::string> spelt;
  TRegKey* key = nullptr;
  for (std::size_t depth = 0; depth <= path.size(); ++depth) {
    if (depth > 0) spelt.push_back(path[depth - 1]);
    key = FindKey(store, spelt);
    if (!key) {
      store.keys.push_back(TRegKey{spelt, {}});
      key = &store.keys.back();
    }
    spelt = key->path;
  }
  return *key;
}

TRegValue* FindValue(TRegKey& key, std::string_view name) {
  for (TRegValue& value : key.values)
    if (UUnicode::SameText(value.name, name)) return &value;
  return nullptr;
}

TStore ParseStore(std::string_view bytes) {
  TStore store;
  TRegKey* current = nullptr;
  std::size_t start = 0;
  while (start < bytes.size()) {
    std::size_t end = bytes.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = bytes.size();
    std::string_view line = bytes.substr(start, end - start);
    start = end + 1;

    std::string_view trimmed = Trim(line);
    if (trimmed.empty() || trimmed[0] == ';') continue;
    if (trimmed[0] == '[' && trimmed.back() == ']') {
      std::vector<std::string> path = SplitPath(trimmed.substr(1, trimmed.size() - 2));
      for (std::string& part : path) part = Unescape(part);
      // A repeated section adds to the first one; its repeated values are ignored.
      current = &CreateKey(store, path);
      continue;
    }
    std::size_t equals = line.find('=');
    if (!current || equals == std::string_view::npos) continue;
    TRegValue value;
    value.name = Unescape(Trim(line.substr(0, equals)));
    if (FindValue(*current, value.name)) continue;
    std::string_view data = line.substr(equals + 1);
    std::string_view body = Trim(data);
    if (body.starts_with("s:")) {
      value.text = Unescape(data.substr(data.find("s:") + 2));
    } else if (body.starts_with("i:")) {
      std::string_view digits = body.substr(2);
      auto [stop, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value.integer);
      if (ec == std::errc() && stop == digits.data() + digits.size() && !digits.empty()) value.isInteger = true;
      else value.text = body;
    } else {
      value.text = body;
    }
    current->values.push_back(std::move(value));
  }
  return store;
}

std::string FormatStore(const TStore& store) {
  std::string out;
  for (const TRegKey& key : store.keys) {
    if (key.path.empty() && key.values.empty()) continue;
    if (!out.empty()) out += '\n';
    out += '[';
    out += JoinPath(key.path, true);
    out += "]\n";
    for (const TRegValue& value : key.values) {
      out += Escape(value.name, true);
      out += value.isInteger ? "=i:" + std::to_string(value.integer) : "=s:" + Escape(value.text, false);
      out += '\n';
    }
  }
  return out;
}

// ---- the store on disk

std::string SystemMessage(int error) { return UFileIO::ErrorText(error); }

std::string StoreFolder() { return GetConfigFolder() + "/Korvali"; }
std::string StoreFileName() { return StoreFolder() + "/registry.ini"; }

// Threads of this process exclude each other with the mutex; processes with
// the flock (flock alone would do for both, but the mutex keeps the rule
// obvious and cheap within the process).
std::mutex g_storeMutex;

class TStoreLock {
public:
  explicit TStoreLock(bool exclusive) : FGuard(g_storeMutex) {
    std::error_code ec;
    std::filesystem::create_directories(StoreFolder(), ec);
    const std::string lockName = StoreFileName() + ".lock";
    FFd = ::open(lockName.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (FFd < 0) throw EInOutError("Cannot open the registry lock " + lockName + ": " + SystemMessage(errno));
    while (::flock(FFd, exclusive ? LOCK_EX : LOCK_SH) != 0) {
      if (errno == EINTR) continue;
      int error = errno;
      ::close(FFd);
      throw EInOutError("Cannot lock the registry " + lockName + ": " + SystemMessage(error));
    }
  }
  ~TStoreLock() { ::close(FFd); } // closing releases the flock
  TStoreLock(const TStoreLock&) = delete;
  TStoreLock& operator=(const TStoreLock&) = delete;

private:
  std::lock_guard<std::mutex> FGuard;
  int FFd = -1;
};

TStore LoadStore() {
  const std::string fileName = StoreFileName();
  std::string bytes;
  const int error = UFileIO::ReadFileBytes(fileName, bytes);
  if (error == ENOENT) return {};
  if (error) throw EInOutError("Cannot read the registry " + fileName + ": " + SystemMessage(error));
  return ParseStore(bytes);
}

// Written beside the store and renamed over it: a reader never sees half a store.
void SaveStore(const TStore& store) {
  const std::string fileName = StoreFileName();
  const int error = UFileIO::ReplaceFileBytes(fileName, FormatStore(store), 0600);
  if (error) throw EInOutError("Cannot write the registry " + fileName + ": " + SystemMessage(error));
}

template <class F>
auto ReadStore(F&& read) {
  TStoreLock lock(false);
  TStore store = LoadStore();
  return read(store);
}

// `change` returns whether it changed the store; an unchanged store is not rewritten.
template <class F>
void ChangeStore(F&& change) {
  TStoreLock lock(true);
  TStore store = LoadStore();
  if (change(store)) SaveStore(store);
}

std::string Quoted(const std::string& name) { return "'" + name + "'"; }

} // namespace

std::vector<std::string> TRegistry::Resolve(const std::string& key) const {
  if (key.starts_with('\\')) return SplitPath(key);
  std::vector<std::string> path = FPath;
  for (std::string& part : SplitPath(key)) path.push_back(std::move(part));
  return path;
}

bool TRegistry::OpenKey(const std::string& key, bool canCreate) {
  std::vector<std::string> path = Resolve(key);
  if (canCreate) {
    ChangeStore([&](TStore& store) {
      if (KeyExistsIn(store, path)) return false;
      CreateKey(store, path);
      return true;
    });
  } else if (!ReadStore([&](TStore& store) { return KeyExistsIn(store, path); })) {
    return false;
  }
  FPath = std::move(path);
  return true;
}

void TRegistry::CloseKey() { FPath.clear(); }

std::string TRegistry::CurrentPath() const { return JoinPath(FPath, false); }

bool TRegistry::KeyExists(const std::string& key) {
  std::vector<std::string> path = Resolve(key);
  return ReadStore([&](TStore& store) { return KeyExistsIn(store, path); });
}

bool TRegistry::DeleteKey(const std::string& key) {
  std::vector<std::string> path = Resolve(key);
  if (path.empty()) return false; // the root itself stays
  bool deleted = false;
  ChangeStore([&](TStore& store) {
    deleted = std::erase_if(store.keys, [&](const TRegKey& k) { return PathStartsWith(k.path, path); }) > 0;
    return deleted;
  });
  return deleted;
}

std::vector<std::string> TRegistry::GetKeyNames() {
  return ReadStore([&](TStore& store) {
    std::vector<std::string> names;
    for (const TRegKey& key : store.keys)
      if (key.path.size() == FPath.size() + 1 && PathStartsWith(key.path, FPath)) names.push_back(key.path.back());
    return names;
  });
}

bool TRegistry::ValueExists(const std::string& name) {
  return ReadStore([&](TStore& store) {
    TRegKey* key = FindKey(store, FPath);
    return key && FindValue(*key, name);
  });
}

std::vector<std::string> TRegistry::GetValueNames() {
  return ReadStore([&](TStore& store) {
    std::vector<std::string> names;
    if (TRegKey* key = FindKey(store, FPath))
      for (const TRegValue& value : key->values) names.push_back(value.name);
    return names;
  });
}

std::string TRegistry::ReadString(const std::string& name) {
  return ReadStore([&](TStore& store) {
    TRegKey* key = FindKey(store, FPath);
    TRegValue* value = key ? FindValue(*key, name) : nullptr;
    if (!value) return std::string();
    if (value->isInteger) throw Exception("Invalid data type for " + Quoted(name));
    return value->text;
  });
}

int TRegistry::ReadInteger(const std::string& name) {
  return ReadStore([&](TStore& store) {
    TRegKey* key = FindKey(store, FPath);
    TRegValue* value = key ? FindValue(*key, name) : nullptr;
    if (!value) throw Exception("Failed to get data for " + Quoted(name));
    if (!value->isInteger) throw Exception("Invalid data type for " + Quoted(name));
    return value->integer;
  });
}

namespace {

void SetValue(const std::vector<std::string>& path, const std::string& name, bool isInteger, int integer,
              const std::string& text) {
  ChangeStore([&](TStore& store) {
    if (!KeyExistsIn(store, path)) throw Exception("Failed to set data for " + Quoted(name));
    TRegKey& key = CreateKey(store, path); // only the root may still lack its section
    TRegValue* value = FindValue(key, name);
    if (!value) {
      key.values.push_back(TRegValue{name, false, 0, {}});
      value = &key.values.back();
    }
    value->isInteger = isInteger;
    value->integer = integer;
    value->text = text;
    return true;
  });
}

} // namespace

void TRegistry::WriteString(const std::string& name, const std::string& value) { SetValue(FPath, name, false, 0, value); }

void TRegistry::WriteInteger(const std::string& name, int value) { SetValue(FPath, name, true, value, {}); }

bool TRegistry::DeleteValue(const std::string& name) {
  bool deleted = false;
  ChangeStore([&](TStore& store) {
    if (TRegKey* key = FindKey(store, FPath))
      deleted = std::erase_if(key->values, [&](const TRegValue& v) { return UUnicode::SameText(v.name, name); }) > 0;
    return deleted;
  });
  return deleted;
}
