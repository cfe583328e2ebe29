#include "BIFF_Stream.h"

#include <algorithm>
#include <cstring>

#include "BIFF_LittleEndian.h"
#include "BIFF_Records.h"
#include "BIFF_Utils.h"
#include "MD5Unit.h"
#include "UFileIO.h"
#include "UUnicode.h"
#include "XLSUtils.h"

namespace {

// A continuing HFPicture record starts with its own future-record header and
// flags before the continued data.
constexpr int kHFPictureHeader = 14;
constexpr int kBlockSize = 1024;
constexpr int kMaxPasswordChars = 31;
// Bytes of a stream being written that are held before they go on to the
// file; larger than a compound file's mini stream cutoff, so that a stream
// that goes out early never belongs in the mini stream.
constexpr std::size_t kSpillBlock = 4 << 20;
// Appended pieces at least this large skip the block (see WriteRaw).
constexpr std::size_t kDirectPiece = 64 << 10;

// Any fixed values do: a reader checks only that they agree with each other.
constexpr uint8_t kSalt[16] = {0x5B, 0x1E, 0x93, 0x4C, 0xD2, 0x07, 0x68, 0xA1,
                               0x3F, 0xC4, 0x29, 0x8E, 0x71, 0xB6, 0x0D, 0xE5};
constexpr uint8_t kVerifier[16] = {0x11, 0x8A, 0x36, 0xF2, 0x4B, 0x97, 0xC0, 0x5D,
                                   0xE8, 0x23, 0x7F, 0xA4, 0x9C, 0x61, 0x0B, 0xD6};

using LittleEndian::GetU16;

std::array<uint8_t, 16> MD5Of(const uint8_t* data, std::size_t count) {
  return MD5Unit::MD5(std::string_view(reinterpret_cast<const char*>(data), count));
}

// The header in the bytes read, when all four were.
int HeaderFrom(const uint8_t* bytes, int count, TBIFFHeader& header) {
  if (count == 4) {
    header.RecID = GetU16(bytes);
    header.Length = GetU16(bytes + 2);
  }
  return count;
}

// The version a BIFF5 or BIFF8 stream's first BOF tells, xvNone when it
// starts with no such BOF. Producers name a BIFF8 stream "Book" too, so the
// BOF and not the name decides.
TExcelVersion BOFVersion(std::string_view data) {
  if (data.size() < 6 || GetU16(reinterpret_cast<const uint8_t*>(data.data())) != BIFFId::BOF) return xvNone;
  switch (GetU16(reinterpret_cast<const uint8_t*>(data.data()) + 4)) {
    case 0x0500: return xvExcel50;
    case 0x0600: return xvExcel97;
    default: return xvNone;
  }
}

bool ContinuesRecord(uint16_t id) {
  return id == BIFFId::CONTINUE || id == BIFFId::MSODRAWINGGROUP || id == BIFFId::HFPICTURE || id == BIFFId::GELFRAME;
}

} // namespace

void TXLSStream::TRC4::Init(const uint8_t* key, int length) {
  for (int i = 0; i < 256; ++i) S[i] = static_cast<uint8_t>(i);
  uint8_t j = 0;
  for (int i = 0; i < 256; ++i) {
    j = static_cast<uint8_t>(j + S[i] + key[i % length]);
    std::swap(S[i], S[j]);
  }
  I = J = 0;
}

uint8_t TXLSStream::TRC4::Next() {
  I = static_cast<uint8_t>(I + 1);
  J = static_cast<uint8_t>(J + S[I]);
  std::swap(S[I], S[J]);
  return S[static_cast<uint8_t>(S[I] + S[J])];
}

TXLSStream::TXLSStream(TXLSVBAHolder* vbaHolder) : FVBAHolder(vbaHolder) {}

TXLSStream::~TXLSStream() {
  try {
    Close();
  } catch (const std::exception&) {
    // A destructor cannot report; writers call Close themselves.
  }
}

// ---------------------------------------------------------------------------
// Opening and closing

