/*
 * Pins down how XML text turns into C++ values and back: floats, integers, booleans, dates, enum
 * literals and delimited lists. Several tests run a table of cases through one loop and stream the
 * text into the failure message, so a new case is one more row. ErrorOf turns a thrown exception
 * into its message for comparison. The tests share no state; the numeric locale, which belongs to
 * the whole process, is put back by the test that changes it.
 */
#include <gtest/gtest.h>

#include "TestSupport.h"

#include <clocale>
#include <cmath>
#include <set>
#include <string>

#include "UDateTime.h"
#include "UException.h"
#include "XLSReadXML.h"
#include "XLSWriteXML.h"
#include "XLSXbLists.h"
#include "XLSXmlEnums.h"
#include "XLSXmlValues.h"

// Blanks around the number are accepted, and so are missing digits on one side of the point, but
// not a bare point or an exponent without digits. A value too large for a double, such as 1e999,
// is refused instead of becoming infinity.
TEST(XmlValues, FloatFromText) {
  struct Case {
    const char* text;
    bool ok;
    double value;
  } cases[] = {
      {"1.5", true, 1.5},      {"-2.5e3", true, -2500},   {"+4", true, 4},        {"1E-6", true, 1e-6},
      {".5", true, 0.5},       {"5.", true, 5},           {" 7 ", true, 7},       {"1e+2", true, 100},
      {"0", true, 0},          {"1,5", false, 0},         {"", false, 0},         {"-", false, 0},
      {".", false, 0},         {"e5", false, 0},          {"1e", false, 0},       {"inf", false, 0},
      {"nan", false, 0},       {"INF", false, 0},         {"0x10", false, 0},     {"1.2.3", false, 0},
      {"+-1", false, 0},       {"1e999", false, 0},       {"12abc", false, 0},
  };
  for (const Case& c : cases) {
    // No case has the value -99, so a call that returned true without storing a result would fail
    // the comparison below.
    double v = -99;
    EXPECT_EQ(TryXmlStrToFloat(c.text, v), c.ok) << c.text;
    if (c.ok) {
      EXPECT_DOUBLE_EQ(v, c.value) << c.text;
    }
    // The Def form answers 0 for a refused text, so its caller cannot tell "1,5" from "0".
    EXPECT_DOUBLE_EQ(XmlStrToFloatDef(c.text), c.ok ? c.value : 0.0) << c.text;
  }
}

// Numbers are rounded to 15 significant digits, which is why 0.1 + 0.2 gives "0.3". Plain notation
// runs from 0.00001 up to 15 digits before the point; outside that range an exponent without plus
// sign or padding is used. The choice follows the rounding: 999999999999999.9 has 15 digits before
// the point but rounds up to "1E15". Negative zero loses its sign.
TEST(XmlValues, FloatToText) {
  struct Case {
    double value;
    const char* text;
  } cases[] = {
      {250.0, "250"},
      {0.000001, "1E-6"},
      {0.1 + 0.2, "0.3"},
      {1e20, "1E20"},
      {-1.5e-7, "-1.5E-7"},
      {0.00001, "0.00001"},
      {0.0000123, "0.0000123"},
      {0.0000099, "9.9E-6"},
      {123456789012345.0, "123456789012345"},
      {1234567890123456.0, "1.23456789012346E15"},
      {999999999999999.9, "1E15"},
      {-0.125, "-0.125"},
      {1.0 / 3.0, "0.333333333333333"},
      {2.0 / 3.0, "0.666666666666667"},
      {0.0, "0"},
      {-0.0, "0"},
      {1e-7, "1E-7"},
      {123456789012.0, "123456789012"},
      {1.7976931348623157e308, "1.79769313486232E308"},
      {5e-324, "4.94065645841247E-324"},
      {NAN, "NaN"},
      {INFINITY, "INF"},
      {-INFINITY, "-INF"},
  };
  for (const Case& c : cases) EXPECT_EQ(XmlFloatToStr(c.value), c.text) << c.text;
  // The process locale plays no part.
  const char* old = std::setlocale(LC_NUMERIC, nullptr);
  // Copied because a later setlocale call may overwrite the string that the returned pointer
  // refers to.
  const std::string saved = old ? old : "C";
  // setlocale returns null when the German locale is not installed, and these checks are then
  // passed over. With it, a locale-dependent conversion would use a decimal comma.
  if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) {
    EXPECT_EQ(XmlFloatToStr(2.5), "2.5");
    EXPECT_DOUBLE_EQ(XmlStrToFloatDef("2.5"), 2.5);
    std::setlocale(LC_NUMERIC, saved.c_str());
  }
}

