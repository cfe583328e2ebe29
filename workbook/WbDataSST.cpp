#include "WbDataSST.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <unordered_map>

#include "ULittleEndian.h"
#include "USpoolFile.h"
#include "UUnicode.h"
#include "XLSWriteXML.h"

namespace {
constexpr int32_t kEmpty = -1;
constexpr int32_t kRemoved = -2;

[[noreturn]] void RaiseIndex() { throw Exception("Index out of range"); }

// Units XML cannot carry in text, and the carriage return, which every XML
// reader turns into a line feed: both go as "_xHHHH_".
bool IsXmlControl(char16_t u) {
  return (u < 0x20 && u != 0x09 && u != 0x0A) || u == 0xFFFE || u == 0xFFFF;
}

void PutHex4(std::u16string& out, char16_t u) {
  static const char kHex[] = "0123456789ABCDEF";
  out.push_back(u'_');
  out.push_back(u'x');
  for (int shift = 12; shift >= 0; shift -= 4) out.push_back(static_cast<char16_t>(kHex[(u >> shift) & 0xF]));
  out.push_back(u'_');
}

// The XLSX form of a text: "_x005F" before every "_x????_" look-alike, and
// with controls set, characters XML 1.0 cannot carry as "_xHHHH_". The
// closing underscore of a look-alike may open the next one ("_x0041_x0042_"),
// so the scan goes on right after the escaped underscore. A control right
// after "_x????" is written as "_xHHHH_", whose underscore closes the
// look-alike ("a_x0041\r" would read back as "aAx000D_"): it counts as one.
// With starts given, starts[i] is where the form of unit i begins in out
// (starts[size] the end): font runs move with their text.
bool EscapeUnits(std::u16string_view s, std::u16string& out, bool controls, std::vector<uint32_t>* starts = nullptr) {
  bool needed = false;
  for (char16_t u : s)
    if (u == u'_' || (controls && IsXmlControl(u))) {
      needed = true;
      break;
    }
  if (!needed) return false;
  out.clear();
  out.reserve(s.size() + 16);
  const size_t n = s.size();
  if (starts) starts->resize(n + 1);
  for (size_t i = 0; i < n; ++i) {
    if (starts) (*starts)[i] = static_cast<uint32_t>(out.size());
    if (s[i] == u'_' && i + 6 < n && s[i + 1] == u'x' &&
        (s[i + 6] == u'_' || (controls && IsXmlControl(s[i + 6]))))
      out.append(u"_x005F_");
    else if (controls && IsXmlControl(s[i]))
      PutHex4(out, s[i]);
    else
      out.push_back(s[i]);
  }
  if (starts) (*starts)[n] = static_cast<uint32_t>(out.size());
  return true;
}

int HexDigit(char16_t u) {
  if (u >= u'0' && u <= u'9') return u - u'0';
  if (u >= u'A' && u <= u'F') return u - u'A' + 10;
  if (u >= u'a' && u <= u'f') return u - u'a' + 10;
  return -1;
}

// The text an escaped form stands for: every "_xHHHH_" becomes its unit;
// false when there is none. starts as for EscapeUnits.
bool UnescapeUnits(std::u16string_view s, std::u16string& out, std::vector<uint32_t>* starts = nullptr) {
  if (s.find(u"_x") == std::u16string_view::npos) return false;
  out.clear();
  out.reserve(s.size());
  const size_t n = s.size();
  if (starts) starts->resize(n + 1);
  size_t i = 0;
  while (i < n) {
    if (starts) (*starts)[i] = static_cast<uint32_t>(out.size());
    if (s[i] == u'_' && i + 6 < n && s[i + 1] == u'x' && s[i + 6] == u'_') {
      int value = 0;
      bool ok = true;
      for (size_t k = 2; k < 6 && ok; ++k) {
        const int h = HexDigit(s[i + k]);
        ok = h >= 0;
        value = value * 16 + h;
      }
      if (ok) {
        if (starts)
          for (size_t k = 1; k < 7; ++k) (*starts)[i + k] = static_cast<uint32_t>(out.size());
        out.push_back(static_cast<char16_t>(value));
        i += 7;
        continue;
      }
    }
    out.push_back(s[i]);
    ++i;
  }
  if (starts) (*starts)[n] = static_cast<uint32_t>(out.size());
  return true;
}

// ProbeHash's mixing: eight bytes per step, as one little-endian word. The
// multiplication does not depend on the previous step, so steps overlap.
uint64_t ProbeSeed(size_t n) { return 0x9E3779B97F4A7C15ull ^ n; }
uint64_t ProbeStep(uint64_t h, uint64_t word) {
  return ((h << 23) | (h >> 41)) ^ ((word ^ 0x2D358DCCAA6C78A5ull) * 0x9FB21C651E98DF25ull);
}
uint32_t ProbeFinish(uint64_t h) {
  h ^= h >> 31;
  h *= 0xC4CEB9FE1A85EC53ull;
  return static_cast<uint32_t>(h ^ (h >> 32));
}

// Hash of n bytes given by byteAt: words at 0, 8, ... and, for eight bytes
// or more, a last word ending at the last byte (overlapping the one before);
// a shorter text is one zero-padded word.
template <class TByteAt>
uint64_t ProbeBytes(uint64_t h, size_t n, TByteAt byteAt) {
  auto word = [&](size_t from, size_t count) {
    uint64_t w = 0;
    for (size_t k = 0; k < count; ++k) w |= static_cast<uint64_t>(byteAt(from + k)) << (8 * k);
    return w;
  };
  if (n < 8) return ProbeStep(h, word(0, n));
  for (size_t i = 0; i + 8 < n; i += 8) h = ProbeStep(h, word(i, 8));
  return ProbeStep(h, word(n - 8, 8));
}

// Non-zero when one of the eight bytes is 0x80 or above, below 0x20 or "_"
// (and sometimes when none is: the caller then looks byte by byte).
uint64_t UnusualBytes(uint64_t eight) {
  const uint64_t underscore = eight ^ 0x5F5F5F5F5F5F5F5Full;
  return (eight | ((eight - 0x2020202020202020ull) & ~eight) | ((underscore - 0x0101010101010101ull) & ~underscore)) &
         0x8080808080808080ull;
}

// Short texts compare without a call: eight bytes at a time, the last word
// overlapping the one before.
bool SameBytes(const uint8_t* a, const char* b, size_t n) {
  if (n >= 8) {
    uint64_t x, y;
    for (size_t i = 0; i + 8 < n; i += 8) {
      std::memcpy(&x, a + i, 8);
      std::memcpy(&y, b + i, 8);
      if (x != y) return false;
    }
    std::memcpy(&x, a + n - 8, 8);
    std::memcpy(&y, b + n - 8, 8);
    return x == y;
  }
  if (n >= 4) {
    uint32_t x, y, z, w;
    std::memcpy(&x, a, 4);
    std::memcpy(&y, b, 4);
    std::memcpy(&z, a + n - 4, 4);
    std::memcpy(&w, b + n - 4, 4);
    return x == y && z == w;
  }
  for (size_t i = 0; i < n; ++i)
    if (a[i] != static_cast<uint8_t>(b[i])) return false;
  return true;
}


std::atomic<int> MemoryItemsLimit{TWbDataSST::DefaultMemoryItems};
std::atomic<int> RecentItemsLimit{TWbDataSST::DefaultRecentItems};

void RaiseTooLong(size_t units) {
  throw Exception("A text of " + std::to_string(units) + " characters is too long for the shared-string table (" +
                  std::to_string(TWbDataSST::MaxLength) + " at most)");
}
} // namespace

