/*
 * Reads and writes ZIP archives over a seekable stream that the caller owns. Writing goes through
 * StartEntry, which puts down a provisional local header, then a compressor that deflates behind
 * it, then FinishEntry, which goes back to fill in CRC and sizes; the central directory is written
 * by Close. Reading takes the end record and the central directory, or scans the local headers
 * when no end record is found, and inflates an entry when it is read, checking its size and
 * CRC-32. Archive and entries share one stream position, so code here seeks before it reads or
 * writes data, and one entry at a time can be written.
 */
#include "XLSZip.h"

#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <ctime>
#include <deque>
#include <future>
#include <thread>
#include <vector>

#include "ULittleEndian.h"
#include "ULog.h"
#include "UStringUtil.h"
#include "UUnicode.h"

namespace {
constexpr size_t kBufSize = 64 * 1024;
// Signatures are compared after a little-endian read, so 0x04034B50 stands in the file as the
// bytes 50 4B 03 04, "PK" and two control bytes.
constexpr uint32_t kLocalSig = 0x04034B50;
constexpr uint32_t kCentralSig = 0x02014B50;
constexpr uint32_t kEndSig = 0x06054B50;
constexpr uint32_t kDescriptorSig = 0x08074B50;
constexpr uint32_t kZip64LocatorSig = 0x07064B50;

using ULittleEndian::Get16;
using ULittleEndian::Get32;
using ULittleEndian::Put16;
using ULittleEndian::Put32;

// Reads up to count bytes, looping over short reads; the bytes actually read.
int64_t ReadFully(TStream& s, void* buffer, int64_t count) {
  auto* p = static_cast<uint8_t*>(buffer);
  int64_t got = 0;
  while (got < count) {
    const int64_t n = s.Read(p + got, count - got);
    // Zero or a negative result ends the loop without an error, so callers compare the returned
    // count with the one they asked for.
    if (n <= 0) break;
    got += n;
  }
  return got;
}

uint32_t DosDateTimeNow() {
  const std::time_t now = std::time(nullptr);
  std::tm t{};
  localtime_r(&now, &t);
  // Seconds are kept in steps of two: 10:30:21 gives (10 << 11) + (30 << 5) + 10 = 21450.
  const uint32_t time = static_cast<uint32_t>((t.tm_hour << 11) | (t.tm_min << 5) | (t.tm_sec / 2));
  // The date counts years from 1980, so a clock set earlier is clamped; a negative difference
  // would spill into the other bits.
  const int year = std::max(t.tm_year + 1900, 1980);
  const uint32_t date = static_cast<uint32_t>(((year - 1980) << 9) | ((t.tm_mon + 1) << 5) | t.tm_mday);
  // Written as one little-endian 32-bit field, the low half comes first, which gives the header
  // its time followed by its date.
  return (date << 16) | time;
}

// The CRC-32 of ZIP (zlib's crc32), at ISA-L's speed.
uint32_t Crc(uint32_t crc, const uint8_t* p, size_t n) {
  // The running value is both seed and result, so several calls over consecutive pieces give the
  // same CRC as one call over all of them. With n of 0 the seed comes back unchanged.
  while (n > 0) {
    const uint64_t chunk = std::min<size_t>(n, UINT_MAX);
    crc = crc32_gzip_refl(crc, p, chunk);
    p += chunk;
    n -= chunk;
  }
  return crc;
}

[[noreturn]] void RaiseTooLarge(const std::string& name) {
  throw Exception("File " + UStringUtil::Quoted(name) + " is too large for a ZIP file (4 GB at most)");
}

std::string DecodeName(const std::string& raw, uint16_t flags) {
  // Bit 11: the producer stored the name as UTF-8; otherwise it is the ANSI code page.
  if (flags & 0x0800) return UUnicode::SanitizeUtf8(raw);
  return UUnicode::Cp1252ToUtf8(raw);
}

void SerializeLocal(const TLocalFile& h, std::string& out) {
  uint8_t b[30];
  Put32(b, h.Signature);
  Put16(b + 4, h.VersionNeeded);
  Put16(b + 6, h.Flags);
  Put16(b + 8, h.Method);
  Put32(b + 10, h.DateTime);
  Put32(b + 14, h.Crc32);
  Put32(b + 18, h.CompressedSize);
  Put32(b + 22, h.UncompressedSize);
  Put16(b + 26, h.NameLength);
  Put16(b + 28, h.ExtraLength);
  // Replaces what out held, while SerializeCentral appends, so that the whole directory can be
  // gathered in one string. The offsets above must stay in step with ParseLocal.
  out.assign(reinterpret_cast<const char*>(b), 30);
  out += h.Name;
  out += h.Extra;
}

void SerializeCentral(const TCentralDirectoryFile& c, std::string& out) {
  uint8_t b[46];
  Put32(b, c.Signature);
  Put16(b + 4, c.VersionMadeBy);
  Put16(b + 6, c.VersionNeeded);
  Put16(b + 8, c.Flags);
  Put16(b + 10, c.Method);
  Put32(b + 12, c.DateTime);
  Put32(b + 16, c.Crc32);
  Put32(b + 20, c.CompressedSize);
  Put32(b + 24, c.UncompressedSize);
  Put16(b + 28, c.NameLength);
  Put16(b + 30, c.ExtraLength);
  Put16(b + 32, c.CommentLength);
  Put16(b + 34, c.DiskNumberStart);
  Put16(b + 36, c.InternalAttributes);
  Put32(b + 38, c.ExternalAttributes);
  Put32(b + 42, c.LocalHeaderOffset);
  out.append(reinterpret_cast<const char*>(b), 46);
  out += c.Name;
  out += c.Extra;
  out += c.Comment;
}

// Fills just the 30 fixed bytes. NameLength and ExtraLength then tell the caller how many bytes
// follow for the name and the extra field.
void ParseLocal(const uint8_t* b, TLocalFile& h) {
  h.Signature = Get32(b);
  h.VersionNeeded = Get16(b + 4);
  h.Flags = Get16(b + 6);
  h.Method = Get16(b + 8);
  h.DateTime = Get32(b + 10);
  h.Crc32 = Get32(b + 14);
  h.CompressedSize = Get32(b + 18);
  h.UncompressedSize = Get32(b + 22);
  h.NameLength = Get16(b + 26);
  h.ExtraLength = Get16(b + 28);
}
} // namespace

// ---------------------------------------------------------------------------
// Deflate in independent blocks
//
// A large entry is cut into blocks of BlockSize bytes, each deflated on its
// own thread by a fresh raw deflate stream at the same settings and ended
// with a full flush (byte-aligned, no final-block mark); the last one ends
// the stream. Concatenated in order they form one valid deflate stream;
// the CRC-32 of the blocks is joined with crc32_combine. At most two blocks
// per thread are in flight, so memory stays bounded whatever the entry size.

namespace {
// Zero means that EffectiveThreads picks the processor count. Atomic, because it may be set while
// other threads read it.
std::atomic<int> DeflateThreadCount{0};
constexpr size_t BlockSize = 1 << 20;

int EffectiveThreads() {
  const int n = DeflateThreadCount.load();
  if (n > 0) return n;
  // Asked once: each call reads the online processors from /sys, and an
  // export asks for every batch of rows and every block it deflates.
  static const int processors = [] {
    const unsigned hw = std::thread::hardware_concurrency();
    // The standard lets hardware_concurrency return 0 when the count is unknown; one thread is
    // then used, which turns deflating in blocks off.
    return hw > 0 ? static_cast<int>(hw) : 1;
  }();
  return processors;
}

using TDeflatedBlock = XLSZip::TDeflatedPiece;
} // namespace

