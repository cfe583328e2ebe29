#include "BIFF_SheetFormats.h"

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "BIFF_Container.h"
#include "BIFF_FormulaDecoder.h"
#include "BIFF_LittleEndian.h"
#include "BIFF_Records.h"
#include "BIFF_Utils.h"
#include "UStringUtil.h"
#include "WbDataSST.h"
#include "WbDataStyleSheet.h"
#include "WbDataWorkbook.h"
#include "WbDataWorksheet.h"
#include "WbManager.h"

namespace {
int CountIds(const TBaseRecordStorage& records, uint16_t a, uint16_t b) {
  int count = 0;
  for (int i = 0; i < records.Count(); ++i)
    if (const TBIFFRecord* record = records.GetItems(i); record && (record->Id == a || record->Id == b)) ++count;
  return count;
}

// The area of a _FilterDatabase name's tokens: one 3-D area (or a plain one).
// The stored tokens start with one byte of their own before the file's.
bool FilterArea(const TWbDefinedName& name, TXLSCellArea& area) {
  const std::vector<uint8_t>& ptgs = name.Ptgs;
  if (ptgs.size() < 2 || ptgs[0] != 0xFF) return false;
  const uint8_t* p = ptgs.data() + 1;
  const std::size_t size = ptgs.size() - 1;
  const uint8_t base = p[0] & 0x1F;
  std::size_t at = 0;
  if (base == 0x1B && size >= 11)
    at = 3;  // ptgArea3d: the EXTERNSHEET index first
  else if (base == 0x05 && size >= 9)
    at = 1;  // ptgArea
  else
    return false;
  const int row1 = LittleEndian::GetU16(p + at);
  const int row2 = LittleEndian::GetU16(p + at + 2);
  const int col1 = LittleEndian::GetU16(p + at + 4) & 0x3FFF;
  const int col2 = LittleEndian::GetU16(p + at + 6) & 0x3FFF;
  area.Assign(col1, row1, col2, row2);
  return true;
}

// The records of a storage with the CONTINUE records after one joined to it.
std::vector<TBIFFRecord> JoinedRecords(const TBaseRecordStorage& records) {
  std::vector<TBIFFRecord> joined;
  for (int i = 0; i < records.Count(); ++i) {
    const TBIFFRecord* record = records.GetItems(i);
    if (!record) continue;
    if (record->Id == BIFFId::CONTINUE && !joined.empty())
      joined.back().Data.insert(joined.back().Data.end(), record->Data.begin(), record->Data.end());
    else
      joined.push_back(*record);
  }
  return joined;
}

// Reads the little-endian fields of one record's data, refusing to pass its end.
class TFields {
public:
  explicit TFields(const std::vector<uint8_t>& data) : FData(data) {}
  bool Has(std::size_t pos, std::size_t count) const { return pos <= FData.size() && count <= FData.size() - pos; }
  const uint8_t* At(std::size_t pos) const { return FData.data() + pos; }
  uint32_t U8(std::size_t pos) const { return FData[pos]; }
  uint32_t U16(std::size_t pos) const { return LittleEndian::GetU16(FData.data() + pos); }
  uint32_t U32(std::size_t pos) const { return LittleEndian::GetU32(FData.data() + pos); }
  // A string of a 16-bit count, an option byte and the characters; false
  // where it runs past the end. A lone NUL is how an empty one is written.
  bool Text(std::size_t& pos, std::string& text) const {
    if (!Has(pos, 3)) return false;
    const int count = static_cast<int>(U16(pos));
    const std::size_t bytes = static_cast<std::size_t>(count) * ((U8(pos + 2) & 1) ? 2 : 1);
    if (!Has(pos + 3, bytes)) return false;
    text = BIFF_Utils::ReadBIFF8Chars(At(pos + 2), count);
    if (text == std::string(1, '\0')) text.clear();
    pos += 3 + bytes;
    return true;
  }

private:
  const std::vector<uint8_t>& FData;
};

// The text of a formula's tokens (no leading "="); empty tokens give an
// empty text. Raises for tokens the decoder cannot read.
std::string FormulaText(const uint8_t* tokens, std::size_t size, const TBIFFFormulaContext& context, int sheetIndex,
                        int baseCol, int baseRow) {
  if (size == 0) return {};
  std::vector<uint8_t> block(1, 0xFF);
  block.insert(block.end(), tokens, tokens + size);
  return DecodeBIFFFormula(block.data(), static_cast<int>(block.size()), context, sheetIndex, baseCol, baseRow);
}

// The ranges of a record from pos on (count of them given) as the records
// give them: first and last row, first and last column. A corrupt file's
// range past the sheet's last column is cut at it, or left out where it
// starts past it. Without areas, answers whether any range is left; with
// first, gives the first cell of the first range left, the cell the rule's
// formulas are relative to in the XLSX form.
bool AddRanges(const TFields& f, std::size_t pos, std::size_t count, TCellAreas* areas,
               std::pair<int, int>* first = nullptr) {
  bool any = false;
  for (std::size_t i = 0; i < count; ++i, pos += 8) {
    const int col1 = static_cast<int>(f.U16(pos + 4));
    if (col1 > BIFF_Utils::MaxCol8) continue;
    if (!any && first) *first = {col1, static_cast<int>(f.U16(pos))};
    any = true;
    if (areas)
      areas->AddArea(col1, static_cast<int>(f.U16(pos)), std::min(static_cast<int>(f.U16(pos + 6)), BIFF_Utils::MaxCol8),
                     static_cast<int>(f.U16(pos + 2)));
  }
  return any;
}

// A rule's or validation's text as the XLSX model holds it, as its reader
// leaves it: an escaped string, the characters XML cannot carry as
// "_xHHHH_" and a literal look-alike escaped in turn, as readers decode them.
std::string XlsxText(std::string text) {
  TWbDataSST::EscapeUnderscoreX(text, true);
  return text;
}

// A formula's text is escaped only where XML could not carry it otherwise:
// LibreOffice takes a formula's text as it stands, Excel decodes it.
std::string XlsxFormula(std::string text) {
  TWbDataSST::EscapeUnwritable(text);
  return text;
}

TWbColor Unassigned() {
  TWbColor color;
  color.ColorType = wctUnassigned;
  return color;
}

// A palette index of a DXFN block as the palette shows it now: the XLSX
// form has the standard palette, not the file's.
TWbColor PaletteColor(const TWbPalette& palette, uint32_t index) {
  TWbColor c;
  // The system's window text and window colours keep their indexes, which
  // the XLSX form gives them too; the other system colours are automatic.
  if (index == 64 || index == 65) {
    c.ColorType = wctIndexed;
    c.Index = static_cast<uint8_t>(index);
    c.RGB = palette.Colors[index];
    return c;
  }
  if (index >= 64) return c;
  const uint32_t bgr = index < 8 ? WbUtils::DefaultPalette[index] : palette.Colors[index];
  return WbUtils::RGBToWbColor(0xFF000000u | WbUtils::PaletteToRGB(bgr));
}

// The blocks of a CF record's differential format (its DXFN) being read in
// turn: the record's fields up to its formulas, the place of the next block,
// and the flags whose set bits leave a property as it is.
struct TDxfn {
  const TFields& F;
  std::size_t Pos, End;
  uint32_t Flags;
  bool Has(std::size_t size) const { return Pos + size <= End; }
  bool Unchanged(int bit) const { return (Flags >> bit) & 1; }
};

// Each block below sets in the model format only what the block says it
// changes, and answers false for a block cut short.

bool ReadDxfNumberFormat(TDxfn& d, bool userFormat, TWbDXF& dxf, TWbDataStyleSheet& styles) {
  std::string code;
  int id = 0;
  if (!d.Has(2)) return false;
  if (userFormat) {
    const std::size_t size = d.F.U16(d.Pos);
    std::size_t at = d.Pos + 2;
    if (size < 2 || !d.Has(size) || !d.F.Text(at, code)) return false;
    id = styles.NumberFormats().Count() + styles.DXFs().Count();
    d.Pos += size;
  } else {
    id = static_cast<int>(d.F.U8(d.Pos + 1));
    if (id < XLS_BUILTIN_NUMFMT_COUNT)
      code = BuiltInNumberFormats[id];
    else if (id < styles.NumberFormats().Count() && styles.NumberFormats().GetItems(id))
      code = styles.NumberFormats().GetItems(id)->GetValue();
    d.Pos += 2;
  }
  if (!d.Unchanged(19) && !code.empty()) {
    TWbNumberFormat& format = *dxf.CreateNumFmt();
    format.SetValue(code);
    format.Index = id;
  }
  return true;
}

bool ReadDxfFont(TDxfn& d, TWbDXF& dxf, const TWbPalette& palette) {
  if (!d.Has(118)) return false;
  const TFields& f = d.F;
  const std::size_t pos = d.Pos;
  TWbFont& font = *dxf.CreateFont();
  font.SetColor(Unassigned());
  const int nameLength = static_cast<int>(f.U8(pos));
  if (nameLength > 0 && nameLength <= 31) font.SetName(BIFF_Utils::ReadBIFF8Chars(f.At(pos + 1), nameLength));
  const uint32_t height = f.U32(pos + 64);
  if (height > 0 && height <= 0x7FFF) font.SetSize(height / 20.0);
  const uint32_t style = f.U32(pos + 68), styleNinch = f.U32(pos + 88);
  // A style the block gives switches on or off; one it does not give stays.
  TWbFontStyles on = 0, off = 0;
  const auto given = [&](bool changed, bool set, TWbFontStyles bit) {
    if (changed) (set ? on : off) |= bit;
  };
  given(!(styleNinch & 0x02), style & 0x02, xfsItalic);
  given(!(styleNinch & 0x80), style & 0x80, xfsStrikeOut);
  given(!f.U32(pos + 100), f.U16(pos + 72) >= 700, xfsBold);
  font.SetStyle(on);
  dxf.SetFontStylesOff(off);
  if (!f.U32(pos + 92) && f.U16(pos + 74) <= 2) font.SetSubSuperscript(static_cast<TWbSubSuperscript>(f.U16(pos + 74)));
  if (!f.U32(pos + 96)) {
    switch (f.U8(pos + 76)) {
      case 0x00: dxf.SetUnderlineOff(true); break;
      case 0x01: font.SetUnderline(xulSingle); break;
      case 0x02: font.SetUnderline(xulDouble); break;
      case 0x21: font.SetUnderline(xulSingleAccount); break;
      case 0x22: font.SetUnderline(xulDoubleAccount); break;
      default: break;
    }
  }
  if (const uint32_t icv = f.U32(pos + 80); icv != 0xFFFFFFFF) font.SetColor(PaletteColor(palette, icv));
  d.Pos += 118;
  return true;
}

bool ReadDxfAlignment(TDxfn& d, TWbDXF& dxf) {
  if (!d.Has(8)) return false;
  TWbCellAlignment& a = *dxf.CreateAlignment();
  const uint32_t bits = d.F.U16(d.Pos), more = d.F.U16(d.Pos + 2);
  if (!d.Unchanged(0)) a.Horizontal = static_cast<uint8_t>(bits & 0x07);
  if (!d.Unchanged(1)) a.Vertical = static_cast<uint8_t>((bits >> 4) & 0x07);
  if (!d.Unchanged(2) && (bits & 0x08)) a.Options |= 1;
  if (!d.Unchanged(3)) a.Rotation = static_cast<int32_t>(bits >> 8);
  if (!d.Unchanged(5)) a.Indent = static_cast<int32_t>(more & 0x0F);
  if (!d.Unchanged(6) && (more & 0x10)) a.Options |= 2;
  d.Pos += 8;
  return true;
}

bool ReadDxfBorder(TDxfn& d, TWbDXF& dxf, const TWbPalette& palette) {
  if (!d.Has(8)) return false;
  TWbBorder& border = *dxf.CreateBorder();
  for (TWbBorderPr& line : border.Lines) line.Color = Unassigned();
  const uint32_t a = d.F.U32(d.Pos), b = d.F.U32(d.Pos + 4);
  const auto line = [&](TWbBorderPr& target, int ninchBit, uint32_t style, uint32_t icv) {
    if (d.Unchanged(ninchBit)) return;
    target.Style = static_cast<TWbCellBorderStyle>(std::min<uint32_t>(style, cbsSlantedDashDot));
    target.Color = PaletteColor(palette, icv);
  };
  line(border.Left(), 10, a & 0x0F, (a >> 16) & 0x7F);
  line(border.Right(), 11, (a >> 4) & 0x0F, (a >> 23) & 0x7F);
  line(border.Top(), 12, (a >> 8) & 0x0F, b & 0x7F);
  line(border.Bottom(), 13, (a >> 12) & 0x0F, (b >> 7) & 0x7F);
  d.Pos += 8;
  return true;
}

bool ReadDxfPattern(TDxfn& d, TWbDXF& dxf, const TWbPalette& palette) {
  if (!d.Has(4)) return false;
  // A block that changes nothing makes no fill: the model's fill of no
  // pattern and no colour takes the cells' fill away.
  if (d.Unchanged(16) && d.Unchanged(17) && d.Unchanged(18)) {
    d.Pos += 4;
    return true;
  }
  TWbFill& fill = *dxf.CreateFill();
  fill.SetFgColor(Unassigned());
  fill.SetBgColor(Unassigned());
  const uint32_t pattern = std::min<uint32_t>(d.F.U16(d.Pos) >> 10, efpGray0625);
  if (!d.Unchanged(16)) fill.SetPatternType(static_cast<TWbFillPattern>(pattern));
  // Without a pattern the colours do not show.
  const bool noFill = !d.Unchanged(16) && pattern == efpNone;
  const uint32_t colors = d.F.U16(d.Pos + 2);
  if (!d.Unchanged(17) && !noFill) fill.SetFgColor(PaletteColor(palette, colors & 0x7F));
  if (!d.Unchanged(18) && !noFill) fill.SetBgColor(PaletteColor(palette, (colors >> 7) & 0x7F));
  // A solid format shows its background colour, as a conditional format
  // of the XLSX form names it; readers that take the foreground one for a
  // solid fill find the same.
  if (fill.GetPatternType() == efpSolid && !d.Unchanged(18)) fill.SetFgColor(fill.GetBgColor());
  d.Pos += 4;
  return true;
}

bool ReadDxfProtection(TDxfn& d, TWbDXF& dxf) {
  if (!d.Has(2)) return false;
  const uint32_t bits = d.F.U16(d.Pos);
  uint8_t protection = 1;
  if (!d.Unchanged(8)) protection = static_cast<uint8_t>(bits & 1);
  if (!d.Unchanged(9) && (bits & 2)) protection |= 2;
  dxf.SetProtection(protection);
  d.Pos += 2;
  return true;
}

// The differential format of a CF record (its DXFN block, from pos up to
// end) into a model format. False for a block cut short.
bool ReadDifferentialFormat(const TFields& f, std::size_t pos, std::size_t end, TWbDXF& dxf,
                            TWbDataStyleSheet& styles, const TWbPalette& palette) {
  if (pos + 6 > end) return false;
  TDxfn d{f, pos + 6, end, f.U32(pos)};
  const bool userFormat = f.U16(pos + 4) & 0x0001;
  // A format the model cannot tell from "unchanged" is not written.
  dxf.SetProtection(1);
  return (!(d.Flags & 0x02000000) || ReadDxfNumberFormat(d, userFormat, dxf, styles)) &&
         (!(d.Flags & 0x04000000) || ReadDxfFont(d, dxf, palette)) &&
         (!(d.Flags & 0x08000000) || ReadDxfAlignment(d, dxf)) &&
         (!(d.Flags & 0x10000000) || ReadDxfBorder(d, dxf, palette)) &&
         (!(d.Flags & 0x20000000) || ReadDxfPattern(d, dxf, palette)) &&
         (!(d.Flags & 0x40000000) || ReadDxfProtection(d, dxf));
}

// A CF record's comparison (1 between .. 8 less than or equal) as the
// conditional-format operator of the XLSX form: lessThan 0, lessThanOrEqual,
// equal, notEqual, greaterThanOrEqual, greaterThan, between, notBetween.
constexpr uint8_t CfOperators[9] = {0xFF, 6, 7, 2, 3, 5, 0, 4, 1};
// The rule types of the XLSX form the CF records have.
constexpr uint8_t CfTypeExpression = 0, CfTypeCellIs = 1;

// A DV record's comparison (0 between .. 7 less than or equal) as the
// validation operator of the XLSX form: between 0, notBetween, equal,
// notEqual, lessThan, lessThanOrEqual, greaterThan, greaterThanOrEqual.
constexpr uint8_t DvOperators[8] = {0, 1, 2, 3, 6, 4, 7, 5};

} // namespace

