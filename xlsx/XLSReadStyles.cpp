// The style sheet and shared strings of a read package, and the element
// converters the sheet readers share.
#include <algorithm>
#include <unordered_map>

#include "UException.h"
#include "UUnicode.h"
#include "WbDataSST.h"
#include "WbDataStyleSheet.h"
#include "WbFileData.h"
#include "XLSEnumLiterals.h"
#include "XLSFontStyleFlags.h"
#include "XLSReadXLSX.h"
#include "XLSSimpleDOM.h"
#include "XPGDocXLSX.h"
#include "XPGSchema.h"
#include "XbStreamAdapters.h"

namespace {
// The model's underline for a literal of the schema; an unknown one underlines.
TWbUnderline UnderlineOf(uint8_t literal) {
  switch (literal) {
  case XbEnum::Ordinal(TXbEnumType::ST_UnderlineValues, "single"): return xulSingle;
  case XbEnum::Ordinal(TXbEnumType::ST_UnderlineValues, "double"): return xulDouble;
  case XbEnum::Ordinal(TXbEnumType::ST_UnderlineValues, "singleAccounting"): return xulSingleAccount;
  case XbEnum::Ordinal(TXbEnumType::ST_UnderlineValues, "doubleAccounting"): return xulDoubleAccount;
  case XbEnum::Ordinal(TXbEnumType::ST_UnderlineValues, "none"): return xulNone;
  default: return xulSingle;
  }
}

TWbSubSuperscript SubSuperscriptOf(uint8_t literal) {
  switch (literal) {
  case XbEnum::Ordinal(TXbEnumType::ST_VerticalAlignRun, "superscript"): return xssSuperscript;
  case XbEnum::Ordinal(TXbEnumType::ST_VerticalAlignRun, "subscript"): return xssSubscript;
  default: return xssNone;
  }
}

template <typename TSource>
void ReadFontProperties(const TSource& t, TWbFont& font, const TWbPalette& palette) {
  font.SetCharset(t.charset->WasRead() ? t.charset->val : 0);
  TWbColor color;
  color.ColorType = wctAutomatic;
  if (t.color->WasRead()) color = TXLSReadXLSX::ReadColor(*t.color, palette);
  font.SetColor(color);
  if (t.family->WasRead()) font.SetFamily(t.family->val);
  if (t.scheme->WasRead() && t.scheme->val != XbEnumUnset) font.SetScheme(t.scheme->val);
  if (t.u->WasRead()) font.SetUnderline(UnderlineOf(t.u->val));
  else font.SetUnderline(xulNone);
  if (t.vertAlign->WasRead() && t.vertAlign->val != XbEnumUnset) {
    font.SetSubSuperscript(SubSuperscriptOf(t.vertAlign->val));
  }
  font.SetSize(t.sz->WasRead() ? t.sz->val : 0);
  TWbFontStyles style = 0;
  ForEachFontStyle(t, [&style](const TCT_BooleanProperty& p, uint8_t bit) {
    if (p.Present && p.val) style |= bit;
  });
  font.SetStyle(style);
}

// The file's items go over the locked defaults at their own positions and
// after them as new items, so every file index is the model index.
template <typename TList, typename TItem, typename TFill>
void ReadLockedList(TList& list, int fileCount, TFill fill) {
  const int locked = list.LockedCount();
  for (int k = 0; k < fileCount; ++k) {
    TItem* item = k < locked && k < list.Count() ? list.GetItems(k) : list.Add();
    if (k < locked) item->Clear();
    fill(k, *item);
  }
}
} // namespace

TWbColor TXLSReadXLSX::ReadColor(const TCT_Color& c, const TWbPalette& palette) {
  TWbColor color;
  if (c.auto_) {
    color.ColorType = wctAutomatic;
  } else if (c.theme >= 0) {
    color.ColorType = wctTheme;
    color.Index = static_cast<uint8_t>(std::min(c.theme, 255));
  } else if (c.indexed < 0) {
    color.ColorType = wctRGB;
    color.ARGB = static_cast<uint32_t>(c.rgb);
  } else {
    color.ColorType = wctIndexed;
    color.Index = static_cast<uint8_t>(std::min(c.indexed, 255));
  }
  color.Tint = c.tint;
  color.RGB = WbUtils::ResolveWbColor(color, palette);
  return color;
}

void TXLSReadXLSX::ReadFont(const TCT_Font& source, TWbFont& font) const {
  font.SetName(source.name->WasRead() ? source.name->val : std::string());
  ReadFontProperties(source, font, FManager->Palette());
}

