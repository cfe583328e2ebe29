/*
 * Stores items in byte blocks that hold numbered vectors, whose slots are packed into runs: skip
 * bytes for empty slots, counted runs of fixed-size items of one code, and single items with a
 * length. The block manager selects a block and a vector; the vector manager appends at the end in
 * place and sends other stores through a slot table, written back when the vector is next read or
 * left. Block memory comes from an arena of mapped regions or from the heap. Growing or compacting
 * a block moves its vectors, so positions are kept as offsets.
 */
#include "XLSMMU.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

#include "UException.h"

using namespace XLSMMU;

void TXLSMMUSettings::SetItemSize(int ACode, int ASize) {
  if (ACode < 0 || ACode > 255) throw Exception("Index out of range");
  // A run records its code and count but not the item size, so stored vectors can be read only
  // with the sizes they were written with.
  ItemSizes[static_cast<size_t>(ACode)] = static_cast<uint8_t>(ASize);
}

// ---------------------------------------------------------------------------
// TXLSMMUArena

namespace {
constexpr size_t kHugePage = size_t{2} << 20;
constexpr size_t kArenaAlign = 16;
}  // namespace

// The deleter carries the origin of the data: arena memory goes back to its arena, heap memory
// came from malloc or realloc and needs free.
void TXLSMMUFreeDeleter::operator()(uint8_t* p) const {
  if (Arena) Arena->Release(p);
  else std::free(p);
}

void TXLSMMUBlockDeleter::operator()(TXLSMMUBlock* p) const {
  if (!Arena) {
    delete p;
    return;
  }
  // The destructor runs first because it still uses the block and may release its Data to the
  // arena; the block's own memory goes last.
  p->~TXLSMMUBlock();
  Arena->Release(reinterpret_cast<uint8_t*>(p));
}

// Regions are unmapped whatever is still allocated in them, so blocks and data whose deleters
// point here must be gone first.
TXLSMMUArena::~TXLSMMUArena() {
  for (const TRegion& r : FRegions) munmap(r.Base, RegionSize);
}

// Hands out the next bytes of the newest region, rounded up to 16: a request for 100 uses 112. If
// the rest of that region is too small, it stays unused and a new region is mapped. On nullptr
// Reserve turns to the heap.
uint8_t* TXLSMMUArena::Allocate(size_t ASize) {
  if (ASize == 0 || ASize > MaxAllocation) return nullptr;
  const size_t size = (ASize + kArenaAlign - 1) & ~(kArenaAlign - 1);
  if (FRegions.empty() || RegionSize - FRegions.back().Used < size) {
    // Mapped with a huge page of slack, so that the region can start on a
    // huge-page boundary; the slack is unmapped again.
    const size_t mapped = RegionSize + kHugePage;
    void* m = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (m == MAP_FAILED) return nullptr;
    auto* raw = static_cast<uint8_t*>(m);
    const auto address = reinterpret_cast<uintptr_t>(raw);
    // An address 1 MB past a 2 MB boundary moves up by 1 MB, leaving 1 MB to unmap on either side;
    // an aligned one stays and leaves all the slack at the end.
    uint8_t* base = raw + ((kHugePage - address % kHugePage) % kHugePage);
    if (base > raw) munmap(raw, static_cast<size_t>(base - raw));
    uint8_t* const end = base + RegionSize;
    if (end < raw + mapped) munmap(end, static_cast<size_t>(raw + mapped - end));
    // Only a hint: without huge pages the region works as any other memory.
    (void)madvise(base, RegionSize, MADV_HUGEPAGE);
    FRegions.push_back({base, 0, 0});
  }
  TRegion& r = FRegions.back();
  FLast = r.Base + r.Used;
  r.Used += size;
  ++r.Live;
  return FLast;
}

// Grows or shrinks the latest allocation in place, which works because nothing lies behind it. On
// false nothing has changed.
bool TXLSMMUArena::ResizeLast(uint8_t* APointer, size_t ANewSize) {
  if (!APointer || APointer != FLast) return false;
  TRegion& r = FRegions.back();
  const auto offset = static_cast<size_t>(APointer - r.Base);
  const size_t size = (ANewSize + kArenaAlign - 1) & ~(kArenaAlign - 1);
  if (ANewSize > MaxAllocation || size > RegionSize - offset) return false;
  r.Used = offset + size;
  return true;
}

// Apart from the latest allocation, room is not reused piece by piece: a region counts its live
// allocations and is given up whole when none is left. A pointer outside the regions is ignored.
void TXLSMMUArena::Release(uint8_t* APointer) {
  if (!APointer) return;
  // Mostly a recent region: blocks go about in the order they came.
  auto r = FRegions.end();
  while (r != FRegions.begin()) {
    --r;
    if (APointer >= r->Base && APointer < r->Base + RegionSize) break;
  }
  if (r == FRegions.end() || APointer < r->Base || APointer >= r->Base + RegionSize) return;
  --r->Live;
  // The latest allocation ends the used part, so its bytes can be handed out again at once. With
  // FLast cleared, nothing can be resized until the next Allocate.
  if (APointer == FLast) {
    r->Used = static_cast<size_t>(APointer - r->Base);
    FLast = nullptr;
  }
  if (r->Live > 0) return;
  if (r + 1 == FRegions.end()) {
    // The region allocations come from: all of it is room again.
    r->Used = 0;
    FLast = nullptr;
    return;
  }
  munmap(r->Base, RegionSize);
  FRegions.erase(r);
}

