#include "CompoundFile.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <memory>
#include <utility>

#include "UFileIO.h"
#include "ULittleEndian.h"
#include "UUnicode.h"

namespace {

constexpr uint32_t kMaxRegSect = 0xFFFFFFFA;
constexpr uint32_t kDifSect = 0xFFFFFFFC;
constexpr uint32_t kFatSect = 0xFFFFFFFD;
constexpr uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr uint32_t kFreeSect = 0xFFFFFFFF;
constexpr uint32_t kNoStream = 0xFFFFFFFF;

constexpr uint32_t kHeaderSize = 512;
constexpr uint32_t kHeaderDifatCount = 109;
constexpr uint32_t kMiniSectorSize = 64;
constexpr uint32_t kMiniStreamCutoff = 4096;
constexpr uint32_t kEntrySize = 128;
constexpr uint32_t kMaxNameUnits = 31;
// Deeper nesting than any real document has; the bound keeps the tree's
// recursive copy and release within a small stack whatever a file claims.
constexpr int kMaxStorageDepth = 128;

constexpr unsigned char kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

using ULittleEndian::Get16;
using ULittleEndian::Get32;
using ULittleEndian::Get64;
using ULittleEndian::Put16;
using ULittleEndian::Put32;
using ULittleEndian::Put64;

[[noreturn]] void Corrupt(const std::string& what) { throw ECompoundFileError("Compound file is corrupt: " + what); }

std::string Quoted(const std::string& name) { return "\"" + name + "\""; }

} // namespace

// Reads one file into a tree, checking every sector reference on the way.
class TCfbReader {
public:
  explicit TCfbReader(std::string_view bytes)
      : FBytes(reinterpret_cast<const unsigned char*>(bytes.data())), FSize(bytes.size()) {}

  std::unique_ptr<TCfbEntry> Read(int& majorVersion) {
    ReadHeader();
    majorVersion = FMajor;
    ReadFat();
    ReadDirectory();
    ReadMiniFat();
    return BuildTree();
  }

private:
  struct TRawEntry {
    std::string Name;
    uint8_t Type = 0;
    uint32_t Left = kNoStream, Right = kNoStream, Child = kNoStream;
    std::array<uint8_t, 16> Clsid{};
    uint32_t StateBits = 0;
    uint64_t Created = 0, Modified = 0;
    uint32_t Start = kEndOfChain;
    uint64_t Size = 0;
  };

  void ReadHeader() {
    if (FSize < 8 || std::memcmp(FBytes, kSignature, 8) != 0) throw ECompoundFileError("The file is not a compound file");
    if (FSize < kHeaderSize) Corrupt("the file is shorter than its header");
    const unsigned char* h = FBytes;
    FMajor = Get16(h + 26);
    if (Get16(h + 28) != 0xFFFE) Corrupt("the byte order mark is wrong");
    const uint16_t shift = Get16(h + 30);
    if (FMajor == 3 && shift == 9) FSectorSize = 512;
    else if (FMajor == 4 && shift == 12) FSectorSize = 4096;
    else
      throw ECompoundFileError("Compound file version " + std::to_string(FMajor) + " with sector shift " +
                               std::to_string(shift) + " is not supported");
    if (Get16(h + 32) != 6) Corrupt("the mini sector size is not 64 bytes");
    if (Get32(h + 56) != kMiniStreamCutoff) Corrupt("the mini stream cutoff is not 4096 bytes");
    FFatSectorCount = Get32(h + 44);
    FFirstDirSector = Get32(h + 48);
    FFirstMiniFatSector = Get32(h + 60);
    FMiniFatSectorCount = Get32(h + 64);
    FFirstDifatSector = Get32(h + 68);
    FDifatSectorCount = Get32(h + 72);
    // Sectors follow the header sector (a whole 4096-byte sector in version 4);
    // a last sector cut short is read as if padded with zeros.
    FSectorCount = FSize <= FSectorSize ? 0 : static_cast<uint32_t>((FSize - FSectorSize + FSectorSize - 1) / FSectorSize);
    FUsed.assign(FSectorCount, 0);
  }

  // Copies one sector into out (zero-filled past the end of the file).
  void CopySector(uint32_t sector, unsigned char* out, std::size_t count) const {
    const uint64_t at = static_cast<uint64_t>(sector + 1) * FSectorSize;
    const std::size_t have = at >= FSize ? 0 : static_cast<std::size_t>(std::min<uint64_t>(count, FSize - at));
    if (have) std::memcpy(out, FBytes + at, have);
    if (have < count) std::memset(out + have, 0, count - have);
  }

