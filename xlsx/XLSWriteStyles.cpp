// The style sheet part and the style conversions the other parts share.
#include <cstring>
#include <string>

#include "WbDataStyleSheet.h"
#include "WbFileData.h"
#include "XLSEnumLiterals.h"
#include "XLSFontStyleFlags.h"
#include "XLSUtils.h"
#include "XLSWriteXLSX.h"
#include "XPGDocXLSX.h"
#include "XPGSchema.h"

namespace {
// The schema's literal for each model underline and sub/superscript, in the
// model's order.
constexpr uint8_t UnderlineValues[5] = {XbEnum::Ordinal(TXbEnumType::ST_UnderlineValues, "none"),
                                        XbEnum::Ordinal(TXbEnumType::ST_UnderlineValues, "single"),
                                        XbEnum::Ordinal(TXbEnumType::ST_UnderlineValues, "double"),
                                        XbEnum::Ordinal(TXbEnumType::ST_UnderlineValues, "singleAccounting"),
                                        XbEnum::Ordinal(TXbEnumType::ST_UnderlineValues, "doubleAccounting")};
// Indexed by the model's value: 0 is baseline, 1 superscript, 2 subscript. A value from a file can
// be higher, so it has to be checked before the lookup.
constexpr uint8_t VertAlignValues[3] = {XbEnum::Ordinal(TXbEnumType::ST_VerticalAlignRun, "baseline"),
                                        XbEnum::Ordinal(TXbEnumType::ST_VerticalAlignRun, "superscript"),
                                        XbEnum::Ordinal(TXbEnumType::ST_VerticalAlignRun, "subscript")};

template <typename T>
int IndexOf(const T* item) {
  // A format with no such part points at entry 0 of the list.
  return item ? item->Index : 0;
}

// Sets each style property of a font element whose model bit is in styles
// to value (present: written even when false).
template <typename TTarget>
void SetStyles(TTarget& t, TWbFontStyles styles, bool value) {
  // Properties whose bit is not in styles are not touched, so a call that switches styles on and
  // one that switches others off can follow each other on the same element.
  ForEachFontStyle(t, [styles, value](TCT_BooleanProperty& p, TWbFontStyles bit) {
    if (!(styles & bit)) return;
    p.val = value;
    p.Present = true;
  });
}

// A font style or underline a differential format switches off is written
// as an explicit false, which a format that leaves them as they are omits.
void WriteSwitchesOff(const TWbDXF& dxf, TCT_Font& font) {
  // Has to run after ConvertFont: a style that is both set and switched off ends as false, because
  // the later write wins.
  SetStyles(font, dxf.GetFontStylesOff(), false);
  if (dxf.GetUnderlineOff()) {
    font.u->val = UnderlineValues[xulNone];
    font.u->Present = true;
  }
}
} // namespace

// Sets the one attribute that fits the colour's kind. An unassigned colour sets none of them and
// passes on its tint alone, so callers that must not write such a colour test for it first.
void TXLSWriteXLSX::ConvertColor(const TWbColor& color, TCT_Color& target) {
  switch (color.ColorType) {
  case wctAutomatic: target.auto_ = true; break;
  case wctIndexed: target.indexed = color.Index; break;
  case wctRGB:
    // The cast keeps the 32 bits as they are: 0xFF000000 is stored as -16777216.
    target.rgb = static_cast<int32_t>(color.ARGB);
    target.rgbSet = true;
    break;
  case wctTheme: target.theme = color.Index; break;
  default: break;
  }
  target.tint = color.Tint;
}