size_t TXLSMMUArena::Used() const {
  size_t n = 0;
  for (const TRegion& r : FRegions) n += r.Used;
  return n;
}

// ---------------------------------------------------------------------------
// TXLSMMUBlock

TXLSMMUBlock::TXLSMMUBlock() {
  // An offset of -1 marks a vector that does not exist.
  Offsets.fill(-1);
  Regions.fill(0);
}

// Makes room for ANewSize bytes and keeps the first Size bytes. Growing by half avoids a copy on
// every store: at a capacity of 100, a need of 101 gives 150. The buffer may move, so addresses
// into it must be taken again afterwards.
void TXLSMMUBlock::Reserve(int64_t ANewSize) {
  if (ANewSize <= Capacity) return;
  constexpr int64_t kMax = std::numeric_limits<int32_t>::max();
  if (ANewSize > kMax) throw Exception("Cell block is too large");
  int64_t capacity = std::max<int64_t>({ANewSize, int64_t{Capacity} + Capacity / 2, 64});
  capacity = std::min(capacity, kMax);
  const auto bytes = static_cast<size_t>(capacity);
  TXLSMMUArena* const from = Data.get_deleter().Arena;
  // A block starts in the arena and grows there while it is the latest
  // allocation; else it moves to the heap, so that blocks edited out of order
  // leave at most one copy each behind in the arena.
  if (from) {
    if (from->ResizeLast(Data.get(), bytes)) {
      Capacity = static_cast<int32_t>(capacity);
      return;
    }
  } else if (Arena && !Data) {
    if (uint8_t* p = Arena->Allocate(bytes)) {
      Data.reset(p);
      Data.get_deleter().Arena = Arena;
      Capacity = static_cast<int32_t>(capacity);
      return;
    }
  }
  uint8_t* p;
  if (from) {
    p = static_cast<uint8_t*>(std::malloc(bytes));
    if (!p) throw std::bad_alloc();
    if (Size > 0) std::memcpy(p, Data.get(), static_cast<size_t>(Size));
    // The old buffer must be released while the deleter still names the arena; only then is the
    // deleter switched, so that the new buffer goes to free.
    Data.reset(p);
    Data.get_deleter().Arena = nullptr;
  } else {
    // If realloc fails, Data still owns the old buffer and the block stays whole. If it succeeds,
    // the old pointer is already gone, so it is released rather than freed a second time.
    p = static_cast<uint8_t*>(std::realloc(Data.get(), bytes));
    if (!p) throw std::bad_alloc();
    (void)Data.release();
    Data.reset(p);
  }
  Capacity = static_cast<int32_t>(capacity);
}

void TXLSMMUBlock::Trim() {
  // An empty block is left out, since realloc to zero bytes may free the buffer.
  if (Capacity <= Size || Size == 0) return;
  if (TXLSMMUArena* arena = Data.get_deleter().Arena) {
    // Only the latest allocation can give its tail back.
    if (arena->ResizeLast(Data.get(), static_cast<size_t>(Size))) Capacity = Size;
    return;
  }
  auto* p = static_cast<uint8_t*>(std::realloc(Data.get(), static_cast<size_t>(Size)));
  if (!p) return;  // keeping the larger buffer is harmless
  (void)Data.release();
  Data.reset(p);
  Capacity = Size;
}

void TXLSMMUBlock::Free() {
  // The reset needs the deleter's arena, so that is cleared afterwards. The block's own Arena
  // stays, and the next Reserve tries it again.
  Data.reset();
  Data.get_deleter().Arena = nullptr;
  Size = 0;
  Capacity = 0;
  Garbage = 0;
  Offsets.fill(-1);
  Regions.fill(0);
}

// ---------------------------------------------------------------------------
// TXLSMMUVectorIterator

void TXLSMMUVectorIterator::Reset(uint8_t* AVector) {
  FVector = AVector;
  FRun = nullptr;
  FRunFirstSlot = 0;
  FRunSlots = 0;
  FRunBytes = 0;
  FItem = nullptr;
}

void TXLSMMUVectorIterator::LoadRun() {
  const TRunInfo run = DecodeRun(FRun, FSettings);
  FRunIsSkip = run.Skip;
  FRunSlots = run.Slots;
  FRunBytes = run.Bytes;
  FRunCode = run.Skip ? 0 : FRun[1];
}

