#pragma once
// What every part of the workbook model shares about cells and colours: file
// versions, cell types and errors, A1 references, and colours with the indexed
// palette of a workbook. Coordinates are zero-based.
#include <cstdint>
#include <string>
#include <string_view>

enum TExcelVersion : uint8_t { xvNone = 0, xvExcelUnknown, xvExcel21, xvExcel30, xvExcel40, xvExcel50, xvExcel97, xvExcel2007 };

enum TXLSCellType : uint8_t {
  xctNone = 0, xctBlank, xctBoolean, xctError, xctString, xctFloat,
  xctFloatFormula, xctStringFormula, xctBooleanFormula, xctErrorFormula
};

enum TWbCellError : uint8_t { errUnknown = 0, errNull, errDiv0, errValue, errRef, errName, errNum, errNA, errGettingData };

enum TWbIndexColor : uint8_t {
  xc0 = 0, xc1, xc2, xc3, xc4, xc5, xc6, xc7,
  xcBlack = 8, xcWhite, xcRed, xcBrightGreen, xcBlue, xcYellow, xcPink, xcTurquoise, xcDarkRed, xcGreen,
  xcDarkBlue, xcBrownGreen, xcViolet, xcBlueGreen, xcGray25, xcGray50,
  xc24 = 24, xc25, xc26, xc27, xc28, xc29, xc30, xc31, xc32, xc33, xc34, xc35, xc36, xc37, xc38, xc39,
  xcSky = 40, xcPaleTurquois, xcPaleGreen, xcLightYellow, xcPaleSky, xcRose, xcLilac, xcLightBrown, xcDarkSky,
  xcDarkTurquois, xcGrass, xcGold, xcLightOrange, xcOrange, xcDarkBlueGray, xcGray40, xcDarkGreenGray, xcEmerald,
  xcDarkGreen, xcOlive, xcBrown, xcCherry, xcIndigo, xcGray80,
  xcAutomatic = 64
};

enum TWbClrSchemeColor : uint8_t {
  cscLt1 = 0, cscDk1, cscLt2, cscDk2, cscAccent1, cscAccent2, cscAccent3, cscAccent4, cscAccent5, cscAccent6,
  cscHLink, cscFolHLink, cscExtList
};

constexpr int XLS_MAXCOL = 16383;
constexpr int XLS_MAXROW = 1048575;

struct TXLSCellArea {
  int32_t Row1 = -1;
  int32_t Row2 = -1;
  int32_t Col1 = -1;
  int32_t Col2 = -1;

  void Clear() { Row1 = Row2 = Col1 = Col2 = -1; }
  void AssignCell(int col, int row) { Col1 = Col2 = col; Row1 = Row2 = row; }
  void Assign(int col1, int row1, int col2, int row2) { Col1 = col1; Row1 = row1; Col2 = col2; Row2 = row2; }
  bool IsValid() const { return Col1 >= 0 && Row1 >= 0; }
  std::string AsRefStr() const;
};

// Colour types of TWbColor.
enum TWbColorType : uint8_t { wctAutomatic = 0, wctIndexed = 1, wctRGB = 2, wctTheme = 3, wctUnassigned = 4 };

struct TWbColor {
  uint32_t RGB = 0;     // resolved screen colour, 0x00BBGGRR
  double Tint = 0;      // -1 .. 1, theme colours only
  uint8_t ColorType = wctAutomatic;
  uint8_t Index = 0;    // palette or theme index
  uint32_t ARGB = 0;    // an RGB colour as the file gives it, 0xAARRGGBB
};

// The indexed colours of one workbook. Each model owns one, so a palette a file
// brings (PALETTE record, indexedColors) never colours the next workbook.
struct TWbPalette {
  TWbPalette() { Reset(); }
  // The colours of a new workbook: 0..8 hold 0 until a file gives them, 9..65
  // the default palette.
  void Reset();
  uint32_t Colors[66];
};

namespace WbUtils {

extern const char* const CellErrorTexts[9];
// Set at start; the cell facade shows boolean cells with them.
extern std::string BoolTrueText;
extern std::string BoolFalseText;

extern const uint32_t DefaultPalette[66];
extern const uint32_t ThemeColors[12];
// The palette of a new workbook; colours resolved without a workbook use it.
const TWbPalette& NewWorkbookPalette();

TWbCellError ErrorTextToCellError(std::string_view text);
std::string CellErrorToErrorText(int error);

void SetCellAreaCell(int col, int row, TXLSCellArea& area);
void SetCellArea(int col1, int row1, int col2, int row2, TXLSCellArea& area);
void RefStrToCellArea(const std::string* text, TXLSCellArea& area);
void RefStrToCellArea(std::string_view text, TXLSCellArea& area);

bool RefStrToColRow(std::string_view text, int& col, int& row);
// Raises EConvertError for a text without row digits.
bool RefStrToColRowAbs(std::string_view text, int& col, int& row, bool& colAbs, bool& rowAbs);
bool AreaStrToColRow(std::string_view text, int& col1, int& row1, int& col2, int& row2);
bool AreaStrToColRowAbs(std::string_view text, int& col1, int& row1, int& col2, int& row2,
                        bool& col1Abs, bool& row1Abs, bool& col2Abs, bool& row2Abs);
bool ColStrToCol(std::string_view text, int& col);
bool RowStrToRow(std::string_view text, int& row);
bool IsValidCell(int col, int row);
bool IsValidArea(int col1, int row1, int col2, int row2);

std::string ColToStr(int col);
std::string ColRowToRefStr(int col, int row);
std::string ColRowToRefStrAbs(int col, int row, bool colAbs, bool rowAbs);
std::string AreaToRefStr(int col1, int row1, int col2, int row2);
std::string AreaToRefStrAbs(int col1, int row1, int col2, int row2, bool col1Abs, bool row1Abs, bool col2Abs,
                            bool row2Abs);
// Bit 15 of a column and bit 31 of a row mark the coordinate absolute.
std::string PackedAreaToRefStr(uint32_t col1, uint32_t row1, uint32_t col2, uint32_t row2);

uint32_t ResolveWbColor(const TWbColor& color, const TWbPalette& palette = NewWorkbookPalette());
uint32_t WbColorToRGB(const TWbColor& color, const TWbPalette& palette = NewWorkbookPalette());
TWbColor IndexToWbColor(int index, const TWbPalette& palette = NewWorkbookPalette());
TWbColor RGBToWbColor(uint32_t value);
// A palette entry (0x00BBGGRR, as XLS records and the palette hold it) as
// the XLSX form's 0x00RRGGBB, and an XLSX colour (its alpha byte dropped) as
// a palette entry.
uint32_t PaletteToRGB(uint32_t bgr);
uint32_t RGBToPalette(uint32_t argb);
void AutoWbColor(uint32_t value, TWbColor& color);
bool WbColorEqual(const TWbColor& a, const TWbColor& b);
int32_t WbColorHash(const TWbColor& color);

struct THLS {
  uint8_t H, L, S;
};
THLS RGBToHLS(uint32_t rgb);
uint32_t HLSToRGB(uint8_t h, uint8_t l, uint8_t s);
uint8_t TintLighten(uint8_t l, double tint);
uint8_t TintDarken(uint8_t l, double tint);
uint8_t MaxOf3Bytes(uint8_t a, uint8_t b, uint8_t c);
uint8_t MinOf3Bytes(uint8_t a, uint8_t b, uint8_t c);

uint8_t TokenToRefClass(uint8_t id);

} // namespace WbUtils
