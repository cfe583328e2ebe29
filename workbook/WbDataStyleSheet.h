#pragma once
// The workbook's table of formatting: cell formats (XFs) that point at shared
// fonts, fills, borders and number formats, cell styles, differential formats,
// table styles and colour lists. Holders take and drop references only through
// the XF editor, so that unreferenced items can be purged; XF indexes never
// move while a workbook lives.
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "WbCommon.h"
#include "WbUtils.h"

class TWbDataStyleSheet;
class TWbFonts;
class TXbDOMNode;

// ---------------------------------------------------------------------------
// Fonts

enum TWbFontStyle : uint8_t {
  xfsBold = 0x01, xfsItalic = 0x02, xfsStrikeOut = 0x04, xfsOutline = 0x08,
  xfsShadow = 0x10, xfsCondense = 0x20, xfsExtend = 0x40
};
using TWbFontStyles = uint8_t;
enum TWbUnderline : uint8_t { xulNone = 0, xulSingle, xulDouble, xulSingleAccount, xulDoubleAccount };
enum TWbSubSuperscript : uint8_t { xssNone = 0, xssSuperscript, xssSubscript };

// The logical font a font stands for: height, width, weight, flags and face
// name.
struct TLogFontW {
  int32_t lfHeight = 0;
  int32_t lfWidth = 0;
  int32_t lfEscapement = 0;
  int32_t lfOrientation = 0;
  int32_t lfWeight = 0;
  uint8_t lfItalic = 0;
  uint8_t lfUnderline = 0;
  uint8_t lfStrikeOut = 0;
  uint8_t lfCharSet = 0;
  uint8_t lfOutPrecision = 0;
  uint8_t lfClipPrecision = 0;
  uint8_t lfQuality = 0;
  uint8_t lfPitchAndFamily = 0;
  char16_t lfFaceName[32] = {};
};

class TWbFont : public TXLSStyleObject {
public:
  explicit TWbFont(TXLSStyleObjectList* owner = nullptr);
  ~TWbFont() override;

  void CalcHash() override;
  bool Equal(const TXLSStyleObject& other) const override;
  void DebugText(int level, std::string& text) const override;

  void Clear();
  void Assign(const TWbFont& font);
  // Fills the logical font; answers the font's resolved colour.
  uint32_t GetLogFont(TLogFontW& lf) const;
  // The cached logical font at a resolution (no display is needed: fonts are
  // described, not created); built when missing.
  const TLogFontW* GetHandle(int dpi);
  void FreeHandle();

  const std::string& GetName() const { return FName; }
  void SetName(const std::string& value);
  int32_t GetCharset() const { return FCharset; }
  void SetCharset(int32_t value);
  int32_t GetFamily() const { return FFamily; }
  void SetFamily(int32_t value);
  TWbFontStyles GetStyle() const { return FStyle; }
  void SetStyle(TWbFontStyles value);
  TWbUnderline GetUnderline() const { return FUnderline; }
  void SetUnderline(TWbUnderline value);
  TWbSubSuperscript GetSubSuperscript() const { return FSubSuperscript; }
  void SetSubSuperscript(TWbSubSuperscript value);
  const TWbColor& GetColor() const { return FColor; }
  TWbColor& Color() { return FColor; }
  void SetColor(const TWbColor& value);
  double GetSize() const { return FSize; }
  void SetSize(double value);
  uint8_t GetScheme() const { return FScheme; }
  void SetScheme(uint8_t value);

private:
  friend class TWbFonts;
  std::string FName;
  int32_t FCharset = 0;
  int32_t FFamily = 0;
  TWbFontStyles FStyle = 0;
  TWbUnderline FUnderline = xulNone;
  TWbSubSuperscript FSubSuperscript = xssNone;
  TWbColor FColor;
  double FSize = 0;
  uint8_t FScheme = 0;
  std::unique_ptr<TLogFontW> FHandle;
  TLogFontW FLogFont;
};