// Returns the item in ASlot, or nullptr for an empty slot or one past the end. The last run found
// is remembered, so a walk from left to right passes each run once; a slot before that run starts
// over from the first. For a variable item ACode has bit 0x80 set and the result points at its
// two-byte length.
uint8_t* TXLSMMUVectorIterator::Find(int& ASlot, uint8_t& ACode) {
  if (!FVector || ASlot < 0 || ASlot >= GetU16(FVector)) return nullptr;
  if (!FRun || ASlot < FRunFirstSlot) {
    FRun = FVector + VectorFixedBytes + FSettings.HeaderSize;
    FRunFirstSlot = 0;
    LoadRun();
  }
  // ASlot is below the slot count, so a stored run holds it and the walk cannot pass the last one.
  while (ASlot >= FRunFirstSlot + FRunSlots) {
    FRunFirstSlot += FRunSlots;
    FRun += FRunBytes;
    LoadRun();
  }
  if (FRunIsSkip) {
    // Moved to the end of the skip, so that FindNext goes on at the next run: asking for slot 2 in
    // a skip over slots 0 to 4 sets ASlot to 4, and the search resumes at 5.
    ASlot = FRunFirstSlot + FRunSlots - 1;
    return nullptr;
  }
  ACode = FRunCode;
  // A variable item is alone in its run. In a fixed run with items of 8 bytes that starts at slot
  // 10, slot 13 lies 2 + 3 * 8 = 26 bytes in.
  if (ACode & 0x80) FItem = FRun + 2;
  else FItem = FRun + 2 + (ASlot - FRunFirstSlot) * FSettings.ItemSizes[ACode];
  return FItem;
}

// The search includes ASlot itself, so a caller must add one to go on after a hit.
uint8_t* TXLSMMUVectorIterator::FindNext(int& ASlot, uint8_t& ACode) {
  if (!FVector) return nullptr;
  const int count = GetU16(FVector);
  if (ASlot < 0) ASlot = 0;
  for (; ASlot < count; ++ASlot)
    if (uint8_t* item = Find(ASlot, ACode)) return item;
  return nullptr;
}

// ---------------------------------------------------------------------------
// TXLSMMUVectorManager

TXLSMMUVectorManager::TXLSMMUVectorManager(TXLSMMUBlockManager& AOwner, const TXLSMMUSettings& ASettings)
    : FOwner(AOwner), FSettings(ASettings), FIterator(ASettings) {}

// Must agree with WriteSkip: 300 empty slots take two full bytes of 127 and one for the 46 left,
// written as FF FF AE.
int TXLSMMUVectorManager::SkipBytes(int n) { return n / MaxRunCount + (n % MaxRunCount ? 1 : 0); }

uint8_t* TXLSMMUVectorManager::WriteSkip(uint8_t* APosition, int n) {
  for (; n >= MaxRunCount; n -= MaxRunCount) *APosition++ = 0xFF;
  if (n > 0) *APosition++ = static_cast<uint8_t>(0x80 + n);
  return APosition;
}

uint8_t* TXLSMMUVectorManager::WriteRunHeader(uint8_t* APosition, int ACount, uint8_t ACode) {
  APosition[0] = static_cast<uint8_t>(ACount);
  APosition[1] = ACode;
  return APosition + 2;
}

int TXLSMMUVectorManager::RunSize(const uint8_t* ARun) const { return DecodeRun(ARun, FSettings).Bytes; }

// Appends end with the new item and ClearSlots drops empty slots at the end, so the last counted
// slot is an occupied one. Without slots the result is -1.
int TXLSMMUVectorManager::LastSlot() {
  Flush();
  return FVector ? GetU16(FVector) - 1 : -1;
}

int TXLSMMUVectorManager::FirstSlot() {
  Flush();
  if (!FVector) return -1;
  const int count = GetU16(FVector);
  if (count == 0) return -1;
  const uint8_t* p = FVector + VectorFixedBytes + FSettings.HeaderSize;
  int n = 0;
  while (n < count && (*p & 0x80)) n += *p++ & 0x7F;
  return n < count ? n : -1;
}

uint8_t* TXLSMMUVectorManager::LastRun() const { return FVector + GetI32(FVector + LastRunOffset); }

uint8_t* TXLSMMUVectorManager::LastRunEnd() const { return FVector + StoredSize(); }

int TXLSMMUVectorManager::VectorSize() {
  Flush();
  return StoredSize();
}

// Adds the length of the last run to its offset, so no walk is needed. It does not flush: during a
// pending rebuild it gives the size of the old bytes, which Flush needs.
int TXLSMMUVectorManager::StoredSize() const {
  if (GetU16(FVector) == 0) return VectorFixedBytes + FSettings.HeaderSize;
  const int last = GetI32(FVector + LastRunOffset);
  return last + RunSize(FVector + last);
}

void TXLSMMUVectorManager::NewVector() {
  const int h = FSettings.HeaderSize;
  FOwner.AllocVector(VectorFixedBytes + h);
  PutU16(FVector, 0);
  // With no runs yet, this is the place where the first one will go.
  PutI32(FVector + LastRunOffset, VectorFixedBytes + h);
  if (h > 0) std::memcpy(FVector + VectorFixedBytes, FSettings.DefaultHeader.data(), static_cast<size_t>(h));
}

void TXLSMMUVectorManager::SetVector(uint8_t* AVector) {
  if (AVector && AVector == FVector) return;
  ResetVector(AVector);
}

// Unlike SetVector, this resets the iterator even when the address is unchanged, because the bytes
// there may have been rewritten and its remembered run would be stale.
void TXLSMMUVectorManager::ResetVector(uint8_t* AVector) {
  FVector = AVector;
  FIterator.Reset(AVector);
}

uint8_t* TXLSMMUVectorManager::FindItem(int ASlot, uint8_t& ACode) {
  Flush();
  return FIterator.Find(ASlot, ACode);
}

uint8_t* TXLSMMUVectorManager::FindNextItem(int& ASlot, uint8_t& ACode) {
  Flush();
  return FIterator.FindNext(ASlot, ACode);
}

