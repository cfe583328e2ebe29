#include "WbDataStyleSheet.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <unordered_set>

#include "UUnicode.h"

namespace {
const char* const kPatternNames[19] = {"None",        "Solid",         "MediumGray",     "DarkGray",
                                       "LightGray",   "DarkHorizontal", "DarkVertical",  "DarkDown",
                                       "DarkUp",      "DarkGrid",      "DarkTrellis",    "LightHorizontal",
                                       "LightVertical", "LightDown",   "LightUp",        "LightGrid",
                                       "LightTrellis", "Gray125",      "Gray0625"};
const char* const kBorderStyleNames[14] = {"None",         "Thin",          "Medium",     "Dashed",
                                           "Dotted",       "Thick",         "Double",     "Hair",
                                           "MediumDashed", "DashDot",       "MediumDashDot", "DashDotDot",
                                           "MediumDashDotDot", "SlantedDashDot"};
const char* const kBorderLineNames[7] = {"Left: ", "Top: ", "Right: ", "Bottom: ", "Diagonal: ", "Horizontal: ",
                                         "Vertical: "};

std::string Hex8(uint32_t v) {
  char b[9];
  std::snprintf(b, sizeof b, "%08X", v);
  return b;
}

std::string Fixed2(double v) {
  char b[64];
  auto r = std::to_chars(b, b + sizeof b, v, std::chars_format::fixed, 2);
  return std::string(b, r.ptr);
}

std::string GeneralNumber(double v) {
  char b[64];
  auto r = std::to_chars(b, b + sizeof b, v);
  return std::string(b, r.ptr);
}

void Line(std::string& text, int level, const std::string& s) {
  text += XLSUtils::IndentText(level);
  text += s;
  text += '\n';
}

void DumpColor(const TWbColor& c, int level, std::string& text) {
  Line(text, level, "ARGB: " + Hex8(c.RGB));
  Line(text, level, "Tint: " + Fixed2(c.Tint));
  std::string t = "Color type:";
  switch (c.ColorType) {
    case wctAutomatic: t += "Auto"; break;
    case wctIndexed: t += "Indexed: " + std::to_string(c.Index); break;
    case wctRGB: t += "RGB: " + Hex8(c.ARGB); break;
    case wctTheme: t += "Theme: " + std::to_string(c.Index); break;
    default: t += "!UNASSIGNED!"; break;
  }
  Line(text, level, t);
}

int32_t Utf16Crc(const std::string& text) {
  const std::string bytes = UUnicode::Utf8ToUtf16LEBytes(text);
  return static_cast<int32_t>(XLSUtils::CalcCRC32(bytes.data(), static_cast<int64_t>(bytes.size())));
}

bool SameColor(const TWbColor& a, const TWbColor& b) { return WbUtils::WbColorEqual(a, b); }

template <class T>
bool BothEqual(const T* a, const T* b) {
  if (!a || !b) return a == b;
  return a == b || a->Equal(*b);
}

int32_t HashOf(const TXLSStyleObject* o) { return o ? o->GetHash() : 0; }

// a * b / c without overflow, rounded to the nearest integer (halves away
// from zero).
int MulDiv(int a, int b, int c) {
  const int64_t p = static_cast<int64_t>(a) * b;
  const int64_t r = (p >= 0 ? p + c / 2 : p - c / 2) / c;
  return static_cast<int>(r);
}
} // namespace

// ---------------------------------------------------------------------------
// Fonts

TWbFont::TWbFont(TXLSStyleObjectList* owner) : TXLSStyleObject(owner) { Clear(); }

TWbFont::~TWbFont() { FreeHandle(); }

void TWbFont::Clear() {
  FName.clear();
  FCharset = FFamily = 0;
  FStyle = 0;
  FUnderline = xulNone;
  FSubSuperscript = xssNone;
  FColor = TWbColor();
  FColor.ColorType = wctAutomatic;
  FSize = 0;
  FScheme = 0;
  FreeHandle();
  Changed();
}

void TWbFont::Assign(const TWbFont& f) {
  FName = f.FName;
  FCharset = f.FCharset;
  FFamily = f.FFamily;
  FStyle = f.FStyle;
  FUnderline = f.FUnderline;
  FSubSuperscript = f.FSubSuperscript;
  FColor = f.FColor;
  FScheme = f.FScheme;
  FreeHandle();
  Changed();
  SetSize(f.FSize);
}

void TWbFont::SetName(const std::string& value) {
  FName = value;
  FreeHandle();
  Changed();
}
void TWbFont::SetCharset(int32_t value) {
  FCharset = value;
  Changed();
}
void TWbFont::SetFamily(int32_t value) {
  FFamily = value;
  FreeHandle();
  Changed();
}
void TWbFont::SetStyle(TWbFontStyles value) {
  FStyle = value;
  FreeHandle();
  Changed();
}
void TWbFont::SetUnderline(TWbUnderline value) {
  FUnderline = value;
  Changed();
}
void TWbFont::SetSubSuperscript(TWbSubSuperscript value) {
  FSubSuperscript = value;
  FreeHandle();
  Changed();
}
void TWbFont::SetColor(const TWbColor& value) {
  FColor = value;
  Changed();
}
void TWbFont::SetScheme(uint8_t value) {
  FScheme = value;
  Changed();
}

void TWbFont::SetSize(double value) {
  FSize = value;
  FreeHandle();
  Changed();
  if (value > 0 && Index == 0)
    if (auto* fonts = dynamic_cast<TWbFonts*>(FOwner)) fonts->UpdateDefaultMetrics();
}

void TWbFont::CalcHash() {
  uint32_t h = 0;
  for (char16_t u : UUnicode::Utf8ToUtf16(UUnicode::UpperCase(FName))) h += u;
  h += static_cast<uint32_t>(FCharset) + static_cast<uint32_t>(FFamily) + FStyle + FUnderline + FSubSuperscript;
  h += static_cast<uint32_t>(WbUtils::WbColorHash(FColor));
  h += static_cast<uint32_t>(std::lrint(FSize * 100));
  h += FScheme;
  FHash = static_cast<int32_t>(h);
  FHashValid = true;
}

