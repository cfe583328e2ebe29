#include "XLSFormulaShift.h"

#include "WbUtils.h"

// Named as well: the unity build puts other files' helpers of the same names
// beside these.
namespace {
namespace A1 {
bool IsAlpha(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
// Characters that may continue a name or a reference.
bool IsWordChar(char c) {
  return IsAlpha(c) || IsDigit(c) || c == '_' || c == '.' || c == '$' || c == '\\' || c == '?' ||
         static_cast<unsigned char>(c) >= 0x80;
}

// One end of a reference: column and/or row, each possibly absolute.
struct TRefEnd {
  int Col = -1, Row = -1;
  bool ColAbs = false, RowAbs = false;
};

// Parses a whole word as "$A$1", "$A" (hasRow false) or "$1" (hasCol false).
bool ParseEnd(std::string_view w, TRefEnd& e, bool wantCol, bool wantRow) {
  size_t i = 0;
  if (wantCol) {
    if (i < w.size() && w[i] == '$') e.ColAbs = true, ++i;
    int col = 0, n = 0;
    while (i < w.size() && IsAlpha(w[i]) && n < 4) col = col * 26 + ((w[i] | 0x20) - 'a' + 1), ++i, ++n;
    if (n == 0 || n > 3 || col - 1 > XLS_MAXCOL) return false;
    e.Col = col - 1;
  }
  if (wantRow) {
    if (i < w.size() && w[i] == '$') e.RowAbs = true, ++i;
    long row = 0;
    int n = 0;
    while (i < w.size() && IsDigit(w[i]) && n < 8) row = row * 10 + (w[i] - '0'), ++i, ++n;
    if (n == 0 || row < 1 || row - 1 > XLS_MAXROW) return false;
    e.Row = static_cast<int>(row - 1);
  }
  return i == w.size();
}

bool Move(TRefEnd& e, int dc, int dr) {
  if (e.Col >= 0 && !e.ColAbs) {
    e.Col += dc;
    if (e.Col < 0 || e.Col > XLS_MAXCOL) return false;
  }
  if (e.Row >= 0 && !e.RowAbs) {
    e.Row += dr;
    if (e.Row < 0 || e.Row > XLS_MAXROW) return false;
  }
  return true;
}

void Append(const TRefEnd& e, std::string& out) {
  if (e.Col >= 0) {
    if (e.ColAbs) out += '$';
    out += WbUtils::ColToStr(e.Col);
  }
  if (e.Row >= 0) {
    if (e.RowAbs) out += '$';
    out += std::to_string(e.Row + 1);
  }
}

// The word (or number) starting at i: its end.
size_t WordEnd(std::string_view s, size_t i) {
  while (i < s.size() && IsWordChar(s[i])) ++i;
  return i;
}

// A string literal or a quoted sheet name from its opening quote at i, copied
// whole (a doubled quote stays inside); the position after it.
size_t CopyQuoted(std::string_view s, size_t i, std::string& out) {
  const char quote = s[i];
  size_t j = i + 1;
  while (j < s.size()) {
    if (s[j] == quote) {
      if (j + 1 < s.size() && s[j + 1] == quote) {
        j += 2;
        continue;
      }
      ++j;
      break;
    }
    ++j;
  }
  out.append(s.substr(i, j - i));
  return j;
}

// A number starting at i, or the row range (1:3, $1:$3) it begins, moved;
// the position after it.
size_t ShiftNumber(std::string_view s, size_t i, int dc, int dr, std::string& out) {
  const char c = s[i];
  size_t j = i;
  while (j < s.size() && IsDigit(s[j])) ++j;
  if (j < s.size() && s[j] == ':' && c != '.') {
    size_t k = j + 1;
    if (k < s.size() && s[k] == '$') ++k;
    size_t m = k;
    while (m < s.size() && IsDigit(s[m])) ++m;
    if (m > k && (m >= s.size() || !IsWordChar(s[m]))) {
      TRefEnd a, b;
      if (ParseEnd(s.substr(i, j - i), a, false, true) && ParseEnd(s.substr(j + 1, m - j - 1), b, false, true)) {
        if (Move(a, dc, dr) && Move(b, dc, dr)) {
          Append(a, out), out += ':', Append(b, out);
        } else {
          out += "#REF!";
        }
        return m;
      }
    }
  }
  // Digits, a fraction and an exponent.
  while (j < s.size() && (IsDigit(s[j]) || s[j] == '.')) ++j;
  if (j < s.size() && (s[j] == 'E' || s[j] == 'e')) {
    size_t k = j + 1;
    if (k < s.size() && (s[k] == '+' || s[k] == '-')) ++k;
    if (k < s.size() && IsDigit(s[k])) {
      j = k;
      while (j < s.size() && IsDigit(s[j])) ++j;
    }
  }
  out.append(s.substr(i, j - i));
  return j;
}

// The word starting at i: a reference or an area (moved), a column range
// (moved), or a name, a function or a sheet (copied); the position after it.
size_t ShiftWord(std::string_view s, size_t i, int dc, int dr, std::string& out) {
  const size_t j = WordEnd(s, i);
  const std::string_view word = s.substr(i, j - i);
  size_t after = j;
  while (after < s.size() && s[after] == ' ') ++after;
  const bool call = after < s.size() && s[after] == '(';
  const bool sheet = j < s.size() && s[j] == '!';
  TRefEnd a;
  if (!call && !sheet && ParseEnd(word, a, true, true)) {
    // A cell, or the first end of an area A1:B2.
    if (j < s.size() && s[j] == ':') {
      size_t k = j + 1;
      const size_t m = WordEnd(s, k);
      TRefEnd b;
      if (m > k && ParseEnd(s.substr(k, m - k), b, true, true)) {
        if (Move(a, dc, dr) && Move(b, dc, dr)) Append(a, out), out += ':', Append(b, out);
        else out += "#REF!";
        return m;
      }
    }
    if (Move(a, dc, dr)) Append(a, out);
    else out += "#REF!";
    return j;
  }
  if (!call && !sheet && j < s.size() && s[j] == ':' && ParseEnd(word, a, true, false)) {
    // A column range A:C.
    const size_t k = j + 1;
    const size_t m = WordEnd(s, k);
    TRefEnd b;
    if (m > k && ParseEnd(s.substr(k, m - k), b, true, false)) {
      if (Move(a, dc, dr) && Move(b, dc, dr)) Append(a, out), out += ':', Append(b, out);
      else out += "#REF!";
      return m;
    }
  }
  out.append(word);
  return j;
}

void Shift(std::string_view s, int dc, int dr, std::string& out) {
  out.clear();
  out.reserve(s.size() + 8);
  size_t i = 0;
  int bracket = 0;
  while (i < s.size()) {
    const char c = s[i];
    if (bracket > 0) {
      // Structured references and external book numbers are copied whole.
      if (c == '[') ++bracket;
      else if (c == ']') --bracket;
      out += c;
      ++i;
    } else if (c == '"' || c == '\'') {
      i = CopyQuoted(s, i, out);
    } else if (c == '[') {
      ++bracket;
      out += c;
      ++i;
    } else if (IsDigit(c) || (c == '.' && i + 1 < s.size() && IsDigit(s[i + 1]))) {
      i = ShiftNumber(s, i, dc, dr, out);
    } else if (!IsWordChar(c)) {
      out += c;
      ++i;
    } else {
      i = ShiftWord(s, i, dc, dr, out);
    }
  }
}
} // namespace A1
} // namespace

void ShiftA1Formula(std::string_view s, int dc, int dr, std::string& out) { A1::Shift(s, dc, dr, out); }
