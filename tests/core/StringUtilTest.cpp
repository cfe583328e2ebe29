/*
 * Tests the helpers for text, files and times, largely through tables of input and expected
 * output. The text cases cover splitting, quoting, padding, replacing and escaping, with UTF-8
 * given as bytes so that characters and bytes can be told apart. The file cases work in a test
 * directory of their own and compare what is loaded with text whose lines end in CRLF. The time
 * cases pin down rounding and the results for zero input.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "TestSupport.h"
#include "UFileUtil.h"
#include "UStringUtil.h"
#include "UTimeUtil.h"

using namespace UStringUtil;

TEST(StringUtil, SplitTrimsTheWholeTextButNotThePieces) {
  // The list starts with an old entry to show that SplitString replaces its content.
  std::vector<std::string> list{"stale"};
  SplitString("  a|b|| c  ", '|', list);
  EXPECT_EQ(list, (std::vector<std::string>{"a", "b", "", " c"}));
  SplitString("", '|', list);
  // An empty text still gives one piece, an empty one, not an empty list.
  EXPECT_EQ(list, (std::vector<std::string>{""}));
  SplitString("\t x,y \r\n", ',', list);
  EXPECT_EQ(list, (std::vector<std::string>{"x", "y"}));
}

TEST(StringUtil, Dequote) {
  // An opening quote without a closing one is dropped, and so is a lone closing one. A doubled
  // quote inside becomes one, and text after the closing quote is cut, so "abc"def gives abc.
  struct Case {
    const char* in;
    char quote;
    const char* out;
  } cases[] = {
      {"\"\"", '"', ""},          {"''", '\'', ""},          {"\"abc", '"', "abc"},
      {"abc\"", '"', "abc"},      {"\"a\"\"b\"", '"', "a\"b"}, {"plain", '"', "plain"},
      {"\"abc\"def", '"', "abc"}, {"'x'", '\'', "x"},         {"", '"', ""},
  };
  for (const auto& c : cases) EXPECT_EQ(DequoteString(c.in, c.quote), c.out) << c.in;
}

// Writing a quoted item and reading it back gives the text, whatever quotes it holds.
TEST(StringUtil, QuotedItemsRoundTrip) {
  for (const std::string text : {"", "plain", "say \"hi\"", "\"", "\"\"", "a,b", "x\""}) {
    std::string written = "pre ";
    AppendQuotedItem(written, text);
    // The item starts after the four characters of "pre ", and reading must leave pos just behind
    // the closing quote, here the end of the text.
    std::size_t pos = 4;
    EXPECT_EQ(ReadQuotedItem(written, pos), text) << written;
    EXPECT_EQ(pos, written.size()) << written;
    EXPECT_EQ(UnquoteOnce(written.substr(4), '"'), text) << written;
  }
  std::string line;
  // With the last argument true a CRLF becomes a single space, unlike LineBreaksToSpaces below,
  // which gives two. The quote character inside the text is doubled.
  AppendQuotedItem(line, "it's\r\nfine", "'", true);
  EXPECT_EQ(line, "'it''s fine'");
  line.clear();
  // With an empty quote string the text goes in as it is, and its own quotes are not doubled.
  AppendQuotedItem(line, "as \"is\"", "");
  EXPECT_EQ(line, "as \"is\"");
}

TEST(StringUtil, SmallTextHelpers) {
  // The length is passed because the first byte is zero and would end a plain C string.
  EXPECT_EQ(BytesToHex(std::string("\x00\x1f\xab", 3)), "001FAB");
  EXPECT_EQ(SubstringAfter("a=b=c", "="), "b=c");
  // If the separator is missing, both SubstringAfter and SubstringBefore give an empty text, not
  // the whole one.
  EXPECT_EQ(SubstringAfter("abc", "="), "");
  EXPECT_EQ(SubstringBefore("a=b=c", "="), "a");
  EXPECT_EQ(SubstringBefore("abc", "="), "");
  EXPECT_EQ(SubstringBetween("x[inner]y", "[", "]"), "inner");
  EXPECT_EQ(PadLeft("12345", 3, '0'), "12345");
  EXPECT_EQ(PadLeft("7", 3, '0'), "007");
  EXPECT_EQ(PadLeft("\xC3\xA9", 3, ' '), "  \xC3\xA9"); // counts characters, not bytes
  EXPECT_EQ(LineBreaksToSpaces("a\r\nb\nc"), "a  b c");
  // The last character is two bytes long, and both must go; dropping more characters than there
  // are gives an empty text.
  EXPECT_EQ(DropLastChars("ab\xC3\xA9", 1), "ab");
  EXPECT_EQ(DropLastChars("ab", 5), "");
  EXPECT_EQ(RemoveTrailingChar("path\\", '\\'), "path");
  EXPECT_EQ(RemoveTrailingChar("path", '\\'), "path");
}

TEST(StringUtil, ReplaceEx) {
  using namespace StrUtilsEx;
  // Without rfReplaceAll only the first match is replaced.
  EXPECT_EQ(StringReplaceEx("a-b-c", "-", "+", 0), "a+b-c");
  EXPECT_EQ(StringReplaceEx("a-b-c", "-", "+", rfReplaceAll), "a+b+c");
  EXPECT_EQ(StringReplaceEx("Select x FROM t from", "from", "FROM", rfReplaceAll | rfIgnoreCase),
            "Select x FROM t FROM");
  EXPECT_EQ(StringReplaceEx("aaaa", "aa", "b", rfReplaceAll), "bb"); // matches do not overlap
  EXPECT_EQ(StringReplaceEx("abc", "x", "y", rfReplaceAll), "abc");
  EXPECT_EQ(StringReplaceEx("", "x", "y", rfReplaceAll), "");
  // The pattern is the capital form of the letter in the text, so ignoring case has to work beyond
  // ASCII.
  EXPECT_EQ(StringReplaceEx("\xC3\xA4X\xC3\xA4", "\xC3\x84", "ae", rfReplaceAll | rfIgnoreCase), "aeXae");
  std::string many(100, ',');
  EXPECT_EQ(StringReplaceEx(many, ",", ";;", rfReplaceAll), std::string(200, ';')); // past 32 positions
}

TEST(StringUtil, HexText) {
  EXPECT_FALSE(StrUtilsEx::IsHexText(""));
  // Digits alone do not count as hex text here, and neither do small letters.
  EXPECT_FALSE(StrUtilsEx::IsHexText("0123"));
  EXPECT_TRUE(StrUtilsEx::IsHexText("09AF"));
  EXPECT_FALSE(StrUtilsEx::IsHexText("09af"));
}

// Names of the server's (a table's) go into a log without a terminal acting
// on their control characters; a message keeps its line breaks and tabs.
// Bytes that are no UTF-8 are escaped too: a lone 0x9B is an 8-bit CSI to a
// terminal (before, they went on raw); a real U+FFFD stays.
TEST(StringUtil, ControlCharactersAreEscaped) {
  const struct {
    std::string Text;
    std::string AsName;
    std::string InMessage;
  } cases[] = {
      {"plain caf\xC3\xA9", "plain caf\xC3\xA9", "plain caf\xC3\xA9"},
      {"ctl\x01name", "ctl\\x01name", "ctl\\x01name"},
      {"esc\x1b[31mred", "esc\\x1B[31mred", "esc\\x1B[31mred"},
      {std::string("nul\0del\x7f", 8), "nul\\x00del\\x7F", "nul\\x00del\\x7F"},
      {"csi\xC2\x9B" "2J nel\xC2\x85", "csi\\u009B2J nel\\u0085", "csi\\u009B2J nel\\u0085"},
      {"two\r\nlines\tand\ttabs", "two\\x0D\\x0Alines\\x09and\\x09tabs", "two\r\nlines\tand\ttabs"},
      {"bad\x9B\xC2", "bad\\x9B\\xC2", "bad\\x9B\\xC2"},
      {"8-bit csi\x9B" "2J\n", "8-bit csi\\x9B2J\\x0A", "8-bit csi\\x9B2J\n"},
      {"cut \xE2\x82" "A", "cut \\xE2\\x82A", "cut \\xE2\\x82A"},
      {"surrogate \xED\xA0\x80, overlong \xC0\xAF", "surrogate \\xED\\xA0\\x80, overlong \\xC0\\xAF",
       "surrogate \\xED\\xA0\\x80, overlong \\xC0\\xAF"},
      {"real \xEF\xBF\xBD and caf\xC3\xA9", "real \xEF\xBF\xBD and caf\xC3\xA9", "real \xEF\xBF\xBD and caf\xC3\xA9"},
  };
  for (const auto& c : cases) {
    // The flag makes a difference only for tab, CR and LF: false escapes them as in a name, true
    // keeps them as in a message.
    EXPECT_EQ(EscapeControlChars(c.Text, false), c.AsName) << c.Text;
    EXPECT_EQ(EscapeControlChars(c.Text, true), c.InMessage) << c.Text;
  }
}

// A table's name as one visible file name in the folder it is put in.
TEST(FileUtil, SafeFileNamesStayInTheirFolderAndInSight) {
  // Only a leading dot is replaced, so ".." gives "_." and "a.b." stays. "../up" becomes "_._up":
  // first dot, then the slash. The two bytes C2 9B are one character and give one '_'.
  const struct {
    const char* Name;
    const char* Safe;
  } cases[] = {
      {"SALES 2020", "SALES 2020"}, {"a/b\\c", "a_b_c"},       {".", "_"},       {"..", "_."},
      {".hidden", "_hidden"},       {"a.b.", "a.b."},           {"../up", "_._up"}, {"ctl\x01name", "ctl_name"},
      {"esc\x1b[31mred", "esc_[31mred"}, {"nl\nname", "nl_name"}, {"c1\xC2\x9Bx", "c1_x"}, {"caf\xC3\xA9", "caf\xC3\xA9"},
  };
  for (const auto& c : cases) EXPECT_EQ(UFileUtil::SafeFileName(c.Name), c.Safe) << c.Name;
}

TEST(FileUtil, NamesAndFiles) {
  // Only the last extension goes, and a dot in a folder's name, as in /tmp/a.b/data, is not taken
  // for one.
  EXPECT_EQ(UFileUtil::RemoveFileExt("data.csv.csv"), "data.csv");
  EXPECT_EQ(UFileUtil::RemoveFileExt("data"), "data");
  EXPECT_EQ(UFileUtil::RemoveFileExt("/tmp/a.b/data"), "/tmp/a.b/data");
  EXPECT_EQ(UFileUtil::ExtractFileBaseName("/x/y/report.2024.xlsx"), "report.2024");
  const std::string dir = MakeTestDir("fileutil");
  const std::string file = dir + "/t.txt";
  // The result is an error text, so empty means success.
  EXPECT_EQ(UFileUtil::TryCreateFile(file), "");
  // Loading ends the last line with CRLF even where the file has no line end, so an empty file
  // gives "\r\n".
  EXPECT_EQ(UFileUtil::LoadStringFromFile(file), "\r\n");
  EXPECT_NE(UFileUtil::TryCreateFile(dir + "/no/such/dir/t.txt"), "");
  UFileUtil::SaveStringToFile("line1\nline2", file);
  EXPECT_EQ(UFileUtil::LoadStringFromFile(file), "line1\r\nline2\r\n");
  {
    // FF FE marks UTF-16 with the low byte first; the length of 8 keeps the zero bytes in the
    // string.
    std::ofstream(file, std::ios::binary) << std::string("\xFF\xFEh\0i\0\n\0", 8);
  }
  EXPECT_EQ(UFileUtil::LoadStringFromFile(file), "hi\r\n");
  {
    // A lone E9 is not valid UTF-8, so it has to be read as a single-byte character and come out
    // as C3 A9.
    std::ofstream(file, std::ios::binary) << "caf\xE9";
  }
  EXPECT_EQ(UFileUtil::LoadStringFromFile(file), "caf\xC3\xA9\r\n");
  UFileUtil::CreateDirs(dir + "/a/b/c");
  EXPECT_TRUE(UFileUtil::DirectoryExists(dir + "/a/b/c"));
}

// The check that a file can be made (a bad-row file's) writes an empty file:
// at a link another user planted in a shared sticky folder it must neither
// empty the link's target nor make a file where the link points.
TEST(FileUtil, ACheckedFileRefusesALinkPlantedInASharedFolder) {
  const std::string dir = MakeTestDir("fileutil-planted");
  const std::string shared = dir + "/shared";
  ASSERT_EQ(::mkdir(shared.c_str(), 0700), 0);
  // mkdir's mode is cut by the umask, so the sticky, world-writable mode is set by chmod.
  ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
  // The link's owner must differ from the user running the test, so a second id is ready in case
  // that user is 65534.
  const uid_t other = ::geteuid() == 65534 ? 65533 : 65534;
  // Both kinds of link are needed: opening one for writing would empty an existing target, while
  // creating through a dangling one would make the missing target.
  for (const bool existing : {true, false}) {
    SCOPED_TRACE(existing ? "to a file" : "to no file yet");
    const std::string target = dir + (existing ? "/secret.txt" : "/made.txt");
    if (existing) UFileUtil::SaveStringToFile("secret", target);
    const std::string link = shared + (existing ? "/bad1.csv" : "/bad2.csv");
    ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
    // lchown changes the link itself, where chown would follow it to the target.
    ASSERT_EQ(::lchown(link.c_str(), other, static_cast<gid_t>(-1)), 0) << "giving a link to another user needs root";
    const std::string error = UFileUtil::TryCreateFile(link);
    // The error has to name the path that was asked for, not the one the link leads to.
    EXPECT_NE(error.find("\"" + link + "\""), std::string::npos) << error;
    if (existing) EXPECT_EQ(UFileUtil::LoadStringFromFile(target), "secret\r\n");
    else EXPECT_FALSE(UFileUtil::FileExists(target));
  }
}

TEST(TimeUtil, MillisecondsToText) {
  // Halves go to the even second: 58.5 gives 58, but 59.5 gives 60 and so carries into the minute,
  // as 3599.5 carries into the hour. Hours run past 24, so 360000000 ms gives 100:00:00.
  struct Case {
    double ms;
    const char* text;
  } cases[] = {
      {3723400, "01:02:03"}, {59500, "00:01:00"}, {0, "00:00:00"},
      {58500, "00:00:58"},   {3599500, "01:00:00"}, {360000000, "100:00:00"},
  };
  for (const auto& c : cases) EXPECT_EQ(UTimeUtil::MillisecondsToText(c.ms), c.text) << c.ms;
  // 25 of 100 took 10000, which is 400 each, so the 75 left take 30000. With nothing done or no
  // total there is no rate to go by, and the answer is 0.
  EXPECT_DOUBLE_EQ(UTimeUtil::EstimateRemaining(25, 100, 10000), 30000);
  EXPECT_DOUBLE_EQ(UTimeUtil::EstimateRemaining(0, 100, 10000), 0);
  EXPECT_DOUBLE_EQ(UTimeUtil::EstimateRemaining(5, 0, 10000), 0);
}