namespace {
// The font and the run font differ only in the name's element.
template <typename TTarget>
void ConvertFontProperties(const TWbFont& font, TTarget& t) {
  t.charset->val = font.GetCharset();
  t.family->val = font.GetFamily();
  SetStyles(t, font.GetStyle(), true);
  TXLSWriteXLSX::ConvertColor(font.GetColor(), *t.color);
  t.sz->val = font.GetSize();
  // No underline is left out of the element, and the upper bound keeps a value the model does not
  // know from reading past the table.
  if (font.GetUnderline() != xulNone && font.GetUnderline() <= xulDoubleAccount)
    t.u->val = UnderlineValues[font.GetUnderline()];
  // A value no run alignment has (a file's own) is left out: WriteStyles warns of it.
  if (const uint8_t v = font.GetSubSuperscript(); v != xssNone && v < 3) t.vertAlign->val = VertAlignValues[v];
  // Scheme 0 means the font follows no theme font, so the element is not written.
  if (font.GetScheme() != 0) t.scheme->val = font.GetScheme();
}
} // namespace

void TXLSWriteXLSX::ConvertFont(const TWbFont& font, TCT_Font& target) {
  target.name->val = font.GetName();
  ConvertFontProperties(font, target);
}

void TXLSWriteXLSX::ConvertRunFont(const TWbFont& font, TCT_RPrElt& target) {
  target.rFont->val = font.GetName();
  ConvertFontProperties(font, target);
}

void TXLSWriteXLSX::ConvertFill(const TWbFill& fill, TCT_Fill& target) {
  // A gradient takes the place of the pattern: once it is written, the pattern type and the two
  // colours are not looked at.
  if (const TWbGradientFill* g = fill.GetGradient()) {
    TCT_GradientFill& t = *target.gradientFill;
    for (int i = 0; i < g->Stops.Count(); ++i) {
      const TWbGradientStop& s = *g->Stops.GetItems(i);
      TCT_GradientStop& stop = *t.stop.Add();
      stop.position = s.Position;
      ConvertColor(s.Color, *stop.color);
    }
    t.type = g->GradientType;
    t.degree = g->Degree;
    t.left = g->Left;
    t.right = g->Right;
    t.top = g->Top;
    t.bottom = g->Bottom;
    return;
  }
  TCT_PatternFill& t = *target.patternFill;
  // An unassigned colour is not the same as an automatic one, which is written. With no pattern
  // but a foreground colour the pattern type is left out; with neither pattern nor colours "none"
  // is written out.
  const bool fgColor = fill.GetFgColor().ColorType != wctUnassigned, bgColor = fill.GetBgColor().ColorType != wctUnassigned;
  // A fill of no pattern and no colour says so: in a differential format a
  // pattern left out is solid, and a fill element with nothing in it is one
  // some readers refuse.
  if (fill.GetPatternType() != efpNone || (!fgColor && !bgColor)) t.patternType = fill.GetPatternType();
  if (fgColor) ConvertColor(fill.GetFgColor(), *t.fgColor);
  if (bgColor) ConvertColor(fill.GetBgColor(), *t.bgColor);
}

// The low three option bits are diagonal down (1), diagonal up (2) and outline (4): options 6
// gives an upward diagonal and an outline.
void TXLSWriteXLSX::ConvertBorder(const TWbBorder& border, TCT_Border& target) {
  const uint8_t options = border.GetOptions();
  target.diagonalUp = options & 2;
  target.diagonalDown = options & 1;
  target.outline = options & 4;
  // A line's style and colour are passed on for all seven positions, whether or not the border
  // uses them.
  auto line = [](const TWbBorderPr& from, TCT_BorderPr& to) {
    to.style = from.Style;
    ConvertColor(from.Color, *to.color);
  };
  line(border.Lines[wblLeft], *target.left);
  line(border.Lines[wblRight], *target.right);
  line(border.Lines[wblTop], *target.top);
  line(border.Lines[wblBottom], *target.bottom);
  line(border.Lines[wblDiagonal], *target.diagonal);
  line(border.Lines[wblVertical], *target.vertical);
  line(border.Lines[wblHorizontal], *target.horizontal);
}

