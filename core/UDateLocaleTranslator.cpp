/*
 * Rewrites local AM/PM words and short month names inside a date text as fixed English words, and
 * can go on to turn month words into numbers. The words are set by the constructor and stay
 * unchanged afterwards. The Has methods test by plain substring search and the Translate methods
 * return a new text, so a caller can ask first and skip the rewrite.
 */
#include "UDateLocaleTranslator.h"

#include "UFormatSettings.h"
#include "UUnicode.h"

namespace {

bool Contains(std::string_view text, std::string_view word) {
  return !word.empty() && text.find(word) != std::string_view::npos;
}

// Replaces one occurrence at most. An empty word must return early, because find would match it at
// position 0 and put the replacement in front of the text.
void ReplaceFirst(std::string& text, std::string_view word, std::string_view by) {
  if (word.empty()) return;
  const std::size_t p = text.find(word);
  if (p != std::string::npos) text.replace(p, word.size(), by);
}

} // namespace

TDateLocaleTranslator::TDateLocaleTranslator()
    : TDateLocaleTranslator("AM", "PM",
                            {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"}) {}

TDateLocaleTranslator::TDateLocaleTranslator(std::string amWord, std::string pmWord,
                                             const std::array<std::string, 12>& shortMonthNames)
    : FAmWord(std::move(amWord)), FPmWord(std::move(pmWord)), FLocalMonths(shortMonthNames) {}

const std::array<std::string, 12>& TDateLocaleTranslator::EnglishMonthWords() {
  static const std::array<std::string, 12> words = {"jan", "feb", "mar", "apr", "may", "jun",
                                                    "jul", "aug", "sep", "oct", "nov", "dec"};
  return words;
}

bool TDateLocaleTranslator::HasLocalAmPm(std::string_view value) const {
  return Contains(value, FAmWord) || Contains(value, FPmWord);
}

std::string TDateLocaleTranslator::TranslateAmPm(std::string_view value) const {
  std::string text(value);
  ReplaceFirst(text, FAmWord, "AM");
  ReplaceFirst(text, FPmWord, "PM");
  return text;
}

bool TDateLocaleTranslator::HasLocalMonthName(std::string_view value) const {
  for (const std::string& name : FLocalMonths)
    if (Contains(value, name)) return true;
  return false;
}

std::string TDateLocaleTranslator::TranslateMonthNames(std::string_view value) const {
  std::string text(value);
  for (std::size_t m = 0; m < 12; ++m) ReplaceFirst(text, FLocalMonths[m], EnglishMonthWords()[m]);
  return text;
}

// With the default names, "05-Mar-2024 PM" becomes "05-mar-2024 PM", then "05-mar-2024 pm" and at
// last "05-3-2024 pm": the number has no leading zero and the whole result is lower case.
std::string TDateLocaleTranslator::MonthWordToNumber(std::string_view value) const {
  // Lower-cased once: the digits put in do not change under case folding.
  std::string text = UUnicode::LowerCase(TranslateMonthNames(value));
  for (std::size_t m = 0; m < 12; ++m)
    ReplaceFirst(text, EnglishMonthWords()[m], IntToStr(static_cast<int64_t>(m + 1)));
  return text;
}