TExcelVersion TXLSStream::OpenRead(const std::string& fileName) {
  if (FSourceStream) {
    char head[8] = {};
    FSourceStream->SetPosition(0);
    const int64_t n = FSourceStream->Read(head, sizeof head);
    FSourceStream->SetPosition(0);
    if (n == sizeof head && TCompoundFile::IsCompoundFile(std::string_view(head, sizeof head))) {
      FFileVersion = OpenStorageRead(fileName);
      return FFileVersion;
    }
    // A workbook stream of its own, outside a compound file, is read as a
    // file of such a stream is.
    std::string bytes(static_cast<std::size_t>(FSourceStream->GetSize()), '\0');
    FSourceStream->ReadBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    FSourceStream->SetPosition(0);
    FFileVersion = OpenPlainRead(std::move(bytes));
    return FFileVersion;
  }
  FFileVersion = TCompoundFile::IsCompoundFileName(fileName) ? OpenStorageRead(fileName) : OpenFileRead(fileName);
  return FFileVersion;
}

TExcelVersion TXLSStream::OpenStorageRead(const std::string& fileName) {
  Close();
  auto storage = std::make_unique<TCompoundFile>();
  if (FSourceStream) {
    std::string bytes(static_cast<std::size_t>(FSourceStream->GetSize()), '\0');
    FSourceStream->SetPosition(0);
    FSourceStream->ReadBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    FSourceStream->SetPosition(0);
    storage->LoadFromBytes(bytes);
  } else {
    storage->LoadFromFile(fileName);
  }
  TCfbEntry& root = storage->Root();
  TExcelVersion version = xvExcel97;
  TCfbEntry* stream = root.Find("Workbook");
  if (!stream || !stream->IsStream()) {
    stream = root.Find("Book");
    version = xvExcel50;
  }
  if (stream && stream->IsStream())
    if (const TExcelVersion told = BOFVersion(stream->Data); told != xvNone) version = told;
  // The workbook stream moves out before the other elements are copied, so
  // that a large workbook is never copied whole.
  const bool found = stream && stream->IsStream();
  if (found) {
    FData = std::move(stream->Data);
    stream->Data.clear();
  }
  if (FExtraObjects) {
    auto kept = root.Clone();
    kept->Remove("Workbook");
    kept->Remove("Book");
    FExtraObjects->SetStorage(std::move(kept));
  }
  if (!found) throw EXLSStreamError("The file is not an Excel workbook");
  FStreamSize = static_cast<int32_t>(std::min<std::size_t>(FData.size(), INT32_MAX));
  FPos = 0;
  FOpen = true;
  if (FVBAHolder) FVBAHolder->ReadProject(root);
  FStorage = std::move(storage);
  return version;
}

TExcelVersion TXLSStream::OpenFileRead(const std::string& fileName) {
  Close();
  std::string bytes;
  const int error = UFileIO::ReadFileBytes(fileName, bytes);
  if (error) throw EInOutError("Cannot open file \"" + fileName + "\". " + UFileIO::ErrorText(error));
  return OpenPlainRead(std::move(bytes));
}

TExcelVersion TXLSStream::OpenPlainRead(std::string bytes) {
  FData = std::move(bytes);
  FStreamSize = static_cast<int32_t>(std::min<std::size_t>(FData.size(), INT32_MAX));
  FPos = 0;
  FPlain = true;
  FOpen = true;
  if (FData.size() < 4 || static_cast<uint8_t>(FData[0]) != 0x09) return xvNone;
  if (const TExcelVersion told = BOFVersion(FData); told != xvNone) return told;
  switch (static_cast<uint8_t>(FData[1])) {
    case 0x00: return xvExcel21;
    case 0x02: return xvExcel30;
    case 0x04: return xvExcel40;
    default: return xvNone;
  }
}

void TXLSStream::CreateMemory() {
  Close();
  FOpen = FWriting = FPlain = FMemory = true;
  FStreamSize = 0;
  FFileVersion = xvExcel97;
}