void TXLSWriteXLSX::ConvertAlignment(const TWbCellAlignment& a, TCT_CellAlignment& target) {
  // Horizontal 0 and vertical 2 are not passed on, so the target keeps its own default for them;
  // any other value is set.
  if (a.Horizontal != 0) target.horizontal = a.Horizontal;
  if (a.Vertical != 2) target.vertical = a.Vertical;
  target.textRotation = a.Rotation;
  // The option bits are wrap (1), shrink (2) and justify last line (4), so 3 means wrap and shrink
  // together.
  target.wrapText = a.Options & 1;
  target.shrinkToFit = a.Options & 2;
  target.justifyLastLine = a.Options & 4;
  target.indent = a.Indent;
  target.relativeIndent = a.RelativeIndent;
  // The top bit is not part of the reading order and is masked off: 0x82 gives 2.
  target.readingOrder = a.ReadingOrder & 0x7F;
}

void TXLSWriteXLSX::ConvertProtection(uint8_t protection, TCT_CellProtection& target) {
  // Bit 1 is locked and bit 2 hidden; a value of 3 sets both and 0 clears both.
  target.locked = protection & 1;
  target.hidden = protection & 2;
}

void TXLSWriteXLSX::ConvertXF(const TWbXF* xf, TCT_Xf& t) {
  // A position whose format was freed keeps its place as an empty element,
  // so the indexes after it stay valid.
  if (!xf) return;
  // These numbers are positions in the lists the other methods write. They hold because those
  // methods add an element even for a freed entry; number formats carry their id instead.
  t.numFmtId = IndexOf(xf->GetNumberFormat());
  t.fontId = IndexOf(xf->GetFont());
  t.fillId = IndexOf(xf->GetFill());
  t.borderId = IndexOf(xf->GetBorder());
  // A format without a parent style leaves xfId unset, as opposed to pointing at style format 0.
  if (xf->GetStyleXF()) t.xfId = xf->GetStyleXF()->Index;
  t.quotePrefix = xf->GetQuotePrefix();
  t.pivotButton = xf->GetPivotButton();
  // One bit per group, from number format (0x01) to protection (0x20): 0x03 marks the number
  // format and the font as applied.
  const uint8_t apply = xf->GetApply();
  t.applyNumberFormat = apply & 0x01;
  t.applyFont = apply & 0x02;
  t.applyFill = apply & 0x04;
  t.applyBorder = apply & 0x08;
  t.applyAlignment = apply & 0x10;
  t.applyProtection = apply & 0x20;
  // Alignment and protection are filled in whatever the apply bits say; the bits only tell a
  // reader whether to use them.
  ConvertAlignment(xf->Alignment(), *t.alignment);
  ConvertProtection(xf->GetProtection(), *t.protection);
}

// Builds the whole style sheet in the document's tree, stores it as one part and then empties the
// tree. StorePart has to come after the last list is filled, and the clearing after StorePart,
// which writes from the tree.
void TXLSWriteXLSX::WriteStyles() {
  SetMainNamespaces(false);
  TCT_Stylesheet& root = *FDoc->GetStyleSheet();
  WriteNumberFormats(root);
  WriteFonts(root);
  WriteFills(root);
  WriteBorders(root);
  WriteXFs(root);
  WriteCellStyles(root);
  WriteDXFs(root);
  WriteTableStyles(root);
  WriteStyleColors(root);
  StorePart(Package().AddStyles(), TCT_Stylesheet::ClassNameOf);
  FDoc->Root().Clear();
}

void TXLSWriteXLSX::WriteNumberFormats(TCT_Stylesheet& root) {
  TWbNumberFormats& formats = FManager->StyleSheet().NumberFormats();
  for (int i = 0; i < formats.Count(); ++i) {
    const TWbNumberFormat* f = formats.GetItems(i);
    // Skipping is harmless here, unlike in the font, fill and border lists: a number format is
    // found by its id and not by its place.
    if (!f || f->GetValue().empty()) continue;
    // A built-in format is known to readers by its id and needs no element. One whose text was
    // changed under a built-in id fails the comparison and is written.
    if (f->Index < XLS_BUILTIN_NUMFMT_COUNT && f->GetValue() == BuiltInNumberFormats[f->Index]) continue;
    TCT_NumFmt& t = *root.numFmts->numFmt.Add();
    t.numFmtId = f->Index;
    t.formatCode = f->GetValue();
  }
  // Counted from the elements added, since formats.Count() includes those skipped above.
  root.numFmts->count = root.numFmts->numFmt.Count();
}

