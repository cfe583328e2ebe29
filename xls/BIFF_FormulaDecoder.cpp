#include "BIFF_FormulaDecoder.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <string_view>
#include <vector>

#include "BIFF_FormulaFunctions.h"
#include "BIFF_LittleEndian.h"
#include "BIFF_Utils.h"
#include "UException.h"
#include "UUnicode.h"
#include "WbUtils.h"

namespace {

using LittleEndian::GetU16;

constexpr int MaxRow = 65535;
constexpr int MaxCol = 255;

// How tightly an expression binds, from the loosest operator to a primary
// (a constant, a reference, a call, a parenthesised expression). An operand
// that binds more loosely than its operator gets parentheses; the tokens of a
// well-formed formula bring their own (tParen), so this only shows the
// meaning of tokens whose producer left them out. A formula text lists the
// members of a union between commas, each a whole expression: the union
// binds loosest there, so that no member gets parentheses the tokens lack.
enum TPrecedence {
  pUnion = 1,
  pComparison,
  pConcat,
  pAdd,
  pMultiply,
  pPower,
  pPercent,
  pUnary,
  pIntersect,
  pRange,
  pPrimary,
};

struct TItem {
  std::string Text;
  int Precedence;
};

template <class... T>
[[noreturn]] void Fail(const char* format, T... args) {
  char text[200];
  std::snprintf(text, sizeof text, format, args...);
  throw Exception(std::string("Invalid formula: ") + text);
}

void AppendColumn(std::string& out, int col, bool relative) {
  if (!relative) out += '$';
  if (col >= 26) out += static_cast<char>('A' + col / 26 - 1);
  out += static_cast<char>('A' + col % 26);
}

void AppendRow(std::string& out, int row, bool relative) {
  if (!relative) out += '$';
  out += std::to_string(row + 1);
}

// One end of a reference: the column word carries the relative flags (bit 14
// column, bit 15 row). In the N forms the relative parts are offsets from the
// base cell, wrapping round the sheet as Excel wraps them.
struct TTokenCellRef {
  int Col, Row;
  bool ColRel, RowRel;
};

TTokenCellRef ReadCell(uint16_t row, uint16_t colWord, bool offsets, int baseCol, int baseRow) {
  TTokenCellRef r{colWord & 0xFF, row, (colWord & 0x4000) != 0, (colWord & 0x8000) != 0};
  if (offsets) {
    if (r.ColRel) r.Col = (baseCol + static_cast<int8_t>(r.Col)) & MaxCol;
    if (r.RowRel) r.Row = (baseRow + static_cast<int16_t>(row)) & MaxRow;
  }
  return r;
}

std::string CellText(const TTokenCellRef& c) {
  std::string out;
  AppendColumn(out, c.Col, c.ColRel);
  AppendRow(out, c.Row, c.RowRel);
  return out;
}

// An area over every column with absolute columns is shown as whole rows
// ("1:2"), one over every row with absolute rows as whole columns ("A:B"),
// as LibreOffice shows them; with relative rows (or columns) the
// area is the cells it names, so that the text means the same in a larger
// sheet.
std::string AreaText(const TTokenCellRef& a, const TTokenCellRef& b) {
  std::string out;
  if (a.Col == 0 && b.Col == MaxCol && !a.ColRel && !b.ColRel) {
    AppendRow(out, a.Row, a.RowRel);
    out += ':';
    AppendRow(out, b.Row, b.RowRel);
  } else if (a.Row == 0 && b.Row == MaxRow && !a.RowRel && !b.RowRel) {
    AppendColumn(out, a.Col, a.ColRel);
    out += ':';
    AppendColumn(out, b.Col, b.ColRel);
  } else {
    out = CellText(a) + ':' + CellText(b);
  }
  return out;
}

bool IsAsciiLetter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }

// True when the text could be read as a cell reference in A1 (letters then
// digits) or R1C1 form ("R", "C", "R1C2", "RC"), which a sheet name must not
// be mistaken for.
// A1 form: one to three letters, then digits.
bool LooksLikeA1(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && IsAsciiLetter(s[i])) ++i;
  if (i == 0 || i > 3 || i == s.size()) return false;
  while (i < s.size() && IsDigit(s[i])) ++i;
  return i == s.size();
}