// A raw deflate stream of ISA-L at level 1: on the sheets' XML three to four
// times zlib's level 1 speed, and a smaller file.
struct TDeflater {
  enum TFlush { None, Full, Finish };
  isal_zstream Z;
  // ISA-L needs working memory from its caller at level 1. Z keeps a bare pointer into this
  // buffer, so the two must live equally long.
  std::unique_ptr<uint8_t[]> LevelBuf{new uint8_t[ISAL_DEF_LVL1_DEFAULT]};
  TDeflater() {
    // Sets every field to its default, so the level, its buffer and the format have to be assigned
    // after it.
    isal_deflate_init(&Z);
    Z.level = 1;
    Z.level_buf = LevelBuf.get();
    Z.level_buf_size = ISAL_DEF_LVL1_DEFAULT;
    // Raw deflate without a gzip or zlib wrapper, as a ZIP entry holds it; the CRC is therefore
    // computed separately.
    Z.gzip_flag = IGZIP_DEFLATE;
  }
  // Takes size bytes (at most UINT_MAX) in; with Full what was taken in ends
  // at a byte boundary that refers to nothing before it, with Finish the
  // stream ends. Until Done, each Step deflates into the output window the
  // caller sets (next_out, avail_out) after it.
  void Take(const uint8_t* data, size_t size, TFlush flush) {
    // The data is not copied: the caller must keep it alive and unchanged until Done returns true.
    FFlush = flush;
    Z.next_in = const_cast<uint8_t*>(data);
    Z.avail_in = static_cast<uint32_t>(size);
    Z.flush = flush == None ? NO_FLUSH : FULL_FLUSH;
    Z.end_of_stream = flush == Finish ? 1 : 0;
  }
  void Step() {
    if (isal_deflate(&Z) != COMP_OK) throw Exception("ZIP compression error");
  }
  // Everything is taken in and flushed once a step leaves room in the
  // output window; the end also once the stream's state says so.
  bool Done() const {
    // A completely filled window may mean that more output is waiting inside the stream, so one
    // more step is asked for even if it then yields nothing.
    if (Z.avail_in > 0 || Z.avail_out == 0) return false;
    return FFlush != Finish || Z.internal_state.state == ZSTATE_END;
  }

private:
  TFlush FFlush = None;
};

namespace {
// Works on its arguments and locals alone, so blocks can run on several threads at once. Length
// and Crc describe the input, not the deflated bytes, because that is what crc32_combine needs
// when the pieces are joined.
TDeflatedBlock DeflateBlock(const uint8_t* data, size_t size, bool last) {
  TDeflatedBlock out;
  out.Length = size;
  out.Crc = Crc(0, data, size);
  TDeflater z;
  z.Take(data, size, last ? TDeflater::Finish : TDeflater::Full);
  // Room for data that does not shrink, made larger should it not do.
  // Left uninitialised: deflate fills what is used, and zeroing the room of
  // every block first would cost as much as a good part of its deflate.
  size_t capacity = size + size / 8 + 1024;
  // A full block of 1,048,576 bytes gets 1,048,576 + 131,072 + 1,024 = 1,180,672 bytes of room. An
  // empty last block still gets 1,024, enough to hold the end of the stream.
  out.Data.reset(new uint8_t[capacity]);
  for (;;) {
    z.Z.next_out = out.Data.get() + out.Size;
    // The stream counts its window in 32 bits, so a room above 4 GB is offered in parts; the next
    // round continues at out.Size.
    z.Z.avail_out = static_cast<uint32_t>(std::min<size_t>(capacity - out.Size, UINT32_MAX));
    const size_t before = z.Z.avail_out;
    z.Step();
    out.Size += before - z.Z.avail_out;
    if (z.Done()) break;
    // The room is full and the stream is not done. What is there moves to a buffer twice the size,
    // and the next round sets next_out afresh, since the old pointer is gone.
    if (out.Size == capacity) {
      std::unique_ptr<uint8_t[]> larger(new uint8_t[capacity * 2]);
      std::memcpy(larger.get(), out.Data.get(), out.Size);
      out.Data = std::move(larger);
      capacity *= 2;
    }
  }
  return out;
}
} // namespace

// Gathers input into blocks, lets workers deflate them and keeps their futures in a queue. Results
// are taken from the front, so the output keeps the input's order whichever worker ends first. The
// target stream, the CRC and the totals are touched by the calling thread alone.
class TDeflateBlocks {
public:
  explicit TDeflateBlocks(int threads) : FMaxPending(static_cast<size_t>(threads) * 2) { FCurrent.reserve(BlockSize); }
  ~TDeflateBlocks() {
    // Blocks are still pending here when a write has failed. Waiting without get() drops their
    // results and exceptions, so the destructor does not throw one of them.
    for (auto& f : FPending)
      if (f.valid()) f.wait();
  }
  // While this is false no block has left, and the entry may still be deflated by the single
  // stream. Once it is true the entry must be ended by a last block.
  bool Started() const { return FStarted; }
  std::vector<uint8_t>& Current() { return FCurrent; }
  // Every block handed out is written, in order.
  void Drain(TStream& target, uint32_t& crc, uint64_t& totalOut) {
    while (!FPending.empty()) WriteFront(target, crc, totalOut);
  }
  // Later blocks follow bytes written past this object.
  void MarkStarted() { FStarted = true; }
  // Hands the gathered block to a worker; writes out finished ones in order.
  void Submit(bool last, TStream& target, uint32_t& crc, uint64_t& totalOut) {
    FStarted = true;
    std::vector<uint8_t> block;
    // The swap hands the storage over without a copy, and the lambda then owns it, so the worker's
    // input does not change while FCurrent gathers the next block.
    block.swap(FCurrent);
    FCurrent.reserve(BlockSize);
    FPending.push_back(std::async(std::launch::async, [input = std::move(block), last] {
      return DeflateBlock(input.data(), input.size(), last);
    }));
    while (FPending.size() >= FMaxPending || (last && !FPending.empty())) WriteFront(target, crc, totalOut);
  }

private:
  void WriteFront(TStream& target, uint32_t& crc, uint64_t& totalOut) {
    // Waits for the oldest block and rethrows what its worker threw. In that case the used-up
    // future stays in the queue, which is why the destructor asks valid() first.
    TDeflatedBlock b = FPending.front().get();
    FPending.pop_front();
    if (b.Size > 0) target.WriteBuffer(b.Data.get(), static_cast<int64_t>(b.Size));
    totalOut += b.Size;
    // The length must be that of the uncompressed block: combining shifts the earlier CRC past
    // that many bytes.
    crc = static_cast<uint32_t>(crc32_combine(crc, b.Crc, static_cast<z_off_t>(b.Length)));
  }
  // Submit writes out the oldest block as soon as the queue reaches this number. With 4 threads it
  // is 8, so the eighth block waits for the first and seven stay queued.
  size_t FMaxPending;
  bool FStarted = false;
  std::vector<uint8_t> FCurrent;
  std::deque<std::future<TDeflatedBlock>> FPending;
};

// Deflates on the calling thread and ends with a full flush, not with the end of the stream. The
// piece can thus be placed inside another entry: its Size, Crc and Length are the values
// AppendSegment asks for.
XLSZip::TDeflatedPiece XLSZip::DeflateFlushed(const void* data, size_t size) {
  if (size > UINT_MAX) throw Exception("ZIP compression error");
  return DeflateBlock(static_cast<const uint8_t*>(data), size, false);
}

// Negative counts become 0, the automatic choice. A compression stream reads the count when it is
// constructed, so streams already open keep theirs.
void XLSZip::SetDeflateThreads(int count) { DeflateThreadCount = std::max(0, count); }
int XLSZip::DeflateThreads() { return EffectiveThreads(); }