// ---------------------------------------------------------------------------
// TStringHash

TStringHash::TStringHash(int bucketCount, TKeyEquals equals, const void* context)
    : FInitial(std::max(bucketCount, 16)), FEquals(equals), FContext(context) {}

uint32_t TStringHash::HashOf(std::u16string_view key) {
  uint32_t h = 0;
  for (char16_t u : key) h = ((h << 2) | (h >> 30)) ^ u;
  return h;
}

uint32_t TStringHash::ProbeHash(std::u16string_view key) {
  // HashOf's rotate-and-xor lets texts that differ in a few digits collide
  // by the thousand; placement mixes eight bytes at a time instead: the low
  // bytes of the units, and the high bytes only when one is not zero, so a
  // plain text hashes the same from its UTF-8 bytes (TWbDataSST::FindPlainText).
  const size_t n = key.size();
  uint64_t h = ProbeBytes(ProbeSeed(n), n, [&](size_t i) { return static_cast<uint8_t>(key[i]); });
  bool wide = false;
  for (char16_t u : key) wide |= u > 0xFF;
  if (wide) h = ProbeBytes(h, n, [&](size_t i) { return static_cast<uint8_t>(key[i] >> 8); });
  return ProbeFinish(h);
}

size_t TStringHash::Slot(uint32_t hash) const {
  return static_cast<size_t>((static_cast<uint64_t>(hash) * 0x9E3779B97F4A7C15ull) >> 32) & FMask;
}

void TStringHash::Rehash(size_t capacity) {
  std::vector<TEntry> old = std::move(FTable);
  FTable.assign(capacity, TEntry{0, kEmpty});
  FMask = capacity - 1;
  FUsed = 0;
  FCount = 0;
  for (const TEntry& e : old)
    if (e.Value >= 0) {
      size_t i = Slot(e.Hash);
      while (FTable[i].Value != kEmpty) i = (i + 1) & FMask;
      FTable[i] = e;
      ++FCount;
      ++FUsed;
    }
}

void TStringHash::Add(std::u16string_view key, int32_t value) {
  if (FTable.empty()) {
    size_t cap = 16;
    // Start small; the table grows geometrically with its texts.
    while (cap < static_cast<size_t>(std::min(FInitial, 1024))) cap <<= 1;
    Rehash(cap);
  }
  const uint32_t h = ProbeHash(key);
  size_t i = Slot(h);
  size_t firstRemoved = SIZE_MAX;
  while (FTable[i].Value != kEmpty) {
    if (FTable[i].Value == kRemoved) {
      if (firstRemoved == SIZE_MAX) firstRemoved = i;
    } else if (FTable[i].Hash == h && FEquals(FContext, FTable[i].Value, key)) {
      FTable[i].Value = value;
      return;
    }
    i = (i + 1) & FMask;
  }
  if (firstRemoved != SIZE_MAX) {
    i = firstRemoved;
  } else {
    ++FUsed;
  }
  FTable[i] = TEntry{h, value};
  ++FCount;
  if (static_cast<size_t>(FUsed) * 2 > FTable.size())
    Rehash(static_cast<size_t>(FCount) * 4 > FTable.size() ? FTable.size() * 2 : FTable.size());
}

int32_t TStringHash::ValueOf(std::u16string_view key) const {
  if (FTable.empty()) return -1;
  const uint32_t h = ProbeHash(key);
  for (size_t i = Slot(h); FTable[i].Value != kEmpty; i = (i + 1) & FMask)
    if (FTable[i].Value >= 0 && FTable[i].Hash == h && FEquals(FContext, FTable[i].Value, key)) return FTable[i].Value;
  return -1;
}

void TStringHash::Remove(std::u16string_view key, int32_t value) {
  if (FTable.empty()) return;
  const uint32_t h = ProbeHash(key);
  for (size_t i = Slot(h); FTable[i].Value != kEmpty; i = (i + 1) & FMask)
    if (FTable[i].Value == value && FTable[i].Hash == h) {
      FTable[i].Value = kRemoved;
      --FCount;
      return;
    }
}

void TStringHash::Clear() {
  FTable.clear();
  FTable.shrink_to_fit();
  FMask = 0;
  FCount = FUsed = 0;
}

// ---------------------------------------------------------------------------
// Item memory: items come from large blocks, and a freed item's bytes go to a
// free list of its size, so adding texts is no heap allocation per text.

class TWbDataSST::TItemPool {
public:
  static constexpr size_t kMaxSmall = 1024;

