#pragma once
// The names the BIFF reader, writer and stream use for little-endian fields of
// record data; the byte work is the runtime's one set.
#include <cstdint>

#include "ULittleEndian.h"

namespace LittleEndian {

inline uint16_t GetU16(const uint8_t* p) { return ULittleEndian::Get16(p); }
inline uint32_t GetU32(const uint8_t* p) { return ULittleEndian::Get32(p); }
inline double GetF64(const uint8_t* p) { return ULittleEndian::GetF64(p); }

// The low 16 bits of v.
inline void PutU16(uint8_t* p, uint32_t v) { ULittleEndian::Put16(p, static_cast<uint16_t>(v)); }
inline void PutU32(uint8_t* p, uint32_t v) { ULittleEndian::Put32(p, v); }
inline void PutF64(uint8_t* p, double v) { ULittleEndian::PutF64(p, v); }

} // namespace LittleEndian