  // Claims a sector for one structure; a sector claimed twice means a loop or
  // two structures sharing space.
  void Claim(uint32_t sector, const std::string& what) {
    if (sector > kMaxRegSect) Corrupt("the " + what + " refers to a reserved sector number");
    if (sector >= FSectorCount) Corrupt("the " + what + " refers to sector " + std::to_string(sector) +
                                        " past the end of the file (truncated file?)");
    if (FUsed[sector]) Corrupt("the " + what + " runs into sector " + std::to_string(sector) +
                               " a second time (a loop or a shared sector)");
    FUsed[sector] = 1;
  }

  void ReadFat() {
    if (FFatSectorCount > FSectorCount) Corrupt("the header claims more FAT sectors than the file holds");
    std::vector<uint32_t> fatSectors;
    fatSectors.reserve(FFatSectorCount);
    for (uint32_t i = 0; i < kHeaderDifatCount && fatSectors.size() < FFatSectorCount; ++i)
      fatSectors.push_back(Get32(FBytes + 76 + 4 * i));
    const uint32_t perSector = FSectorSize / 4 - 1;
    std::vector<unsigned char> buf(FSectorSize);
    uint32_t difat = FFirstDifatSector;
    for (uint32_t n = 0; fatSectors.size() < FFatSectorCount; ++n) {
      if (difat == kEndOfChain || difat == kFreeSect || n >= FDifatSectorCount)
        Corrupt("the DIFAT ends before all " + std::to_string(FFatSectorCount) + " FAT sectors are listed");
      Claim(difat, "DIFAT chain");
      CopySector(difat, buf.data(), FSectorSize);
      for (uint32_t i = 0; i < perSector && fatSectors.size() < FFatSectorCount; ++i)
        fatSectors.push_back(Get32(buf.data() + 4 * i));
      difat = Get32(buf.data() + 4 * perSector);
    }
    FFat.resize(static_cast<std::size_t>(FFatSectorCount) * (FSectorSize / 4));
    for (std::size_t i = 0; i < fatSectors.size(); ++i) {
      Claim(fatSectors[i], "FAT sector list");
      CopySector(fatSectors[i], buf.data(), FSectorSize);
      for (uint32_t j = 0; j < FSectorSize / 4; ++j) FFat[i * (FSectorSize / 4) + j] = Get32(buf.data() + 4 * j);
    }
  }

  // The sectors of a chain in order; every sector is checked and claimed.
  std::vector<uint32_t> Chain(uint32_t start, const std::string& what) {
    std::vector<uint32_t> chain;
    for (uint32_t s = start; s != kEndOfChain;) {
      if (s == kFreeSect) Corrupt("the " + what + " runs into a free sector");
      Claim(s, what);
      if (s >= FFat.size()) Corrupt("the " + what + " refers to sector " + std::to_string(s) + " that the FAT does not cover");
      chain.push_back(s);
      s = FFat[s];
    }
    return chain;
  }

  // A run of sectors that follow each other in the file is one copy; large
  // streams are mostly such runs.
  std::string ReadChainBytes(const std::vector<uint32_t>& chain, uint64_t size) {
    std::string out;
    out.reserve(static_cast<std::size_t>(size));
    const std::size_t sectors = static_cast<std::size_t>((size + FSectorSize - 1) / FSectorSize);
    for (std::size_t i = 0; i < sectors;) {
      std::size_t j = i + 1;
      while (j < sectors && chain[j] == chain[j - 1] + 1) ++j;
      const uint64_t at = static_cast<uint64_t>(chain[i] + 1) * FSectorSize;
      const std::size_t count = static_cast<std::size_t>(std::min<uint64_t>((j - i) * FSectorSize, size - out.size()));
      const std::size_t have = at >= FSize ? 0 : static_cast<std::size_t>(std::min<uint64_t>(count, FSize - at));
      if (have) out.append(reinterpret_cast<const char*>(FBytes + at), have);
      if (have < count) out.append(count - have, '\0');
      i = j;
    }
    return out;
  }

