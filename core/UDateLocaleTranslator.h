#pragma once
// Turns the local words for AM/PM and the local short month names into the
// English ones, so that one table of date expressions serves every locale.
// The system is locale-free: unless a caller hands in other words, the local
// words are the English ones and translating leaves texts as they are.
#include <array>
#include <string>
#include <string_view>

#include "UObject.h"

class TDateLocaleTranslator : public TObject {
public:
  TDateLocaleTranslator();
  // Words of another locale (the GUI may know the user's).
  TDateLocaleTranslator(std::string amWord, std::string pmWord, const std::array<std::string, 12>& shortMonthNames);

  // Searches are case-sensitive.
  bool HasLocalAmPm(std::string_view value) const;
  std::string TranslateAmPm(std::string_view value) const;
  bool HasLocalMonthName(std::string_view value) const;
  std::string TranslateMonthNames(std::string_view value) const;
  // Month words become their numbers ("1" to "12"); the rest of the text stays.
  std::string MonthWordToNumber(std::string_view value) const;

  const std::string& AmWord() const { return FAmWord; }
  const std::string& PmWord() const { return FPmWord; }
  const std::array<std::string, 12>& LocalMonthNames() const { return FLocalMonths; }
  static const std::array<std::string, 12>& EnglishMonthWords();

private:
  std::string FAmWord, FPmWord;
  std::array<std::string, 12> FLocalMonths;
};