bool LooksLikeReference(std::string_view s) {
  if (LooksLikeA1(s)) return true;
  // R1C1: R, optional digits, C, optional digits (or only one of the parts).
  size_t p = 0;
  bool any = false;
  if (p < s.size() && (s[p] == 'R' || s[p] == 'r')) {
    ++p;
    while (p < s.size() && IsDigit(s[p])) ++p;
    any = true;
  }
  if (p < s.size() && (s[p] == 'C' || s[p] == 'c')) {
    ++p;
    while (p < s.size() && IsDigit(s[p])) ++p;
    any = true;
  }
  return any && p == s.size();
}

// A sheet name is quoted unless it is made of letters, digits and "_" only,
// does not start with a digit and cannot be read as a cell reference or a
// boolean.
bool IsNameChar(unsigned char c) { return IsAsciiLetter(c) || IsDigit(c) || c == '_' || c >= 0x80; }

bool NeedsQuotes(std::string_view name) {
  if (name.empty() || IsDigit(name[0])) return true;
  for (const unsigned char c : name)
    if (!IsNameChar(c)) return true;
  return LooksLikeReference(name) || name == "TRUE" || name == "FALSE";
}

// A DDE item stands bare after its conversation where a formula text reads
// it as a name: name characters and ".", no leading digit or ".", no cell in
// A1 form ("R1C1" stays bare, as Excel shows it).
bool ItemNeedsQuotes(std::string_view item) {
  if (item.empty() || IsDigit(item[0]) || item[0] == '.') return true;
  for (const unsigned char c : item)
    if (!IsNameChar(c) && c != '.') return true;
  return LooksLikeA1(item);
}

std::string Quoted(std::string_view text) {
  std::string out = "'";
  for (const char c : text) {
    out += c;
    if (c == '\'') out += '\'';
  }
  out += '\'';
  return out;
}

// The text of a number constant: whole numbers up to 2^53 with all their
// digits, else 15 significant digits without trailing zeros, in exponent
// form from an exponent of 15 up or -15 down.
std::string NumberText(double v) {
  if (!std::isfinite(v)) Fail("a number constant that is not finite");
  if (v == std::trunc(v) && std::fabs(v) < 9007199254740992.0) {
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, static_cast<long long>(v));
    return std::string(buf, r.ptr);
  }
  char buf[40];
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, 14);
  const std::string_view sci(buf, r.ptr - buf); // "-d.dddddddddddddde+XX"
  const size_t e = sci.find('e');
  int exponent = 0;
  std::from_chars(sci.data() + e + (sci[e + 1] == '+' ? 2 : 1), sci.data() + sci.size(), exponent);
  const bool negative = sci[0] == '-';
  std::string digits;
  for (size_t i = negative ? 1 : 0; i < e; ++i)
    if (sci[i] != '.') digits += sci[i];
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  std::string out = negative ? "-" : "";
  if (exponent >= 15 || exponent <= -15) {
    out += digits[0];
    if (digits.size() > 1) out += '.' + digits.substr(1);
    out += exponent < 0 ? "E-" : "E+";
    const int a = exponent < 0 ? -exponent : exponent;
    if (a < 10) out += '0';
    out += std::to_string(a);
  } else if (exponent < 0) {
    out += "0." + std::string(-exponent - 1, '0') + digits;
  } else if (static_cast<int>(digits.size()) <= exponent + 1) {
    out += digits + std::string(exponent + 1 - digits.size(), '0');
  } else {
    out += digits.substr(0, exponent + 1) + '.' + digits.substr(exponent + 1);
  }
  return out;
}

std::string StringConstant(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    out += c;
    if (c == '"') out += '"';
  }
  out += '"';
  return out;
}

std::string ErrorText(uint8_t code) {
  const TWbCellError e = BIFF_Utils::BIFFCodeToError(code);
  if (e == errUnknown) Fail("unknown error code 0x%02X", code);
  return WbUtils::CellErrorTexts[e];
}

// Functions newer than the BIFF8 table that files carry as "_xlfn." calls,
// but that the XLSX format (and so every formula text) names without it.
bool ShownWithoutPrefix(std::string_view name) {
  static constexpr std::string_view names[] = {
      "IFERROR",    "SUMIFS",           "COUNTIFS",         "AVERAGEIF",     "AVERAGEIFS", "CUBEVALUE",
      "CUBEMEMBER", "CUBEMEMBERPROPERTY", "CUBERANKEDMEMBER", "CUBEKPIMEMBER", "CUBESET",    "CUBESETCOUNT",
  };
  for (const std::string_view n : names)
    if (UUnicode::AsciiSameText(name, n)) return true;
  return false;
}