// ---------------------------------------------------------------------------
// TCompressionStream

TCompressionStream::TCompressionStream(TStream& target, uint64_t sizeLimit, std::string name)
    : FTarget(target), FZ(std::make_unique<TDeflater>()), FIn(new uint8_t[kBufSize]), FOut(new uint8_t[kBufSize]),
      FCrc(0), FLimit(sizeLimit), FName(std::move(name)) {
  // With one thread FBlocks stays null, and that null is what sends Write, Finish and FlushSegment
  // down the single-stream path.
  const int threads = EffectiveThreads();
  if (threads > 1) FBlocks = std::make_unique<TDeflateBlocks>(threads);
}

// Defined here, where TDeflater and TDeflateBlocks are complete types that unique_ptr can delete.
// It does not call Finish, so data still gathered in an unfinished stream is dropped.
TCompressionStream::~TCompressionStream() = default;

int64_t TCompressionStream::Read(void*, int64_t) { throw Exception("Stream read error"); }

int64_t TCompressionStream::Seek(int64_t offset, TSeekOrigin origin) {
  // The one seek allowed asks for the current position, which is the count of uncompressed bytes
  // taken in.
  if (offset == 0 && origin == TSeekOrigin::soCurrent) return static_cast<int64_t>(FTotalIn);
  throw Exception("Invalid stream operation");
}

void TCompressionStream::Deflate(const uint8_t* data, size_t size, int flush) {
  // Every byte passes here exactly once: the CRC runs over whole blocks, not
  // over each small write.
  if (size > 0) FCrc = Crc(FCrc, data, size);
  TDeflater& z = *FZ;
  // The flush mode goes with the last chunk alone; chunks before it are passed with None. The loop
  // also runs once for size 0, so that a flush or the end of the stream is written without new
  // input.
  for (;;) {
    const size_t chunk = std::min<size_t>(size, UINT32_MAX);
    size -= chunk;
    z.Take(data, chunk, size > 0 ? TDeflater::None : static_cast<TDeflater::TFlush>(flush));
    data += chunk;
    do {
      z.Z.next_out = FOut.get();
      z.Z.avail_out = static_cast<uint32_t>(kBufSize);
      z.Step();
      const size_t produced = kBufSize - z.Z.avail_out;
      // A step may just take input in and produce nothing yet.
      if (produced > 0) {
        FTarget.WriteBuffer(FOut.get(), static_cast<int64_t>(produced));
        FTotalOut += produced;
      }
    } while (!z.Done());
    if (size == 0) break;
  }
}

int64_t TCompressionStream::Write(const void* buffer, int64_t count) {
  if (count <= 0) return 0;
  if (FFinished) throw Exception("Stream write error");
  // The inner min keeps the subtraction from wrapping. With a limit of 100 and 90 bytes taken in,
  // 10 are left and a write of 11 is refused; the check comes before any state changes.
  if (static_cast<uint64_t>(count) > FLimit - std::min(FLimit, FTotalIn)) RaiseTooLarge(FName);
  const auto* p = static_cast<const uint8_t*>(buffer);
  const size_t n = static_cast<size_t>(count);
  FTotalIn += n;
  if (FBlocks) {
    // Gathered into blocks; an entry smaller than one block is deflated by
    // the single stream when it finishes, as without threads.
    size_t done = 0;
    // A write may fill several blocks. With 1,000,000 bytes gathered, a write of 100,000 first
    // adds 48,576 and submits the full block, then the other 51,424 begin the next one.
    while (done < n) {
      std::vector<uint8_t>& block = FBlocks->Current();
      const size_t take = std::min(n - done, BlockSize - block.size());
      block.insert(block.end(), p + done, p + done + take);
      done += take;
      if (block.size() == BlockSize) FBlocks->Submit(false, FTarget, FCrc, FTotalOut);
    }
    return count;
  }
  // Small writes (an XML writer's pieces) are gathered: deflate's per-call cost
  // is far above a copy of a few bytes.
  if (n <= kBufSize / 4) {
    // Gathered data goes out before it would overflow the buffer: with 60,000 bytes held, 10,000
    // more would make 70,000, above 65,536, so the 60,000 are deflated and the buffer starts again
    // with the new ones.
    if (FInUsed + n > kBufSize) {
      Deflate(FIn.get(), FInUsed, TDeflater::None);
      FInUsed = 0;
    }
    std::memcpy(FIn.get() + FInUsed, p, n);
    FInUsed += n;
    return count;
  }
  // A large write skips the buffer, so the smaller ones gathered before it must be deflated first
  // or the bytes would change order.
  if (FInUsed > 0) {
    Deflate(FIn.get(), FInUsed, TDeflater::None);
    FInUsed = 0;
  }
  Deflate(p, n, TDeflater::None);
  return count;
}

void TCompressionStream::Finish() {
  // A second call does nothing, so the end of the stream is written once.
  if (FFinished) return;
  if (FBlocks) {
    // The last block is submitted even when nothing is gathered, as after exactly 2 MiB of input:
    // an empty block then carries the end of the stream.
    if (FBlocks->Started()) FBlocks->Submit(true, FTarget, FCrc, FTotalOut);
    else Deflate(FBlocks->Current().data(), FBlocks->Current().size(), TDeflater::Finish);
    FBlocks.reset();
    FFinished = true;
    return;
  }
  Deflate(FIn.get(), FInUsed, TDeflater::Finish);
  FInUsed = 0;
  FFinished = true;
}

// Brings the target, the CRC and the output total up to date with all input so far, and ends the
// output at a byte boundary. AppendSegment depends on this before it places foreign bytes.
void TCompressionStream::FlushSegment() {
  if (FFinished) throw Exception("Stream write error");
  if (FBlocks) {
    // Blocks already submitted end in a full flush themselves, so with nothing gathered no further
    // one is needed.
    if (!FBlocks->Current().empty()) FBlocks->Submit(false, FTarget, FCrc, FTotalOut);
    // Submit may leave blocks in flight; they must be in the target before anything else is
    // written there.
    FBlocks->Drain(FTarget, FCrc, FTotalOut);
    return;
  }
  // Needed even when FInUsed is 0, because the stream may still hold input that was passed earlier
  // without a flush.
  Deflate(FIn.get(), FInUsed, TDeflater::Full);
  FInUsed = 0;
}

// Places data deflated elsewhere into this entry. writeDeflated has to write exactly deflatedSize
// bytes of raw deflate, ended by a full flush and without a final-block mark, or the rest of the
// entry would not be decoded. The crc and length are those of the same data uncompressed.
void TCompressionStream::AppendSegment(const std::function<void(TStream&)>& writeDeflated, uint64_t deflatedSize,
                                       uint32_t crc, uint64_t length) {
  if (length > FLimit - std::min(FLimit, FTotalIn)) RaiseTooLarge(FName);
  FlushSegment();
  // After a full flush the running stream refers to nothing before it, so
  // its later blocks may follow the joined ones.
  if (FBlocks) FBlocks->MarkStarted();
  writeDeflated(FTarget);
  FTotalOut += deflatedSize;
  FTotalIn += length;
  // Valid only because FlushSegment has brought FCrc up to the end of the preceding data.
  FCrc = static_cast<uint32_t>(crc32_combine(FCrc, crc, static_cast<z_off_t>(length)));
}

// ---------------------------------------------------------------------------
// TDecompressionStream

TDecompressionStream::TDecompressionStream(TStream& source, int64_t start, int64_t compressedSize)
    : FSource(source), FStart(start), FLimit(compressedSize), FZ(std::make_unique<z_stream>()),
      FIn(new uint8_t[kBufSize]) {
  // Null allocator fields make zlib use its own malloc and free, so the structure has to be
  // cleared before inflateInit2.
  std::memset(FZ.get(), 0, sizeof(z_stream));
  // Negative window bits select raw deflate without a header, here with the full 32 KiB window.
  if (inflateInit2(FZ.get(), -15) != Z_OK) throw Exception("Can not start ZIP decompression");
}

