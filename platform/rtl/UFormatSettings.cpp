/*
 * Turns doubles and integers into text and back with the charconv functions, which pay no heed to
 * the process locale. The Try functions do the parsing and report failure by their result, the
 * StrTo functions wrap them and raise EConvertError, and StrToIntDef answers a default instead.
 * Spaces and tabs around a number are dropped first, and what is left must be a number to its last
 * character.
 */
#include "UFormatSettings.h"

#include <charconv>
#include <climits>
#include <cmath>

#include "UException.h"

const TFormatSettings& TFormatSettings::Default() {
  static const TFormatSettings settings;
  return settings;
}

namespace {
std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}
} // namespace

std::string FloatToStr(double value, const TFormatSettings& fs) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value > 0 ? "INF" : "-INF";
  char buf[64];
  const double mag = std::fabs(value);
  std::to_chars_result r;
  // Zero has to be excluded here, as its magnitude lies below 1e-4 too: 0 gives "0", while 0.00005
  // gives "5E-05" and 1e15 gives "1E+15". The bounds also keep the fixed notation short enough for
  // buf.
  if (mag != 0 && (mag >= 1e15 || mag < 1e-4))
    r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  else
    r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
  std::string out(buf, r.ptr);
  for (char& c : out) {
    if (c == '.') c = fs.DecimalSeparator;
    else if (c == 'e') c = 'E';
  }
  return out;
}

bool TryStrToFloat(std::string_view text, double& value, const TFormatSettings& fs) {
  text = TrimBlanks(text);
  if (text.empty()) return false;
  char buf[128];
  std::string heap;
  char* dst = buf;
  if (text.size() >= sizeof buf) {
    heap.resize(text.size());
    dst = heap.data();
  }
  std::size_t n = 0;
  std::size_t start = 0;
  if (text[0] == '+') start = 1; // from_chars does not take a plus sign
  for (std::size_t i = start; i < text.size(); ++i) {
    char c = text[i];
    // With a comma as separator "1,5" reaches from_chars as "1.5".
    if (c == fs.DecimalSeparator) c = '.';
    else if (c == '.') return false; // a point is not the decimal separator here
    dst[n++] = c;
  }
  if (n == 0) return false;
  double v = 0;
  auto r = std::from_chars(dst, dst + n, v, std::chars_format::general);
  // Stopping early is a failure too: with the default settings "1,234" ends at the comma, as
  // thousand separators are not taken. The caller's value stays untouched.
  if (r.ec != std::errc() || r.ptr != dst + n) return false;
  value = v;
  return true;
}

double StrToFloat(std::string_view text, const TFormatSettings& fs) {
  double v;
  if (!TryStrToFloat(text, v, fs)) throw EConvertError("'" + std::string(text) + "' is not a valid floating point value");
  return v;
}

std::string IntToStr(int64_t value) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, value);
  return std::string(buf, r.ptr);
}

bool TryStrToInt(std::string_view text, int64_t& value) {
  text = TrimBlanks(text);
  if (!text.empty() && text[0] == '+') text.remove_prefix(1);
  if (text.empty()) return false;
  int64_t v = 0;
  auto r = std::from_chars(text.data(), text.data() + text.size(), v);
  if (r.ec != std::errc() || r.ptr != text.data() + text.size()) return false;
  value = v;
  return true;
}

bool TryStrToInt(std::string_view text, int& value) {
  int64_t v;
  // Parsed as 64 bits first, so 2147483648 is read correctly and then refused instead of wrapping
  // round.
  if (!TryStrToInt(text, v) || v < INT_MIN || v > INT_MAX) return false;
  value = static_cast<int>(v);
  return true;
}

int64_t StrToInt64(std::string_view text) {
  int64_t v;
  if (!TryStrToInt(text, v)) throw EConvertError("'" + std::string(text) + "' is not a valid integer value");
  return v;
}

int StrToInt(std::string_view text) {
  int v;
  if (!TryStrToInt(text, v)) throw EConvertError("'" + std::string(text) + "' is not a valid integer value");
  return v;
}

int StrToIntDef(std::string_view text, int def) {
  int v;
  return TryStrToInt(text, v) ? v : def;
}
