#include <gtest/gtest.h>

#include "TestSupport.h"

#include "UException.h"
#include "WbDataSST.h"

namespace {
// The cell store's protocol: add, then take a reference.
int Store(TWbDataSST& sst, std::string_view text) {
  const int i = sst.AddString(text);
  sst.AddRef(i);
  return i;
}
} // namespace

TEST(SST, SameTextSameItem) {
  TWbDataSST sst(nullptr);
  const int a = sst.AddString("abc");
  EXPECT_EQ(sst.AddString("abc"), a);
  EXPECT_EQ(sst.Count(), 1);
  sst.AddRef(a);
  sst.AddRef(a);
  sst.Release(a);
  ASSERT_NE(sst.GetItems(a), nullptr);
  EXPECT_EQ(sst.GetItems(a)->RefCount, 1);
  sst.Release(a);
  EXPECT_EQ(sst.Count(), 0);  // the last slot went: count shrinks
  EXPECT_NE(sst.AddString("abc"), -1);
}

TEST(SST, FreedSlotIsReused) {
  TWbDataSST sst(nullptr);
  const int a = Store(sst, "a"), b = Store(sst, "b"), c = Store(sst, "c");
  EXPECT_EQ((std::vector<int>{a, b, c}), (std::vector<int>{0, 1, 2}));
  sst.Release(b);
  EXPECT_EQ(sst.Count(), 3);
  EXPECT_EQ(sst.GetItems(1), nullptr);
  EXPECT_EQ(sst.FreeCount(), 1);
  EXPECT_EQ(sst.GetItemText(1), "");
  EXPECT_EQ(sst.AddString("d"), 1);
  EXPECT_EQ(sst.FreeCount(), 0);
  EXPECT_EQ(sst.GetItemText(1), "d");
  EXPECT_EQ(sst.AddString("b"), 3);  // "b" is gone from the lookup
  EXPECT_EQ(ErrorOf([&] {
              sst.Release(2);
              sst.AddRef(2);
            }),
            "SST String is Nil");
}

TEST(SST, ReferenceCountsBalanceOverManyCells) {
  TWbDataSST sst(nullptr);
  std::vector<int> cells;
  for (int i = 0; i < 3000; ++i) cells.push_back(Store(sst, "text " + std::to_string(i % 100)));
  EXPECT_EQ(sst.Count(), 100);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(sst.GetItems(i)->RefCount, 30);
  // Replace every cell's text with another (release first, as the cell store does).
  for (size_t i = 0; i < cells.size(); ++i) {
    sst.Release(cells[i]);
    cells[i] = Store(sst, "other " + std::to_string(i % 50));
  }
  int live = 0, refs = 0;
  for (int i = 0; i < sst.Count(); ++i)
    if (const TXLSString* s = sst.GetItems(i)) {
      ++live;
      refs += s->RefCount;
      EXPECT_EQ(sst.GetItemText(i).rfind("other ", 0), 0u);
    }
  EXPECT_EQ(live, 50);
  EXPECT_EQ(refs, 3000);
  for (int c : cells) sst.Release(c);
  for (int i = 0; i < sst.Count(); ++i) EXPECT_EQ(sst.GetItems(i), nullptr);
}

TEST(SST, XlsxEscapesAndBiffKeepsTexts) {
  struct Case {
    std::string in;
    std::string xlsx;
  } cases[] = {
      {"A_x0041_B", "A_x005F_x0041_B"},
      {"_x0041__x0042_", "_x005F_x0041__x005F_x0042_"},
      {"_xZZZZ_", "_x005F_xZZZZ_"},
      {"plain_text", "plain_text"},
      {"_x12_", "_x12_"},
      // A carriage return goes escaped: every XML reader would read it as a line feed.
      {std::string("bell\x07" "tab\tnl\ncr\r", 15), "bell_x0007_tab\tnl\ncr_x000D_"},
      {"line1\r\nline2", "line1_x000D_\nline2"},
      // The closing underscore of one look-alike opens the next.
      {"_x0041_x0042_", "_x005F_x0041_x005F_x0042_"},
      {"_x005F_x0041_", "_x005F_x005F_x005F_x0041_"},
      {std::string("nul\0end", 7), "nul_x0000_end"},
      {"\xEF\xBF\xBF", "_xFFFF_"},
      {std::string("_x\x01" "ab_", 6), std::string("_x_x0001_ab_")},
      {std::string("_x\x01" "abc_", 7), std::string("_x005F_x_x0001_abc_")},
  };
  for (const auto& c : cases) {
    TWbDataSST xlsx(nullptr);
    const int i = xlsx.AddString(c.in);
    EXPECT_EQ(xlsx.GetItemText(i), c.xlsx) << c.in;
    EXPECT_EQ(xlsx.AddString(c.in), i);  // found again by its stored form
    std::string back = xlsx.GetItemText(i);
    TWbDataSST::UnescapeUnderscoreX(back);
    EXPECT_EQ(back, c.in);  // and the stored form stands for the text exactly
    TWbDataSST biff(nullptr);
    biff.SetBIFFMode(true);
    EXPECT_EQ(biff.GetItemText(biff.AddString(c.in)), c.in);
  }
  std::string t = "A_x0041_B";
  TWbDataSST::EscapeUnderscoreX(t);
  EXPECT_EQ(t, "A_x005F_x0041_B");
  std::string ctl = "a\x01";
  TWbDataSST::EscapeUnderscoreX(ctl);  // the look-alike escape alone leaves controls
  EXPECT_EQ(ctl, "a\x01");
  TWbDataSST::EscapeUnderscoreX(ctl, true);
  EXPECT_EQ(ctl, "a_x0001_");
  std::string cr = "_x0041_\r";
  TWbDataSST::EscapeUnderscoreX(cr, true);
  EXPECT_EQ(cr, "_x005F_x0041__x000D_");
}

