#pragma once
// Little-endian fields at unaligned places of BIFF record data, the one set
// the BIFF reader, writer and stream use. Independent of the host's byte
// order.
#include <bit>
#include <cstdint>

namespace LittleEndian {

inline uint16_t GetU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

inline uint32_t GetU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

inline double GetF64(const uint8_t* p) {
  return std::bit_cast<double>(static_cast<uint64_t>(GetU32(p)) | (static_cast<uint64_t>(GetU32(p + 4)) << 32));
}

// The low 16 bits of v.
inline void PutU16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

inline void PutU32(uint8_t* p, uint32_t v) {
  PutU16(p, v);
  PutU16(p + 2, v >> 16);
}

inline void PutF64(uint8_t* p, double v) {
  const auto bits = std::bit_cast<uint64_t>(v);
  PutU32(p, static_cast<uint32_t>(bits));
  PutU32(p + 4, static_cast<uint32_t>(bits >> 32));
}

} // namespace LittleEndian