  void ReadDirectory() {
    const std::vector<uint32_t> chain = Chain(FFirstDirSector, "directory chain");
    if (chain.empty()) Corrupt("the directory is empty");
    const std::string dir = ReadChainBytes(chain, static_cast<uint64_t>(chain.size()) * FSectorSize);
    const std::size_t count = dir.size() / kEntrySize;
    FEntries.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
      const unsigned char* p = reinterpret_cast<const unsigned char*>(dir.data()) + i * kEntrySize;
      TRawEntry& e = FEntries[i];
      e.Type = p[66];
      if (e.Type == 0) continue;
      const uint16_t nameBytes = Get16(p + 64);
      if (nameBytes > 64 || nameBytes % 2 != 0) Corrupt("directory entry " + std::to_string(i) + " has a bad name length");
      std::size_t units = nameBytes ? nameBytes / 2 - 1 : 0;
      for (std::size_t u = 0; u < units; ++u)
        if (Get16(p + 2 * u) == 0) units = u;
      e.Name = UUnicode::Utf16LEBytesToUtf8(std::string_view(reinterpret_cast<const char*>(p), units * 2));
      e.Left = Get32(p + 68);
      e.Right = Get32(p + 72);
      e.Child = Get32(p + 76);
      std::memcpy(e.Clsid.data(), p + 80, 16);
      e.StateBits = Get32(p + 96);
      e.Created = Get64(p + 100);
      e.Modified = Get64(p + 108);
      e.Start = Get32(p + 116);
      // Version 3 files may leave garbage in the high half of the size.
      e.Size = FMajor == 3 ? Get32(p + 120) : Get64(p + 120);
    }
    if (FEntries[0].Type != 5) Corrupt("the first directory entry is not the root storage");
  }

  void ReadMiniFat() {
    const TRawEntry& root = FEntries[0];
    if (root.Size > 0) {
      const uint64_t needed = (root.Size + FSectorSize - 1) / FSectorSize;
      if (needed > FSectorCount) Corrupt("the mini stream is larger than the file");
      const std::vector<uint32_t> chain = Chain(root.Start, "mini stream chain");
      if (chain.size() < needed) Corrupt("the mini stream chain is shorter than the mini stream");
      FMiniStream = ReadChainBytes(chain, root.Size);
    }
    if (FFirstMiniFatSector != kEndOfChain && FFirstMiniFatSector != kFreeSect) {
      const std::vector<uint32_t> chain = Chain(FFirstMiniFatSector, "mini FAT chain");
      const std::string bytes = ReadChainBytes(chain, static_cast<uint64_t>(chain.size()) * FSectorSize);
      FMiniFat.resize(bytes.size() / 4);
      for (std::size_t i = 0; i < FMiniFat.size(); ++i)
        FMiniFat[i] = Get32(reinterpret_cast<const unsigned char*>(bytes.data()) + 4 * i);
    }
    FMiniUsed.assign(FMiniStream.size() / kMiniSectorSize + (FMiniStream.size() % kMiniSectorSize ? 1 : 0), 0);
  }

  std::string ReadStream(const TRawEntry& e) {
    if (e.Size == 0) return {};
    const std::string what = "chain of stream " + Quoted(e.Name);
    if (e.Size < kMiniStreamCutoff) {
      const uint64_t needed = (e.Size + kMiniSectorSize - 1) / kMiniSectorSize;
      std::string out;
      out.reserve(static_cast<std::size_t>(e.Size));
      uint32_t s = e.Start;
      for (uint64_t i = 0; i < needed; ++i) {
        if (s == kEndOfChain) Corrupt("the " + what + " is shorter than the stream");
        if (s >= FMiniUsed.size() || s >= FMiniFat.size())
          Corrupt("the " + what + " refers to mini sector " + std::to_string(s) + " past the end of the mini stream");
        if (FMiniUsed[s]) Corrupt("the " + what + " runs into mini sector " + std::to_string(s) +
                                  " a second time (a loop or a shared sector)");
        FMiniUsed[s] = 1;
        const std::size_t at = static_cast<std::size_t>(s) * kMiniSectorSize;
        const std::size_t count = static_cast<std::size_t>(std::min<uint64_t>(kMiniSectorSize, e.Size - out.size()));
        if (at + count > FMiniStream.size()) Corrupt("the " + what + " reaches past the end of the mini stream");
        out.append(FMiniStream, at, count);
        s = FMiniFat[s];
      }
      return out;
    }
    const uint64_t needed = (e.Size + FSectorSize - 1) / FSectorSize;
    if (needed > FSectorCount) Corrupt("stream " + Quoted(e.Name) + " is larger than the file");
    const std::vector<uint32_t> chain = Chain(e.Start, what);
    if (chain.size() < needed) Corrupt("the " + what + " is shorter than the stream");
    return ReadChainBytes(chain, e.Size);
  }

  std::unique_ptr<TCfbEntry> MakeEntry(const TRawEntry& e, TCfbEntryType type) {
    auto entry = std::make_unique<TCfbEntry>(e.Name, type);
    entry->Clsid = e.Clsid;
    entry->StateBits = e.StateBits;
    entry->CreationTime = e.Created;
    entry->ModifiedTime = e.Modified;
    return entry;
  }

  // Walks every storage's sibling tree in order without recursion; each
  // directory entry may be reached once.
  std::unique_ptr<TCfbEntry> BuildTree() {
    std::vector<uint8_t> seen(FEntries.size(), 0);
    seen[0] = 1;
    auto root = MakeEntry(FEntries[0], TCfbEntryType::Root);
    struct TWork {
      TCfbEntry* Storage;
      uint32_t Child;
      int Depth;
    };
    std::vector<TWork> storages{{root.get(), FEntries[0].Child, 0}};
    while (!storages.empty()) {
      const TWork work = storages.back();
      storages.pop_back();
      std::vector<uint32_t> path;
      uint32_t id = work.Child;
      while (id != kNoStream || !path.empty()) {
        while (id != kNoStream) {
          if (id >= FEntries.size()) Corrupt("a directory link points past the last entry");
          if (seen[id]) Corrupt("directory entry " + std::to_string(id) + " is linked twice (a loop in the directory)");
          const uint8_t type = FEntries[id].Type;
          if (type != 1 && type != 2) Corrupt("directory entry " + std::to_string(id) + " is linked but is no storage or stream");
          seen[id] = 1;
          path.push_back(id);
          id = FEntries[id].Left;
        }
        const uint32_t current = path.back();
        path.pop_back();
        const TRawEntry& e = FEntries[current];
        if (e.Type == 2) {
          auto entry = MakeEntry(e, TCfbEntryType::Stream);
          entry->Data = ReadStream(e);
          work.Storage->FChildren.push_back(std::move(entry));
        } else {
          if (work.Depth + 1 > kMaxStorageDepth) Corrupt("storages are nested too deeply");
          auto entry = MakeEntry(e, TCfbEntryType::Storage);
          storages.push_back({entry.get(), e.Child, work.Depth + 1});
          work.Storage->FChildren.push_back(std::move(entry));
        }
        id = e.Right;
      }
    }
    return root;
  }

  const unsigned char* FBytes;
  std::size_t FSize;
  int FMajor = 3;
  uint32_t FSectorSize = 512;
  uint32_t FSectorCount = 0;
  uint32_t FFatSectorCount = 0, FFirstDirSector = 0, FFirstMiniFatSector = 0, FMiniFatSectorCount = 0;
  uint32_t FFirstDifatSector = 0, FDifatSectorCount = 0;
  std::vector<uint8_t> FUsed, FMiniUsed;
  std::vector<uint32_t> FFat, FMiniFat;
  std::vector<TRawEntry> FEntries;
  std::string FMiniStream;
};