// Makes room for the first run of a vector without slots and keeps a header stored earlier.
// Returns the place after the skip for the slots before ASlot; AppendAt fills in the count and the
// last-run offset.
uint8_t* TXLSMMUVectorManager::AppendItem(int ASlot, int ARunBytes) {
  const int h = FSettings.HeaderSize;
  const int base = VectorFixedBytes + h;
  const int size = base + SkipBytes(ASlot) + ARunBytes;
  if (!FVector) {
    FOwner.AllocVector(size);
    if (h > 0) std::memcpy(FVector + VectorFixedBytes, FSettings.DefaultHeader.data(), static_cast<size_t>(h));
  } else {
    FOwner.ResizeVector(base, size);
  }
  return WriteSkip(FVector + base, ASlot);
}

// Stores an item at or beyond the slot count. A fixed item that directly follows a run of its code
// joins it while the run has room; otherwise a new run is started after a skip for the gap. Slot 8
// in a vector of 5 slots writes a skip of 3 first. The caller fills in the item's bytes.
uint8_t* TXLSMMUVectorManager::AppendAt(int ASlot, uint8_t ACode, int AItemBytes, bool AVariable) {
  const int runBytes = AItemBytes + (AVariable ? 4 : 2);
  const int count = FVector ? GetU16(FVector) : 0;
  uint8_t* run;
  if (count == 0) {
    run = AppendItem(ASlot, runBytes);
  } else {
    const int lastOffset = GetI32(FVector + LastRunOffset);
    uint8_t* last = FVector + lastOffset;
    const int end = lastOffset + RunSize(last);
    if (!AVariable && ASlot == count && last[0] < MaxRunCount && last[1] == ACode) {
      // Extends the last run: the usual case of a row written left to right.
      const int offset = static_cast<int>(FVector - FOwner.Block()->Data.get());
      // InsertBytes measures the vector by its old count and last run, so both are updated only
      // afterwards. It may also move the vector, so the code goes on with offsets from the
      // refreshed FVector.
      FOwner.InsertBytes(offset + end, AItemBytes);
      FVector[lastOffset] = static_cast<uint8_t>(FVector[lastOffset] + 1);
      PutU16(FVector, static_cast<uint32_t>(ASlot + 1));
      return FVector + end;
    }
    const int gap = ASlot - count;
    const int skip = SkipBytes(gap);
    const int offset = static_cast<int>(FVector - FOwner.Block()->Data.get());
    FOwner.InsertBytes(offset + end, skip + runBytes);
    run = WriteSkip(FVector + end, gap);
  }
  PutU16(FVector, static_cast<uint32_t>(ASlot + 1));
  PutI32(FVector + LastRunOffset, static_cast<int32_t>(run - FVector));
  if (AVariable) {
    run[0] = 1;
    run[1] = static_cast<uint8_t>(ACode | 0x80);
    PutU16(run + 2, static_cast<uint32_t>(AItemBytes));
  } else {
    WriteRunHeader(run, 1, ACode);
  }
  // For a variable item this is the address of its length, as in Find and SetVarItem.
  return run + 2;
}

uint8_t* TXLSMMUVectorManager::RebuildAt(int ASlot, uint8_t ACode, int ALength, bool AVariable) {
  // The item's bytes live in the table until the vector is next read or left:
  // the stores that follow in this vector cost no rebuild of their own.
  TXLSMMURebuildVector& rebuild = FOwner.RebuildVector();
  if (!FPending) {
    rebuild.Create(FVector);
    FPending = true;
  }
  // The pointer leads into the table, not the vector, and holds only until the next store or
  // flush; what the caller writes there is encoded by Flush.
  return AVariable ? rebuild.SetVarItem(ASlot, ACode, ALength) : rebuild.SetFixedItem(ASlot, ACode);
}

void TXLSMMUVectorManager::Flush() {
  if (!FPending) return;
  FPending = false;
  TXLSMMURebuildVector& rebuild = FOwner.RebuildVector();
  const int size = rebuild.CalcSize();
  // The resize preserves the header, which Encode does not write. Encode checks no bounds, so the
  // room must match CalcSize exactly.
  FOwner.ResizeVector(StoredSize(), size);
  rebuild.Encode(FVector, -1);
  if (rebuild.EncodedSize() != size) throw Exception("Rebuild ex mem error");
  FIterator.Reset(FVector);
}

void TXLSMMUVectorManager::ClearSlots(int AFirst, int ALast) {
  // ClearSlots uses the same table as a pending rebuild, and Create would discard the stores
  // waiting in it.
  Flush();
  if (!FVector) return;
  AFirst = std::max(AFirst, 0);
  ALast = std::min(ALast, GetU16(FVector) - 1);
  if (AFirst > ALast) return;
  TXLSMMURebuildVector& rebuild = FOwner.RebuildVector();
  rebuild.Create(FVector);
  rebuild.ClearSlots(AFirst, ALast);
  // Splitting a run costs a run header: the vector may grow as well as shrink.
  const int size = rebuild.CalcSize();
  FOwner.ResizeVector(StoredSize(), size);
  rebuild.Encode(FVector, -1);
  if (rebuild.EncodedSize() != size) throw Exception("Rebuild ex mem error");
  FIterator.Reset(FVector);
}

