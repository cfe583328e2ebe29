#pragma once
// The byte streams the XML reader and writer work on. The package layer adapts
// its ZIP entry streams to these; memory streams serve templates and tests.
#include <cstddef>
#include <string>
#include <string_view>

class TXbInputStream {
public:
  virtual ~TXbInputStream() = default;
  // Up to count bytes; 0 only at the end of the stream. Short reads are allowed.
  virtual std::size_t Read(void* buffer, std::size_t count) = 0;
};

class TXbOutputStream {
public:
  virtual ~TXbOutputStream() = default;
  // Writes all count bytes or raises.
  virtual void Write(const void* data, std::size_t count) = 0;
};

// Reads from a block the caller owns; nothing is copied.
class TXbBufferStream : public TXbInputStream {
public:
  explicit TXbBufferStream(std::string_view data) : FData(data) {}
  std::size_t Read(void* buffer, std::size_t count) override;
  void Rewind() { FPos = 0; }

private:
  std::string_view FData;
  std::size_t FPos = 0;
};

// An owned, growable block: written by appending, read from its own position.
class TXbMemoryStream : public TXbInputStream, public TXbOutputStream {
public:
  TXbMemoryStream() = default;
  explicit TXbMemoryStream(std::string data) : FData(std::move(data)) {}
  std::size_t Read(void* buffer, std::size_t count) override;
  void Write(const void* data, std::size_t count) override;
  const std::string& Data() const { return FData; }
  void Clear() { FData.clear(); FPos = 0; }
  void Rewind() { FPos = 0; }

private:
  std::string FData;
  std::size_t FPos = 0;
};
