#include <gtest/gtest.h>

#include "HeapBytes.h"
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
      // A control right after "_x????" is written "_xHHHH_": its underscore
      // would close the look-alike.
      {"a_x0041\r", "a_x005F_x0041_x000D_"},
      {"_xABCD\x01_x0042\x1F", "_x005F_xABCD_x0001__x005F_x0042_x001F_"},
      {"_x0041_\r", "_x005F_x0041__x000D_"},
      {"_x004\r", "_x004_x000D_"},
      {"\xEF\xBF\xBE_x0041\xEF\xBF\xBF", "_xFFFE__x005F_x0041_xFFFF_"},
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
  EXPECT_THROW(sst.AppendString(std::string(70000, 'z')), Exception);
  EXPECT_EQ(sst.Count(), 2);
  // The bound is the text's characters: an escaped form past 65,535 units
  // (seven for each carriage return or control) is no reason to refuse it.
  for (const std::string& text : {std::string(65535, '\r'), std::string(10000, '\x01') + "\xE2\x82\xAC",
                                  "a_x0041" + std::string(40000, '\r')}) {
    const int k = sst.AddString(text);
    EXPECT_EQ(sst.AddString(text), k);
    std::string back = sst.GetItemText(k);
    EXPECT_GT(back.size(), 65535u);
    TWbDataSST::UnescapeUnderscoreX(back);
    EXPECT_EQ(back, text);
    Store(sst, text);
    sst.Release(k);  // freed again, with its lookup entry
    EXPECT_EQ(sst.Count(), 2);
  }
  EXPECT_NE(ErrorOf([&] { sst.AddString(std::string(65536, '\r')); }).find("65536 characters"), std::string::npos);
  // The reader's escaped form is counted the same way.
  std::string escaped;
  for (int n = 0; n < 20000; ++n) escaped += "_x000D_";
  const int read = sst.AppendString(escaped);
  EXPECT_EQ(sst.GetItemText(read), escaped);
  EXPECT_NE(ErrorOf([&] { sst.AppendString(escaped + std::string(45536, 'z')); }).find("65536 characters"),
            std::string::npos);
  TWbDataSST biff(nullptr);
  biff.SetBIFFMode(true);
  EXPECT_THROW(biff.AppendString(escaped), Exception);  // no escapes in BIFF mode: 140,000 characters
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

namespace {
// Small bounds for the tables made while it lives, so that a few texts take
// the spool's road.
struct TSpoolBounds {
  TSpoolBounds(int memoryItems, int recentItems) { TWbDataSST::SetSpoolLimits(memoryItems, recentItems); }
  ~TSpoolBounds() { TWbDataSST::SetSpoolLimits(TWbDataSST::DefaultMemoryItems, TWbDataSST::DefaultRecentItems); }
};

// Every index's text, walked as the writers walk it; "(freed)" for a freed slot.
std::vector<std::string> Walk(TWbDataSST& sst) {
  std::vector<std::string> texts;
  TWbDataSST::TItemCursor items(sst);
  for (int i = 0; i < sst.Count(); ++i) {
    const TXLSString* item = items.Next();
    texts.push_back(item ? TWbDataSST::ItemText(item) : "(freed)");
  }
  return texts;
}
} // namespace