std::string FunctionNameText(const std::string& name) {
  constexpr std::string_view prefix = "_xlfn.";
  if (name.size() > prefix.size() && name.compare(0, prefix.size(), prefix) == 0 &&
      ShownWithoutPrefix(std::string_view(name).substr(prefix.size())))
    return name.substr(prefix.size());
  return name;
}

class TDecoder {
public:
  TDecoder(const uint8_t* tokens, int length, const uint8_t* extra, int extraLength,
           const TBIFFFormulaContext& context, int sheet, int baseCol, int baseRow)
      : FTokens(tokens), FLength(length), FExtra(extra), FExtraLength(extraLength), FContext(context),
        FSheet(sheet), FBaseCol(baseCol), FBaseRow(baseRow) {}

  std::string Run();

private:
  const uint8_t* FTokens;
  int FLength;
  const uint8_t* FExtra;
  int FExtraLength;
  int FExtraPos = 0;
  const TBIFFFormulaContext& FContext;
  int FSheet, FBaseCol, FBaseRow;
  int FPos = 0;           // the current token's id byte
  std::vector<TItem> FStack;
  // Spaces and line breaks (tAttrSpace) before the next token: in front of
  // it, before an opening and before a closing parenthesis.
  std::string FBefore, FBeforeOpen, FBeforeClose;

  // The token's data of size bytes after its id, checked against the block.
  const uint8_t* Data(int size) {
    if (FPos + 1 + size > FLength)
      Fail("token 0x%02X at byte %d needs %d bytes, only %d are left", FTokens[FPos], FPos, size,
           FLength - FPos - 1);
    return FTokens + FPos + 1;
  }
  const uint8_t* ExtraData(int size) {
    if (FExtraPos + size > FExtraLength)
      Fail("the data after the tokens ends early (%d bytes needed at %d of %d)", size, FExtraPos, FExtraLength);
    const uint8_t* p = FExtra + FExtraPos;
    FExtraPos += size;
    return p;
  }
  TItem Pop() {
    if (FStack.empty()) Fail("operator or function at byte %d lacks an operand", FPos);
    TItem item = std::move(FStack.back());
    FStack.pop_back();
    return item;
  }
  void Push(std::string text, int precedence = pPrimary) {
    FStack.push_back({TakeBefore() + text, precedence});
  }
  std::string TakeBefore() {
    std::string s = std::move(FBefore);
    FBefore.clear();
    return s;
  }
  void ClearSpaces() {
    FBefore.clear();
    FBeforeOpen.clear();
    FBeforeClose.clear();
  }
  static std::string Wrapped(const TItem& item, bool needed) {
    return needed ? "(" + item.Text + ")" : item.Text;
  }

  void Binary(const char* op, int precedence);
  void Function(const TBIFFFunction& f, int argCount);
  void NaturalLanguage();
  void UserDefined(int argCount);
  void Attribute();
  void ArrayConstant();
  std::string SheetPrefix(int xti, bool forName);
  std::string TargetPrefix(const TBIFFXtiTarget& target, int xti, bool forName);
  std::string LocalName(std::string name) const;
  void Token(uint8_t id);
};

void TDecoder::Binary(const char* op, int precedence) {
  TItem right = Pop();
  TItem left = Pop();
  std::string text = Wrapped(left, left.Precedence < precedence) + TakeBefore() + op +
                     Wrapped(right, right.Precedence <= precedence);
  ClearSpaces();
  FStack.push_back({std::move(text), precedence});
}

void TDecoder::Function(const TBIFFFunction& f, int argCount) {
  if (argCount > static_cast<int>(FStack.size()))
    Fail("%s at byte %d takes %d arguments, only %d are there", f.Name, FPos, argCount,
         static_cast<int>(FStack.size()));
  std::string text = TakeBefore() + f.Name + FBeforeOpen + "(";
  const size_t first = FStack.size() - argCount;
  for (size_t i = first; i < FStack.size(); ++i) {
    if (i > first) text += ',';
    text += Wrapped(FStack[i], FStack[i].Precedence == pUnion);
  }
  text += FBeforeClose + ")";
  FStack.resize(first);
  ClearSpaces();
  FStack.push_back({std::move(text), pPrimary});
}

