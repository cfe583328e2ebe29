/*
 * Covers the error manager and the small helpers, lists and streams the workbook code builds on. A
 * TXLSErrorManager takes messages by code, counts them by level, then hands them to an event, puts
 * them in a list or raises them, depending on what is set; the first tests fix how these choices
 * interact. The rest check string, unit, CRC, list and stream helpers, mostly at their edge
 * values.
 */
#include <gtest/gtest.h>

#include "TestSupport.h"

#include <cstring>

#include "XLSUtils.h"

namespace {
const std::string kQ = "\"";
}

TEST(ErrorManager, WarningIsCountedAndListedNeverRaised) {
  TXLSErrorManager em;
  em.SetSaveToList(true);
  EXPECT_NO_THROW(em.Warning("Sheet1", 3003));
  EXPECT_EQ(em.WarningCount(), 1);
  EXPECT_EQ(em.ErrorCount(), 0);
  EXPECT_EQ(em.LastError(), 0);
  ASSERT_EQ(em.Messages().size(), 1u);
  EXPECT_EQ(em.Messages()[0].Text, "W3003: There is allready a sheet with name " + kQ + "Sheet1" + kQ);
  EXPECT_EQ(em.Messages()[0].Code, 3003);
}

TEST(ErrorManager, XmlReadWarningIsDropped) {
  TXLSErrorManager em;
  em.SetSaveToList(true);
  int calls = 0;
  em.SetOnError([&](TXLSErrorManager*, TXLSErrorLevel, const std::string&) { ++calls; });
  // Code 2001 is dropped before counting, so neither the list nor the event sees it, though both
  // are set.
  em.Warning("bad tag", 2001);
  EXPECT_EQ(em.HintCount(), 0);
  EXPECT_EQ(em.WarningCount(), 0);
  EXPECT_TRUE(em.Messages().empty());
  EXPECT_EQ(calls, 0);
}

TEST(ErrorManager, ErrorWithDefaultsRaisesItsText) {
  TXLSErrorManager em;
  // With no event and no list there is nowhere to leave the error, so it is raised, yet it is
  // still counted and its code stored.
  EXPECT_EQ(ErrorOf([&] { em.Error("", 1005); }),
            "E1005: Direct write: Cell columna and row can not be the same as previous");
  EXPECT_EQ(em.LastError(), 1005);
  EXPECT_EQ(em.ErrorCount(), 1);
}

TEST(ErrorManager, FilteredEventRaisesUnlessListed) {
  TXLSErrorManager em;
  int calls = 0;
  em.SetOnError([&](TXLSErrorManager*, TXLSErrorLevel, const std::string&) { ++calls; });
  // The filter keeps errors from the event, which leaves the list. While saving is off as well,
  // the error is raised and not kept, so the list ends up with just the second one.
  em.SetFilter(XLSLevelBit(xelError));
  EXPECT_THROW(em.Error("", 4011), Exception);
  em.SetSaveToList(true);
  EXPECT_NO_THROW(em.Error("", 4011));
  EXPECT_EQ(calls, 0);
  ASSERT_EQ(em.Messages().size(), 1u);
  EXPECT_EQ(em.Messages()[0].Text, "E4011: Invalid sheet name");
}

TEST(ErrorManager, EventTakesErrorsAndWarnings) {
  TXLSErrorManager em;
  std::vector<std::pair<TXLSErrorLevel, std::string>> seen;
  em.SetOnError([&](TXLSErrorManager* s, TXLSErrorLevel l, const std::string& t) {
    EXPECT_EQ(s, &em);
    seen.emplace_back(l, t);
  });
  EXPECT_NO_THROW(em.Error("B0", 3004));
  em.Warning("x.gif", 3006);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].first, xelError);
  EXPECT_EQ(seen[0].second, "E3004: Invalid cell reference " + kQ + "B0" + kQ);
  EXPECT_EQ(seen[1].first, xelWarning);
  // Counts are cumulative, a level taking in the graver ones: one error and one warning make 2
  // hints, 2 warnings and 1 error.
  EXPECT_EQ(em.HintCount(), 2);
  EXPECT_EQ(em.WarningCount(), 2);
  EXPECT_EQ(em.ErrorCount(), 1);
  EXPECT_EQ(em.FatalCount(), 0);
}

TEST(ErrorManager, MessageTexts) {
  struct Case {
    int code;
    const char* arg;
    std::string text;
  } cases[] = {
      {9999, "x", "9999: "},
      {1003, "", "1003: File is encrypted, password missing. If you think the file is unencrypted, try \"SilverWaterfall\""},
      {4027, "T", "4027: Table \"T\" is missing end bracket\""},
      {6001, "Save", "6001: Filename is missing in Save"},
      {6004, "Copy", "6004: Copy can not be performed on multiple selected areas"},
      {3007, "a.bmp", "3007: Unsupported image type \"a.bmp\" Use JPEG or PNG images"},
  };
  // An unknown code such as 9999 gives its number and an empty text instead of failing. The
  // argument shows up only where the message has a place for it.
  for (const auto& c : cases) EXPECT_EQ(TXLSErrorManager::GetMessageText(c.arg, c.code), c.text) << c.code;
}

TEST(XLSUtilsFunctions, Crc32IsTheInvertedStandardCrc) {
  // The standard CRC-32 of abc is 0x352441C2 and the result here is its bitwise complement. A zero
  // or negative length gives the complement of 0.
  EXPECT_EQ(XLSUtils::CalcCRC32("abc", 3), 0xCADBBE3Du);
  EXPECT_EQ(XLSUtils::CalcCRC32("abc", 0), 0xFFFFFFFFu);
  EXPECT_EQ(XLSUtils::CalcCRC32("abc", -1), 0xFFFFFFFFu);
}

