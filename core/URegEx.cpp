#define PCRE2_CODE_UNIT_WIDTH 8
#include "URegEx.h"

#include <pcre2.h>

#include "UException.h"

namespace {

PCRE2_SPTR Subject(std::string_view s) {
  // PCRE2 refuses a null subject even when its length is zero.
  return reinterpret_cast<PCRE2_SPTR>(s.data() ? s.data() : "");
}

std::string ErrorText(int code) {
  PCRE2_UCHAR buffer[256];
  if (pcre2_get_error_message(code, buffer, sizeof buffer) < 0) return "error " + std::to_string(code);
  return reinterpret_cast<const char*>(buffer);
}

// One match buffer per thread, grown to the largest group count seen, so that
// matching needs no allocation once a thread has warmed up.
class TThreadMatchData {
public:
  ~TThreadMatchData() {
    if (FData) pcre2_match_data_free(FData);
  }
  pcre2_match_data* Get(std::size_t pairs) {
    if (pairs > FPairs) {
      pcre2_match_data* data = pcre2_match_data_create(static_cast<uint32_t>(pairs), nullptr);
      if (!data) throw std::bad_alloc();
      if (FData) pcre2_match_data_free(FData);
      FData = data;
      FPairs = pairs;
    }
    return FData;
  }

private:
  pcre2_match_data* FData = nullptr;
  std::size_t FPairs = 0;
};

pcre2_match_data* ThreadMatchData(std::size_t pairs) {
  thread_local TThreadMatchData data;
  return data.Get(pairs < 16 ? 16 : pairs);
}

std::size_t NextCharOffset(std::string_view s, std::size_t offset) {
  ++offset;
  while (offset < s.size() && (static_cast<unsigned char>(s[offset]) & 0xC0) == 0x80) ++offset;
  return offset;
}

} // namespace

TRegEx::TRegEx(std::string_view pattern, uint32_t options) : FPattern(pattern) {
  uint32_t flags = PCRE2_UTF | PCRE2_MATCH_INVALID_UTF;
  if (options & roIgnoreCase) flags |= PCRE2_CASELESS;
  int error = 0;
  PCRE2_SIZE errorOffset = 0;
  FCode = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(FPattern.c_str()), FPattern.size(), flags, &error, &errorOffset,
                        nullptr);
  if (!FCode)
    throw Exception("Invalid regular expression \"" + FPattern + "\" at offset " + std::to_string(errorOffset) +
                    ": " + ErrorText(error));
  // Without JIT support the interpreter runs the same expression, only slower.
  pcre2_jit_compile(FCode, PCRE2_JIT_COMPLETE);
  uint32_t captures = 0;
  pcre2_pattern_info(FCode, PCRE2_INFO_CAPTURECOUNT, &captures);
  FGroupCount = captures;
}

TRegEx::~TRegEx() {
  if (FCode) pcre2_code_free(FCode);
}

TRegEx::TRegEx(TRegEx&& other) noexcept
    : FPattern(std::move(other.FPattern)), FCode(other.FCode), FGroupCount(other.FGroupCount) {
  other.FCode = nullptr;
  other.FGroupCount = 0;
}

TRegEx& TRegEx::operator=(TRegEx&& other) noexcept {
  if (this != &other) {
    if (FCode) pcre2_code_free(FCode);
    FPattern = std::move(other.FPattern);
    FCode = other.FCode;
    FGroupCount = other.FGroupCount;
    other.FCode = nullptr;
    other.FGroupCount = 0;
  }
  return *this;
}

bool TRegEx::RawMatch(std::string_view subject, std::size_t startOffset, uint32_t matchOptions,
                      TRegExMatch* match) const {
  if (match) {
    match->FSuccess = false;
    match->FSubject = subject;
    match->FOffsets.clear();
  }
  if (!FCode || startOffset > subject.size()) return false;
  pcre2_match_data* data = ThreadMatchData(FGroupCount + 1);
  const int rc = pcre2_match(FCode, Subject(subject), subject.size(), startOffset, matchOptions, data, nullptr);
  if (rc == PCRE2_ERROR_NOMATCH || rc == PCRE2_ERROR_PARTIAL) return false;
  if (rc < 0) throw Exception("Regular expression match failed: " + ErrorText(rc));
  if (match) {
    const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data);
    match->FSuccess = true;
    match->FOffsets.resize(2 * (FGroupCount + 1));
    for (std::size_t i = 0; i < 2 * (FGroupCount + 1); ++i)
      match->FOffsets[i] = ovector[i] == PCRE2_UNSET ? TRegExMatch::npos : static_cast<std::size_t>(ovector[i]);
    // \K can put the start after the end; treat such a match as empty at its end.
    if (match->FOffsets[0] > match->FOffsets[1]) match->FOffsets[0] = match->FOffsets[1];
  }
  return true;
}

bool TRegEx::IsMatch(std::string_view subject, std::size_t startOffset) const {
  return RawMatch(subject, startOffset, 0, nullptr);
}

bool TRegEx::Match(std::string_view subject, TRegExMatch& match, std::size_t startOffset) const {
  return RawMatch(subject, startOffset, 0, &match);
}

TRegExMatch TRegEx::Match(std::string_view subject) const {
  TRegExMatch m;
  RawMatch(subject, 0, 0, &m);
  return m;
}

std::vector<TRegExMatch> TRegEx::Matches(std::string_view subject) const {
  std::vector<TRegExMatch> result;
  std::size_t offset = 0;
  uint32_t options = 0;
  while (offset <= subject.size()) {
    TRegExMatch m;
    if (!RawMatch(subject, offset, options, &m)) {
      if (options == 0) break;
      // An empty match could not be followed by a non-empty one here: step over a character.
      options = 0;
      if (offset >= subject.size()) break;
      offset = NextCharOffset(subject, offset);
      continue;
    }
    const std::size_t start = m.FOffsets[0], end = m.FOffsets[1];
    result.push_back(std::move(m));
    options = start == end ? (PCRE2_NOTEMPTY_ATSTART | PCRE2_ANCHORED) : 0;
    offset = end;
  }
  return result;
}

std::string TRegEx::Replace(std::string_view subject, std::string_view replacement, bool all) const {
  if (!FCode) return std::string(subject);
  uint32_t options = PCRE2_SUBSTITUTE_OVERFLOW_LENGTH | PCRE2_SUBSTITUTE_UNSET_EMPTY;
  if (all) options |= PCRE2_SUBSTITUTE_GLOBAL;
  pcre2_match_data* data = ThreadMatchData(FGroupCount + 1);
  std::string out(subject.size() + replacement.size() + 16, '\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    PCRE2_SIZE length = out.size();
    const int rc = pcre2_substitute(FCode, Subject(subject), subject.size(), 0, options, data, nullptr,
                                    reinterpret_cast<PCRE2_SPTR>(replacement.data() ? replacement.data() : ""),
                                    replacement.size(), reinterpret_cast<PCRE2_UCHAR*>(out.data()), &length);
    if (rc >= 0) {
      out.resize(length);
      return out;
    }
    if (rc != PCRE2_ERROR_NOMEMORY)
      throw Exception("Regular expression replace failed: " + ErrorText(rc));
    out.assign(length, '\0'); // length now holds the size needed, terminator included
  }
  throw Exception("Regular expression replace failed: " + ErrorText(PCRE2_ERROR_NOMEMORY));
}