// The call that names its function in its first argument: an add-in or
// newer function through an external name, a function defined by a name.
void TDecoder::UserDefined(int argCount) {
  if (argCount < 1 || argCount > static_cast<int>(FStack.size()))
    Fail("a user-defined function call at byte %d with %d arguments, %d on the stack", FPos, argCount,
         static_cast<int>(FStack.size()));
  const size_t first = FStack.size() - argCount;
  std::string name = FunctionNameText(FStack[first].Text);
  std::string text = TakeBefore() + name + FBeforeOpen + "(";
  for (size_t i = first + 1; i < FStack.size(); ++i) {
    if (i > first + 1) text += ',';
    text += Wrapped(FStack[i], FStack[i].Precedence == pUnion);
  }
  text += FBeforeClose + ")";
  FStack.resize(first);
  ClearSpaces();
  FStack.push_back({std::move(text), pPrimary});
}

// A natural-language reference (a label of Excel 97), with or without its
// class bits: the cell of its label, or #REF! for a label that is gone or
// that spans cells. A radical stands for the range of its label, which the
// area (or deleted area) right after it gives: that token is its text.
void TDecoder::NaturalLanguage() {
  const uint8_t* p = Data(5);
  const uint8_t kind = p[0];
  switch (kind) {
  case 0x02: case 0x03: case 0x06: case 0x07:  // a row, a column, their values
    Push(CellText(ReadCell(GetU16(p + 1), GetU16(p + 3), false, 0, 0)));
    break;
  case 0x0A: {
    const int next = FPos + 6;
    const bool area = next < FLength && FTokens[next] >= 0x20 && FTokens[next] < 0x80 &&
                      ((FTokens[next] & 0x1F) == 0x05 || (FTokens[next] & 0x1F) == 0x0B);
    if (!area) Fail("a natural-language label at byte %d without the area it stands for", FPos);
    break;
  }
  case 0x01: case 0x10:  // a deleted label
    Push("#REF!");
    break;
  case 0x0B: case 0x0D: case 0x0F: {  // a label of several cells: its areas follow the tokens
    const uint32_t count = LittleEndian::GetU32(ExtraData(4)) & 0x7FFFFFFF;
    if (count > static_cast<uint32_t>(FExtraLength)) Fail("a natural-language label of %u areas", count);
    ExtraData(8 * static_cast<int>(count));
    Push("#REF!");
    break;
  }
  default: Fail("extended token 0x18 0x%02X at byte %d is not a worksheet formula's", kind, FPos);
  }
  FPos += 6;
}

void TDecoder::Attribute() {
  const uint8_t* p = Data(3);
  const uint8_t flags = p[0];
  if (flags & 0x04) {  // CHOOSE: a jump table of count + 1 offsets follows
    const int count = GetU16(p + 1);
    Data(3 + 2 * (count + 1));
    FPos += 1 + 3 + 2 * (count + 1);
    return;
  }
  if (flags & 0x10) {  // SUM of a single argument
    Function(*BIFFFunctionById(4), 1);
    FPos += 4;
    return;
  }
  if (flags & 0x40) {  // spaces or line breaks the user typed
    const int type = p[1];
    const int count = p[2];
    switch (type) {
    case 0x00: FBefore.append(count, ' '); break;
    case 0x01: FBefore.append(count, '\n'); break;
    case 0x02: FBeforeOpen.append(count, ' '); break;
    case 0x03: FBeforeOpen.append(count, '\n'); break;
    case 0x04: FBeforeClose.append(count, ' '); break;
    case 0x05: FBeforeClose.append(count, '\n'); break;
    case 0x06: break; // after the "=" of a macro sheet's formula
    default: Fail("unknown space type %d at byte %d", type, FPos);
    }
  }
  // IF's and CHOOSE's jumps, the volatile mark and the assignment mark do
  // not show in the text.
  FPos += 4;
}

