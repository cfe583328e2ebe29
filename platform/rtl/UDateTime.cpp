/*
 * Converts between calendar dates with times and serial day numbers, where day 0 is 1899-12-30 and
 * the fraction is the time of day, and writes such numbers as text by a pattern. Encoding checks
 * its ranges, then counts days from 1970 and shifts them by kEpochOffset; decoding undoes the
 * shift and splits the fraction into hours to milliseconds. Formatting decodes the value once,
 * then walks the pattern from left to right, remembering whether an hour came last, since that
 * decides what "m" means. The fixed DateToStr, TimeToStr and DateTimeToStr layouts go through the
 * same walk.
 */
#include "UDateTime.h"

#include <cmath>
#include <ctime>

#include "UException.h"
#include "UUnicode.h"

namespace {
// Days from 1970-01-01 of a proleptic Gregorian date (after H. Hinnant).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  // Years are counted from March, so January and February belong to the year before and a leap day
  // falls at the year's end.
  y -= m <= 2;
  // Division truncates toward zero, so negative years are moved down first: year -1 gives era -1
  // and year 399 within it, never a negative remainder.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // With March as month 0, (153 * month + 2) / 5 is the number of days before the month: 31 for
  // April, 61 for May.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 400 Gregorian years have 146097 days; 719468 is the distance from 0000-03-01 to 1970-01-01.
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// Inverse of DaysFromCivil, through the same March-based years and 400-year eras.
void CivilFromDays(int64_t z, int& y, int& m, int& d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // Leap days are taken out before dividing by 365. Day 1460, the 29 February ending the first
  // four years, becomes 1459 / 365 = 3; uncorrected it would land in year 4.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t yy = static_cast<int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(yy + (m <= 2));
}

constexpr int64_t kEpochOffset = 25569; // 1970-01-01 as a serial day

const char* const kShortMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                    "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char* const kLongMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                                   "July",    "August",   "September", "October", "November", "December"};
const char* const kShortDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const kLongDays[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

// The width is a minimum and leaves out the sign: -5 at width 2 gives "-05". Digits are gathered
// last first, so zeros appended to the buffer come out in front.
void AppendNum(std::string& out, int value, int width) {
  char buf[16];
  int n = 0;
  unsigned v = static_cast<unsigned>(value < 0 ? -value : value);
  do {
    buf[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v);
  while (n < width) buf[n++] = '0';
  if (value < 0) out.push_back('-');
  while (n) out.push_back(buf[--n]);
}
} // namespace

bool IsLeapYear(int year) { return (year % 4 == 0) && (year % 100 != 0 || year % 400 == 0); }

int DaysInMonth(int year, int month) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  return month == 2 && IsLeapYear(year) ? 29 : days[month - 1];
}

bool TryEncodeDate(int year, int month, int day, TDateTime& result) {
  // The month is tested before DaysInMonth is asked, and the result is left untouched on failure.
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month))
    return false;
  result = static_cast<double>(DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) +
                               kEpochOffset);
  return true;
}

bool TryEncodeTime(int hour, int minute, int second, int msec, TDateTime& result) {
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || msec < 0 || msec > 999)
    return false;
  result = (((hour * 60.0 + minute) * 60.0 + second) * 1000.0 + msec) / MSecsPerDay;
  return true;
}

TDateTime EncodeDate(int year, int month, int day) {
  TDateTime r;
  if (!TryEncodeDate(year, month, day, r)) throw EConvertError("Invalid argument to date encode");
  return r;
}

TDateTime EncodeTime(int hour, int minute, int second, int msec) {
  TDateTime r;
  if (!TryEncodeTime(hour, minute, second, msec, r)) throw EConvertError("Invalid argument to time encode");
  return r;
}

// The two parts are checked separately, so either may raise EConvertError. 1899-12-29 06:00 is day
// -1 with 0.25, stored as -1.25 and not -0.75.
TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int msec) {
  const TDateTime d = EncodeDate(year, month, day);
  const TDateTime t = EncodeTime(hour, minute, second, msec);
  return d >= 0 ? d + t : d - t; // before the epoch the time part counts away from zero
}

TDateTimeParts DecodeDateTime(TDateTime value) {
  TDateTimeParts p;
  // llround has no defined result for NaN or infinity, so these get the default parts.
  if (!std::isfinite(value)) return p;
  int64_t day;
  int64_t ms;
  if (value >= 0) {
    // Rounding the whole value before splitting lets a time within half a millisecond of midnight
    // carry into the next day instead of showing hour 24.
    const auto total = static_cast<int64_t>(std::llround(value * MSecsPerDay));
    day = total / 86400000;
    ms = total % 86400000;
  } else {
    day = static_cast<int64_t>(std::trunc(value));
    ms = std::llround(std::fabs(value - static_cast<double>(day)) * MSecsPerDay);
    // Here the day is already fixed, so a fraction that rounds up to a full day is held at
    // 23:59:59.999.
    if (ms >= 86400000) ms = 86399999;
  }
  CivilFromDays(day - kEpochOffset, p.Year, p.Month, p.Day);
  p.Hour = static_cast<int>(ms / 3600000);
  p.Minute = static_cast<int>(ms / 60000 % 60);
  p.Second = static_cast<int>(ms / 1000 % 60);
  p.MSec = static_cast<int>(ms % 1000);
  // 1899-12-30 was a Saturday.
  int64_t dow = (day % 7 + 7) % 7; // 0 = Saturday
  // Sunday is 1 and Saturday 7, matching the day name tables once 1 is subtracted. Serial day
  // 25569 leaves remainder 5, a Thursday.
  p.DayOfWeek = static_cast<int>(dow == 0 ? 7 : dow);
  return p;
}