bool TWbFont::Equal(const TXLSStyleObject& other) const {
  const auto& f = static_cast<const TWbFont&>(other);
  return UUnicode::SameText(FName, f.FName) && FCharset == f.FCharset && FFamily == f.FFamily &&
         FStyle == f.FStyle && FUnderline == f.FUnderline && FSubSuperscript == f.FSubSuperscript &&
         SameColor(FColor, f.FColor) && FSize == f.FSize && FScheme == f.FScheme;
}

void TWbFont::DebugText(int level, std::string& text) const {
  Line(text, level, "Name   : " + FName);
  Line(text, level, "Size   : " + GeneralNumber(FSize));
  if (FCharset != 0) Line(text, level, "CharSet: " + std::to_string(FCharset));
  if (FFamily != 0) Line(text, level, "Family : " + std::to_string(FFamily));
  std::string style = "Style  :";
  const char* names[7] = {"Bold", "Italic", "StrikeOut", "Outline", "Shadow", "Condense", "Extend"};
  for (int i = 0; i < 7; ++i)
    if (FStyle & (1 << i)) style += std::string(" ") + names[i];
  Line(text, level, style);
  switch (FUnderline) {
    case xulSingle: Line(text, level, "Underline: Single"); break;
    case xulDouble: Line(text, level, "Underline: Double"); break;
    case xulSingleAccount: Line(text, level, "Underline: SingleAccount"); break;
    case xulDoubleAccount: Line(text, level, "Underline: DoubleAccount"); break;
    default: break;
  }
  if (FSubSuperscript == xssSuperscript) Line(text, level, "SubSuperscript: Superscript");
  else if (FSubSuperscript == xssSubscript) Line(text, level, "SubSuperscript: Subscript");
  if (FScheme == 1) Line(text, level, "Scheme : Major");
  else if (FScheme == 2) Line(text, level, "Scheme : Minor");
  Line(text, level, "Color  :");
  DumpColor(FColor, level + 1, text);
}

uint32_t TWbFont::GetLogFont(TLogFontW& lf) const {
  lf = TLogFontW();
  lf.lfHeight = static_cast<int32_t>(std::nearbyint(FSize * 20));
  lf.lfWeight = (FStyle & xfsBold) ? 700 : 400;
  lf.lfItalic = (FStyle & xfsItalic) ? 1 : 0;
  lf.lfUnderline = FUnderline == xulSingle ? 1 : 0;
  lf.lfStrikeOut = (FStyle & xfsStrikeOut) ? 1 : 0;
  lf.lfCharSet = static_cast<uint8_t>(FCharset & 0xFF);
  const std::string face = UUnicode::Utf16Copy(FName, 0, 31);
  const std::u16string face16 = UUnicode::Utf8ToUtf16(face);
  for (size_t i = 0; i < face16.size() && i < 31; ++i) lf.lfFaceName[i] = face16[i];
  return FColor.RGB;
}

const TLogFontW* TWbFont::GetHandle(int dpi) {
  if (FHandle) return FHandle.get();
  auto lf = std::make_unique<TLogFontW>();
  GetLogFont(*lf);
  if (dpi > 0) lf->lfHeight = -MulDiv(lf->lfHeight / 20, dpi, 72);
  lf->lfOutPrecision = 7;
  FHandle = std::move(lf);
  return FHandle.get();
}

void TWbFont::FreeHandle() { FHandle.reset(); }

void TWbFonts::AddDefaults() {
  TWbFont* f = Add();
  f->SetName("Calibri");
  f->Color().ColorType = wctTheme;
  f->Color().Index = 1;
  f->Color().Tint = 0;
  f->SetFamily(2);
  f->SetScheme(2);
  f->SetLocked(true);
  f->SetSize(11);
}

int TWbFonts::AddFont(std::unique_ptr<TWbFont> font) {
  TWbFont* raw = font.get();
  const int i = TXLSStyleObjectList::Add(std::move(font));
  if (i == 0 && raw && raw->GetSize() > 0) UpdateDefaultMetrics();
  return i;
}

TWbFont* TWbFonts::Find(const TWbFont& font) const {
  for (int i = 0; i < Count(); ++i) {
    TWbFont* f = GetItems(i);
    if (f && f->Equal(font)) return f;
  }
  return nullptr;
}

std::string TWbFontFinder::Key(const TWbFont& AFont) {
  std::string key = UUnicode::UpperCase(AFont.GetName());
  const TWbColor& c = AFont.GetColor();
  const uint32_t colour = c.ColorType == wctRGB ? c.ARGB : c.ColorType == wctAutomatic ? 0u : c.Index;
  const int64_t numbers[] = {AFont.GetCharset(), AFont.GetFamily(), AFont.GetStyle(), AFont.GetUnderline(),
                             AFont.GetSubSuperscript(), AFont.GetScheme(), c.ColorType, colour};
  key += '\0';
  key.append(reinterpret_cast<const char*>(numbers), sizeof numbers);
  const double size = AFont.GetSize() == 0 ? 0.0 : AFont.GetSize();  // -0 as 0, as == has it
  key.append(reinterpret_cast<const char*>(&size), sizeof size);
  return key;
}

TWbFont* TWbFontFinder::Find(const TWbFont& AProbe) {
  if (FIndexed > FFonts.Count()) {
    FIndex.clear();
    FIndexed = 0;
  }
  for (; FIndexed < FFonts.Count(); ++FIndexed)
    if (const TWbFont* f = FFonts.GetItems(FIndexed)) FIndex[Key(*f)].push_back({FIndexed, f});
  const auto it = FIndex.find(Key(AProbe));
  if (it == FIndex.end()) return nullptr;
  for (const auto& [i, indexed] : it->second) {
    TWbFont* f = i < FFonts.Count() ? FFonts.GetItems(i) : nullptr;
    if (f != indexed) {
      // A font deleted meanwhile moved the positions after it: index again.
      FIndex.clear();
      FIndexed = 0;
      return Find(AProbe);
    }
    if (f->Equal(AProbe)) return f;
  }
  return nullptr;
}

void TWbFonts::ResolveIndexedColors(const TWbPalette& palette) {
  for (int i = 0; i < Count(); ++i)
    if (TWbFont* f = GetItems(i); f && f->GetColor().ColorType == wctIndexed)
      f->Color().RGB = WbUtils::ResolveWbColor(f->GetColor(), palette);
}

