/*
 * Passes the XML runtime's reads and writes on to container streams.
 */
#include "XbStreamAdapters.h"

#include <cstdint>

std::size_t TXbStreamInput::Read(void* buffer, std::size_t count) {
  const int64_t n = FSource.Read(buffer, static_cast<int64_t>(count));
  // A negative count becomes 0, which the reader takes as end of input.
  return n > 0 ? static_cast<std::size_t>(n) : 0;
}

void TXbStreamOutput::Write(const void* data, std::size_t count) {
  FTarget.WriteBuffer(data, static_cast<int64_t>(count));
}