uint8_t* TXLSMMUVectorManager::AddFixedItem(int ASlot, uint8_t ACode) {
  // While a rebuild is pending, a store past the end goes to the table too, as the stored count no
  // longer tells what the vector holds.
  if (FPending) return RebuildAt(ASlot, ACode, 0, false);
  if (FVector) {
    const int count = GetU16(FVector);
    if (ASlot < count) return RebuildAt(ASlot, ACode, 0, false);
    if (uint8_t* p = TryAppendFixed(ASlot, ACode)) return p;
  }
  return AppendAt(ASlot, ACode, FSettings.ItemSizes[ACode], false);
}

uint8_t* TXLSMMUVectorManager::AddVarItem(int ASlot, uint8_t ACode, int ALength) {
  // The length is stored in two bytes. Bit 0x80 of the code is kept free because it marks variable
  // items.
  if (ALength < 0 || ALength > 0xFFFF) throw Exception("Item too large");
  ACode &= 0x7F;
  if (FPending || (FVector && ASlot < GetU16(FVector))) return RebuildAt(ASlot, ACode, ALength, true);
  return AppendAt(ASlot, ACode, ALength, true);
}

// ---------------------------------------------------------------------------
// TXLSMMURebuildVector

TXLSMMURebuildVector::TXLSMMURebuildVector(const TXLSMMUSettings& ASettings)
    : FSettings(ASettings) {}

// An entry is a code, a two-byte length for variable items, and the item: 8 bytes take 9 as a
// fixed item and 11 as a variable one.
int TXLSMMURebuildVector::EntryBytes(int32_t AOffset) const {
  const uint8_t* e = FBuffer.data() + AOffset;
  return e[0] & 0x80 ? 3 + GetU16(e + 1) : 1 + FSettings.ItemSizes[e[0]];
}

// Copies the live entries to a new buffer and points their slots there. Garbage is left behind,
// and twice the live size leaves room for more stores.
void TXLSMMURebuildVector::Pack() {
  std::vector<uint8_t> packed(std::max<size_t>(static_cast<size_t>(FLive) * 2, 64));
  int used = 0;
  for (int i = 0; i < FCount; ++i) {
    int32_t& slot = FSlots[static_cast<size_t>(i)];
    if (slot == EmptySlot) continue;
    const int bytes = EntryBytes(slot);
    std::memcpy(packed.data() + used, FBuffer.data() + slot, static_cast<size_t>(bytes));
    slot = used;
    used += bytes;
  }
  FBuffer.swap(packed);
  FUsed = used;
}

// Reserves an entry at the end of the buffer for a slot. The address is good until the next call,
// which may replace the buffer.
uint8_t* TXLSMMURebuildVector::NewEntry(int ASlot, int ABytes) {
  if (ASlot < 0 || ASlot >= MaxSlots) throw Exception("Index out of range");
  if (ASlot < FCount && FSlots[static_cast<size_t>(ASlot)] != EmptySlot) {
    // An item stored again: its old entry becomes garbage.
    FLive -= EntryBytes(FSlots[static_cast<size_t>(ASlot)]);
    // Emptied so that Pack does not carry the old entry along.
    FSlots[static_cast<size_t>(ASlot)] = EmptySlot;
  }
  const size_t need = static_cast<size_t>(FUsed) + static_cast<size_t>(ABytes);
  if (need > FBuffer.size()) {
    if (FUsed > 2 * FLive) Pack();
    const size_t packedNeed = static_cast<size_t>(FUsed) + static_cast<size_t>(ABytes);
    if (packedNeed > FBuffer.size()) FBuffer.resize(std::max(packedNeed, FBuffer.size() * 2));
  }
  const int offset = FUsed;
  FUsed += ABytes;
  FLive += ABytes;
  // Slots from FCount on may still hold offsets of an earlier vector, so the gap up to the new
  // slot is emptied here.
  for (; FCount <= ASlot; ++FCount) FSlots[static_cast<size_t>(FCount)] = EmptySlot;
  FSlots[static_cast<size_t>(ASlot)] = offset;
  return FBuffer.data() + offset;
}

void TXLSMMURebuildVector::Create(const uint8_t* AVector) {
  // The slot table (64 KB) is made on the first rebuild, so that a store that
  // never rebuilds a vector (an empty sheet, a sheet written in order) costs
  // nothing for it.
  if (FSlots.empty()) FSlots.assign(MaxSlots, EmptySlot);
  FUsed = 0;
  FLive = 0;
  // A count of zero is enough to forget the previous vector; its slots need no clearing.
  FCount = 0;
  FEncodedSize = 0;
  if (!AVector) return;
  const int count = GetU16(AVector);
  const uint8_t* p = AVector + VectorFixedBytes + FSettings.HeaderSize;
  int slot = 0;
  while (slot < count) {
    const uint8_t b = p[0];
    if (b & 0x80) {
      const int n = b & 0x7F;
      for (int i = 0; i < n; ++i) FSlots[static_cast<size_t>(FCount++)] = EmptySlot;
      slot += n;
      p += 1;
    } else if (p[1] & 0x80) {
      const int length = GetU16(p + 2);
      // The entry is the run without its count byte, so code, length and bytes are copied as they
      // stand.
      std::memcpy(NewEntry(slot, 3 + length), p + 1, static_cast<size_t>(3 + length));
      ++slot;
      p += 4 + length;
    } else {
      const uint8_t code = p[1];
      const int size = FSettings.ItemSizes[code];
      const uint8_t* item = p + 2;
      for (int i = 0; i < b; ++i, item += size) {
        uint8_t* e = NewEntry(slot++, 1 + size);
        e[0] = code;
        std::memcpy(e + 1, item, static_cast<size_t>(size));
      }
      p = item;
    }
  }
}

