#pragma once
// Little-endian integers at unaligned places, as the stored formats keep them
// (compound files, ZIP headers, property sets, BIFF records, the workbook's
// packed cell items). Byte by byte, so the host's byte order and alignment
// never matter; compilers turn each into one load or store.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>

namespace ULittleEndian {

inline uint16_t Get16(const void* at) {
  const auto* p = static_cast<const uint8_t*>(at);
  return static_cast<uint16_t>(p[0] | p[1] << 8);
}
inline uint32_t Get32(const void* at) {
  const auto* p = static_cast<const uint8_t*>(at);
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
inline uint64_t Get64(const void* at) {
  const auto* p = static_cast<const uint8_t*>(at);
  return Get32(p) | static_cast<uint64_t>(Get32(p + 4)) << 32;
}

inline void Put16(void* at, uint16_t v) {
  auto* p = static_cast<uint8_t*>(at);
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline void Put32(void* at, uint32_t v) {
  auto* p = static_cast<uint8_t*>(at);
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
inline void Put64(void* at, uint64_t v) {
  auto* p = static_cast<uint8_t*>(at);
  Put32(p, static_cast<uint32_t>(v));
  Put32(p + 4, static_cast<uint32_t>(v >> 32));
}

// IEEE doubles, as BIFF records and property sets store them.
inline double GetF64(const void* at) { return std::bit_cast<double>(Get64(at)); }
inline void PutF64(void* at, double v) { Put64(at, std::bit_cast<uint64_t>(v)); }

// Overwrites bytes already in a buffer, from offset `at`.
inline void Put16(std::string& s, std::size_t at, uint16_t v) { Put16(s.data() + at, v); }
inline void Put32(std::string& s, std::size_t at, uint32_t v) { Put32(s.data() + at, v); }
inline void Put64(std::string& s, std::size_t at, uint64_t v) { Put64(s.data() + at, v); }

// Appends to a buffer.
inline void Append16(std::string& out, uint16_t v) {
  char b[2];
  Put16(b, v);
  out.append(b, sizeof b);
}
inline void Append32(std::string& out, uint32_t v) {
  char b[4];
  Put32(b, v);
  out.append(b, sizeof b);
}
inline void Append64(std::string& out, uint64_t v) {
  char b[8];
  Put64(b, v);
  out.append(b, sizeof b);
}

} // namespace ULittleEndian
