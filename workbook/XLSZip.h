#pragma once
// ZIP archives of the file formats: XLSX packages and the stored empty-workbook
// template. Written exactly as PKWARE's APPNOTE without extensions (version 20,
// deflate or stored, no data descriptors, no ZIP64, no folder entries);
// archives of other producers are read too (data descriptors, comments,
// stored entries). Sizes and offsets are 32-bit: past 4 GB is an error.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "XLSUtils.h"

struct TDeflater;
struct z_stream_s;
class TDeflateBlocks;

// Raw deflate (no zlib header) into a target stream, at level 1, counting the
// bytes taken in and their CRC-32 on the way.
class TCompressionStream : public TStream {
public:
  // sizeLimit: the most uncompressed bytes the stream accepts; name: for the message.
  TCompressionStream(TStream& target, uint64_t sizeLimit, std::string name);
  ~TCompressionStream() override;

  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  // Only the current position (bytes taken in so far) can be asked for.
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  // Flushes the rest of the deflate stream; writing after it is an error.
  void Finish();
  // Ends what was taken in so far at a byte boundary with no reference past
  // it (a full flush), every block written out, the stream staying open: the
  // target then holds deflate blocks that another stream's can follow.
  void FlushSegment();
  // Joins deflate blocks made by another stream ended with FlushSegment
  // (`deflatedSize` bytes, which `writeDeflated` writes to the stream it is
  // given, of `length` uncompressed bytes with CRC-32 `crc`) into this entry,
  // as if those bytes had been written here.
  void AppendSegment(const std::function<void(TStream&)>& writeDeflated, uint64_t deflatedSize, uint32_t crc,
                     uint64_t length);

  uint32_t Crc32() const { return FCrc; }
  uint64_t TotalIn() const { return FTotalIn; }
  uint64_t TotalOut() const { return FTotalOut; }

private:
  void Deflate(const uint8_t* data, size_t size, int flush);
  TStream& FTarget;
  // Large entries on several threads: independent blocks, see XLSZip.cpp.
  std::unique_ptr<TDeflateBlocks> FBlocks;
  std::unique_ptr<TDeflater> FZ;
  std::unique_ptr<uint8_t[]> FIn, FOut;
  size_t FInUsed = 0;
  uint32_t FCrc = 0;
  uint64_t FTotalIn = 0, FTotalOut = 0;
  uint64_t FLimit;
  std::string FName;
  bool FFinished = false;
};

// Raw inflate of the bytes at [start, start + compressed size) of a source
// stream. The source's position is set before every read, so several entries
// of one archive can be read side by side.
class TDecompressionStream : public TStream {
public:
  // compressedSize < 0: read until the deflate stream ends.
  TDecompressionStream(TStream& source, int64_t start, int64_t compressedSize);
  ~TDecompressionStream() override;

  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  // Forward seeks inflate and skip; a backward seek starts again from the
  // beginning of the entry.
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t GetSize() override { return -1; }

  // True once the deflate stream's end marker was inflated.
  bool StreamEnded() const { return FEnded; }
  // True when no more output can come (end marker or input exhausted).
  bool AtEnd() const { return FEnded || FInputDone; }
  int64_t CompressedConsumed() const;
  int64_t Position() const { return FPosition; }

private:
  void Reset();
  TStream& FSource;
  int64_t FStart, FLimit;
  std::unique_ptr<z_stream_s> FZ;
  std::unique_ptr<uint8_t[]> FIn;
  int64_t FSourcePos = 0;  // source bytes fetched so far
  int64_t FPosition = 0;   // bytes handed out
  bool FEnded = false, FInputDone = false;
};

struct TLocalFile {
  uint32_t Signature = 0x04034B50;
  uint16_t VersionNeeded = 20;
  uint16_t Flags = 0;
  uint16_t Method = 8;
  uint32_t DateTime = 0;
  uint32_t Crc32 = 0;
  uint32_t CompressedSize = 0;
  uint32_t UncompressedSize = 0;
  uint16_t NameLength = 0;
  uint16_t ExtraLength = 0;
  std::string Name;   // stored bytes
  std::string Extra;
  int64_t DataPosition = 0;
};

