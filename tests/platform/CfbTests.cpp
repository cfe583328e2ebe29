/*
 * Builds compound files in memory or on disk through the tree interface, reads them back and
 * compares the trees node by node. Where a round trip could hide an error that writer and reader
 * share, other tests parse header and directory bytes by hand, assemble a file byte by byte, or
 * compare the listings of olefile and gsf. The helpers at the top run those tools and walk the raw
 * directory. Another group damages one good file in many ways and expects an exact error text for
 * each. The last two tests drive TCfbStreamFile in the order Open, Write, WriteAt, Commit, and
 * check what is left behind without a commit.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "CompoundFile.h"
#include "MD5Unit.h"
#include "PlatformTestUtil.h"
#include "TestSupport.h"
#include "ULittleEndian.h"
#include "UUnicode.h"

namespace fs = std::filesystem;

namespace {


// Probes /usr/bin/python3, the same interpreter that OleDump runs, so an olefile installed for
// some other Python does not count.
#define REQUIRE_OLEFILE() REQUIRE_TOOL("/usr/bin/python3 -c 'import olefile'", "Python's olefile")
#define REQUIRE_GSF() REQUIRE_TOOL("gsf --help", "gsf (libgsf-bin)")

// Error output is merged into the captured text, so a tool's complaint shows up in the failure
// message; a warning also becomes part of the text that tests compare.
int Capture(const std::string& command, std::string& out) { return CaptureOutput(command + " 2>&1", out); }

// The path goes between single quotes in a shell command, so it may hold spaces but no single
// quote. EXPECT is used since a function that returns a value cannot use ASSERT; on failure the
// caller still gets the output.
std::string OleDump(const std::string& file) {
  std::string out;
  const int rc = Capture("/usr/bin/python3 '" CFB_TEST_DIR "/cfb_dump.py' '" + file + "'", out);
  EXPECT_EQ(rc, 0) << out;
  return out;
}

std::string GsfList(const std::string& file) {
  std::string out;
  const int rc = Capture("gsf list '" + file + "'", out);
  EXPECT_EQ(rc, 0) << out;
  return out;
}

// High half of each byte first, in lower case, to match the digests in the dump: 0xD4 gives "d4".
std::string Md5Hex(const std::string& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string hex;
  for (uint8_t b : MD5Unit::MD5(bytes)) {
    hex += digits[b >> 4];
    hex += digits[b & 15];
  }
  return hex;
}


// Reads through a bare pointer with no length, so the caller must make sure that at + 4 lies
// within the string.
uint32_t Get32(const std::string& b, std::size_t at) { return ULittleEndian::Get32(b.data() + at); }
void Set32(std::string& b, std::size_t at, uint32_t v) { ULittleEndian::Put32(b, at, v); }

// Same tree: names, kinds, CLSIDs, state bits and bytes, in order.
void ExpectSameTree(const TCfbEntry& a, const TCfbEntry& b, const std::string& path = "") {
  EXPECT_EQ(a.Clsid, b.Clsid) << path;
  EXPECT_EQ(a.StateBits, b.StateBits) << path;
  EXPECT_EQ(a.IsStream(), b.IsStream()) << path;
  // Compared inside EXPECT_TRUE so that a failure prints the path and not the contents, which run
  // to megabytes in some tests.
  EXPECT_TRUE(a.Data == b.Data) << path << " differs";
  // Must stop here on a mismatch: the loop below indexes both lists by the size of the first.
  ASSERT_EQ(a.Children().size(), b.Children().size()) << path;
  for (std::size_t i = 0; i < a.Children().size(); ++i) {
    EXPECT_EQ(a.Children()[i]->Name(), b.Children()[i]->Name());
    ExpectSameTree(*a.Children()[i], *b.Children()[i], path + "/" + a.Children()[i]->Name());
  }
}

// The raw directory of a version 3 file, for checks of the sibling trees.
struct TRawDirEntry {
  std::string Name;
  // Type 5 is the root; colour 0 is red and 1 is black.
  uint8_t Type, Color;
  // Indexes into the directory, with 0xFFFFFFFF for no link. Left and Right join siblings; Child
  // is the top of the tree of a storage's own elements.
  uint32_t Left, Right, Child;
};

// Returns the entries in file order, so an index in the result is the entry id that the links use.
// It takes FAT sectors from the header's 109 slots alone, which covers 109 * 128 sectors of 512
// bytes, about 7 MB, and checks nothing; give it small files that were just written.
std::vector<TRawDirEntry> RawDirectory(const std::string& file) {
  std::vector<TRawDirEntry> out;
  std::vector<uint32_t> fat;
  for (uint32_t i = 0; i < Get32(file, 44); ++i) {
    const uint32_t sector = Get32(file, 76 + 4 * i);
    for (int j = 0; j < 128; ++j) fat.push_back(Get32(file, 512 + sector * 512 + 4 * j));
  }
  // Follows the directory's chain through the FAT to the end mark. Sector s starts at 512 + s *
  // 512 because the header fills the first 512 bytes, and each sector holds four entries of 128
  // bytes.
  for (uint32_t s = Get32(file, 48); s != 0xFFFFFFFE; s = fat[s])
    for (int k = 0; k < 4; ++k) {
      const std::size_t p = 512 + s * 512 + k * 128;
      // The stored length is in bytes and includes the two-byte terminator: "Root Entry" has 22,
      // of which 20 are name. The longest name, 31 characters, gives 64, so the low byte is
      // enough. An unused entry may have 0, which must not be reduced by 2.
      const std::size_t len = static_cast<uint8_t>(file[p + 64]);
      TRawDirEntry e{UUnicode::Utf16LEBytesToUtf8(file.substr(p, len ? len - 2 : 0)),
                     static_cast<uint8_t>(file[p + 66]), static_cast<uint8_t>(file[p + 67]),
                     Get32(file, p + 68), Get32(file, p + 72), Get32(file, p + 76)};
      out.push_back(e);
    }
  return out;
}

// Checks one sibling tree: order, no red node under a red one, and the same
// number of black nodes on every path. Returns that number.
int CheckRedBlack(const std::vector<TRawDirEntry>& dir, uint32_t id, const std::string* low, const std::string* high,
                  bool parentRed, std::vector<std::string>& names) {
  // A missing child adds no black node, so the heights on both sides are counted from 0 here.
  if (id == 0xFFFFFFFF) return 0;
  const TRawDirEntry& e = dir.at(id);
  const bool red = e.Color == 0;
  EXPECT_FALSE(red && parentRed) << e.Name << " is red under a red node";
  // The limits come down from all ancestors, not just the parent. A left child of "d" that itself
  // lies right of "b" must fall between the two; comparing it with "d" alone would miss a name
  // smaller than "b".
  if (low) {
    EXPECT_LT(TCfbEntry::CompareNames(*low, e.Name), 0) << e.Name;
  }
  if (high) {
    EXPECT_LT(TCfbEntry::CompareNames(e.Name, *high), 0) << e.Name;
  }
  const int l = CheckRedBlack(dir, e.Left, low, &e.Name, red, names);
  // Added between the left and the right subtree, so the names come out in sorted order and the
  // caller can compare them with its own sorted list.
  names.push_back(e.Name);
  const int r = CheckRedBlack(dir, e.Right, &e.Name, high, red, names);
  EXPECT_EQ(l, r) << "black heights differ below " << e.Name;
  // The node counts itself if it is black: a red leaf returns 0, a black leaf 1.
  return l + (red ? 0 : 1);
}

// The source for the damage cases. "A" with 5000 bytes is above the 4096 cutoff and gets ten
// sectors of its own; "s" and "x" go to the mini stream, taking two and one mini sectors. With the
// root there are five directory entries, which fill two sectors of four and leave entries 5 to 7
// unused. The damage cases depend on these sizes and on that count.
std::string NestedFile() {
  TCompoundFile cf;
  cf.Root().Clsid[0] = 0x20;
  cf.Root().Clsid[15] = 0x46;
  cf.Root().AddStream("A", PatternBytes(5000, 1));
  cf.Root().AddStream("s", PatternBytes(100, 2));
  TCfbEntry& sub = cf.Root().AddStorage("Sub");
  sub.StateBits = 7;
  sub.AddStream("x", PatternBytes(10, 3));
  return cf.SaveToBytes();
}

} // namespace

TEST(CompoundFile, StreamsOfEverySizeReadBackWithTheirStorages) {
  TCompoundFile cf;
  // Both sides of the mini-sector, mini-stream cutoff and sector boundaries.
  const std::size_t sizes[] = {0, 1, 63, 64, 65, 511, 512, 4095, 4096, 4097, 70000};
  int n = 0;
  for (std::size_t size : sizes) {
    cf.Root().AddStream("stream" + std::to_string(n), PatternBytes(size, n));
    ++n;
  }
  TCfbEntry& storage = cf.Root().AddStorage("Storage");
  storage.Clsid.fill(0xAB);
  storage.StateBits = 0x12345678;
  TCfbEntry& inner = storage.AddStorage("Inner");
  inner.AddStream("\x05SummaryInformation", PatternBytes(300, 99));
  inner.AddStream("B\xC3\xA9r\xC3\xA9nice", PatternBytes(5000, 98));
  storage.AddStorage("Empty");

  TCompoundFile back;
  back.LoadFromBytes(cf.SaveToBytes());
  EXPECT_EQ(back.MajorVersion(), 3);
  ExpectSameTree(cf.Root(), back.Root());
  // Lookup ignores case at each level, also for a name that starts with a control character.
  ASSERT_NE(back.Root().Find("STORAGE"), nullptr);
  EXPECT_NE(back.Root().Find("storage")->Find("inner")->Find("\x05summaryinformation"), nullptr);
}

// The counts sit on both sides of full trees: 1, 3, 7 and 15 nodes fill every level, and one more
// node starts a new level.
TEST(CompoundFile, SiblingTreesAreOrderedRedBlackTrees) {
  for (int count : {1, 2, 3, 4, 5, 7, 8, 15, 16, 40}) {
    TCompoundFile cf;
    std::vector<std::string> expected;
    // The number at the end keeps names unique once letters repeat; i = 0, 1, 2 give "A0", "bb1",
    // "CCC2".
    for (int i = 0; i < count; ++i) {
      // Names of different lengths and cases, so both ordering rules matter.
      std::string name = std::string(1 + i % 4, static_cast<char>((i % 2 ? 'a' : 'A') + i % 26)) + std::to_string(i);
      cf.Root().AddStream(name, "x");
      expected.push_back(name);
    }
    // Sorted with CompareNames itself, so this test shows that the tree follows that order; the
    // rules of the order are checked with fixed names in the next test.
    std::sort(expected.begin(), expected.end(),
              [](const std::string& a, const std::string& b) { return TCfbEntry::CompareNames(a, b) < 0; });
    const std::vector<TRawDirEntry> dir = RawDirectory(cf.SaveToBytes());
    ASSERT_EQ(dir[0].Type, 5);
    EXPECT_EQ(dir[0].Name, "Root Entry");
    std::vector<std::string> names;
    // CheckRedBlack is started with parentRed false and would accept a red top node, so its colour
    // is checked here. The index is valid because each count is at least 1.
    EXPECT_EQ(dir[dir[0].Child].Color, 1) << "tree root of " << count << " is red";
    CheckRedBlack(dir, dir[0].Child, nullptr, nullptr, false, names);
    // Equality with the whole list also shows that no entry was lost or linked twice.
    EXPECT_EQ(names, expected) << count;
  }
}

TEST(CompoundFile, NamesAreCheckedAndOrderedByLengthThenUpperCase) {
  // Length decides first: two characters sort before three, although Z comes after A. Letters
  // matter only between names of equal length.
  EXPECT_LT(TCfbEntry::CompareNames("Zz", "aaa"), 0);
  EXPECT_EQ(TCfbEntry::CompareNames("workbook", "WORKBOOK"), 0);
  EXPECT_LT(TCfbEntry::CompareNames("abc", "abd"), 0);
  // Upper-casing has to reach beyond ASCII: these are the UTF-8 bytes of the same accented word in
  // lower and upper case.
  EXPECT_EQ(TCfbEntry::CompareNames("\xC3\xA9t\xC3\xA9", "\xC3\x89T\xC3\x89"), 0);
  TCompoundFile cf;
  cf.Root().AddStream("Book");
  EXPECT_EQ(ErrorOf([&] { cf.Root().AddStream("BOOK"); }), "An element named \"BOOK\" already exists");
  EXPECT_EQ(ErrorOf([&] { cf.Root().AddStorage("a/b"); }),
            "Invalid element name \"a/b\": the name contains one of / \\ : !");
  // One character over the limit. 31 UTF-16 units and a terminator fill the 64-byte name field of
  // a directory entry.
  EXPECT_EQ(ErrorOf([&] { cf.Root().AddStream(std::string(32, 'n')); }),
            "Invalid element name \"" + std::string(32, 'n') + "\": the name is longer than 31 characters");
  EXPECT_EQ(ErrorOf([&] { cf.Root().Find("Book")->AddStream("x"); }), "Stream \"Book\" cannot hold elements");
  EXPECT_TRUE(cf.Root().Remove("book"));
  EXPECT_FALSE(cf.Root().Remove("book"));
}

TEST(CompoundFile, OutsideReadersOpenOurFileWithSubStorageAndSummaryStreams) {
  REQUIRE_OLEFILE();
  REQUIRE_GSF();
  TCompoundFile source;
  source.LoadFromFile(std::string(STROVIX_TEST_DATA) + "/fixtures/workbooks/gnumeric-biff8.xls");
  const TCfbEntry* summary = source.Root().Find("\x05SummaryInformation");
  // The literal is split because a hex escape takes every hex digit that follows: D would be read
  // as part of "\x05D". The S in the line above is no hex digit, so no split is needed there.
  const TCfbEntry* docSummary = source.Root().Find("\x05" "DocumentSummaryInformation");
  ASSERT_TRUE(summary && docSummary);

  TCompoundFile cf;
  // Both entries belong to the source tree, so clones are handed over. The source has to stay
  // alive, since the expected text below still reads the originals.
  cf.Root().Adopt(summary->Clone());
  cf.Root().Adopt(docSummary->Clone());
  // The sizes put streams on both sides of the 4096 cutoff: 6000 at the top and 4100 two storages
  // deep have their own sectors, 200 is in the mini stream.
  cf.Root().AddStream("Workbook", PatternBytes(6000, 5));
  TCfbEntry& sub = cf.Root().AddStorage("_VBA_PROJECT_CUR");
  sub.Clsid = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  sub.AddStream("PROJECT", PatternBytes(200, 6));
  sub.AddStorage("VBA").AddStream("dir", PatternBytes(4100, 7));
  const std::string file = MakeTestDir("cfb_outside") + "/ours.xls";
  cf.SaveToFile(file);

  // The CLSID bytes 1 to 16 show the mixed byte order of the text form: the first three groups are
  // little-endian, 04030201-0605-0807, and the last eight bytes stand in order. Storages without a
  // CLSID end in a space, and the control character is printed as a four-character escape, hence
  // the doubled backslash.
  const std::string expected =
      "root \n"
      "storage '_VBA_PROJECT_CUR' 04030201-0605-0807-090A-0B0C0D0E0F10\n"
      "storage '_VBA_PROJECT_CUR/VBA' \n"
      "stream 'Workbook' 6000 " + Md5Hex(PatternBytes(6000, 5)) + "\n"
      "stream '\\x05DocumentSummaryInformation' " + std::to_string(docSummary->Data.size()) + " " +
      Md5Hex(docSummary->Data) + "\n"
      "stream '\\x05SummaryInformation' " + std::to_string(summary->Data.size()) + " " + Md5Hex(summary->Data) + "\n" +
      "stream '_VBA_PROJECT_CUR/PROJECT' 200 " + Md5Hex(PatternBytes(200, 6)) + "\n"
      "stream '_VBA_PROJECT_CUR/VBA/dir' 4100 " + Md5Hex(PatternBytes(4100, 7)) + "\n";
  EXPECT_EQ(OleDump(file), expected);
  const std::string listing = GsfList(file);
  EXPECT_NE(listing.find("6000 Workbook"), std::string::npos) << listing;
  EXPECT_NE(listing.find("_VBA_PROJECT_CUR"), std::string::npos) << listing;
  EXPECT_NE(listing.find(std::to_string(summary->Data.size()) + " \x05SummaryInformation"), std::string::npos) << listing;
}

TEST(CompoundFile, FileOverEightMegabytesNeedsDifatAndReadsEverywhere) {
  // 9,000,000 bytes take 17,579 sectors, whose FAT entries need at least 138 sectors at 128 each.
  // That is past the header's 109 slots, and the rest fits one DIFAT sector, which holds 127
  // numbers and a link.
  const std::string big = PatternBytes(9'000'000, 11);
  TCompoundFile cf;
  cf.Root().AddStream("Workbook", big);
  cf.Root().AddStream("small", PatternBytes(3000, 12));
  const std::string file = MakeTestDir("cfb_big") + "/big.xls";
  cf.SaveToFile(file);
  const std::string bytes = ReadBytes(file);
  // More FAT sectors than the header's 109 slots: the rest are in DIFAT sectors.
  EXPECT_GT(Get32(bytes, 44), 109u);
  EXPECT_EQ(Get32(bytes, 72), 1u);

  TCompoundFile back;
  back.LoadFromFile(file);
  ExpectSameTree(cf.Root(), back.Root());

  // Past 109 + 127 FAT sectors the DIFAT itself is a chain of sectors.
  TCompoundFile huge;
  // 31,250 sectors need at least 245 FAT sectors; the 136 or more beyond the header's slots exceed
  // the 127 of one DIFAT sector, so a second one is chained on.
  huge.Root().AddStream("Workbook", std::string(16'000'000, 'h'));
  const std::string hugeBytes = huge.SaveToBytes();
  EXPECT_EQ(Get32(hugeBytes, 72), 2u);
  TCompoundFile hugeBack;
  hugeBack.LoadFromBytes(hugeBytes);
  EXPECT_TRUE(hugeBack.Root().Find("Workbook")->Data == huge.Root().Find("Workbook")->Data);

  // Asked for after the round trips, which need no outside tool.
  REQUIRE_OLEFILE();
  REQUIRE_GSF();
  EXPECT_EQ(OleDump(file), "root \nstream 'Workbook' 9000000 " + Md5Hex(big) + "\nstream 'small' 3000 " +
                               Md5Hex(PatternBytes(3000, 12)) + "\n");
  const std::string listing = GsfList(file);
  EXPECT_NE(listing.find("9000000 Workbook"), std::string::npos) << listing;
}

TEST(CompoundFile, EveryFixtureWorkbookIsListedAndCarriedOverByteIdentical) {
  const fs::path fixtures = fs::path(STROVIX_TEST_DATA) / "fixtures" / "workbooks";
  const std::string dir = MakeTestDir("cfb_fixtures");
  int compound = 0;
  for (const auto& f : fs::directory_iterator(fixtures)) {
    if (f.path().extension() != ".xls") continue;
    const std::string name = f.path().string();
    if (!TCompoundFile::IsCompoundFileName(name)) {
      // The plain BIFF2-4 fixtures are no compound files and are refused as such.
      EXPECT_EQ(ErrorOf([&] { TCompoundFile().LoadFromFile(name); }), "The file is not a compound file");
      continue;
    }
    ++compound;
    TCompoundFile cf;
    cf.LoadFromFile(name);
    // Excel 5 and 95 workbooks keep their data in "Book", later ones in "Workbook".
    EXPECT_TRUE(cf.Root().Find("Workbook") || cf.Root().Find("Book")) << name;
    for (const auto& child : cf.Root().Children()) EXPECT_TRUE(child->IsStream()) << name << " " << child->Name();
    const std::string copy = dir + "/" + f.path().filename().string();
    TCompoundFile out;
    // Set separately from the copy of the children; the comparison below includes the root's own
    // CLSID.
    out.Root().Clsid = cf.Root().Clsid;
    out.Root().CopyChildrenFrom(cf.Root());
    out.SaveToFile(copy);
    TCompoundFile back;
    back.LoadFromFile(copy);
    ExpectSameTree(cf.Root(), back.Root());
    if (OutsideToolPresent("/usr/bin/python3 -c 'import olefile'")) {
      EXPECT_EQ(OleDump(copy), OleDump(name)) << name;
    }
  }
  // Guards against a loop that passes because it found nothing to check. Adding or removing a
  // compound fixture means changing this number.
  EXPECT_EQ(compound, 7);
  REQUIRE_OLEFILE();
}

TEST(CompoundFile, VersionFourFilesAreRead) {
  // A hand-made version 4 file: 4096-byte sectors, a stream in sectors of its
  // own (64-bit size field) and one in the mini stream.
  const uint32_t ss = 4096, end = 0xFFFFFFFE, free = 0xFFFFFFFF;
  // One block for the header and six sectors: 0 is the FAT, 1 the directory, 2 and 3 hold "Big", 4
  // is the mini FAT and 5 the mini stream.
  std::string file(ss * 7, '\0');
  const unsigned char sig[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  std::memcpy(file.data(), sig, 8);
  auto put16 = [&](std::size_t at, uint16_t v) { ULittleEndian::Put16(file, at, v); };
  put16(24, 0x3E);
  put16(26, 4);
  put16(28, 0xFFFE);
  // Sizes are stored as powers of two: 1 << 12 is the 4096 of ss, and 1 << 6 gives mini sectors of
  // 64 bytes.
  put16(30, 12);
  put16(32, 6);
  Set32(file, 40, 1);  // directory sectors
  Set32(file, 44, 1);  // FAT sectors
  Set32(file, 48, 1);  // first directory sector
  Set32(file, 56, 4096);
  Set32(file, 60, 4);  // first mini FAT sector
  Set32(file, 64, 1);
  Set32(file, 68, end);
  for (int i = 0; i < 109; ++i) Set32(file, 76 + 4 * i, i == 0 ? 0 : free);
  // The header takes up a full 4096-byte block here, so sector 0 starts at 4096, not at 512.
  auto sector = [&](uint32_t n) { return static_cast<std::size_t>(n + 1) * ss; };
  // The FAT marks its own sector with 0xFFFFFFFD; 2 leads to 3, which ends "Big"; the directory,
  // the mini FAT and the mini stream are chains of one sector.
  const uint32_t fat[6] = {0xFFFFFFFD, end, 3, end, end, end};
  for (uint32_t i = 0; i < ss / 4; ++i) Set32(file, sector(0) + 4 * i, i < 6 ? fat[i] : free);
  // "Small" has 10 bytes and needs just mini sector 0, so its chain ends at once.
  for (uint32_t i = 0; i < ss / 4; ++i) Set32(file, sector(4) + 4 * i, i == 0 ? end : free);
  auto entry = [&](uint32_t id, const std::string& name, uint8_t type, uint8_t color, uint32_t right, uint32_t child,
                   uint32_t start, uint64_t size) {
    const std::size_t p = sector(1) + id * 128;
    const std::string utf16 = UUnicode::Utf8ToUtf16LEBytes(name);
    std::memcpy(file.data() + p, utf16.data(), utf16.size());
    put16(p + 64, static_cast<uint16_t>(utf16.size() + 2));
    file[p + 66] = static_cast<char>(type);
    file[p + 67] = static_cast<char>(color);
    Set32(file, p + 68, free);
    Set32(file, p + 72, right);
    Set32(file, p + 76, child);
    Set32(file, p + 116, start);
    ULittleEndian::Put64(file, p + 120, size);
  };
  // A 4096-byte sector holds 32 entries. The unused ones need explicit free links, as the zeros of
  // the blank file would mean entry 0.
  for (uint32_t id = 3; id < 32; ++id) entry(id, "", 0, 0, free, free, 0, 0);
  // For the root, start and size describe the mini stream: sector 5, one mini sector long.
  entry(0, "Root Entry", 5, 1, free, 1, 5, 64);
  // "Big" is the black top of the sibling tree with "Small" as its red right child, since the
  // shorter name sorts first.
  entry(1, "Big", 2, 1, 2, free, 2, 5000);
  entry(2, "Small", 2, 0, free, free, 0, 10);
  const std::string big = PatternBytes(5000, 21), small = "0123456789";
  // One copy is enough because sectors 2 and 3 are adjacent: 4096 bytes go into the first and 904
  // into the second.
  std::memcpy(file.data() + sector(2), big.data(), big.size());
  std::memcpy(file.data() + sector(5), small.data(), small.size());

  TCompoundFile cf;
  cf.LoadFromBytes(file);
  EXPECT_EQ(cf.MajorVersion(), 4);
  ASSERT_EQ(cf.Root().Children().size(), 2u);
  EXPECT_TRUE(cf.Root().Find("Big")->Data == big);
  EXPECT_EQ(cf.Root().Find("Small")->Data, small);
  // Carried into a version 3 file unchanged.
  TCompoundFile v3;
  v3.LoadFromBytes(cf.SaveToBytes());
  ExpectSameTree(cf.Root(), v3.Root());
}

TEST(CompoundFile, CorruptFilesAreRefusedWithTheirFault) {
  const std::string good = NestedFile();
  {
    // The undamaged file must load first, so that each error below can be put down to its damage.
    TCompoundFile ok;
    ok.LoadFromBytes(good);
    ASSERT_EQ(ok.Root().Children().size(), 3u);
  }
  // Our layout: FAT in sector 0, directory, mini FAT, mini stream, then "A".
  const uint32_t dirSector = Get32(good, 48), miniFatSector = Get32(good, 60);
  // Holds because the FAT is sector 0, directly after the header.
  const auto fatAt = [](uint32_t s) { return 512 + 4 * s; };
  const auto dirAt = [&](uint32_t id) { return 512 + dirSector * 512 + id * 128; };
  const uint32_t aStart = Get32(good, dirAt(1) + 116);
  struct TCase {
    const char* What;
    std::function<void(std::string&)> Damage;
    std::string Error;
  };
  // Offsets 68 and 76 in a directory entry are the left and child links, 116 the start and 120 the
  // size. "A" runs through consecutive sectors from aStart, so setting the FAT entry of aStart + 2
  // to the end mark leaves three sectors, 1536 bytes, for a stream of 5000. Claiming two FAT
  // sectors makes the reader use the second header slot, which is free unless the case fills it.
  // Entry 6 is one of the unused three, and mini sector 0 belongs to "s".
  const TCase cases[] = {
      {"signature", [](std::string& b) { b[0] = 'P'; }, "The file is not a compound file"},
      {"short header", [](std::string& b) { b.resize(300); }, "Compound file is corrupt: the file is shorter than its header"},
      {"version", [](std::string& b) { b[26] = 5; }, "Compound file version 5 with sector shift 9 is not supported"},
      {"FAT count", [](std::string& b) { Set32(b, 44, 500); },
       "Compound file is corrupt: the header claims more FAT sectors than the file holds"},
      {"FAT sector list", [](std::string& b) { Set32(b, 44, 2); },
       "Compound file is corrupt: the FAT sector list refers to a reserved sector number"},
      {"DIFAT", [](std::string& b) { Set32(b, 44, 2), Set32(b, 76 + 4, 1000); },
       "Compound file is corrupt: the FAT sector list refers to sector 1000 past the end of the file (truncated file?)"},
      {"loop", [&](std::string& b) { Set32(b, fatAt(aStart + 4), aStart); },
       "Compound file is corrupt: the chain of stream \"A\" runs into sector " + std::to_string(aStart) +
           " a second time (a loop or a shared sector)"},
      {"truncated", [&](std::string& b) { b.resize(512 * (aStart + 4)); },
       "Compound file is corrupt: stream \"A\" is larger than the file"},
      {"past the end", [&](std::string& b) { Set32(b, fatAt(aStart + 2), 1000); },
       "Compound file is corrupt: the chain of stream \"A\" refers to sector 1000 past the end of the file (truncated file?)"},
      {"short chain", [&](std::string& b) { Set32(b, fatAt(aStart + 2), 0xFFFFFFFE); },
       "Compound file is corrupt: the chain of stream \"A\" is shorter than the stream"},
      {"free sector", [&](std::string& b) { Set32(b, fatAt(aStart + 2), 0xFFFFFFFF); },
       "Compound file is corrupt: the chain of stream \"A\" runs into a free sector"},
      {"stream into FAT", [&](std::string& b) { Set32(b, fatAt(aStart + 2), 0); },
       "Compound file is corrupt: the chain of stream \"A\" runs into sector 0 a second time (a loop or a shared sector)"},
      {"huge size", [&](std::string& b) { Set32(b, dirAt(1) + 120, 0x7FFFFFFF); },
       "Compound file is corrupt: stream \"A\" is larger than the file"},
      {"mini loop", [&](std::string& b) { Set32(b, 512 + miniFatSector * 512, 0); },
       "Compound file is corrupt: the chain of stream \"s\" runs into mini sector 0 a second time (a loop or a shared sector)"},
      {"directory loop", [&](std::string& b) { Set32(b, dirAt(3) + 76, 0); },
       "Compound file is corrupt: directory entry 0 is linked twice (a loop in the directory)"},
      {"link past end", [&](std::string& b) { Set32(b, dirAt(2) + 68, 4000); },
       "Compound file is corrupt: a directory link points past the last entry"},
      {"unused entry linked", [&](std::string& b) { Set32(b, dirAt(2) + 68, 6); },
       "Compound file is corrupt: directory entry 6 is linked but is no storage or stream"},
      {"root type", [&](std::string& b) { b[dirAt(0) + 66] = 1; },
       "Compound file is corrupt: the first directory entry is not the root storage"},
      {"name length", [&](std::string& b) { b[dirAt(1) + 64] = 70; },
       "Compound file is corrupt: directory entry 1 has a bad name length"},
  };
  for (const TCase& c : cases) {
    // Each case starts from a fresh copy, so damage does not add up.
    std::string bytes = good;
    c.Damage(bytes);
    TCompoundFile cf;
    cf.Root().AddStream("kept");
    EXPECT_EQ(ErrorOf([&] { cf.LoadFromBytes(bytes); }), c.Error) << c.What;
    // A refused file leaves the tree as it was.
    EXPECT_NE(cf.Root().Find("kept"), nullptr) << c.What;
  }
}

TEST(CompoundFile, WriteErrorsReachTheCaller) {
  TCompoundFile cf;
  cf.Root().AddStream("Workbook", "x");
  const std::string dir = MakeTestDir("cfb_write_error");
  // rfind with position 0 returns 0 exactly when the text begins with the prefix; the remainder of
  // the message is left unchecked.
  EXPECT_EQ(ErrorOf([&] { cf.SaveToFile(dir + "/missing/out.xls"); }).rfind("Cannot create file \"" + dir, 0), 0u);
  EXPECT_EQ(ErrorOf([&] { TCompoundFile().LoadFromFile(dir + "/none.xls"); }).rfind("Cannot open file", 0), 0u);
}

TEST(CompoundFile, AStreamWrittenAheadReadsBackWithTheRestOfTheTree) {
  const std::string dir = MakeTestDir("cfb_stream_file");
  // At the mini stream cutoff, with a one-sector DIFAT, and with a chain of them.
  for (const std::size_t size : {std::size_t{4096}, std::size_t{9'000'001}, std::size_t{16'000'000}}) {
    SCOPED_TRACE(size);
    const std::string bytes = PatternBytes(size, 21);
    TCompoundFile expected;
    expected.Root().Clsid[3] = 9;
    expected.Root().AddStream("Workbook", bytes);
    expected.Root().AddStream("big", PatternBytes(70'000, 22));
    expected.Root().AddStream("\x05SummaryInformation", PatternBytes(300, 23));
    expected.Root().AddStorage("_VBA_PROJECT_CUR").AddStream("VBA", PatternBytes(5000, 24));

    // The stream goes out in uneven pieces with wrong bytes that are patched
    // afterwards, across the pieces' edges.
    const std::string file = dir + "/ahead" + std::to_string(size) + ".xls";
    TCfbStreamFile out;
    out.Open(file);
    std::string wrong = bytes;
    // Flipping all bits guarantees that each of these bytes is wrong, so a patch that fails to
    // land shows in the comparison.
    for (std::size_t at = 0; at < wrong.size(); at += 777) wrong[at] = static_cast<char>(~wrong[at]);
    for (std::size_t at = 0; at < wrong.size(); at += 100'003)
      out.Write(std::string_view(wrong).substr(at, 100'003));
    EXPECT_EQ(out.Size(), size);
    // Each patch starts five bytes before the wrong byte and is up to 11 long: the one for 777
    // covers 772 to 782. The first starts at 0, and substr shortens the last ones so that they
    // stay within the stream.
    for (std::size_t at = 0; at < wrong.size(); at += 777)
      out.WriteAt(at > 5 ? at - 5 : at, std::string_view(bytes).substr(at > 5 ? at - 5 : at, 11));
    // One byte past the end: patches may overwrite what was written but not extend it. The commit
    // below must still work after this refusal.
    EXPECT_THROW(out.WriteAt(size - 2, "abc"), ECompoundFileError);

    TCompoundFile tree;
    tree.Root().Clsid[3] = 9;
    tree.Root().AddStream("big", PatternBytes(70'000, 22));
    tree.Root().AddStream("\x05SummaryInformation", PatternBytes(300, 23));
    tree.Root().AddStorage("_VBA_PROJECT_CUR").AddStream("VBA", PatternBytes(5000, 24));
    // The empty entry stands for the bytes already in the file. It is added last here but first in
    // the expected tree, so the comparison by position also needs an order of children that does
    // not depend on the order of adding.
    out.Commit(tree, tree.Root().AddStream("Workbook"));

    TCompoundFile back;
    back.LoadFromFile(file);
    ExpectSameTree(expected.Root(), back.Root());
    if (OutsideToolPresent("/usr/bin/python3 -c 'import olefile'")) {
      const std::string usual = dir + "/usual" + std::to_string(size) + ".xls";
      expected.SaveToFile(usual);
      EXPECT_EQ(OleDump(file), OleDump(usual));
    }
  }
  REQUIRE_OLEFILE();
}

TEST(CompoundFile, AStreamFileNotCommittedLeavesTheTargetAsItWas) {
  const std::string dir = MakeTestDir("cfb_stream_file_fail");
  const std::string file = dir + "/target.xls";
  ASSERT_EQ(UFileIO::ReplaceFileBytes(file, "previous"), 0);
  {
    // Goes out of scope with data written but no commit.
    TCfbStreamFile out;
    out.Open(file);
    out.Write(PatternBytes(10'000, 1));
  }
  // Too small for sectors of its own (it belongs in the mini stream), or
  // standing for an entry that is not in the tree written.
  TCompoundFile tree, other;
  const TCfbEntry* inTree = &tree.Root().AddStream("Workbook");
  const TCfbEntry* elsewhere = &other.Root().AddStream("Workbook");
  // Each pair has one fault: 4095 bytes is one under the cutoff with the right entry, 5000 is
  // large enough but its entry belongs to another tree. Both entries have the same name, so a
  // check by name would not tell them apart.
  for (const auto& [size, entry] : {std::pair{std::size_t{4095}, inTree}, std::pair{std::size_t{5000}, elsewhere}}) {
    TCfbStreamFile out;
    out.Open(file);
    out.Write(PatternBytes(size, 2));
    EXPECT_THROW(out.Commit(tree, *entry), ECompoundFileError);
  }
  EXPECT_EQ(ReadBytes(file), "previous");
  // The target is the one file left in the directory, so no temporary file remains after the
  // abandoned writes.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);

  // A missing directory is reported by Open, before any data is written.
  TCfbStreamFile missing;
  EXPECT_EQ(ErrorOf([&] { missing.Open(dir + "/missing/out.xls"); }).rfind("Cannot create file \"" + dir, 0), 0u);
}