namespace {

// Lays a tree out as a version 3 file.
class TCfbWriter {
public:
  // lead, when given, is a stream of the tree whose leadSize bytes are not
  // in its Data but come first in the file, right after the header sector.
  explicit TCfbWriter(const TCfbEntry& root, const TCfbEntry* lead = nullptr, uint64_t leadSize = 0)
      : FLead(lead), FLeadSize(leadSize) {
    Flatten(root);
  }

  bool Holds(const TCfbEntry* entry) const {
    return std::any_of(FNodes.begin(), FNodes.end(), [entry](const TNode& n) { return n.Entry == entry; });
  }

  // The file in order: head holds everything up to the large streams, whose
  // bytes the pieces only point at (no copy of them is made); the pieces stay
  // valid while head and the tree live.
  void Write(std::string& out, std::vector<std::string_view>& pieces) {
    constexpr uint32_t ss = 512;
    constexpr uint32_t perSector = ss / 4;
    // Small streams go into the mini stream, the rest into sectors of their own.
    uint64_t miniSectors = 0, streamSectors = 0;
    for (TNode& n : FNodes) {
      const uint64_t size = SizeOf(n);
      if (!n.Entry->IsStream() || size == 0) continue;
      if (size > 0xFFFFFFFFull) throw ECompoundFileError("Stream " + Quoted(n.Entry->Name()) + " is larger than 4 GB");
      if (size < kMiniStreamCutoff && n.Entry != FLead) {
        n.Mini = true;
        n.Start = static_cast<uint32_t>(miniSectors);
        miniSectors += (size + kMiniSectorSize - 1) / kMiniSectorSize;
      } else {
        streamSectors += (size + ss - 1) / ss;
      }
    }
    const uint64_t miniStreamSize = miniSectors * kMiniSectorSize;
    const uint64_t miniStreamSectors = (miniStreamSize + ss - 1) / ss;
    const uint64_t miniFatSectors = (miniSectors * 4 + ss - 1) / ss;
    const uint64_t dirSectors = (FNodes.size() * kEntrySize + ss - 1) / ss;
    const uint64_t data = dirSectors + miniFatSectors + miniStreamSectors + streamSectors;
    // The FAT must also cover its own sectors and those of the DIFAT.
    uint64_t fat = 1, difat = 0;
    for (;;) {
      difat = fat <= kHeaderDifatCount ? 0 : (fat - kHeaderDifatCount + perSector - 2) / (perSector - 1);
      const uint64_t need = (data + fat + difat + perSector - 1) / perSector;
      if (need <= fat) break;
      fat = need;
    }
    const uint64_t total = fat + difat + data;
    if (total >= kMaxRegSect) throw ECompoundFileError("The compound file would be too large");

    std::vector<uint32_t> table(fat * perSector, kFreeSect);
    uint32_t next = 0;
    auto chain = [&](uint64_t count) {
      const uint32_t first = next;
      for (uint64_t i = 0; i < count; ++i, ++next) table[next] = i + 1 == count ? kEndOfChain : next + 1;
      return count ? first : kEndOfChain;
    };
    // Sectors are numbered in the order they are written: the lead stream's,
    // then the FAT and all the rest.
    uint32_t leadStart = kEndOfChain;
    if (FLead) leadStart = chain((FLeadSize + ss - 1) / ss);
    const uint32_t firstFat = next;
    for (uint64_t i = 0; i < fat; ++i) table[next++] = kFatSect;
    const uint32_t firstDifat = difat ? next : kEndOfChain;
    for (uint64_t i = 0; i < difat; ++i) table[next++] = kDifSect;
    const uint32_t firstDir = chain(dirSectors);
    const uint32_t firstMiniFat = chain(miniFatSectors);
    FNodes[0].Start = chain(miniStreamSectors);
    FNodes[0].Size = miniStreamSize;
    for (TNode& n : FNodes) {
      if (!n.Entry->IsStream()) continue;
      n.Size = SizeOf(n);
      if (n.Size == 0) n.Start = kEndOfChain;
      else if (n.Entry == FLead) n.Start = leadStart;
      else if (!n.Mini) n.Start = chain((n.Size + ss - 1) / ss);
    }

    out.clear();
    out.reserve(static_cast<std::size_t>((total - streamSectors + 1) * ss));
    out.assign(kHeaderSize, '\0');
    std::memcpy(out.data(), kSignature, 8);
    Put16(out, 24, 0x003E);
    Put16(out, 26, 3);
    Put16(out, 28, 0xFFFE);
    Put16(out, 30, 9);
    Put16(out, 32, 6);
    Put32(out, 44, static_cast<uint32_t>(fat));
    Put32(out, 48, firstDir);
    Put32(out, 56, kMiniStreamCutoff);
    Put32(out, 60, firstMiniFat);
    Put32(out, 64, static_cast<uint32_t>(miniFatSectors));
    Put32(out, 68, firstDifat);
    Put32(out, 72, static_cast<uint32_t>(difat));
    for (uint32_t i = 0; i < kHeaderDifatCount; ++i) Put32(out, 76 + 4 * i, i < fat ? firstFat + i : kFreeSect);

    auto appendWords = [&](const std::vector<uint32_t>& words, uint64_t sectors) {
      const std::size_t at = out.size();
      out.resize(at + sectors * ss, '\xFF');
      for (std::size_t i = 0; i < words.size(); ++i) Put32(out, at + 4 * i, words[i]);
    };
    appendWords(table, fat);
    // DIFAT sectors list the FAT sectors past the header's 109, each ending
    // with the number of the next DIFAT sector.
    for (uint64_t d = 0; d < difat; ++d) {
      std::vector<uint32_t> words(perSector, kFreeSect);
      for (uint32_t i = 0; i < perSector - 1; ++i) {
        const uint64_t fatIndex = kHeaderDifatCount + d * (perSector - 1) + i;
        if (fatIndex < fat) words[i] = static_cast<uint32_t>(firstFat + fatIndex);
      }
      words[perSector - 1] = d + 1 < difat ? static_cast<uint32_t>(firstFat + fat + d + 1) : kEndOfChain;
      appendWords(words, 1);
    }
    WriteDirectory(out, dirSectors * ss);
    std::vector<uint32_t> miniFat;
    miniFat.reserve(miniSectors);
    for (const TNode& n : FNodes) {
      if (!n.Mini) continue;
      const uint64_t count = (n.Size + kMiniSectorSize - 1) / kMiniSectorSize;
      for (uint64_t i = 0; i < count; ++i) miniFat.push_back(i + 1 == count ? kEndOfChain : n.Start + i + 1);
    }
    appendWords(miniFat, miniFatSectors);
    const std::size_t miniAt = out.size();
    for (const TNode& n : FNodes) {
      if (!n.Mini) continue;
      out.resize(miniAt + static_cast<std::size_t>(n.Start) * kMiniSectorSize);
      out.append(n.Entry->Data);
    }
    out.resize(miniAt + miniStreamSectors * ss, '\0');
    static constexpr char kZeros[ss] = {};
    pieces.clear();
    // With a lead stream the header is written last, over the sector kept for it.
    pieces.emplace_back(FLead ? std::string_view(out).substr(kHeaderSize) : std::string_view(out));
    for (const TNode& n : FNodes) {
      if (!n.Entry->IsStream() || n.Mini || n.Size == 0 || n.Entry == FLead) continue;
      pieces.emplace_back(n.Entry->Data);
      if (const std::size_t pad = (ss - n.Size % ss) % ss) pieces.emplace_back(kZeros, pad);
    }
  }

private:
  struct TNode {
    const TCfbEntry* Entry;
    uint32_t Left = kNoStream, Right = kNoStream, Child = kNoStream;
    uint8_t Color = 1;  // black
    bool Mini = false;
    uint32_t Start = kEndOfChain;
    uint64_t Size = 0;
  };

