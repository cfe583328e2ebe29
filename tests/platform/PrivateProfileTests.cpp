/*
 * Checks the INI functions against files written byte by byte. A test makes a folder with
 * MakeTestDir, lays down its input with WriteBytes, calls the functions by file name, and then
 * compares either the UTF-8 text they return or the whole file through ReadBytes. The whole-file
 * comparison shows that a change leaves the encoding, the line ends and the other lines as
 * expected. Texts passed in and returned are UTF-8, whatever the file's own encoding.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "PlatformTestUtil.h"
#include "PrivateProfile.h"
#include "TestSupport.h"
#include "UFileIO.h"
#include "UUnicode.h"

namespace {

// Stands for "not found". No test file holds it as a value, so it tells a missing key from one
// that is present but empty, such as "Empty=", which must give "".
const std::string kDefault = "<default>";

// Builds a file's text from its lines. With {"A", "B"} and "\n" the result is "A\nB", or "A\nB\n"
// when terminated is true. An empty string in the list becomes a blank line.
std::string Join(const std::vector<std::string>& lines, const std::string& eol, bool terminated) {
  std::string text;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    text += lines[i];
    if (i + 1 < lines.size() || terminated) text += eol;
  }
  return text;
}

} // namespace

TEST(PrivateProfile, LookupRules) {
  const std::string file = MakeTestDir("lookup") + "/lookup.ini";
  // One file holds the odd forms together, so the rows below also show that a strange line does
  // not disturb its neighbours. "Orphan" stands before the first header and must not be found, not
  // even under the section name "".
  WriteBytes(file, "Orphan=before any section\r\n"
                   "; leading comment\r\n"
                   "[General]\r\n"
                   "Name = Alpha\r\n"
                   "name=Second\r\n"
                   "Quoted=\"  spaced  \"\r\n"
                   "Single='x'\r\n"
                   "Mismatch=\"x'\r\n"
                   "OneQuote=\"\r\n"
                   "Inner=\"a\"b\"\r\n"
                   "Equals=a=b\r\n"
                   "Empty=\r\n"
                   "NoEquals line\r\n"
                   ";Comment=hidden\r\n"
                   "  ;Indented comment=hidden\r\n"
                   " \tIndented\t=\ttabbed \t\r\n"
                   "  [ Spaced ]  \r\n"
                   "Key=in spaced section\r\n"
                   "[general]\r\n"
                   "Extra=from the duplicate section\r\n"
                   "[Other]\r\n"
                   "Name=Other value\r\n"
                   "[\xC3\x9C" "mlaut]\r\n"
                   "Schl\xC3\xBC" "ssel=ja\r\n");
  // A value starts after the first '=', so "Equals=a=b" gives "a=b". One pair of equal quotes
  // around the value is taken off and the blanks inside stay: "a"b" with outer quotes gives a"b. A
  // lone quote, or a pair that does not match, is kept as text.
  struct Case {
    const char* section;
    const char* key;
    std::string expected;
  } cases[] = {
      {"general", "NAME", "Alpha"}, // case-insensitive, first key wins, trimmed
      {"GENERAL", "Quoted", "  spaced  "},
      {"General", "Single", "x"},
      {"General", "Mismatch", "\"x'"},
      {"General", "OneQuote", "\""},
      {"General", "Inner", "a\"b"},
      {"General", "Equals", "a=b"},
      {"General", "Empty", ""},
      {"General", "Comment", kDefault},
      {"General", ";Comment", kDefault},
      {"General", ";Indented comment", kDefault},
      {"General", "NoEquals line", kDefault},
      {"General", "Indented", "tabbed"},
      {" General\t", " Name ", "Alpha"}, // the caller's names are trimmed too
      {"spaced", "key", "in spaced section"},
      {"General", "Extra", kDefault}, // a later duplicate section is never consulted
      {"Other", "name", "Other value"},
      {"\xC3\xBC" "MLAUT", "SCHL\xC3\x9C" "SSEL", "ja"}, // non-ASCII letters fold too
      {"", "Orphan", kDefault},
      {"Missing", "Name", kDefault},
  };
  for (const Case& c : cases)
    EXPECT_EQ(GetPrivateProfileString(c.section, c.key, kDefault, file), c.expected) << c.section << "/" << c.key;

  // A file that does not exist gives the default, just as a missing key does.
  EXPECT_EQ(GetPrivateProfileString("General", "Name", kDefault, file + ".missing"), kDefault);
}

TEST(PrivateProfile, LongValuesAreReadAndWrittenWhole) {
  const std::string file = MakeTestDir("long") + "/long.ini";
  std::string value;
  // Adds one digit a pass, 0 to 9 over and over, up to 307,200 characters. With the euro sign's
  // three bytes the value is 307,203 bytes long.
  for (int i = 0; value.size() < 307200; ++i) value += std::to_string(i % 10);
  value += "\xE2\x82\xAC"; // and a multi-byte character at the very end
  WriteBytes(file, "[Big]\r\nValue=" + value + "\r\nAfter=1\r\n");
  EXPECT_EQ(GetPrivateProfileString("Big", "Value", "", file), value);

  // Twice the length, so the rewrite has to move the "After" line further back instead of fitting
  // the new value into the old space.
  std::string longer = value + value;
  ASSERT_TRUE(WritePrivateProfileString("Big", "Value", longer, file));
  EXPECT_EQ(GetPrivateProfileString("Big", "Value", "", file), longer);
  EXPECT_EQ(GetPrivateProfileString("Big", "After", "", file), "1");
  EXPECT_EQ(ReadBytes(file), "[Big]\r\nValue=" + longer + "\r\nAfter=1\r\n");
}

// Each change to the same hand-written file, in each line-end style, must
// touch only its own line and leave every other byte as it was.
TEST(PrivateProfile, ChangesKeepEveryOtherLine) {
  // The blank lines, the comments and the missing last line end are here on purpose: they are what
  // a careless rewrite would lose or add.
  const std::vector<std::string> original = {
      "; Settings written by hand",
      "",
      "[Connection]",
      "Server = db1",
      "; the port is fixed",
      "Port=50000",
      "",
      "[Other]",
      "A=1",
      "",
      "",
      "[Last]",
      "Z=26", // no line end after the last line
  };
  struct Case {
    const char* name;
    // A plain function pointer, so the lambdas cannot capture anything and get the file name as
    // their argument.
    bool (*change)(const std::string& file);
    std::vector<std::string> expected;
    // Whether the expected text ends with a line end. It is true just for the two changes that
    // append behind "Z=26": that line then needs an end, and the added last line gets one too. The
    // other changes must leave the last line open.
    bool terminated;
  } cases[] = {
      {"replace in place, keeping the key's spelling and spacing",
       [](const std::string& f) { return WritePrivateProfileString("CONNECTION", "server", "db2 ", f); },
       {"; Settings written by hand", "", "[Connection]", "Server = db2 ", "; the port is fixed", "Port=50000", "",
        "[Other]", "A=1", "", "", "[Last]", "Z=26"},
       false},
      {"new key after the section's last key",
       [](const std::string& f) { return WritePrivateProfileString("connection", "Timeout", "30", f); },
       {"; Settings written by hand", "", "[Connection]", "Server = db1", "; the port is fixed", "Port=50000",
        "Timeout=30", "", "[Other]", "A=1", "", "", "[Last]", "Z=26"},
       false},
      {"new key before the section's trailing blank lines",
       [](const std::string& f) { return WritePrivateProfileString("Other", "B", "2", f); },
       {"; Settings written by hand", "", "[Connection]", "Server = db1", "; the port is fixed", "Port=50000", "",
        "[Other]", "A=1", "B=2", "", "", "[Last]", "Z=26"},
       false},
      {"new key after an unterminated last line",
       [](const std::string& f) { return WritePrivateProfileString("Last", "Y", "25", f); },
       {"; Settings written by hand", "", "[Connection]", "Server = db1", "; the port is fixed", "Port=50000", "",
        "[Other]", "A=1", "", "", "[Last]", "Z=26", "Y=25"},
       true},
      {"new section at the end",
       [](const std::string& f) { return WritePrivateProfileString("New", "K", "v", f); },
       {"; Settings written by hand", "", "[Connection]", "Server = db1", "; the port is fixed", "Port=50000", "",
        "[Other]", "A=1", "", "", "[Last]", "Z=26", "[New]", "K=v"},
       true},
      {"delete a key, keeping the comment above it",
       [](const std::string& f) { return DeleteKey("Connection", "PORT", f); },
       {"; Settings written by hand", "", "[Connection]", "Server = db1", "; the port is fixed", "", "[Other]", "A=1",
        "", "", "[Last]", "Z=26"},
       false},
      {"erase a section with its blank lines",
       [](const std::string& f) { return EraseSection("other", f); },
       {"; Settings written by hand", "", "[Connection]", "Server = db1", "; the port is fixed", "Port=50000", "",
        "[Last]", "Z=26"},
       false},
      {"deleting what is not there changes nothing",
       [](const std::string& f) {
         // Joined with &&, so the case passes only if all three calls return true: deleting
         // something absent counts as success.
         return DeleteKey("Connection", "Missing", f) && DeleteKey("Missing", "A", f) && EraseSection("Missing", f);
       },
       {"; Settings written by hand", "", "[Connection]", "Server = db1", "; the port is fixed", "Port=50000", "",
        "[Other]", "A=1", "", "", "[Last]", "Z=26"},
       false},
  };
  const std::string dir = MakeTestDir("rewrite");
  const std::string file = dir + "/settings.ini";
  // Added lines must take the style the file already has, because the expected text is joined with
  // the same line end throughout.
  for (const char* eol : {"\r\n", "\n", "\r"}) {
    for (const Case& c : cases) {
      // If the first character is not LF it is CR. The second is then either LF, or the closing
      // NUL of the string "\r", which tells CR LF from CR.
      SCOPED_TRACE(std::string(c.name) + (eol[0] == '\n' ? " (LF)" : eol[1] ? " (CR LF)" : " (CR)"));
      // Lays down the original again for each case, so that no case builds on the change made by
      // the one before.
      WriteBytes(file, Join(original, eol, false));
      ASSERT_TRUE(c.change(file));
      EXPECT_EQ(ReadBytes(file), Join(c.expected, eol, c.terminated));
      EXPECT_EQ(FolderEntries(dir), std::vector<std::string>{"settings.ini"}); // no temporary left behind
    }
  }
}

// Names that occur twice, as sections and as keys, are resolved for a write as they are for a
// read: the first one counts.
TEST(PrivateProfile, WritesGoToTheFirstMatch) {
  const std::string file = MakeTestDir("duplicates") + "/dup.ini";
  WriteBytes(file, "[S]\nK=1\nk=2\n[s]\nK=3\n");
  ASSERT_TRUE(WritePrivateProfileString("s", "k", "one", file));
  ASSERT_TRUE(WritePrivateProfileString("S", "New", "n", file));
  // "k" replaces the value of the first K and keeps its capital letter; the second line, "k=2",
  // stays. "New" goes to the end of the first [S], ahead of the duplicate [s], and not to the end
  // of the file.
  EXPECT_EQ(ReadBytes(file), "[S]\nK=one\nk=2\nNew=n\n[s]\nK=3\n");
}

TEST(PrivateProfile, NewFileIsUtf8WithCrLf) {
  const std::string file = MakeTestDir("newfile") + "/new.ini";
  // The literal is split before the "e" because a hex escape takes in every hex digit that
  // follows, and "e" is one.
  ASSERT_TRUE(WritePrivateProfileString("Sektion", "Gr\xC3\xBC\xC3\x9F" "e", "\xE2\x82\xAC", file));
  ASSERT_TRUE(WritePrivateProfileString("Sektion", "Zwei", "2", file));
  // With no earlier content to follow, the file gets CR LF and no byte order mark. The second
  // write finds the section made by the first and does not add another header.
  EXPECT_EQ(ReadBytes(file), "[Sektion]\r\nGr\xC3\xBC\xC3\x9F" "e=\xE2\x82\xAC\r\nZwei=2\r\n");
}

TEST(PrivateProfile, Utf16FileIsReadAndStaysUtf16) {
  const std::string dir = MakeTestDir("utf16");
  const std::string file = dir + "/wide.ini";
  // The byte order mark of UTF-16 in little-endian order. It is added by hand, as the conversion
  // helper returns the text alone.
  const std::string bom = "\xFF\xFE";
  // U+20AC and U+1F600 (a surrogate pair in UTF-16)
  WriteBytes(file, bom + UUnicode::Utf8ToUtf16LEBytes("; kommentar\r\n[Sektion]\r\nN\xC3\xA4me=Wert \xE2\x82\xAC\r\n"
                                                      "Andere=\xF0\x9F\x98\x80\r\n"));
  // The names are passed as UTF-8 and must match the file's UTF-16 text, with the capital and
  // small a-umlaut taken as equal.
  EXPECT_EQ(GetPrivateProfileString("SEKTION", "n\xC3\x84me", "", file), "Wert \xE2\x82\xAC");
  EXPECT_EQ(GetPrivateProfileString("Sektion", "Andere", "", file), "\xF0\x9F\x98\x80");

  ASSERT_TRUE(WritePrivateProfileString("Sektion", "N\xC3\xA4me", "Gr\xC3\xBC\xC3\x9F" "e \xF0\x9F\x98\x80", file));
  ASSERT_TRUE(WritePrivateProfileString("Neu", "K", "v", file));
  // The mark must still stand once at the start, and both the replaced value and the new section
  // must be in UTF-16 like the rest.
  EXPECT_EQ(ReadBytes(file),
            bom + UUnicode::Utf8ToUtf16LEBytes("; kommentar\r\n[Sektion]\r\nN\xC3\xA4me=Gr\xC3\xBC\xC3\x9F" "e "
                                               "\xF0\x9F\x98\x80\r\nAndere=\xF0\x9F\x98\x80\r\n[Neu]\r\nK=v\r\n"));
}

TEST(PrivateProfile, Utf8BomIsKept) {
  const std::string file = MakeTestDir("utf8bom") + "/bom.ini";
  // The header follows the mark directly. If the mark were taken as part of the first line, that
  // line would not start with '[' and section A would not be found.
  WriteBytes(file, "\xEF\xBB\xBF[A]\nK=\xC3\xA9\n");
  EXPECT_EQ(GetPrivateProfileString("A", "K", "", file), "\xC3\xA9");
  ASSERT_TRUE(WritePrivateProfileString("A", "L", "\xE2\x82\xAC", file));
  EXPECT_EQ(ReadBytes(file), "\xEF\xBB\xBF[A]\nK=\xC3\xA9\nL=\xE2\x82\xAC\n");
}

// Bytes that do not decode are read as U+FFFD, but a write keeps them as they
// were on every line it does not touch.
TEST(PrivateProfile, UndecodableBytesOnOtherLinesSurviveAWrite) {
  const auto wide = [](const char* text) { return UUnicode::Utf8ToUtf16LEBytes(text); };
  // The length 2 is needed because the first byte is zero and would end a plain C string. In
  // little-endian order the bytes are the unit D800, the first half of a surrogate pair, and the
  // CR after it is no second half.
  const std::string loneSurrogate = wide("X=") + std::string("\x00\xD8", 2) + wide("\r\n");
  // In the first and last case the bad bytes sit in [B], ahead of the section that is changed; in
  // the other, a single byte is left over at the end. In the UTF-8 case C3 needs a continuation
  // byte but is followed by 28, and FF does not occur in UTF-8 at all.
  struct Case {
    const char* what;
    std::string before;
    std::string after; // once K=w is written in [A]
  } cases[] = {
      {"UTF-16LE with a lone surrogate", "\xFF\xFE" + wide("[B]\r\n") + loneSurrogate + wide("[A]\r\nK=v\r\n"),
       "\xFF\xFE" + wide("[B]\r\n") + loneSurrogate + wide("[A]\r\nK=w\r\n")},
      {"UTF-16LE with an odd trailing byte", "\xFF\xFE" + wide("[B]\r\nX=1\r\n[A]\r\nK=v\r\n") + "Z",
       "\xFF\xFE" + wide("[B]\r\nX=1\r\n[A]\r\nK=w\r\n") + "Z"},
      {"UTF-8 with BOM and invalid bytes", "\xEF\xBB\xBF[B]\nX=\xC3\x28\xFF\n[A]\nK=v\n",
       "\xEF\xBB\xBF[B]\nX=\xC3\x28\xFF\n[A]\nK=w\n"},
  };
  const std::string file = MakeTestDir("undecodable") + "/f.ini";
  for (const Case& c : cases) {
    WriteBytes(file, c.before);
    // The value behind the bad bytes must still be readable, so they may not end the reading
    // early.
    EXPECT_EQ(GetPrivateProfileString("A", "K", "", file), "v") << c.what;
    ASSERT_TRUE(WritePrivateProfileString("A", "K", "w", file)) << c.what;
    EXPECT_EQ(ReadBytes(file), c.after) << c.what;
  }
}

TEST(PrivateProfile, Cp1252FileIsReadAndRewrittenAsUtf8) {
  const std::string file = MakeTestDir("cp1252") + "/ansi.ini";
  // There is no byte order mark and the bytes are not valid UTF-8: A9 cannot start a character.
  // The expected values are those of Windows-1252, where 80 is the euro sign and 93 and 94 are
  // curly quotes.
  WriteBytes(file, "; \xA9 1999\r\n[Caf\xE9]\r\nPrice=\x80 5\r\nName=Ren\xE9\r\nQuote=\x93hi\x94\r\n");
  EXPECT_EQ(GetPrivateProfileString("CAF\xC3\x89", "Price", "", file), "\xE2\x82\xAC 5");
  EXPECT_EQ(GetPrivateProfileString("caf\xC3\xA9", "name", "", file), "Ren\xC3\xA9");
  // Curly quotes are part of the value; they are not stripped as straight ones are.
  EXPECT_EQ(GetPrivateProfileString("Caf\xC3\xA9", "Quote", "", file), "\xE2\x80\x9Chi\xE2\x80\x9D");

  // The emoji has no code in Windows-1252, so the file could not hold the new value in its old
  // encoding.
  ASSERT_TRUE(WritePrivateProfileString("Caf\xC3\xA9", "Name", "Zo\xC3\xAB \xF0\x9F\x98\x80", file));
  // The whole file changes encoding, with the untouched lines and the comment converted too.
  // Leaving them as they were would mix two encodings in one file.
  EXPECT_EQ(ReadBytes(file), "; \xC2\xA9 1999\r\n[Caf\xC3\xA9]\r\nPrice=\xE2\x82\xAC 5\r\n"
                             "Name=Zo\xC3\xAB \xF0\x9F\x98\x80\r\nQuote=\xE2\x80\x9Chi\xE2\x80\x9D\r\n");
  EXPECT_EQ(GetPrivateProfileString("Caf\xC3\xA9", "Name", "", file), "Zo\xC3\xAB \xF0\x9F\x98\x80");
}

TEST(PrivateProfile, Listings) {
  const std::string file = MakeTestDir("listings") + "/list.ini";
  // B and b are one key, and [First] and [first] are one section. "; c=4" and "NoValue" look like
  // keys but are not.
  WriteBytes(file, "[First]\nB=1\na=2\nb=3\n; c=4\nNoValue\n[Empty]\n; only a comment\n[SECOND]\nX=1\n[first]\nZ=9\n");
  // A repeated section is listed once, under its first spelling, and a section without keys is
  // listed too, although SectionExists says no to it below.
  EXPECT_EQ(ReadSections(file), (std::vector<std::string>{"First", "Empty", "SECOND"}));
  // Neither "b" nor the "Z" of the later duplicate appears, in line with what a lookup would find.
  EXPECT_EQ(ReadSection("FIRST", file), (std::vector<std::string>{"B", "a"}));
  EXPECT_TRUE(ReadSection("Missing", file).empty());

  EXPECT_TRUE(SectionExists("second", file));
  EXPECT_FALSE(SectionExists("Empty", file)); // a section without keys does not count
  EXPECT_FALSE(SectionExists("Missing", file));
  EXPECT_TRUE(ValueExists("first", "A", file));
  EXPECT_FALSE(ValueExists("First", "c", file));
  EXPECT_FALSE(ValueExists("First", "Z", file)); // only in the later duplicate

  // For the listings a file that does not exist is the same as an empty one, with no exception.
  const std::string missing = file + ".missing";
  EXPECT_TRUE(ReadSections(missing).empty());
  EXPECT_TRUE(ReadSection("First", missing).empty());
  EXPECT_FALSE(SectionExists("First", missing));
}

TEST(PrivateProfile, RefusedWritesLeaveTheFileAlone) {
  const std::string dir = MakeTestDir("refused");
  const std::string file = dir + "/refused.ini";
  const std::string content = "[S]\r\nK=1\r\n";
  WriteBytes(file, content);
  // A line break in any part would start a line of its own: the section "S\n[T]" would write a
  // second header. The key "a=b" would read back as key "a" with value "b=v", ";K" would become a
  // comment, and a blank key has no name to find.
  struct Case {
    const char* section;
    const char* key;
    const char* value;
  } cases[] = {
      {"S", "K", "two\r\nlines"}, {"S", "K", "lone\rCR"}, {"S\n[T]", "K", "v"}, {"S", "K\nX", "v"},
      {"S", "a=b", "v"},          {"S", "", "v"},         {"S", " \t", "v"},  {"S", ";K", "v"},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(WritePrivateProfileString(c.section, c.key, c.value, file)) << c.section << "/" << c.key;
    EXPECT_EQ(ReadBytes(file), content);
  }
  // The missing folders are not created to make the write succeed; the listing at the end would
  // show "no" beside the file.
  EXPECT_FALSE(WritePrivateProfileString("S", "K", "v", dir + "/no/such/folder/x.ini"));
  EXPECT_FALSE(DeleteKey("S", "K", dir)); // a folder cannot be read as a file
  EXPECT_EQ(FolderEntries(dir), std::vector<std::string>{"refused.ini"});
}

// A file beyond what any INI file of the program holds is not read: by its
// bytes before a byte is read (a 5 GB one too, sparse here), and by the lines
// it would keep (16 MB of empty lines would take over a gigabyte), each
// named in the error and answered as a file that cannot be read; a change
// leaves it alone. A file at the limit, of lines as people write them, reads.
TEST(PrivateProfile, AFileBeyondItsBoundsIsNotRead) {
  const std::string dir = MakeTestDir("bounds");
  // Long lines: few of them to read.
  std::string lines = "Key=Value 12345\n";
  while (lines.size() < kMaxProfileBytes) lines += "Long=" + std::string(65530, 'x') + "\n";
  // Four is the length of "[S]\n", which brings the text to exactly the limit. The cut falls at
  // the end of the long lines, so the "Key" line at the front stays whole.
  const std::string atLimit = "[S]\n" + lines.substr(0, kMaxProfileBytes - 4);
  ASSERT_EQ(atLimit.size(), kMaxProfileBytes);
  // The empty-lines text is exactly at the byte limit too, as its first two lines take 4 + 10 = 14
  // bytes. It passes the size check and can be refused only for its lines. The last case has an
  // empty Text, which tells the loop to stretch the file instead.
  const struct {
    const char* Name;
    std::string Text;
    const char* Why; // empty: read
  } cases[] = {
      {"at the limit", atLimit, ""},
      {"a byte past it", atLimit + "x", "it is larger than 16 MB, more than any file of its kind holds"},
      {"empty lines", "[S]\nKey=Value\n" + std::string(kMaxProfileBytes - 14, '\n'),
       "its lines would take more than 128 MB to read"},
      {"five gigabytes", "", "it is larger than 16 MB, more than any file of its kind holds"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string file = dir + "/case" + std::to_string(++n) + ".ini";
    WriteBytes(file, c.Text);
    // The ull suffix is needed: 5 << 30 is 5,368,709,120, too large for a 32-bit int.
    if (c.Text.empty()) std::filesystem::resize_file(file, 5ull << 30);
    if (!*c.Why) {
      EXPECT_EQ(CheckPrivateProfile(file), 0);
      EXPECT_EQ(GetPrivateProfileString("S", "Key", kDefault, file), "Value 12345");
      continue;
    }
    ASSERT_EQ(CheckPrivateProfile(file), UFileIO::kTooLarge);
    // Asked directly after the check: the code is the same for each refusal, yet the text names
    // this file and its own reason.
    EXPECT_EQ(UFileIO::ErrorText(UFileIO::kTooLarge), "\"" + file + "\" is not read: " + c.Why + ".");
    // Lets through just the case that is a byte past the limit; the empty lines are at the limit
    // and the five-gigabyte case has no Text.
    if (c.Text.size() <= kMaxProfileBytes) continue; // each read of it costs the same: once is enough
    EXPECT_EQ(GetPrivateProfileString("S", "Key", kDefault, file), kDefault);
    EXPECT_TRUE(ReadSections(file).empty());
    const auto size = std::filesystem::file_size(file);
    EXPECT_FALSE(WritePrivateProfileString("S", "Key", "new", file));
    // The refused write must not have cut or replaced the file, although a read had answered as if
    // it held nothing.
    EXPECT_EQ(std::filesystem::file_size(file), size);
  }
  // A missing file has an error code of its own here, while a lookup gives the default for both.
  EXPECT_EQ(CheckPrivateProfile(dir + "/missing.ini"), ENOENT);
}

// Listing many sections, and many keys of a section, takes time in step with
// their number: each name is looked up among those seen, not compared with
// every one of them (100,000 section lines took minutes). The first spelling of
// each name stays, in file order.
TEST(PrivateProfile, ManySectionsAndKeysListInTimeInStepWithTheirNumber) {
  const std::string file = MakeTestDir("many-sections") + "/many.ini";
  constexpr int kCount = 50000;
  std::string text = "[Keys]\n";
  // Writes each key twice, in capital and small letters, so the listing has 100,000 lines to go
  // through and 50,000 names to keep. The sections below are doubled in the same way.
  for (int i = 0; i < kCount; ++i) text += "K" + std::to_string(i) + "=1\nk" + std::to_string(i) + "=2\n";
  for (int i = 0; i < kCount; ++i) text += "[S" + std::to_string(i) + "]\n[s" + std::to_string(i) + "]\n";
  WriteBytes(file, text);
  // Started after the file is written, so the time covers the two listings and not the making of
  // the text.
  const auto start = std::chrono::steady_clock::now();
  const std::vector<std::string> sections = ReadSections(file);
  const std::vector<std::string> keys = ReadSection("KEYS", file);
  const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // One more than kCount because [Keys] is a section as well. It comes first in the file, which is
  // why "S0" is at index 1.
  ASSERT_EQ(sections.size(), kCount + 1u);
  ASSERT_EQ(keys.size(), static_cast<std::size_t>(kCount));
  EXPECT_EQ(sections[1], "S0");
  EXPECT_EQ(sections.back(), "S" + std::to_string(kCount - 1));
  EXPECT_EQ(keys.back(), "K" + std::to_string(kCount - 1));
  EXPECT_LT(seconds, 20.0) << "a generous bound: a linear listing takes well under a second";
}