class TWbFonts : public TWbStyleList<TWbFont> {
public:
  void AddDefaults() override;
  TWbFont* Add() { return AddNew(); }
  int AddFont(std::unique_ptr<TWbFont> font);
  TWbFont* GetDefaultFont() const { return GetItems(0); }
  TWbFont* Find(const TWbFont& font) const;
  void ResolveIndexedColors(const TWbPalette& palette);
  TWbFont* GetCommentFont(bool bold);
  // Measures font 0 the way a screen would show it: 96 dpi, the widest digit.
  void UpdateDefaultMetrics();
  int DefaultDigitWidth() const { return FDigitWidth; }
  int DefaultFontHeight() const { return FFontHeight; }

  static constexpr int ScreenDPI = 96;

private:
  int FDigitWidth = 0;
  int FFontHeight = 0;
};

// Finds fonts as TWbFonts::Find does (the first equal one), through an index
// instead of the whole list: for a list whose fonts no longer change while it
// is used (a read's text runs), though fonts may be added to it. A list that
// lost fonts meanwhile is indexed again.
class TWbFontFinder {
public:
  explicit TWbFontFinder(TWbFonts& AFonts) : FFonts(AFonts) {}
  TWbFont* Find(const TWbFont& AProbe);

private:
  // Equal fonts have equal keys (the name's case and a theme colour's tint
  // are left out, as Equal folds or rounds them).
  static std::string Key(const TWbFont& AFont);
  TWbFonts& FFonts;
  // Positions, ascending, with the font each held when indexed.
  std::unordered_map<std::string, std::vector<std::pair<int, const TWbFont*>>> FIndex;
  int FIndexed = 0;  // positions below are in the index
};

// ---------------------------------------------------------------------------
// Fills

enum TWbFillPattern : uint8_t {
  efpNone = 0, efpSolid, efpMediumGray, efpDarkGray, efpLightGray, efpDarkHorizontal, efpDarkVertical,
  efpDarkDown, efpDarkUp, efpDarkGrid, efpDarkTrellis, efpLightHorizontal, efpLightVertical, efpLightDown,
  efpLightUp, efpLightGrid, efpLightTrellis, efpGray125, efpGray0625
};

struct TWbGradientStop {
  TWbColor Color;
  double Position = 0;
};

class TWbGradientStopList {
public:
  TWbGradientStop* Add();
  TWbGradientStop* AddStop(const TWbColor& color, double position);
  int Count() const { return static_cast<int>(FItems.size()); }
  TWbGradientStop* GetItems(int index) const;
  void Clear() { FItems.clear(); }

private:
  std::vector<std::unique_ptr<TWbGradientStop>> FItems;
};

class TWbGradientFill : public TXLSStyleObject {
public:
  using TXLSStyleObject::TXLSStyleObject;
  void CalcHash() override;
  bool Equal(const TXLSStyleObject& other) const override;
  void Assign(const TWbGradientFill& gradient);

  TWbGradientStopList Stops;
  uint8_t GradientType = 0;  // 0 linear, 1 path
  double Degree = 0, Left = 0, Right = 0, Top = 0, Bottom = 0;
};

class TWbFill : public TXLSStyleObject {
public:
  explicit TWbFill(TXLSStyleObjectList* owner = nullptr);
  void CalcHash() override;
  bool Equal(const TXLSStyleObject& other) const override;
  void DebugText(int level, std::string& text) const override;

  void Clear();
  void Assign(const TWbFill& fill);
  bool GetIsGradient() const { return FGradient != nullptr; }
  void SetIsGradient(bool value);
  TWbGradientFill* GetGradient() const { return FGradient.get(); }
  TWbFillPattern GetPatternType() const { return FPatternType; }
  void SetPatternType(TWbFillPattern value);
  const TWbColor& GetFgColor() const { return FFgColor; }
  void SetFgColor(const TWbColor& value);
  const TWbColor& GetBgColor() const { return FBgColor; }
  void SetBgColor(const TWbColor& value);
  TWbColor& FgColor() { return FFgColor; }
  TWbColor& BgColor() { return FBgColor; }

private:
  std::unique_ptr<TWbGradientFill> FGradient;
  TWbFillPattern FPatternType = efpNone;
  TWbColor FFgColor, FBgColor;
};