TWbFont* TXLSReadXLSX::ReadRunFont(const TCT_RPrElt& source) {
  TWbFont probe;
  probe.SetName(source.rFont->WasRead() ? source.rFont->val : std::string());
  ReadFontProperties(source, probe, FManager->Palette());
  TWbFonts& fonts = FManager->StyleSheet().Fonts();
  if (!FRunFonts) FRunFonts = std::make_unique<TWbFontFinder>(fonts);
  if (TWbFont* found = FRunFonts->Find(probe)) {
    found->AddRef();
    return found;
  }
  // A run may use a font the styles part never lists: the font is added
  // rather than the whole workbook refused.
  TWbFont* added = fonts.Add();
  added->Assign(probe);
  added->AddRef();
  return added;
}

void TXLSReadXLSX::ReadFill(const TCT_Fill& source, TWbFill& fill) const {
  const TWbPalette& palette = FManager->Palette();
  if (source.patternFill->WasRead()) {
    const TCT_PatternFill& p = *source.patternFill;
    fill.SetPatternType(p.patternType == XbEnumUnset ? efpNone : static_cast<TWbFillPattern>(p.patternType));
    // A colour the fill does not name stays unnamed, as the file has it: the
    // reader's own (a pattern's automatic colours, a differential format's
    // colour left as it is), not white, which would hide the pattern.
    TWbColor unassigned;
    unassigned.ColorType = wctUnassigned;
    fill.SetFgColor(p.fgColor->WasRead() ? ReadColor(*p.fgColor, palette) : unassigned);
    fill.SetBgColor(p.bgColor->WasRead() ? ReadColor(*p.bgColor, palette) : unassigned);
  } else if (source.gradientFill->WasRead()) {
    const TCT_GradientFill& g = *source.gradientFill;
    fill.SetIsGradient(true);
    TWbGradientFill& t = *fill.GetGradient();
    t.Stops.Clear();
    for (int i = 0; i < g.stop.Count(); ++i) {
      const TCT_GradientStop& s = *g.stop[i];
      t.Stops.AddStop(ReadColor(*s.color, palette), s.position);
    }
    t.GradientType = g.type;
    t.Degree = g.degree;
    t.Left = g.left;
    t.Right = g.right;
    t.Top = g.top;
    t.Bottom = g.bottom;
    fill.Changed();
  }
}

void TXLSReadXLSX::ReadBorder(const TCT_Border& source, TWbBorder& border) const {
  border.SetOptions(static_cast<uint8_t>((source.diagonalDown ? 1 : 0) | (source.diagonalUp ? 2 : 0) |
                                         (source.outline ? 4 : 0)));
  const TWbPalette& palette = FManager->Palette();
  auto line = [&palette](const TCT_BorderPr& from, TWbBorderPr& to) {
    to.Style = static_cast<TWbCellBorderStyle>(from.style);
    if (from.color->WasRead()) to.Color = ReadColor(*from.color, palette);
  };
  line(*source.left, border.Left());
  line(*source.right, border.Right());
  line(*source.top, border.Top());
  line(*source.bottom, border.Bottom());
  line(*source.diagonal, border.Diagonal());
  line(*source.vertical, border.Vertical());
  line(*source.horizontal, border.Horizontal());
  border.Changed();
}

void TXLSReadXLSX::ReadAlignment(const TCT_CellAlignment& a, TWbCellAlignment& t) {
  t.Horizontal = a.horizontal == XbEnumUnset ? 0 : a.horizontal;
  t.Vertical = a.vertical == XbEnumUnset ? 2 : a.vertical;
  t.Rotation = a.textRotation;
  t.Options = static_cast<uint8_t>((a.wrapText ? 1 : 0) | (a.shrinkToFit ? 2 : 0) | (a.justifyLastLine ? 4 : 0));
  t.Indent = a.indent;
  t.RelativeIndent = a.relativeIndent;
  t.ReadingOrder = static_cast<uint8_t>(a.readingOrder);
}

uint8_t TXLSReadXLSX::ReadProtection(const TCT_CellProtection& p) {
  // Absent attributes count as false here, whatever the schema default.
  const bool locked = p.WasRead() && p.locked;
  return static_cast<uint8_t>((locked ? 1 : 0) | (p.hidden ? 2 : 0));
}

