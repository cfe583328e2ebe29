/*
 * Copies bytes out of memory blocks from a read position that each stream keeps; writing appends
 * and leaves that position alone.
 */
#include "XLSXmlStream.h"

#include <algorithm>
#include <cstring>

std::size_t TXbBufferStream::Read(void* buffer, std::size_t count) {
  const std::size_t n = std::min(count, FData.size() - FPos);
  if (n) std::memcpy(buffer, FData.data() + FPos, n);
  FPos += n;
  return n;
}

std::size_t TXbMemoryStream::Read(void* buffer, std::size_t count) {
  // The inner min keeps the subtraction from wrapping around.
  const std::size_t n = std::min(count, FData.size() - std::min(FPos, FData.size()));
  if (n) std::memcpy(buffer, FData.data() + FPos, n);
  FPos += n;
  return n;
}

void TXbMemoryStream::Write(const void* data, std::size_t count) {
  FData.append(static_cast<const char*>(data), count);
}
