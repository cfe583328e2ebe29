#pragma once
// Perl-compatible regular expressions on UTF-8 text (PCRE2, 8-bit code units).
// A TRegEx is compiled once (JIT where the library has it) and is then
// read-only, so one object may be shared by any number of threads; the match
// buffers are kept per thread and reused, so matching does not allocate.
// Subjects are UTF-8; malformed sequences never match a character class but
// never fail the match either. \d, \s and \w are ASCII-only, as the date and
// number expressions of the system expect.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct pcre2_real_code_8;

class TRegExMatch;

class TRegEx {
public:
  enum TOption : uint32_t {
    roNone = 0,
    roIgnoreCase = 1,
  };

  // Raises Exception "Invalid regular expression ..." naming the pattern and the
  // position of the fault.
  explicit TRegEx(std::string_view pattern, uint32_t options = roNone);
  ~TRegEx();
  TRegEx(TRegEx&& other) noexcept;
  TRegEx& operator=(TRegEx&& other) noexcept;
  TRegEx(const TRegEx&) = delete;
  TRegEx& operator=(const TRegEx&) = delete;

  const std::string& Pattern() const { return FPattern; }
  // Number of capture groups of the expression (group 0, the whole match, not counted).
  std::size_t GroupCount() const { return FGroupCount; }

  bool IsMatch(std::string_view subject, std::size_t startOffset = 0) const;
  // The first match at or after startOffset, with its numbered groups. The
  // match refers into the subject, which must outlive it. Reusing one match
  // object keeps its buffer, so repeated matching does not allocate.
  bool Match(std::string_view subject, TRegExMatch& match, std::size_t startOffset = 0) const;
  TRegExMatch Match(std::string_view subject) const;
  // All non-overlapping matches, left to right.
  std::vector<TRegExMatch> Matches(std::string_view subject) const;
  // Replaces the first or every match; the replacement may name groups as
  // $1, ${1} or $name, and "$$" stands for a dollar sign.
  std::string Replace(std::string_view subject, std::string_view replacement, bool all = true) const;

private:
  bool RawMatch(std::string_view subject, std::size_t startOffset, uint32_t matchOptions,
                TRegExMatch* match) const;

  std::string FPattern;
  pcre2_real_code_8* FCode = nullptr;
  std::size_t FGroupCount = 0;
};

class TRegExMatch {
public:
  static constexpr std::size_t npos = static_cast<std::size_t>(-1);

  bool Success() const { return FSuccess; }
  // Groups including group 0; a group that did not take part reads as empty.
  std::size_t GroupCount() const { return FOffsets.size() / 2; }
  bool GroupMatched(std::size_t n) const { return n < GroupCount() && FOffsets[2 * n] != npos; }
  std::string_view Group(std::size_t n) const {
    return GroupMatched(n) ? FSubject.substr(FOffsets[2 * n], FOffsets[2 * n + 1] - FOffsets[2 * n])
                           : std::string_view();
  }
  std::string_view Value() const { return Group(0); }
  // Byte offset of the group in the subject, npos when it did not take part.
  std::size_t Index(std::size_t n = 0) const { return n < GroupCount() ? FOffsets[2 * n] : npos; }
  std::size_t Length(std::size_t n = 0) const { return Group(n).size(); }

private:
  friend class TRegEx;
  bool FSuccess = false;
  std::string_view FSubject;
  std::vector<std::size_t> FOffsets; // start, end per group
};