TWbFont* TWbFonts::GetCommentFont(bool bold) {
  auto probe = std::make_unique<TWbFont>();
  probe->SetName("Tahoma");
  probe->SetSize(8);
  probe->SetColor(WbUtils::RGBToWbColor(0));
  probe->SetFamily(2);
  if (bold) probe->SetStyle(xfsBold);
  TWbFont* found = Find(*probe);
  if (!found) {
    found = probe.get();
    AddFont(std::move(probe));
  }
  found->SetLocked(true);
  return found;
}

void TWbFonts::UpdateDefaultMetrics() {
  if (Count() == 0 || !GetItems(0)) return;
  TWbFont& f = *GetItems(0);
  TLogFontW lf;
  f.GetLogFont(lf);
  const int height = -MulDiv(lf.lfHeight / 20, ScreenDPI, 72);
  // No display to measure on: digits of the default sans fonts are about
  // 0.507 em wide, which gives Calibri 11 its familiar 7 pixels.
  const int em = height < 0 ? -height : height;
  FDigitWidth = std::max(1, static_cast<int>(em * 0.507));
  FFontHeight = height;
}

// ---------------------------------------------------------------------------
// Fills

TWbGradientStop* TWbGradientStopList::Add() {
  FItems.push_back(std::make_unique<TWbGradientStop>());
  return FItems.back().get();
}

TWbGradientStop* TWbGradientStopList::AddStop(const TWbColor& color, double position) {
  TWbGradientStop* s = Add();
  s->Color = color;
  s->Position = position;
  return s;
}

TWbGradientStop* TWbGradientStopList::GetItems(int index) const {
  if (index < 0 || index >= Count()) RaiseListIndexError(index);
  return FItems[static_cast<size_t>(index)].get();
}

void TWbGradientFill::CalcHash() {
  FHash = 0;
  FHashValid = true;
}

bool TWbGradientFill::Equal(const TXLSStyleObject& other) const {
  const auto& g = static_cast<const TWbGradientFill&>(other);
  if (Stops.Count() != g.Stops.Count()) return false;
  for (int i = 0; i < Stops.Count(); ++i) {
    const TWbGradientStop& a = *Stops.GetItems(i);
    const TWbGradientStop& b = *g.Stops.GetItems(i);
    if (!SameColor(a.Color, b.Color) || std::fabs(a.Position - b.Position) > 1e-6) return false;
  }
  auto near = [](double x, double y) { return std::fabs(x - y) <= 1e-6; };
  return GradientType == g.GradientType && near(Degree, g.Degree) && near(Left, g.Left) && near(Right, g.Right) &&
         near(Top, g.Top) && near(Bottom, g.Bottom);
}

void TWbGradientFill::Assign(const TWbGradientFill& g) {
  Stops.Clear();
  for (int i = 0; i < g.Stops.Count(); ++i) Stops.AddStop(g.Stops.GetItems(i)->Color, g.Stops.GetItems(i)->Position);
  GradientType = g.GradientType;
  Degree = g.Degree;
  Left = g.Left;
  Right = g.Right;
  Top = g.Top;
  Bottom = g.Bottom;
  Changed();
}

TWbFill::TWbFill(TXLSStyleObjectList* owner) : TXLSStyleObject(owner) { Clear(); }

void TWbFill::Clear() {
  FGradient.reset();
  FPatternType = efpNone;
  FFgColor = TWbColor();
  FBgColor = TWbColor();
  Changed();
}

void TWbFill::Assign(const TWbFill& f) {
  if (f.FGradient) {
    if (!FGradient) FGradient = std::make_unique<TWbGradientFill>();
    FGradient->Assign(*f.FGradient);
  } else {
    FPatternType = f.FPatternType;
    FFgColor = f.FFgColor;
    FBgColor = f.FBgColor;
  }
  Changed();
}

void TWbFill::SetIsGradient(bool value) {
  if (value && !FGradient) FGradient = std::make_unique<TWbGradientFill>();
  else if (!value) FGradient.reset();
  Changed();
}

void TWbFill::SetPatternType(TWbFillPattern value) {
  FPatternType = value;
  Changed();
}
void TWbFill::SetFgColor(const TWbColor& value) {
  FFgColor = value;
  Changed();
}
void TWbFill::SetBgColor(const TWbColor& value) {
  FBgColor = value;
  Changed();
}

void TWbFill::CalcHash() {
  if (FGradient) {
    FHash = FGradient->GetHash();
  } else {
    FHash = static_cast<int32_t>(static_cast<uint32_t>(WbUtils::WbColorHash(FFgColor)) +
                                 static_cast<uint32_t>(WbUtils::WbColorHash(FBgColor)) + FPatternType);
  }
  FHashValid = true;
}

bool TWbFill::Equal(const TXLSStyleObject& other) const {
  const auto& f = static_cast<const TWbFill&>(other);
  if (FGradient || f.FGradient) return FGradient && f.FGradient && FGradient->Equal(*f.FGradient);
  return FPatternType == f.FPatternType && SameColor(FFgColor, f.FFgColor) && SameColor(FBgColor, f.FBgColor);
}

void TWbFill::DebugText(int level, std::string& text) const {
  if (FGradient) {
    Line(text, level, "[Gradient - not shown]");
    return;
  }
  Line(text, level, std::string("Pattern:") + kPatternNames[FPatternType < 19 ? FPatternType : 0]);
  Line(text, level, "Foreground color:");
  DumpColor(FFgColor, level + 1, text);
  Line(text, level, "Background color:");
  DumpColor(FBgColor, level + 1, text);
}

void TWbFills::AddDefaults() {
  TWbFill* f0 = Add();
  f0->SetPatternType(efpNone);
  f0->SetLocked(true);
  TWbFill* f1 = Add();
  f1->SetPatternType(efpGray125);
  f1->SetLocked(true);
}

void TWbFills::ResolveIndexedColors(const TWbPalette& palette) {
  auto resolve = [&palette](TWbColor& c) {
    if (c.ColorType == wctIndexed) c.RGB = WbUtils::ResolveWbColor(c, palette);
  };
  for (int i = 0; i < Count(); ++i) {
    TWbFill* f = GetItems(i);
    if (!f) continue;
    resolve(f->FgColor());
    resolve(f->BgColor());
    if (TWbGradientFill* g = f->GetGradient())
      for (int s = 0; s < g->Stops.Count(); ++s) resolve(g->Stops.GetItems(s)->Color);
  }
}

// ---------------------------------------------------------------------------
// Borders

