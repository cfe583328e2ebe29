#pragma once
// Byte-level memory under the cell store. A block holds up to 256 vectors
// (rows) one after the other in one buffer; a vector is a small header and a
// sequence of runs that cover its slots (columns) from 0 upwards:
//
//   vector:  u16 slot count | i32 last-run offset | header (H bytes) | runs
//   skip run:      $80 + n                       n empty slots (n = 1..127)
//   fixed run:     count (1..127), code (< $80), count items of the code's size
//   variable item: 1, code + $80, u16 length L, L bytes
//
// This layer knows nothing of cell types: it stores items of numeric codes.
// Addresses into a block's data stay valid only until the next operation that
// can grow or move the data (every add, allocation or resize, and any read of
// a vector whose stores came out of order: they are gathered in a table and
// encoded when the vector is next read or left).
#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "ULittleEndian.h"

// Item sizes of the fixed codes, the vector header size and the header every
// new vector receives. One constant set per kind of store.
struct TXLSMMUSettings {
  std::array<uint8_t, 256> ItemSizes{};
  int HeaderSize = 0;
  std::vector<uint8_t> DefaultHeader;

  // Raises "Index out of range" for a code outside 0..255.
  void SetItemSize(int ACode, int ASize);
};

class TXLSMMUArena;

// Frees a block's data: back to the heap, or to the arena it came from.
struct TXLSMMUFreeDeleter {
  TXLSMMUArena* Arena = nullptr;  // set while the data lives in an arena
  void operator()(uint8_t* p) const;
};

// Memory for the blocks of a store filled row after row, as an export fills
// it: taken from large regions that the kernel may back with huge pages, so
// that a million rows do not fault their memory in one small page at a time.
// Only the latest allocation grows and shrinks in place (the block being
// filled); the room of anything else given back is reused only when all of
// its region is given back (the region then goes: a store that lets go of
// the rows it wrote out keeps no memory for them) or when the arena goes,
// with the store. The arena must outlive the blocks it serves.
class TXLSMMUArena {
public:
  static constexpr size_t RegionSize = size_t{4} << 20;
  // Larger allocations go to the heap.
  static constexpr size_t MaxAllocation = RegionSize / 8;

  TXLSMMUArena() = default;
  ~TXLSMMUArena();
  TXLSMMUArena(const TXLSMMUArena&) = delete;
  TXLSMMUArena& operator=(const TXLSMMUArena&) = delete;

  // nullptr when the arena cannot serve ASize bytes; the caller then uses the heap.
  uint8_t* Allocate(size_t ASize);
  // Gives APointer ANewSize bytes where it stands, when it is the latest
  // allocation and its region has the room.
  bool ResizeLast(uint8_t* APointer, size_t ANewSize);
  // The latest allocation's room is reused; any other stays until the rest
  // of its region is given back too, or the arena goes.
  void Release(uint8_t* APointer);
  // Bytes handed out and not given back, in all regions.
  size_t Used() const;

private:
  struct TRegion {
    uint8_t* Base;
    size_t Used;
    size_t Live;  // allocations not given back
  };
  std::vector<TRegion> FRegions;
  uint8_t* FLast = nullptr;  // the latest allocation, in the last region
};

// One block of 256 vectors. Each vector owns a region of Data, at least as
// large as the vector; the last region grows with the buffer, whose capacity
// is kept apart from its size so that it grows geometrically. A vector that
// outgrows a region in the middle moves to a new region at the end, half as
// large again, and leaves its old region as garbage; so writing one column
// down many rows does not move the other rows each time.
struct TXLSMMUBlock {
  static constexpr int VectorCount = 256;

  TXLSMMUBlock();
  int32_t Size = 0;      // bytes of Data in regions and garbage
  int32_t Capacity = 0;  // bytes allocated
  int32_t Garbage = 0;   // bytes of regions left by vectors that moved
  std::unique_ptr<uint8_t, TXLSMMUFreeDeleter> Data;  // nullptr while no vector exists
  std::array<int32_t, VectorCount> Offsets;           // -1 = vector absent
  std::array<int32_t, VectorCount> Regions;           // region bytes of each vector
  // Where new data comes from while it fits there; nullptr for the heap.
  TXLSMMUArena* Arena = nullptr;