void TXLSStream::OpenWrite(const std::string& fileName, TExcelVersion version) {
  Close();
  FFileVersion = version;
  if (version >= xvExcel50) {
    if (!FTargetStream && fileName.empty()) throw EXLSStreamError("Filename is missing");
    FStorage = std::make_unique<TCompoundFile>();
    if (FExtraObjects && FExtraObjects->Storage()) {
      const TCfbEntry& kept = *FExtraObjects->Storage();
      FStorage->Root().Clsid = kept.Clsid;
      FStorage->Root().StateBits = kept.StateBits;
      FStorage->Root().CopyChildrenFrom(kept);
    }
    FWorkbookName = version == xvExcel50 ? "Book" : "Workbook";
  } else {
    FPlain = true;
  }
  FFileName = fileName;
  FOpen = FWriting = true;
}

void TXLSStream::Commit() {
  if (!FWriting || FMemory) return;
  if (FPlain) {
    if (FTargetStream) {
      FTargetStream->WriteBuffer(FData.data(), static_cast<int64_t>(FData.size()));
      return;
    }
    const int error = UFileIO::ReplaceFileBytes(FFileName, FData);
    if (error) throw EInOutError("Cannot create file \"" + FFileName + "\". " + UFileIO::ErrorText(error));
    return;
  }
  TCfbEntry& root = FStorage->Root();
  root.Remove(FWorkbookName);
  if (FSpillFile) {
    FSpillFile->Write(FData);
    FData.clear();
    FSpillFile->Commit(*FStorage, root.AddStream(FWorkbookName));
    return;
  }
  root.AddStream(FWorkbookName, std::move(FData));
  if (FTargetStream) {
    FStorage->SaveTo([this](std::string_view piece) {
      FTargetStream->WriteBuffer(piece.data(), static_cast<int64_t>(piece.size()));
    });
  } else {
    FStorage->SaveToFile(FFileName);
  }
}

void TXLSStream::Spill() {
  if (!FSpillFile) {
    auto file = std::make_unique<TCfbStreamFile>();
    file->Open(FFileName);
    FSpillFile = std::move(file);
  }
  FSpillFile->Write(FData);
  FSpilled += static_cast<int64_t>(FData.size());
  FData.clear();
}

void TXLSStream::Release() {
  FSpillFile.reset();
  FSpilled = 0;
  FHoldWhole = false;
  FStorage.reset();
  FData.clear();
  FData.shrink_to_fit();
  FPos = 0;
  FOpen = FWriting = FPlain = FMemory = false;
  FFileName.clear();
  FWorkbookName.clear();
  FContinueRead = false;
  FContinueReadPos = 0;
  FRecordLength = 0;
  FMaxPayload = 0;
  FWrittenBytes = 0;
  FEncrypted = false;
  FKeyBlock = -1;
}

void TXLSStream::Close() {
  if (!FOpen) return;
  try {
    Commit();
  } catch (...) {
    Release();
    throw;
  }
  Release();
}

void TXLSStream::WriteVBA() {
  if (!FVBAHolder || !FVBAHolder->HasProject() || !FStorage) return;
  FStorage->Root().Remove("_VBA_PROJECT_CUR");
  FVBAHolder->WriteProject(FStorage->Root().AddStorage("_VBA_PROJECT_CUR"));
}

// ---------------------------------------------------------------------------
// Reading

int TXLSStream::RawRead(void* buffer, int count) {
  if (count <= 0 || FPos >= static_cast<int64_t>(FData.size())) return 0;
  const int n = static_cast<int>(std::min<int64_t>(count, static_cast<int64_t>(FData.size()) - FPos));
  std::memcpy(buffer, FData.data() + FPos, static_cast<std::size_t>(n));
  FPos += n;
  return n;
}

int TXLSStream::ReadHeader(TBIFFHeader& header) {
  uint8_t b[4];
  const int n = HeaderFrom(b, RawRead(b, 4), header);
  if (n == 4) FRecordLength = header.Length;
  return n;
}

