#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "BIFF_LittleEndian.h"
#include "BIFF_SharedFormula.h"
#include "BIFF_Utils.h"
#include "UUnicode.h"

using namespace BIFF_Utils;

TEST(BIFFUtils, DecodeRK) {
  const struct {
    uint32_t Value;
    double Number;
  } cases[] = {
      {0x3FF00000, 1.0},         // high word of the double 1.0
      {0x3FF00001, 0.01},        // the same divided by 100
      {0x192, 100},              // integer 100
      {0x193, 1.0},              // integer 100 divided by 100
      {0xFFFFFFEA, -6},          // negative integers keep their sign
      {0xFFFFFFEB, -0.06},
      {0x80000002, -536870912},  // the smallest 30-bit integer
      {0xC0080000, -3.0},        // a negative double
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(DecodeRK(c.Value), c.Number) << std::hex << c.Value;
}

TEST(BIFFUtils, ErrorCodesBothWays) {
  const struct {
    TWbCellError Error;
    uint8_t Code;
    const char* Text;
  } table[] = {{errNull, 0x00, "#NULL!"}, {errDiv0, 0x07, "#DIV/0!"}, {errValue, 0x0F, "#VALUE!"},
               {errRef, 0x17, "#REF!"},   {errName, 0x1D, "#NAME?"}, {errNum, 0x24, "#NUM!"},
               {errNA, 0x2A, "#N/A"}};
  for (const auto& t : table) {
    EXPECT_EQ(ErrorToBIFFCode(t.Error), t.Code);
    EXPECT_EQ(BIFFCodeToError(t.Code), t.Error);
    EXPECT_EQ(ErrorCodeText(t.Code), t.Text);
  }
  EXPECT_EQ(ErrorToBIFFCode(errGettingData), 0x2A);
  EXPECT_EQ(ErrorToBIFFCode(errUnknown), 0x2A);
  EXPECT_EQ(ErrorToBIFFCode(0x80 | errDiv0), 0x07);  // only the low 7 bits count
  EXPECT_EQ(BIFFCodeToError(0x2B), errUnknown);
  EXPECT_EQ(ErrorCodeText(0x2B), "#???");
}

TEST(BIFFUtils, NearestPaletteIndexSearchesTheGivenPalette) {
  std::array<uint32_t, 66> palette{};
  for (int i = 0; i < 66; ++i) palette[i] = 0x808080;
  palette[3] = 0x123456;  // below 8: never chosen
  palette[20] = 0x000010;
  palette[30] = 0x100000;
  palette[50] = 0x123457;
  EXPECT_EQ(NearestPaletteIndex(0x123456, palette), 50);
  // 0x000008 lies 8 from index 20 and 0x100008 lies 8 from index 30 and 20.
  EXPECT_EQ(NearestPaletteIndex(0x000009, palette), 20);
  EXPECT_EQ(NearestPaletteIndex(0x080008, palette), 20);  // a tie: the lower index wins
  EXPECT_EQ(NearestPaletteIndex(0x808080, palette), 8);   // every grey entry ties
  // The default table: pure blue is both 12 and 39.
  EXPECT_EQ(NearestPaletteIndex(0xFF0000, WbUtils::DefaultPalette), 12);
  EXPECT_EQ(NearestPaletteIndex(0x000000, WbUtils::DefaultPalette), 8);
}

TEST(BIFFUtils, StringForms) {
  // 200 UTF-16 characters behind the option byte: exactly 401 bytes are read.
  const std::u16string name(200, u'\u00e9');
  auto buffer = std::make_unique<uint8_t[]>(401);
  buffer[0] = 1;
  for (int i = 0; i < 200; ++i) {
    buffer[1 + 2 * i] = 0xE9;
    buffer[2 + 2 * i] = 0;
  }
  EXPECT_EQ(ReadShortString(buffer.get(), 200), UUnicode::Utf16ToUtf8(name));
  EXPECT_EQ(ReadBIFF8Chars(buffer.get(), 200), UUnicode::Utf16ToUtf8(name));
  EXPECT_EQ(BufferToRaw(buffer.get(), 200).size(), 401u);

  const uint8_t narrow[] = {0, 'A', 0x80, 0xE9};
  EXPECT_EQ(ReadShortString(narrow, 3), "A\xE2\x82\xAC\xC3\xA9");  // system code page: 0x80 is the euro sign
  EXPECT_EQ(ReadBIFF8Chars(narrow, 3), "A\xC2\x80\xC3\xA9");      // widened: 0x80 stays U+0080
  EXPECT_EQ(Widen8Bit(narrow + 1, 3), "A\xC2\x80\xC3\xA9");
  EXPECT_EQ(ReadShortString(narrow, 0), "");
  EXPECT_EQ(ReadBIFF8Chars(narrow, -1), "");
  EXPECT_EQ(BufferToRaw(narrow, 3), std::string("\0A\x80\xE9", 4));

  EXPECT_EQ(RawToText(std::string("\x01" "A\0\xAC\x20", 5)), "A\xE2\x82\xAC");
  EXPECT_EQ(RawToText(std::string("\x01" "A\0B", 4)), "A");  // an odd last byte is no character
  EXPECT_EQ(RawToText(std::string("\0\x80", 2)), "\xE2\x82\xAC");
  EXPECT_EQ(RawToText("Ab"), "Ab");  // no option byte: the whole string
  EXPECT_EQ(RawToText(""), "");
  EXPECT_EQ(TextToWideRaw("A\xE2\x82\xAC"), std::string("\x01" "A\0\xAC\x20", 5));

  const uint8_t utf16[] = {'a', 0, 'b', 0, 0, 0, 'c', 0, 0, 0};
  EXPECT_EQ(UTF16BytesToText(utf16, 10), "ab");  // cut at the first zero character
  EXPECT_EQ(UTF16BytesToText(utf16, 4), "a");    // the last character is the terminator
  EXPECT_EQ(UTF16BytesToText(utf16, 0), "");

  EXPECT_EQ(WideStringSize(""), 0);
  EXPECT_EQ(WideStringSize("ab"), 5);
  EXPECT_EQ(WideStringSize("\xF0\x9F\x98\x80"), 5);  // a surrogate pair is two characters
  EXPECT_EQ(UpperText("stra\xC3\x9F" "e \xC3\xA9t\xC3\xA9"), "STRA\xC3\x9F" "E \xC3\x89T\xC3\x89");
}

TEST(BIFFUtils, ClipAreaAndColorIndex) {
  const struct {
    int In[4];
    bool Inside;
    int Out[4];
  } cases[] = {
      {{0, 0, 255, 65535}, true, {0, 0, 255, 65535}},
      {{-3, -1, 300, 70000}, true, {0, 0, 255, 65535}},
      {{256, 0, 300, 10}, false, {}},
      {{0, 65536, 3, 70000}, false, {}},
      {{0, 0, -1, 5}, false, {}},
      {{0, 0, 5, -1}, false, {}},
  };
  for (const auto& c : cases) {
    int col1 = c.In[0], row1 = c.In[1], col2 = c.In[2], row2 = c.In[3];
    ASSERT_EQ(ClipArea(col1, row1, col2, row2), c.Inside) << c.In[0] << "," << c.In[1];
    if (c.Inside) {
      EXPECT_EQ(col1, c.Out[0]);
      EXPECT_EQ(row1, c.Out[1]);
      EXPECT_EQ(col2, c.Out[2]);
      EXPECT_EQ(row2, c.Out[3]);
    }
  }
  EXPECT_EQ(ClampColorIndex(10), 10);
  EXPECT_EQ(ClampColorIndex(64), 64);
  EXPECT_EQ(ClampColorIndex(0x7FFF), 64);
}

// Fields at odd offsets, with the high bit of every byte set (a shift of a
// promoted int would carry a sign into the upper bits) and beside bytes that
// must stay untouched.
TEST(BIFFUtils, LittleEndianFields) {
  uint8_t bytes[12];
  std::fill(std::begin(bytes), std::end(bytes), 0xAA);
  LittleEndian::PutU16(bytes + 1, 0x1FEDC);  // only the low 16 bits go in
  EXPECT_EQ(bytes[0], 0xAA);
  EXPECT_EQ(bytes[1], 0xDC);
  EXPECT_EQ(bytes[2], 0xFE);
  EXPECT_EQ(bytes[3], 0xAA);
  EXPECT_EQ(LittleEndian::GetU16(bytes + 1), 0xFEDC);

  LittleEndian::PutU32(bytes + 3, 0xF1E2D3C4);
  EXPECT_EQ(bytes[3], 0xC4);
  EXPECT_EQ(bytes[6], 0xF1);
  EXPECT_EQ(bytes[7], 0xAA);
  EXPECT_EQ(LittleEndian::GetU32(bytes + 3), 0xF1E2D3C4u);

  for (double value : {-0.0, 1.0, -2.5e-300, 6.02214076e23, std::bit_cast<double>(0xFFF8000000000001ull)}) {
    LittleEndian::PutF64(bytes + 3, value);
    EXPECT_EQ(bytes[11], 0xAA);
    EXPECT_EQ(std::bit_cast<uint64_t>(LittleEndian::GetF64(bytes + 3)), std::bit_cast<uint64_t>(value)) << value;
  }
  // 1.0 is 0x3FF0000000000000: its sign and exponent bytes come last.
  LittleEndian::PutF64(bytes + 3, 1.0);
  EXPECT_EQ(bytes[9], 0xF0);
  EXPECT_EQ(bytes[10], 0x3F);
  EXPECT_EQ(bytes[3], 0x00);
}

// Name references after names 1 and 3 left the table (2 -> 1, 4 -> 2); the
// EXTERNSHEET entry 0 is this workbook, 1 another one.
TEST(BIFFNameTokens, FollowTheirNamesOrBecomeReferenceErrors) {
  const std::vector<uint16_t> newIndex = {0, 1, 0, 2};
  const auto thisBook = [](uint16_t externSheet) { return externSheet == 0; };
  const struct {
    const char* What;
    std::vector<uint8_t> Tokens, Expected;
    bool Walked;
  } cases[] = {
      {"name, value class", {0x43, 2, 0, 0, 0}, {0x43, 1, 0, 0, 0}, true},
      {"gone name, reference class", {0x23, 1, 0, 0, 0}, {0x2A, 0, 0, 0, 0}, true},
      {"gone name, array class", {0x63, 3, 0, 0, 0}, {0x6A, 0, 0, 0, 0}, true},
      {"index outside the table", {0x23, 9, 0, 0, 0}, {0x23, 9, 0, 0, 0}, true},
      {"external name into this workbook", {0x39, 0, 0, 4, 0, 0, 0}, {0x39, 0, 0, 2, 0, 0, 0}, true},
      {"gone external name", {0x59, 0, 0, 1, 0, 0, 0}, {0x5C, 0, 0, 0, 0, 0, 0}, true},
      {"external name of another workbook", {0x39, 1, 0, 2, 0, 0, 0}, {0x39, 1, 0, 2, 0, 0, 0}, true},
      // A string holding the name token's byte is no token.
      {"after a string", {0x17, 3, 0, 0x23, 2, 0, 0x43, 4, 0, 0, 0}, {0x17, 3, 0, 0x23, 2, 0, 0x43, 2, 0, 0, 0}, true},
      // SUM(name) with the sum attribute, then a name after an operator.
      {"in an expression",
       {0x23, 4, 0, 0, 0, 0x19, 0x10, 0, 0, 0x43, 2, 0, 0, 0, 0x03},
       {0x23, 2, 0, 0, 0, 0x19, 0x10, 0, 0, 0x43, 1, 0, 0, 0, 0x03},
       true},
      // A token the walker does not know ends the walk; what follows stays.
      {"after an unknown token", {0x18, 0x43, 2, 0, 0, 0}, {0x18, 0x43, 2, 0, 0, 0}, false},
      {"cut short", {0x23, 2, 0}, {0x23, 2, 0}, false},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> tokens = c.Tokens;
    EXPECT_EQ(RenumberNameTokens(tokens.data(), static_cast<int>(tokens.size()), newIndex, thisBook), c.Walked)
        << c.What;
    EXPECT_EQ(tokens, c.Expected) << c.What;
  }
}