// Past the items kept in memory, new texts take the next indexes from the
// spool; repeats among the recent ones keep their index, a text met again
// after falling out of the two generations gets a second one. Every index
// reads back its text, one by one and walked in order.
TEST(SST, TextsPastTheBoundAreSpooledAndFoundWhileRecent) {
  const TSpoolBounds bounds(3, 2);
  TWbDataSST sst(nullptr);
  const int a = Store(sst, "a"), b = Store(sst, "b");
  Store(sst, "c");
  EXPECT_EQ(sst.MemoryCount(), 3);
  EXPECT_EQ(sst.SpooledBytes(), 0);
  EXPECT_EQ(sst.AddString("d"), 3);  // the first spooled text
  EXPECT_EQ(sst.MemoryCount(), 3);
  EXPECT_EQ(sst.AddString("e"), 4);
  EXPECT_EQ(sst.AddString("d"), 3);  // recent: found
  EXPECT_EQ(sst.AddString("a"), a);  // in memory: found
  EXPECT_EQ(sst.AddString("f"), 5);  // the newer generation was full: "d" and "e" are the older one now
  EXPECT_EQ(sst.AddString("d"), 3);  // found in the older one, and back in the newer one
  EXPECT_EQ(sst.AddString("g"), 6);  // "f" and "d" become the older generation, "e" goes
  EXPECT_EQ(sst.AddString("h"), 7);
  EXPECT_EQ(sst.AddString("i"), 8);  // "g", "h" older; "f", "d" gone
  EXPECT_EQ(sst.AddString("e"), 9);  // out of both: a second index
  EXPECT_EQ(sst.AddString("g"), 6);
  EXPECT_EQ(sst.Count(), 10);
  EXPECT_EQ(sst.SpooledBytes(), 7 * 4);  // count, option byte, one character
  const std::vector<std::string> all = {"a", "b", "c", "d", "e", "f", "g", "h", "i", "e"};
  EXPECT_EQ(Walk(sst), all);
  for (int i = static_cast<int>(all.size()) - 1; i >= 0; --i) EXPECT_EQ(sst.GetItemText(i), all[static_cast<size_t>(i)]);

  // A spooled text counts no references and stays until the table is cleared.
  EXPECT_EQ(sst.AddRef(4), nullptr);
  sst.Release(4);
  sst.Release(4);
  EXPECT_EQ(sst.GetItemText(4), "e");
  // A slot in memory freed while texts are spooled keeps its place (the
  // spooled indexes follow it) and takes the next new text.
  sst.Release(2);
  EXPECT_EQ(sst.MemoryCount(), 3);
  EXPECT_EQ(sst.GetItems(2), nullptr);
  EXPECT_EQ(sst.AddString("j"), 2);
  EXPECT_EQ(sst.AddString("k"), 10);
  sst.Release(b);
  EXPECT_EQ(Walk(sst), (std::vector<std::string>{"a", "(freed)", "j", "d", "e", "f", "g", "h", "i", "e", "k"}));
  EXPECT_EQ(ErrorOf([&] { sst.GetItemText(11); }), "Index out of range");
  EXPECT_EQ(ErrorOf([&] { sst.AddRef(11); }), "Index out of range");

  sst.Clear();
  EXPECT_EQ(sst.Count(), 0);
  EXPECT_EQ(sst.SpooledBytes(), 0);
  EXPECT_EQ(sst.AddString("z"), 0);  // in memory again
  EXPECT_NE(sst.GetItems(0), nullptr);
}

// Texts of every shape through the spool, in both modes: empty, the longest
// an item takes, surrogate pairs, controls (escaped in XLSX mode), look-alikes
// of the escape, 8-bit and 16-bit characters; read back one by one and in
// order, and found again while recent.
TEST(SST, AwkwardTextsThroughTheSpool) {
  const TSpoolBounds bounds(1, 65536);
  const std::vector<std::string> texts = {
      "", std::string(65535, 'x'), std::string(32767, 'y') + "\xE2\x82\xAC",
      "\xF0\x9F\x98\x80 and \xF0\x9F\x98\x81", std::string("nul\0ctl\x01\x1F\r\n\t", 13),
      "A_x0041_B", "caf\xC3\xA9", "\xEF\xBF\xBF", "a\xFF" "b", "plain", std::string(20000, '\r') + "_x0041\r"};
  for (const bool biff : {false, true}) {
    SCOPED_TRACE(biff ? "BIFF" : "XLSX");
    TWbDataSST sst(nullptr);
    sst.SetBIFFMode(biff);
    Store(sst, "kept");
    std::vector<int> indexes;
    std::vector<std::string> stored = {"kept"};
    for (const std::string& t : texts) {
      indexes.push_back(sst.AddString(t));
      std::string s = t == "a\xFF" "b" ? "a\xEF\xBF\xBD" "b" : t;
      if (!biff) TWbDataSST::EscapeUnderscoreX(s, true);
      stored.push_back(s);
    }
    EXPECT_EQ(indexes.front(), 1);
    EXPECT_EQ(sst.MemoryCount(), 1);
    EXPECT_EQ(sst.Count(), 1 + static_cast<int>(texts.size()));
    EXPECT_EQ(Walk(sst), stored);
    for (size_t i = 0; i < texts.size(); ++i) {
      EXPECT_EQ(sst.AddString(texts[i]), indexes[i]) << i;
      EXPECT_EQ(sst.GetItemText(indexes[i]), stored[i + 1]) << i;
    }
    EXPECT_TRUE(TWbDataSST::ItemIsWide(sst.GetItems(indexes[2])));
    EXPECT_FALSE(TWbDataSST::ItemIsWide(sst.GetItems(indexes[1])));
    EXPECT_EQ(sst.GetItems(indexes[3])->Len, 9);  // two surrogate pairs and " and "
    EXPECT_NE(ErrorOf([&] { sst.AddString(std::string(65536, 'x')); }).find("too long"), std::string::npos);
    EXPECT_EQ(sst.Count(), 1 + static_cast<int>(texts.size()));
  }
}

