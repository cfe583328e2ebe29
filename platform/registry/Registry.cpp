#include "Registry.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <functional>
#include <mutex>
#include <new>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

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
  // Where each key lies in `keys`, by its parent's place and its own name
  // folded (Slot): finding a key costs its depth, not the store's size, so
  // a store of many keys is read in time in step with its size.
  std::unordered_map<std::string, std::size_t> places;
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
    // The text up to the next escape goes over in one piece.
    const std::size_t percent = std::min(text.find('%', i), text.size());
    out.append(text.substr(i, percent - i));
    if ((i = percent) == text.size()) break;
    int high = 0, low = 0;
    if (i + 2 < text.size() && (high = HexDigit(text[i + 1])) >= 0 && (low = HexDigit(text[i + 2])) >= 0) {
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

// ---- the store in memory

// The parent place of a key at the root.
constexpr std::size_t kAtRoot = static_cast<std::size_t>(-1);

// The index entry of the key `name` below the key at place `parent`; the
// root key itself has the empty one.
std::string Slot(std::size_t parent, std::string_view name) {
  return (parent == kAtRoot ? std::string() : std::to_string(parent)) + '\\' + UUnicode::UpperCase(name);
}

TRegKey* FindKey(TStore& store, const std::vector<std::string>& path) {
  std::size_t place = kAtRoot;
  auto found = store.places.find(std::string());
  for (const std::string& name : path) {
    found = store.places.find(Slot(place, name));
    if (found == store.places.end()) return nullptr;
    place = found->second;
  }
  return found == store.places.end() ? nullptr : &store.keys[found->second];
}

bool KeyExistsIn(TStore& store, const std::vector<std::string>& path) {
  return path.empty() || FindKey(store, path) != nullptr;
}

// Returns the key, creating it and its missing parents. Parents that exist
// lend their spelling to the new path. `keep`, when given, is told each new
// key's path before the key is made, and may refuse it by throwing.
TRegKey& CreateKey(TStore& store, const std::vector<std::string>& path,
                   const std::function<void(const std::vector<std::string>&)>& keep = nullptr) {
  auto [root, madeRoot] = store.places.try_emplace(std::string(), store.keys.size());
  if (madeRoot) store.keys.push_back(TRegKey{});
  std::size_t at = root->second;
  std::size_t parent = kAtRoot;
  for (const std::string& name : path) {
    auto [slot, made] = store.places.try_emplace(Slot(parent, name), store.keys.size());
    if (made) {
      std::vector<std::string> spelt = store.keys[at].path;
      spelt.push_back(name);
      if (keep) keep(spelt);
      store.keys.push_back(TRegKey{std::move(spelt), {}});
    }
    parent = at = slot->second;
  }
  return store.keys[at];
}

// The index made again after keys were taken out of the store.
void Reindex(TStore& store) {
  store.places.clear();
  for (std::size_t i = 0; i < store.keys.size(); ++i) {
    const std::vector<std::string>& path = store.keys[i].path;
    std::size_t parent = kAtRoot;
    if (path.size() > 1) {
      const TRegKey* above = FindKey(store, std::vector<std::string>(path.begin(), path.end() - 1));
      if (!above) continue; // never so: parents go only with their sub-keys
      parent = static_cast<std::size_t>(above - store.keys.data());
    }
    store.places.emplace(path.empty() ? std::string() : Slot(parent, path.back()), i);
  }
}

TRegValue* FindValue(TRegKey& key, std::string_view name) {
  for (TRegValue& value : key.values)
    if (UUnicode::SameText(value.name, name)) return &value;
  return nullptr;
}

// What the store may hold, far beyond any real store (a few kilobytes: the
// saved connections and the recent-file lists), so that a damaged or hostile
// file is refused at once, by name, rather than read for minutes into
// gigabytes at every start: the file's bytes (comments too), a key's depth
// (the limit the Windows registry sets), a line's length, the keys (their
// parents counted), and the bytes kept for keys and values, counted before
// each is made. The program writes no store it would refuse: a change that
// would pass a limit is refused and the store stays as it was.
constexpr std::size_t kMaxFileBytes = 32 << 20;
constexpr std::size_t kMaxLevels = 512;
constexpr std::size_t kMaxLineBytes = 1 << 20;
constexpr std::size_t kMaxKeys = 10000;
constexpr std::size_t kMaxKeptBytes = 16 << 20;

// Why a store is refused; the reader and the writer each say it their way.
struct TStoreRefusal {
  std::string Reason;
};

[[noreturn]] void RefuseStore(const std::string& reason) { throw TStoreRefusal{reason}; }

std::string TooLargeReason() { return "it is larger than " + std::to_string(kMaxFileBytes >> 20) + " MB"; }

// The number of key names in a section's path, counted up to one past the limit.
std::size_t Levels(std::string_view path) {
  std::size_t levels = 0;
  for (std::size_t start = 0; start <= path.size() && levels <= kMaxLevels;) {
    std::size_t end = path.find('\\', start);
    if (end == std::string_view::npos) end = path.size();
    if (end > start) ++levels;
    start = end + 1;
  }
  return levels;
}

TStore ParseStore(std::string_view bytes) {
  if (bytes.size() > kMaxFileBytes) RefuseStore(TooLargeReason());
  TStore store;
  TRegKey* current = nullptr;
  std::size_t place = 0;
  // The values each key holds, by the key's place and the value's name folded.
  std::unordered_set<std::string> valueNames;
  std::size_t kept = 0;
  const auto keep = [&](std::size_t more) {
    if ((kept += more) > kMaxKeptBytes)
      RefuseStore("it holds more than " + std::to_string(kMaxKeptBytes >> 20) + " MB of keys and values");
  };
  std::size_t start = 0;
  for (std::size_t number = 1; start < bytes.size(); ++number) {
    // A line is looked for no further than it may be long.
    std::string_view line = bytes.substr(start, kMaxLineBytes + 1);
    line = line.substr(0, line.find_first_of("\r\n"));
    if (line.size() > kMaxLineBytes)
      RefuseStore("line " + std::to_string(number) + " is longer than " + std::to_string(kMaxLineBytes >> 20) + " MB");
    start += line.size();
    if (bytes.substr(start, 2) == "\r\n") ++start;
    ++start;

    std::string_view trimmed = Trim(line);
    if (trimmed.empty() || trimmed[0] == ';') continue;
    if (trimmed[0] == '[' && trimmed.back() == ']') {
      const std::string_view name = trimmed.substr(1, trimmed.size() - 2);
      if (Levels(name) > kMaxLevels)
        RefuseStore("the key on line " + std::to_string(number) + " is more than " + std::to_string(kMaxLevels) +
                    " levels deep");
      keep(line.size());
      std::vector<std::string> path = SplitPath(name);
      for (std::string& part : path) part = Unescape(part);
      // A repeated section adds to the first one; its repeated values are ignored.
      // Each new key keeps its whole path and its place in the index: counted
      // before it is made, so that a deep key of long names is refused at
      // the bytes it may take, not after it took them all.
      current = &CreateKey(store, path, [&](const std::vector<std::string>& spelt) {
        if (store.keys.size() + 1 > kMaxKeys) RefuseStore("it holds more than " + std::to_string(kMaxKeys) + " keys");
        keep(sizeof(TRegKey) + 64);
        for (const std::string& part : spelt) keep(sizeof(std::string) + 2 * part.size());
      });
      place = static_cast<std::size_t>(current - store.keys.data());
      continue;
    }
    std::size_t equals = line.find('=');
    if (!current || equals == std::string_view::npos) continue;
    // Counted before it is taken apart: escapes only shorten it.
    keep(sizeof(TRegValue) + 64 + line.size() + equals);
    TRegValue value;
    value.name = Unescape(Trim(line.substr(0, equals)));
    if (!valueNames.insert(std::to_string(place) + '\\' + UUnicode::UpperCase(value.name)).second) continue;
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

// The folder and the lock are made as every file the program writes: never
// through a link another user may have planted (a root run whose HOME names
// another user's folder would otherwise make a file wherever that user's
// link leads), and another user's file at the lock's name is refused.
class TStoreLock {
public:
  explicit TStoreLock(bool exclusive) : FGuard(g_storeMutex) {
    if (const int error = UFileIO::MakeFolders(StoreFolder()))
      throw EInOutError("Cannot make the registry folder " + StoreFolder() + ": " + SystemMessage(error));
    const std::string lockName = StoreFileName() + ".lock";
    if (const int error = UFileIO::OpenFileToWrite(lockName, O_RDWR | O_CREAT, 0666, FFd))
      throw EInOutError("Cannot open the registry lock " + lockName + ": " + SystemMessage(error));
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
  const auto refuse = [&](const std::string& reason) {
    return EInOutError("Cannot read the registry " + fileName + ": " + reason);
  };
  std::string bytes;
  const int error = UFileIO::ReadFileBytes(fileName, bytes, kMaxFileBytes);
  if (error == ENOENT) return {};
  if (error == UFileIO::kTooLarge) throw refuse(TooLargeReason());
  if (error) throw refuse(SystemMessage(error));
  try {
    return ParseStore(bytes);
  } catch (const TStoreRefusal& refusal) {
    throw refuse(refusal.Reason);
  } catch (const std::bad_alloc&) {
    throw refuse("not enough memory");
  }
}

// Written beside the store and renamed over it: a reader never sees half a
// store. What is written is first read back as the next start reads it: a
// store it would refuse is not written, and the change (`what`) is refused
// by name with the store left as it was.
void SaveStore(const TStore& store, const std::string& what) {
  const std::string fileName = StoreFileName();
  const std::string bytes = FormatStore(store);
  try {
    ParseStore(bytes);
  } catch (const TStoreRefusal& refusal) {
    throw EInOutError("Cannot write " + what + " to the registry " + fileName +
                      ": the registry would then be refused at the next read (" + refusal.Reason +
                      "); it is kept as it was");
  }
  const int error = UFileIO::ReplaceFileBytes(fileName, bytes, 0600);
  if (error) throw EInOutError("Cannot write the registry " + fileName + ": " + SystemMessage(error));
}

template <class F>
auto ReadStore(F&& read) {
  TStoreLock lock(false);
  TStore store = LoadStore();
  return read(store);
}

std::string Quoted(const std::string& name) { return "'" + name + "'"; }

// `change` returns whether it changed the store; an unchanged store is not
// rewritten. `what` names the change in a refusal.
template <class F>
void ChangeStore(const std::string& what, F&& change) {
  TStoreLock lock(true);
  TStore store = LoadStore();
  if (change(store)) SaveStore(store, what);
}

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
    ChangeStore("the key " + Quoted(JoinPath(path, false)), [&](TStore& store) {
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
  ChangeStore("the removal of the key " + Quoted(JoinPath(path, false)), [&](TStore& store) {
    deleted = std::erase_if(store.keys, [&](const TRegKey& k) { return PathStartsWith(k.path, path); }) > 0;
    Reindex(store);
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
  ChangeStore("the value " + Quoted(name) + " of the key " + Quoted(JoinPath(path, false)), [&](TStore& store) {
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
  ChangeStore("the removal of the value " + Quoted(name) + " of the key " + Quoted(JoinPath(FPath, false)), [&](TStore& store) {
    if (TRegKey* key = FindKey(store, FPath))
      deleted = std::erase_if(key->values, [&](const TRegValue& v) { return UUnicode::SameText(v.name, name); }) > 0;
    return deleted;
  });
  return deleted;
}