  uint64_t SizeOf(const TNode& n) const { return n.Entry == FLead ? FLeadSize : n.Entry->Data.size(); }

  // Numbers the entries storage by storage; each storage's children form a
  // balanced tree over their sorted names, black but for an incomplete last
  // level, which is red: every path then passes the same number of black nodes.
  void Flatten(const TCfbEntry& root) {
    FNodes.push_back({&root});
    std::deque<uint32_t> storages{0};
    while (!storages.empty()) {
      const uint32_t parent = storages.front();
      storages.pop_front();
      std::vector<const TCfbEntry*> children;
      for (const auto& c : FNodes[parent].Entry->Children()) children.push_back(c.get());
      std::sort(children.begin(), children.end(), [](const TCfbEntry* a, const TCfbEntry* b) {
        return TCfbEntry::CompareNames(a->Name(), b->Name()) < 0;
      });
      if (children.empty()) continue;
      const uint32_t first = static_cast<uint32_t>(FNodes.size());
      for (const TCfbEntry* c : children) {
        FNodes.push_back({c});
        if (c->IsStorage()) storages.push_back(static_cast<uint32_t>(FNodes.size() - 1));
      }
      int redDepth = 0;
      while ((std::size_t{2} << redDepth) <= children.size() + 1) ++redDepth;
      FNodes[parent].Child = Balance(first, 0, children.size(), 0, redDepth);
    }
  }