  uint8_t* Allocate(size_t size) {
    const size_t rounded = Round(size);
    if (rounded > kMaxSmall) {
      auto item = std::make_unique<uint8_t[]>(rounded);
      uint8_t* p = item.get();
      FLarge.emplace(p, std::move(item));
      return p;
    }
    void*& head = FFree[rounded / 8];
    if (head) {
      uint8_t* p = static_cast<uint8_t*>(head);
      std::memcpy(&head, p, sizeof(void*));
      return p;
    }
    if (FLeft < rounded) NewBlock();
    uint8_t* p = FNext;
    FNext += rounded;
    FLeft -= rounded;
    return p;
  }

  void Free(uint8_t* p, size_t size) {
    const size_t rounded = Round(size);
    if (rounded > kMaxSmall) {
      FLarge.erase(p);
      return;
    }
    void*& head = FFree[rounded / 8];
    std::memcpy(p, &head, sizeof(void*));
    head = p;
  }

  // Frees every block and every item too big for the blocks.
  void Reset() {
    FBlocks.clear();
    FLarge.clear();
    FNext = nullptr;
    FLeft = 0;
    FBlockSize = 64 * 1024;
    std::fill(std::begin(FFree), std::end(FFree), nullptr);
  }

private:
  static size_t Round(size_t size) { return std::max<size_t>((size + 7) & ~size_t(7), 8); }
  void NewBlock() {
    FBlocks.push_back(std::make_unique<uint8_t[]>(FBlockSize));
    FNext = FBlocks.back().get();
    FLeft = FBlockSize;
    if (FBlockSize < 4 * 1024 * 1024) FBlockSize *= 2;
  }
  std::vector<std::unique_ptr<uint8_t[]>> FBlocks;
  std::unordered_map<uint8_t*, std::unique_ptr<uint8_t[]>> FLarge;  // items past kMaxSmall, by address
  uint8_t* FNext = nullptr;
  size_t FLeft = 0;
  size_t FBlockSize = 64 * 1024;
  void* FFree[kMaxSmall / 8 + 1] = {};
};

// ---------------------------------------------------------------------------
// The spool: the texts past the items in memory, in SST's form (u16 count,
// option byte 0 or 1, the characters; a text of more than 65,535 units has
// the option bit kLongText and its count as a u32 after the option byte),
// appended to an unnamed temporary file
// through a buffer, with every 64th text's offset for reading one back. And
// the lookup of the recent spooled texts, in two generations of bounded size:
// when the newer one is full it becomes the older one, and the older one is
// dropped; a text found in the older one is entered into the newer one again,
// so that texts met often stay.

namespace {
constexpr size_t kSpoolBuffer = 1 << 20;
constexpr int kMarkEvery = 64;
constexpr size_t kHeadBytes = 3;
constexpr size_t kLongHeadBytes = 7;

size_t HeadBytes(size_t units) { return units > 0xFFFF ? kLongHeadBytes : kHeadBytes; }
size_t RecordBytes(size_t units, bool wide) { return HeadBytes(units) + units * (wide ? 2 : 1); }
// A record's head (at least kHeadBytes read): its size, and its units once
// the whole head is there.
size_t HeadBytesOf(const uint8_t* head) { return (head[2] & TWbDataSST::kLongText) ? kLongHeadBytes : kHeadBytes; }
size_t UnitsOf(const uint8_t* head) {
  return (head[2] & TWbDataSST::kLongText) ? ULittleEndian::Get32(head + 3) : ULittleEndian::Get16(head);
}
void AppendHead(std::string& out, size_t units, bool wide) {
  uint8_t head[kLongHeadBytes];
  const bool isLong = units > 0xFFFF;
  ULittleEndian::Put16(head, isLong ? 0 : static_cast<uint16_t>(units));
  head[2] = static_cast<uint8_t>((wide ? 1 : 0) | (isLong ? TWbDataSST::kLongText : 0));
  if (isLong) ULittleEndian::Put32(head + 3, static_cast<uint32_t>(units));
  out.append(reinterpret_cast<const char*>(head), HeadBytesOf(head));
}

// The item a record stands for, built in buffer (which keeps its size).
TXLSString* ItemOfRecord(std::vector<uint64_t>& buffer, const uint8_t* head, const uint8_t* chars) {
  const size_t units = UnitsOf(head);
  const uint8_t options = head[2];
  const size_t bytes = units * ((options & 1) ? 2 : 1);
  const size_t offset = TWbDataSST::CharOffset(options);
  buffer.resize((offset + bytes) / 8 + 1);
  auto* item = reinterpret_cast<TXLSString*>(buffer.data());
  item->RefCount = 0;
  item->Len = static_cast<uint16_t>(std::min<size_t>(units, 0xFFFF));
  item->Options = options;
  if (options & TWbDataSST::kLongText) ULittleEndian::Put32(reinterpret_cast<uint8_t*>(item) + 7, static_cast<uint32_t>(units));
  if (bytes > 0) std::memcpy(reinterpret_cast<uint8_t*>(item) + offset, chars, bytes);
  return item;
}
} // namespace

class TWbDataSST::TSpool {
public:
  TSpool(std::unique_ptr<TSpoolFile> file, int recentItems)
      : FFile(std::move(file)), FRecentItems(recentItems),
        FRecentBytes(static_cast<size_t>(std::min<int64_t>(int64_t{recentItems} * 32, UINT32_MAX / 2))) {
    size_t capacity = 16;
    while (capacity < static_cast<size_t>(recentItems) * 2) capacity <<= 1;
    for (TGeneration& g : FGenerations) g.Table.assign(capacity, TEntry{0, 0, -1});
  }

  int64_t Size() const { return FFile->Size() + static_cast<int64_t>(FBuffer.size()); }

  // Appends one text's record; Flush writes the buffer once it is full.
  void Append(const uint8_t* chars, size_t units, bool wide) {
    if (FCount % kMarkEvery == 0) FMarks.push_back(Size());
    AppendHead(FBuffer, units, wide);
    FBuffer.append(reinterpret_cast<const char*>(chars), units * (wide ? 2 : 1));
    ++FCount;
  }
  void FlushWhenFull() {
    if (FBuffer.size() >= kSpoolBuffer) Flush();
  }
  // A write that fails keeps the buffer: nothing spooled is lost or doubled.
  void Flush() {
    if (FBuffer.empty()) return;
    FFile->Append(FBuffer);
    FBuffer.clear();
  }