uint8_t* TXLSMMURebuildVector::SetFixedItem(int ASlot, uint8_t ACode) {
  const int size = FSettings.ItemSizes[ACode];
  uint8_t* e = NewEntry(ASlot, 1 + size);
  e[0] = ACode;
  // Zeroed because the buffer may hold bytes of an earlier entry.
  std::memset(e + 1, 0, static_cast<size_t>(size));
  return e + 1;
}

uint8_t* TXLSMMURebuildVector::SetVarItem(int ASlot, uint8_t ACode, int ALength) {
  uint8_t* e = NewEntry(ASlot, 3 + ALength);
  e[0] = static_cast<uint8_t>(ACode | 0x80);
  PutU16(e + 1, static_cast<uint32_t>(ALength));
  std::memset(e + 3, 0, static_cast<size_t>(ALength));
  return e + 1;
}

// Empties the slots and then drops empty ones at the end, so that the encoded vector ends with an
// item, as StoredSize requires.
void TXLSMMURebuildVector::ClearSlots(int AFirst, int ALast) {
  for (int i = std::max(AFirst, 0); i <= ALast && i < FCount; ++i) {
    int32_t& slot = FSlots[static_cast<size_t>(i)];
    if (slot != EmptySlot) FLive -= EntryBytes(slot);
    slot = EmptySlot;
  }
  while (FCount > 0 && FSlots[static_cast<size_t>(FCount - 1)] == EmptySlot) --FCount;
}

// Returns the slot after the stretch starting at i: empty slots, or fixed items of one code. A
// variable item is a stretch of its own. CalcSize and Encode both walk by this, which keeps their
// sizes equal.
int TXLSMMURebuildVector::StretchEnd(int i) const {
  const int32_t first = FSlots[static_cast<size_t>(i)];
  int j = i + 1;
  if (first == EmptySlot) {
    while (j < FCount && FSlots[static_cast<size_t>(j)] == EmptySlot) ++j;
    return j;
  }
  const uint8_t code = FBuffer[static_cast<size_t>(first)];
  if (code & 0x80) return j;
  while (j < FCount && FSlots[static_cast<size_t>(j)] != EmptySlot &&
         FBuffer[static_cast<size_t>(FSlots[static_cast<size_t>(j)])] == code)
    ++j;
  return j;
}

// Counts what Encode will write. For 300 items of 8 bytes that is two runs of 127 * 8 + 2 = 1018
// and one of 46 * 8 + 2 = 370, together 2406, besides the fixed part.
int TXLSMMURebuildVector::CalcSize() const {
  int size = VectorFixedBytes + FSettings.HeaderSize;
  for (int i = 0, j; i < FCount; i = j) {
    j = StretchEnd(i);
    const int32_t offset = FSlots[static_cast<size_t>(i)];
    if (offset == EmptySlot) {
      size += TXLSMMUVectorManager::SkipBytes(j - i);
      continue;
    }
    const uint8_t* e = FBuffer.data() + offset;
    if (e[0] & 0x80) {
      size += 4 + GetU16(e + 1);
      continue;
    }
    const int d = j - i;
    const int s = FSettings.ItemSizes[e[0]];
    size += (d / MaxRunCount) * (MaxRunCount * s + 2);
    if (d % MaxRunCount) size += s * (d % MaxRunCount) + 2;
  }
  return size;
}

// Writes the runs, then the count and last-run offset. Returns the new address of the item in
// ASlot, or nullptr when that slot holds none, as for -1.
uint8_t* TXLSMMURebuildVector::Encode(uint8_t* AVector, int ASlot) {
  const int base = VectorFixedBytes + FSettings.HeaderSize;
  uint8_t* p = AVector + base;
  uint8_t* lastRun = nullptr;
  uint8_t* result = nullptr;
  for (int i = 0, j; i < FCount; i = j) {
    j = StretchEnd(i);
    const int32_t offset = FSlots[static_cast<size_t>(i)];
    if (offset == EmptySlot) {
      p = TXLSMMUVectorManager::WriteSkip(p, j - i);
      continue;
    }
    const uint8_t* e = FBuffer.data() + offset;
    if (e[0] & 0x80) {
      const int length = GetU16(e + 1);
      lastRun = p;
      p[0] = 1;
      std::memcpy(p + 1, e, static_cast<size_t>(3 + length));
      if (i == ASlot) result = p + 2;
      p += 4 + length;
      continue;
    }
    const uint8_t code = e[0];
    const size_t s = FSettings.ItemSizes[code];
    while (i < j) {
      const int n = std::min(MaxRunCount, j - i);
      lastRun = p;
      p = TXLSMMUVectorManager::WriteRunHeader(p, n, code);
      for (int k = 0; k < n; ++k, ++i) {
        if (i == ASlot) result = p;
        std::memcpy(p, FBuffer.data() + FSlots[static_cast<size_t>(i)] + 1, s);
        p += s;
      }
    }
  }
  PutU16(AVector, static_cast<uint32_t>(FCount));
  PutI32(AVector + LastRunOffset, static_cast<int32_t>(lastRun ? lastRun - AVector : base));
  FEncodedSize = static_cast<int>(p - AVector);
  return result;
}