TEST(XLSUtilsFunctions, CharacterPositionsCountUtf16Units) {
  // Positions start at 1, so the slash after two letters is at 3; -1 and not 0 means not found.
  EXPECT_EQ(XLSUtils::CPos(u'/', "xl/worksheets/sheet1.xml"), 3);
  EXPECT_EQ(XLSUtils::CRPos(u'/', "xl/worksheets/sheet1.xml"), 14);
  EXPECT_EQ(XLSUtils::CPos(u'?', "abc"), -1);
  // U+1F600 takes two units, é one.
  EXPECT_EQ(XLSUtils::CPos(u'/', "\xF0\x9F\x98\x80\xC3\xA9/"), 4);
}

TEST(XLSUtilsFunctions, SplitAtChar) {
  std::string text = "xl/worksheets/sheet1.xml", head;
  XLSUtils::SplitAtChar(u'/', text, head);
  EXPECT_EQ(head, "xl");
  EXPECT_EQ(text, "worksheets/sheet1.xml");
  text = "noslash";
  XLSUtils::SplitAtChar(u'/', text, head);
  EXPECT_EQ(head, "noslash");
  EXPECT_EQ(text, "");
}

TEST(XLSUtilsFunctions, SmallHelpers) {
  EXPECT_EQ(XLSUtils::IndentText(3), "      ");
  EXPECT_EQ(XLSUtils::IndentText(0), "");
  EXPECT_DOUBLE_EQ(XLSUtils::EmuToCm(360000), 1.0);
  EXPECT_EQ(XLSUtils::CmToEmu(2.5), 900000);
  EXPECT_EQ(XLSUtils::CmToEmu(0.5 / 360000.0), 0);  // half to even
  EXPECT_EQ(XLSUtils::CmToEmu(1.5 / 360000.0), 2);
  EXPECT_TRUE(XLSUtils::Is8BitString(""));
  // The letter é takes two bytes in UTF-8, but its code point 0xE9 fits in 8 bits: characters are
  // tested, not bytes.
  EXPECT_TRUE(XLSUtils::Is8BitString("caf\xC3\xA9"));
  EXPECT_FALSE(XLSUtils::Is8BitString("\xE2\x82\xAC"));  // euro sign
  EXPECT_EQ(XLSUtils::Clamp(5, 0, 3), 3);
  EXPECT_EQ(XLSUtils::Clamp(-1, 0, 3), 0);
}

TEST(XLSUtilsFunctions, IsZipStreamPeeksWithoutMoving) {
  TMemoryStream s;
  s.LoadFromBytes(std::string("xxPK\x03\x04rest", 10));
  s.SetPosition(2);
  EXPECT_TRUE(XLSUtils::IsZipStream(s));
  EXPECT_EQ(s.GetPosition(), 2);
  s.SetPosition(0);
  EXPECT_FALSE(XLSUtils::IsZipStream(s));
  s.SetPosition(8);
  EXPECT_FALSE(XLSUtils::IsZipStream(s));  // fewer than 4 bytes left
  EXPECT_EQ(s.GetPosition(), 8);
}

TEST(Lists, IntegerListAndIndexObjects) {
  TIntegerList l;
  EXPECT_EQ(l.Add(7), 0);
  EXPECT_EQ(l.Add(9), 1);
  EXPECT_EQ(l.Pop(), 9);
  EXPECT_EQ(l.Pop(), 7);
  EXPECT_THROW(l.Pop(), Exception);

  TIndexObjectList list;
  for (int i = 0; i < 4; ++i) list.Add(std::make_unique<TIndexObject>());
  TIndexObject* third = list.GetItems(2);
  list.Delete(1);
  // Delete and Extract renumber the objects behind the gap, so the one first at 2 drops to 1 and
  // then to 0.
  EXPECT_EQ(third->Index, 1);
  auto extracted = list.Extract(0);
  EXPECT_EQ(third->Index, 0);
  list.Insert(0, std::move(extracted));
  list.ReIndex();
  for (int i = 0; i < list.Count(); ++i) EXPECT_EQ(list.GetItems(i)->Index, i);
  EXPECT_THROW(list.GetItems(3), Exception);
}

TEST(Streams, PointerStreamReadsCallerMemoryInPlace) {
  static const char block[] = "template bytes";
  TPointerMemoryStream s;
  // Just 8 bytes of the block are exposed, so asking for 16 returns 8, and the zeroed buffer
  // supplies the terminator.
  s.SetPointer(block, 8);
  EXPECT_EQ(s.GetSize(), 8);
  EXPECT_EQ(s.Memory(), reinterpret_cast<const uint8_t*>(block));
  char out[16] = {};
  EXPECT_EQ(s.Read(out, 16), 8);
  EXPECT_STREQ(out, "template");
  EXPECT_THROW(s.Write("x", 1), Exception);
}

TEST(Streams, MemoryStreamGrowsAndSeeks) {
  TMemoryStream s;
  std::string big(100000, 'a');
  for (int i = 0; i < 10; ++i) s.WriteBuffer(big.data(), static_cast<int64_t>(big.size()));
  EXPECT_EQ(s.GetSize(), 1000000);
  s.SetPosition(5);
  s.WriteBuffer("XY", 2);
  EXPECT_EQ(s.View().substr(4, 4), "aXYa");
  // One byte is left before the end; a read at the end answers 0 and does not throw.
  s.Seek(-1, TSeekOrigin::soEnd);
  char c = 0;
  EXPECT_EQ(s.Read(&c, 1), 1);
  EXPECT_EQ(s.Read(&c, 1), 0);
}