void TDecoder::ArrayConstant() {
  const uint8_t* size = ExtraData(3);
  const int cols = size[0] + 1;
  const int rows = GetU16(size + 1) + 1;
  std::string text = "{";
  for (int r = 0; r < rows; ++r) {
    if (r > 0) text += ';';
    for (int c = 0; c < cols; ++c) {
      if (c > 0) text += ',';
      const uint8_t type = *ExtraData(1);
      switch (type) {
      case 0x00: ExtraData(8); break;
      case 0x01: text += NumberText(LittleEndian::GetF64(ExtraData(8))); break;
      case 0x02: {
        const int count = GetU16(ExtraData(2));
        const uint8_t* option = ExtraData(1);
        const int bytes = (*option & 1) ? 2 * count : count;
        ExtraData(bytes);
        text += StringConstant(BIFF_Utils::ReadBIFF8Chars(option, count));
        break;
      }
      case 0x04: text += ExtraData(8)[0] ? "TRUE" : "FALSE"; break;
      case 0x10: text += ErrorText(ExtraData(8)[0]); break;
      default: Fail("unknown array constant value type 0x%02X", type);
      }
    }
  }
  text += '}';
  Push(std::move(text));
}

// "Sheet1!", "'My Sheet'!", "Sheet1:Sheet3!", "[book.xls]Sheet1!", or
// "#REF!" for a sheet that is gone. For an external name (forName) the
// entry may name a workbook alone ("[book.xls]!") or the add-ins (nothing).
std::string TDecoder::SheetPrefix(int xti, bool forName) {
  TBIFFXtiTarget t;
  if (!FContext.XtiTarget(xti, t)) Fail("no EXTERNSHEET entry %d", xti);
  return TargetPrefix(t, xti, forName);
}

std::string TDecoder::TargetPrefix(const TBIFFXtiTarget& t, int xti, bool forName) {
  switch (t.Kind) {
  case TBIFFXtiTarget::xkDeleted: return "#REF!";
  case TBIFFXtiTarget::xkAddIn:
    if (forName) return {};
    Fail("a cell reference through the add-in entry %d", xti);
  case TBIFFXtiTarget::xkDde: {
    // An item of a DDE conversation, as Excel shows it: MTX|DATA!ITEM, the
    // topic quoted where it needs to be.
    if (!forName) Fail("a cell reference through the DDE entry %d", xti);
    const size_t bar = t.BookName.find('|');
    if (bar == std::string::npos) return t.BookName + "!";
    const std::string topic = t.BookName.substr(bar + 1);
    return t.BookName.substr(0, bar + 1) + (NeedsQuotes(topic) ? Quoted(topic) : topic) + "!";
  }
  case TBIFFXtiTarget::xkThisBook:
  case TBIFFXtiTarget::xkOtherBook: break;
  }
  std::string book = t.Kind == TBIFFXtiTarget::xkOtherBook ? "[" + t.BookName + "]" : "";
  if (t.FirstSheet.empty()) {
    if (!forName) Fail("a cell reference through EXTERNSHEET entry %d, which names no sheet", xti);
    return book.empty() ? std::string() : book + "!";
  }
  std::string sheets = t.FirstSheet;
  bool quote = NeedsQuotes(t.FirstSheet);
  if (!t.LastSheet.empty() && t.LastSheet != t.FirstSheet) {
    sheets += ':' + t.LastSheet;
    quote = quote || NeedsQuotes(t.LastSheet);
  }
  if (!book.empty()) {
    for (const unsigned char c : t.BookName)
      if (!IsNameChar(c) && c != '.') quote = true;
  }
  return (quote ? Quoted(book + sheets) : book + sheets) + "!";
}

// A name local to a sheet comes as "Sheet2!Rate" ("'My Sheet'!Rate"); in a
// formula of that same sheet it is shown without its sheet, as Excel shows it.
std::string TDecoder::LocalName(std::string name) const {
  const size_t bang = name.rfind('!');
  if (bang == std::string::npos || bang == 0) return name;
  std::string sheet = name.substr(0, bang);
  if (sheet.size() >= 2 && sheet.front() == '\'' && sheet.back() == '\'') {
    std::string plain;
    for (size_t i = 1; i + 1 < sheet.size(); ++i) {
      plain += sheet[i];
      if (sheet[i] == '\'' && sheet[i + 1] == '\'') ++i;
    }
    sheet = std::move(plain);
  }
  if (FContext.SheetIndex(sheet) == FSheet) name.erase(0, bang + 1);
  return name;
}