TWbBorder::TWbBorder(TXLSStyleObjectList* owner) : TXLSStyleObject(owner) { Clear(); }

void TWbBorder::Clear() {
  FOptions = 0;
  for (auto& l : Lines) l = TWbBorderPr();
  Changed();
}

void TWbBorder::Assign(const TWbBorder& b) {
  FOptions = b.FOptions;
  for (int i = 0; i < 7; ++i) Lines[i] = b.Lines[i];
  Changed();
}

void TWbBorder::SetOptions(uint8_t value) {
  FOptions = value;
  Changed();
}

void TWbBorder::CalcHash() {
  uint32_t h = FOptions;
  for (const auto& l : Lines) h ^= static_cast<uint32_t>(WbUtils::WbColorHash(l.Color)) + l.Style;
  FHash = static_cast<int32_t>(h);
  FHashValid = true;
}

bool TWbBorder::Equal(const TXLSStyleObject& other) const {
  const auto& b = static_cast<const TWbBorder&>(other);
  if (FOptions != b.FOptions) return false;
  for (int i = 0; i < 7; ++i)
    if (!(Lines[i] == b.Lines[i])) return false;
  return true;
}

void TWbBorder::DebugText(int level, std::string& text) const {
  std::string opts = "Options: ";
  if (FOptions & 1) opts += "DiagonalDown ";
  if (FOptions & 2) opts += "DiagonalUp ";
  if (FOptions & 4) opts += "Outline ";
  Line(text, level, opts);
  for (int i = 0; i < 7; ++i) {
    const TWbBorderPr& l = Lines[i];
    if (l.Style == cbsNone) continue;
    Line(text, level, kBorderLineNames[i]);
    Line(text, level + 1, std::string("Style: ") + kBorderStyleNames[l.Style < 14 ? l.Style : 0]);
    Line(text, level + 1, "Color: ");
    DumpColor(l.Color, level + 2, text);
  }
}

void TWbBorders::AddDefaults() {
  TWbBorder* b = Add();
  b->SetLocked(true);
}

// ---------------------------------------------------------------------------
// Colour lists

void TWbColorObj::CalcHash() {
  FHash = WbUtils::WbColorHash(Color);
  FHashValid = true;
}

bool TWbColorObj::Equal(const TXLSStyleObject& other) const {
  return SameColor(Color, static_cast<const TWbColorObj&>(other).Color);
}

TWbColorObj* TWbColorObjs::AddColor(const TWbColor& color) {
  TWbColorObj* c = Add();
  c->Color = color;
  return c;
}

void TWbColorObjs::ResolveIndexedColors(const TWbPalette& palette) {
  for (int i = 0; i < Count(); ++i)
    if (TWbColorObj* c = GetItems(i); c && c->Color.ColorType == wctIndexed)
      c->Color.RGB = WbUtils::ResolveWbColor(c->Color, palette);
}

void TWbIndexColorObj::CalcHash() {
  FHash = static_cast<int32_t>(FRGB);
  FHashValid = true;
}

bool TWbIndexColorObj::Equal(const TXLSStyleObject& other) const {
  return FRGB == static_cast<const TWbIndexColorObj&>(other).FRGB;
}

void TWbIndexColorObj::SetRGB(uint32_t value) {
  FRGB = value;
  Changed();
}

// ---------------------------------------------------------------------------
// Number formats

// The codes Excel gives the built-in ids (14 and 22 stand for the system's
// short date, which the cell texts take from the platform).
const char* const BuiltInNumberFormats[XLS_BUILTIN_NUMFMT_COUNT] = {
    "",         "0",          "0.00",        "#,##0",       "#,##0.00",  "",           "",
    "",         "",           "0%",          "0.00%",       "0.00E+00",  "# ?/?",      "# \?\?/\?\?",
    "m/d/yy",   "d-mmm-yy",   "d-mmm",       "mmm-yy",      "h:mm AM/PM", "h:mm:ss AM/PM", "h:mm",
    "h:mm:ss",  "m/d/yy h:mm", "",           "",            "",          "",           "",
    "",         "",           "",            "",            "",          "",           "",
    "",         "",           "#,##0_);(#,##0)", "#,##0_);[Red](#,##0)", "#,##0.00_);(#,##0.00)",
    "#,##0.00_);[Red](#,##0.00)", "", "", "", "", "mm:ss", "[h]:mm:ss", "mm:ss.0", "##0.0E+0", "@"};

const char* const OldBiffNumberFormats[34] = {
    "General",
    "0",
    "0.00",
    "#,##0",
    "#,##0.00",
    "#,##0\\ _$;\\-#,##0\\ _$",
    "#,##0\\ _$;[Red]\\-#,##0\\ _$",
    "#,##0.00\\ _$;\\-#,##0.00\\ _$",
    "#,##0.00\\ _$;[Red]\\-#,##0.00\\ _$",
    "#,##0\\ \"kr\";\\-#,##0\\ \"kr\"",
    "#,##0\\ \"kr\";[Red]\\-#,##0\\ \"kr\"",
    "#,##0.00\\ \"kr\";\\-#,##0.00\\ \"kr\"",
    "#,##0.00\\ \"kr\";[Red]\\-#,##0.00\\ \"kr\"",
    "0%",
    "0.00%",
    "0.00E+00",
    "#\" \"?/?",
    "#\" \"\?\?/\?\?",
    "yyyy/mm/dd",
    "dd/mmm/yy",
    "dd/mmm",
    "mmm/yy",
    "h:mm\\ AM/PM",
    "h:mm:ss\\ AM/PM",
    "hh:mm",
    "hh:mm:ss",
    "yyyy/mm/dd\\ hh:mm",
    "##0.0E+0",
    "mm:ss",
    "@",
    "_-* #,##0\\ \"$\"_-;\\-* #,##0\\ \"$\"_-;_-* \"-\"\\ \"$\"_-;_-@_-",
    "_-* #,##0\\ _$_-;\\-* #,##0\\ _$_-;_-* \"-\"\\ _$_-;_-@_-",
    "_-* #,##0.00\\ \"kr\"_-;\\-* #,##0.00\\ \"kr\"_-;_-* \"-\"??\\ \"kr\"_-;_-@_-",
    "_-* #,##0.00\\ _$_-;\\-* #,##0.00\\ _$_-;_-* \"-\"??\\ _$_-;_-@_-"};