  // Bytes [offset, offset + count) of the spool, from the file or the buffer.
  void ReadBytes(int64_t offset, size_t count, uint8_t* out) const {
    const int64_t inFile = FFile->Size();
    if (offset < inFile) {
      const int64_t n = std::min<int64_t>(static_cast<int64_t>(count), inFile - offset);
      FFile->Read(offset, n, [&out](std::string_view piece) {
        std::memcpy(out, piece.data(), piece.size());
        out += piece.size();
      });
      offset += n;
      count -= static_cast<size_t>(n);
    }
    if (count == 0) return;
    const size_t at = static_cast<size_t>(offset - inFile);
    if (at + count > FBuffer.size()) throw Exception("SST: spooled text out of range");
    std::memcpy(out, FBuffer.data() + at, count);
  }

  // The spooled text k (from 0), read back into the table's buffer.
  const TXLSString* Item(int k) {
    int64_t at = FMarks[static_cast<size_t>(k / kMarkEvery)];
    uint8_t head[kLongHeadBytes];
    for (int skip = k % kMarkEvery;; --skip) {
      ReadBytes(at, kHeadBytes, head);
      const size_t headBytes = HeadBytesOf(head);
      if (headBytes > kHeadBytes) ReadBytes(at + static_cast<int64_t>(kHeadBytes), headBytes - kHeadBytes, head + kHeadBytes);
      const size_t bytes = UnitsOf(head) * ((head[2] & 1) ? 2 : 1);
      if (skip == 0) {
        FChars.resize(bytes);
        ReadBytes(at + static_cast<int64_t>(headBytes), bytes, FChars.data());
        return ItemOfRecord(FItem, head, FChars.data());
      }
      at += static_cast<int64_t>(headBytes + bytes);
    }
  }

  // The index of the recent text with these characters; -1 when none.
  int Find(uint32_t hash, const uint8_t* chars, size_t units, bool wide) {
    const size_t bytes = units * (wide ? 2 : 1);
    for (int g = 0; g < 2; ++g) {
      TGeneration& gen = FGenerations[(FNewer + g) & 1];
      if (gen.Count == 0) continue;
      const size_t mask = gen.Table.size() - 1;
      for (size_t i = Slot(hash, mask); gen.Table[i].Index >= 0; i = (i + 1) & mask) {
        const TEntry& e = gen.Table[i];
        if (e.Hash != hash) continue;
        const uint8_t* rec = reinterpret_cast<const uint8_t*>(gen.Bytes.data()) + e.Offset;
        if (UnitsOf(rec) != units || (rec[2] & 1) != (wide ? 1 : 0) ||
            std::memcmp(rec + HeadBytesOf(rec), chars, bytes) != 0)
          continue;
        const int index = e.Index;
        if (g == 1) {
          // Met again: into the newer generation, from a copy, since making
          // room there may drop the older one.
          FCopy.assign(reinterpret_cast<const char*>(chars), bytes);
          Remember(hash, reinterpret_cast<const uint8_t*>(FCopy.data()), units, wide, index);
        }
        return index;
      }
    }
    return -1;
  }

  void Remember(uint32_t hash, const uint8_t* chars, size_t units, bool wide, int index) {
    const size_t record = RecordBytes(units, wide);
    // A text bigger than an eighth of a generation would push the others
    // out: it is not kept (met again, it gets an entry more).
    if (record > FRecentBytes / 8) return;
    TGeneration* gen = &FGenerations[FNewer];
    if (gen->Count >= FRecentItems || (gen->Count > 0 && gen->Bytes.size() + record > FRecentBytes)) {
      FNewer ^= 1;
      gen = &FGenerations[FNewer];
      std::fill(gen->Table.begin(), gen->Table.end(), TEntry{0, 0, -1});
      gen->Bytes.clear();
      gen->Count = 0;
    }
    const size_t mask = gen->Table.size() - 1;
    size_t i = Slot(hash, mask);
    while (gen->Table[i].Index >= 0) i = (i + 1) & mask;
    gen->Table[i] = TEntry{hash, static_cast<uint32_t>(gen->Bytes.size()), index};
    AppendHead(gen->Bytes, units, wide);
    gen->Bytes.append(reinterpret_cast<const char*>(chars), units * (wide ? 2 : 1));
    ++gen->Count;
  }

private:
  struct TEntry {
    uint32_t Hash;
    uint32_t Offset;  // of the record in the generation's bytes
    int32_t Index;    // -1: empty
  };
  struct TGeneration {
    std::vector<TEntry> Table;  // at most half full
    std::string Bytes;          // the records
    int Count = 0;
  };
  static size_t Slot(uint32_t hash, size_t mask) {
    return static_cast<size_t>((static_cast<uint64_t>(hash) * 0x9E3779B97F4A7C15ull) >> 32) & mask;
  }

  std::unique_ptr<TSpoolFile> FFile;
  std::string FBuffer;           // the bytes after the file's
  std::vector<int64_t> FMarks;   // where text 64 k starts
  int FCount = 0;
  TGeneration FGenerations[2];
  int FNewer = 0;
  int FRecentItems;
  size_t FRecentBytes;
  std::string FCopy;
  std::vector<uint8_t> FChars;
  std::vector<uint64_t> FItem;
};

bool TWbDataSST::SpoolsNext() {
  if (FFreeCount > 0) return false;  // a freed slot in memory takes the text
  if (FSpool) return true;
  if (FSpoolUnavailable) return false;
  if (FCount < FMemoryLimit && FItemBytes < static_cast<size_t>(FMemoryLimit) * 64) return false;
  // Without a temporary folder the texts stay in memory, as they always did.
  try {
    FSpool = NewSpool();
  } catch (const std::exception&) {
    FSpoolUnavailable = true;
    return false;
  }
  return true;
}

std::unique_ptr<TWbDataSST::TSpool> TWbDataSST::NewSpool() const {
  std::error_code error;
  const std::filesystem::path dir = std::filesystem::temp_directory_path(error);
  if (error) throw Exception("no temporary folder");
  return std::make_unique<TSpool>(
      std::make_unique<TSpoolFile>(dir.string(), "strovix-strings-", "the temporary file of the shared strings"),
      FRecentLimit);
}

