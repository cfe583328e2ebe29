/*
 * Checks the conversions between UTF-8, UTF-16 and CP1252 and the case rules built on them. Each
 * input is a literal spelled in bytes, so the results do not hang on the encoding of the source
 * file.
 */
#include <gtest/gtest.h>

#include "UUnicode.h"

using namespace UUnicode;

TEST(Unicode, InvalidUtf8BecomesReplacementCharacter) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"abc", "abc"},
      {"a\xC3", "a\xEF\xBF\xBD"},                 // truncated two-byte form
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},   // overlong
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"}, // surrogate
      {"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"}, // past U+10FFFF
      {"x\xE2\x82y", "x\xEF\xBF\xBDy"},          // the byte that breaks a sequence starts the next
  };
  // The number of marks follows the bytes: E2 82 is a proper beginning and gets one mark for both,
  // while C0 can begin nothing and A0 may not follow ED, so there each byte gets its own.
  for (const auto& c : cases) EXPECT_EQ(SanitizeUtf8(c.in), c.out) << c.in;
  EXPECT_TRUE(IsValidUtf8("\xEF\xBF\xBD ok \xF0\x9F\x98\x80"));
}

TEST(Unicode, CountsAndCutsInUtf16Units) {
  const std::string s = "a\xC3\xA9\xF0\x9F\x98\x80z"; // a, e-acute, emoji (pair), z
  // The units are 1 + 1 + 2 + 1, as the emoji takes a surrogate pair. Utf16Copy takes a start
  // counted from 0 and a number of units.
  EXPECT_EQ(Utf16Length(s), 5u);
  EXPECT_EQ(Utf16Copy(s, 1, 1), "\xC3\xA9");
  EXPECT_EQ(Utf16Copy(s, 2, 2), "\xF0\x9F\x98\x80");
  EXPECT_EQ(Utf16Copy(s, 0, 3), "a\xC3\xA9"); // never half a pair
  EXPECT_EQ(Utf16Copy(s, 4), "z");
  EXPECT_EQ(Utf16ToUtf8(Utf8ToUtf16(s)), s);
  EXPECT_EQ(Utf16LEBytesToUtf8(Utf8ToUtf16LEBytes(s)), s);
  EXPECT_EQ(Utf16ToUtf8(std::u16string(1, char16_t(0xD800))), "\xEF\xBF\xBD");

  // Into a kept buffer: the result replaces what was there.
  std::u16string buffer = u"left over from a longer text";
  // The texts get shorter, 5 units, then 1, then 0, so anything left in the buffer would show.
  for (const std::string& text : {s, std::string("\xC3"), std::string()}) {
    Utf8ToUtf16(text, buffer);
    EXPECT_EQ(buffer, Utf8ToUtf16(text));
  }
}

TEST(Unicode, Cp1252RoundTrip) {
  EXPECT_EQ(Cp1252ToUtf8("caf\xE9 \x80"), "caf\xC3\xA9 \xE2\x82\xAC");
  // The last character has no place in CP1252 and becomes a question mark.
  EXPECT_EQ(Utf8ToCp1252("caf\xC3\xA9 \xE2\x82\xAC \xE4\xB8\xAD"), "caf\xE9 \x80 ?");
}

TEST(Unicode, CaseFoldingDoesNotDependOnTheProcessLocale) {
  // The literals are split because a hex escape takes in every hex digit after it, and "e" is one.
  // The sharp s stays as it is.
  EXPECT_EQ(UpperCase("stra\xC3\xA4\xC3\x9F" "e \xCE\xB1"), "STRA\xC3\x84\xC3\x9F" "E \xCE\x91");
  EXPECT_EQ(LowerCase("\xC3\x84" "BC"), "\xC3\xA4" "bc");
  EXPECT_TRUE(SameText("\xC3\xA4pfel", "\xC3\x84PFEL"));
  // Compared as bytes, "a" would sort after "A"; the negative result shows that case is folded
  // first.
  EXPECT_LT(CompareText("abc", "ABD"), 0);
  EXPECT_GT(CompareText("abcd", "ABC"), 0);
  EXPECT_FALSE(AsciiSameText("\xC3\xA4", "\xC3\x84")); // ASCII variant folds A-Z only
  EXPECT_TRUE(AsciiSameText("Sheet1.XML", "sheet1.xml"));
}
