#include "BIFF_SharedFormula.h"

#include "BIFF_LittleEndian.h"

int BIFFTokenDataSize(const uint8_t* p, int left, bool biff8) {
  const uint8_t id = p[0];
  if (id >= 0x03 && id <= 0x16) return 0;
  switch (id) {
  case 0x01:
  case 0x02:
    return biff8 ? 4 : 4;
  case 0x17:  // string
    if (left < 2) return -1;
    if (!biff8) return 1 + p[1];
    if (left < 3) return -1;
    return 2 + p[1] * ((p[2] & 1) ? 2 : 1);
  case 0x19: {  // attribute
    if (left < 4) return -1;
    if (p[1] & 0x04) return 3 + 2 * (LittleEndian::GetU16(p + 2) + 1);
    return 3;
  }
  case 0x1C:
  case 0x1D:
    return 1;
  case 0x1E:
    return 2;
  case 0x1F:
    return 8;
  default:
    break;
  }
  if (id < 0x20 || id > 0x7F) return -1;
  switch (id & 0x1F) {
  case 0x00: return 7;                    // array
  case 0x01: return biff8 ? 2 : 2;        // function
  case 0x02: return 3;                    // function, variable arguments
  case 0x03: return biff8 ? 4 : 14;       // name
  case 0x04: return biff8 ? 4 : 3;        // reference
  case 0x05: return biff8 ? 8 : 6;        // area
  case 0x06: case 0x07: case 0x08: return 6;  // mem area, mem error, mem no mem
  case 0x09: return 2;                    // mem function
  case 0x0A: return biff8 ? 4 : 3;        // reference error
  case 0x0B: return biff8 ? 8 : 6;        // area error
  case 0x0C: return biff8 ? 4 : 3;        // relative reference
  case 0x0D: return biff8 ? 8 : 6;        // relative area
  case 0x19: return biff8 ? 6 : 24;       // external name
  case 0x1A: return biff8 ? 6 : 17;       // 3-D reference
  case 0x1B: return biff8 ? 10 : 20;      // 3-D area
  case 0x1C: return biff8 ? 6 : 17;       // 3-D reference error
  case 0x1D: return biff8 ? 10 : 20;      // 3-D area error
  default: return -1;
  }
}

int BIFFExtraDataSize(const uint8_t* tokens, int length, const uint8_t* extra, int left) {
  int pos = 0;
  bool known = WalkTokens(const_cast<uint8_t*>(tokens), length, true, [&](uint8_t* p, int) {
    if (pos < 0 || p[0] < 0x20) return;
    const uint8_t base = p[0] & 0x1F;
    if (base == 0x00) {  // array: columns - 1, rows - 1, then each value
      if (pos + 3 > left) {
        pos = -1;
        return;
      }
      const long count = static_cast<long>(extra[pos] + 1) * (LittleEndian::GetU16(extra + pos + 1) + 1);
      pos += 3;
      for (long i = 0; i < count && pos >= 0; ++i) {
        if (pos + 1 > left) {
          pos = -1;
        } else if (extra[pos] == 0x02) {  // string: count, option byte, characters
          if (pos + 4 > left) {
            pos = -1;
          } else {
            pos += 4 + LittleEndian::GetU16(extra + pos + 1) * ((extra[pos + 3] & 1) ? 2 : 1);
          }
        } else if (extra[pos] == 0x00 || extra[pos] == 0x01 || extra[pos] == 0x04 || extra[pos] == 0x10) {
          pos += 9;
        } else {
          pos = -1;
        }
      }
    } else if (base == 0x06) {  // memory area: a count of areas of 8 bytes
      if (pos + 2 > left) {
        pos = -1;
        return;
      }
      pos += 2 + 8 * LittleEndian::GetU16(extra + pos);
    }
  });
  return known && pos >= 0 && pos <= left ? pos : -1;
}