int TWbDataSST::AddSpooled(uint32_t hash, const uint8_t* chars, size_t units, bool wide) {
  const int found = FSpool->Find(hash, chars, units, wide);
  if (found >= 0) return found;
  if (Count() == INT_MAX) throw Exception("SST: too many strings");
  const int index = Count();
  FSpool->Append(chars, units, wide);
  ++FSpooledCount;
  FSpool->Remember(hash, chars, units, wide, index);
  FSpool->FlushWhenFull();
  return index;
}

const TXLSString* TWbDataSST::SpooledItem(int index) const { return FSpool->Item(index - FCount); }

int64_t TWbDataSST::SpooledBytes() const { return FSpool ? FSpool->Size() : 0; }

TWbDataSST::TItemCursor::TItemCursor(TWbDataSST& sst) : FSST(sst) {}

TWbDataSST::TItemCursor::~TItemCursor() = default;

void TWbDataSST::TItemCursor::Ensure(std::size_t bytes) {
  if (FPos + bytes <= FChunk.size()) return;
  const int64_t start = FChunkStart + static_cast<int64_t>(FPos);
  const int64_t left = FSST.FSpool->Size() - start;
  if (left < static_cast<int64_t>(bytes)) throw Exception("SST: spooled text out of range");
  FChunk.resize(static_cast<size_t>(std::min<int64_t>(left, static_cast<int64_t>(std::max(bytes, kSpoolBuffer)))));
  FSST.FSpool->ReadBytes(start, FChunk.size(), reinterpret_cast<uint8_t*>(FChunk.data()));
  FChunkStart = start;
  FPos = 0;
}

const TXLSString* TWbDataSST::TItemCursor::Next() {
  const int index = FIndex++;
  if (index < FSST.FCount) return FSST.FItems[static_cast<size_t>(index)];
  if (index >= FSST.Count()) RaiseIndex();
  Ensure(kHeadBytes);
  const uint8_t* head = reinterpret_cast<const uint8_t*>(FChunk.data()) + FPos;
  Ensure(HeadBytesOf(head));
  head = reinterpret_cast<const uint8_t*>(FChunk.data()) + FPos;
  const size_t record = RecordBytes(UnitsOf(head), head[2] & 1);
  Ensure(record);
  head = reinterpret_cast<const uint8_t*>(FChunk.data()) + FPos;
  FPos += record;
  return ItemOfRecord(FItem, head, head + HeadBytesOf(head));
}

// ---------------------------------------------------------------------------
// TWbDataSST

TWbDataSST::TWbDataSST(TWbDataStyleSheet* styleSheet)
    : FStyleSheet(styleSheet), FHash(std::make_unique<TStringHash>(65535, &TWbDataSST::KeyEquals, this)),
      FPool(std::make_unique<TItemPool>()), FMemoryLimit(MemoryItemsLimit), FRecentLimit(RecentItemsLimit) {}

void TWbDataSST::SetSpoolLimits(int memoryItems, int recentItems) {
  MemoryItemsLimit = std::max(memoryItems, 1);
  RecentItemsLimit = std::max(recentItems, 1);
}

TWbDataSST::~TWbDataSST() {
  FSpool.reset();
  // The style sheet may be gone already: fonts are not released here, they
  // go with their table.
  for (int i = 0; i < FCount; ++i)
    if (FItems[static_cast<size_t>(i)]) FreeItem(FItems[static_cast<size_t>(i)]);
}

size_t TWbDataSST::CharOffset(uint8_t options) {
  switch (options) {
    case 0: case 1: return 7;
    case 8: case 9: return 10;
    case 4: case 5: return 12;
    case 12: case 13: return 16;
    // A long text's u32 length after the header (and the run count).
    case kLongText: case kLongText | 1: return 11;
    case kLongText | 8: case kLongText | 9: return 14;
    default: throw Exception("SST: Unhandled string type.");
  }
}

size_t TWbDataSST::ItemLength(const TXLSString* item) {
  if (!(item->Options & kLongText)) return item->Len;
  return ULittleEndian::Get32(reinterpret_cast<const uint8_t*>(item) + ((item->Options & 8) ? 10 : 7));
}

void TWbDataSST::ItemUnits(const TXLSString* item, std::u16string& units) {
  const uint8_t* p = ItemTextPtr(item);
  const size_t len = ItemLength(item);
  units.resize(len);
  if (item->Options & 1) std::memcpy(units.data(), p, len * 2);
  else
    for (size_t k = 0; k < len; ++k) units[k] = p[k];
}

size_t TWbDataSST::ItemSize(const TXLSString* item) {
  const size_t chars = ItemLength(item) * ((item->Options & 1) ? 2 : 1);
  return CharOffset(item->Options) + chars + static_cast<size_t>(ItemRunCount(item)) * sizeof(TWbFontRun);
}

const uint8_t* TWbDataSST::ItemTextPtr(const TXLSString* item) {
  return reinterpret_cast<const uint8_t*>(item) + CharOffset(item->Options);
}

int TWbDataSST::ItemRunCount(const TXLSString* item) {
  if (!(item->Options & 8)) return 0;
  uint16_t n;
  std::memcpy(&n, reinterpret_cast<const uint8_t*>(item) + 8, 2);
  return n;
}

const uint8_t* TWbDataSST::ItemRunsPtr(const TXLSString* item) {
  if (ItemRunCount(item) == 0) return nullptr;
  return ItemTextPtr(item) + ItemLength(item) * ((item->Options & 1) ? 2 : 1);
}

TWbFontRun TWbDataSST::ItemRun(const TXLSString* item, int index) {
  if (index < 0 || index >= ItemRunCount(item)) RaiseIndex();
  TWbFontRun run;
  std::memcpy(&run, ItemRunsPtr(item) + static_cast<size_t>(index) * sizeof(TWbFontRun), sizeof run);
  return run;
}