  // Makes room for at least ANewSize bytes (geometric growth).
  void Reserve(int64_t ANewSize);
  // Gives back the capacity past Size.
  void Trim();
  // Frees the data; every vector becomes absent.
  void Free();
};

// Deletes a block made on the heap; a block made in an arena ends and gives
// its memory back to the arena.
struct TXLSMMUBlockDeleter {
  TXLSMMUArena* Arena = nullptr;
  void operator()(TXLSMMUBlock* p) const;
};
using TXLSMMUBlockPtr = std::unique_ptr<TXLSMMUBlock, TXLSMMUBlockDeleter>;

// Little-endian helpers for unaligned item bytes.
namespace XLSMMU {
inline uint16_t GetU16(const uint8_t* p) { return ULittleEndian::Get16(p); }
inline void PutU16(uint8_t* p, uint32_t v) { ULittleEndian::Put16(p, static_cast<uint16_t>(v)); }
inline int32_t GetI32(const uint8_t* p) { return static_cast<int32_t>(ULittleEndian::Get32(p)); }
inline void PutI32(uint8_t* p, int32_t v) { ULittleEndian::Put32(p, static_cast<uint32_t>(v)); }
constexpr int SlotCountOffset = 0;
constexpr int LastRunOffset = 2;
constexpr int VectorFixedBytes = 6;  // slot count and last-run offset
constexpr int MaxRunCount = 127;
constexpr int MaxSlots = 16386;      // slots a vector may cover
// The run at ARun: the slots it covers and its bytes, header included.
struct TRunInfo {
  int Slots;
  int Bytes;
  bool Skip;  // empty slots, no items
};
inline TRunInfo DecodeRun(const uint8_t* ARun, const TXLSMMUSettings& ASettings) {
  if (ARun[0] & 0x80) return {ARun[0] & 0x7F, 1, true};
  if (ARun[1] & 0x80) return {1, 4 + GetU16(ARun + 2), false};
  return {ARun[0], 2 + ARun[0] * ASettings.ItemSizes[ARun[1]], false};
}
}  // namespace XLSMMU

// Walks the runs of one vector; keeps its place so that lookups in ascending
// slot order cost one step each.
class TXLSMMUVectorIterator {
public:
  explicit TXLSMMUVectorIterator(const TXLSMMUSettings& ASettings) : FSettings(ASettings) {}

  void Reset(uint8_t* AVector);
  // The item of slot ASlot (its bytes for a fixed item, its length field for a
  // variable item) and its code byte (variable items with the $80 bit);
  // nullptr when the slot is empty or outside the vector. In a skip run ASlot
  // moves to the last slot of that run.
  uint8_t* Find(int& ASlot, uint8_t& ACode);
  // The first stored slot at or after ASlot; ASlot moves to it.
  uint8_t* FindNext(int& ASlot, uint8_t& ACode);

private:
  const TXLSMMUSettings& FSettings;
  uint8_t* FVector = nullptr;
  int FRunFirstSlot = 0;
  int FRunSlots = 0;
  bool FRunIsSkip = false;
  uint8_t FRunCode = 0;
  int FRunBytes = 0;
  uint8_t* FRun = nullptr;
  uint8_t* FItem = nullptr;

  void LoadRun();
};

class TXLSMMUBlockManager;

// Edits the current vector of its block manager's block.
class TXLSMMUVectorManager {
public:
  TXLSMMUVectorManager(TXLSMMUBlockManager& AOwner, const TXLSMMUSettings& ASettings);

  uint8_t* AddFixedItem(int ASlot, uint8_t ACode);
  // The usual store: right after the last slot of the vector that ends its
  // block, with capacity left. nullptr when the store is not that case.
  inline uint8_t* TryAppendFixed(int ASlot, uint8_t ACode);
  // Returns the address of the item's u16 length field, set to ALength.
  uint8_t* AddVarItem(int ASlot, uint8_t ACode, int ALength);
  // Creates or grows the vector for a run of ARunBytes at ASlot past its end;
  // returns where the run's first byte goes (after any skip bytes).
  uint8_t* AppendItem(int ASlot, int ARunBytes);