bool TBIFFConditionalFormats::Takes(uint16_t id) {
  return id == BIFFId::CONDFMT || id == BIFFId::CF || id == BIFFId::CONDFMT12 || id == BIFFId::CF12 ||
         id == BIFFId::CFEX;
}

int TBIFFConditionalFormats::FormatCount() const { return CountIds(*this, BIFFId::CONDFMT, BIFFId::CONDFMT12); }

int TBIFFConditionalFormats::ToModel(TWbDataWorksheet& sheet, TWbDataStyleSheet& styles, const TWbPalette& palette,
                                     const TBIFFFormulaContext& context, int sheetIndex) const {
  int dropped = 0;
  int priority = 0;
  // The CONDFMT the CF records after it belong to: its ranges, the cell its
  // formulas are relative to (the first written range's first cell, as for
  // validations and in the XLSX form), and the model's formatting once a
  // rule of it is carried.
  std::vector<uint8_t> ranges;
  bool inFormat = false;
  TWbConditionalFormatting* target = nullptr;
  std::pair<int, int> base;
  for (const TBIFFRecord& record : JoinedRecords(*this)) {
    const TFields f(record.Data);
    if (record.Id == BIFFId::CONDFMT) {
      target = nullptr;
      inFormat = f.Has(0, 14) && f.Has(14, 8 * static_cast<std::size_t>(f.U16(12))) && f.U16(12) > 0 &&
                 AddRanges(f, 14, f.U16(12), nullptr, &base);
      if (inFormat) ranges = record.Data;
      continue;
    }
    if (record.Id == BIFFId::CF12) ++dropped;
    if (record.Id != BIFFId::CF) continue;
    if (!inFormat || !f.Has(0, 6)) {
      ++dropped;
      continue;
    }
    const uint32_t type = f.U8(0), comparison = f.U8(1);
    const std::size_t cce1 = f.U16(2), cce2 = f.U16(4);
    const bool cellIs = type == 1;
    if ((type != 1 && type != 2) || (cellIs && (comparison < 1 || comparison > 8)) ||
        record.Data.size() < 6 + cce1 + cce2) {
      ++dropped;
      continue;
    }
    // The two formulas end the record, after the differential format.
    const std::size_t formulas = record.Data.size() - cce1 - cce2;
    std::string first, second;
    try {
      first = FormulaText(f.At(formulas), cce1, context, sheetIndex, base.first, base.second);
      second = FormulaText(f.At(formulas + cce1), cce2, context, sheetIndex, base.first, base.second);
    } catch (const std::exception&) {
      ++dropped;
      continue;
    }
    // A comparison between two values needs both.
    const bool twoValues = cellIs && (comparison == 1 || comparison == 2);
    if (first.empty() || (twoValues && second.empty())) {
      ++dropped;
      continue;
    }
    TWbDXF* dxf = styles.DXFs().Add();
    if (!ReadDifferentialFormat(f, 6, formulas, *dxf, styles, palette)) {
      styles.DXFs().Delete(dxf->Index);
      ++dropped;
      continue;
    }
    if (!target) {
      target = sheet.ConditionalFormats()->Add();
      const TFields r(ranges);
      AddRanges(r, 14, r.U16(12), &target->Sqref);
    }
    TWbCfRule& rule = *target->Rules.Add();
    rule.Type = cellIs ? CfTypeCellIs : CfTypeExpression;
    if (cellIs) rule.Operator = CfOperators[comparison];
    rule.DxfId = dxf->Index;
    rule.Priority = ++priority;
    rule.SerFormulas(0, XlsxFormula(first));
    if (twoValues) rule.SerFormulas(1, XlsxFormula(second));
  }
  return dropped;
}