  uint32_t Balance(uint32_t base, std::size_t lo, std::size_t hi, int depth, int redDepth) {
    if (lo >= hi) return kNoStream;
    const std::size_t mid = lo + (hi - lo) / 2;
    TNode& n = FNodes[base + mid];
    n.Color = depth == redDepth ? 0 : 1;
    const uint32_t left = Balance(base, lo, mid, depth + 1, redDepth);
    const uint32_t right = Balance(base, mid + 1, hi, depth + 1, redDepth);
    FNodes[base + mid].Left = left;
    FNodes[base + mid].Right = right;
    return static_cast<uint32_t>(base + mid);
  }

  void WriteDirectory(std::string& out, uint64_t bytes) {
    const std::size_t at = out.size();
    out.resize(at + bytes, '\0');
    for (std::size_t i = 0; i < bytes / kEntrySize; ++i) {
      const std::size_t p = at + i * kEntrySize;
      if (i >= FNodes.size()) {
        Put32(out, p + 68, kNoStream);
        Put32(out, p + 72, kNoStream);
        Put32(out, p + 76, kNoStream);
        continue;
      }
      const TNode& n = FNodes[i];
      const TCfbEntry& e = *n.Entry;
      const std::string name = i == 0 ? std::string("Root Entry") : e.Name();
      const std::string utf16 = UUnicode::Utf8ToUtf16LEBytes(name);
      std::memcpy(out.data() + p, utf16.data(), std::min<std::size_t>(utf16.size(), 62));
      Put16(out, p + 64, static_cast<uint16_t>(std::min<std::size_t>(utf16.size(), 62) + 2));
      out[p + 66] = static_cast<char>(i == 0 ? 5 : e.IsStream() ? 2 : 1);
      out[p + 67] = static_cast<char>(i == 0 ? 1 : n.Color);
      Put32(out, p + 68, n.Left);
      Put32(out, p + 72, n.Right);
      Put32(out, p + 76, n.Child);
      std::memcpy(out.data() + p + 80, e.Clsid.data(), 16);
      Put32(out, p + 96, e.StateBits);
      // The root storage carries no creation time.
      Put64(out, p + 100, i == 0 || e.IsStream() ? 0 : e.CreationTime);
      Put64(out, p + 108, e.IsStream() ? 0 : e.ModifiedTime);
      const bool hasData = i == 0 || e.IsStream();
      Put32(out, p + 116, hasData ? n.Start : 0);
      Put64(out, p + 120, hasData ? n.Size : 0);
    }
  }

  std::vector<TNode> FNodes;
  const TCfbEntry* FLead;
  uint64_t FLeadSize;
};

} // namespace

// ---------------------------------------------------------------------------
// TCfbEntry