void TDecoder::Token(uint8_t id) {
  static constexpr const char* binary[] = {"+", "-", "*", "/", "^", "&", "<", "<=", "=", ">=", ">", "<>", " ", ",", ":"};
  static constexpr int binaryPrecedence[] = {pAdd, pAdd, pMultiply, pMultiply, pPower, pConcat, pComparison,
                                             pComparison, pComparison, pComparison, pComparison, pComparison,
                                             pIntersect, pUnion, pRange};
  if (id >= 0x03 && id <= 0x11) {
    Binary(binary[id - 0x03], binaryPrecedence[id - 0x03]);
    ++FPos;
    return;
  }
  switch (id) {
  case 0x01:    // tExp: a cell of an array or shared formula
  case 0x02: {  // tTbl: a cell of a data table
    const uint8_t* p = Data(4);
    if (FPos != 0 || FLength != 5)
      Fail("a %s token must stand alone", id == 0x01 ? "tExp" : "tTbl");
    const int row = GetU16(p), col = GetU16(p + 2);
    std::string text = FContext.HostFormulaText(FSheet, col, row);
    if (text.empty()) Fail("no formula at the host cell R%dC%d", row + 1, col + 1);
    Push(std::move(text));
    FPos += 5;
    return;
  }
  case 0x12: case 0x13: {  // unary plus and minus
    TItem operand = Pop();
    std::string text = TakeBefore() + (id == 0x12 ? "+" : "-") + Wrapped(operand, operand.Precedence < pUnary);
    ClearSpaces();
    FStack.push_back({std::move(text), pUnary});
    ++FPos;
    return;
  }
  case 0x14: {  // percent
    TItem operand = Pop();
    std::string text = Wrapped(operand, operand.Precedence < pPercent) + TakeBefore() + "%";
    ClearSpaces();
    FStack.push_back({std::move(text), pPercent});
    ++FPos;
    return;
  }
  case 0x15: {  // parentheses
    TItem operand = Pop();
    std::string text = TakeBefore() + FBeforeOpen + "(" + operand.Text + FBeforeClose + ")";
    ClearSpaces();
    FStack.push_back({std::move(text), pPrimary});
    ++FPos;
    return;
  }
  case 0x16:  // a missing argument
    Push({});
    ++FPos;
    return;
  case 0x17: {  // string: character count, option byte, characters
    const uint8_t* p = Data(2);
    const int count = p[0];
    const int bytes = (p[1] & 1) ? 2 * count : count;
    Data(2 + bytes);
    Push(StringConstant(BIFF_Utils::ReadBIFF8Chars(p + 1, count)));
    FPos += 3 + bytes;
    return;
  }
  case 0x18:
    NaturalLanguage();
    return;
  case 0x19:
    Attribute();
    return;
  case 0x1C:
    Push(ErrorText(Data(1)[0]));
    FPos += 2;
    return;
  case 0x1D:
    Push(Data(1)[0] ? "TRUE" : "FALSE");
    FPos += 2;
    return;
  case 0x1E:
    Push(std::to_string(GetU16(Data(2))));
    FPos += 3;
    return;
  case 0x1F:
    Push(NumberText(LittleEndian::GetF64(Data(8))));
    FPos += 9;
    return;
  default: break;
  }
  if (id < 0x20 || id > 0x7F) Fail("unknown token 0x%02X at byte %d", id, FPos);
  switch (id & 0x1F) {
  case 0x00:  // array constant; its values follow the tokens
    Data(7);
    ArrayConstant();
    FPos += 8;
    return;
  case 0x01: {  // function with a fixed argument count
    const int index = GetU16(Data(2));
    const TBIFFFunction* f = BIFFFunctionById(index);
    if (!f || f->Id == BIFFUserDefinedFunction) Fail("unknown function %d at byte %d", index, FPos);
    if (f->MinArgs != f->MaxArgs) Fail("%s at byte %d without its argument count", f->Name, FPos);
    Function(*f, f->MinArgs);
    FPos += 3;
    return;
  }
  case 0x02: {  // function with its argument count
    const uint8_t* p = Data(3);
    const int count = p[0] & 0x7F;
    const int index = GetU16(p + 1);
    if (index == BIFFUserDefinedFunction) {
      UserDefined(count);
    } else {
      const TBIFFFunction* f = BIFFFunctionById(index & 0x7FFF);
      if (!f || (index & 0x8000)) Fail("unknown function %d at byte %d", index, FPos);
      Function(*f, count);
    }
    FPos += 4;
    return;
  }
  case 0x03: {  // defined name
    const int index = GetU16(Data(4));
    std::string name = FContext.DefinedName(index);
    if (name.empty()) Fail("no defined name %d", index);
    // A workbook's name that the sheet's own name of the same text hides is
    // shown as the workbook's, "[0]!Rate", which the bare text would not be.
    if (name.find('!') == std::string::npos && FContext.DefinedNameIndex(name, FSheet) != index) name = "[0]!" + name;
    Push(LocalName(std::move(name)));
    FPos += 5;
    return;
  }
  case 0x04: case 0x0C: {  // reference, relative reference
    const uint8_t* p = Data(4);
    Push(CellText(ReadCell(GetU16(p), GetU16(p + 2), (id & 0x1F) == 0x0C, FBaseCol, FBaseRow)));
    FPos += 5;
    return;
  }
  case 0x05: case 0x0D: {  // area, relative area
    const uint8_t* p = Data(8);
    const bool n = (id & 0x1F) == 0x0D;
    Push(AreaText(ReadCell(GetU16(p), GetU16(p + 4), n, FBaseCol, FBaseRow),
                  ReadCell(GetU16(p + 2), GetU16(p + 6), n, FBaseCol, FBaseRow)));
    FPos += 9;
    return;
  }
  case 0x06: {  // memory area: its areas follow the tokens; its subexpression follows it
    Data(6);
    const int count = GetU16(ExtraData(2));
    ExtraData(8 * count);
    FPos += 7;
    return;
  }
  case 0x07: case 0x08:  // memory error, memory without room: the subexpression follows
    Data(6);
    FPos += 7;
    return;
  case 0x09: case 0x0E: case 0x0F:  // memory function and the relative memory forms
    Data(2);
    FPos += 3;
    return;
  case 0x0A:  // deleted reference
    Data(4);
    Push("#REF!");
    FPos += 5;
    return;
  case 0x0B:  // deleted area
    Data(8);
    Push("#REF!");
    FPos += 9;
    return;
  case 0x18:  // a natural-language reference in its reference, value or array class
    NaturalLanguage();
    return;
  case 0x19: {  // external name: an add-in function, another workbook's name
    const uint8_t* p = Data(6);
    const int xti = GetU16(p), index = GetU16(p + 2);
    std::string name = FContext.ExternName(xti, index);
    if (name.empty()) Fail("no external name %d of EXTERNSHEET entry %d", index, xti);
    // An add-in's own function carries the mark "_xll." in a formula text,
    // so that it is neither a built-in function nor unknown; the ToolPak's
    // and later versions' functions come by their names.
    // (A name that itself starts with "_xll." gets the mark too: the
    // encoder takes one mark off, whatever follows it.)
    TBIFFXtiTarget target;
    if (!FContext.XtiTarget(xti, target)) Fail("no EXTERNSHEET entry %d", xti);
    if (target.Kind == TBIFFXtiTarget::xkAddIn && !BIFFToolPakFunction(name) &&
        !UUnicode::AsciiSameText(std::string_view(name).substr(0, 6), "_xlfn."))
      name = "_xll." + name;
    if (target.Kind == TBIFFXtiTarget::xkDde) {
      // A DDE conversation known by its link's number: [1]!'ITEM', the item
      // always quoted, as the XLSX form has it; else MTX|DATA!ITEM, the item
      // quoted where it is no name ("SAGYO.IS,Son,1,0,2").
      if (target.BookName.find('|') == std::string::npos)
        Push("[" + target.BookName + "]!" + Quoted(name));
      else
        Push(TargetPrefix(target, xti, true) + (ItemNeedsQuotes(name) ? Quoted(name) : name));
    } else {
      // A name of one of the other workbook's sheets comes with its sheet:
      // [prices.xls]Costs!Rate.
      if (target.Kind == TBIFFXtiTarget::xkOtherBook && target.FirstSheet.empty()) {
        target.FirstSheet = FContext.ExternNameSheet(xti, index);
        target.LastSheet = target.FirstSheet;
      }
      Push(TargetPrefix(target, xti, true) + name);
    }
    FPos += 7;
    return;
  }
  // 3-D tokens of a cell's formula hold positions; those of a defined name,
  // a conditional format or a validation hold offsets from the base cell
  // where they are relative, as the N forms do. A cell's formula and a name
  // are read from A1, where the two are the same.
  case 0x1A: case 0x1C: {  // 3-D reference, 3-D deleted reference
    const uint8_t* p = Data(6);
    const std::string prefix = SheetPrefix(GetU16(p), false);
    if ((id & 0x1F) == 0x1C)
      Push(prefix + "#REF!");
    else
      Push(prefix + CellText(ReadCell(GetU16(p + 2), GetU16(p + 4), true, FBaseCol, FBaseRow)));
    FPos += 7;
    return;
  }
  case 0x1B: case 0x1D: {  // 3-D area, 3-D deleted area
    const uint8_t* p = Data(10);
    const std::string prefix = SheetPrefix(GetU16(p), false);
    if ((id & 0x1F) == 0x1D)
      Push(prefix + "#REF!");
    else
      Push(prefix + AreaText(ReadCell(GetU16(p + 2), GetU16(p + 6), true, FBaseCol, FBaseRow),
                             ReadCell(GetU16(p + 4), GetU16(p + 8), true, FBaseCol, FBaseRow)));
    FPos += 11;
    return;
  }
  default:
    Fail("unknown token 0x%02X at byte %d", id, FPos);
  }
}