bool TBIFFValidations::Takes(uint16_t id) { return id == BIFFId::DVAL || id == BIFFId::DV; }

int TBIFFValidations::ValidationCount() const { return CountIds(*this, BIFFId::DV, BIFFId::DV); }

int TBIFFValidations::ToModel(TWbDataWorksheet& sheet, const TBIFFFormulaContext& context, int sheetIndex) const {
  int dropped = 0;
  for (const TBIFFRecord& record : JoinedRecords(*this)) {
    if (record.Id != BIFFId::DV) continue;
    const TFields f(record.Data);
    std::string promptTitle, errorTitle, prompt, error;
    std::size_t pos = 4;
    if (!f.Has(0, 4) || !f.Text(pos, promptTitle) || !f.Text(pos, errorTitle) || !f.Text(pos, prompt) ||
        !f.Text(pos, error)) {
      ++dropped;
      continue;
    }
    // The two formulas (a size, two unused bytes, the tokens), then the ranges.
    std::size_t formulas[2] = {}, sizes[2] = {};
    bool whole = true;
    for (int i = 0; i < 2 && whole; ++i) {
      whole = f.Has(pos, 4) && f.Has(pos + 4, f.U16(pos));
      if (!whole) break;
      sizes[i] = f.U16(pos);
      formulas[i] = pos + 4;
      pos += 4 + sizes[i];
    }
    // The formulas are relative to the first written range's first cell.
    std::pair<int, int> base;
    if (!whole || !f.Has(pos, 2) || !f.Has(pos + 2, 8 * static_cast<std::size_t>(f.U16(pos))) ||
        !AddRanges(f, pos + 2, f.U16(pos), nullptr, &base)) {
      ++dropped;
      continue;
    }
    const std::size_t ranges = pos;
    std::string formula1, formula2;
    try {
      formula1 = FormulaText(f.At(formulas[0]), sizes[0], context, sheetIndex, base.first, base.second);
      formula2 = FormulaText(f.At(formulas[1]), sizes[1], context, sheetIndex, base.first, base.second);
    } catch (const std::exception&) {
      ++dropped;
      continue;
    }
    const uint32_t flags = f.U32(0);
    // A list given in the rule itself separates its items with NULs, the
    // XLSX form with commas, and has no way to keep a comma in an item.
    if (flags & 0x80) {
      if (formula1.find(',') != std::string::npos) {
        ++dropped;
        continue;
      }
      std::replace(formula1.begin(), formula1.end(), '\0', ',');
    }
    const uint32_t type = flags & 0x0F, style = (flags >> 4) & 0x07, ime = (flags >> 10) & 0xFF,
                   comparison = (flags >> 20) & 0x0F;
    TWbDataValidation& v = *sheet.DataValidations()->Add();
    AddRanges(f, ranges + 2, f.U16(ranges), &v.Sqref);
    v.Type = static_cast<uint8_t>(type <= 7 ? type : 0);
    v.ErrorStyle = static_cast<uint8_t>(style <= 2 ? style : 0);
    // The records number on before off; the XLSX form off before on.
    v.ImeMode = static_cast<uint8_t>(ime == 1 ? 2 : ime == 2 ? 1 : ime <= 10 ? ime : 0);
    v.Operator = comparison < 8 ? DvOperators[comparison] : 0;
    v.AllowBlank = flags & 0x100;
    v.ShowDropDown = flags & 0x200;  // set: the drop-down is hidden
    v.ShowInputMessage = flags & 0x40000;
    v.ShowErrorMessage = flags & 0x80000;
    v.PromptTitle = XlsxText(promptTitle);
    v.ErrorTitle = XlsxText(errorTitle);
    v.Prompt = XlsxText(prompt);
    v.Error = XlsxText(error);
    v.Formula1 = XlsxFormula(formula1);
    v.Formula2 = XlsxFormula(formula2);
  }
  return dropped;
}

