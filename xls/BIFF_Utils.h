#pragma once
// Values and strings as BIFF files hold them: RK numbers, error codes, the
// option-byte strings of BIFF8, and the nearest palette colour of an RGB value.
// A "raw" string is a byte string whose first byte is the BIFF option byte
// (1: UTF-16LE characters follow, else 8-bit characters).
#include <bit>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "WbUtils.h"

using TDynByteArray = std::vector<uint8_t>;

#pragma pack(push, 1)
// One formatting run of a text box (TXORUN): first character and font.
struct TRecTXORUN {
  uint16_t CharIndex;
  uint16_t FontIndex;
  uint32_t Reserved;
};

// A STYLE record's fixed part: the XF (bit 15 marks a built-in style), then
// for built-in styles their number and outline level.
struct TRecSTYLE {
  uint16_t XFIndex;
  uint8_t BuiltInId;
  uint8_t Level;
};

// The 8-byte cached result of a FORMULA record.
union TFormulaValue {
  double Number;
  uint8_t Bytes[8];
};
#pragma pack(pop)

namespace BIFF_Utils {

// The last row and column a BIFF8 worksheet has.
constexpr int MaxRow8 = 65535;
constexpr int MaxCol8 = 255;

// The file's XF index of a model cell format position: the model's default
// format 0 is the file's XF 15, model position n the file's n - 1 (so 16 is
// written as 15 too).
inline uint16_t FileXF(int modelIndex) { return modelIndex <= 0 ? 15 : static_cast<uint16_t>(modelIndex - 1); }

// The palette index 8-63 of the colour nearest to rgb (0x00BBGGRR); the lower
// index wins a tie. The palette is the workbook's own 66-entry table.
int NearestPaletteIndex(uint32_t rgb, std::span<const uint32_t, 66> palette);

uint8_t ErrorToBIFFCode(int error);
TWbCellError BIFFCodeToError(uint8_t code);
std::string ErrorCodeText(uint8_t code);

// The number an RK value stands for: a 30-bit integer (bit 1) or the upper
// 32 bits of a double, divided by 100 when bit 0 is set.
inline double DecodeRK(uint32_t value) {
  const double d = (value & 2) ? static_cast<double>(static_cast<int32_t>(value) >> 2)
                               : std::bit_cast<double>(static_cast<uint64_t>(value & 0xFFFFFFFCu) << 32);
  return (value & 1) ? d / 100 : d;
}

std::string TextToWideRaw(std::string_view text);
// Each byte becomes the character of the same number (U+0000-U+00FF).
std::string Widen8Bit(const uint8_t* bytes, int count);
std::string ReadBIFF8Chars(const uint8_t* data, int count);
std::string ReadShortString(const uint8_t* data, int count);
std::string RawToText(std::string_view raw);
std::string BufferToRaw(const uint8_t* data, int count);
std::string UTF16BytesToText(const uint8_t* data, int bytes);
// Bytes of the text as a BIFF8 16-bit string body (option byte and characters).
int WideStringSize(std::string_view text);
uint16_t ClampColorIndex(uint16_t index);
bool ClipArea(int& col1, int& row1, int& col2, int& row2);
std::string UpperText(std::string_view text);

// The checksum XFCRC keeps of the XF records' data: a CRC of polynomial
// 0xAF, carried over from the bytes before (start with 0).
uint32_t XFChecksum(uint32_t crc, const uint8_t* data, std::size_t size);

} // namespace BIFF_Utils
