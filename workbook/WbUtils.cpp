#include "WbUtils.h"

#include <cmath>
#include <cstring>

#include "UException.h"

namespace {
constexpr uint32_t Win(uint32_t rrggbb) {
  return ((rrggbb & 0xFF) << 16) | (rrggbb & 0xFF00) | ((rrggbb >> 16) & 0xFF);
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsUpper(char c) { return c >= 'A' && c <= 'Z'; }

// Digits to a row number; false past the sheet (so a long run never wraps).
bool DigitsToRow(std::string_view digits, int& row) {
  if (digits.empty()) return false;
  int64_t v = 0;
  for (char c : digits) {
    if (!IsDigit(c)) return false;
    v = v * 10 + (c - '0');
    if (v > XLS_MAXROW + 1) return false;
  }
  row = static_cast<int>(v) - 1;
  return row >= 0;
}

// Letters to a column; at most three letters, false past XFD.
bool LettersToCol(std::string_view letters, int& col) {
  if (letters.empty() || letters.size() > 3) return false;
  int v = 0;
  for (char c : letters) {
    if (!IsUpper(c)) return false;
    v = v * 26 + (c - 'A' + 1);
  }
  col = v - 1;
  return col <= XLS_MAXCOL;
}

struct TRefParts {
  std::string_view Letters;
  std::string_view Digits;
  bool ColAbs = false;
  bool RowAbs = false;
};

// Splits "[$]LETTERS[$]DIGITS"; false when anything else stands in the text.
bool SplitRef(std::string_view text, TRefParts& parts) {
  if (text.empty()) return false;
  size_t end = text.size();
  size_t p = end;
  while (p > 0 && IsDigit(text[p - 1])) --p;
  parts.Digits = text.substr(p, end - p);
  size_t colEnd = p;
  if (colEnd > 0 && text[colEnd - 1] == '$') {
    parts.RowAbs = true;
    --colEnd;
  }
  size_t colStart = 0;
  if (colStart < colEnd && text[0] == '$') {
    parts.ColAbs = true;
    colStart = 1;
  }
  parts.Letters = text.substr(colStart, colEnd - colStart);
  if (parts.Letters.empty()) return false;
  for (char c : parts.Letters)
    if (!IsUpper(c)) return false;
  return true;
}

std::string_view DropSheetPrefix(std::string_view text) {
  const size_t bang = text.find('!');
  if (bang != std::string_view::npos && bang >= 1) return text.substr(bang + 1);
  return text;
}
} // namespace

namespace WbUtils {

const char* const CellErrorTexts[9] = {"_ERROR_ERROR_", "#NULL!", "#DIV/0!", "#VALUE!", "#REF!",
                                       "#NAME?",        "#NUM!",  "#N/A",    "#GETTING_DATA"};
std::string BoolTrueText = "TRUE";
std::string BoolFalseText = "FALSE";

const uint32_t DefaultPalette[66] = {
    Win(0x000000), Win(0xFFFFFF), Win(0xFF0000), Win(0x00FF00), Win(0x0000FF), Win(0xFFFF00), Win(0xFF00FF),
    Win(0x00FFFF), Win(0x000000), Win(0xFFFFFF), Win(0xFF0000), Win(0x00FF00), Win(0x0000FF), Win(0xFFFF00),
    Win(0xFF00FF), Win(0x00FFFF), Win(0x800000), Win(0x008000), Win(0x000080), Win(0x808000), Win(0x800080),
    Win(0x008080), Win(0xC0C0C0), Win(0x808080), Win(0x9999FF), Win(0x993366), Win(0xFFFFCC), Win(0xCCFFFF),
    Win(0x660066), Win(0xFF8080), Win(0x0066CC), Win(0xCCCCFF), Win(0x000080), Win(0xFF00FF), Win(0xFFFF00),
    Win(0x00FFFF), Win(0x800080), Win(0x800000), Win(0x008080), Win(0x0000FF), Win(0x00CCFF), Win(0xCCFFFF),
    Win(0xCCFFCC), Win(0xFFFF99), Win(0x99CCFF), Win(0xFF99CC), Win(0xCC99FF), Win(0xFFCC99), Win(0x3366FF),
    Win(0x33CCCC), Win(0x99CC00), Win(0xFFCC00), Win(0xFF9900), Win(0xFF6600), Win(0x666699), Win(0x969696),
    Win(0x003366), Win(0x339966), Win(0x003300), Win(0x333300), Win(0x993300), Win(0x993366), Win(0x333399),
    Win(0x333333), 0x0F000000u, 0x0F000000u};

const uint32_t ThemeColors[12] = {Win(0xFFFFFF), Win(0x000000), Win(0xEEECE1), Win(0x1F497D),
                                  Win(0x4F81BD), Win(0xC0504D), Win(0x9BBB59), Win(0x8064A2),
                                  Win(0x4BACC6), Win(0xF79646), Win(0x0000FF), Win(0x800080)};

const TWbPalette& NewWorkbookPalette() {
  static const TWbPalette palette;
  return palette;
}

TWbCellError ErrorTextToCellError(std::string_view text) {
  for (int i = 0; i < 9; ++i)
    if (text == CellErrorTexts[i]) return static_cast<TWbCellError>(i);
  return errUnknown;
}

std::string CellErrorToErrorText(int error) {
  const int low = error & 0x7F;
  if (low >= 0 && low <= 8) return CellErrorTexts[low];
  return CellErrorTexts[0];
}


void SetCellAreaCell(int col, int row, TXLSCellArea& area) { area.AssignCell(col, row); }
void SetCellArea(int col1, int row1, int col2, int row2, TXLSCellArea& area) { area.Assign(col1, row1, col2, row2); }

void RefStrToCellArea(const std::string* text, TXLSCellArea& area) {
  if (!text) {
    area.Clear();
    return;
  }
  RefStrToCellArea(std::string_view(*text), area);
}

void RefStrToCellArea(std::string_view text, TXLSCellArea& area) {
  int c1 = -1, r1 = -1, c2 = -1, r2 = -1;
  bool ok;
  if (text.find(':') != std::string_view::npos) {
    ok = AreaStrToColRow(text, c1, r1, c2, r2);
  } else {
    ok = RefStrToColRow(text, c1, r1);
    c2 = c1;
    r2 = r1;
  }
  if (ok) area.Assign(c1, r1, c2, r2);
  else area.Clear();
}

bool RefStrToColRow(std::string_view text, int& col, int& row) {
  TRefParts parts;
  if (!SplitRef(text, parts)) return false;
  if (!LettersToCol(parts.Letters, col)) return false;
  if (!DigitsToRow(parts.Digits, row)) return false;
  return IsValidCell(col, row);
}

bool RefStrToColRowAbs(std::string_view text, int& col, int& row, bool& colAbs, bool& rowAbs) {
  colAbs = rowAbs = false;
  TRefParts parts;
  const bool shaped = SplitRef(text, parts);
  colAbs = parts.ColAbs;
  rowAbs = parts.RowAbs;
  if (parts.Digits.empty()) throw EConvertError("'' is not a valid integer value");
  if (!shaped) return false;
  if (!LettersToCol(parts.Letters, col)) return false;
  if (!DigitsToRow(parts.Digits, row)) return false;
  return IsValidCell(col, row);
}

bool ColStrToCol(std::string_view text, int& col) {
  if (!text.empty() && text[0] == '$') text.remove_prefix(1);
  return LettersToCol(text, col);
}

bool RowStrToRow(std::string_view text, int& row) {
  if (!text.empty() && text[0] == '$') text.remove_prefix(1);
  return DigitsToRow(text, row) && row <= XLS_MAXROW;
}

bool AreaStrToColRow(std::string_view text, int& col1, int& row1, int& col2, int& row2) {
  text = DropSheetPrefix(text);
  const size_t colon = text.find(':');
  if (colon == std::string_view::npos) {
    const bool ok = RefStrToColRow(text, col1, row1);
    col2 = col1;
    row2 = row1;
    return ok;
  }
  const std::string_view first = text.substr(0, colon);
  const std::string_view second = text.substr(colon + 1);
  if (RefStrToColRow(first, col1, row1) && RefStrToColRow(second, col2, row2)) return true;
  if (ColStrToCol(first, col1)) {
    row1 = 0;
    row2 = XLS_MAXROW;
    return ColStrToCol(second, col2) && col2 >= col1;
  }
  if (RowStrToRow(first, row1)) {
    col1 = 0;
    col2 = XLS_MAXCOL;
    return RowStrToRow(second, row2) && row2 >= row1;
  }
  return false;
}

bool AreaStrToColRowAbs(std::string_view text, int& col1, int& row1, int& col2, int& row2, bool& col1Abs,
                        bool& row1Abs, bool& col2Abs, bool& row2Abs) {
  const size_t colon = text.find(':');
  if (colon == std::string_view::npos) return false;
  const bool a = RefStrToColRowAbs(text.substr(0, colon), col1, row1, col1Abs, row1Abs);
  const bool b = RefStrToColRowAbs(text.substr(colon + 1), col2, row2, col2Abs, row2Abs);
  return a && b;
}

bool IsValidCell(int col, int row) { return col >= 0 && col <= XLS_MAXCOL && row >= 0 && row <= XLS_MAXROW; }

bool IsValidArea(int col1, int row1, int col2, int row2) { return IsValidCell(col1, row1) && IsValidCell(col2, row2); }

std::string ColToStr(int c) {
  std::string s;
  if (c < 0) return s;
  if (c < 26) {
    s.push_back(static_cast<char>('A' + c));
  } else if (c < 702) {
    s.push_back(static_cast<char>(64 + c / 26));
    s.push_back(static_cast<char>(65 + c % 26));
  } else {
    const int a = (c - 702) / 676;
    const int r = c - (a * 676 + 702);
    s.push_back(static_cast<char>('A' + a));
    s.push_back(static_cast<char>('A' + r / 26));
    s.push_back(static_cast<char>('A' + r % 26));
  }
  return s;
}

std::string ColRowToRefStr(int col, int row) { return ColToStr(col) + std::to_string(row + 1); }

std::string ColRowToRefStrAbs(int col, int row, bool colAbs, bool rowAbs) {
  std::string s;
  if (colAbs) s.push_back('$');
  s += ColToStr(col);
  if (rowAbs) s.push_back('$');
  s += std::to_string(row + 1);
  return s;
}

std::string AreaToRefStr(int col1, int row1, int col2, int row2) {
  return ColRowToRefStr(col1, row1) + ":" + ColRowToRefStr(col2, row2);
}

std::string AreaToRefStrAbs(int col1, int row1, int col2, int row2, bool col1Abs, bool row1Abs, bool col2Abs,
                            bool row2Abs) {
  return ColRowToRefStrAbs(col1, row1, col1Abs, row1Abs) + ":" + ColRowToRefStrAbs(col2, row2, col2Abs, row2Abs);
}

std::string PackedAreaToRefStr(uint32_t col1, uint32_t row1, uint32_t col2, uint32_t row2) {
  return AreaToRefStrAbs(static_cast<int>(col1 & 0x7FFF), static_cast<int>(row1 & 0x7FFFFFFF),
                         static_cast<int>(col2 & 0x7FFF), static_cast<int>(row2 & 0x7FFFFFFF), col1 & 0x8000,
                         row1 & 0x80000000u, col2 & 0x8000, row2 & 0x80000000u);
}

uint8_t MaxOf3Bytes(uint8_t a, uint8_t b, uint8_t c) {
  uint8_t m = a > b ? a : b;
  return m > c ? m : c;
}

uint8_t MinOf3Bytes(uint8_t a, uint8_t b, uint8_t c) {
  uint8_t m = a < b ? a : b;
  return m < c ? m : c;
}

THLS RGBToHLS(uint32_t rgb) {
  const int r = rgb & 0xFF, g = (rgb >> 8) & 0xFF, b = (rgb >> 16) & 0xFF;
  const int mx = MaxOf3Bytes(r, g, b), mn = MinOf3Bytes(r, g, b);
  const int sum = mx + mn;
  THLS out{0, static_cast<uint8_t>(sum / 2), 0};
  if (mx == mn) return out;
  const int d = mx - mn;
  const int l = sum / 2;
  int s = (d * 256) / (l < 128 ? sum : 512 - sum);
  if (s > 255) s = 255;
  int h;
  if (mx == r) h = ((g - b) * 256) / d;
  else if (mx == g) h = ((b - r) * 256) / d + 512;
  else h = ((r - g) * 256) / d + 1024;
  h /= 6;
  out.H = static_cast<uint8_t>(h & 0xFF);
  out.S = static_cast<uint8_t>(s);
  return out;
}

uint32_t HLSToRGB(uint8_t H, uint8_t L, uint8_t S) {
  if (S == 0) return static_cast<uint32_t>(L) | (static_cast<uint32_t>(L) << 8) | (static_cast<uint32_t>(L) << 16);
  const int m2 = L < 128 ? (L * (S + 256)) >> 8 : L + S - ((L * S) >> 8);
  const int m1 = 2 * L - m2;
  const int k = (m2 - m1) * 6;
  auto channel = [&](int h) {
    int v;
    if (h < 43) v = m1 + ((k * h) >> 8);
    else if (h < 128) v = m2;
    else if (h < 171) v = m1 + ((k * (170 - h)) >> 8);
    else v = m1;
    if (v > 255) v = 255;
    if (v < 0) v = 0;
    return static_cast<uint32_t>(v);
  };
  int hr = H + 85;
  if (hr > 256) hr -= 256;
  int hb = H - 85;
  if (hb < 0) hb += 256;
  return channel(hr) | (channel(H) << 8) | (channel(hb) << 16);
}

uint8_t TintLighten(uint8_t l, double tint) {
  const double v = std::nearbyint(l * (1 - tint) + (255 - 255 * (1 - tint)));
  return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

uint8_t TintDarken(uint8_t l, double tint) {
  const double v = std::nearbyint(l * (1 + tint));
  return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

uint32_t ResolveWbColor(const TWbColor& color, const TWbPalette& palette) {
  switch (color.ColorType) {
    case wctIndexed:
      // Indexes past the palette have no entry; they show as automatic black.
      return color.Index < 66 ? palette.Colors[color.Index] : 0;
    case wctRGB:
      return RGBToPalette(color.ARGB);
    case wctTheme: {
      if (color.Index > 11) return 0;
      const uint32_t base = ThemeColors[color.Index];
      if (color.Tint == 0) return base;
      THLS hls = RGBToHLS(base);
      hls.L = color.Tint > 0 ? TintLighten(hls.L, color.Tint) : TintDarken(hls.L, color.Tint);
      return HLSToRGB(hls.H, hls.L, hls.S);
    }
    default:
      return 0;
  }
}

uint32_t WbColorToRGB(const TWbColor& color, const TWbPalette& palette) { return ResolveWbColor(color, palette); }

TWbColor IndexToWbColor(int index, const TWbPalette& palette) {
  TWbColor c;
  c.ColorType = wctIndexed;
  c.Tint = 0;
  if (index >= 0 && index <= 64) {
    c.Index = static_cast<uint8_t>(index);
    c.RGB = palette.Colors[index];
  } else {
    c.Index = 64;
    c.RGB = 0xF0000000u;
  }
  return c;
}

uint32_t PaletteToRGB(uint32_t bgr) { return ((bgr & 0xFF) << 16) | (bgr & 0xFF00) | ((bgr >> 16) & 0xFF); }

uint32_t RGBToPalette(uint32_t argb) { return ((argb & 0xFF) << 16) | (argb & 0xFF00) | ((argb >> 16) & 0xFF); }

TWbColor RGBToWbColor(uint32_t value) {
  TWbColor c;
  c.ColorType = wctRGB;
  c.ARGB = value;
  c.RGB = value;
  c.Tint = 0;
  return c;
}

void AutoWbColor(uint32_t value, TWbColor& color) {
  color.ColorType = wctAutomatic;
  color.RGB = value;
}

bool WbColorEqual(const TWbColor& a, const TWbColor& b) {
  if (a.ColorType != b.ColorType) return false;
  switch (a.ColorType) {
    case wctAutomatic: return true;
    case wctIndexed: return a.Index == b.Index;
    case wctRGB: return a.ARGB == b.ARGB;
    case wctTheme: return a.Index == b.Index && std::fabs(a.Tint - b.Tint) <= 0.0001;
    default: return false;
  }
}

int32_t WbColorHash(const TWbColor& color) {
  const uint32_t t = color.ColorType;
  switch (color.ColorType) {
    case wctAutomatic: return 1;
    case wctIndexed: return static_cast<int32_t>(t + color.Index);
    case wctRGB: return static_cast<int32_t>(t + color.ARGB);
    case wctTheme:
      return static_cast<int32_t>(t + color.Index + static_cast<uint32_t>(std::lrint(color.Tint * 10000)));
    default: return static_cast<int32_t>(t);
  }
}

uint8_t TokenToRefClass(uint8_t id) {
  if (id > 127) return id;
  if (id & 0x40) return static_cast<uint8_t>((id | 0x20) & 0x3F);
  return static_cast<uint8_t>(id & 0x3F);
}

} // namespace WbUtils

void TWbPalette::Reset() {
  std::memset(Colors, 0, sizeof(Colors));
  for (int i = 9; i < 66; ++i) Colors[i] = WbUtils::DefaultPalette[i];
}

std::string TXLSCellArea::AsRefStr() const {
  if (Col1 < 0 || Row1 < 0) return {};
  if (Col2 >= 0 && Row2 >= 0 && (Col1 != Col2 || Row1 != Row2)) return WbUtils::AreaToRefStr(Col1, Row1, Col2, Row2);
  return WbUtils::ColRowToRefStr(Col1, Row1);
}