int TXLSStream::ReadHeaderInContinue(TBIFFHeader& header) {
  uint8_t b[4];
  return HeaderFrom(b, ReadUnencrypted(b, 4), header);
}

void TXLSStream::Decrypt(uint8_t* data, int count, int64_t pos) {
  if (FEncrypted && !FNoDecrypt && count > 0) ApplyKeystream(data, static_cast<std::size_t>(count), pos);
}

int TXLSStream::Read(void* buffer, int count) {
  auto* out = static_cast<uint8_t*>(buffer);
  if (FPlain || !FContinueRead || count <= FRecordLength - FContinueReadPos) {
    const int64_t at = FPos;
    const int n = RawRead(out, count);
    Decrypt(out, n, at);
    if (FContinueRead) FContinueReadPos += n;
    return n;
  }
  // The data goes on in the records that follow, each as long as its own
  // header says.
  int done = 0;
  while (done < count) {
    const int piece = std::min(FRecordLength - FContinueReadPos, count - done);
    if (piece > 0) {
      const int64_t at = FPos;
      const int n = RawRead(out + done, piece);
      Decrypt(out + done, n, at);
      done += n;
      FContinueReadPos += n;
      if (n < piece) break;
    }
    if (done >= count) break;
    TBIFFHeader header;
    if (ReadHeader(header) != 4 || !ContinuesRecord(header.RecID)) throw EXLSStreamError("CONTINUE record is missing");
    FContinueReadPos = 0;
    if (header.RecID == BIFFId::HFPICTURE && header.Length >= kHFPictureHeader) {
      FPos += kHFPictureHeader;
      FContinueReadPos = kHFPictureHeader;
    }
  }
  return done;
}

int TXLSStream::ReadUnencrypted(void* buffer, int count) {
  const bool noDecrypt = FNoDecrypt;
  FNoDecrypt = true;
  int n;
  try {
    n = Read(buffer, count);
  } catch (...) {
    FNoDecrypt = noDecrypt;
    throw;
  }
  FNoDecrypt = noDecrypt;
  return n;
}

// The keystream runs by stream position, so BOF data that stays plain
// consumes its share of it without further steps.
int TXLSStream::ReadBOFData(void* buffer, int count) { return ReadUnencrypted(buffer, count); }

uint16_t TXLSStream::PeekRecordId() {
  if (FPos + 4 > static_cast<int64_t>(FData.size())) return 0;
  return GetU16(reinterpret_cast<const uint8_t*>(FData.data()) + FPos);
}

uint16_t TXLSStream::PeekRecordLength() {
  if (FPos + 4 > static_cast<int64_t>(FData.size())) return 0;
  return GetU16(reinterpret_cast<const uint8_t*>(FData.data()) + FPos + 2);
}

int TXLSStream::ReadString(int len, std::string& text) {
  text.clear();
  uint8_t option = 0;
  Read(&option, 1);
  if (len <= 0) return 1;
  std::string bytes(static_cast<std::size_t>(option == 1 ? 2 * len : len), '\0');
  const int n = Read(bytes.data(), static_cast<int>(bytes.size()));
  if (option == 1) {
    text = UUnicode::Utf16LEBytesToUtf8(std::string_view(bytes.data(), static_cast<std::size_t>(n)));
    return 2 * len + 1;
  }
  text = BIFF_Utils::Widen8Bit(reinterpret_cast<const uint8_t*>(bytes.data()), n);
  return len + 1;
}

void TXLSStream::BeginContinueRead() {
  if (FContinueRead) throw EXLSStreamError("CONTINUE read active");
  FContinueRead = true;
  FContinueReadPos = 0;
}

void TXLSStream::EndContinueRead() {
  FContinueRead = false;
  FContinueReadPos = 0;
}

int TXLSStream::Seek(int offset, int origin) {
  int64_t base = origin == 1 ? FPos : origin == 2 ? FSpilled + static_cast<int64_t>(FData.size()) : 0;
  FPos = std::max<int64_t>(0, base + offset);
  return static_cast<int>(FPos);
}