// A table read from a file takes no items behind spooled texts: reading
// starts from a cleared table.
TEST(SST, NothingIsAppendedBehindSpooledTexts) {
  const TSpoolBounds bounds(1, 4);
  TWbDataSST sst(nullptr);
  sst.AppendString("read");
  sst.AddString("new");
  EXPECT_NE(ErrorOf([&] { sst.AppendString("more"); }).find("spooled"), std::string::npos);
  sst.Clear();
  EXPECT_EQ(sst.AppendString("more"), 0);
}

// Hundreds of thousands of different texts: the table's memory stays within
// its bounds instead of growing with every text (about 60 bytes each when
// all of them are kept).
TEST(SST, ManyDifferentTextsKeepTheHeapBounded) {
  const TSpoolBounds bounds(1000, 1000);
  TWbDataSST sst(nullptr);
  const std::size_t before = HeapBytesInUse();
  constexpr int kTexts = 300000;
  for (int i = 0; i < kTexts; ++i) sst.AddString("customer name " + std::to_string(i));
  const std::size_t grown = HeapBytesInUse() - before;
  EXPECT_LT(grown, 3u << 20) << grown << " bytes for " << kTexts << " texts";
  EXPECT_EQ(sst.Count(), kTexts);
  EXPECT_EQ(sst.GetItemText(kTexts - 1), "customer name " + std::to_string(kTexts - 1));
  EXPECT_EQ(sst.GetItemText(123456), "customer name 123456");
}

// A table switched between the modes holds its texts in the new mode's form,
// rich ones with their runs on the same characters, spooled ones too.
TEST(SST, SwitchingModesConvertsTheTexts) {
  const TSpoolBounds bounds(3, 16);
  TWbDataStyleSheet ss;
  TWbDataSST sst(&ss);
  sst.SetBIFFMode(true);
  TWbFont* bold = ss.Fonts().Add();
  bold->SetName("Bold");
  TWbFont probe;
  probe.Assign(*bold);
  ss.XFEditor().UseFont(probe);
  // "a\x01b_x0041_" with a run on "b" and one on the look-alike.
  const TWbFontRun runs[2] = {{2, bold}, {3, ss.XFEditor().UseFont(probe)}};
  const int rich = sst.AppendRichString(std::string("a\x01" "b_x0041_", 10), runs, 2);
  sst.RebuildHash();
  const int plain = Store(sst, "_x0041_\r");
  const int euro = Store(sst, "_x20AC_");
  const int spooled = sst.AddString("cr\r");
  EXPECT_EQ(spooled, 3);
  EXPECT_EQ(sst.MemoryCount(), 3);

  sst.SetBIFFMode(false);
  EXPECT_EQ(sst.GetItemText(rich), "a_x0001_b_x005F_x0041_");
  EXPECT_EQ(TWbDataSST::ItemRun(sst.GetItems(rich), 0).Index, 8);
  EXPECT_EQ(TWbDataSST::ItemRun(sst.GetItems(rich), 1).Index, 9);
  EXPECT_EQ(TWbDataSST::ItemRun(sst.GetItems(rich), 1).Font, bold);
  EXPECT_EQ(sst.GetItemText(plain), "_x005F_x0041__x000D_");
  EXPECT_EQ(sst.GetItems(plain)->RefCount, 1);
  EXPECT_EQ(sst.GetItemText(spooled), "cr_x000D_");
  EXPECT_EQ(Walk(sst), (std::vector<std::string>{"a_x0001_b_x005F_x0041_", "_x005F_x0041__x000D_", "_x005F_x20AC_",
                                                 "cr_x000D_"}));
  EXPECT_EQ(sst.AddString("_x0041_\r"), plain);  // found by its new form

  sst.SetBIFFMode(true);
  EXPECT_EQ(sst.GetItemText(rich), std::string("a\x01" "b_x0041_", 10));
  EXPECT_EQ(TWbDataSST::ItemRun(sst.GetItems(rich), 0).Index, 2);
  EXPECT_EQ(TWbDataSST::ItemRun(sst.GetItems(rich), 1).Index, 3);
  EXPECT_EQ(sst.GetItemText(euro), "_x20AC_");
  EXPECT_EQ(sst.GetItemText(spooled), "cr\r");
  EXPECT_EQ(sst.AddString("_x0041_\r"), plain);
}