bool TBIFFAutoFilter::Takes(uint16_t id) {
  return id == BIFFId::FILTERMODE || id == BIFFId::DROPDOWNOBJIDS || id == BIFFId::AUTOFILTERINFO ||
         id == BIFFId::AUTOFILTER || id == BIFFId::AUTOFILTER12;
}

void TBIFFAutoFilter::Read(uint16_t id, const uint8_t* data, int length, TWbDataWorksheet& model,
                           const TWbDefinedNames& names, int sheetIndex) {
  Add(BIFFHeader(id, static_cast<uint16_t>(length)), data);
  if (id == BIFFId::AUTOFILTERINFO) {
    TXLSAutofilter& filter = model.ModelAutoFilter();
    for (int i = 0; i < names.Count(); ++i) {
      const TWbDefinedName& name = *names.GetItems(i);
      if (!name.Deleted && name.GetBuiltIn() == bnFilterDatabase && name.LocalSheetId == sheetIndex && FilterArea(name, filter.Ref))
        break;
    }
  } else if (id == BIFFId::AUTOFILTER && length >= 2) {
    model.ModelAutoFilter().AddColumn()->ColId = LittleEndian::GetU16(data);
  }
}

void BIFFSheetFormats::ToModel(TBIFFContainer& container, TWbManager& manager, const TBIFFFormulaContext& context) {
  TWbDataWorksheets& worksheets = manager.Worksheets();
  for (int s = 0; s < worksheets.Count() && s < container.Sheets().Count(); ++s) {
    TSheet* records = container.Sheets().GetSheet(s);
    if (!records) continue;
    TWbDataWorksheet& sheet = *worksheets.GetItems(s);
    const int rules =
        records->ConditionalFormats().ToModel(sheet, manager.StyleSheet(), manager.Palette(), context, s);
    const int validations = records->Validations().ToModel(sheet, context, s);
    if (rules == 0 && validations == 0) continue;
    std::string what;
    if (rules > 0) what = std::to_string(rules) + (rules == 1 ? " conditional format rule" : " conditional format rules");
    if (validations > 0)
      what += (what.empty() ? "" : " and ") + std::to_string(validations) + (validations == 1 ? " validation" : " validations");
    if (TXLSErrorManager* errors = manager.Errors())
      errors->Warning(what + " of sheet " + UStringUtil::Quoted(sheet.Name), 2012);
  }
}