TDateTime Now() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  tm local{};
  localtime_r(&ts.tv_sec, &local);
  // The system may report second 60 for a leap second, which EncodeTime would refuse with an
  // exception.
  return EncodeDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                        local.tm_sec > 59 ? 59 : local.tm_sec, static_cast<int>(ts.tv_nsec / 1000000));
}

namespace {
// An am/pm marker anywhere in the format switches hours to the 12-hour clock.
bool HasAmPm(std::string_view f) {
  return f.find("am/pm") != std::string_view::npos || f.find("AM/PM") != std::string_view::npos;
}

// How many letters of the field (either case) start at f[i].
std::size_t FieldLength(std::string_view f, std::size_t i, char field) {
  std::size_t n = 0;
  while (i + n < f.size() && UUnicode::AsciiLowerChar(f[i + n]) == field) ++n;
  return n;
}

bool IsField(char lc) { return std::string_view("ymdhnsz").find(lc) != std::string_view::npos; }

// One field of n letters; "m" right after an hour is the minute.
void AppendField(std::string& out, char field, std::size_t n, const TDateTimeParts& p, bool twelve, bool afterHour) {
  switch (field) {
  case 'y':
    if (n <= 2) AppendNum(out, p.Year % 100, 2);
    else AppendNum(out, p.Year, 4);
    break;
  case 'm':
    // Three or more letters name a month even after an hour.
    if (afterHour && n <= 2) AppendNum(out, p.Minute, n == 2 ? 2 : 1);
    else if (n <= 2) AppendNum(out, p.Month, static_cast<int>(n));
    else if (n == 3) out += kShortMonths[p.Month - 1];
    else out += kLongMonths[p.Month - 1];
    break;
  case 'd':
    if (n <= 2) AppendNum(out, p.Day, static_cast<int>(n));
    else if (n == 3) out += kShortDays[p.DayOfWeek - 1];
    else out += kLongDays[p.DayOfWeek - 1];
    break;
  case 'h': {
    int h = p.Hour;
    if (twelve) {
      // Hours 0 and 12 both show as 12, and 13 as 1.
      h %= 12;
      if (h == 0) h = 12;
    }
    AppendNum(out, h, n >= 2 ? 2 : 1);
    break;
  }
  case 'n': AppendNum(out, p.Minute, n >= 2 ? 2 : 1); break;
  case 's': AppendNum(out, p.Second, n >= 2 ? 2 : 1); break;
  case 'z': AppendNum(out, p.MSec, n >= 3 ? 3 : 1); break;
  }
}
} // namespace

std::string FormatDateTime(std::string_view f, TDateTime value, const TFormatSettings& fs) {
  const TDateTimeParts p = DecodeDateTime(value);
  const bool twelve = HasAmPm(f);
  std::string out;
  out.reserve(f.size() + 8);
  bool lastWasHour = false;
  std::size_t i = 0;
  while (i < f.size()) {
    const char c = f[i];
    const char lc = UUnicode::AsciiLowerChar(c);
    if (c == '"' || c == '\'') {
      // An unclosed quote takes the rest of the pattern as literal text.
      std::size_t j = f.find(c, i + 1);
      if (j == std::string_view::npos) j = f.size();
      out.append(f.substr(i + 1, j - i - 1));
      i = j + 1;
    } else if (lc == 'a' && (f.substr(i, 5) == "am/pm" || f.substr(i, 5) == "AM/PM")) {
      const bool upper = c == 'A';
      out += p.Hour < 12 ? (upper ? "AM" : "am") : (upper ? "PM" : "pm");
      i += 5;
    } else if (IsField(lc)) {
      const std::size_t n = FieldLength(f, i, lc);
      AppendField(out, lc, n, p, twelve, lastWasHour);
      // In "hh:mm dd/mm" the first "mm" is the minute, because ':' keeps the flag; the "mm" field
      // then clears it, so the second is the month.
      lastWasHour = lc == 'h';
      i += n;
    } else {
      // ':' and '/' stand for the separators of the settings, so even the fixed layouts below
      // follow them.
      if (c == ':') out.push_back(fs.TimeSeparator);
      else if (c == '/') out.push_back(fs.DateSeparator);
      else out.push_back(c);
      ++i;
      // separators between an hour and "mm" keep the minute reading
      if (!(c == ':' || c == ' ')) lastWasHour = false;
    }
  }
  return out;
}

std::string DateToStr(TDateTime value, const TFormatSettings& fs) {
  return FormatDateTime("yyyy/mm/dd", value, fs);
}
std::string TimeToStr(TDateTime value, const TFormatSettings& fs) { return FormatDateTime("hh:nn:ss", value, fs); }
std::string DateTimeToStr(TDateTime value, const TFormatSettings& fs) {
  return FormatDateTime("yyyy/mm/dd hh:nn:ss", value, fs);
}