TEST(XmlValues, FloatTextsRoundTripAtFifteenDigits) {
  for (double v : {3.14159265358979, 1e-300, 12345.6789, -98765.4321e-12, 4.5e15}) {
    double back = 0;
    ASSERT_TRUE(TryXmlStrToFloat(XmlFloatToStr(v), back));
    // Rounding to 15 digits shifts a value by at most 5e-15 of its size, so a relative tolerance
    // of 1e-14 leaves room for it, where exact equality might not hold.
    EXPECT_NEAR(back, v, std::fabs(v) * 1e-14);
  }
}

// A leading "#" marks hexadecimal, so "#FF" is 15 * 16 + 15 = 255. The fallback 7 equals none of
// the parsed values, which makes it plain when it was used. The Def form works in 64 bits, while
// the Try forms refuse whatever does not fit their 32-bit target.
TEST(XmlValues, Integers) {
  EXPECT_EQ(XmlStrToIntDef("#FF", 7), 255);
  EXPECT_EQ(XmlStrToIntDef("#ff000000", 7), 0xFF000000LL);
  EXPECT_EQ(XmlStrToIntDef("abc", 7), 7);
  EXPECT_EQ(XmlStrToIntDef("#", 7), 7);
  EXPECT_EQ(XmlStrToIntDef("#xyz", 7), 7);
  EXPECT_EQ(XmlStrToIntDef("-12", 7), -12);
  EXPECT_EQ(XmlStrToIntDef("", 7), 7);
  EXPECT_EQ(XmlStrToIntDef("99999999999", 7), 99999999999LL);

  int i = 0;
  EXPECT_TRUE(TryXmlStrToInt("-5", i));
  EXPECT_EQ(i, -5);
  EXPECT_FALSE(TryXmlStrToInt("5000000000", i));
  EXPECT_FALSE(TryXmlStrToInt("1.0", i));
  uint32_t u = 0;
  EXPECT_TRUE(TryXmlStrToLongword("4294967295", u));
  EXPECT_EQ(u, 4294967295u);
  EXPECT_FALSE(TryXmlStrToLongword("4294967296", u));
  EXPECT_FALSE(TryXmlStrToLongword("-1", u));
  EXPECT_EQ(XmlIntToStr(-42), "-42");

  // Six is a minimum width: 255 is padded to "0000FF", but an eight-digit value keeps all its
  // digits. A negative number shows its low 32 bits, hence eight F's for -1 and not sixteen.
  EXPECT_EQ(XmlIntToHex6(255), "0000FF");
  EXPECT_EQ(XmlIntToHex6(0xFF000000LL), "FF000000");
  EXPECT_EQ(XmlIntToHex6(-1), "FFFFFFFF");
  EXPECT_EQ(XmlIntToHex(10, 2), "0A");
  EXPECT_EQ(XmlIntToHex(0xABCDEF, 0), "ABCDEF");
}

// XmlStrToBool takes words, single letters and digits and throws on the rest. TryXmlStrToBool is
// stricter and knows only the two words, so "1" fails there although the writing side produces "1"
// and "0".
TEST(XmlValues, Booleans) {
  for (const char* t : {"true", "TRUE", "1", "t", "T"}) EXPECT_TRUE(XmlStrToBool(t)) << t;
  for (const char* t : {"false", "False", "0", "f"}) EXPECT_FALSE(XmlStrToBool(t)) << t;
  EXPECT_EQ(ErrorOf([&] { XmlStrToBool("yes"); }), "Invalid boolean value \"yes\"");
  bool b = false;
  EXPECT_TRUE(TryXmlStrToBool("TRUE", b));
  EXPECT_TRUE(b);
  EXPECT_TRUE(TryXmlStrToBool("False", b));
  EXPECT_FALSE(b);
  EXPECT_FALSE(TryXmlStrToBool("1", b));
  EXPECT_EQ(XmlBoolToStr(true), "1");
  EXPECT_EQ(XmlBoolToStr(false), "0");
}