std::string TDecoder::Run() {
  while (FPos < FLength) Token(FTokens[FPos]);
  if (FStack.empty()) return {};
  if (FStack.size() != 1) Fail("%d values are left over at the end", static_cast<int>(FStack.size()));
  // Spaces before the closing of the formula (after its last token).
  return FStack.back().Text + FBefore;
}

} // namespace

std::string DecodeBIFFFormula(const uint8_t* block, int size, const TBIFFFormulaContext& context,
                              int sheetIndex, int baseCol, int baseRow) {
  if (!block || size <= 0) return {};
  const uint8_t* tokens = block;
  int length = size;
  const uint8_t* extra = nullptr;
  int extraLength = 0;
  if (block[0] == 0xFF) {
    tokens = block + 1;
    length = size - 1;
  } else if (block[0] == 0xFE) {
    if (size < 3) Fail("the token block's header is cut short");
    extraLength = GetU16(block + 1);
    if (extraLength > size - 3) Fail("%d bytes of data after the tokens, the block has %d", extraLength, size - 3);
    tokens = block + 3;
    length = size - 3 - extraLength;
    extra = tokens + length;
  }
  return TDecoder(tokens, length, extra, extraLength, context, sheetIndex, baseCol, baseRow).Run();
}

std::string BIFFSheetNameText(std::string_view sheet) {
  return NeedsQuotes(sheet) ? Quoted(sheet) : std::string(sheet);
}

