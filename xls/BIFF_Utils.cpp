/*
 * Converts between the model's values and the forms BIFF8 stores: colours to palette entries,
 * errors to codes and back, strings to and from UTF-8, areas cut to the sheet's limits. Apart from
 * UTF16BytesToText, the pointer readers take counts of characters, and none of them can check the
 * buffer's real size.
 */
#include "BIFF_Utils.h"

#include <array>
#include <cstring>

#include "UUnicode.h"

namespace BIFF_Utils {

namespace {

// BIFF error codes in the order of TWbCellError errNull..errNA.
constexpr uint8_t kErrorCodes[] = {0x00, 0x07, 0x0F, 0x17, 0x1D, 0x24, 0x2A};

int Channel(uint32_t rgb, int shift) { return static_cast<int>((rgb >> shift) & 0xFF); }
int Distance(uint32_t a, uint32_t b) {
  int d = 0;
  for (int shift : {0, 8, 16}) {
    const int x = Channel(a, shift) - Channel(b, shift);
    d += x < 0 ? -x : x;
  }
  return d;
}

} // namespace

int NearestPaletteIndex(uint32_t rgb, std::span<const uint32_t, 66> palette) {
  // A distance is at most 3 * 255 = 765, so entry 8 replaces this start value at once.
  int best = 8, bestDistance = 16777215;
  for (int i = 8; i <= 63; ++i) {
    const int d = Distance(rgb, palette[i]);
    if (d < bestDistance) {
      bestDistance = d;
      best = i;
    }
  }
  return best;
}

uint8_t ErrorToBIFFCode(int error) {
  // Only the low 7 bits count, and a value outside errNull..errNA becomes 0x2A, the code of errNA.
  const int e = error & 0x7F;
  return e >= errNull && e <= errNA ? kErrorCodes[e - errNull] : 0x2A;
}

TWbCellError BIFFCodeToError(uint8_t code) {
  for (int i = 0; i < 7; ++i)
    if (kErrorCodes[i] == code) return static_cast<TWbCellError>(errNull + i);
  return errUnknown;
}

std::string ErrorCodeText(uint8_t code) {
  const TWbCellError e = BIFFCodeToError(code);
  return e == errUnknown ? "#???" : WbUtils::CellErrorTexts[e];
}

std::string TextToWideRaw(std::string_view text) { return '\x01' + UUnicode::Utf8ToUtf16LEBytes(text); }

std::string Widen8Bit(const uint8_t* bytes, int count) {
  std::string out;
  out.reserve(count > 0 ? static_cast<std::size_t>(count) : 0);
  for (int i = 0; i < count; ++i) UUnicode::AppendUtf8(out, bytes[i]);
  return out;
}

std::string ReadBIFF8Chars(const uint8_t* data, int count) {
  if (count <= 0) return {};
  if (data[0] == 1)
    return UUnicode::Utf16LEBytesToUtf8(std::string_view(reinterpret_cast<const char*>(data + 1), 2 * count));
  return Widen8Bit(data + 1, count);
}

// Unlike ReadBIFF8Chars, this reads 8-bit characters as Windows-1252: byte 0x80 gives the euro
// sign here, U+0080 there.
std::string ReadShortString(const uint8_t* data, int count) {
  if (count <= 0) return {};
  const int bytes = data[0] == 1 ? 2 * count + 1 : count + 1;
  return RawToText(std::string_view(reinterpret_cast<const char*>(data), bytes));
}

std::string RawToText(std::string_view raw) {
  if (raw.empty()) return {};
  if (raw[0] == 0) return UUnicode::Cp1252ToUtf8(raw.substr(1));
  // An odd last byte is dropped: 6 raw bytes leave 5, of which 4 are decoded.
  if (raw[0] == 1) return UUnicode::Utf16LEBytesToUtf8(raw.substr(1, (raw.size() - 1) / 2 * 2));
  return UUnicode::Cp1252ToUtf8(raw);
}

std::string BufferToRaw(const uint8_t* data, int count) {
  const int n = count < 0 ? 0 : count;
  // Any option byte but 0 counts as wide here, and data[0] is read even when count is 0.
  return std::string(reinterpret_cast<const char*>(data), data[0] ? 2 * n + 1 : n + 1);
}

std::string UTF16BytesToText(const uint8_t* data, int bytes) {
  if (bytes <= 0) return {};
  std::size_t units = static_cast<std::size_t>(bytes / 2);
  // The last unit is taken as the terminator: 8 bytes are 4 units, at most 3 of them text. The
  // loop then stops at an earlier zero.
  units = units ? units - 1 : 0;
  for (std::size_t i = 0; i < units; ++i)
    if (data[2 * i] == 0 && data[2 * i + 1] == 0) units = i;
  return UUnicode::Utf16LEBytesToUtf8(std::string_view(reinterpret_cast<const char*>(data), 2 * units));
}

int WideStringSize(std::string_view text) {
  return text.empty() ? 0 : 2 * static_cast<int>(UUnicode::Utf16Length(text)) + 1;
}

uint16_t ClampColorIndex(uint16_t index) { return index > 64 ? 64 : index; }

bool ClipArea(int& col1, int& row1, int& col2, int& row2) {
  // An area wholly outside the sheet is refused with its values untouched.
  if (col1 > 255 || row1 > 65535 || col2 < 0 || row2 < 0) return false;
  if (col1 < 0) col1 = 0;
  if (row1 < 0) row1 = 0;
  if (col2 > 255) col2 = 255;
  if (row2 > 65535) row2 = 65535;
  return true;
}

std::string UpperText(std::string_view text) { return UUnicode::UpperCase(text); }

uint32_t XFChecksum(uint32_t crc, const uint8_t* data, std::size_t size) {
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t value = i << 24;
      for (int bit = 0; bit < 8; ++bit) value = (value & 0x80000000u) ? (value << 1) ^ 0xAFu : value << 1;
      t[i] = value;
    }
    return t;
  }();
  // Passing each result on as crc gives the checksum of the joined data, as TBIFFWriter::WriteXF
  // does record by record.
  for (std::size_t i = 0; i < size; ++i) crc = (crc << 8) ^ table[(crc >> 24) ^ data[i]];
  return crc;
}

} // namespace BIFF_Utils
