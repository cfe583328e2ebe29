#pragma once
// The workbook-wide table of cell texts: each distinct plain text is kept
// once, counted by the cells that use it, freed with its last cell, and its
// slot reused. Rich texts (with font runs) read from files are never shared.
// Items are packed: a 7-byte header, then 8-bit characters when every UTF-16
// unit fits a byte, else 16-bit ones. In XLSX mode an item holds the text's
// escaped form, which may pass 65,535 units (a text of many carriage returns):
// such an item has the option bit kLongText and its length as a u32 after
// the header (after the run count of a rich item); Len then holds 65,535.
//
// A table of millions of different texts (names, addresses, identifiers of a
// large export) would hold every one of them with its bookkeeping. Once the
// items in memory reach a bound, a new text goes instead to the table's own
// temporary file (the spool), in the form both writers write, and takes the
// next index after those in memory; the writers read it back in order after
// the sheets. Spooled texts are found again only while they are among the
// recent ones a bounded lookup keeps: a text met again after it fell out
// gets a second index, which costs the file its size once more but never a
// wrong cell. A spooled text keeps no reference count: it stays in the table
// until the table is cleared. The items in memory (every text of a workbook
// read from a file, and the first texts of an export) work as before.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "WbCommon.h"
#include "WbDataStyleSheet.h"

#pragma pack(push, 1)
struct TXLSString {
  int32_t RefCount;
  uint16_t Len;      // UTF-16 units (TWbDataSST::ItemLength: of a long text too)
  uint8_t Options;   // bit 0 16-bit characters, bit 2 phonetic block, bit 3 font runs
  uint8_t Data[1];
};
#pragma pack(pop)

// Text to slot lookup. Keys are not copied: the table holds slot numbers and
// asks its owner whether a slot holds a given text.
class TStringHash : public TObject {
public:
  using TKeyEquals = bool (*)(const void* context, int32_t value, std::u16string_view key);

  TStringHash(int bucketCount, TKeyEquals equals, const void* context);
  // Rotate left by 2 and xor each UTF-16 unit. Too weak to place slots by
  // (texts differing in a few digits collide), so slots use ProbeHash.
  static uint32_t HashOf(std::u16string_view key);
  static uint32_t ProbeHash(std::u16string_view key);
  // A key added again is re-pointed: ValueOf answers the value added last.
  void Add(std::u16string_view key, int32_t value);
  int32_t ValueOf(std::u16string_view key) const;
  // The value of the entry with ProbeHash h that equals(value) accepts; -1 when none.
  template <class TEquals>
  int32_t FindValue(uint32_t h, TEquals&& equals) const {
    if (FTable.empty()) return -1;
    for (size_t i = Slot(h); FTable[i].Value != -1; i = (i + 1) & FMask)
      if (FTable[i].Value >= 0 && FTable[i].Hash == h && equals(FTable[i].Value)) return FTable[i].Value;
    return -1;
  }
  // Removes the entry of key that maps to value, if any.
  void Remove(std::u16string_view key, int32_t value);
  void Clear();
  int Count() const { return FCount; }

private:
  struct TEntry {
    uint32_t Hash;
    int32_t Value;  // -1 empty, -2 removed
  };
  size_t Slot(uint32_t hash) const;
  void Rehash(size_t capacity);
  std::vector<TEntry> FTable;
  size_t FMask = 0;
  int FCount = 0;
  int FUsed = 0;  // entries and removed marks
  int FInitial;
  TKeyEquals FEquals;
  const void* FContext;
};

class TWbDataSST : public TWbData {
public:
  // How many items stay in memory before new texts are spooled, and how
  // many recent spooled texts each of the two generations of the lookup for
  // repeats holds; their bytes are bounded in proportion (64 and 32 per
  // item). Process-wide, for the tables made after the call; tests make
  // them small so that a few texts take the spool's road.
  static void SetSpoolLimits(int memoryItems, int recentItems);
  static constexpr int DefaultMemoryItems = 1 << 18;
  static constexpr int DefaultRecentItems = 1 << 19;

  explicit TWbDataSST(TWbDataStyleSheet* styleSheet);
  ~TWbDataSST() override;
  TWbDataSST(const TWbDataSST&) = delete;
  TWbDataSST& operator=(const TWbDataSST&) = delete;

  // The index of the text's item, made when missing; takes no reference.
  int AddString(std::string_view text);
  // Inline: every stored text cell takes its reference through it. A
  // spooled text counts no references: nullptr.
  TXLSString* AddRef(int index) {
    if (index >= 0 && index < FCount)
      if (TXLSString* item = FItems[static_cast<size_t>(index)]) {
        ++item->RefCount;
        return item;
      }
    return AddRefOther(index);
  }
  void Release(int index);
  int AppendString(std::string_view text);
  int AppendRichString(std::string_view text, const TWbFontRun* runs, int runCount);
  int AppendCompressed(int count, const uint8_t* bytes);
  int AppendUncompressed(int count, const char16_t* units);
  void RebuildHash() { BuildHash(); }
  void BuildHash();
  void Clear();

  // A spooled item is read back into a buffer of the table's, valid until
  // the next call; walking the whole table goes through TItemCursor.
  TXLSString* GetItems(int index) const;
  std::string GetItemText(int index) const;