TEST(XmlValues, Dates) {
  const TDateTime t = EncodeDateTime(2012, 3, 5, 14, 7, 9, 750);
  // The 750 milliseconds are cut off, not rounded up to second 10.
  EXPECT_EQ(XmlDateTimeToStr(t), "2012-03-05T14:07:09Z");
  EXPECT_EQ(XmlDateTimeToStr(0), "1899-12-30T00:00:00Z");
  // What is written reads back (to the second).
  EXPECT_DOUBLE_EQ(XmlStrToDateTime("2012-03-05T14:07:09Z"), EncodeDateTime(2012, 3, 5, 14, 7, 9, 0));
  // The range reaches before day zero (1899-12-30), where date values are negative, and up to the
  // last second of year 9999. The tolerance of 1e-9 days is about 0.09 milliseconds.
  for (const TDateTime d : {EncodeDateTime(1900, 1, 1, 0, 0, 0, 0), EncodeDateTime(2038, 1, 19, 3, 14, 7, 0),
                            EncodeDateTime(1850, 6, 1, 12, 30, 0, 0), EncodeDateTime(9999, 12, 31, 23, 59, 59, 0)})
    EXPECT_NEAR(XmlStrToDateTime(XmlDateTimeToStr(d)), d, 1e-9) << XmlDateTimeToStr(d);

  // A zone offset is accepted but not applied: 14:07:09+02:00 stays 14:07:09. Text that is no
  // valid date gives 0, the same as empty text, and this includes impossible dates such as
  // February 30 and trailing characters after the Z.
  struct Case {
    const char* text;
    TDateTime value;
  } cases[] = {
      {"2012-03-05", EncodeDate(2012, 3, 5)},
      {"2012-03-05 14:07:09", EncodeDateTime(2012, 3, 5, 14, 7, 9, 0)},
      {"2012-03-05T14:07", EncodeDateTime(2012, 3, 5, 14, 7, 0, 0)},
      {"2012-03-05T14:07:09.5Z", EncodeDateTime(2012, 3, 5, 14, 7, 9, 500)},
      {"2012-03-05T14:07:09+02:00", EncodeDateTime(2012, 3, 5, 14, 7, 9, 0)},
      {"2012-03-05T14:07:09-0530", EncodeDateTime(2012, 3, 5, 14, 7, 9, 0)},
      {"", 0},
      {"yesterday", 0},
      {"2012-13-05", 0},
      {"2012-02-30T00:00:00Z", 0},
      {"2012-03-05T25:00:00Z", 0},
      {"2012-03-05T14:07:09Zjunk", 0},
      {"05.03.2012", 0},
  };
  for (const Case& c : cases) EXPECT_NEAR(XmlStrToDateTime(c.text), c.value, 1e-9) << c.text;
  TDateTime d;
  EXPECT_THROW(TryXmlStrToDateTime("2012-03-05", d), Exception);
}

TEST(XmlValues, StringHelpers) {
  EXPECT_EQ(XmlCharPos(':', "r:id"), 2);
  EXPECT_EQ(XmlCharPos(':', "id"), -1);
  EXPECT_EQ(LastCharPos('/', "a/b/c"), 4);
  EXPECT_EQ(LastCharPos('/', "abc"), -1);
  std::string text = "A1:B2 C3", head;
  // The part before the first separator moves to head and the rest stays in text. Without a
  // separator head takes everything and text becomes empty, so a caller can repeat the call until
  // text is empty.
  XmlSplitAtChar(' ', text, head);
  EXPECT_EQ(head, "A1:B2");
  EXPECT_EQ(text, "C3");
  XmlSplitAtChar(' ', text, head);
  EXPECT_EQ(head, "C3");
  EXPECT_EQ(text, "");
  EXPECT_EQ(XmlStripPrefix("r:id"), "id");
  EXPECT_EQ(XmlStripPrefix("a:b:c"), "b:c");
  EXPECT_EQ(XmlStripPrefix("id"), "id");

  // A CR and LF side by side, in either order, count as one line end and become one blank; blanks
  // at the ends are dropped. Tabs vanish before the pairs are matched: in "a\r\t\nb" the CR and LF
  // become neighbours and leave a single blank.
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"one\r\ntwo", "one two"}, {"one\n\rtwo", "one two"}, {"one\ntwo\rthree", "one two three"},
      {"\r\nwrapped\r\n", "wrapped"}, {"a\tb", "ab"}, {"a\n\nb", "a  b"}, {"a\r\t\nb", "a b"}, {"", ""},
  };
  for (const Case& c : cases) {
    std::string s = c.in;
    XmlNormalizeAttrValue(s);
    EXPECT_EQ(s, c.out) << c.in;
  }

  // The hash is the sum of the UTF-16 bytes: the nine letters of "worksheet" add up to 988. Order
  // does not count, so texts with the same letters collide.
  EXPECT_EQ(StrHashA("worksheet"), 988u);
  EXPECT_EQ(StrHashA("\xC3\xA9"), 0xE9u);    // U+00E9 is the byte E9 and a zero byte
  EXPECT_EQ(StrHashA("\xC4\x80"), 1u);       // U+0100: bytes 00 and 01
  // StrHashB is the XbRSHash value widened to 64 bits, so its upper half is zero.
  EXPECT_EQ(StrHashB("r:id"), static_cast<uint64_t>(XbRSHash("r:id")));
  EXPECT_EQ(StrHashB("worksheet") >> 32, 0u);
}