std::string TWbDataSST::ItemText(const TXLSString* item) {
  const uint8_t* p = ItemTextPtr(item);
  std::string out;
  const size_t len = ItemLength(item);
  if (item->Options & 1) {
    std::u16string units(len, u'\0');
    std::memcpy(units.data(), p, len * 2);
    return UUnicode::Utf16ToUtf8(units);
  }
  out.reserve(len);
  for (size_t i = 0; i < len; ++i) {
    const uint8_t b = p[i];
    if (b < 0x80) out.push_back(static_cast<char>(b));
    else UUnicode::AppendUtf8(out, b);
  }
  return out;
}

bool TWbDataSST::KeyEquals(const void* context, int32_t value, std::u16string_view key) {
  const auto* self = static_cast<const TWbDataSST*>(context);
  if (value < 0 || value >= self->FCount) return false;
  const TXLSString* item = self->FItems[static_cast<size_t>(value)];
  if (!item || ItemLength(item) != key.size()) return false;
  const uint8_t* p = ItemTextPtr(item);
  if (item->Options & 1) return std::memcmp(p, key.data(), key.size() * 2) == 0;
  for (size_t i = 0; i < key.size(); ++i)
    if (key[i] != p[i]) return false;
  return true;
}

bool TWbDataSST::NeedsWideChars(std::string_view text) { return !XLSUtils::Is8BitString(text); }

size_t TWbDataSST::CharacterCount(std::u16string_view units) const {
  if (FBIFFMode || units.size() <= static_cast<size_t>(MaxLength)) return units.size();
  // Every "_xHHHH_" stands for one character.
  auto isHex = [](char16_t u) { return (u >= u'0' && u <= u'9') || (u >= u'A' && u <= u'F') || (u >= u'a' && u <= u'f'); };
  size_t count = 0;
  for (size_t i = 0; i < units.size(); ++count) {
    if (units[i] == u'_' && i + 6 < units.size() && units[i + 1] == u'x' && units[i + 6] == u'_' &&
        isHex(units[i + 2]) && isHex(units[i + 3]) && isHex(units[i + 4]) && isHex(units[i + 5]))
      i += 7;
    else
      ++i;
  }
  return count;
}

TXLSString* TWbDataSST::MakeItem(std::u16string_view units, bool wide, bool rich, int runCount) {
  // The bound is the text's: in XLSX mode an item holds its escaped form,
  // which may be up to seven times as long.
  if (const size_t chars = CharacterCount(units); chars > static_cast<size_t>(MaxLength)) RaiseTooLong(chars);
  if (units.size() > UINT32_MAX / 2) RaiseTooLong(units.size());
  const bool isLong = units.size() > 0xFFFF;
  const uint8_t options = static_cast<uint8_t>((wide ? 1 : 0) | (rich ? 8 : 0) | (isLong ? kLongText : 0));
  const size_t size = CharOffset(options) + units.size() * (wide ? 2 : 1) +
                      static_cast<size_t>(runCount) * sizeof(TWbFontRun);
  auto* item = reinterpret_cast<TXLSString*>(FPool->Allocate(size));
  FItemBytes += size;
  item->RefCount = 0;
  item->Len = static_cast<uint16_t>(std::min<size_t>(units.size(), 0xFFFF));
  item->Options = options;
  uint8_t* raw = reinterpret_cast<uint8_t*>(item);
  if (rich) {
    raw[7] = 0;
    const uint16_t n = static_cast<uint16_t>(runCount);
    std::memcpy(raw + 8, &n, 2);
  }
  if (isLong) ULittleEndian::Put32(raw + (rich ? 10 : 7), static_cast<uint32_t>(units.size()));
  uint8_t* p = raw + CharOffset(options);
  if (wide) {
    std::memcpy(p, units.data(), units.size() * 2);
  } else {
    for (size_t i = 0; i < units.size(); ++i) p[i] = static_cast<uint8_t>(units[i]);
  }
  return item;
}

void TWbDataSST::FreeItem(TXLSString* item) {
  const size_t size = ItemSize(item);
  FItemBytes -= std::min(FItemBytes, size);
  FPool->Free(reinterpret_cast<uint8_t*>(item), size);
}

TXLSString* TWbDataSST::MakeCompressedItem(std::string_view text) {
  UUnicode::Utf8ToUtf16(text, FKey);
  for (char16_t u : FKey)
    if (u > 0xFF) throw Exception("SST: text needs 16-bit characters");
  return MakeItem(FKey, false, false, 0);
}

TXLSString* TWbDataSST::MakeUncompressedItem(std::string_view text) {
  UUnicode::Utf8ToUtf16(text, FKey);
  return MakeItem(FKey, true, false, 0);
}

void TWbDataSST::Grow() {
  // Geometric: a table of millions of texts must not copy its slots thousands of times.
  const size_t cap = FItems.size();
  FItems.resize(cap + std::max<size_t>(255, cap / 2), nullptr);
}

int TWbDataSST::AppendItem(TXLSString* item) {
  // Only a table being read appends, and reading starts from a cleared one.
  if (FSpool) {
    FreeItem(item);
    throw Exception("SST: items can not be appended behind spooled texts");
  }
  if (FCount == Capacity()) Grow();
  FItems[static_cast<size_t>(FCount)] = item;
  // Appending bypasses the lookup: it is rebuilt before the next AddString.
  FHashBuilt = false;
  return FCount++;
}