void TXLSReadXLSX::ReadRichText(const TCT_Rst& source, std::string& text, std::vector<TWbFontRun>& runs) {
  text.clear();
  runs.clear();
  int units = 0;
  for (int i = 0; i < source.r.Count(); ++i) {
    const TCT_RElt& r = *source.r[i];
    const bool hasProps = r.rPr->WasRead();
    if (i > 0 || hasProps) runs.push_back({units, hasProps ? ReadRunFont(*r.rPr) : nullptr});
    text += r.t;
    units += static_cast<int>(UUnicode::Utf16Length(r.t));
  }
}

// ---------------------------------------------------------------------------

int TXLSReadXLSX::StyleIndex(int index, int count, const char* what) {
  if (index >= 0 && index < count) return index;
  if (FStyleIndexWarnings.emplace(what, index).second)
    if (TXLSErrorManager* errors = FManager->Errors())
      errors->Warning(std::string(what) + " " + std::to_string(index), 2002);
  return 0;
}

void TXLSReadXLSX::ReadStyles() {
  std::unique_ptr<TStream> stream = FFileData->Package().GetStylesStream();
  if (!stream) return;
  std::unique_ptr<TXPGDocXLSX> doc = NewDoc();
  {
    TXbStreamInput input(*stream);
    doc->LoadFromStream(input);
  }
  const TCT_Stylesheet& s = *doc->GetStyleSheet();
  TWbDataStyleSheet& ss = FManager->StyleSheet();

  TWbNumberFormats& formats = ss.NumberFormats();
  for (int i = 0; i < s.numFmts->numFmt.Count(); ++i) {
    const TCT_NumFmt& f = *s.numFmts->numFmt[i];
    // The model's entries cost beside the schema objects they are read from
    // (measured: bench/ReadBudgetBench.cpp).
    FBudget->TakeBytes(ModelNumberFormatBytes + XbHeapBytes(f.formatCode.size() + 1));
    // Ids are 16-bit in every producer; a larger one would only grow the list.
    if (f.numFmtId > 0xFFFF) throw Exception("Invalid number format id " + std::to_string(f.numFmtId));
    formats.SetFormat(f.formatCode, f.numFmtId);
  }

  ReadLockedList<TWbFonts, TWbFont>(ss.Fonts(), s.fonts->font.Count(),
                                    [&](int k, TWbFont& f) { ReadFont(*s.fonts->font[k], f); });
  ReadLockedList<TWbFills, TWbFill>(ss.Fills(), s.fills->fill.Count(),
                                    [&](int k, TWbFill& f) { ReadFill(*s.fills->fill[k], f); });
  ReadLockedList<TWbBorders, TWbBorder>(ss.Borders(), s.borders->border.Count(),
                                        [&](int k, TWbBorder& b) { ReadBorder(*s.borders->border[k], b); });
  if (s.fonts->font.Count() > 0) ss.Fonts().UpdateDefaultMetrics();

  auto readXFs = [&](const TCT_XfXbList& list, TWbXFs& target) {
    const int locked = target.LockedCount();
    for (int k = 0; k < list.Count(); ++k)
      ReadXF(*list[k], k < locked && k < target.Count() ? *target.GetItems(k) : *target.Add());
  };
  readXFs(s.cellStyleXfs->xf, ss.StyleXFs());
  readXFs(s.cellXfs->xf, ss.XFs());

  ReadCellStyles(s);
  ReadDXFs(s);
  ReadTableStyles(s);
  ReadStyleColors(s);
}

void TXLSReadXLSX::ReadXF(const TCT_Xf& x, TWbXF& xf) {
  TWbDataStyleSheet& ss = FManager->StyleSheet();
  TWbNumberFormats& formats = ss.NumberFormats();
  xf.SetApply(static_cast<uint8_t>((x.applyNumberFormat ? 0x01 : 0) | (x.applyFont ? 0x02 : 0) |
                                   (x.applyFill ? 0x04 : 0) | (x.applyBorder ? 0x08 : 0) |
                                   (x.applyAlignment ? 0x10 : 0) | (x.applyProtection ? 0x20 : 0)));
  xf.SetFill(ss.Fills().GetItems(StyleIndex(x.fillId, ss.Fills().Count(), "fill")));
  xf.SetBorder(ss.Borders().GetItems(StyleIndex(x.borderId, ss.Borders().Count(), "border")));
  xf.SetFont(ss.Fonts().GetItems(StyleIndex(x.fontId, ss.Fonts().Count(), "font")));
  TWbNumberFormat* format = x.numFmtId >= 0 && x.numFmtId < formats.Count() ? formats.GetItems(x.numFmtId) : nullptr;
  if (!format) format = formats.GetItems(StyleIndex(x.numFmtId, 0, "number format"));
  xf.SetNumberFormat(format);
  xf.SetStyleXF(ss.StyleXFs().GetItems(StyleIndex(x.xfId, ss.StyleXFs().Count(), "cell style format")));
  if (x.alignment->WasRead()) ReadAlignment(*x.alignment, xf.Alignment());
  if (x.protection->WasRead()) xf.SetProtection(ReadProtection(*x.protection));
  xf.SetQuotePrefix(x.quotePrefix);
  xf.SetPivotButton(x.pivotButton);
  xf.Changed();
}