// ---------------------------------------------------------------------------
// TXLSMMUBlockManager

TXLSMMUBlockManager::TXLSMMUBlockManager(const TXLSMMUSettings& ASettings)
    : FSettings(ASettings),
      FVectorManager(std::make_unique<TXLSMMUVectorManager>(*this, ASettings)),
      FRebuild(std::make_unique<TXLSMMURebuildVector>(ASettings)) {}

TXLSMMUBlockManager::~TXLSMMUBlockManager() = default;

void TXLSMMUBlockManager::SelectBlock(TXLSMMUBlock* ABlock) {
  // Flushed while FBlock is still the old block, because the pending table belongs to a vector
  // there.
  if (FBlock) FVectorManager->Flush();
  FBlock = ABlock;
  FCurrentVector = -1;
  FVectorManager->SetVector(nullptr);
}

void TXLSMMUBlockManager::UpdateVectorAddress() {
  uint8_t* v = nullptr;
  if (FBlock && FCurrentVector >= 0 && FBlock->Data) {
    const int32_t offset = FBlock->Offsets[static_cast<size_t>(FCurrentVector)];
    if (offset >= 0) v = FBlock->Data.get() + offset;
  }
  FVectorManager->ResetVector(v);
}

void TXLSMMUBlockManager::SelectVector(int AIndex) {
  // Staying on the same vector does not flush, so successive stores share one rebuild.
  if (AIndex == FCurrentVector) return;
  // The flush resizes the vector that FCurrentVector names, so it must come before the change.
  FVectorManager->Flush();
  FCurrentVector = AIndex;
  UpdateVectorAddress();
}

uint8_t* TXLSMMUBlockManager::GetVector(int AIndex) {
  SelectVector(AIndex);
  // SelectVector does not flush when the vector is already current. The flush may move the data,
  // so the address is read after it.
  FVectorManager->Flush();
  return FVectorManager->Vector();
}

uint8_t* TXLSMMUBlockManager::GetHeader(int AIndex) {
  uint8_t* v = GetVector(AIndex);
  return v ? v + VectorFixedBytes : nullptr;
}

uint8_t* TXLSMMUBlockManager::AddHeader(int AIndex) {
  SelectVector(AIndex);
  FVectorManager->Flush();
  if (!FVectorManager->Vector()) FVectorManager->NewVector();
  return FVectorManager->Vector() + VectorFixedBytes;
}

uint8_t* TXLSMMUBlockManager::AddVarItem(int AVector, int ASlot, int ALength, uint8_t ACode) {
  SelectVector(AVector);
  return FVectorManager->AddVarItem(ASlot, ACode, ALength);
}

uint8_t* TXLSMMUBlockManager::FindItem(int AVector, int ASlot, uint8_t& ACode) {
  SelectVector(AVector);
  if (!FVectorManager->Vector()) return nullptr;
  return FVectorManager->FindItem(ASlot, ACode);
}

// Selects the first existing vector at or after AIndex; a caller adds one to go on. At the end
// nothing stays selected and AIndex is -1, from which another call would start over at 0.
uint8_t* TXLSMMUBlockManager::NextVector(int& AIndex) {
  FVectorManager->Flush();
  for (int i = std::max(AIndex, 0); FBlock && i < TXLSMMUBlock::VectorCount; ++i)
    if (FBlock->Offsets[static_cast<size_t>(i)] >= 0) {
      SelectVector(i);
      AIndex = i;
      return FVectorManager->Vector();
    }
  FCurrentVector = -1;
  FVectorManager->SetVector(nullptr);
  AIndex = -1;
  return nullptr;
}

void TXLSMMUBlockManager::GetDimension(int& AFirstVector, int& ALastVector, int& AFirstSlot, int& ALastSlot) {
  // Without vectors the firsts stay above the lasts, which marks an empty range. A vector with
  // only a header widens the vector range but not the slot range.
  AFirstVector = std::numeric_limits<int32_t>::max();
  AFirstSlot = std::numeric_limits<int32_t>::max();
  ALastVector = -2147483646;
  ALastSlot = -2147483646;
  if (!FBlock) return;
  FVectorManager->Flush();
  for (int i = 0; i < TXLSMMUBlock::VectorCount; ++i) {
    if (FBlock->Offsets[static_cast<size_t>(i)] < 0) continue;
    AFirstVector = std::min(AFirstVector, i);
    ALastVector = std::max(ALastVector, i);
    SelectVector(i);
    const int first = FVectorManager->FirstSlot();
    const int last = FVectorManager->LastSlot();
    if (first >= 0) AFirstSlot = std::min(AFirstSlot, first);
    if (last >= 0) ALastSlot = std::max(ALastSlot, last);
  }
}

int TXLSMMUBlockManager::AllocVector(int n) {
  const int offset = FBlock->Size;
  // Comes before Size changes, as it copies only Size bytes and may throw, leaving the block as it
  // was.
  FBlock->Reserve(int64_t{FBlock->Size} + n);
  FBlock->Size += n;
  FBlock->Offsets[static_cast<size_t>(FCurrentVector)] = offset;
  FBlock->Regions[static_cast<size_t>(FCurrentVector)] = n;
  UpdateVectorAddress();
  return offset;
}