TDecompressionStream::~TDecompressionStream() { inflateEnd(FZ.get()); }

void TDecompressionStream::Reset() {
  inflateReset(FZ.get());
  // Input still buffered belongs to the old position; dropping it makes the next Read fetch again
  // from FStart.
  FZ->avail_in = 0;
  FZ->next_in = nullptr;
  FSourcePos = 0;
  FPosition = 0;
  FEnded = FInputDone = false;
}

// Bytes fetched from the source less those inflate has not used: 65,536 fetched with 536 left over
// gives 65,000. ScanLocalHeaders finds the end of an entry's data this way.
int64_t TDecompressionStream::CompressedConsumed() const { return FSourcePos - FZ->avail_in; }

int64_t TDecompressionStream::Read(void* buffer, int64_t count) {
  if (count <= 0 || FEnded) return 0;
  z_stream& z = *FZ;
  z.next_out = static_cast<Bytef*>(buffer);
  z.avail_out = static_cast<uInt>(std::min<int64_t>(count, UINT_MAX));
  const uInt requested = z.avail_out;
  while (z.avail_out > 0) {
    if (z.avail_in == 0 && !FInputDone) {
      int64_t want = static_cast<int64_t>(kBufSize);
      // A negative limit means that the size is unknown, and reading goes on to the end of the
      // deflate stream. With a limit of 70,000 the fetches are 65,536 and then 4,464 bytes, never
      // into the next entry.
      if (FLimit >= 0) want = std::min(want, FLimit - FSourcePos);
      int64_t got = 0;
      if (want > 0) {
        // Sought before each fetch, because other entries read through the same source and move
        // its position.
        FSource.Seek(FStart + FSourcePos, TSeekOrigin::soBeginning);
        got = ReadFully(FSource, FIn.get(), want);
      }
      if (got <= 0) {
        // No error yet: inflate may still hold output from earlier input, so it gets another call.
        FInputDone = true;
      } else {
        FSourcePos += got;
        z.next_in = FIn.get();
        z.avail_in = static_cast<uInt>(got);
      }
    }
    const uInt before = z.avail_out;
    const int ret = inflate(&z, Z_NO_FLUSH);
    if (ret == Z_STREAM_END) {
      FEnded = true;
      break;
    }
    if (ret == Z_OK || ret == Z_BUF_ERROR) {
      // No output, no input left and none to come: the data was cut short. The read returns what
      // it has, and the caller learns of the cut from StreamEnded or from TXLSZipFile's check.
      if (z.avail_out == before && z.avail_in == 0 && FInputDone) break;
      continue;
    }
    throw Exception("ZIP file data is damaged (" + std::string(z.msg ? z.msg : "inflate error") + ")");
  }
  const int64_t n = requested - z.avail_out;
  FPosition += n;
  return n;
}

int64_t TDecompressionStream::Write(const void*, int64_t) { throw Exception("Not implemented, write"); }

int64_t TDecompressionStream::Seek(int64_t offset, TSeekOrigin origin) {
  int64_t target = offset;
  if (origin == TSeekOrigin::soCurrent) target = FPosition + offset;
  else if (origin == TSeekOrigin::soEnd) throw Exception("Invalid stream operation");
  // Inflating runs forward only, so a step back starts again at the first byte. The loop below
  // then inflates and discards up to the target; a target past the end leaves the position at the
  // end.
  if (target < FPosition) Reset();
  uint8_t scratch[4096];
  while (FPosition < target) {
    if (Read(scratch, std::min<int64_t>(sizeof scratch, target - FPosition)) <= 0) break;
  }
  return FPosition;
}

// ---------------------------------------------------------------------------
// TXLSZipFile

TXLSZipFile::TXLSZipFile(TXLSZipArchive& archive) : FArchive(archive) {}

TXLSZipFile::~TXLSZipFile() = default;

void TXLSZipFile::OpenData() {
  CloseData();
  // Without a stream, or with a method other than 0 and 8, FOpen stays false and the next Read
  // throws.
  if (!FArchive.FStream) return;
  FStoredPos = 0;
  FCrc = static_cast<uint32_t>(crc32(0, nullptr, 0));
  FCrcPos = 0;
  FCrcValid = true;
  FVerified = false;
  if (FCentral.Method == 8) {
    // The data is located by the local header's fields, while the method is taken from the central
    // record.
    FInflate = std::make_unique<TDecompressionStream>(*FArchive.FStream, FLocal.DataPosition, FLocal.CompressedSize);
    FOpen = true;
  } else if (FCentral.Method == 0) {
    FArchive.FStream->Seek(FLocal.DataPosition, TSeekOrigin::soBeginning);
    FOpen = true;
  }
}

void TXLSZipFile::CloseData() {
  FInflate.reset();
  FOpen = false;
}

// Puts the archive's name right behind the entry's first mention, so "CRC error in ZIP file entry
// X" becomes "CRC error in ZIP file entry X of Y". A text that does not mention the entry gets "
// in Y" at its end.
std::string EXLSZipEntryError::Within(const std::string& archive) const {
  std::string text = what();
  const std::string entry = UStringUtil::Quoted(FEntry);
  const std::size_t at = text.find(entry);
  if (at == std::string::npos) return text + " in " + UStringUtil::Quoted(archive);
  return text.insert(at + entry.size(), " of " + UStringUtil::Quoted(archive));
}

void TXLSZipFile::Verify() {
  if (FVerified || !FCrcValid) return;
  // Set before the checks, so a failure is thrown once; calls after it return at once unless the
  // flag is cleared again.
  FVerified = true;
  const int64_t expected = FLocal.UncompressedSize;
  const std::string entry = UStringUtil::Quoted(FFileName);
  // Sizes are compared before the CRC, since a wrong length would almost surely show as a CRC
  // error too and hide the clearer message.
  if (FCrcPos < expected)
    throw EXLSZipEntryError(FFileName, "ZIP file entry " + entry + " is incomplete: " + std::to_string(FCrcPos) +
                                           " of " + std::to_string(expected) + " bytes");
  if (FCrcPos > expected)
    throw EXLSZipEntryError(FFileName, "ZIP file entry " + entry + " holds more data than its header says");
  if (FCrc != FLocal.Crc32) throw EXLSZipEntryError(FFileName, "CRC error in ZIP file entry " + entry);
}

int64_t TXLSZipFile::Read(void* buffer, int64_t count) {
  if (!FOpen) throw Exception("ZIP file is not open");
  if (count <= 0) return 0;
  int64_t n;
  bool atEnd;
  if (FInflate) {
    n = FInflate->Read(buffer, count);
    atEnd = FInflate->AtEnd() || n < count;
  } else {
    // A stored entry has no end mark of its own; CompressedSize alone keeps the read from running
    // into the next header.
    const int64_t left = static_cast<int64_t>(FLocal.CompressedSize) - FStoredPos;
    const int64_t want = std::min(count, std::max<int64_t>(left, 0));
    n = 0;
    if (want > 0) {
      FArchive.FStream->Seek(FLocal.DataPosition + FStoredPos, TSeekOrigin::soBeginning);
      n = ReadFully(*FArchive.FStream, buffer, want);
    }
    FStoredPos += n;
    atEnd = n < count;
  }
  if (n > 0) {
    // The CRC covers the bytes in the order they are handed out, which is why FCrcPos also serves
    // as the read position and why Seek has to read its way forward.
    FCrc = Crc(FCrc, static_cast<const uint8_t*>(buffer), static_cast<size_t>(n));
    FCrcPos += n;
  }
  // Data past the size the header gives, or a complete size: check now. Data
  // that ends short is handed out first; the read that finds nothing more fails.
  if (FCrcPos > static_cast<int64_t>(FLocal.UncompressedSize)) {
    // The check may already have passed when the size was reached. If the header says 100 and a
    // later read brings 5 more, the position is 105 and the entry must be judged again.
    FVerified = false;
    Verify();
  } else if (FCrcPos == static_cast<int64_t>(FLocal.UncompressedSize) || (atEnd && n == 0)) {
    Verify();
  }
  return n;
}