void TXLSReadXLSX::ReadCellStyles(const TCT_Stylesheet& s) {
  TWbDataStyleSheet& ss = FManager->StyleSheet();
  // The Normal style carries its localised name in most files ("Standard",
  // "Обычный"): the file's style on the first style XF without another
  // built-in id takes the place of the default Normal under its own name,
  // so the built-in slot is not held twice.
  TWbCellStyle* normal = ss.CellStyles().Count() > 0 ? ss.CellStyles().GetItems(0) : nullptr;
  if (normal && normal->GetBuiltinId() != 0) normal = nullptr;
  // The styles by name (as Find compares them: ASCII letters folded), the
  // first of each name: a lookup through all of them for each of tens of
  // thousands of styles made the read quadratic.
  TWbCellStyles& styles = ss.CellStyles();
  std::unordered_map<std::string, TWbCellStyle*> byName;
  for (int i = 0; i < styles.Count(); ++i)
    if (TWbCellStyle* style = styles.GetItems(i)) byName.emplace(UUnicode::AsciiUpperCase(style->GetName()), style);
  for (int i = 0; normal && i < s.cellStyles->cellStyle.Count(); ++i)
    if (UUnicode::AsciiSameText(s.cellStyles->cellStyle[i]->name, normal->GetName())) normal = nullptr;
  for (int i = 0; i < s.cellStyles->cellStyle.Count(); ++i) {
    const TCT_CellStyle& c = *s.cellStyles->cellStyle[i];
    FBudget->TakeBytes(ModelCellStyleBytes + XbHeapBytes(c.name.size() + 1));
    TWbXF* xf = ss.StyleXFs().GetItems(StyleIndex(c.xfId, ss.StyleXFs().Count(), "cell style format"));
    const std::string key = UUnicode::AsciiUpperCase(c.name);
    const auto found = byName.find(key);
    TWbCellStyle* style = found == byName.end() ? nullptr : found->second;
    int builtinId = c.builtinId;
    if (!style && normal && builtinId <= 0 && c.xfId == 0) {
      // Renamed: its old name now finds the next style of that name, if any.
      byName.erase(UUnicode::AsciiUpperCase(normal->GetName()));
      for (int k = 0; k < styles.Count(); ++k)
        if (TWbCellStyle* other = styles.GetItems(k); other && other != normal)
          byName.emplace(UUnicode::AsciiUpperCase(other->GetName()), other);
      normal->SetName(c.name);
      style = normal;
      normal = nullptr;
      builtinId = 0;
      byName.insert_or_assign(key, style);
    }
    if (!style) {
      style = styles.Add();
      style->SetName(c.name);
      byName.emplace(key, style);
    }
    style->SetBuiltinId(builtinId);
    style->SetCustomBuiltin(c.customBuiltin);
    style->SetHidden(c.hidden);
    style->SetILevel(c.iLevel);
    style->SetXF(xf);
    // The purge before writing keeps what a cell style uses.
    ss.XFEditor().UseXF(xf);
  }
}

void TXLSReadXLSX::ReadDXFs(const TCT_Stylesheet& s) {
  TWbDataStyleSheet& ss = FManager->StyleSheet();
  for (int i = 0; i < s.dxfs->dxf.Count(); ++i) {
    const TCT_Dxf& d = *s.dxfs->dxf[i];
    TWbDXF* dxf = ss.DXFs().Add();
    if (d.font->WasRead()) ReadFont(*d.font, *dxf->CreateFont());
    if (d.numFmt->WasRead()) {
      TWbNumberFormat& format = *dxf->CreateNumFmt();
      format.SetValue(d.numFmt->formatCode);
      // Written again with its own id once the model changes the format.
      format.Index = d.numFmt->numFmtId;
    }
    if (d.fill->WasRead()) {
      TWbFill& fill = *dxf->CreateFill();
      // A differential fill changes only the colours it names (ReadFill
      // leaves the others unnamed).
      ReadFill(*d.fill, fill);
    }
    if (d.alignment->WasRead()) ReadAlignment(*d.alignment, *dxf->CreateAlignment());
    if (d.border->WasRead()) ReadBorder(*d.border, *dxf->CreateBorder());
    // Without a protection element the format leaves the cells as they are,
    // which the model says as the element's defaults (locked, not hidden).
    dxf->SetProtection(d.protection->WasRead() ? ReadProtection(*d.protection) : 1);
    dxf->KeepXml(d.Kept);
  }
}