TEST(SST, CaseSensitiveAndNonAscii) {
  TWbDataSST sst(nullptr);
  EXPECT_NE(sst.AddString("abc"), sst.AddString("ABC"));
  const int cafe = sst.AddString("caf\xC3\xA9");
  EXPECT_FALSE(TWbDataSST::ItemIsWide(sst.GetItems(cafe)));
  EXPECT_EQ(sst.GetItems(cafe)->Len, 4);
  EXPECT_EQ(sst.GetItemText(cafe), "caf\xC3\xA9");
  const int euro = sst.AddString("5 \xE2\x82\xAC");
  EXPECT_TRUE(TWbDataSST::ItemIsWide(sst.GetItems(euro)));
  EXPECT_EQ(sst.GetItemText(euro), "5 \xE2\x82\xAC");
  const int emoji = sst.AddString("\xF0\x9F\x98\x80!");
  EXPECT_EQ(sst.GetItems(emoji)->Len, 3);  // a surrogate pair and "!"
  EXPECT_EQ(sst.GetItemText(emoji), "\xF0\x9F\x98\x80!");
  const int bad = sst.AddString("a\xFF" "b");  // invalid UTF-8 becomes U+FFFD
  EXPECT_EQ(sst.GetItemText(bad), "a\xEF\xBF\xBD" "b");
  EXPECT_TRUE(TWbDataSST::NeedsWideChars("\xE2\x82\xAC"));
  EXPECT_FALSE(TWbDataSST::NeedsWideChars("caf\xC3\xA9"));
}

TEST(SST, LongTexts) {
  TWbDataSST sst(nullptr);
  const std::string max(65535, 'x');
  const int i = sst.AddString(max);
  EXPECT_EQ(sst.GetItems(i)->Len, 65535);
  EXPECT_EQ(sst.GetItemText(i), max);
  const std::string wide = std::string(65534, 'y') + "\xE2\x82\xAC";
  EXPECT_EQ(sst.GetItemText(sst.AddString(wide)), wide);
  const std::string tooLong = ErrorOf([&] { sst.AddString(std::string(65536, 'x')); });
  EXPECT_NE(tooLong.find("too long for the shared-string table"), std::string::npos) << tooLong;
  // Escaping can push a text past the limit: still an error, never a wrap.
  EXPECT_THROW(sst.AddString(std::string(10000, '\x01')), Exception);
  EXPECT_THROW(sst.AppendString(std::string(70000, 'z')), Exception);
  EXPECT_EQ(sst.Count(), 2);
}

TEST(SST, RichAndPlainAreDifferentItems) {
  TWbDataStyleSheet ss;
  TWbDataSST sst(&ss);
  TWbFont* bold = ss.Fonts().Add();
  bold->SetName("Bold");
  bold->SetStyle(xfsBold);
  TWbFont probe;
  probe.Assign(*bold);
  TWbFontRun runs[2] = {{0, ss.XFEditor().UseFont(probe)}, {2, ss.XFEditor().UseFont(probe)}};
  const int rich = sst.AppendRichString("hello", runs, 2);
  sst.RebuildHash();
  EXPECT_EQ(TWbDataSST::ItemRunCount(sst.GetItems(rich)), 2);
  EXPECT_EQ(TWbDataSST::ItemRun(sst.GetItems(rich), 1).Index, 2);
  EXPECT_EQ(TWbDataSST::ItemRun(sst.GetItems(rich), 1).Font, bold);
  EXPECT_EQ(sst.GetItems(rich)->Options, 8);
  const int plain = sst.AddString("hello");
  EXPECT_NE(plain, rich);
  EXPECT_EQ(sst.AddString("hello"), plain);
  EXPECT_EQ(bold->RefCount(), 2);
  sst.AddRef(rich);
  sst.Release(rich);  // the item goes: its runs let go of the font, which goes too
  EXPECT_EQ(sst.Count(), 2);
  EXPECT_EQ(sst.GetItems(rich), nullptr);
  EXPECT_EQ(ss.Fonts().Count(), 1);
  const int richWide = sst.AppendRichString("\xE2\x82\xAC", nullptr, 0);
  EXPECT_EQ(sst.GetItems(richWide)->Options, 9);
  EXPECT_EQ(sst.GetItemText(richWide), "\xE2\x82\xAC");
}

