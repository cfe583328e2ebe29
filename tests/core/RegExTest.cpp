/*
 * Checks of the regular expression wrapper: matching, groups, listing all matches, replacing,
 * UTF-8 input and use from several threads. A compiled expression holds no result of its own;
 * results go into a match object, either returned or passed in for reuse. Positions are offsets
 * into the subject, and a start offset can be given. Bad patterns raise on construction, while bad
 * subject bytes do not raise on matching.
 */
#include <gtest/gtest.h>

#include "TestSupport.h"

#include <thread>

#include "UException.h"
#include "URegEx.h"

TEST(RegExTest, IsMatchIsCaseSensitiveByDefaultAndCaselessOnRequest) {
  TRegEx plain("^ISODATE");
  EXPECT_TRUE(plain.IsMatch("ISODATE(\"x\")"));
  EXPECT_FALSE(plain.IsMatch("isodate(\"x\")"));
  TRegEx caseless("^ISODATE", TRegEx::roIgnoreCase);
  EXPECT_TRUE(caseless.IsMatch("isoDate(\"x\")"));
}

TEST(RegExTest, MatchGivesNumberedGroupsAndUnsetGroupsReadEmpty) {
  TRegEx re(R"((\d{4})-(\d{2})(?:-(\d{2}))?(x)?)");
  // The expression counts its four capturing groups, leaving out the (?:...) one. The match counts
  // five because group 0, the whole match, is included.
  EXPECT_EQ(re.GroupCount(), 4u);
  TRegExMatch m = re.Match("on 2024-06 only");
  ASSERT_TRUE(m.Success());
  EXPECT_EQ(m.GroupCount(), 5u);
  EXPECT_EQ(m.Value(), "2024-06");
  EXPECT_EQ(m.Index(), 3u);
  EXPECT_EQ(m.Group(1), "2024");
  EXPECT_EQ(m.Group(2), "06");
  EXPECT_FALSE(m.GroupMatched(3));
  // An unset group and a number out of range both read as empty text, so GroupMatched or an npos
  // index is needed to tell an unset group from one that matched nothing.
  EXPECT_EQ(m.Group(3), "");
  EXPECT_EQ(m.Index(3), TRegExMatch::npos);
  EXPECT_EQ(m.Group(99), "");
  EXPECT_FALSE(re.Match("no date").Success());
}

TEST(RegExTest, ReusedMatchObjectTracksTheLatestSubject) {
  TRegEx re(R"((\d+))");
  TRegExMatch m;
  ASSERT_TRUE(re.Match("a12", m));
  EXPECT_EQ(m.Group(1), "12");
  ASSERT_TRUE(re.Match("345", m));
  EXPECT_EQ(m.Group(1), "345");
  EXPECT_FALSE(re.Match("none", m));
  EXPECT_FALSE(m.Success());
  // The search starts at offset 4, the "8", and so passes over the earlier "7".
  EXPECT_TRUE(re.Match("x 7 8", m, 4));
  EXPECT_EQ(m.Group(1), "8");
}

TEST(RegExTest, MatchesListsAllAndSurvivesEmptyMatches) {
  TRegEx groups(R"(\([^\(]*\))");
  auto list = groups.Matches(R"(^(\d{4})-(1[0-2]|0?[0-9])x(\d))");
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].Value(), R"((\d{4}))");
  EXPECT_EQ(list[1].Value(), "(1[0-2]|0?[0-9])");
  EXPECT_EQ(list[2].Value(), R"((\d))");

  // An expression that can match nothing must still advance, also over multi-byte characters.
  TRegEx digits(R"(\d*)");
  auto all = digits.Matches("12é3");
  ASSERT_EQ(all.size(), 4u); // "12", "" before é, "3", "" at the end
  EXPECT_EQ(all[0].Value(), "12");
  EXPECT_EQ(all[1].Value(), "");
  EXPECT_EQ(all[2].Value(), "3");
  // An empty subject still yields one empty match, at its end.
  EXPECT_TRUE(digits.Matches("").size() == 1);
}

TEST(RegExTest, ReplaceFirstOrAllWithGroupReferences) {
  TRegEx fs("(f{3})");
  EXPECT_EQ(fs.Replace("ss.fff and fff", "FF3"), "ss.FF3 and FF3");
  EXPECT_EQ(fs.Replace("ss.fff and fff", "FF3", false), "ss.FF3 and fff");
  TRegEx swap(R"((\w+)=(\w+))");
  // "$2" and "${1}" name groups and "$$" stands for one dollar sign, so "a=b" turns into "b=a$".
  EXPECT_EQ(swap.Replace("a=b c=d", "$2=${1}$$"), "b=a$ d=c$");
  EXPECT_EQ(swap.Replace("", "x"), "");
  // Growing output past the first buffer guess.
  TRegEx any(".");
  EXPECT_EQ(any.Replace("abc", "0123456789"), "012345678901234567890123456789");
}

TEST(RegExTest, Utf8SubjectsAndInvalidBytesNeverFail) {
  TRegEx word(R"(^([^\d\s]*)\s(\d+)$)");
  TRegExMatch m = word.Match("下午 12");
  ASSERT_TRUE(m.Success());
  EXPECT_EQ(m.Group(1), "下午");
  const std::string bad = std::string("ab\xff\xfe") + " 12";
  // Only the absence of an exception is required; whether the damaged text matches is left open.
  EXPECT_NO_THROW(word.IsMatch(bad));
  EXPECT_FALSE(TRegEx("^.$").IsMatch("\xC3")); // a truncated sequence is no character
}

TEST(RegExTest, InvalidPatternRaisesWithThePattern) {
  const std::string error = ErrorOf([] { TRegEx bad("(unclosed"); });
  EXPECT_NE(error.find("(unclosed"), std::string::npos) << error;
}

TEST(RegExTest, OneExpressionSharedByThreads) {
  const TRegEx re(R"(^(\d{4})-(\d{2})-(\d{2})$)");
  auto work = [&re](int seed, int* failures) {
    TRegExMatch m;
    for (int i = 0; i < 2000; ++i) {
      // The remainder keeps the day between 10 and 27, so it has two digits and fits the pattern.
      const std::string day = std::to_string(10 + (seed + i) % 18);
      const std::string text = "2024-06-" + day;
      // Each thread has its own match object and its own counter, so the expression is the only
      // thing shared. The counters are read after the joins, which makes plain ints enough.
      if (!re.Match(text, m) || m.Group(3) != day) ++*failures;
    }
  };
  int f1 = 0, f2 = 0, f3 = 0;
  std::thread t1(work, 1, &f1), t2(work, 2, &f2), t3(work, 3, &f3);
  t1.join();
  t2.join();
  t3.join();
  EXPECT_EQ(f1 + f2 + f3, 0);
}