void TWbNumberFormat::CalcHash() {
  FHash = Utf16Crc(FValue);
  FHashValid = true;
}

bool TWbNumberFormat::Equal(const TXLSStyleObject& other) const {
  return FValue == static_cast<const TWbNumberFormat&>(other).FValue;
}

void TWbNumberFormat::SetValue(const std::string& value) {
  FValue = value;
  Changed();
}

bool TWbNumberFormat::IsUserDefined() const {
  if (FValue.empty()) return false;
  if (Index < 0 || Index >= XLS_BUILTIN_NUMFMT_COUNT) return true;
  return FValue != BuiltInNumberFormats[Index];
}

void TWbNumberFormat::Assign(const TWbNumberFormat& f) {
  if (FLocked) return;
  SetValue(f.FValue);
}

void TWbNumberFormats::AddDefaults() {
  for (int i = 0; i < XLS_BUILTIN_NUMFMT_COUNT; ++i) AddFormat(BuiltInNumberFormats[i], true);
}

TWbNumberFormat* TWbNumberFormats::SetFormat(const std::string& text, int id) {
  if (id < 0) RaiseListIndexError(id);
  if (id < XLS_BUILTIN_NUMFMT_COUNT) {
    TWbNumberFormat* f = GetItems(id);
    f->SetValue(text);
    f->SetChanged(true);
    return f;
  }
  while (Count() <= id) Add();
  TWbNumberFormat* f = GetItems(id);
  f->SetValue(text);
  return f;
}

TWbNumberFormat* TWbNumberFormats::AddFormat(const std::string& text, bool locked) {
  TWbNumberFormat* f = Add();
  f->SetValue(text);
  f->SetLocked(locked);
  return f;
}

// ---------------------------------------------------------------------------
// Cell formats

void TWbCellAlignment::Assign(const TWbCellAlignment& a) {
  Horizontal = a.Horizontal;
  Vertical = a.Vertical;
  Rotation = a.Rotation;
  Options = a.Options;
  Indent = a.Indent;
  RelativeIndent = a.RelativeIndent;
  ReadingOrder = a.ReadingOrder;
}

bool TWbCellAlignment::Equal(const TWbCellAlignment& a) const {
  return Horizontal == a.Horizontal && Vertical == a.Vertical && Rotation == a.Rotation && Options == a.Options &&
         Indent == a.Indent && RelativeIndent == a.RelativeIndent && ReadingOrder == a.ReadingOrder;
}

int32_t TWbCellAlignment::Hash() const {
  return static_cast<int32_t>(static_cast<uint32_t>(Horizontal) + Vertical + static_cast<uint32_t>(Rotation) +
                              Options + static_cast<uint32_t>(Indent) + static_cast<uint32_t>(RelativeIndent) +
                              ReadingOrder);
}

TWbXF::TWbXF(TXLSStyleObjectList* owner)
    : TXLSStyleObject(owner), FAlignment(std::make_unique<TWbCellAlignment>()) {}

void TWbXF::SetProtection(uint8_t value) {
  if (value != FProtection) Changed();
  FProtection = value;
}
// A part changes the content as much as the flags do: the hash follows.
void TWbXF::SetNumberFormat(TWbNumberFormat* value) {
  FNumberFormat = value;
  Changed();
}
void TWbXF::SetFont(TWbFont* value) {
  FFont = value;
  Changed();
}
void TWbXF::SetBorder(TWbBorder* value) {
  FBorder = value;
  Changed();
}
void TWbXF::SetFill(TWbFill* value) {
  FFill = value;
  Changed();
}
void TWbXF::SetStyleXF(TWbXF* value) {
  FStyleXF = value == this ? nullptr : value;
  Changed();
}
void TWbXF::SetQuotePrefix(bool value) {
  if (value != FQuotePrefix) Changed();
  FQuotePrefix = value;
}
void TWbXF::SetPivotButton(bool value) {
  if (value != FPivotButton) Changed();
  FPivotButton = value;
}

void TWbXF::Assign(const TWbXF& x) {
  FAlignment->Assign(*x.FAlignment);
  FProtection = x.FProtection;
  FNumberFormat = x.FNumberFormat;
  FFont = x.FFont;
  FFill = x.FFill;
  FBorder = x.FBorder;
  FStyleXF = x.FStyleXF == this ? nullptr : x.FStyleXF;
  FQuotePrefix = x.FQuotePrefix;
  FPivotButton = x.FPivotButton;
  Changed();
}

void TWbXF::CalcHash() {
  uint32_t h = static_cast<uint32_t>(FAlignment->Hash()) ^ FProtection;
  h ^= static_cast<uint32_t>(HashOf(FNumberFormat));
  h ^= static_cast<uint32_t>(HashOf(FFont));
  h ^= static_cast<uint32_t>(HashOf(FFill));
  h ^= static_cast<uint32_t>(HashOf(FBorder));
  h ^= static_cast<uint32_t>(HashOf(FStyleXF));
  h += static_cast<uint32_t>(FQuotePrefix) + static_cast<uint32_t>(FPivotButton);
  FHash = static_cast<int32_t>(h);
  FHashValid = true;
}

bool TWbXF::Equal(const TXLSStyleObject& other) const {
  const auto& x = static_cast<const TWbXF&>(other);
  if (!FAlignment->Equal(*x.FAlignment) || FProtection != x.FProtection) return false;
  if (!BothEqual(FNumberFormat, x.FNumberFormat) || !BothEqual(FFont, x.FFont) || !BothEqual(FFill, x.FFill) ||
      !BothEqual(FBorder, x.FBorder))
    return false;
  if (FQuotePrefix != x.FQuotePrefix || FPivotButton != x.FPivotButton) return false;
  if (FStyleXF && x.FStyleXF && FStyleXF->Index != x.FStyleXF->Index) return false;
  return true;
}

void TWbXFs::AddDefaults() {
  TWbXF* xf = Add();
  xf->SetLocked(true);
  for (int i = 0; i < Count(); ++i)
    if (TWbXF* x = GetItems(i)) FStyleSheet.SetXFDefaults(*x);
}

int TWbXFs::AddXF(std::unique_ptr<TWbXF> xf) { return TXLSStyleObjectList::Add(std::move(xf)); }

void TWbXFs::FreeXF(TWbXF* xf) {
  if (!xf) return;
  const int i = xf->Index;
  if (i >= 0 && i < Count() && GetItems(i) == xf) FreeItem(i);
  else if (const int j = IndexOfItem(xf); j >= 0) FreeItem(j);
}