  // First and last stored slots; a rebuild held in the table is written first.
  int FirstSlot();
  int LastSlot();
  static int SkipBytes(int n);
  static uint8_t* WriteSkip(uint8_t* APosition, int n);
  int RunSize(const uint8_t* ARun) const;
  uint8_t* LastRun() const;
  uint8_t* LastRunEnd() const;
  // Bytes of the stored vector; a rebuild held in the table is written first.
  int VectorSize();
  // Allocates a header-only vector at the end of the block's data.
  void NewVector();
  static uint8_t* WriteRunHeader(uint8_t* APosition, int ACount, uint8_t ACode);
  uint8_t* FindItem(int ASlot, uint8_t& ACode);
  uint8_t* FindNextItem(int& ASlot, uint8_t& ACode);
  // Empties the slots AFirst..ALast; the vector ends after its last item left.
  void ClearSlots(int AFirst, int ALast);
  void SetVector(uint8_t* AVector);
  // After the vector's bytes changed or moved: takes its address again and
  // restarts the iterator.
  void ResetVector(uint8_t* AVector);
  uint8_t* Vector() const { return FVector; }
  TXLSMMUVectorIterator& Iterator() {
    Flush();
    return FIterator;
  }
  // Writes the rebuild table back into the vector when it holds the vector's
  // items (stores out of order are gathered there, so that a row given again
  // or right to left is encoded once, not once per cell).
  void Flush();
  bool Pending() const { return FPending; }

private:
  int StoredSize() const;
  // Stores at a slot that is at or past the vector's end (cases without rebuild).
  uint8_t* AppendAt(int ASlot, uint8_t ACode, int AItemBytes, bool AVariable);
  uint8_t* RebuildAt(int ASlot, uint8_t ACode, int ALength, bool AVariable);

  TXLSMMUBlockManager& FOwner;
  const TXLSMMUSettings& FSettings;
  uint8_t* FVector = nullptr;
  TXLSMMUVectorIterator FIterator;
  bool FPending = false;  // the vector's items are in the rebuild table
};

// Expands a vector into one entry per slot, changes one entry and encodes the
// vector again. One object serves every rebuild of a store; its buffers grow
// geometrically and are kept.
class TXLSMMURebuildVector {
public:
  static constexpr int32_t EmptySlot = 0x7FFFFFFF;

  explicit TXLSMMURebuildVector(const TXLSMMUSettings& ASettings);

  // Fills the table from AVector (nullptr gives an empty table).
  void Create(const uint8_t* AVector);
  // Points slot ASlot at new, unset item bytes; returns their address in the buffer.
  uint8_t* SetFixedItem(int ASlot, uint8_t ACode);
  uint8_t* SetVarItem(int ASlot, uint8_t ACode, int ALength);
  // Empties the slots AFirst..ALast; the table ends after its last item left.
  void ClearSlots(int AFirst, int ALast);
  int CalcSize() const;
  // Writes the vector's slot count, last-run offset and runs (the header bytes
  // stay) and returns the address of slot ASlot's item in AVector.
  uint8_t* Encode(uint8_t* AVector, int ASlot);
  int EncodedSize() const { return FEncodedSize; }
  int Count() const { return FCount; }

private:
  uint8_t* NewEntry(int ASlot, int ABytes);
  int EntryBytes(int32_t AOffset) const;
  // Drops the entries that later ones replaced, when they make up most of
  // the buffer.
  void Pack();
  // The end of the stretch that starts at slot i: empty slots, one variable
  // item, or fixed items of one code. Size and encoding walk the same stretches.
  int StretchEnd(int i) const;

  const TXLSMMUSettings& FSettings;
  std::vector<uint8_t> FBuffer;  // entries: code byte, then the item bytes
  int FUsed = 0;
  int FLive = 0;                 // bytes of the entries slots point at
  std::vector<int32_t> FSlots;   // offset into FBuffer, EmptySlot for none
  int FCount = 0;
  int FEncodedSize = 0;
};

// Works on one block at a time; the caller owns the blocks.
class TXLSMMUBlockManager {
public:
  explicit TXLSMMUBlockManager(const TXLSMMUSettings& ASettings);
  ~TXLSMMUBlockManager();
  TXLSMMUBlockManager(const TXLSMMUBlockManager&) = delete;
  TXLSMMUBlockManager& operator=(const TXLSMMUBlockManager&) = delete;

  void SelectBlock(TXLSMMUBlock* ABlock);
  TXLSMMUBlock* Block() const { return FBlock; }
  int CurrentVector() const { return FCurrentVector; }