struct TCentralDirectoryFile {
  uint32_t Signature = 0x02014B50;
  uint16_t VersionMadeBy = 20;
  uint16_t VersionNeeded = 20;
  uint16_t Flags = 0;
  uint16_t Method = 8;
  uint32_t DateTime = 0;
  uint32_t Crc32 = 0;
  uint32_t CompressedSize = 0;
  uint32_t UncompressedSize = 0;
  uint16_t NameLength = 0;
  uint16_t ExtraLength = 0;
  uint16_t CommentLength = 0;
  uint16_t DiskNumberStart = 0;
  uint16_t InternalAttributes = 0;
  uint32_t ExternalAttributes = 0x20;
  uint32_t LocalHeaderOffset = 0;
  std::string Name;
  std::string Extra;
  std::string Comment;
};

struct TEndOfCentralDir {
  uint32_t Signature = 0x06054B50;
  uint16_t DiskNumber = 0;
  uint16_t CentralDirDisk = 0;
  uint16_t EntriesOnDisk = 0;
  uint16_t TotalEntries = 0;
  uint32_t CentralDirSize = 0;
  uint32_t CentralDirOffset = 0;
  uint16_t CommentLength = 0;
};

class TXLSZipArchive;

// Raised for an entry whose data is damaged, cut short or too large; it
// names the entry, and a reader that knows the archive's file names that too.
class EXLSZipEntryError : public Exception {
public:
  EXLSZipEntryError(std::string entry, const std::string& message) : Exception(message), FEntry(std::move(entry)) {}
  // The message with the archive named after the entry.
  std::string Within(const std::string& archive) const;

private:
  std::string FEntry;
};

// What an archive is open for.
enum class TZipMode { Closed, Read, Write };

class TXLSZipFile : public TStream {
public:
  explicit TXLSZipFile(TXLSZipArchive& archive);
  ~TXLSZipFile() override;

  const std::string& GetFileName() const { return FFileName; }
  void OpenData();
  void CloseData();
  bool IsOpen() const { return FOpen; }
  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t GetSize() override { return FLocal.UncompressedSize; }
  // Copies the whole entry; raises when its data is damaged or cut short, and
  // into a memory stream when the entry is past MaxMemoryEntrySize.
  void ExtractToStream(TStream& destination);
  int CentralRecordSize() const {
    return 46 + FCentral.NameLength + FCentral.ExtraLength + FCentral.CommentLength;
  }

  TCentralDirectoryFile& Central() { return FCentral; }
  TLocalFile& Local() { return FLocal; }
  const TCentralDirectoryFile& Central() const { return FCentral; }
  const TLocalFile& Local() const { return FLocal; }

private:
  friend class TXLSZipArchive;
  void Verify();
  TXLSZipArchive& FArchive;
  TCentralDirectoryFile FCentral;
  TLocalFile FLocal;
  std::string FFileName;  // UTF-8
  std::unique_ptr<TDecompressionStream> FInflate;
  bool FOpen = false;
  bool FVerified = false;
  int64_t FStoredPos = 0;  // stored entries: bytes handed out
  uint32_t FCrc = 0;       // zlib CRC of the bytes handed out
  int64_t FCrcPos = 0;     // bytes the CRC covers (seeking backwards resets it)
  bool FCrcValid = true;
};

class TXLSZipArchive : public TObject {
public:
  TXLSZipArchive();
  ~TXLSZipArchive() override;
  TXLSZipArchive(const TXLSZipArchive&) = delete;
  TXLSZipArchive& operator=(const TXLSZipArchive&) = delete;

  void OpenRead(TStream& stream);
  void OpenWrite(TStream& stream);
  void AddFile(const std::string& name, TStream& source) { WriteEntry(name, source); }
  void WriteEntry(const std::string& name, TStream& source);
  // The stream stays the archive's; hand it back to EndEntry.
  TCompressionStream* BeginEntry(const std::string& name);
  void EndEntry(TStream* stream);
  void Close();
  // After a failed write: closes without writing anything more (an entry
  // still streaming is dropped, no central directory is written) and lets go
  // of the stream, which may be gone by then.
  void Abandon();