int64_t TXLSZipFile::Write(const void*, int64_t) { throw Exception("Not implemented, write"); }

int64_t TXLSZipFile::Seek(int64_t offset, TSeekOrigin origin) {
  if (!FOpen) throw Exception("ZIP file is not open");
  int64_t target = offset;
  if (origin == TSeekOrigin::soCurrent) target = FCrcPos + offset;
  else if (origin == TSeekOrigin::soEnd) target = static_cast<int64_t>(FLocal.UncompressedSize) + offset;
  if (target == FCrcPos) return FCrcPos;
  // Going back starts over, so every byte handed out still passes the CRC.
  if (target < FCrcPos) OpenData();
  // Skipping forward reads and discards, so a seek that reaches the entry's end also runs Verify
  // and may throw its errors. Past the end it stops at the last byte there is.
  uint8_t scratch[4096];
  while (FCrcPos < target) {
    if (Read(scratch, std::min<int64_t>(sizeof scratch, target - FCrcPos)) <= 0) break;
  }
  return FCrcPos;
}

void TXLSZipFile::ExtractToStream(TStream& destination) {
  // The limit holds for memory streams alone and is tested on the declared size, before any data
  // is read; other destinations take larger entries.
  if (dynamic_cast<TMemoryStream*>(&destination) && FLocal.UncompressedSize > TXLSZipArchive::MaxMemoryEntrySize)
    throw EXLSZipEntryError(FFileName, "ZIP entry " + UStringUtil::Quoted(FFileName) +
                                           " is larger than 64 MiB and cannot be read into memory");
  OpenData();
  struct TCloser {
    // Closes the entry on every way out, including an exception from Read or from the destination.
    TXLSZipFile& F;
    ~TCloser() { F.CloseData(); }
  } closer{*this};
  uint8_t buffer[4095];
  const int64_t size = FLocal.UncompressedSize;
  while (FCrcPos < size) {
    // Asking for no more than the declared size keeps the destination from receiving more than
    // that.
    const int64_t n = Read(buffer, std::min<int64_t>(sizeof buffer, size - FCrcPos));
    if (n <= 0) break;
    destination.WriteBuffer(buffer, n);
  }
  // The copy stops at the end of what is there; a short or damaged entry is
  // still an error, never a silently shorter part.
  FVerified = false;
  // For an entry of size 0 the loop above makes no Read, so this is where its CRC is checked and
  // where an unsupported method is reported.
  if (FOpen) Verify();
  else throw Exception("ZIP file is not open");
}

// ---------------------------------------------------------------------------
// TXLSZipArchive

TXLSZipArchive::TXLSZipArchive() { InitEndOfCentralDir(); }

// Destroying an open archive completes it through Close. A failure is just logged, since a
// destructor must not throw; a caller who needs to know of it calls Close first.
TXLSZipArchive::~TXLSZipArchive() {
  try {
    Close();
  } catch (const std::exception& e) {
    TLog::LogInHandler(TLog::Global(), 3, std::string("Closing ZIP archive: ") + e.what());
  }
}

void TXLSZipArchive::InitEndOfCentralDir() {
  FEnd = TEndOfCentralDir();
  FEndPosition = -1;
}

void TXLSZipArchive::CloseEntries() {
  // The active stream goes without Finish, and FActiveEntry is cleared before the entry it points
  // to is destroyed.
  FActive.reset();
  FActiveEntry = nullptr;
  FEntries.clear();
  FNames.clear();
}

void TXLSZipArchive::IndexName(const std::string& name, int index) {
  // emplace keeps the index already there, so of several entries with the same name the first is
  // found. Names that differ only in the case of ASCII letters count as the same.
  FNames.emplace(UUnicode::AsciiUpperCase(name), index);
}

int TXLSZipArchive::IndexOf(const std::string& name) const {
  const auto it = FNames.find(UUnicode::AsciiUpperCase(name));
  return it == FNames.end() ? -1 : it->second;
}

TXLSZipFile* TXLSZipArchive::GetItems(int index) const {
  if (index < 0 || index >= Count()) RaiseListIndexError(index);
  return FEntries[static_cast<size_t>(index)].get();
}

TXLSZipFile* TXLSZipArchive::NewEntry() {
  // Entries are held by pointer, so their addresses stay valid while the vector grows;
  // StartEntry's result and FActiveEntry depend on that.
  FEntries.push_back(std::make_unique<TXLSZipFile>(*this));
  return FEntries.back().get();
}

void TXLSZipArchive::OpenRead(TStream& stream) {
  Close();
  FStream = &stream;
  FMode = TZipMode::Read;
  try {
    ReadDirectory();
  } catch (...) {
    CloseEntries();
    FStream = nullptr;
    FMode = TZipMode::Closed;
    throw;
  }
}

void TXLSZipArchive::OpenWrite(TStream& stream) {
  Close();
  FStream = &stream;
  FMode = TZipMode::Write;
  InitEndOfCentralDir();
  // Entries are laid out from offset 0 of the stream, whatever its position is now.
  FArchiveEnd = 0;
}

void TXLSZipArchive::Close() {
  // Runs even if finishing the entry or writing the directory throws. The archive is then closed,
  // and the destructor's own Close does not try to write again.
  struct TReset {
    TXLSZipArchive& A;
    ~TReset() {
      A.CloseEntries();
      A.FMode = TZipMode::Closed;
      A.FStream = nullptr;
    }
  } reset{*this};
  if (FMode == TZipMode::Write) {
    // An entry still streaming is finished rather than dropped.
    if (FActive) EndEntry(FActive.get());
    WriteCentralDir();
  }
}

// Unlike Close it writes nothing, so after writing the stream is left without a central directory.
void TXLSZipArchive::Abandon() {
  CloseEntries();
  FMode = TZipMode::Closed;
  FStream = nullptr;
}