int TXLSMMUBlockManager::UsedSize(const uint8_t* AVector) const {
  if (GetU16(AVector) == 0) return VectorFixedBytes + FSettings.HeaderSize;
  const int last = GetI32(AVector + LastRunOffset);
  return last + FVectorManager->RunSize(AVector + last);
}

// Changes the current vector's length by d at APosition, an offset in the block; AUsed is its
// length before. It grows inside its region, then by extending a region at the block's end, else
// by moving to the end with half as much to spare: a need of 100 takes 150.
void TXLSMMUBlockManager::ChangeVector(int APosition, int d, int AUsed) {
  TXLSMMUBlock& b = *FBlock;
  const auto cur = static_cast<size_t>(FCurrentVector);
  int offset = b.Offsets[cur];
  const int region = b.Regions[cur];
  const int need = AUsed + d;
  if (need > region) {
    if (offset + region == b.Size) {
      // The last region grows with the buffer.
      b.Reserve(int64_t{b.Size} + (need - region));
      b.Size += need - region;
      b.Regions[cur] = need;
    } else {
      const int64_t grown = int64_t{need} + need / 2;
      b.Reserve(b.Size + grown);
      uint8_t* data = b.Data.get();
      std::memcpy(data + b.Size, data + offset, static_cast<size_t>(AUsed));
      // APosition counts from the start of the block, so it moves along with the vector.
      APosition += b.Size - offset;
      offset = b.Size;
      b.Offsets[cur] = offset;
      b.Regions[cur] = static_cast<int32_t>(grown);
      b.Size += static_cast<int32_t>(grown);
      b.Garbage += region;
    }
  }
  uint8_t* data = b.Data.get();
  const int end = offset + AUsed;
  if (APosition < end) std::memmove(data + APosition + d, data + APosition, static_cast<size_t>(end - APosition));
  // Abandoned regions are squeezed out once they exceed half the block, such as 501 of 1000 bytes.
  // This can move the current vector, so its address is refreshed last.
  if (b.Garbage > b.Size / 2) Compact(b, false);
  UpdateVectorAddress();
}

void TXLSMMUBlockManager::InsertBytes(int APosition, int n) {
  ChangeVector(APosition, n, UsedSize(FVectorManager->Vector()));
}

void TXLSMMUBlockManager::ResizeVector(int AOld, int ANew) {
  if (ANew != AOld) ChangeVector(FBlock->Offsets[static_cast<size_t>(FCurrentVector)] + AOld, ANew - AOld, AOld);
}

void TXLSMMUBlockManager::DeleteVector(int AIndex) {
  // A pending rebuild must not outlive its vector, or a later flush would write to one that is
  // gone.
  if (AIndex == FCurrentVector) FVectorManager->Flush();
  TXLSMMUBlock& b = *FBlock;
  const auto i = static_cast<size_t>(AIndex);
  if (b.Offsets[i] < 0) return;
  // A region at the block's end is cut off at once; another one waits as garbage for Compact.
  if (b.Offsets[i] + b.Regions[i] == b.Size) b.Size = b.Offsets[i];
  else b.Garbage += b.Regions[i];
  b.Offsets[i] = -1;
  b.Regions[i] = 0;
  if (AIndex == FCurrentVector) UpdateVectorAddress();
}

// Slides the vectors down over abandoned regions. AExact also cuts each region to the bytes in
// use; otherwise spare room for growth is kept. Callers must refresh the current vector's address.
void TXLSMMUBlockManager::Compact(TXLSMMUBlock& ABlock, bool AExact) {
  std::array<uint8_t, TXLSMMUBlock::VectorCount> order;
  int count = 0;
  for (int i = 0; i < TXLSMMUBlock::VectorCount; ++i)
    if (ABlock.Offsets[static_cast<size_t>(i)] >= 0) order[static_cast<size_t>(count++)] = static_cast<uint8_t>(i);
  std::sort(order.begin(), order.begin() + count,
            [&](uint8_t x, uint8_t y) { return ABlock.Offsets[x] < ABlock.Offsets[y]; });
  // In offset order every vector moves down or stays: no region grows.
  uint8_t* data = ABlock.Data.get();
  int to = 0;
  for (int k = 0; k < count; ++k) {
    const size_t i = order[static_cast<size_t>(k)];
    const int used = UsedSize(data + ABlock.Offsets[i]);
    std::memmove(data + to, data + ABlock.Offsets[i], static_cast<size_t>(used));
    ABlock.Offsets[i] = to;
    if (AExact) ABlock.Regions[i] = used;
    to += ABlock.Regions[i];
  }
  ABlock.Size = to;
  ABlock.Garbage = 0;
}

void TXLSMMUBlockManager::TrimBlock(TXLSMMUBlock& ABlock) {
  if (&ABlock == FBlock) FVectorManager->Flush();
  if (ABlock.Size == 0) return;
  // Regions lose their spare room here, so a later store that lengthens a vector before the last
  // one moves it to the end.
  Compact(ABlock, true);
  ABlock.Trim();
  if (&ABlock == FBlock) UpdateVectorAddress();
}