void TXLSWriteXLSX::WriteFonts(TCT_Stylesheet& root) {
  TWbFonts& fonts = FManager->StyleSheet().Fonts();
  root.fonts->count = fonts.Count();
  std::string badAlignments;
  for (int i = 0; i < fonts.Count(); ++i) {
    // The element is added before the test for null, so a freed font keeps its place and the fonts
    // after it keep their index.
    TCT_Font& t = *root.fonts->font.Add();
    const TWbFont* f = fonts.GetItems(i);
    if (!f) continue;
    ConvertFont(*f, t);
    // ConvertFont has already left the value out; here it is collected so that one warning names
    // all the fonts, as in "font 3 (5), font 7 (4)".
    if (f->GetSubSuperscript() > 2)
      badAlignments += (badAlignments.empty() ? "" : ", ") + std::string("font ") + std::to_string(i) + " (" +
                       std::to_string(f->GetSubSuperscript()) + ")";
  }
  // Fonts read from files may carry a super- or subscript value of their
  // own; the file takes them without it.
  if (!badAlignments.empty())
    if (TXLSErrorManager* errors = FManager->Errors())
      errors->Warning("the superscript or subscript value of " + badAlignments, 2009);
}

void TXLSWriteXLSX::WriteFills(TCT_Stylesheet& root) {
  TWbFills& fills = FManager->StyleSheet().Fills();
  for (int i = 0; i < fills.Count(); ++i) {
    // A freed fill still gets an element, which keeps the fillId of later fills valid.
    TCT_Fill& t = *root.fills->fill.Add();
    if (const TWbFill* f = fills.GetItems(i)) ConvertFill(*f, t);
  }
  root.fills->count = fills.Count();
}

void TXLSWriteXLSX::WriteBorders(TCT_Stylesheet& root) {
  TWbBorders& borders = FManager->StyleSheet().Borders();
  root.borders->count = borders.Count();
  for (int i = 0; i < borders.Count(); ++i) {
    // As with fills, the element comes first and is filled only when the border still exists.
    TCT_Border& t = *root.borders->border.Add();
    if (const TWbBorder* b = borders.GetItems(i)) ConvertBorder(*b, t);
  }
}

// Writes two separate lists: the formats of the named styles, then those of the cells. A cell
// format's xfId counts in the first list, while a cell's own style number counts in the second.
void TXLSWriteXLSX::WriteXFs(TCT_Stylesheet& root) {
  TWbDataStyleSheet& ss = FManager->StyleSheet();
  TWbXFs& styleXFs = ss.StyleXFs();
  root.cellStyleXfs->count = styleXFs.Count();
  for (int i = 0; i < styleXFs.Count(); ++i) ConvertXF(styleXFs.GetItems(i), *root.cellStyleXfs->xf.Add());

  TWbXFs& xfs = ss.XFs();
  root.cellXfs->count = xfs.Count();
  for (int i = 0; i < xfs.Count(); ++i) ConvertXF(xfs.GetItems(i), *root.cellXfs->xf.Add());
}

void TXLSWriteXLSX::WriteCellStyles(TCT_Stylesheet& root) {
  TWbCellStyles& styles = FManager->StyleSheet().CellStyles();
  root.cellStyles->count = styles.Count();
  for (int i = 0; i < styles.Count(); ++i) {
    TCT_CellStyle& t = *root.cellStyles->cellStyle.Add();
    const TWbCellStyle* s = styles.GetItems(i);
    if (!s) continue;
    t.name = s->GetName();
    // A style without a format of its own refers to style format 0.
    t.xfId = s->GetXF() ? s->GetXF()->Index : 0;
    t.builtinId = s->GetBuiltinId();
    t.iLevel = s->GetILevel();
    t.hidden = s->GetHidden();
    t.customBuiltin = s->GetCustomBuiltin();
  }
}