// Checks a package's layout through a read callback, without building entries. It returns words
// for the first fault found, or an empty string when there is none or when the case is left to the
// reader.
std::string TXLSZipArchive::StructureFault(const TReadAt& readAt, int64_t size) {
  if (size < 30) return "it is shorter than one entry";
  // The end record is 22 bytes plus a comment of at most 65,535.
  const int64_t tail = std::min<int64_t>(size, 22 + 65535);
  const int64_t base = size - tail;
  std::vector<uint8_t> end(static_cast<std::size_t>(tail));
  if (readAt(base, end.data(), tail) != tail) return "its end can not be read";
  // Searched from the back, so the record nearest the end is tried first; 22 bytes is the shortest
  // distance at which a whole record fits.
  for (int64_t p = tail - 22; p >= 0; --p) {
    const uint8_t* b = end.data() + p;
    if (b[0] != 'P' || Get32(b) != kEndSig) continue;
    // The reader tells of ZIP64 itself.
    if (p >= 20 && Get32(b - 20) == kZip64LocatorSig) return std::string();
    const int64_t entries = Get16(b + 10);
    const int64_t directorySize = Get32(b + 12);
    const int64_t directory = Get32(b + 16);
    // A signature inside a comment is no end record: its directory would
    // have to lie before it.
    if (directory + directorySize > base + p) continue;
    // What the entries' headers may hold besides their data: a name and an
    // extra field each (either up to 65,535 bytes), and a data descriptor.
    constexpr int64_t kHeaderRoom = 30 + 2 * 65535 + 24;
    // A central record is 46 bytes plus name, extra field and comment of up to 65,535 bytes each,
    // 196,651 at most. Tested before the buffer is allocated, so a size that cannot be right
    // reserves no memory.
    if (directorySize > entries * (46 + 3 * 65535)) return "its directory is larger than its entries";
    std::vector<uint8_t> listed(static_cast<std::size_t>(directorySize));
    if (readAt(directory, listed.data(), directorySize) != directorySize) return "its directory can not be read";
    int64_t at = 0, data = 0;
    for (int64_t i = 0; i < entries; ++i) {
      // The room is tested first, since otherwise the signature would be read past the buffer's
      // end.
      if (at + 46 > directorySize || Get32(listed.data() + at) != kCentralSig)
        return "its directory lists fewer entries than its end record";
      const uint8_t* c = listed.data() + at;
      const int64_t compressed = Get32(c + 20);
      const int64_t local = Get32(c + 42);
      const int64_t name = Get16(c + 28);
      // Counts the least an entry can occupy. The local extra field is left out, as its length is
      // not in the central record.
      if (local + 30 + name + compressed > directory)
        return "entry " + std::to_string(i + 1) + " reaches past the data its directory follows";
      data += compressed;
      at += 46 + name + Get16(c + 30) + Get16(c + 32);
    }
    // What the data does not account for must fit in the headers: two entries may explain up to 2
    // x 131,124 = 262,248 bytes. Taking at least one entry leaves an empty archive some room as
    // well.
    if (directory - data > std::max<int64_t>(entries, 1) * kHeaderRoom)
      return "its entries hold " + std::to_string(data) + " of the " + std::to_string(directory) +
             " bytes before its directory";
    return std::string();
  }
  // No end record: a package cut short, whose entries must follow one
  // another to its end. One whose sizes follow its data (a data descriptor)
  // is left to the read.
  int64_t at = 0;
  while (at < size) {
    uint8_t h[30];
    if (at + 30 > size) return std::string(); // the last entry is cut
    if (readAt(at, h, 30) != 30) return "an entry can not be read";
    if (Get32(h) != kLocalSig)
      return "its entries end at byte " + std::to_string(at) + " of its " + std::to_string(size);
    if (Get16(h + 6) & 0x0008) return std::string();
    // The next header follows at once: with a 10-byte name, no extra field and 100 bytes of data
    // the step is 140. The sum is made in 64 bits, since the size alone may fill 32.
    at += 30 + Get16(h + 26) + Get16(h + 28) + static_cast<int64_t>(Get32(h + 18));
  }
  return std::string();
}

void TXLSZipArchive::ReadDirectory() {
  if (FindEndOfCentralDir()) {
    // Once an end record is accepted, an unreadable directory refuses the file. The scan serves
    // only streams in which no end record was accepted.
    if (!ReadCentralDir()) throw Exception("File is not a valid ZIP file");
    ReadLocalHeaders();
  } else {
    ScanLocalHeaders();
  }
}

bool TXLSZipArchive::FindEndOfCentralDir() {
  const int64_t size = FStream->GetSize();
  if (size < 22) return false;
  // The end record is 22 bytes plus a comment of at most 65,535.
  const int64_t tail = std::min<int64_t>(size, 22 + 65535);
  const int64_t base = size - tail;
  std::unique_ptr<uint8_t[]> buf(new uint8_t[static_cast<size_t>(tail)]);
  FStream->Seek(base, TSeekOrigin::soBeginning);
  if (ReadFully(*FStream, buf.get(), tail) != tail) return false;
  for (int64_t p = tail - 22; p >= 0; --p) {
    const uint8_t* b = buf.get() + p;
    if (b[0] != 'P' || Get32(b) != kEndSig) continue;
    TEndOfCentralDir e;
    e.DiskNumber = Get16(b + 4);
    e.CentralDirDisk = Get16(b + 6);
    e.EntriesOnDisk = Get16(b + 8);
    e.TotalEntries = Get16(b + 10);
    e.CentralDirSize = Get32(b + 12);
    e.CentralDirOffset = Get32(b + 16);
    e.CommentLength = Get16(b + 20);
    const int64_t pos = base + p;
    // The ZIP64 locator is 20 bytes long and stands directly before the end record, so it is
    // looked for at that distance if the buffer reaches back that far.
    if (p >= 20 && Get32(b - 20) == kZip64LocatorSig) throw Exception("ZIP64 files are not supported");
    // A signature inside a comment is no end record: its directory would
    // have to lie before it.
    if (static_cast<int64_t>(e.CentralDirOffset) + e.CentralDirSize > pos) continue;
    FEnd = e;
    FEndPosition = pos;
    return true;
  }
  return false;
}

bool TXLSZipArchive::ReadCentralDir() {
  try {
    FStream->Seek(FEnd.CentralDirOffset, TSeekOrigin::soBeginning);
    for (int i = 0; i < FEnd.EntriesOnDisk; ++i) {
      uint8_t b[46];
      // Entries added so far stay in the list on a failure; OpenRead clears them when the
      // resulting exception reaches it.
      if (ReadFully(*FStream, b, 46) != 46 || Get32(b) != kCentralSig) return false;
      TXLSZipFile* f = NewEntry();
      TCentralDirectoryFile& c = f->FCentral;
      c.Signature = Get32(b);
      c.VersionMadeBy = Get16(b + 4);
      c.VersionNeeded = Get16(b + 6);
      c.Flags = Get16(b + 8);
      c.Method = Get16(b + 10);
      c.DateTime = Get32(b + 12);
      c.Crc32 = Get32(b + 16);
      c.CompressedSize = Get32(b + 20);
      c.UncompressedSize = Get32(b + 24);
      c.NameLength = Get16(b + 28);
      c.ExtraLength = Get16(b + 30);
      c.CommentLength = Get16(b + 32);
      c.DiskNumberStart = Get16(b + 34);
      c.InternalAttributes = Get16(b + 36);
      c.ExternalAttributes = Get32(b + 38);
      c.LocalHeaderOffset = Get32(b + 42);
      // Name, extra field and comment follow one another without separators, so they are read in
      // one go and cut apart by their lengths.
      const int64_t rest = c.NameLength + c.ExtraLength + c.CommentLength;
      std::string tail(static_cast<size_t>(rest), '\0');
      if (ReadFully(*FStream, tail.data(), rest) != rest) return false;
      c.Name = tail.substr(0, c.NameLength);
      c.Extra = tail.substr(c.NameLength, c.ExtraLength);
      c.Comment = tail.substr(static_cast<size_t>(c.NameLength) + c.ExtraLength);
    }
    return true;
  } catch (const std::exception& e) {
    TLog::Global().Debug(std::string("ZIP central directory unreadable, scanning the entries: ") + e.what());
    return false;
  }
}