// ---------------------------------------------------------------------------
// Writing

int TXLSStream::WriteRaw(const void* buffer, int count) {
  if (count <= 0) return 0;
  const auto* bytes = static_cast<const char*>(buffer);
  std::size_t n = static_cast<std::size_t>(count);
  // A patch of bytes that have gone on to the file is written there in place.
  if (FPos < FSpilled) {
    const std::size_t early = std::min<std::size_t>(n, static_cast<std::size_t>(FSpilled - FPos));
    FSpillFile->WriteAt(static_cast<uint64_t>(FPos), std::string_view(bytes, early));
    bytes += early;
    n -= early;
    FPos += static_cast<int64_t>(early);
  }
  if (n > 0) {
    const std::size_t at = static_cast<std::size_t>(FPos - FSpilled);
    // Appending (the usual case) copies once; only a write past the end after
    // a seek needs the gap filled.
    if (at == FData.size() && n >= kDirectPiece && FWriting && !FMemory && !FPlain && !FHoldWhole && !FTargetStream &&
        FStorage && (FSpillFile || FData.size() + n >= kSpillBlock)) {
      // A large piece of a stream that goes out to its file anyway (a spooled
      // sheet copied in) goes there at once, not through the block first:
      // one copy of a whole workbook less while the save runs.
      if (!FData.empty() || !FSpillFile) Spill();
      FSpillFile->Write(std::string_view(bytes, n));
      FSpilled += static_cast<int64_t>(n);
    } else if (at == FData.size()) {
      FData.append(bytes, n);
    } else {
      if (at + n > FData.size()) FData.resize(at + n);
      std::memcpy(FData.data() + at, bytes, n);
    }
    FPos += static_cast<int64_t>(n);
  }
  if (FMemory || FPlain) FStreamSize = static_cast<int32_t>(std::min<std::size_t>(FData.size(), INT32_MAX));
  else if (FData.size() >= kSpillBlock && !FHoldWhole && !FTargetStream && FWriting && FStorage) Spill();
  return count;
}

void TXLSStream::WriteU16(uint16_t value) {
  uint8_t b[2];
  LittleEndian::PutU16(b, value);
  WriteRaw(b, 2);
}

void TXLSStream::WriteU32(uint32_t value) {
  uint8_t b[4];
  LittleEndian::PutU32(b, value);
  WriteRaw(b, 4);
}

void TXLSStream::WriteHeader(uint16_t id, uint16_t length) {
  WriteU16(id);
  WriteU16(length);
}

void TXLSStream::WriteWordRecord(uint16_t id, uint16_t value) {
  WriteHeader(id, 2);
  WriteU16(value);
}

void TXLSStream::Reserve(std::size_t bytes) {
  // A stream that goes out to its file in blocks never holds more than one.
  if (FWriting && !FHoldWhole && !FTargetStream && !FMemory && !FPlain) bytes = std::min(bytes, kSpillBlock + 64 * 1024);
  if (FWriting && bytes > FData.capacity()) FData.reserve(bytes);
}

void TXLSStream::BeginContinueWrite(int maxPayload) {
  FMaxPayload = maxPayload;
  FWrittenBytes = 0;
  FContinuePos = static_cast<int32_t>(FPos);
}

void TXLSStream::WriteData(const void* buffer, int count) {
  const auto* data = static_cast<const uint8_t*>(buffer);
  if (FMaxPayload <= 0) {
    WriteRaw(data, count);
    FWrittenBytes += count;
    return;
  }
  // Each record is closed at the maximum and the rest goes on in CONTINUE
  // records; the lengths are patched in place rather than buffering records.
  while (FWrittenBytes + count > FMaxPayload) {
    const int fit = FMaxPayload - FWrittenBytes;
    const int64_t end = FPos;
    FPos = FContinuePos + 2;
    WriteU16(static_cast<uint16_t>(FMaxPayload));
    FPos = end;
    WriteRaw(data, fit);
    data += fit;
    count -= fit;
    FContinuePos = static_cast<int32_t>(FPos);
    WriteHeader(BIFFId::CONTINUE, 0);
    FWrittenBytes = 0;
  }
  WriteRaw(data, count);
  FWrittenBytes += count;
}