// The literals of all types lie in one flat table; Base is the index of a type's first literal and
// Count their number. ST_PatternType, for example, covers 27 to 45. Prefixes are not unique:
// "stpt" and "stct" each belong to two types.
TEST(XmlEnums, TableShape) {
  EXPECT_EQ(XmlEnumTypeCount(), 54);
  EXPECT_EQ(XmlEnumLiteralCount(), 416);
  struct Case {
    TXbEnumType type;
    const char* name;
    const char* prefix;
    int base;
    int count;
  } cases[] = {
      {TXbEnumType::ST_UnderlineValues, "ST_UnderlineValues", "stuv", 0, 5},
      {TXbEnumType::ST_PatternType, "ST_PatternType", "stpt", 27, 19},
      {TXbEnumType::ST_PhoneticType, "ST_PhoneticType", "stpt", 91, 4},
      {TXbEnumType::ST_TargetScreenSize, "ST_TargetScreenSize", "sttss", 199, 11},
      {TXbEnumType::ST_CellType, "ST_CellType", "stct", 234, 7},
      {TXbEnumType::ST_CfType, "ST_CfType", "stct", 259, 18},
      {TXbEnumType::ST_Pane, "ST_Pane", "stp", 304, 4},
      {TXbEnumType::ST_Orientation, "ST_Orientation", "sto", 353, 3},
      {TXbEnumType::ST_XmlDataType, "ST_XmlDataType", "stxdt", 369, 45},
  };
  for (const Case& c : cases) {
    const TXbEnumTypeInfo& info = XmlEnumTypeInfo(c.type);
    EXPECT_EQ(info.Name, c.name);
    EXPECT_EQ(info.Prefix, c.prefix) << c.name;
    EXPECT_EQ(info.Base, c.base) << c.name;
    EXPECT_EQ(info.Count, c.count) << c.name;
  }
  EXPECT_EQ(XmlEnumLiteral(0), "single");
  // Index 413 is the last literal of ST_XmlDataType: 369 + 45 - 1. Valid indexes end at 415.
  EXPECT_EQ(XmlEnumLiteral(413), "anyType");
  EXPECT_THROW(XmlEnumLiteral(416), Exception);
}

// Goes through the whole table, type by type, and checks that ordinal, literal and prefixed
// identifier lead to one another. A literal that occurred twice in a type would make reading
// ambiguous, which the set of distinct literals rules out.
TEST(XmlEnums, EveryLiteralBothWays) {
  int seen = 0;
  for (int t = 0; t < XmlEnumTypeCount(); ++t) {
    const auto type = static_cast<TXbEnumType>(t);
    const TXbEnumTypeInfo& info = XmlEnumTypeInfo(type);
    std::set<std::string> distinct;
    for (int i = 0; i < info.Count; ++i, ++seen) {
      const std::string_view literal = XmlEnumToStr(type, static_cast<uint8_t>(i));
      EXPECT_EQ(literal, XmlEnumLiteral(info.Base + i));
      EXPECT_TRUE(distinct.insert(std::string(literal)).second) << literal;
      EXPECT_EQ(XmlStrToEnum(type, literal), i) << info.Name << " " << literal;
      // Identifiers: prefix and literal, in any case.
      std::string id = std::string(info.Prefix) + std::string(literal);
      EXPECT_EQ(XmlEnumIdentifierOrdinal(id), i) << id;
      // The cast to unsigned char is needed because toupper is undefined for negative char values.
      for (char& c : id) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      EXPECT_EQ(XmlEnumIdentifierOrdinal(id), i) << id;
    }
    EXPECT_THROW(XmlEnumToStr(type, static_cast<uint8_t>(info.Count)), Exception);
    EXPECT_THROW(XmlEnumToStr(type, XbEnumUnset), Exception);
  }
  // The counts of the types together must cover the table exactly, so a wrong Count shows up here.
  EXPECT_EQ(seen, 416);
}

