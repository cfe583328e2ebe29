#pragma once
// TDateTime counts days since 1899-12-30; the fraction is the time of day.
// This is the spreadsheet serial date, so values pass to workbooks unchanged.
#include <cstdint>
#include <string>
#include <string_view>

#include "UFormatSettings.h"

using TDateTime = double;

constexpr double MSecsPerDay = 86400000.0;

bool IsLeapYear(int year);
int DaysInMonth(int year, int month);

bool TryEncodeDate(int year, int month, int day, TDateTime& result);
bool TryEncodeTime(int hour, int minute, int second, int msec, TDateTime& result);
// Raise EConvertError "Invalid argument to date encode" / "Invalid argument to time encode".
TDateTime EncodeDate(int year, int month, int day);
TDateTime EncodeTime(int hour, int minute, int second, int msec);
TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int msec);

struct TDateTimeParts {
  int Year = 1899, Month = 12, Day = 30;
  int Hour = 0, Minute = 0, Second = 0, MSec = 0;
  int DayOfWeek = 7; // 1 = Sunday .. 7 = Saturday
};
// Milliseconds are rounded to the nearest; a time that rounds to midnight
// carries into the next day.
TDateTimeParts DecodeDateTime(TDateTime value);

// Local time of the system clock.
TDateTime Now();

// Formats with the pattern letters yyyy, yy, m, mm, mmm, mmmm, d, dd, ddd, dddd,
// h, hh, n, nn, s, ss, z, zzz, am/pm; "m" right after an hour means minutes.
// ":" and "/" stand for the settings' time and date separators; text in
// single or double quotes is copied as it stands.
std::string FormatDateTime(std::string_view pattern, TDateTime value,
                           const TFormatSettings& fs = TFormatSettings::Default());

// "yyyy-mm-dd", "hh:nn:ss" and "yyyy-mm-dd hh:nn:ss" in the settings' separators.
std::string DateToStr(TDateTime value, const TFormatSettings& fs = TFormatSettings::Default());
std::string TimeToStr(TDateTime value, const TFormatSettings& fs = TFormatSettings::Default());
std::string DateTimeToStr(TDateTime value, const TFormatSettings& fs = TFormatSettings::Default());