  void SelectVector(int AIndex);
  // Brings the current vector's bytes up to date (see the vector manager's
  // Flush); callers that read a block's data directly call it first.
  void Flush() { FVectorManager->Flush(); }
  uint8_t* GetVector(int AIndex);
  uint8_t* GetHeader(int AIndex);
  uint8_t* AddHeader(int AIndex);
  uint8_t* AddFixedItem(int AVector, int ASlot, uint8_t ACode) {
    if (AVector == FCurrentVector)
      if (uint8_t* p = FVectorManager->TryAppendFixed(ASlot, ACode)) return p;
    SelectVector(AVector);
    return FVectorManager->AddFixedItem(ASlot, ACode);
  }
  uint8_t* AddVarItem(int AVector, int ASlot, int ALength, uint8_t ACode);
  uint8_t* FindItem(int AVector, int ASlot, uint8_t& ACode);
  uint8_t* NextVector(int& AIndex);
  void GetDimension(int& AFirstVector, int& ALastVector, int& AFirstSlot, int& ALastSlot);

  // Data primitives; each re-reads the current vector's address afterwards.
  // AllocVector returns the new vector's offset.
  int AllocVector(int n);
  // Inserts n bytes at offset APosition of the block's data, inside or at the
  // end of the current vector.
  void InsertBytes(int APosition, int n);
  void ResizeVector(int AOld, int ANew);
  // Removes vector AIndex; its region becomes garbage, or free room when it
  // ends the data.
  void DeleteVector(int AIndex);
  // Packs the block's vectors into regions of their own size, without
  // garbage, and gives back the buffer's spare capacity.
  void TrimBlock(TXLSMMUBlock& ABlock);
  // Bytes of a vector: header and runs.
  int UsedSize(const uint8_t* AVector) const;

  TXLSMMUVectorManager& VectorManager() { return *FVectorManager; }
  TXLSMMURebuildVector& RebuildVector() { return *FRebuild; }
  const TXLSMMUSettings& Settings() const { return FSettings; }

private:
  void UpdateVectorAddress();
  // Grows (d > 0) or shrinks the current vector of AUsed bytes by d bytes at
  // APosition, moving it to a larger region when its own is too small.
  void ChangeVector(int APosition, int d, int AUsed);
  // Removes the garbage; with AExact every region shrinks to its vector.
  void Compact(TXLSMMUBlock& ABlock, bool AExact);

  const TXLSMMUSettings& FSettings;
  TXLSMMUBlock* FBlock = nullptr;
  int FCurrentVector = -1;
  std::unique_ptr<TXLSMMUVectorManager> FVectorManager;
  std::unique_ptr<TXLSMMURebuildVector> FRebuild;
};

// GetU16 and PutU16 are qualified: a unit that brings the BIFF units' own
// GetU16/PutU16 into the global namespace can include this header.
inline uint8_t* TXLSMMUVectorManager::TryAppendFixed(int ASlot, uint8_t ACode) {
  using namespace XLSMMU;
  if (!FVector || FPending || ASlot != XLSMMU::GetU16(FVector) || ASlot == 0) return nullptr;
  TXLSMMUBlock& block = *FOwner.Block();
  uint8_t* last = FVector + GetI32(FVector + LastRunOffset);
  if (last[1] & 0x80) return nullptr;
  uint8_t* end = last + 2 + last[0] * FSettings.ItemSizes[last[1]];
  uint8_t* data = block.Data.get();
  if (end != data + block.Size) return nullptr;
  const int size = FSettings.ItemSizes[ACode];
  // The vector ends the data, so its region is the last one and exactly its size.
  int32_t& region = block.Regions[static_cast<size_t>(FOwner.CurrentVector())];
  if (last[1] == ACode && last[0] < MaxRunCount) {
    if (block.Size + size > block.Capacity) return nullptr;
    block.Size += size;
    region += size;
    ++last[0];
  } else {
    if (block.Size + size + 2 > block.Capacity) return nullptr;
    block.Size += size + 2;
    region += size + 2;
    PutI32(FVector + LastRunOffset, static_cast<int32_t>(end - FVector));
    end = WriteRunHeader(end, 1, ACode);
  }
  XLSMMU::PutU16(FVector, static_cast<uint32_t>(ASlot + 1));
  FIterator.Reset(FVector);
  return end;
}