class TWbFills : public TWbStyleList<TWbFill> {
public:
  void AddDefaults() override;
  TWbFill* Add() { return AddNew(); }
  TWbFill* GetDefaultFill() const { return GetItems(0); }
  void ResolveIndexedColors(const TWbPalette& palette);
};

// ---------------------------------------------------------------------------
// Borders

enum TWbCellBorderStyle : uint8_t {
  cbsNone = 0, cbsThin, cbsMedium, cbsDashed, cbsDotted, cbsThick, cbsDouble, cbsHair, cbsMediumDashed,
  cbsDashDot, cbsMediumDashDot, cbsDashDotDot, cbsMediumDashDotDot, cbsSlantedDashDot
};

struct TWbBorderPr {
  TWbCellBorderStyle Style = cbsNone;
  TWbColor Color;
  bool operator==(const TWbBorderPr& o) const { return Style == o.Style && WbUtils::WbColorEqual(Color, o.Color); }
};

enum TWbBorderLine : uint8_t { wblLeft = 0, wblTop, wblRight, wblBottom, wblDiagonal, wblHorizontal, wblVertical };

class TWbBorder : public TXLSStyleObject {
public:
  explicit TWbBorder(TXLSStyleObjectList* owner = nullptr);
  void CalcHash() override;
  bool Equal(const TXLSStyleObject& other) const override;
  void DebugText(int level, std::string& text) const override;
  void Clear();
  void Assign(const TWbBorder& border);
  uint8_t GetOptions() const { return FOptions; }  // bit 0 diagonal down, 1 diagonal up, 2 outline
  void SetOptions(uint8_t value);

  TWbBorderPr Lines[7];
  TWbBorderPr& Left() { return Lines[wblLeft]; }
  TWbBorderPr& Top() { return Lines[wblTop]; }
  TWbBorderPr& Right() { return Lines[wblRight]; }
  TWbBorderPr& Bottom() { return Lines[wblBottom]; }
  TWbBorderPr& Diagonal() { return Lines[wblDiagonal]; }
  TWbBorderPr& Horizontal() { return Lines[wblHorizontal]; }
  TWbBorderPr& Vertical() { return Lines[wblVertical]; }

private:
  uint8_t FOptions = 0;
};

class TWbBorders : public TWbStyleList<TWbBorder> {
public:
  void AddDefaults() override;
  TWbBorder* Add() { return AddNew(); }
  TWbBorder* GetDefaultBorder() const { return GetItems(0); }
};

// ---------------------------------------------------------------------------
// Colour lists

class TWbColorObj : public TXLSStyleObject {
public:
  using TXLSStyleObject::TXLSStyleObject;
  void CalcHash() override;
  bool Equal(const TXLSStyleObject& other) const override;
  TWbColor Color;
};

class TWbColorObjs : public TWbStyleList<TWbColorObj> {
public:
  TWbColorObj* Add() { return AddNew(); }
  TWbColorObj* AddColor(const TWbColor& color);
  void ResolveIndexedColors(const TWbPalette& palette);
};

class TWbIndexColorObj : public TXLSStyleObject {
public:
  using TXLSStyleObject::TXLSStyleObject;
  void CalcHash() override;
  bool Equal(const TXLSStyleObject& other) const override;
  uint32_t GetRGB() const { return FRGB; }
  void SetRGB(uint32_t value);

private:
  uint32_t FRGB = 0;
};

