#pragma once
// The byte and record channel between the BIFF reader or writer and an XLS
// file: a compound file's workbook stream or a plain BIFF2-4 file, records
// with their CONTINUE parts, and the RC4 encryption of protected workbooks.
// A read workbook stream is held in memory while it is open. A workbook
// stream written to a named file goes out to it in blocks as it grows (its
// earlier bytes may still be overwritten); the file is finished and renamed
// over the target by Close. Written to a caller's stream, kept whole for
// encryption, or small, it is held in memory and stored by Close.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "CompoundFile.h"
#include "UException.h"
#include "UObject.h"
#include "WbUtils.h"

class TStream;

constexpr int MAXRECSIZE_97 = 8224;
constexpr int MAXRECSIZE_50 = 2080;
// The password MS-XLS gives workbooks that are encrypted without one of the user's.
constexpr const char* XLSDefaultPassword = "VelvetSweatshop";

struct TBIFFHeader {
  uint16_t RecID = 0;
  uint16_t Length = 0;
};

// Errors of the record stream ("The file is not an Excel workbook", ...).
class EXLSStreamError : public Exception {
public:
  using Exception::Exception;
};

// A FILEPASS of another kind than the RC4 this stream decrypts (XOR
// obfuscation, RC4 CryptoAPI): never to be taken for a wrong password.
class EXLSUnsupportedEncryption : public EXLSStreamError {
public:
  using EXLSStreamError::EXLSStreamError;
};

// The elements of the last read compound file other than its workbook
// stream, kept to be copied into every later file written.
class TExtraObjects : public TObject {
public:
  const TCfbEntry* Storage() const { return FStorage.get(); }
  void SetStorage(std::unique_ptr<TCfbEntry> storage) { FStorage = std::move(storage); }
  void Clear() { FStorage.reset(); }

private:
  std::unique_ptr<TCfbEntry> FStorage;
};

// Keeps a workbook's VBA project between a read and a write.
class TXLSVBAHolder {
public:
  virtual ~TXLSVBAHolder() = default;
  // Handed the root storage of every compound file read.
  virtual void ReadProject(const TCfbEntry& root) = 0;
  virtual bool HasProject() const = 0;
  // Fills the new "_VBA_PROJECT_CUR" storage of a file being written.
  virtual void WriteProject(TCfbEntry& storage) = 0;
};

class TXLSStream;

// Objects that write themselves as records (drawing records).
class TXLSStreamObj : public TObject {
public:
  virtual void Write(TXLSStream& stream) = 0;
  virtual int DataSize() const = 0;
};

class TXLSStream : public TObject {
public:
  explicit TXLSStream(TXLSVBAHolder* vbaHolder = nullptr);
  // Closes without reporting; call Close to learn whether a write was stored.
  ~TXLSStream() override;
  TXLSStream(const TXLSStream&) = delete;
  TXLSStream& operator=(const TXLSStream&) = delete;

  // Caller's streams that hold the file to read / receive the file written
  // (not owned; null for none).
  void SetSourceStream(TStream* stream) { FSourceStream = stream; }
  void SetTargetStream(TStream* stream) { FTargetStream = stream; }
  void SetExtraObjects(TExtraObjects* extra) { FExtraObjects = extra; }

  TExcelVersion OpenRead(const std::string& fileName);
  TExcelVersion OpenStorageRead(const std::string& fileName);
  TExcelVersion OpenFileRead(const std::string& fileName);
  TExcelVersion OpenPlainRead(std::string bytes);
  void CreateMemory();
  void OpenWrite(const std::string& fileName, TExcelVersion version);
  // Stores what was written; its errors reach the caller, and the stream is
  // closed either way. Safe to call repeatedly.
  void Close();
  // Closes without storing anything: what a failed write leaves is dropped,
  // and the target stays as it was.
  void Abandon() { Release(); }
  void WriteVBA();
  // Keeps the stream being written whole in memory (EncryptStream needs it so);
  // call right after OpenWrite, before anything is written.
  void HoldWhole() { FHoldWhole = true; }

  TExcelVersion FileVersion() const { return FFileVersion; }
  int StreamSize() const { return FStreamSize; }
  // The bytes of the open stream (the memory stream of CreateMemory).
  std::string_view Bytes() const { return FData; }
  // Hands those bytes over whole, without a copy; the stream is left empty.
  std::string TakeBytes() { return std::exchange(FData, std::string()); }