void TXLSStream::EndContinueWrite() {
  if (FWrittenBytes > 0) {
    const int64_t end = FPos;
    FPos = FContinuePos + 2;
    WriteU16(static_cast<uint16_t>(FWrittenBytes));
    FPos = end;
  }
  FMaxPayload = -1;
}

void TXLSStream::WriteRecord(uint16_t id, const void* data, int count) {
  const auto* p = static_cast<const uint8_t*>(data);
  const int first = std::min(count, MAXRECSIZE_97);
  WriteHeader(id, static_cast<uint16_t>(first));
  WriteRaw(p, first);
  for (int at = first; at < count; at += MAXRECSIZE_97) {
    const int n = std::min(count - at, MAXRECSIZE_97);
    WriteHeader(BIFFId::CONTINUE, static_cast<uint16_t>(n));
    WriteRaw(p + at, n);
  }
}

void TXLSStream::WriteByteString16(std::string_view s) {
  if (s.empty()) {
    WriteU16(0);
    return;
  }
  const std::size_t count = s[0] == 1 ? (s.size() - 1) / 2 : s.size() - 1;
  WriteU16(static_cast<uint16_t>(count));
  WriteRaw(s.data(), static_cast<int>(s.size()));
}

void TXLSStream::WriteByteString8(std::string_view s) {
  if (s.empty()) {
    WriteU8(0);
    return;
  }
  const std::size_t count = s[0] == 1 ? (s.size() - 1) / 2 : s.size() - 1;
  WriteU8(static_cast<uint8_t>(count));
  WriteRaw(s.data(), static_cast<int>(s.size()));
}

void TXLSStream::WriteWideString(std::string_view text, bool withLength) {
  const std::string utf16 = UUnicode::Utf8ToUtf16LEBytes(text);
  if (withLength) WriteU16(static_cast<uint16_t>(utf16.size() / 2));
  if (utf16.empty()) return;
  WriteU8(1);
  WriteRaw(utf16.data(), static_cast<int>(utf16.size()));
}

void TXLSStream::WriteArea16(const TXLSCellArea& area) {
  if (FFileVersion > xvExcel97) throw EXLSStreamError("Unhandled Excel version");
  WriteU16(static_cast<uint16_t>(area.Row1));
  WriteU16(static_cast<uint16_t>(area.Row2));
  WriteU16(static_cast<uint16_t>(area.Col1));
  WriteU16(static_cast<uint16_t>(area.Col2));
}

void TXLSStream::WriteDrawingHeader(uint16_t version, uint16_t instance, uint16_t type, uint32_t length) {
  WriteU16(static_cast<uint16_t>(version + instance * 16));
  WriteU16(type);
  WriteU32(length);
}

// ---------------------------------------------------------------------------
// Encryption

void TXLSStream::DerivePasswordHash(std::string_view password, const uint8_t* salt) {
  std::string utf16 = UUnicode::Utf8ToUtf16LEBytes(password);
  if (utf16.size() > 2 * kMaxPasswordChars) utf16.resize(2 * kMaxPasswordChars);
  const std::array<uint8_t, 16> h0 = MD5Unit::MD5(utf16);
  uint8_t buffer[16 * 21];
  for (int i = 0; i < 16; ++i) {
    std::memcpy(buffer + 21 * i, h0.data(), 5);
    std::memcpy(buffer + 21 * i + 5, salt, 16);
  }
  FPasswordHash = MD5Of(buffer, sizeof buffer);
  FKeyBlock = -1;
}

void TXLSStream::SelectBlock(int64_t block) {
  uint8_t material[9];
  std::memcpy(material, FPasswordHash.data(), 5);
  for (int i = 0; i < 4; ++i) material[5 + i] = static_cast<uint8_t>(static_cast<uint32_t>(block) >> (8 * i));
  const std::array<uint8_t, 16> key = MD5Of(material, sizeof material);
  FRC4.Init(key.data(), 16);
  FKeyBlock = block;
  FKeyOffset = 0;
}