class TWbIndexColorObjs : public TWbStyleList<TWbIndexColorObj> {
public:
  TWbIndexColorObj* Add() { return AddNew(); }
};

// ---------------------------------------------------------------------------
// Number formats

constexpr int XLS_BUILTIN_NUMFMT_COUNT = 50;
// Texts of the built-in number format ids 0..49 ("" where none).
extern const char* const BuiltInNumberFormats[XLS_BUILTIN_NUMFMT_COUNT];
// Formats of the older BIFF versions, by their position in such a file.
extern const char* const OldBiffNumberFormats[34];

class TWbNumberFormat : public TXLSStyleObject {
public:
  using TXLSStyleObject::TXLSStyleObject;
  void CalcHash() override;
  bool Equal(const TXLSStyleObject& other) const override;
  const std::string& GetValue() const { return FValue; }
  void SetValue(const std::string& value);
  bool IsUserDefined() const;
  void Assign(const TWbNumberFormat& format);
  bool GetChanged() const { return FChanged; }
  void SetChanged(bool value) { FChanged = value; }

private:
  std::string FValue;
  bool FChanged = false;
};

class TWbNumberFormats : public TWbStyleList<TWbNumberFormat> {
public:
  void AddDefaults() override;
  TWbNumberFormat* SetFormat(const std::string& text, int id);
  TWbNumberFormat* AddFormat(const std::string& text, bool locked);
  TWbNumberFormat* Add() { return AddNew(); }
  TWbNumberFormat* GetDefaultFormat() const { return GetItems(0); }
};

// ---------------------------------------------------------------------------
// Cell formats

class TWbCellAlignment : public TObject {
public:
  uint8_t Horizontal = 0;     // 0 general .. 7 distributed
  uint8_t Vertical = 2;       // 0 top, 1 center, 2 bottom, 3 justify, 4 distributed
  int32_t Rotation = 0;
  uint8_t Options = 0;        // bit 0 wrap, bit 1 shrink to fit, bit 2 justify last line
  int32_t Indent = 0;
  int32_t RelativeIndent = 0;
  uint8_t ReadingOrder = 0;

  void Assign(const TWbCellAlignment& a);
  bool Equal(const TWbCellAlignment& a) const;
  int32_t Hash() const;
};

class TWbXFs;

class TWbXF : public TXLSStyleObject {
public:
  explicit TWbXF(TXLSStyleObjectList* owner = nullptr);
  void CalcHash() override;
  bool Equal(const TXLSStyleObject& other) const override;
  void Assign(const TWbXF& xf);
  bool IsDefault() const { return Index == 0; }

  TWbCellAlignment& Alignment() { return *FAlignment; }
  const TWbCellAlignment& Alignment() const { return *FAlignment; }
  uint8_t GetProtection() const { return FProtection; }
  void SetProtection(uint8_t value);
  TWbNumberFormat* GetNumberFormat() const { return FNumberFormat; }
  void SetNumberFormat(TWbNumberFormat* value);
  TWbFont* GetFont() const { return FFont; }
  void SetFont(TWbFont* value);
  TWbBorder* GetBorder() const { return FBorder; }
  void SetBorder(TWbBorder* value);
  TWbFill* GetFill() const { return FFill; }
  void SetFill(TWbFill* value);
  TWbXF* GetStyleXF() const { return FStyleXF; }
  void SetStyleXF(TWbXF* value);
  uint8_t GetApply() const { return FApply; }
  void SetApply(uint8_t value) { FApply = value; }
  bool GetQuotePrefix() const { return FQuotePrefix; }
  void SetQuotePrefix(bool value);
  bool GetPivotButton() const { return FPivotButton; }
  void SetPivotButton(bool value);
  uint16_t GetBiffWord() const { return FBiffWord; }
  void SetBiffWord(uint16_t value) { FBiffWord = value; }

private:
  std::unique_ptr<TWbCellAlignment> FAlignment;
  uint8_t FProtection = 1;
  TWbNumberFormat* FNumberFormat = nullptr;
  TWbFont* FFont = nullptr;
  TWbBorder* FBorder = nullptr;
  TWbFill* FFill = nullptr;
  TWbXF* FStyleXF = nullptr;
  uint8_t FApply = 0;
  bool FQuotePrefix = false;
  bool FPivotButton = false;
  uint16_t FBiffWord = 0;
};