int TWbDataSST::FindPlainText(std::string_view text, uint32_t& hash) const {
  const size_t n = text.size();
  const char* bytes = text.data();
  // Same hash as TStringHash::ProbeHash over the units, which here are the bytes.
  uint64_t h = ProbeSeed(n);
  uint64_t unusual = 0;
  uint64_t word;
  if (n < 8) {
    word = 0;
    if (n >= 4) {
      uint32_t lo, hi;
      std::memcpy(&lo, bytes, 4);
      std::memcpy(&hi, bytes + n - 4, 4);
      word = lo | (static_cast<uint64_t>(hi) << (8 * (n - 4)));
    } else {
      for (size_t k = 0; k < n; ++k) word |= static_cast<uint64_t>(static_cast<unsigned char>(bytes[k])) << (8 * k);
    }
    // Padding with "A" keeps the missing bytes from looking like controls.
    unusual = UnusualBytes(n == 0 ? 0x4141414141414141ull : word | (0x4141414141414141ull << (8 * n)));
    h = ProbeStep(h, word);
  } else {
    for (size_t i = 0; i + 8 < n; i += 8) {
      std::memcpy(&word, bytes + i, 8);
      unusual |= UnusualBytes(word);
      h = ProbeStep(h, word);
    }
    std::memcpy(&word, bytes + n - 8, 8);
    unusual |= UnusualBytes(word);
    h = ProbeStep(h, word);
  }
  if (unusual)
    for (const char ch : text) {
      const auto c = static_cast<unsigned char>(ch);
      if (c >= 0x80 || (!FBIFFMode && (c == '_' || IsXmlControl(c)))) return -2;
    }
  hash = ProbeFinish(h);
  return FHash->FindValue(hash, [&](int32_t value) {
    if (value >= FCount) return false;
    const TXLSString* item = FItems[static_cast<size_t>(value)];
    if (!item || ItemLength(item) != n) return false;
    if (item->Options == 0) return SameBytes(reinterpret_cast<const uint8_t*>(item) + offsetof(TXLSString, Data), bytes, n);
    const uint8_t* p = ItemTextPtr(item);
    if (!(item->Options & 1)) return std::memcmp(p, bytes, n) == 0;
    for (size_t i = 0; i < n; ++i)
      if (static_cast<unsigned char>(bytes[i]) != ULittleEndian::Get16(p + 2 * i)) return false;
    return true;
  });
}

int TWbDataSST::AddString(std::string_view text) {
  if (!FHashBuilt) BuildHash();
  // Plain ASCII texts, most database values, are found without converting
  // them: no escape applies to them and their units are their bytes.
  uint32_t hash;
  const int plain = FindPlainText(text, hash);
  if (plain >= 0) return plain;
  if (plain == -1 && SpoolsNext()) {
    if (text.size() > static_cast<size_t>(MaxLength)) RaiseTooLong(text.size());
    return AddSpooled(hash, reinterpret_cast<const uint8_t*>(text.data()), text.size(), false);
  }
  UUnicode::Utf8ToUtf16(text, FKey);
  std::u16string_view key = FKey;
  if (!FBIFFMode && EscapeUnits(FKey, FEscaped, true)) key = FEscaped;
  const int32_t found = FHash->ValueOf(key);
  if (found >= 0) return found;
  // Bounded by its characters, not by its escaped form.
  if (FKey.size() > static_cast<size_t>(MaxLength)) RaiseTooLong(FKey.size());
  bool wide = false;
  for (char16_t u : key)
    if (u > 0xFF) {
      wide = true;
      break;
    }
  if (SpoolsNext()) {
    if (wide) return AddSpooled(TStringHash::ProbeHash(key), reinterpret_cast<const uint8_t*>(key.data()), key.size(), true);
    FNarrow.resize(key.size());
    for (size_t i = 0; i < key.size(); ++i) FNarrow[i] = static_cast<char>(key[i]);
    return AddSpooled(TStringHash::ProbeHash(key), reinterpret_cast<const uint8_t*>(FNarrow.data()), key.size(), false);
  }
  if (FCount == Capacity()) Grow();
  TXLSString* item = MakeItem(key, wide, false, 0);
  int slot = FCount;
  if (FFreeCount > 0) {
    --FFreeCount;
    for (int i = FFreeHint; i < FCount; ++i)
      if (!FItems[static_cast<size_t>(i)]) {
        slot = i;
        break;
      }
    FFreeHint = slot + 1;
  }
  FHash->Add(key, slot);
  FItems[static_cast<size_t>(slot)] = item;
  if (slot == FCount) ++FCount;
  return slot;
}

TXLSString* TWbDataSST::AddRefOther(int index) const {
  if (index >= FCount && index < Count()) return nullptr;
  if (index < 0 || index >= FCount) RaiseIndex();
  throw Exception("SST String is Nil");
}

void TWbDataSST::Release(int index) {
  if (index >= FCount && index < Count()) return;  // spooled: stays until the table is cleared
  if (index < 0 || index >= FCount) RaiseIndex();
  TXLSString* item = FItems[static_cast<size_t>(index)];
  if (!item) return;
  if (--item->RefCount >= 1) return;
  const int runs = ItemRunCount(item);
  if (runs > 0) {
    if (FStyleSheet) FStyleSheet->XFEditor().ReleaseSSTRunFonts(ItemRunsPtr(item), runs);
  } else if (FHashBuilt) {
    ItemUnits(item, FKey);
    FHash->Remove(FKey, index);
  }
  FreeItem(item);
  FItems[static_cast<size_t>(index)] = nullptr;
  // The spooled texts' indexes follow the slots in memory, which stay put.
  if (index == FCount - 1 && !FSpool) {
    --FCount;
  } else {
    ++FFreeCount;
    FFreeHint = std::min(FFreeHint, index);
  }
}

int TWbDataSST::AppendString(std::string_view text) {
  UUnicode::Utf8ToUtf16(text, FKey);
  bool wide = false;
  for (char16_t u : FKey)
    if (u > 0xFF) wide = true;
  return AppendItem(MakeItem(FKey, wide, false, 0));
}

int TWbDataSST::AppendRichString(std::string_view text, const TWbFontRun* runs, int runCount) {
  if (runCount < 0 || runCount > 0xFFFF) throw Exception("SST: too many font runs");
  UUnicode::Utf8ToUtf16(text, FKey);
  bool wide = false;
  for (char16_t u : FKey)
    if (u > 0xFF) wide = true;
  TXLSString* item = MakeItem(FKey, wide, true, runCount);
  if (runCount == 0) return AppendItem(item);
  std::memcpy(const_cast<uint8_t*>(ItemRunsPtr(item)), runs, static_cast<size_t>(runCount) * sizeof(TWbFontRun));
  return AppendItem(item);
}

int TWbDataSST::AppendCompressed(int count, const uint8_t* bytes) {
  if (count < 0) RaiseIndex();
  FKey.assign(static_cast<size_t>(count), u'\0');
  for (int i = 0; i < count; ++i) FKey[static_cast<size_t>(i)] = bytes[i];
  return AppendItem(MakeItem(FKey, false, false, 0));
}