void TXLSZipArchive::ReadLocalHeader(TXLSZipFile& entry, int64_t offset) {
  uint8_t b[30];
  FStream->Seek(offset, TSeekOrigin::soBeginning);
  if (ReadFully(*FStream, b, 4) != 4 || Get32(b) != kLocalSig) throw Exception("Unknown zip file");
  if (ReadFully(*FStream, b + 4, 26) != 26) throw Exception("File is not a valid ZIP file");
  TLocalFile& h = entry.FLocal;
  ParseLocal(b, h);
  const int64_t rest = h.NameLength + h.ExtraLength;
  std::string tail(static_cast<size_t>(rest), '\0');
  if (ReadFully(*FStream, tail.data(), rest) != rest) throw Exception("File is not a valid ZIP file");
  h.Name = tail.substr(0, h.NameLength);
  h.Extra = tail.substr(h.NameLength);
  // The data starts behind the local header's own name and extra field, whose lengths may differ
  // from those in the central record, so the position cannot be worked out from the directory
  // alone.
  h.DataPosition = offset + 30 + rest;
  // With bit 3 set, CRC and sizes stand in a descriptor behind the data, and the values from the
  // directory replace the header's. In a scan the central record is not filled yet, and
  // ScanLocalHeaders finds them itself.
  if (h.Flags & 0x0008) {
    h.Crc32 = entry.FCentral.Crc32;
    h.CompressedSize = entry.FCentral.CompressedSize;
    h.UncompressedSize = entry.FCentral.UncompressedSize;
  }
  entry.FFileName = DecodeName(h.Name, h.Flags);
}

void TXLSZipArchive::ReadLocalHeaders() {
  for (int i = 0; i < Count(); ++i) {
    TXLSZipFile& e = *FEntries[static_cast<size_t>(i)];
    ReadLocalHeader(e, e.FCentral.LocalHeaderOffset);
    IndexName(e.FFileName, i);
  }
}

void TXLSZipArchive::ScanLocalHeaders() {
  const int64_t size = FStream->GetSize();
  int64_t pos = 0;
  while (pos + 30 <= size) {
    uint8_t sig[4];
    FStream->Seek(pos, TSeekOrigin::soBeginning);
    // The first bytes that are no local header end the scan, as at the start of a directory;
    // entries found before are kept.
    if (ReadFully(*FStream, sig, 4) != 4 || Get32(sig) != kLocalSig) break;
    auto entry = std::make_unique<TXLSZipFile>(*this);
    try {
      ReadLocalHeader(*entry, pos);
    } catch (const std::exception& e) {
      TLog::Global().Debug("ZIP scan stops at offset " + std::to_string(pos) + ": " + e.what());
      break;
    }
    TLocalFile& h = entry->FLocal;
    int64_t next = h.DataPosition + h.CompressedSize;
    if (h.Flags & 0x0008) {
      // Sizes follow the data in a descriptor. A deflated entry shows its own
      // end; a stored one of unknown size cannot be found without a directory.
      if (h.CompressedSize == 0) {
        if (h.Method != 8) break;
        // The limit of -1 lets inflate run until the deflate stream ends by itself, which gives
        // the compressed size, the uncompressed size and the CRC in one pass.
        TDecompressionStream inflater(*FStream, h.DataPosition, -1);
        uint8_t scratch[16384];
        int64_t produced = 0;
        uint32_t crc = static_cast<uint32_t>(crc32(0, nullptr, 0));
        try {
          int64_t n;
          while ((n = inflater.Read(scratch, sizeof scratch)) > 0) {
            crc = Crc(crc, scratch, static_cast<size_t>(n));
            produced += n;
          }
        } catch (const std::exception& e) {
          TLog::Global().Debug("ZIP scan stops in entry \"" + entry->FFileName + "\": " + e.what());
          // This leaves the outer loop: the damaged entry is not added, and nothing behind it can
          // be located.
          break;
        }
        const int64_t consumed = inflater.CompressedConsumed();
        h.CompressedSize = static_cast<uint32_t>(consumed);
        h.UncompressedSize = static_cast<uint32_t>(produced);
        h.Crc32 = crc;
        next = h.DataPosition + consumed;
        // The data was cut short. The entry keeps what could be inflated, and moving to the end of
        // the stream makes this the last one.
        if (!inflater.StreamEnded()) next = size;
      }
      uint8_t d[16];
      FStream->Seek(next, TSeekOrigin::soBeginning);
      const int64_t got = ReadFully(*FStream, d, 16);
      // The descriptor's signature is optional: with it the descriptor takes 16 bytes, without it
      // 12, and the three values start 4 bytes earlier.
      if (got >= 16 && Get32(d) == kDescriptorSig) {
        h.Crc32 = Get32(d + 4);
        h.CompressedSize = Get32(d + 8);
        h.UncompressedSize = Get32(d + 12);
        next += 16;
      } else if (got >= 12) {
        h.Crc32 = Get32(d);
        h.CompressedSize = Get32(d + 4);
        h.UncompressedSize = Get32(d + 8);
        next += 12;
      }
    }
    // No directory was read, so the central record is rebuilt from the local header; OpenData
    // takes the method from it.
    TCentralDirectoryFile& c = entry->FCentral;
    c.VersionMadeBy = 20;
    c.VersionNeeded = h.VersionNeeded;
    c.Flags = h.Flags;
    c.Method = h.Method;
    c.DateTime = h.DateTime;
    c.Crc32 = h.Crc32;
    c.CompressedSize = h.CompressedSize;
    c.UncompressedSize = h.UncompressedSize;
    c.NameLength = h.NameLength;
    c.Name = h.Name;
    // A name that ends in a slash stands for a folder in ZIP; 0x10 is the DOS directory attribute
    // and 0x20 the archive attribute.
    c.ExternalAttributes = (!h.Name.empty() && h.Name.back() == '/') ? 0x10 : 0x20;
    c.LocalHeaderOffset = static_cast<uint32_t>(pos);
    FEntries.push_back(std::move(entry));
    IndexName(FEntries.back()->FFileName, Count() - 1);
    pos = next;
  }
}

// Called twice for an entry that succeeds, first with provisional CRC and sizes, then with the
// final ones. Name and extra field must not change between the calls, or the second header would
// overwrite data or leave a gap.
void TXLSZipArchive::WriteLocalHeaderAt(const TXLSZipFile& entry, int64_t offset) {
  std::string bytes;
  SerializeLocal(entry.FLocal, bytes);
  FStream->Seek(offset, TSeekOrigin::soBeginning);
  FStream->WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
}

TXLSZipFile& TXLSZipArchive::StartEntry(const std::string& rawName, uint16_t method) {
  if (FMode != TZipMode::Write || !FStream) throw Exception("ZIP file is not open for writing");
  if (FActive) throw Exception("There is an active zip");
  const std::string name = XLSZip::NormalizeZipName(rawName);
  if (IndexOf(name) >= 0) throw Exception("Duplicate file " + UStringUtil::Quoted(name) + " in Zip");
  if (Count() >= MaxZipEntries)
    throw Exception("Too many files for a ZIP file (" + std::to_string(MaxZipEntries) + " at most)");
  const std::string stored = UUnicode::Utf8ToCp1252(name);
  // The way there and back shows whether every character exists in code page 1252; a name that
  // does not return unchanged is refused rather than stored altered.
  if (UUnicode::Cp1252ToUtf8(stored) != name)
    throw Exception("File name " + UStringUtil::Quoted(name) + " can not be stored in a ZIP file");
  if (stored.size() > 0xFFFF) throw Exception("File name " + UStringUtil::Quoted(name) + " is too long for a ZIP file");
  const int64_t offset = FArchiveEnd;
  if (static_cast<uint64_t>(offset) + 30 + stored.size() > FSizeLimit) RaiseTooLarge(name);

  TXLSZipFile* f = NewEntry();
  TLocalFile& h = f->FLocal;
  h.Method = method;
  h.DateTime = DosDateTimeNow();
  h.NameLength = static_cast<uint16_t>(stored.size());
  h.Name = stored;
  h.DataPosition = offset + 30 + static_cast<int64_t>(stored.size());
  TCentralDirectoryFile& c = f->FCentral;
  c.Method = method;
  c.DateTime = h.DateTime;
  c.NameLength = h.NameLength;
  c.Name = stored;
  c.ExternalAttributes = 0x20;
  c.LocalHeaderOffset = static_cast<uint32_t>(offset);
  f->FFileName = name;
  IndexName(name, Count() - 1);
  try {
    WriteLocalHeaderAt(*f, offset);
  } catch (...) {
    FNames.erase(UUnicode::AsciiUpperCase(name));
    FEntries.pop_back();
    throw;
  }
  FDataStart = h.DataPosition;
  return *f;
}

