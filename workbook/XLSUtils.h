#pragma once
// Small shared parts of the spreadsheet engine: the numbered error and warning
// reporter, streams, index-keeping lists, the CRC-32 the style hashes use, and a
// few text helpers. Positions and lengths of texts count UTF-16 units.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <typeinfo>
#include <utility>
#include <vector>

#include "UException.h"
#include "UObject.h"

// ---------------------------------------------------------------------------
// Streams

enum class TSeekOrigin : uint8_t { soBeginning, soCurrent, soEnd };

class TStream : public TObject {
public:
  // Bytes actually read; 0 at the end of the data.
  virtual int64_t Read(void* buffer, int64_t count) = 0;
  virtual int64_t Write(const void* buffer, int64_t count) = 0;
  // The new position.
  virtual int64_t Seek(int64_t offset, TSeekOrigin origin) = 0;
  virtual int64_t GetSize();

  int64_t GetPosition() { return Seek(0, TSeekOrigin::soCurrent); }
  void SetPosition(int64_t position) { Seek(position, TSeekOrigin::soBeginning); }
  // Read or write exactly count bytes or raise.
  void ReadBuffer(void* buffer, int64_t count);
  void WriteBuffer(const void* buffer, int64_t count);
  // Copies count bytes from the source's position; count 0 copies the whole
  // source from its start.
  int64_t CopyFrom(TStream& source, int64_t count);
};

// A stream over one growing block of memory.
class TMemoryStream : public TStream {
public:
  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t GetSize() override { return FSize; }
  void SetSize(int64_t size);
  void Clear();
  const uint8_t* Memory() const { return FMemory; }
  // The bytes its block holds room for; a write past them moves to a block
  // of the most of the bytes written, twice as many and 4 KB.
  int64_t Capacity() const { return FCapacity; }
  // Room for capacity bytes at the least (see Capacity).
  void Reserve(int64_t capacity);
  std::string_view View() const { return {reinterpret_cast<const char*>(FMemory), static_cast<size_t>(FSize)}; }
  void LoadFromBytes(std::string_view bytes);

protected:
  uint8_t* FMemory = nullptr;
  int64_t FSize = 0;
  int64_t FPosition = 0;
  bool FExternal = false;

private:
  std::unique_ptr<uint8_t[]> FOwned;
  int64_t FCapacity = 0;
};

// Reads a block that the caller owns, in place: nothing is copied and the
// stream never frees or writes the block.
class TPointerMemoryStream : public TMemoryStream {
public:
  void SetPointer(const void* memory, int64_t size);
  int64_t Write(const void* buffer, int64_t count) override;
};

// ---------------------------------------------------------------------------
// Errors and warnings

enum TXLSErrorLevel : uint8_t { xelMessage = 0, xelHint, xelWarning, xelError, xelFatal, xelDebug };
// Bit n set = level n.
using TXLSErrorLevels = uint8_t;
constexpr TXLSErrorLevels XLSLevelBit(TXLSErrorLevel level) { return static_cast<TXLSErrorLevels>(1u << level); }

class TXLSErrorManager;
using TXLSErrorEvent = std::function<void(TXLSErrorManager* sender, TXLSErrorLevel level, const std::string& text)>;

class TXLSErrorManager : public TObject {
public:
  struct TMessage {
    std::string Text;
    int Code;
  };

  TXLSErrorManager() = default;

  void Error(const std::string& text, int code);
  void Warning(const std::string& text, int code);
  // The code, ": " and the message of the code (argument substituted).
  static std::string GetMessageText(const std::string& text, int code);

  int LastError() const { return FLastError; }
  void SetLastError(int value) { FLastError = value; }
  bool SaveToList() const { return FSaveToList; }
  void SetSaveToList(bool value) { FSaveToList = value; }
  TXLSErrorLevels Filter() const { return FFilter; }
  void SetFilter(TXLSErrorLevels value) { FFilter = value; }
  const TXLSErrorEvent& OnError() const { return FOnError; }
  void SetOnError(TXLSErrorEvent event) { FOnError = std::move(event); }