  // Reading.
  int ReadHeader(TBIFFHeader& header);
  int ReadHeaderInContinue(TBIFFHeader& header);
  int Read(void* buffer, int count);
  int ReadUnencrypted(void* buffer, int count);
  int ReadBOFData(void* buffer, int count);
  uint16_t PeekRecordId();
  uint16_t PeekRecordLength();
  int ReadString(int len, std::string& text);
  void BeginContinueRead();
  void EndContinueRead();
  void ResetContinuePos() { FContinueReadPos = 0; }
  int Seek(int offset, int origin);
  int Position() const { return static_cast<int>(FPos); }

  // Writing.
  // Room for a stream of that many bytes, so that it grows without moving.
  void Reserve(std::size_t bytes);
  int WriteRaw(const void* buffer, int count);
  void WriteHeader(uint16_t id, uint16_t length);
  void WriteU8(uint8_t value) { WriteRaw(&value, 1); }
  void WriteU16(uint16_t value);
  void WriteU32(uint32_t value);
  void WriteWordRecord(uint16_t id, uint16_t value);
  void WriteData(const void* buffer, int count);
  void BeginContinueWrite(int maxPayload);
  void EndContinueWrite();
  void WriteRecord(uint16_t id, const void* data, int count);
  void WriteByteString16(std::string_view s);
  void WriteByteString8(std::string_view s);
  void WriteWideString(std::string_view text, bool withLength);
  void WriteArea16(const TXLSCellArea& area);
  void WriteDrawingHeader(uint16_t version, uint16_t instance, uint16_t type, uint32_t length);

  // Encryption (RC4 with MD5 key derivation). filePass is a FILEPASS record's data.
  // Raises EXLSUnsupportedEncryption for any other kind of encryption.
  bool CheckPassword(const uint8_t* filePass, int size, std::string_view password);
  // Fills bytes 6-53 of a 54-byte FILEPASS record from the password.
  void MakeFilePass(uint8_t* filePass, int size, std::string_view password);
  void EncryptStream();
  bool Encrypted() const { return FEncrypted; }

private:
  struct TRC4 {
    uint8_t S[256];
    uint8_t I = 0, J = 0;
    void Init(const uint8_t* key, int length);
    uint8_t Next();
  };

  int RawRead(void* buffer, int count);
  void DerivePasswordHash(std::string_view password, const uint8_t* salt);
  void SelectBlock(int64_t block);
  // XORs the keystream of stream positions pos.. into data (null: only moves the keystream).
  void ApplyKeystream(uint8_t* data, std::size_t count, int64_t pos);
  void Decrypt(uint8_t* data, int count, int64_t pos);
  void Release();
  void Commit();
  // Sends the held bytes of a stream written to a named file on to the file.
  void Spill();

  std::unique_ptr<TCompoundFile> FStorage;
  std::string FWorkbookName;
  TStream* FTargetStream = nullptr;
  TStream* FSourceStream = nullptr;
  TExtraObjects* FExtraObjects = nullptr;
  TXLSVBAHolder* FVBAHolder = nullptr;
  TExcelVersion FFileVersion = xvNone;

  // The open stream: read whole, or being written; when spilling, the bytes
  // from FSpilled on (those before are in FSpillFile).
  std::string FData;
  std::unique_ptr<TCfbStreamFile> FSpillFile;
  int64_t FSpilled = 0;
  bool FHoldWhole = false;
  int64_t FPos = 0;
  bool FOpen = false;
  bool FWriting = false;
  bool FPlain = false;
  bool FMemory = false;
  std::string FFileName;

  int32_t FStreamSize = 0;
  int32_t FWrittenBytes = 0;
  int32_t FContinuePos = -1;
  int32_t FContinueReadPos = 0;
  bool FContinueRead = false;
  // Payload length of the record being read, as its header gave it.
  int32_t FRecordLength = 0;
  int32_t FMaxPayload = 0;

  bool FEncrypted = false;
  bool FNoDecrypt = false;
  std::array<uint8_t, 16> FPasswordHash{};
  TRC4 FRC4{};
  int64_t FKeyBlock = -1;
  int FKeyOffset = 0;
};