void TXLSZipArchive::FinishEntry(TXLSZipFile& f, uint32_t crc, uint64_t compressed, uint64_t uncompressed) {
  // Each value is tested alone before the sum, and all must pass before they are cut to the
  // header's 32-bit fields.
  if (uncompressed > FSizeLimit || compressed > FSizeLimit ||
      static_cast<uint64_t>(FDataStart) + compressed > FSizeLimit)
    RaiseTooLarge(f.FFileName);
  for (auto* rec : {&f.FLocal.Crc32, &f.FCentral.Crc32}) *rec = crc;
  f.FLocal.CompressedSize = f.FCentral.CompressedSize = static_cast<uint32_t>(compressed);
  f.FLocal.UncompressedSize = f.FCentral.UncompressedSize = static_cast<uint32_t>(uncompressed);
  WriteLocalHeaderAt(f, f.FCentral.LocalHeaderOffset);
  // Moves only after the final header is written. Until then a failure lets DropLastEntry go back
  // to the old end, and the next entry reuses the space.
  FArchiveEnd = FDataStart + static_cast<int64_t>(compressed);
  FStream->Seek(FArchiveEnd, TSeekOrigin::soBeginning);
  ++FEnd.EntriesOnDisk;
  ++FEnd.TotalEntries;
}

void TXLSZipArchive::WriteEntry(const std::string& name, TStream& source) {
  // Takes what is left from the source's current position, not the whole stream.
  const int64_t length = std::max<int64_t>(source.GetSize() - source.GetPosition(), 0);
  if (static_cast<uint64_t>(length) > FSizeLimit) RaiseTooLarge(XLSZip::NormalizeZipName(name));
  // An entry without data is stored rather than deflated, so it needs no compressor and its CRC
  // and sizes are all 0.
  TXLSZipFile& f = StartEntry(name, length > 0 ? 8 : 0);
  if (length == 0) {
    FinishEntry(f, 0, 0, 0);
    return;
  }
  try {
    TCompressionStream cs(*FStream, FSizeLimit, f.FFileName);
    FStream->Seek(FDataStart, TSeekOrigin::soBeginning);
    std::unique_ptr<uint8_t[]> buf(new uint8_t[kBufSize]);
    int64_t left = length;
    while (left > 0) {
      const int64_t n = source.Read(buf.get(), std::min<int64_t>(left, kBufSize));
      // A source that ends before its announced length fails the entry instead of storing a
      // shorter one.
      if (n <= 0) throw Exception("Stream read error");
      cs.WriteBuffer(buf.get(), n);
      left -= n;
    }
    // Must precede the calls below, because gathered input counts in the CRC and the output size
    // only once it has been deflated.
    cs.Finish();
    FinishEntry(f, cs.Crc32(), cs.TotalOut(), cs.TotalIn());
  } catch (...) {
    DropLastEntry();
    throw;
  }
}

void TXLSZipArchive::DropLastEntry() {
  // The failed entry leaves the directory; the next one is written over its
  // bytes, so the archive stays whole.
  if (FEntries.empty()) return;
  const std::string key = UUnicode::AsciiUpperCase(FEntries.back()->FFileName);
  const auto it = FNames.find(key);
  // The name is removed only if it leads to this entry, so an earlier entry under the same name
  // can still be found.
  if (it != FNames.end() && it->second == Count() - 1) FNames.erase(it);
  FEntries.pop_back();
  FStream->Seek(FArchiveEnd, TSeekOrigin::soBeginning);
}

TCompressionStream* TXLSZipArchive::BeginEntry(const std::string& name) {
  TXLSZipFile& f = StartEntry(name, 8);
  FStream->Seek(FDataStart, TSeekOrigin::soBeginning);
  FActive = std::make_unique<TCompressionStream>(*FStream, FSizeLimit, f.FFileName);
  FActiveEntry = &f;
  // The archive owns this stream. It stays valid until EndEntry, Close or Abandon, and StartEntry
  // refuses another entry while it is active.
  return FActive.get();
}

void TXLSZipArchive::EndEntry(TStream* stream) {
  if (!FActive || stream != FActive.get()) throw Exception("Stream is not TCompressionStream");
  // Taken out of FActive before Finish, so even if finishing fails the archive can start another
  // entry.
  std::unique_ptr<TCompressionStream> cs = std::move(FActive);
  TXLSZipFile* f = FActiveEntry;
  FActiveEntry = nullptr;
  try {
    cs->Finish();
    FinishEntry(*f, cs->Crc32(), cs->TotalOut(), cs->TotalIn());
  } catch (...) {
    DropLastEntry();
    throw;
  }
}

void TXLSZipArchive::WriteCentralDir() {
  std::string dir;
  for (const auto& f : FEntries) SerializeCentral(f->FCentral, dir);
  const uint64_t start = static_cast<uint64_t>(FArchiveEnd);
  // The 22 bytes of the end record count too, as the whole archive has to stay within the limit.
  if (start + dir.size() + 22 > FSizeLimit) throw Exception("ZIP file is too large (4 GB at most)");
  FStream->Seek(FArchiveEnd, TSeekOrigin::soBeginning);
  FStream->WriteBuffer(dir.data(), static_cast<int64_t>(dir.size()));
  FEnd.CentralDirSize = static_cast<uint32_t>(dir.size());
  FEnd.CentralDirOffset = static_cast<uint32_t>(start);
  uint8_t b[22];
  Put32(b, FEnd.Signature);
  Put16(b + 4, FEnd.DiskNumber);
  Put16(b + 6, FEnd.CentralDirDisk);
  Put16(b + 8, FEnd.EntriesOnDisk);
  Put16(b + 10, FEnd.TotalEntries);
  Put32(b + 12, FEnd.CentralDirSize);
  Put32(b + 16, FEnd.CentralDirOffset);
  Put16(b + 20, FEnd.CommentLength);
  FStream->WriteBuffer(b, 22);
  FEndPosition = static_cast<int64_t>(start + dir.size());
}

namespace XLSZip {

// Turns a path into a relative name with forward slashes: "C:\data\a.xml" becomes "data/a.xml",
// and "\\server\share\a.xml" loses server and share and becomes "a.xml".
std::string NormalizeZipName(const std::string& name) {
  std::string s = name;
  std::replace(s.begin(), s.end(), '\\', '/');
  const size_t drive = s.find(":/");
  if (drive != std::string::npos) s.erase(0, drive + 2);
  const size_t unc = s.find("//");
  if (unc != std::string::npos) {
    s.erase(0, unc + 2);
    for (int seg = 0; seg < 2; ++seg) {
      const size_t slash = s.find('/');
      // Fewer than two slashes follow the double one, as in "//server/share": no file part is left
      // and the name becomes empty.
      if (slash == std::string::npos) {
        s.clear();
        break;
      }
      s.erase(0, slash + 1);
    }
  }
  return s;
}

// Applies StartEntry's tests of characters and length, so a name can be tried beforehand.
// Duplicates, the number of entries and the archive's size are tested by StartEntry alone.
bool IsStorableName(const std::string& name) {
  const std::string normalized = NormalizeZipName(name);
  const std::string stored = UUnicode::Utf8ToCp1252(normalized);
  return UUnicode::Cp1252ToUtf8(stored) == normalized && stored.size() <= 0xFFFF;
}

} // namespace XLSZip