// ---------------------------------------------------------------------------
// Cell styles

void TWbCellStyle::CalcHash() {
  const uint32_t h = static_cast<uint32_t>(Utf16Crc(FName)) + static_cast<uint32_t>(FCustomBuiltin) +
                     static_cast<uint32_t>(FBuiltinId) + static_cast<uint32_t>(FHidden) +
                     static_cast<uint32_t>(FILevel);
  FHash = static_cast<int32_t>(h ^ static_cast<uint32_t>(HashOf(FXF)));
  FHashValid = true;
}

bool TWbCellStyle::Equal(const TXLSStyleObject& other) const {
  const auto& s = static_cast<const TWbCellStyle&>(other);
  return FBuiltinId == s.FBuiltinId && FCustomBuiltin == s.FCustomBuiltin && FHidden == s.FHidden &&
         FILevel == s.FILevel && FName == s.FName && BothEqual(FXF, s.FXF);
}

void TWbCellStyles::AddDefaults() {
  TWbCellStyle* s = Add();
  s->SetName("Normal");
  s->SetBuiltinId(0);
  s->SetLocked(true);
}

TWbCellStyle* TWbCellStyles::Find(const std::string& name) const {
  for (int i = 0; i < Count(); ++i) {
    TWbCellStyle* s = GetItems(i);
    if (s && UUnicode::AsciiSameText(s->GetName(), name)) return s;
  }
  return nullptr;
}

TWbCellStyle* TWbCellStyles::FindOrAdd(const std::string& name) {
  if (TWbCellStyle* s = Find(name)) return s;
  TWbCellStyle* s = Add();
  s->SetName(name);
  return s;
}

// ---------------------------------------------------------------------------
// DXFs and table styles

void TWbDXF::CalcHash() {
  uint32_t h = 0;
  h ^= static_cast<uint32_t>(HashOf(FFont.get()));
  h ^= static_cast<uint32_t>(HashOf(FNumFmt.get()));
  h ^= static_cast<uint32_t>(HashOf(FFill.get()));
  h ^= static_cast<uint32_t>(HashOf(FBorder.get()));
  if (FAlignment) h ^= static_cast<uint32_t>(FAlignment->Hash());
  FHash = static_cast<int32_t>(h + FProtection + (FFontStylesOff << 8) + (FUnderlineOff ? 0x10000 : 0));
  FHashValid = true;
}

bool TWbDXF::Equal(const TXLSStyleObject&) const { throw Exception("TODO"); }

template <typename T>
T* TWbDXF::CreatePart(std::unique_ptr<T>& part, const char* name) {
  if (part) throw Exception(std::string("DXF->") + name + " is allready set");
  part = std::make_unique<T>();
  Changed();
  return part.get();
}

struct TWbDXF::TKept {
  std::shared_ptr<TXbDOMNode> Xml;
  std::unique_ptr<TWbFont> Font;
  std::unique_ptr<TWbNumberFormat> NumFmt;
  std::unique_ptr<TWbFill> Fill;
  std::unique_ptr<TWbBorder> Border;
  std::unique_ptr<TWbCellAlignment> Alignment;
  uint8_t Protection = 0;
  TWbFontStyles FontStylesOff = 0;
  bool UnderlineOff = false;
};

namespace {
template <typename T>
std::unique_ptr<T> CopyPart(const std::unique_ptr<T>& part) {
  if (!part) return nullptr;
  auto copy = std::make_unique<T>();
  copy->Assign(*part);
  return copy;
}

// Whether a part is as it was kept; a colour not given is the same as
// another not given (the formats of a file name only what they change).
bool SameColorValue(const TWbColor& a, const TWbColor& b) {
  return a.ColorType == b.ColorType && (a.ColorType == wctUnassigned || WbUtils::WbColorEqual(a, b));
}

bool SameContent(const TWbFont& a, const TWbFont& b) {
  return a.GetName() == b.GetName() && a.GetCharset() == b.GetCharset() && a.GetFamily() == b.GetFamily() &&
         a.GetStyle() == b.GetStyle() && a.GetUnderline() == b.GetUnderline() &&
         a.GetSubSuperscript() == b.GetSubSuperscript() && SameColorValue(a.GetColor(), b.GetColor()) &&
         a.GetSize() == b.GetSize() && a.GetScheme() == b.GetScheme();
}

bool SameContent(const TWbFill& a, const TWbFill& b) {
  if (a.GetGradient() || b.GetGradient()) return a.Equal(b);
  return a.GetPatternType() == b.GetPatternType() && SameColorValue(a.GetFgColor(), b.GetFgColor()) &&
         SameColorValue(a.GetBgColor(), b.GetBgColor());
}

bool SameContent(const TWbBorder& a, const TWbBorder& b) {
  if (a.GetOptions() != b.GetOptions()) return false;
  for (int i = 0; i < 7; ++i)
    if (a.Lines[i].Style != b.Lines[i].Style || !SameColorValue(a.Lines[i].Color, b.Lines[i].Color)) return false;
  return true;
}

bool SameContent(const TWbNumberFormat& a, const TWbNumberFormat& b) { return a.GetValue() == b.GetValue(); }
bool SameContent(const TWbCellAlignment& a, const TWbCellAlignment& b) { return a.Equal(b); }

template <typename T>
bool SamePart(const std::unique_ptr<T>& a, const std::unique_ptr<T>& b) {
  if (!a || !b) return !a && !b;
  return SameContent(*a, *b);
}
} // namespace

void TWbDXF::KeepXml(std::shared_ptr<TXbDOMNode> xml) {
  if (!xml) {
    FKept.reset();
    return;
  }
  auto kept = std::make_shared<TKept>();
  kept->Xml = std::move(xml);
  kept->Font = CopyPart(FFont);
  kept->NumFmt = CopyPart(FNumFmt);
  kept->Fill = CopyPart(FFill);
  kept->Border = CopyPart(FBorder);
  kept->Alignment = CopyPart(FAlignment);
  kept->Protection = FProtection;
  kept->FontStylesOff = FFontStylesOff;
  kept->UnderlineOff = FUnderlineOff;
  FKept = std::move(kept);
}