void TXLSStream::ApplyKeystream(uint8_t* data, std::size_t count, int64_t pos) {
  for (std::size_t i = 0; i < count; ++i, ++pos) {
    const int64_t block = pos / kBlockSize;
    const int offset = static_cast<int>(pos % kBlockSize);
    // Each 1024-byte block has a key of its own; within a block the keystream
    // only runs forward, so a step back starts the block again.
    if (block != FKeyBlock || offset < FKeyOffset) SelectBlock(block);
    while (FKeyOffset < offset) {
      FRC4.Next();
      ++FKeyOffset;
    }
    const uint8_t k = FRC4.Next();
    ++FKeyOffset;
    if (data) data[i] ^= k;
  }
}

bool TXLSStream::CheckPassword(const uint8_t* filePass, int size, std::string_view password) {
  // RC4 is encryption type 1 with version 1.1; type 0 (XOR obfuscation) and
  // the CryptoAPI versions (2-4.2) are other kinds.
  if (size < 54 || GetU16(filePass) != 1 || GetU16(filePass + 2) != 1 || GetU16(filePass + 4) != 1)
    throw EXLSUnsupportedEncryption("Unknown type of encryption");
  DerivePasswordHash(password, filePass + 6);
  uint8_t check[32];
  std::memcpy(check, filePass + 22, 32);
  ApplyKeystream(check, sizeof check, 0);
  FKeyBlock = -1;
  const std::array<uint8_t, 16> hash = MD5Of(check, 16);
  if (std::memcmp(hash.data(), check + 16, 16) != 0) return false;
  FEncrypted = true;
  return true;
}

void TXLSStream::MakeFilePass(uint8_t* filePass, int size, std::string_view password) {
  if (size < 54) throw EXLSStreamError("FILEPASS data is too short");
  DerivePasswordHash(password, kSalt);
  std::memcpy(filePass + 6, kSalt, 16);
  uint8_t block[32];
  std::memcpy(block, kVerifier, 16);
  const std::array<uint8_t, 16> hash = MD5Of(kVerifier, 16);
  std::memcpy(block + 16, hash.data(), 16);
  ApplyKeystream(block, sizeof block, 0);
  std::memcpy(filePass + 22, block, 32);
  FKeyBlock = -1;
  FEncrypted = true;
}

void TXLSStream::EncryptStream() {
  if (!FEncrypted) return;
  if (FSpillFile) throw EXLSStreamError("The stream to encrypt has already gone out to its file");
  auto* bytes = reinterpret_cast<uint8_t*>(FData.data());
  const std::size_t size = FData.size();
  std::size_t pos = 0;
  // The globals BOF and FILEPASS stay as they are.
  for (int i = 0; i < 2 && pos + 4 <= size; ++i) pos += 4 + GetU16(bytes + pos + 2);
  bool first = true;
  while (pos + 4 <= size) {
    const uint16_t id = GetU16(bytes + pos);
    const std::size_t dataAt = pos + 4;
    const std::size_t length = std::min<std::size_t>(GetU16(bytes + pos + 2), size > dataAt ? size - dataAt : 0);
    // BOF data, the record after FILEPASS (INTERFACEHDR) and a sheet's stream
    // position in BOUNDSHEET stay plain. Only the BOF ids themselves: chart
    // records such as MarkerFormat ($1009) share their low byte and are
    // encrypted like any other.
    if (!IsBOFId(id) && length > 0 && !first) {
      const std::size_t plain = id == BIFFId::BOUNDSHEET ? std::min<std::size_t>(4, length) : 0;
      ApplyKeystream(bytes + dataAt + plain, length - plain, static_cast<int64_t>(dataAt + plain));
    }
    first = false;
    pos = dataAt + length;
  }
  FKeyBlock = -1;
}