namespace {

// One row/column pair of a BIFF8 RefN: the row word and the column word (flags in bits 14-15).
void MoveBiff8(uint8_t* rowField, uint8_t* colField, int col, int row) {
  uint16_t r = LittleEndian::GetU16(rowField);
  uint16_t c = LittleEndian::GetU16(colField);
  if (c & 0x8000) r = static_cast<uint16_t>(row + static_cast<int16_t>(r));
  if (c & 0x4000) c = static_cast<uint16_t>((c & 0xC000) | ((col + static_cast<int8_t>(c & 0xFF)) & 0xFF));
  LittleEndian::PutU16(rowField, r);
  LittleEndian::PutU16(colField, c);
}

// BIFF5: the row word carries the flags (bit 15 row, bit 14 column relative), the column is a byte.
void MoveBiff5(uint8_t* rowField, uint8_t* colField, int col, int row) {
  uint16_t r = LittleEndian::GetU16(rowField);
  const uint16_t flags = r & 0xC000;
  int rr = r & 0x3FFF;
  if (flags & 0x8000) {
    if (rr >= 0x2000) rr -= 0x4000;
    rr = (row + rr) & 0x3FFF;
  }
  LittleEndian::PutU16(rowField, static_cast<uint16_t>(flags | rr));
  if (flags & 0x4000) *colField = static_cast<uint8_t>(col + static_cast<int8_t>(*colField));
}

} // namespace

bool RelocateSharedTokens(uint8_t* tokens, int length, int col, int row, bool biff8) {
  return WalkTokens(tokens, length, biff8, [&](uint8_t* p, int) {
    const uint8_t base = p[0] & 0x1F;
    if (p[0] < 0x20 || (base != 0x0C && base != 0x0D)) return;
    if (biff8) {
      if (base == 0x0C) {
        MoveBiff8(p + 1, p + 3, col, row);
      } else {
        MoveBiff8(p + 1, p + 5, col, row);
        MoveBiff8(p + 3, p + 7, col, row);
      }
    } else if (base == 0x0C) {
      MoveBiff5(p + 1, p + 3, col, row);
    } else {
      MoveBiff5(p + 1, p + 5, col, row);
      MoveBiff5(p + 3, p + 6, col, row);
    }
    p[0] = static_cast<uint8_t>(p[0] - 8);  // RefN -> Ref, AreaN -> Area
  });
}

bool RenumberNameTokens(uint8_t* tokens, int length, const std::vector<uint16_t>& newIndex,
                        const std::function<bool(uint16_t externSheet)>& inThisBook) {
  auto mapped = [&](uint16_t index) -> int {
    if (index == 0 || index > newIndex.size()) return -1;  // not a name of the table: left alone
    return newIndex[index - 1];
  };
  return WalkTokens(tokens, length, true, [&](uint8_t* p, int) {
    const uint8_t base = p[0] & 0x1F;
    if (p[0] < 0x20) return;
    // The token class (reference, value, array) stays; a #REF! reference
    // keeps the token's size, so nothing after it moves.
    const uint8_t tokenClass = p[0] & 0x60;
    if (base == 0x03) {  // name: index, 2 bytes unused
      const int to = mapped(LittleEndian::GetU16(p + 1));
      if (to > 0) {
        LittleEndian::PutU16(p + 1, static_cast<uint32_t>(to));
      } else if (to == 0) {
        p[0] = static_cast<uint8_t>(tokenClass | 0x0A);  // reference error, 4 bytes unused
        LittleEndian::PutU16(p + 1, 0);
        LittleEndian::PutU16(p + 3, 0);
      }
    } else if (base == 0x19) {  // external name: EXTERNSHEET index, name index, 2 bytes unused
      if (!inThisBook || !inThisBook(LittleEndian::GetU16(p + 1))) return;
      const int to = mapped(LittleEndian::GetU16(p + 3));
      if (to > 0) {
        LittleEndian::PutU16(p + 3, static_cast<uint32_t>(to));
      } else if (to == 0) {
        // 3-D reference error: the EXTERNSHEET index stays, row and column unused.
        p[0] = static_cast<uint8_t>(tokenClass | 0x1C);
        LittleEndian::PutU16(p + 3, 0);
        LittleEndian::PutU16(p + 5, 0);
      }
    }
  });
}