const std::shared_ptr<TXbDOMNode>& TWbDXF::KeptXml() const {
  static const std::shared_ptr<TXbDOMNode> none;
  if (!FKept) return none;
  const TKept& k = *FKept;
  // A part made, changed or set through the model since: the fields say
  // what the format is now.
  if (!SamePart(FFont, k.Font) || !SamePart(FNumFmt, k.NumFmt) || !SamePart(FFill, k.Fill) ||
      !SamePart(FBorder, k.Border) || !SamePart(FAlignment, k.Alignment) || FProtection != k.Protection ||
      FFontStylesOff != k.FontStylesOff || FUnderlineOff != k.UnderlineOff)
    return none;
  return k.Xml;
}

TWbFont* TWbDXF::CreateFont() { return CreatePart(FFont, "Font"); }
TWbNumberFormat* TWbDXF::CreateNumFmt() { return CreatePart(FNumFmt, "NumFmt"); }
TWbFill* TWbDXF::CreateFill() { return CreatePart(FFill, "Fill"); }
TWbBorder* TWbDXF::CreateBorder() { return CreatePart(FBorder, "Border"); }
TWbCellAlignment* TWbDXF::CreateAlignment() { return CreatePart(FAlignment, "Alignment"); }

TWbTableStyleElement* TWbTableStyleElements::Add() {
  FItems.push_back(std::make_unique<TWbTableStyleElement>());
  return FItems.back().get();
}

TWbTableStyleElement* TWbTableStyleElements::GetItems(int index) const {
  if (index < 0 || index >= Count()) RaiseListIndexError(index);
  return FItems[static_cast<size_t>(index)].get();
}

void TWbTableStyle::CalcHash() { throw Exception("TODO"); }
bool TWbTableStyle::Equal(const TXLSStyleObject&) const { throw Exception("TODO"); }

void TWbTableStyle::Clear() {
  Elements.Clear();
  Name.clear();
  Pivot = Table = true;
}

void TWbTableStyles::Clear() {
  TXLSStyleObjectList::Clear();
  DefaultTableStyle.clear();
  DefaultPivotStyle.clear();
}

// ---------------------------------------------------------------------------
// XF editor

TWbXFEditor::TWbXFEditor(TWbDataStyleSheet& styleSheet)
    : FStyleSheet(styleSheet), FScratch(std::make_unique<TWbXF>()),
      FScratchNumFmt(std::make_unique<TWbNumberFormat>()), FScratchFont(std::make_unique<TWbFont>()),
      FScratchFill(std::make_unique<TWbFill>()), FScratchBorder(std::make_unique<TWbBorder>()) {
  FScratch->SetNumberFormat(FScratchNumFmt.get());
  FScratch->SetFont(FScratchFont.get());
  FScratch->SetFill(FScratchFill.get());
  FScratch->SetBorder(FScratchBorder.get());
}

TWbXFEditor::~TWbXFEditor() = default;

void TWbXFEditor::UseXFIndex(int index) {
  TWbXF* xf = FStyleSheet.XFs().GetItems(index);
  if (!xf) throw Exception("Cell format " + std::to_string(index) + " does not exist");
  UseXF(xf);
}

TWbXF* TWbXFEditor::UseDefaultXF() {
  TWbXF* xf = FStyleSheet.XFs().GetItems(0);
  UseXF(xf);
  return xf;
}

void TWbXFEditor::ReleaseXF(TWbXF* xf) {
  if (!xf) return;
  if (auto* p = xf->GetNumberFormat()) p->Release();
  if (auto* p = xf->GetFont()) p->Release();
  if (auto* p = xf->GetFill()) p->Release();
  if (auto* p = xf->GetBorder()) p->Release();
  xf->Release();
}

TWbFont* TWbXFEditor::UseFont(const TWbFont& probe) {
  TWbFont* f = FStyleSheet.Fonts().Find(probe);
  if (!f) throw Exception("Can not find font");
  f->AddRef();
  return f;
}

void TWbXFEditor::UseFontRuns(const TWbFontRun* runs, int count) {
  for (int i = 0; i < count; ++i)
    if (runs[i].Font) runs[i].Font->AddRef();
}

bool TWbXFEditor::FontInUse(const TWbFont* font) const {
  for (TWbXFs* list : {&FStyleSheet.XFs(), &FStyleSheet.StyleXFs()})
    for (int i = 0; i < list->Count(); ++i)
      if (const TWbXF* xf = list->GetItems(i); xf && xf->GetFont() == font) return true;
  return false;
}

void TWbXFEditor::ReleaseRunFont(TWbFont* font) {
  if (!font) return;
  font->Release();
  TWbFonts& fonts = FStyleSheet.Fonts();
  if (font->Locked() || font->RefCount() != 0 || font->Owner() != &fonts) return;
  if (FDeferRunFonts) {
    FFreedRunFonts.push_back(font);
    return;
  }
  // A cell format may still point at the font even though its count says
  // otherwise; such a font stays.
  if (FontInUse(font)) return;
  const int i = fonts.IndexOfItem(font);
  if (i >= 0) fonts.Delete(i);
}

void TWbXFEditor::DeleteFreedRunFonts() {
  FDeferRunFonts = false;
  std::vector<TWbFont*> freed;
  freed.swap(FFreedRunFonts);
  if (freed.empty()) return;
  std::unordered_set<const TIndexObject*> gone;
  for (const TWbFont* f : freed)
    if (f->RefCount() <= 0 && !f->Locked()) gone.insert(f);
  // A cell format may still point at a font even though its count says
  // otherwise; such a font stays.
  for (TWbXFs* list : {&FStyleSheet.XFs(), &FStyleSheet.StyleXFs()})
    for (int i = 0; i < list->Count(); ++i)
      if (const TWbXF* xf = list->GetItems(i)) gone.erase(xf->GetFont());
  if (!gone.empty()) FStyleSheet.Fonts().DeleteWhere([&](const TIndexObject* f, int) { return gone.count(f) > 0; });
}

void TWbXFEditor::ReleaseFontRuns(const TWbFontRun* runs, int count) {
  for (int i = 0; i < count; ++i) ReleaseRunFont(runs[i].Font);
}

void TWbXFEditor::ReleaseSSTRunFonts(const void* runs, int count) {
  const auto* p = static_cast<const uint8_t*>(runs);
  for (int i = 0; i < count; ++i) {
    TWbFontRun run;
    std::memcpy(&run, p + i * sizeof(TWbFontRun), sizeof run);
    ReleaseRunFont(run.Font);
  }
}