class TWbXFs : public TWbStyleList<TWbXF> {
public:
  explicit TWbXFs(TWbDataStyleSheet& styleSheet) : FStyleSheet(styleSheet) {}
  void AddDefaults() override;
  TWbXF* Add() { return AddNew(); }
  int AddXF(std::unique_ptr<TWbXF> xf);
  TWbXF* GetDefaultXF() const { return GetItems(0); }
  void FreeXF(TWbXF* xf);

private:
  TWbDataStyleSheet& FStyleSheet;
};

// ---------------------------------------------------------------------------
// Cell styles

class TWbCellStyle : public TXLSStyleObject {
public:
  using TXLSStyleObject::TXLSStyleObject;
  void CalcHash() override;
  bool Equal(const TXLSStyleObject& other) const override;

  int32_t GetBuiltinId() const { return FBuiltinId; }
  void SetBuiltinId(int32_t v) { FBuiltinId = v; Changed(); }
  bool GetCustomBuiltin() const { return FCustomBuiltin; }
  void SetCustomBuiltin(bool v) { FCustomBuiltin = v; Changed(); }
  bool GetHidden() const { return FHidden; }
  void SetHidden(bool v) { FHidden = v; Changed(); }
  int32_t GetILevel() const { return FILevel; }
  void SetILevel(int32_t v) { FILevel = v; Changed(); }
  const std::string& GetName() const { return FName; }
  void SetName(const std::string& v) { FName = v; Changed(); }
  TWbXF* GetXF() const { return FXF; }
  void SetXF(TWbXF* v) { FXF = v; Changed(); }

private:
  int32_t FBuiltinId = -1; // -1: a style of the workbook's own, 0: Normal
  bool FCustomBuiltin = false;
  bool FHidden = false;
  int32_t FILevel = 0;
  std::string FName;
  TWbXF* FXF = nullptr;
};

class TWbCellStyles : public TWbStyleList<TWbCellStyle> {
public:
  void AddDefaults() override;
  TWbCellStyle* Add() { return AddNew(); }
  TWbCellStyle* Find(const std::string& name) const;
  TWbCellStyle* FindOrAdd(const std::string& name);
};

// ---------------------------------------------------------------------------
// Differential formats and table styles

class TWbDXF : public TXLSStyleObject {
public:
  using TXLSStyleObject::TXLSStyleObject;
  void CalcHash() override;
  bool Equal(const TXLSStyleObject& other) const override;
  TWbFont* CreateFont();
  TWbNumberFormat* CreateNumFmt();
  TWbFill* CreateFill();
  TWbBorder* CreateBorder();
  TWbCellAlignment* CreateAlignment();
  TWbFont* GetFont() const { return FFont.get(); }
  TWbNumberFormat* GetNumFmt() const { return FNumFmt.get(); }
  TWbFill* GetFill() const { return FFill.get(); }
  TWbBorder* GetBorder() const { return FBorder.get(); }
  TWbCellAlignment* GetAlignment() const { return FAlignment.get(); }
  uint8_t GetProtection() const { return FProtection; }
  void SetProtection(uint8_t value) { FProtection = value; Changed(); }
  // What the format switches off: the font's own styles and underline only
  // switch on, and leave as it is what they do not name. The styles as the
  // font's bits.
  TWbFontStyles GetFontStylesOff() const { return FFontStylesOff; }
  void SetFontStylesOff(TWbFontStyles value) { FFontStylesOff = value; Changed(); }
  bool GetUnderlineOff() const { return FUnderlineOff; }
  void SetUnderlineOff(bool value) { FUnderlineOff = value; Changed(); }