// Differential formats are referred to by position, so a freed one stays as an empty element. For
// the others only the parts the format has are filled in, since a part left out means the cell's
// own formatting stays.
void TXLSWriteXLSX::WriteDXFs(TCT_Stylesheet& root) {
  TWbDXFs& dxfs = FManager->StyleSheet().DXFs();
  root.dxfs->count = dxfs.Count();
  for (int i = 0; i < dxfs.Count(); ++i) {
    TCT_Dxf& t = *root.dxfs->dxf.Add();
    const TWbDXF* d = dxfs.GetItems(i);
    if (!d) continue;
    // A format kept as XML is passed on as it was, and none of its model properties are converted
    // on top of it.
    if (const std::shared_ptr<TXbDOMNode>& kept = d->KeptXml()) {
      t.Kept = kept;
      continue;
    }
    if (d->GetFont()) ConvertFont(*d->GetFont(), *t.font);
    // Runs even when the format has no font, because switching off bold or an underline is a
    // change on its own.
    WriteSwitchesOff(*d, *t.font);
    // Here the id and the text are written together inside the format, so an entry without text is
    // left out.
    if (d->GetNumFmt() && !d->GetNumFmt()->GetValue().empty()) {
      t.numFmt->numFmtId = d->GetNumFmt()->Index;
      t.numFmt->formatCode = d->GetNumFmt()->GetValue();
    }
    // A fill of no pattern and no colour is there to take the cells' fill away.
    if (const TWbFill* fill = d->GetFill()) ConvertFill(*fill, *t.fill);
    if (d->GetAlignment()) ConvertAlignment(*d->GetAlignment(), *t.alignment);
    if (d->GetBorder()) ConvertBorder(*d->GetBorder(), *t.border);
    ConvertProtection(d->GetProtection(), *t.protection);
  }
}

void TXLSWriteXLSX::WriteTableStyles(TCT_Stylesheet& root) {
  TWbTableStyles& tableStyles = FManager->StyleSheet().TableStyles();
  root.tableStyles->defaultTableStyle = tableStyles.DefaultTableStyle;
  root.tableStyles->defaultPivotStyle = tableStyles.DefaultPivotStyle;
  root.tableStyles->count = tableStyles.Count();
  for (int i = 0; i < tableStyles.Count(); ++i) {
    TCT_TableStyle& t = *root.tableStyles->tableStyle.Add();
    // A freed table style leaves an empty element, and the count set above still matches the
    // number of elements.
    const TWbTableStyle* s = tableStyles.GetItems(i);
    if (!s) continue;
    t.name = s->Name;
    t.pivot = s->Pivot;
    t.table = s->Table;
    t.count = s->Elements.Count();
    for (int e = 0; e < s->Elements.Count(); ++e) {
      const TWbTableStyleElement& el = *s->Elements.GetItems(e);
      TCT_TableStyleElement& te = *t.tableStyleElement.Add();
      te.type = el.ElementType;
      te.size = el.Size;
      // An element without a differential format gets 0, which is also the index of the first one.
      te.dxfId = el.DXF ? el.DXF->Index : 0;
    }
  }
}

// Adds the indexed palette and the recently used colours. The palette takes plain RGB values,
// while the recent colours go through ConvertColor and can be theme or indexed colours with a
// tint.
void TXLSWriteXLSX::WriteStyleColors(TCT_Stylesheet& root) {
  TWbDataStyleSheet& ss = FManager->StyleSheet();
  TWbIndexColorObjs& indexed = ss.IndexColors();
  for (int i = 0; i < indexed.Count(); ++i)
    if (const TWbIndexColorObj* c = indexed.GetItems(i))
      root.colors->indexedColors->rgbColor.Add()->rgb = static_cast<int32_t>(c->GetRGB());
  TWbColorObjs& mru = ss.MRUColors();
  for (int i = 0; i < mru.Count(); ++i)
    if (const TWbColorObj* c = mru.GetItems(i)) ConvertColor(c->Color, *root.colors->mruColors->color.Add());
}
