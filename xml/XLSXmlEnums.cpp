/*
 * Translates between the literals of the schema's enumerations and their one-byte ordinals. The
 * included table is unpacked at compile time into one flat array of literals, plus a base and a
 * count for each type, so writing is a plain index. Reading goes through a sorted registry of
 * lower-case keys, each a type's prefix joined to a literal, which is built on the first lookup
 * and searched by halving. The table's order fixes the ordinals and the type numbers, so the
 * arrays and the registry must all be filled in that order.
 */
#include "XLSXmlEnums.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "UException.h"
#include "UUnicode.h"

namespace {

// One table row as written; the views point at string literals, which live as long as the program.
struct RawType {
  std::string_view Name;
  std::string_view Prefix;
  std::string_view Literals; // separated by single blanks
};

// The enum TXbEnumType expands the same table, so a type's enumerator value is its index here.
constexpr RawType RawTypes[] = {
#define XB_ENUM(type, prefix, literals) {#type, prefix, literals},
#include "XLSXmlEnumTable.inc"
#undef XB_ENUM
};

constexpr int TypeCount = static_cast<int>(std::size(RawTypes));

// Runs of blanks count as one gap, in step with the loop that fills Literals; if the two
// disagreed, the bases would be off.
constexpr int CountWords(std::string_view s) {
  int n = 0;
  bool inWord = false;
  for (char c : s) {
    if (c == ' ') inWord = false;
    else if (!inWord) inWord = true, ++n;
  }
  return n;
}

constexpr int TotalLiterals = [] {
  int n = 0;
  for (const RawType& t : RawTypes) n += CountWords(t.Literals);
  return n;
}();

constexpr std::array<std::string_view, TotalLiterals> Literals = [] {
  std::array<std::string_view, TotalLiterals> out{};
  int k = 0;
  for (const RawType& t : RawTypes) {
    std::string_view s = t.Literals;
    while (!s.empty()) {
      const std::size_t sp = s.find(' ');
      const std::string_view word = s.substr(0, sp);
      // An empty word, left by a doubled blank, takes up no slot.
      if (!word.empty()) out[static_cast<std::size_t>(k++)] = word;
      if (sp == std::string_view::npos) break;
      s.remove_prefix(sp + 1);
    }
  }
  return out;
}();

// Each base is the sum of the counts before it: types with 3, 2 and 4 literals get the bases 0, 3
// and 5.
constexpr std::array<TXbEnumTypeInfo, TypeCount> Types = [] {
  std::array<TXbEnumTypeInfo, TypeCount> out{};
  int base = 0;
  for (int i = 0; i < TypeCount; ++i) {
    const int n = CountWords(RawTypes[i].Literals);
    out[static_cast<std::size_t>(i)] = {RawTypes[i].Name, RawTypes[i].Prefix, base, n};
    base += n;
  }
  return out;
}();

// A change to the table that alters either total stops the build until the number here is changed
// as well.
static_assert(TypeCount == 54, "the schema has 54 enumeration types");
static_assert(TotalLiterals == 416, "the schema has 416 enumeration literals");
static_assert(std::all_of(Types.begin(), Types.end(), [](const TXbEnumTypeInfo& t) { return t.Count < 255; }),
              "ordinals must fit a byte below the unset mark");

struct RegistryEntry {
  std::string Key; // prefix + literal, lower case
  // A byte is enough for the type, as there are 54 of them.
  uint8_t Type;
  uint8_t Ordinal;
};

// Filled once, on first use, and only read afterwards.
const std::vector<RegistryEntry>& Registry() {
  // The language runs this initializer once even when threads race for it; if it throws, the next
  // call tries again.
  static const std::vector<RegistryEntry> registry = [] {
    std::vector<RegistryEntry> r;
    r.reserve(TotalLiterals);
    for (int t = 0; t < TypeCount; ++t) {
      const TXbEnumTypeInfo& info = Types[static_cast<std::size_t>(t)];
      for (int i = 0; i < info.Count; ++i) {
        std::string key(info.Prefix);
        key += Literals[static_cast<std::size_t>(info.Base + i)];
        for (char& c : key) c = UUnicode::AsciiLowerChar(c);
        r.push_back({std::move(key), static_cast<uint8_t>(t), static_cast<uint8_t>(i)});
      }
    }
    std::sort(r.begin(), r.end(), [](const RegistryEntry& a, const RegistryEntry& b) { return a.Key < b.Key; });
    // After sorting, equal keys are neighbours. They are refused because a lookup could find only
    // one of them.
    for (std::size_t i = 1; i < r.size(); ++i)
      if (r[i].Key == r[i - 1].Key) throw Exception("Duplicate enumeration identifier " + r[i].Key);
    return r;
  }();
  return registry;
}

// The key is the two parts run together, so "stuv" with "Single" finds the same entry as an empty
// prefix with "stuvSingle".
const RegistryEntry* Find(std::string_view prefix, std::string_view text) {
  char key[96];
  // A longer key counts as unknown, so a table entry over 96 bytes could never be found.
  if (prefix.size() + text.size() > sizeof key) return nullptr;
  std::size_t n = 0;
  for (char c : prefix) key[n++] = UUnicode::AsciiLowerChar(c);
  for (char c : text) key[n++] = UUnicode::AsciiLowerChar(c);
  const std::string_view k(key, n);
  const auto& reg = Registry();
  const auto it = std::lower_bound(reg.begin(), reg.end(), k,
                                   [](const RegistryEntry& e, std::string_view v) { return std::string_view(e.Key) < v; });
  // lower_bound gives the first key not below k, which may be a different one.
  if (it == reg.end() || it->Key != k) return nullptr;
  return &*it;
}

} // namespace

int XmlEnumTypeCount() { return TypeCount; }

const TXbEnumTypeInfo& XmlEnumTypeInfo(TXbEnumType type) {
  const auto i = static_cast<std::size_t>(type);
  if (i >= Types.size()) throw Exception("Unknown enumeration type " + std::to_string(i));
  return Types[i];
}

int XmlEnumLiteralCount() { return TotalLiterals; }

std::string_view XmlEnumLiteral(int index) {
  if (index < 0 || index >= TotalLiterals) RaiseListIndexError(index);
  return Literals[static_cast<std::size_t>(index)];
}

uint8_t XmlStrToEnum(TXbEnumType type, std::string_view text) {
  const TXbEnumTypeInfo& info = XmlEnumTypeInfo(type);
  const RegistryEntry* e = Find(info.Prefix, text);
  // Prefixes are shared by some types: a literal of another type is no value of this one.
  if (!e || e->Type != static_cast<uint8_t>(type)) return 0;
  // The first literal's ordinal is 0 too, so a caller cannot tell it from unknown text.
  return e->Ordinal;
}

int XmlEnumIdentifierOrdinal(std::string_view identifier) {
  const RegistryEntry* e = Find({}, identifier);
  return e ? e->Ordinal : -1;
}

std::string_view XmlEnumToStr(TXbEnumType type, uint8_t ordinal) {
  const TXbEnumTypeInfo& info = XmlEnumTypeInfo(type);
  // XbEnumUnset always raises here, since every count is below 255; callers must leave out an
  // unset attribute themselves.
  if (ordinal >= info.Count)
    throw Exception("Invalid value " + std::to_string(ordinal) + " of enumeration " + std::string(info.Name));
  return Literals[static_cast<std::size_t>(info.Base + ordinal)];
}