int TWbDataSST::AppendUncompressed(int count, const char16_t* units) {
  if (count < 0) RaiseIndex();
  FKey.assign(units, static_cast<size_t>(count));
  return AppendItem(MakeItem(FKey, true, false, 0));
}

void TWbDataSST::BuildHash() {
  FHash->Clear();
  std::u16string key;
  for (int i = 0; i < FCount; ++i) {
    const TXLSString* item = FItems[static_cast<size_t>(i)];
    if (!item || ItemRunCount(item) > 0 || (item->Options & 8)) continue;
    ItemUnits(item, key);
    // Later items re-point the text: it maps to the highest index holding it.
    FHash->Add(key, i);
  }
  FHashBuilt = true;
}

void TWbDataSST::Clear() {
  if (FStyleSheet) FStyleSheet->XFEditor().DeferRunFontDeletes();
  for (int i = 0; i < FCount; ++i) {
    TXLSString* item = FItems[static_cast<size_t>(i)];
    if (!item) continue;
    const int runs = ItemRunCount(item);
    if (runs > 0 && FStyleSheet) FStyleSheet->XFEditor().ReleaseSSTRunFonts(ItemRunsPtr(item), runs);
    FreeItem(item);
  }
  if (FStyleSheet) FStyleSheet->XFEditor().DeleteFreedRunFonts();
  FItems.clear();
  FItems.shrink_to_fit();
  FCount = FFreeCount = FFreeHint = 0;
  FItemBytes = 0;
  FSpool.reset();
  FSpooledCount = 0;
  FSpoolUnavailable = false;
  FPool->Reset();
  FHash->Clear();
  FHashBuilt = false;
}

TXLSString* TWbDataSST::GetItems(int index) const {
  if (index >= FCount && index < Count()) return const_cast<TXLSString*>(SpooledItem(index));
  if (index < 0 || index >= FCount) RaiseIndex();
  return FItems[static_cast<size_t>(index)];
}

std::string TWbDataSST::GetItemText(int index) const {
  const TXLSString* item = GetItems(index);
  // A freed slot reads as an empty text, as the writers write it.
  return item ? ItemText(item) : std::string();
}

void TWbDataSST::EscapeUnderscoreX(std::string& text, bool controls) {
  // Most texts hold nothing to escape: no "_", no control, no U+FFFE/U+FFFF (EF BF BE/BF).
  bool needed = false;
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '_' || (controls && (c < 0x20 || c == 0xEF))) {
      needed = true;
      break;
    }
  }
  if (!needed) return;
  std::u16string units = UUnicode::Utf8ToUtf16(text), out;
  if (EscapeUnits(units, out, controls)) text = UUnicode::Utf16ToUtf8(out);
}

void TWbDataSST::EscapeUnwritable(std::string& text) {
  if (!TXbWriteXML::IsWritableText(text)) EscapeUnderscoreX(text, true);
}

void TWbDataSST::UnescapeUnderscoreX(std::string& text) {
  if (text.find("_x") == std::string::npos) return;
  std::u16string out;
  if (UnescapeUnits(UUnicode::Utf8ToUtf16(text), out)) text = UUnicode::Utf16ToUtf8(out);
}

void TWbDataSST::SetBIFFMode(bool value) {
  if (value == FBIFFMode) return;
  FBIFFMode = value;
  // A workbook read from one format and saved in the other: its texts take
  // the form the new one stores.
  if (Count() > 0) ConvertItems(!value);
}

void TWbDataSST::ConvertItems(bool toXlsx) {
  std::u16string units, out;
  std::vector<uint32_t> starts;
  std::vector<TWbFontRun> runs;
  auto convert = [&] { return toXlsx ? EscapeUnits(units, out, true, &starts) : UnescapeUnits(units, out, &starts); };
  auto isWide = [&out] { return std::any_of(out.begin(), out.end(), [](char16_t u) { return u > 0xFF; }); };
  for (int i = 0; i < FCount; ++i) {
    TXLSString* item = FItems[static_cast<size_t>(i)];
    if (!item) continue;
    ItemUnits(item, units);
    if (!convert()) continue;
    const int runCount = ItemRunCount(item);
    runs.resize(static_cast<size_t>(runCount));
    if (runCount > 0) std::memcpy(runs.data(), ItemRunsPtr(item), runs.size() * sizeof(TWbFontRun));
    for (TWbFontRun& run : runs)
      run.Index = static_cast<int32_t>(starts[static_cast<size_t>(std::clamp<int64_t>(run.Index, 0, static_cast<int64_t>(units.size())))]);
    TXLSString* made = MakeItem(out, isWide(), (item->Options & 8) != 0, runCount);
    if (runCount > 0) std::memcpy(const_cast<uint8_t*>(ItemRunsPtr(made)), runs.data(), runs.size() * sizeof(TWbFontRun));
    made->RefCount = item->RefCount;
    FreeItem(item);
    FItems[static_cast<size_t>(i)] = made;
  }
  FHash->Clear();
  FHashBuilt = false;
  if (!FSpool || FSpooledCount == 0) return;
  // The spooled texts are written anew in their new form, in index order.
  std::unique_ptr<TSpool> fresh = NewSpool();
  {
    TItemCursor cursor(*this);
    for (int i = 0; i < Count(); ++i) {
      const TXLSString* item = cursor.Next();
      if (i < FCount) continue;
      ItemUnits(item, units);
      const std::u16string& text = convert() ? out : units;
      const bool wide = std::any_of(text.begin(), text.end(), [](char16_t u) { return u > 0xFF; });
      if (wide) {
        fresh->Append(reinterpret_cast<const uint8_t*>(text.data()), text.size(), true);
      } else {
        FNarrow.resize(text.size());
        for (size_t k = 0; k < text.size(); ++k) FNarrow[k] = static_cast<char>(text[k]);
        fresh->Append(reinterpret_cast<const uint8_t*>(FNarrow.data()), text.size(), false);
      }
      fresh->FlushWhenFull();
    }
  }
  FSpool = std::move(fresh);
}