TEST(XmlEnums, Reading) {
  EXPECT_EQ(XmlStrToEnum(TXbEnumType::ST_UnderlineValues, "DOUBLE"), 1);
  // An unknown literal reads as ordinal 0, which here is also "single"; the caller cannot tell the
  // two apart.
  EXPECT_EQ(XmlStrToEnum(TXbEnumType::ST_UnderlineValues, "wavy"), 0);
  EXPECT_EQ(XmlStrToEnum(TXbEnumType::ST_UnderlineValues, ""), 0);
  EXPECT_EQ(XmlStrToEnum(TXbEnumType::ST_UnderlineValues, std::string(200, 'x')), 0);
  EXPECT_EQ(XmlStrToEnum(TXbEnumType::ST_CellType, "inlineStr"), 6);
  EXPECT_EQ(XmlStrToEnum(TXbEnumType::ST_CfType, "iconSet"), 4);
  EXPECT_EQ(XmlStrToEnum(TXbEnumType::ST_TargetScreenSize, "1024X768"), 4);
  // Types sharing a read prefix keep to their own literals.
  EXPECT_EQ(XmlStrToEnum(TXbEnumType::ST_PhoneticType, "Hiragana"), 2);
  EXPECT_EQ(XmlStrToEnum(TXbEnumType::ST_PatternType, "Hiragana"), 0);
  EXPECT_EQ(XmlStrToEnum(TXbEnumType::ST_CellType, "percent"), 0);
  EXPECT_EQ(XmlEnumIdentifierOrdinal("stuvSingle"), 0);
  // The identifier carries no type, so the lookup has to consider both types with the prefix
  // "stpt". Unlike XmlStrToEnum it reports a miss, as -1.
  EXPECT_EQ(XmlEnumIdentifierOrdinal("stptHiragana"), 2);
  EXPECT_EQ(XmlEnumIdentifierOrdinal("stuvWavy"), -1);
}

TEST(XmlLists, StringList) {
  TStringXbList l;
  l.SetDelimitedText("A1:B2 C3");
  ASSERT_EQ(l.Count(), 2);
  EXPECT_EQ(l.GetItems(0), "A1:B2");
  EXPECT_EQ(l.GetItems(1), "C3");
  EXPECT_EQ(l.GetDelimitedText(), "A1:B2 C3");
  EXPECT_EQ(l.IndexOf("C3"), 1);
  EXPECT_EQ(l.IndexOf("c3"), -1);
  EXPECT_EQ(l.GetText(), "A1:B2\r\nC3\r\n");

  // An item with a blank or a quote is quoted and its inner quotes are doubled. A lone empty item
  // is written as two quotes, since an empty text means an empty list; among other items it stays
  // bare, so "a " reads back as two items.
  struct Case {
    std::vector<std::string> items;
    const char* text;
  } cases[] = {
      {{}, ""},
      {{""}, "\"\""},
      {{"a b", "c"}, "\"a b\" c"},
      {{"say \"hi\"", "x"}, "\"say \"\"hi\"\"\" x"},
      {{"a", "", "b"}, "a  b"},
      {{"a", ""}, "a "},
  };
  for (const Case& c : cases) {
    TStringXbList w;
    for (const std::string& s : c.items) w.Add(s);
    EXPECT_EQ(w.GetDelimitedText(), c.text);
    TStringXbList r;
    r.SetDelimitedText(c.text);
    ASSERT_EQ(r.Count(), static_cast<int>(c.items.size())) << c.text;
    for (std::size_t i = 0; i < c.items.size(); ++i) EXPECT_EQ(r.GetItems(static_cast<int>(i)), c.items[i]) << c.text;
  }

  TStringXbList d;
  // With a comma as delimiter a blank is an ordinary character: it neither splits an item nor
  // causes quoting.
  d.SetDelimiter(',');
  d.SetDelimitedText("x,y z");
  ASSERT_EQ(d.Count(), 2);
  EXPECT_EQ(d.GetItems(1), "y z");
  EXPECT_EQ(d.GetDelimitedText(), "x,y z");

  TStringXbList ns;
  // Each pair is stored as one item, name="value" and a blank, the form that the writer's
  // AddRawAttributes takes.
  ns.AddNameValue("xmlns", "http://a");
  ns.AddNameValue("xmlns:r", "http://r");
  EXPECT_EQ(ns.GetText(), "xmlns=\"http://a\" \r\nxmlns:r=\"http://r\" \r\n");
  ns.SetAsString(0, "changed");
  EXPECT_EQ(ns.GetAsString(0), "changed");
  EXPECT_THROW(ns.GetItems(2), Exception);
}