void TWbXFEditor::LockList(TXLSStyleObjectList& list) {
  for (int i = 0; i < list.Count(); ++i)
    if (TXLSStyleObject* o = list.GetItems(i)) o->SetLocked(true);
}

void TWbXFEditor::LockAll() {
  LockList(FStyleSheet.NumberFormats());
  LockList(FStyleSheet.Fonts());
  LockList(FStyleSheet.Fills());
  LockList(FStyleSheet.Borders());
}

std::vector<bool> TWbXFEditor::InUse(const TXLSStyleObjectList& list) const {
  std::vector<bool> used(static_cast<size_t>(list.Count()), false);
  auto mark = [&](const TXLSStyleObject* o) {
    if (o && o->Owner() == &list && o->Index >= 0 && o->Index < list.Count() && list.GetItems(o->Index) == o)
      used[static_cast<size_t>(o->Index)] = true;
  };
  for (TWbXFs* xfs : {&FStyleSheet.XFs(), &FStyleSheet.StyleXFs()})
    for (int i = 0; i < xfs->Count(); ++i)
      if (const TWbXF* xf = xfs->GetItems(i)) {
        mark(xf->GetNumberFormat());
        mark(xf->GetFont());
        mark(xf->GetFill());
        mark(xf->GetBorder());
      }
  return used;
}

namespace {
// Nothing holds the item: no counted reference, no lock.
bool Unreferenced(const TXLSStyleObject* item) { return item && !item->Locked() && item->RefCount() <= 0; }
} // namespace

void TWbXFEditor::PurgeList(TXLSStyleObjectList& list, const std::vector<bool>& inUse) {
  // One pass: a workbook may carry hundreds of thousands of unused items.
  list.DeleteWhere([&inUse](TIndexObject* item, int position) {
    return Unreferenced(static_cast<TXLSStyleObject*>(item)) && !inUse[static_cast<size_t>(position)];
  });
}

void TWbXFEditor::PurgeList(TXLSStyleObjectList& list) { PurgeList(list, InUse(list)); }

void TWbXFEditor::CheckPurge() {
  if (++PurgeCounter < PurgeInterval) return;
  PurgeCounter = 0;
  // Cell formats go first, so that the fonts, fills and borders that only the
  // freed formats used can go too, and none that a remaining format points
  // at is ever freed. Only those at the end leave the list; the others leave
  // their slot, as cells hold formats by index.
  TWbXFs& xfs = FStyleSheet.XFs();
  int end = xfs.Count();
  while (end > 0 && Unreferenced(xfs.GetItems(end - 1))) --end;
  xfs.DeleteFrom(end);
  for (int i = 0; i < xfs.Count(); ++i)
    if (TWbXF* xf = xfs.GetItems(i); Unreferenced(xf)) xfs.FreeXF(xf);
  PurgeList(FStyleSheet.Fonts());
  PurgeList(FStyleSheet.Fills());
  PurgeList(FStyleSheet.Borders());
}

// ---------------------------------------------------------------------------
// Style sheet

TWbDataStyleSheet::TWbDataStyleSheet(TWbPalette* palette)
    : FOwnPalette(palette ? nullptr : std::make_unique<TWbPalette>()),
      FPalette(palette ? palette : FOwnPalette.get()) {
  FXFs = std::make_unique<TWbXFs>(*this);
  FDXFs = std::make_unique<TWbDXFs>();
  FStyleXFs = std::make_unique<TWbXFs>(*this);
  FNumberFormats = std::make_unique<TWbNumberFormats>();
  FFonts = std::make_unique<TWbFonts>();
  FFills = std::make_unique<TWbFills>();
  FBorders = std::make_unique<TWbBorders>();
  FCellStyles = std::make_unique<TWbCellStyles>();
  FTableStyles = std::make_unique<TWbTableStyles>();
  FMRUColors = std::make_unique<TWbColorObjs>();
  FIndexColors = std::make_unique<TWbIndexColorObjs>();
  FXFEditor = std::make_unique<TWbXFEditor>(*this);
  Clear();
}

TWbDataStyleSheet::~TWbDataStyleSheet() {
  // Formats point into the part tables: they go first.
  FXFs.reset();
  FStyleXFs.reset();
  FCellStyles.reset();
}

void TWbDataStyleSheet::Clear() {
  // Formats are emptied before the tables their pointers go into would be
  // rebuilt, and refilled after, so that no format ever points at a freed part.
  FXFs->ClearItems();
  FStyleXFs->ClearItems();
  FCellStyles->ClearItems();
  FNumberFormats->Clear();
  FFonts->Clear();
  FFills->Clear();
  FBorders->Clear();
  FCellStyles->Clear();
  FTableStyles->Clear();
  FMRUColors->Clear();
  FIndexColors->Clear();
  FXFs->Clear();
  FStyleXFs->Clear();
  FDXFs->Clear();
}

void TWbDataStyleSheet::ResolveIndexedColors() {
  FFills->ResolveIndexedColors(*FPalette);
  FMRUColors->ResolveIndexedColors(*FPalette);
  FFonts->ResolveIndexedColors(*FPalette);
}

void TWbDataStyleSheet::GetDPI(int& horizontal, int& vertical) const {
  horizontal = TWbFonts::ScreenDPI;
  vertical = TWbFonts::ScreenDPI;
}

void TWbDataStyleSheet::SetXFDefaults(TWbXF& xf) {
  xf.SetBorder(FBorders->GetItems(0));
  xf.SetFill(FFills->GetItems(0));
  xf.SetFont(FFonts->GetItems(0));
  xf.SetNumberFormat(FNumberFormats->GetItems(0));
  xf.SetStyleXF(nullptr);
}

void TWbDataStyleSheet::Compact() {
  FXFEditor->PurgeCounter = TWbXFEditor::PurgeInterval - 1;
  FXFEditor->CheckPurge();
  FNumberFormats->ReIndex(0);
  FFonts->ReIndex(0);
  FFills->ReIndex(0);
  FBorders->ReIndex(0);
  FCellStyles->ReIndex(0);
  FTableStyles->ReIndex(0);
  FMRUColors->ReIndex(0);
  FIndexColors->ReIndex(0);
  FXFs->ReIndex(0);
  FStyleXFs->ReIndex(0);
  FDXFs->ReIndex(0);
}