  // The items in index order, the spooled ones read back as they come: what
  // the writers walk. The table is not changed while a cursor walks it.
  class TItemCursor {
  public:
    explicit TItemCursor(TWbDataSST& sst);
    ~TItemCursor();
    TItemCursor(const TItemCursor&) = delete;
    TItemCursor& operator=(const TItemCursor&) = delete;
    // The item of the next index (nullptr for a freed slot), valid until
    // the next call; the caller stops at Count().
    const TXLSString* Next();

  private:
    void Ensure(std::size_t bytes);
    TWbDataSST& FSST;
    int FIndex = 0;
    int64_t FChunkStart = 0;
    std::size_t FPos = 0;
    std::string FChunk;
    std::vector<uint64_t> FItem;
  };
  static std::string ItemText(const TXLSString* item);
  // The item's UTF-16 units, long texts included.
  static std::size_t ItemLength(const TXLSString* item);
  static std::size_t CharOffset(uint8_t options);
  static constexpr uint8_t kLongText = 0x10;
  static const uint8_t* ItemTextPtr(const TXLSString* item);
  static bool ItemIsWide(const TXLSString* item) { return item->Options & 1; }
  static const uint8_t* ItemRunsPtr(const TXLSString* item);
  static int ItemRunCount(const TXLSString* item);
  static TWbFontRun ItemRun(const TXLSString* item, int index);

  // SpreadsheetML's escape of a literal "_xHHHH_": "_x005F" goes in front;
  // with controls set, also of the characters XML would refuse or change
  // (controls, the carriage return, U+FFFE and U+FFFF become "_xHHHH_").
  static void EscapeUnderscoreX(std::string& text, bool controls = false);
  // The same with controls, for a text some readers take as it stands (a
  // formula, another workbook's names): only one that XML could not carry
  // otherwise.
  static void EscapeUnwritable(std::string& text);
  // The text an escaped form stands for: every "_xHHHH_" becomes its UTF-16
  // unit ("_x005F_" an underscore).
  static void UnescapeUnderscoreX(std::string& text);
  static bool NeedsWideChars(std::string_view text);
  TXLSString* MakeCompressedItem(std::string_view text);
  TXLSString* MakeUncompressedItem(std::string_view text);
  void Grow();

  // Slots in memory and spooled texts together: the valid indexes.
  int Count() const { return FCount + FSpooledCount; }
  // The slots in memory: the spooled texts' indexes follow them.
  int MemoryCount() const { return FCount; }
  // The spooled texts' bytes, in the form SST writes them (count, option
  // byte, characters).
  int64_t SpooledBytes() const;
  int Capacity() const { return static_cast<int>(FItems.size()); }
  int FreeCount() const { return FFreeCount; }
  bool BIFFMode() const { return FBIFFMode; }
  // Switching with texts in the table turns them into the new mode's form
  // (escaped for XLSX, plain for BIFF); font runs move with their text.
  void SetBIFFMode(bool value);
  bool HashBuilt() const { return FHashBuilt; }

  static constexpr int MaxLength = 65535;

private:
  class TItemPool;
  class TSpool;
  static bool KeyEquals(const void* context, int32_t value, std::u16string_view key);
  TXLSString* AddRefOther(int index) const;
  // The item of a text whose UTF-16 units are its bytes (-1 when none, its
  // hash set); -2 when the text is not such.
  int FindPlainText(std::string_view text, uint32_t& hash) const;
  // True when a new text goes to the spool (made here when it is the first).
  bool SpoolsNext();
  std::unique_ptr<TSpool> NewSpool() const;
  void ConvertItems(bool toXlsx);
  const TXLSString* SpooledItem(int index) const;
  // The index of a text with those characters (8-bit, or 16-bit when wide)
  // and that hash, among the recent spooled texts or spooled anew.
  int AddSpooled(uint32_t hash, const uint8_t* chars, size_t units, bool wide);
  TXLSString* MakeItem(std::u16string_view units, bool wide, bool rich, int runCount);
  void FreeItem(TXLSString* item);
  int AppendItem(TXLSString* item);
  static size_t ItemSize(const TXLSString* item);
  // The item's characters as UTF-16 units, widened from 8-bit ones.
  static void ItemUnits(const TXLSString* item, std::u16string& units);
  // The characters an item of these units stands for: in XLSX mode every
  // "_xHHHH_" counts one.
  size_t CharacterCount(std::u16string_view units) const;

  TWbDataStyleSheet* FStyleSheet;
  std::vector<TXLSString*> FItems;  // size() is the capacity
  int FCount = 0;
  int FFreeCount = 0;
  int FFreeHint = 0;  // no nil slot below it
  std::unique_ptr<TStringHash> FHash;
  bool FHashBuilt = false;
  bool FBIFFMode = false;
  std::unique_ptr<TItemPool> FPool;
  std::u16string FKey, FEscaped;  // reused: adding a text allocates nothing once warm
  std::string FNarrow;
  std::size_t FItemBytes = 0;     // of the items in memory
  std::unique_ptr<TSpool> FSpool;
  int FSpooledCount = 0;
  bool FSpoolUnavailable = false;  // no temporary file could be made: all stays in memory
  int FMemoryLimit, FRecentLimit;
};