  int IndexOf(const std::string& name) const;
  int Count() const { return static_cast<int>(FEntries.size()); }
  TXLSZipFile* GetItems(int index) const;
  TXLSZipFile* NewEntry();
  TZipMode Mode() const { return FMode; }
  TStream* Stream() const { return FStream; }
  const TEndOfCentralDir& EndOfCentralDir() const { return FEnd; }
  TCompressionStream* ActiveEntry() const { return FActive.get(); }

  // Reads count bytes at offset into buffer: the number read, or -1.
  using TReadAt = std::function<int64_t(int64_t offset, void* buffer, int64_t count)>;
  // Empty when the package's own records fit a file of `size` bytes, read
  // through readAt, else the reason. With an end-of-central-directory
  // record: its directory lies in the file, and every entry's data before
  // the directory, with no more between them than headers may hold. Without
  // one (a package cut short): its entries follow one another up to the
  // file's end. Told before the file is read whole: a signature planted in
  // front of gigabytes of nothing is refused at once.
  static std::string StructureFault(const TReadAt& readAt, int64_t size);

  static constexpr uint64_t MaxZipSize = 0xFFFFFFFEull;  // 0xFFFFFFFF means "see ZIP64"
  static constexpr int MaxZipEntries = 65535;
  // The largest entry ExtractToStream copies into a memory stream: parts past
  // it are read as streams, so hostile sizes cost no memory.
  static constexpr int64_t MaxMemoryEntrySize = int64_t{64} << 20;

protected:
  // Tests lower it to reach the limit without writing gigabytes.
  uint64_t FSizeLimit = MaxZipSize;

private:
  friend class TXLSZipFile;
  void InitEndOfCentralDir();
  void ReadDirectory();
  bool FindEndOfCentralDir();
  bool ReadCentralDir();
  void ReadLocalHeaders();
  void ReadLocalHeader(TXLSZipFile& entry, int64_t offset);
  void ScanLocalHeaders();
  void WriteCentralDir();
  TXLSZipFile& StartEntry(const std::string& name, uint16_t method);
  void FinishEntry(TXLSZipFile& entry, uint32_t crc, uint64_t compressed, uint64_t uncompressed);
  void WriteLocalHeaderAt(const TXLSZipFile& entry, int64_t offset);
  void IndexName(const std::string& name, int index);
  void DropLastEntry();
  void CloseEntries();

  TZipMode FMode = TZipMode::Closed;
  TStream* FStream = nullptr;
  TEndOfCentralDir FEnd;
  int64_t FEndPosition = -1;
  std::vector<std::unique_ptr<TXLSZipFile>> FEntries;
  std::unordered_map<std::string, int> FNames;  // ASCII upper-cased name -> first index
  std::unique_ptr<TCompressionStream> FActive;
  TXLSZipFile* FActiveEntry = nullptr;
  int64_t FDataStart = 0;
  int64_t FArchiveEnd = 0;
};

namespace XLSZip {
std::string NormalizeZipName(const std::string& name);
// Whether an entry of that name can be written: its normalized name must have
// a CP1252 form (no UTF-8 names are written) no longer than 65535 bytes.
bool IsStorableName(const std::string& name);
// Threads that deflate a large entry in independent blocks: 0 (the default)
// uses every core, 1 keeps one deflate stream per entry.
void SetDeflateThreads(int count);
int DeflateThreads();

// Bytes deflated on their own, as an entry's block workers deflate them.
struct TDeflatedPiece {
  std::unique_ptr<uint8_t[]> Data;
  size_t Size = 0;     // deflated bytes in Data
  uint32_t Crc = 0;    // CRC-32 of the bytes taken in
  size_t Length = 0;   // bytes taken in
};
// Raw deflate at the entries' level, ended with a full flush and no final
// block: pieces made apart join, in order, into one entry's stream
// (TCompressionStream::AppendSegment).
TDeflatedPiece DeflateFlushed(const void* data, size_t size);
}