TEST(XmlLists, TypedLists) {
  TBooleanXbList b;
  int invalid = 0;
  // The handler runs once for each unreadable item, which is then left out of the list; reading
  // goes on with the next one.
  b.OnInvalidItem = [&](TBaseXbList& sender) {
    EXPECT_EQ(&sender, &b);
    ++invalid;
  };
  b.SetDelimitedText("true maybe false");
  ASSERT_EQ(b.Count(), 2);
  EXPECT_EQ(invalid, 1);
  EXPECT_TRUE(b.GetItems(0));
  EXPECT_FALSE(b.GetItems(1));
  EXPECT_EQ(b.GetAsString(0), "true");
  // The delimited text spells booleans with a capital, while GetAsString gives lower case.
  EXPECT_EQ(b.GetDelimitedText(), "True False");
  b.AddAsString("1");
  EXPECT_TRUE(b.GetItems(2));
  EXPECT_THROW(b.AddAsString("yes"), Exception);
  b.SetAsString(0, "f");
  EXPECT_FALSE(b.GetItems(0));
  EXPECT_THROW(b.GetItems(5), Exception);

  TExtendedXbList e;
  e.SetDelimitedText("1.5 x 2E-6 250");
  ASSERT_EQ(e.Count(), 3);
  EXPECT_EQ(e.GetDelimitedText(), "1.5 2E-6 250");
  EXPECT_EQ(e.GetAsString(1), "2E-6");
  // Here a bad text is added as 0, whereas the boolean and longword lists throw.
  e.AddAsString("bad");
  EXPECT_EQ(e.GetItems(3), 0.0);
  e.SetAsString(0, "-7.25");
  EXPECT_EQ(e.GetAsString(0), "-7.25");

  TLongwordXbList l;
  l.SetDelimiter(';');
  l.SetDelimitedText("1;4294967295;-1;x");
  ASSERT_EQ(l.Count(), 2);
  EXPECT_EQ(l.GetDelimitedText(), "1 4294967295"); // always joined by blanks
  try {
    // FAIL is reached only when AddAsString does not throw.
    l.AddAsString("12a");
    FAIL();
  } catch (const EConvertError& ex) {
    EXPECT_STREQ(ex.what(), "'12a' is not a valid integer value");
  }
  l.SetAsString(0, "77");
  EXPECT_EQ(l.GetItems(0), 77u);

  TTDateTimeXbList d;
  d.AddAsString("2012-03-05T14:07:09Z");
  // 1.5 is one and a half days after 1899-12-30, thus noon on December 31.
  d.Add(1.5);
  EXPECT_EQ(d.GetAsString(0), "2012-03-05T14:07:09Z");
  EXPECT_EQ(d.GetAsString(1), "1899-12-31T12:00:00Z");
  // The joined text holds day numbers, not ISO dates: 2012-03-05 is day 40973, and the time
  // follows as a fraction.
  EXPECT_EQ(d.GetDelimitedText().substr(0, 6), "40973.");
  d.SetDelimitedText("");
  EXPECT_EQ(d.Count(), 0);
  EXPECT_EQ(ErrorOf([&] { d.SetDelimitedText("1 2"); }), "Not implemented: TryXmlStrToDateTime");
}

TEST(XmlLists, WriteElements) {
  TXbMemoryStream s;
  TXbWriteXML w;
  w.BeginWrite(s);
  TExtendedXbList e;
  e.Add(1);
  e.Add(0.5);
  w.BeginTag("vector");
  e.WriteElements(w, "vt:r8");
  w.EndTag();
  // No Flush is needed, because closing the outermost element has already handed the buffer to the
  // stream.
  EXPECT_NE(s.Data().find("<vector>\r<vt:r8>1</vt:r8>\r<vt:r8>0.5</vt:r8>\r</vector>\r"), std::string::npos);
}