  // The format's content as an XLSX package gave it, written back as it came
  // (the fields above say what the program makes of it) while those fields
  // are as they were when it was kept; nullptr for a format from elsewhere
  // and for one the model changed since, which is written from its fields.
  const std::shared_ptr<TXbDOMNode>& KeptXml() const;
  // Keeps the content read beside what the fields hold now.
  void KeepXml(std::shared_ptr<TXbDOMNode> xml);

private:
  // The kept content and a copy of the fields it was kept with.
  struct TKept;
  // Makes the part once; a second time is an error naming it.
  template <typename T>
  T* CreatePart(std::unique_ptr<T>& part, const char* name);

  std::unique_ptr<TWbFont> FFont;
  std::unique_ptr<TWbNumberFormat> FNumFmt;
  std::unique_ptr<TWbFill> FFill;
  std::unique_ptr<TWbBorder> FBorder;
  std::unique_ptr<TWbCellAlignment> FAlignment;
  uint8_t FProtection = 0;
  TWbFontStyles FFontStylesOff = 0;
  bool FUnderlineOff = false;
  std::shared_ptr<TKept> FKept;
};

class TWbDXFs : public TWbStyleList<TWbDXF> {
public:
  TWbDXF* Add() { return AddNew(); }
};

class TWbTableStyleElement : public TObject {
public:
  uint8_t ElementType = 255;
  int32_t Size = 1;
  TWbDXF* DXF = nullptr;
};

class TWbTableStyleElements {
public:
  TWbTableStyleElement* Add();
  int Count() const { return static_cast<int>(FItems.size()); }
  TWbTableStyleElement* GetItems(int index) const;
  void Clear() { FItems.clear(); }

private:
  std::vector<std::unique_ptr<TWbTableStyleElement>> FItems;
};

class TWbTableStyle : public TXLSStyleObject {
public:
  using TXLSStyleObject::TXLSStyleObject;
  void CalcHash() override;
  bool Equal(const TXLSStyleObject& other) const override;
  void Clear();

  std::string Name;
  bool Pivot = true;
  bool Table = true;
  TWbTableStyleElements Elements;
};

class TWbTableStyles : public TWbStyleList<TWbTableStyle> {
public:
  TWbTableStyle* Add() { return AddNew(); }
  void Clear() override;
  std::string DefaultTableStyle;
  std::string DefaultPivotStyle;
};

// ---------------------------------------------------------------------------
// Reference counting and purging

// A run of a rich text: from character Index on, the text shows in Font.
struct TWbFontRun {
  int32_t Index;
  TWbFont* Font;
};

class TWbXFEditor : public TObject {
public:
  explicit TWbXFEditor(TWbDataStyleSheet& styleSheet);
  ~TWbXFEditor() override;

  // Inline: every stored cell takes its references through it.
  void UseXF(TWbXF* xf) {
    if (!xf) return;
    xf->AddRef();
    if (auto* p = xf->GetNumberFormat()) p->AddRef();
    if (auto* p = xf->GetFont()) p->AddRef();
    if (auto* p = xf->GetFill()) p->AddRef();
    if (auto* p = xf->GetBorder()) p->AddRef();
  }
  void UseXFIndex(int index);
  TWbXF* UseDefaultXF();
  void ReleaseXF(TWbXF* xf);
  TWbFont* UseFont(const TWbFont& probe);
  void UseFontRuns(const TWbFontRun* runs, int count);
  void ReleaseFontRuns(const TWbFontRun* runs, int count);
  // Runs as a shared-string item packs them (TWbFontRun records, unaligned).
  void ReleaseSSTRunFonts(const void* runs, int count);
  // Between the two, fonts freed by their last run are deleted together at
  // the end, in one pass over the fonts (as many strings let go at once free
  // them): the fonts left and their order are those of deleting each at once.
  void DeferRunFontDeletes() { FDeferRunFonts = true; }
  void DeleteFreedRunFonts();
  void LockList(TXLSStyleObjectList& list);
  void LockAll();
  void PurgeList(TXLSStyleObjectList& list);
  void CheckPurge();