TEST(SST, ReadFileOrderAndRebuild) {
  TWbDataSST sst(nullptr);
  for (const char* t : {"a", "b", "c", "same", "d", "e", "f", "same"}) sst.AppendString(t);
  const uint8_t raw[] = {'x', 0xE9};
  const int c = sst.AppendCompressed(2, raw);
  const char16_t units[] = {u'y', 0x20AC};
  const int u = sst.AppendUncompressed(2, units);
  sst.RebuildHash();
  EXPECT_EQ(sst.AddString("same"), 7);
  EXPECT_EQ(sst.GetItemText(c), "x\xC3\xA9");
  EXPECT_EQ(sst.GetItemText(u), "y\xE2\x82\xAC");
  EXPECT_EQ(sst.AddString("x\xC3\xA9"), c);
  EXPECT_EQ(sst.AddString("y\xE2\x82\xAC"), u);
  // Without a rebuild the lookup is built on the next AddString.
  TWbDataSST fresh(nullptr);
  fresh.AppendString("q");
  EXPECT_EQ(fresh.AddString("q"), 0);
}

TEST(SST, IndexOutOfRange) {
  TWbDataSST sst(nullptr);
  sst.AddString("only");
  for (int bad : {-1, 1}) {
    EXPECT_EQ(ErrorOf([&] { sst.GetItemText(bad); }), "Index out of range");
    EXPECT_THROW(sst.GetItems(bad), Exception);
  }
}

TEST(SST, ClearKeepsModeAndEmpties) {
  TWbDataSST sst(nullptr);
  sst.SetBIFFMode(true);
  for (int i = 0; i < 1000; ++i) Store(sst, std::to_string(i));
  sst.Clear();
  EXPECT_EQ(sst.Count(), 0);
  EXPECT_EQ(sst.FreeCount(), 0);
  EXPECT_TRUE(sst.BIFFMode());
  EXPECT_FALSE(sst.HashBuilt());
  EXPECT_EQ(sst.AddString("_x0041_"), 0);
  EXPECT_EQ(sst.GetItemText(0), "_x0041_");
}

TEST(SST, ManyStringsGrowTheTable) {
  TWbDataSST sst(nullptr);
  for (int i = 0; i < 200000; ++i) ASSERT_EQ(sst.AddString("row " + std::to_string(i)), i);
  for (int i = 0; i < 200000; i += 997) ASSERT_EQ(sst.AddString("row " + std::to_string(i)), i);
  EXPECT_EQ(sst.GetItemText(123456), "row 123456");
}

TEST(StringHash, HashOfAndReAdd) {
  EXPECT_EQ(TStringHash::HashOf(u""), 0u);
  EXPECT_EQ(TStringHash::HashOf(u"A"), 0x41u);
  EXPECT_EQ(TStringHash::HashOf(u"AB"), (0x41u << 2) ^ 0x42u);
}

// Plain ASCII texts are looked up from their bytes; the answer must be the
// item the UTF-16 lookup gives: every tail length, texts that need an escape
// or 16-bit characters, and items stored with 16-bit characters.
TEST(SST, PlainTextLookupFindsTheSameItems) {
  for (const bool biff : {false, true}) {
    TWbDataSST sst(nullptr);
    sst.SetBIFFMode(biff);
    const std::vector<std::string> texts = {"",       "a",        "ab",     "abc",       "abcd",      "abcde",
                                            "abcdefgh", "abcdefghi", "a_b",    "_x0041_",   "tab\there", "line\nnext",
                                            "bell\x07", "caf\xC3\xA9", "\xE2\x98\x83", "~\x7F", "Customer 4711 GmbH",
                                            "fifteen chars..", "sixteen chars...", "seventeen chars..",
                                            "\xE2\x98\x83 snowman \xE2\x98\x83\xE2\x98\x83"};
    std::vector<int> index;
    for (const auto& t : texts) index.push_back(sst.AddString(t));
    const char16_t wide[] = {u'w', u'i', u'd', u'e'};
    const int w = sst.AppendUncompressed(4, wide);
    for (size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(sst.AddString(texts[i]), index[i]) << biff << " " << i;
    EXPECT_EQ(sst.AddString("wide"), w);
    const int next = sst.Count();
    EXPECT_EQ(sst.AddString("wid"), next);  // new: not taken for its prefix
    EXPECT_EQ(sst.AddString("_x0041_"), index[9]);
    EXPECT_EQ(sst.GetItemText(index[9]), biff ? "_x0041_" : "_x005F_x0041_");
  }
}
