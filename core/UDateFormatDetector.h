#pragma once
// Tells which date or time layout a text uses: an ordered table of regular
// expressions, each paired with a format name; the first that matches decides.
// The table and its compiled expressions exist once per process and are shared
// read-only by every detector and parser, on any thread.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "UObject.h"
#include "URegEx.h"

// What a capture group of a format expression holds. Groups are told apart by
// their place in the expression, not by their text: a two-digit fraction and
// a two-digit year are written alike.
enum class TDateToken : uint8_t {
  None, // a group that carries nothing to the date (a time-zone offset, "GMT")
  Year4,
  Year2,
  Century,
  Month,
  MonthWord,
  Day,
  Hour,
  Minute,
  Second,
  Fraction,
  AmPm,
};

struct TDateFormatPattern {
  std::string Name;
  std::string Expression;
  std::vector<TDateToken> GroupTokens; // one per capture group, in group order
};

class TDateFormatDetector : public TObject {
public:
  TDateFormatDetector();

  // The format name of the first expression that matches the prepared value,
  // or "Cannot Detect". The text lives as long as the process.
  const std::string& Detect(std::string_view value) const;

  const std::vector<TDateFormatPattern>& Patterns() const { return *FPatterns; }
  // Row of a format name, ignoring case; -1 when there is none.
  int IndexOf(std::string_view name) const;
  // The compiled expression of a row, and the same expression ignoring case.
  const TRegEx& Expression(std::size_t row) const;
  const TRegEx& CaselessExpression(std::size_t row) const;

  static const std::string& CannotDetect();
  // Blanks and control characters off both ends, then one pair of enclosing
  // double quotes and one of apostrophes removed (doubled ones inside undoubled).
  // Detection upper-cases in between; parsing keeps the case.
  static std::string_view TrimValue(std::string_view value);
  static std::string Unquote(std::string_view text);

protected:
  void FillPatterns();

private:
  const std::vector<TDateFormatPattern>* FPatterns = nullptr;
};