  int PurgeCounter = 0;
  static constexpr int PurgeInterval = 25;
  TWbXF& Scratch() { return *FScratch; }

private:
  void ReleaseRunFont(TWbFont* font);
  // Marks the items of a part table that a remaining cell or style format uses.
  std::vector<bool> InUse(const TXLSStyleObjectList& list) const;
  bool FontInUse(const TWbFont* font) const;
  void PurgeList(TXLSStyleObjectList& list, const std::vector<bool>& inUse);

  TWbDataStyleSheet& FStyleSheet;
  std::unique_ptr<TWbXF> FScratch;
  std::unique_ptr<TWbNumberFormat> FScratchNumFmt;
  std::unique_ptr<TWbFont> FScratchFont;
  std::unique_ptr<TWbFill> FScratchFill;
  std::unique_ptr<TWbBorder> FScratchBorder;
  bool FDeferRunFonts = false;
  std::vector<TWbFont*> FFreedRunFonts;
};

// ---------------------------------------------------------------------------
// The style sheet

class TWbDataStyleSheet : public TWbData {
public:
  // Indexed colours resolve through the palette of the workbook model the
  // style sheet belongs to; a style sheet without a model keeps a palette of
  // its own.
  explicit TWbDataStyleSheet(TWbPalette* palette = nullptr);
  ~TWbDataStyleSheet() override;
  TWbDataStyleSheet(const TWbDataStyleSheet&) = delete;
  TWbDataStyleSheet& operator=(const TWbDataStyleSheet&) = delete;

  void Clear();
  void ResolveIndexedColors();
  void GetDPI(int& horizontal, int& vertical) const;
  void SetXFDefaults(TWbXF& xf);
  void Compact();

  TWbXFs& XFs() { return *FXFs; }
  TWbDXFs& DXFs() { return *FDXFs; }
  TWbXFs& StyleXFs() { return *FStyleXFs; }
  TWbNumberFormats& NumberFormats() { return *FNumberFormats; }
  TWbFonts& Fonts() { return *FFonts; }
  TWbFills& Fills() { return *FFills; }
  TWbBorders& Borders() { return *FBorders; }
  TWbCellStyles& CellStyles() { return *FCellStyles; }
  TWbTableStyles& TableStyles() { return *FTableStyles; }
  TWbColorObjs& MRUColors() { return *FMRUColors; }
  // The XLSX form's indexed colours as it writes them (0xAARRGGBB); an XLS
  // file's palette fills them too. The palette that colours resolve by is the
  // manager's.
  TWbIndexColorObjs& IndexColors() { return *FIndexColors; }
  TWbXFEditor& XFEditor() { return *FXFEditor; }
  TWbPalette& Palette() { return *FPalette; }

private:
  std::unique_ptr<TWbPalette> FOwnPalette;
  TWbPalette* FPalette;
  std::unique_ptr<TWbXFs> FXFs;
  std::unique_ptr<TWbDXFs> FDXFs;
  std::unique_ptr<TWbXFs> FStyleXFs;
  std::unique_ptr<TWbNumberFormats> FNumberFormats;
  std::unique_ptr<TWbFonts> FFonts;
  std::unique_ptr<TWbFills> FFills;
  std::unique_ptr<TWbBorders> FBorders;
  std::unique_ptr<TWbCellStyles> FCellStyles;
  std::unique_ptr<TWbTableStyles> FTableStyles;
  std::unique_ptr<TWbColorObjs> FMRUColors;
  std::unique_ptr<TWbIndexColorObjs> FIndexColors;
  std::unique_ptr<TWbXFEditor> FXFEditor;
};