void TXLSReadXLSX::ReadTableStyles(const TCT_Stylesheet& s) {
  TWbDataStyleSheet& ss = FManager->StyleSheet();
  TWbTableStyles& tableStyles = ss.TableStyles();
  tableStyles.DefaultTableStyle = s.tableStyles->defaultTableStyle;
  tableStyles.DefaultPivotStyle = s.tableStyles->defaultPivotStyle;
  for (int i = 0; i < s.tableStyles->tableStyle.Count(); ++i) {
    const TCT_TableStyle& t = *s.tableStyles->tableStyle[i];
    TWbTableStyle* style = tableStyles.Add();
    style->Name = t.name;
    style->Pivot = t.pivot;
    style->Table = t.table;
    for (int e = 0; e < t.tableStyleElement.Count(); ++e) {
      const TCT_TableStyleElement& te = *t.tableStyleElement[e];
      TWbTableStyleElement* el = style->Elements.Add();
      el->ElementType = te.type;
      el->Size = te.size;
      el->DXF = ss.DXFs().GetItems(te.dxfId);
    }
  }
}

void TXLSReadXLSX::ReadStyleColors(const TCT_Stylesheet& s) {
  TWbDataStyleSheet& ss = FManager->StyleSheet();
  // The file's indexed colours become this workbook's palette; colours read
  // before are resolved again by the model's after-read step.
  TWbPalette& palette = FManager->Palette();
  const TCT_IndexedColors& indexed = *s.colors->indexedColors;
  for (int i = 0; i < indexed.rgbColor.Count(); ++i) {
    const uint32_t argb = static_cast<uint32_t>(indexed.rgbColor[i]->rgb);
    ss.IndexColors().Add()->SetRGB(argb);
    if (i < 66) palette.Colors[i] = WbUtils::RGBToPalette(argb);
  }
  const TCT_MRUColors& mru = *s.colors->mruColors;
  for (int i = 0; i < mru.color.Count(); ++i) ss.MRUColors().AddColor(ReadColor(*mru.color[i], palette));
}

// Each shared string costs memory however little of the part it takes, and
// deflate packs a million empty items into a few kilobytes: a small file could
// unpack into hundreds of millions of them. A workbook's cells each take bytes
// of the file too, and a string no cell uses has no place in one, so the
// strings are bounded by the file's size: two for each of its bytes (what a
// used string and its cell take of a file is more), with a floor for small files.
int64_t TXLSReadXLSX::SharedStringsCap(int64_t fileSize) {
  return std::max<int64_t>(MinSharedStringsCap, std::max<int64_t>(fileSize, 0) * SharedStringsPerFileByte);
}

// Whatever the read builds or keeps costs memory, and deflate packs a
// thousand bytes into one: a small file could unpack into gigabytes of nodes,
// schema objects or kept bytes. What a workbook holds of the kind costs
// about as much memory as its file takes unpacked, and the file packs it ten
// to twenty times at the most for real content; sixty-four bytes of memory
// for each of the file's bytes leave room for that, with a floor for small files.
int64_t TXLSReadXLSX::ReadBytesCap(int64_t fileSize) {
  return std::max<int64_t>(MinReadBytesCap, std::max<int64_t>(fileSize, 0) * ReadBytesPerFileByte);
}

void TXLSReadXLSX::ReadSST() {
  std::unique_ptr<TStream> stream = FFileData->Package().GetSharedStringsStream();
  if (!stream) return;
  std::unique_ptr<TXPGDocXLSX> doc = NewDoc();
  TWbDataSST& sst = FManager->SST();
  std::string text;
  std::vector<TWbFontRun> runs;
  doc->GetSst()->OnReadSi = [&](TCT_Rst& si) {
    // The table keeps the text and an entry; the runs are schema objects,
    // which take from the budget as they are read.
    FBudget->TakeSharedString(SharedStringBytes + static_cast<int64_t>(si.t.size()));
    if (si.r.Count() == 0) {
      sst.AppendString(si.t);
    } else {
      ReadRichText(si, text, runs);
      sst.AppendRichString(text, runs.data(), static_cast<int>(runs.size()));
    }
  };
  TXbStreamInput input(*stream);
  doc->LoadFromStream(input);
}