  int HintCount() const { return FHints + FWarnings + FErrors + FFatals; }
  int WarningCount() const { return FWarnings + FErrors + FFatals; }
  int ErrorCount() const { return FErrors + FFatals; }
  int FatalCount() const { return FFatals; }
  const std::vector<TMessage>& Messages() const { return FMessages; }

private:
  TXLSErrorEvent FOnError;
  TXLSErrorLevels FFilter = XLSLevelBit(xelDebug);
  bool FSaveToList = false;
  std::vector<TMessage> FMessages;
  int FLastError = 0;
  int FHints = 0, FWarnings = 0, FErrors = 0, FFatals = 0;
};

// ---------------------------------------------------------------------------
// Lists

// The message a list raises for an index outside it.

class TIntegerList : public TObject {
public:
  int Add(int32_t value);
  int32_t GetItems(int index) const;
  int32_t Pop();
  int Count() const { return static_cast<int>(FItems.size()); }
  void Clear() { FItems.clear(); }

private:
  std::vector<int32_t> FItems;
};

class TIndexObject : public TObject {
public:
  int Index = -1;
  // The object's sub-object of the given kind, or nullptr.
  virtual TObject* RequestObject(const std::type_info& kind);
};

// Owns its items and keeps every item's Index equal to its position. Slots may
// hold nullptr (cell-format lists keep a freed format's place); renumbering
// skips them.
class TIndexObjectList : public TObject {
public:
  ~TIndexObjectList() override;
  int Count() const { return static_cast<int>(FItems.size()); }
  // Raises a list index error outside 0 .. Count - 1. Inline: cells look up
  // their format through it on every store.
  TIndexObject* GetItems(int index) const {
    if (index < 0 || index >= Count()) RaiseListIndexError(index);
    return FItems[static_cast<size_t>(index)].get();
  }
  int Add(std::unique_ptr<TIndexObject> item);
  // Inserting in the middle leaves renumbering to ReIndex.
  void Insert(int index, std::unique_ptr<TIndexObject> item);
  void Delete(int index);
  // Deletes, in one pass, every item pick(item, position) chooses: the others
  // keep their order and are renumbered once. pick sees each slot once, in
  // order, and must not look at the list. Answers how many went.
  template <class TPick>
  int DeleteWhere(TPick pick);
  // Deletes the items from index on.
  void DeleteFrom(int index);
  std::unique_ptr<TIndexObject> Extract(int index);
  int IndexOfItem(const TIndexObject* item) const;
  void ReIndex(int from = 0);
  // Frees every item.
  void ClearItems();

protected:
  std::vector<std::unique_ptr<TIndexObject>> FItems;
};

template <class TPick>
int TIndexObjectList::DeleteWhere(TPick pick) {
  // The items go once the list holds only those that stay.
  std::vector<std::unique_ptr<TIndexObject>> gone;
  std::size_t kept = 0;
  for (std::size_t i = 0; i < FItems.size(); ++i) {
    if (pick(FItems[i].get(), static_cast<int>(i))) {
      gone.push_back(std::move(FItems[i]));
      continue;
    }
    if (kept != i) FItems[kept] = std::move(FItems[i]);
    ++kept;
  }
  if (gone.empty()) return 0;
  FItems.resize(kept);
  ReIndex(0);
  return static_cast<int>(gone.size());
}

// ---------------------------------------------------------------------------
// Functions

namespace XLSUtils {
// 1-based UTF-16 position of the first / last occurrence, -1 when absent.
int CPos(char16_t ch, std::string_view text);
int CRPos(char16_t ch, std::string_view text);
// With ch in text: head := the part before its first occurrence, text := the part
// after it; otherwise head := text and text := empty.
void SplitAtChar(char16_t ch, std::string& text, std::string& head);
// The CRC register after the bytes, without the final inversion; 0xFFFFFFFF
// for a count of 0 or less.
uint32_t CalcCRC32(const void* buffer, int64_t count);
double EmuToCm(int64_t emu);
int64_t CmToEmu(double cm);
bool Is8BitString(std::string_view text);
template <class T>
T Clamp(T value, T min, T max) {
  return value < min ? min : (value > max ? max : value);
}
std::string IndentText(int level);
// Peeks the next four bytes for a ZIP local-header signature; the position
// does not move.
bool IsZipStream(TStream& stream);
} // namespace XLSUtils
