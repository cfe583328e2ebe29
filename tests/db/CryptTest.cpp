#include <gtest/gtest.h>

#include "TestSupport.h"

#include "DESUnit.h"
#include "MD5Unit.h"
#include "UCryptUtil.h"
#include "UException.h"

TEST(Crypt, KnownCipherTexts) {
  // The key is the ASCII of the first eight digits of MD5Hex("80716").
  EXPECT_EQ(MD5Unit::MD5Hex("80716").substr(0, 8), "18F7A3C8");
  EXPECT_EQ(UCryptUtil::EncryptPassword("password"), "b01c000cb84feb3a");
  EXPECT_EQ(UCryptUtil::EncryptPassword("abc"), "5b36484b98f16589");
  EXPECT_EQ(UCryptUtil::EncryptPassword(""), "");
  // FIPS 46 worked example: key 133457799BBCDFF1, plain 0123456789ABCDEF.
  const uint8_t key[8] = {0x13, 0x34, 0x57, 0x79, 0x9B, 0xBC, 0xDF, 0xF1};
  EXPECT_EQ(DESUnit::EncryptBlock(0x0123456789ABCDEFull, key), 0x85E813540F0AB405ull);
  EXPECT_EQ(DESUnit::DecryptBlock(0x85E813540F0AB405ull, key), 0x0123456789ABCDEFull);
  auto digest = MD5Unit::MD5("abc");
  EXPECT_EQ(digest[0], 0x90);
  EXPECT_EQ(digest[15], 0x72);
}

TEST(Crypt, RoundTripsAndLengths) {
  struct Case {
    const char* password;
    std::size_t hexLength;
  } cases[] = {{"12345678", 16}, {"123456789", 32}, {"p@ss w0rd!", 32}, {"a", 16}};
  for (const auto& c : cases) {
    const std::string hex = UCryptUtil::EncryptPassword(c.password);
    EXPECT_EQ(hex.size(), c.hexLength) << c.password;
    EXPECT_EQ(UCryptUtil::DecryptPassword(hex), c.password);
    std::string upper = hex;
    for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    EXPECT_EQ(UCryptUtil::DecryptPassword(upper), c.password);
  }
  EXPECT_EQ(UCryptUtil::DecryptPassword(UCryptUtil::EncryptPassword("caf\xC3\xA9")), "caf\xC3\xA9");
}

TEST(Crypt, PasswordsPastLatin1ComeBackAsSaved) {
  const std::string passwords[] = {
      "\xE2\x82\xAC",                  // the euro sign alone (its low byte is U+00AC)
      "\xC5\x81x",                      // U+0141 (its low byte is "A")
      "\xC3\xBC\xE2\x82\xAC",            // Latin-1 and beyond together
      "12345\xE2\x82\xAC",               // with its mark, exactly one block
      "\xE5\xAF\x86\xE7\xA0\x81 p@ss",    // CJK
      "k\xF0\x9F\x94\x91y",               // past the BMP (a surrogate pair in UTF-16)
      std::string("\xFF\xC3(a\x80", 5), // bytes that are no UTF-8 come back as they were
  };
  for (const std::string& password : passwords) {
    const std::string hex = UCryptUtil::EncryptPassword(password);
    EXPECT_EQ(UCryptUtil::DecryptPassword(hex), password) << hex;
  }
  // Passwords of U+0001..U+00FF keep the stored text older versions wrote
  // and read, both ways.
  EXPECT_EQ(UCryptUtil::EncryptPassword("caf\xC3\xA9"), "bab78e1fc6ae4068");
  EXPECT_EQ(UCryptUtil::DecryptPassword("bab78e1fc6ae4068"), "caf\xC3\xA9");
}

TEST(Crypt, Errors) {
  EXPECT_THROW(UCryptUtil::DecryptPassword("zz"), Exception);
  EXPECT_EQ(ErrorOf([&] { UCryptUtil::EncryptPassword(std::string("ab\0", 3)); }), "Error: the last char is NULL char.");
  EXPECT_EQ(ErrorOf([&] { UCryptUtil::DecryptPassword("12g4"); }), "Error: not a Hex String");
}