std::string DecodeBIFFExternNameFormula(const uint8_t* formula, int size, const std::string& book,
                                        const std::vector<std::string>& sheets) {
  if (!formula || size < 2) return {};
  const uint8_t id = formula[0];
  if (id == 0x1C && size == 2) {
    const TWbCellError e = BIFF_Utils::BIFFCodeToError(formula[1]);
    return e == errUnknown ? std::string() : std::string(WbUtils::CellErrorTexts[e]);
  }
  // The reference forms: the class bits of the token id do not matter.
  if (id < 0x20 || id > 0x7F) return {};
  const uint8_t base = id & 0x1F;
  const bool area = base == 0x1B || base == 0x1D;
  if ((base != 0x1A && base != 0x1B && base != 0x1C && base != 0x1D) || size != (area ? 13 : 9)) return {};
  const uint16_t first = GetU16(formula + 1), last = GetU16(formula + 3);
  if (first >= sheets.size() || last >= sheets.size()) return {};
  std::string text = "[" + book + "]" + sheets[first];
  bool quote = NeedsQuotes(sheets[first]);
  if (last != first) {
    text += ":" + sheets[last];
    quote = quote || NeedsQuotes(sheets[last]);
  }
  for (const unsigned char c : book)
    if (!IsNameChar(c) && c != '.') quote = true;
  text = (quote ? Quoted(text) : text) + "!";
  const uint8_t* p = formula + 5;
  if (base == 0x1C || base == 0x1D) return text + "#REF!";
  if (!area) return text + CellText(ReadCell(GetU16(p), GetU16(p + 2), false, 0, 0));
  return text + AreaText(ReadCell(GetU16(p), GetU16(p + 4), false, 0, 0),
                         ReadCell(GetU16(p + 2), GetU16(p + 6), false, 0, 0));
}