int TCfbEntry::CompareNames(std::string_view a, std::string_view b) {
  const std::u16string ua = UUnicode::Utf8ToUtf16(a), ub = UUnicode::Utf8ToUtf16(b);
  if (ua.size() != ub.size()) return ua.size() < ub.size() ? -1 : 1;
  for (std::size_t i = 0; i < ua.size(); ++i) {
    const char32_t ca = UUnicode::ToUpper(ua[i]), cb = UUnicode::ToUpper(ub[i]);
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  return 0;
}

std::string TCfbEntry::CheckName(std::string_view name) {
  if (name.empty()) return "the name is empty";
  if (UUnicode::Utf16Length(name) > kMaxNameUnits) return "the name is longer than 31 characters";
  if (name.find_first_of("/\\:!") != std::string_view::npos) return "the name contains one of / \\ : !";
  return {};
}

TCfbEntry* TCfbEntry::Find(std::string_view name) const {
  for (const auto& c : FChildren)
    if (CompareNames(c->FName, name) == 0) return c.get();
  return nullptr;
}

TCfbEntry& TCfbEntry::Insert(std::unique_ptr<TCfbEntry> entry) {
  if (IsStream()) throw ECompoundFileError("Stream " + Quoted(FName) + " cannot hold elements");
  const std::string problem = CheckName(entry->FName);
  if (!problem.empty()) throw ECompoundFileError("Invalid element name " + Quoted(entry->FName) + ": " + problem);
  if (Find(entry->FName)) throw ECompoundFileError("An element named " + Quoted(entry->FName) + " already exists");
  auto at = std::lower_bound(FChildren.begin(), FChildren.end(), entry, [](const auto& a, const auto& b) {
    return CompareNames(a->FName, b->FName) < 0;
  });
  return **FChildren.insert(at, std::move(entry));
}

TCfbEntry& TCfbEntry::AddStream(std::string_view name, std::string data) {
  auto entry = std::make_unique<TCfbEntry>(std::string(name), TCfbEntryType::Stream);
  entry->Data = std::move(data);
  return Insert(std::move(entry));
}

TCfbEntry& TCfbEntry::AddStorage(std::string_view name) {
  return Insert(std::make_unique<TCfbEntry>(std::string(name), TCfbEntryType::Storage));
}

TCfbEntry& TCfbEntry::Adopt(std::unique_ptr<TCfbEntry> entry) {
  if (entry->FType == TCfbEntryType::Root) entry->FType = TCfbEntryType::Storage;
  return Insert(std::move(entry));
}

bool TCfbEntry::Remove(std::string_view name) {
  for (auto it = FChildren.begin(); it != FChildren.end(); ++it)
    if (CompareNames((*it)->FName, name) == 0) {
      FChildren.erase(it);
      return true;
    }
  return false;
}

std::unique_ptr<TCfbEntry> TCfbEntry::Clone() const {
  auto copy = std::make_unique<TCfbEntry>(FName, FType);
  copy->Clsid = Clsid;
  copy->StateBits = StateBits;
  copy->CreationTime = CreationTime;
  copy->ModifiedTime = ModifiedTime;
  copy->Data = Data;
  for (const auto& c : FChildren) copy->FChildren.push_back(c->Clone());
  return copy;
}

void TCfbEntry::CopyChildrenFrom(const TCfbEntry& other) {
  for (const auto& c : other.FChildren) {
    Remove(c->FName);
    Adopt(c->Clone());
  }
}

// ---------------------------------------------------------------------------
// TCompoundFile

TCompoundFile::TCompoundFile() : FRoot(std::make_unique<TCfbEntry>("Root Entry", TCfbEntryType::Root)) {}

bool TCompoundFile::IsCompoundFile(std::string_view bytes) {
  return bytes.size() >= 8 && std::memcmp(bytes.data(), kSignature, 8) == 0;
}

std::string TCompoundFile::HeaderFault(std::string_view header, uint64_t size) {
  if (!IsCompoundFile(header)) return "it is not a compound file";
  if (header.size() < kHeaderSize || size < kHeaderSize) return "it is shorter than its header";
  const auto* h = reinterpret_cast<const unsigned char*>(header.data());
  const uint16_t shift = Get16(h + 30);
  if (shift != 9 && shift != 12) return "its sector size is not one a compound file has";
  const uint64_t sectorSize = uint64_t{1} << shift;
  const uint64_t perSector = sectorSize / 4;
  const uint64_t sectors = size <= sectorSize ? 0 : (size - sectorSize + sectorSize - 1) / sectorSize;
  const uint64_t fatSectors = Get32(h + 44);
  const uint64_t difatSectors = Get32(h + 72);
  if (fatSectors > 109 + difatSectors * (perSector - 1)) return "its allocation table is larger than its header lists";
  if (fatSectors * perSector < sectors)
    return "its allocation table describes " + std::to_string(fatSectors * perSector) + " of its " +
           std::to_string(sectors) + " sectors";
  const uint32_t directory = Get32(h + 48);
  if (directory >= sectors) return "its directory lies past its end";
  return std::string();
}

bool TCompoundFile::IsCompoundFileName(const std::string& fileName) {
  int fd = -1;
  if (UFileIO::OpenFileToRead(fileName, fd) != 0) return false;
  char head[8];
  std::size_t done = 0;
  while (done < sizeof head) {
    const ssize_t n = ::read(fd, head + done, sizeof head - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
  return done == sizeof head && IsCompoundFile(std::string_view(head, sizeof head));
}

void TCompoundFile::LoadFromBytes(std::string_view bytes) {
  int major = 3;
  auto root = TCfbReader(bytes).Read(major);
  FRoot = std::move(root);
  FMajorVersion = major;
}

void TCompoundFile::LoadFromFile(const std::string& fileName) {
  std::string bytes;
  const int error = UFileIO::ReadFileBytes(fileName, bytes);
  if (error) throw ECompoundFileError("Cannot open file " + Quoted(fileName) + ". " + UFileIO::ErrorText(error));
  LoadFromBytes(bytes);
}

void TCompoundFile::SaveTo(const std::function<void(std::string_view)>& sink) const {
  std::string head;
  std::vector<std::string_view> pieces;
  TCfbWriter(*FRoot).Write(head, pieces);
  for (std::string_view piece : pieces) sink(piece);
}

std::string TCompoundFile::SaveToBytes() const {
  std::string head;
  std::vector<std::string_view> pieces;
  TCfbWriter(*FRoot).Write(head, pieces);
  std::size_t size = 0;
  for (std::string_view piece : pieces) size += piece.size();
  std::string out;
  out.reserve(size);
  for (std::string_view piece : pieces) out.append(piece);
  return out;
}

void TCompoundFile::SaveToFile(const std::string& fileName) const {
  std::string head;
  std::vector<std::string_view> pieces;
  TCfbWriter(*FRoot).Write(head, pieces);
  const int error = UFileIO::ReplaceFileBytes(fileName, pieces);
  if (error) throw ECompoundFileError("Cannot create file " + Quoted(fileName) + ". " + UFileIO::ErrorText(error));
}

// ---------------------------------------------------------------------------
// TCfbStreamFile

namespace {
constexpr uint32_t kSectorSize = 512;
}

TCfbStreamFile::TCfbStreamFile() = default;
TCfbStreamFile::~TCfbStreamFile() = default;

void TCfbStreamFile::Check(int error) const {
  if (error) throw ECompoundFileError("Cannot create file " + Quoted(FFileName) + ". " + UFileIO::ErrorText(error));
}

void TCfbStreamFile::Open(const std::string& fileName) {
  FFileName = fileName;
  FSize = 0;
  Check(FFile.Open(fileName));
  // The header sector is written last, once the layout is known.
  Check(FFile.Write(std::string(kHeaderSize, '\0')));
}

void TCfbStreamFile::Write(std::string_view bytes) {
  Check(FFile.Write(bytes));
  FSize += bytes.size();
}

void TCfbStreamFile::WriteAt(uint64_t offset, std::string_view bytes) {
  if (offset + bytes.size() > FSize) throw ECompoundFileError("Patch past the written end of the stream");
  // The stream's sectors follow each other from the first after the header.
  Check(FFile.WriteAt(static_cast<int64_t>(kHeaderSize + offset), bytes));
}

void TCfbStreamFile::Commit(const TCompoundFile& tree, const TCfbEntry& stream) {
  if (!stream.IsStream() || !stream.Data.empty()) throw ECompoundFileError("The streamed element must be an empty stream");
  if (FSize < kMiniStreamCutoff)
    throw ECompoundFileError("Stream " + Quoted(stream.Name()) + " is too small to be written ahead of the file");
  TCfbWriter writer(tree.Root(), &stream, FSize);
  if (!writer.Holds(&stream)) throw ECompoundFileError("Stream " + Quoted(stream.Name()) + " is not in the file");
  std::string head;
  std::vector<std::string_view> pieces;
  writer.Write(head, pieces);
  static constexpr char kZeros[kSectorSize] = {};
  if (const std::size_t pad = (kSectorSize - FSize % kSectorSize) % kSectorSize) Check(FFile.Write(std::string_view(kZeros, pad)));
  for (std::string_view piece : pieces) Check(FFile.Write(piece));
  Check(FFile.WriteAt(0, std::string_view(head).substr(0, kHeaderSize)));
  Check(FFile.Commit());
}

void TCfbStreamFile::Abandon() { FFile.Abandon(); }
