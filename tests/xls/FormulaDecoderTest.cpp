#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "BIFF_FormulaBook.h"
#include "BIFF_FormulaDecoder.h"
#include "BIFF_FormulaFunctions.h"
#include "FormulaTestContext.h"
#include "TestSupport.h"
#include "UException.h"
#include "UFileUtil.h"
#include "XLSNewBook.h"

namespace {

using TBytes = std::vector<uint8_t>;

// A stored block: 0xFF and the tokens, or 0xFE, the length of the data after
// the tokens, the tokens and that data.
TBytes Block(const TBytes& tokens, const TBytes& extra = {}) {
  TBytes b;
  if (extra.empty()) {
    b.push_back(0xFF);
  } else {
    b = {0xFE, static_cast<uint8_t>(extra.size() & 0xFF), static_cast<uint8_t>(extra.size() >> 8)};
  }
  b.insert(b.end(), tokens.begin(), tokens.end());
  b.insert(b.end(), extra.begin(), extra.end());
  return b;
}

TBytes Cat(std::initializer_list<TBytes> parts) {
  TBytes out;
  for (const TBytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

TBytes Int(int v) { return {0x1E, static_cast<uint8_t>(v & 0xFF), static_cast<uint8_t>(v >> 8)}; }
TBytes Num(double v) {
  TBytes b(9, 0x1F);
  std::memcpy(b.data() + 1, &v, 8);
  return b;
}
TBytes U16(int v) { return {static_cast<uint8_t>(v & 0xFF), static_cast<uint8_t>((v >> 8) & 0xFF)}; }
// A reference token of class id (0x24/0x44/0x64 or the N forms): row, column word with flags.
TBytes Ref(uint8_t id, int row, int col, bool colRel = true, bool rowRel = true) {
  const int word = (col & 0xFF) | (colRel ? 0x4000 : 0) | (rowRel ? 0x8000 : 0);
  return Cat({{id}, U16(row), U16(word)});
}
TBytes Area(uint8_t id, int r1, int r2, int c1, int c2, bool rel1 = true, bool rel2 = true) {
  const int w1 = (c1 & 0xFF) | (rel1 ? 0xC000 : 0), w2 = (c2 & 0xFF) | (rel2 ? 0xC000 : 0);
  return Cat({{id}, U16(r1), U16(r2), U16(w1), U16(w2)});
}
TBytes Ref3d(int xti, int row, int col) { return Cat({{0x5A}, U16(xti), U16(row), U16(col | 0xC000)}); }
TBytes Str(const char* latin) {
  TBytes b{0x17, static_cast<uint8_t>(std::strlen(latin)), 0x00};
  b.insert(b.end(), latin, latin + std::strlen(latin));
  return b;
}
TBytes Func(int id) { return Cat({{0x41}, U16(id)}); }
TBytes FuncVar(int id, int argc) { return Cat({{0x42, static_cast<uint8_t>(argc)}, U16(id)}); }
TBytes Space(int type, int count) { return {0x19, 0x40, static_cast<uint8_t>(type), static_cast<uint8_t>(count)}; }
TBytes ArrayValueNumber(double v) {
  TBytes b(9, 0x01);
  std::memcpy(b.data() + 1, &v, 8);
  return b;
}
const TBytes kAdd{0x03}, kSub{0x04}, kMul{0x05}, kPow{0x07}, kConcat{0x08}, kNe{0x0E}, kIsect{0x0F},
    kUnion{0x10}, kRange{0x11}, kNeg{0x13}, kPercent{0x14}, kParen{0x15}, kMissing{0x16};

std::string Decode(const TBytes& block, const TBIFFFormulaContext& context, int sheet = 0, int col = 0,
                   int row = 0) {
  return DecodeBIFFFormula(block.data(), static_cast<int>(block.size()), context, sheet, col, row);
}

// A workbook with the sheets, entries and names the cases below refer to.
TFormulaTestContext DecoderWorkbook() {
  TFormulaTestContext c;
  c.Sheets = {"Sheet1", "Sheet2", "My Sheet", "It's", "Sheet.3", "Übersicht", "A1", "3rd", "_x", "R1C1"};
  c.AddThisBook("Sheet2", "Sheet2");                             // 0
  c.AddThisBook("My Sheet", "My Sheet");                         // 1
  c.AddThisBook("It's", "It's");                                 // 2
  c.AddThisBook("Sheet1", "Sheet2");                             // 3
  c.AddEntry(TBIFFXtiTarget::xkOtherBook, "prices.xls", "Prices", "Prices");  // 4
  c.AddEntry(TBIFFXtiTarget::xkOtherBook, "my prices.xls", "Prices", "Prices"); // 5
  c.AddEntry(TBIFFXtiTarget::xkDeleted);                          // 6
  c.AddEntry(TBIFFXtiTarget::xkAddIn);                            // 7
  c.AddEntry(TBIFFXtiTarget::xkOtherBook, "1", "", "");           // 8
  c.AddThisBook("Sheet.3", "Sheet.3");                           // 9
  c.AddThisBook("Übersicht", "Übersicht");                       // 10
  c.AddThisBook("A1", "A1");                                     // 11
  c.AddThisBook("3rd", "3rd");                                   // 12
  c.AddThisBook("_x", "_x");                                     // 13
  c.AddThisBook("R1C1", "R1C1");                                 // 14
  c.AddEntry(TBIFFXtiTarget::xkOtherBook, "1", "Sheet 1", "Sheet 1"); // 15
  c.Names = {{"Prices", -1}, {"_xlfn.IFERROR", -1}, {"_xlfn.STDEV.S", -1}, {"Local", 1}, {"Mine", 2}};
  c.ExternNames[{7, 1}] = "EDATE";
  c.ExternNames[{7, 2}] = "_xlfn.SUMIFS";
  c.ExternNames[{7, 3}] = "MyAddIn";
  c.ExternNames[{7, 4}] = "SUM";
  c.ExternNames[{7, 5}] = "_xll.foo";
  c.ExternNames[{8, 1}] = "Rate";
  c.HostFormulas[{0, 1, 2}] = "SUM(A1:A3*B1:B3)";
  c.HostFormulas[{0, 4, 5}] = "TABLE(B1,A2)";
  return c;
}

struct TCase {
  const char* Expected;
  TBytes Tokens;
  TBytes Extra = {};
};

void ExpectCases(const std::vector<TCase>& cases, int col = 0, int row = 0) {
  const TFormulaTestContext context = DecoderWorkbook();
  for (const TCase& c : cases) {
    std::string text;
    try {
      text = Decode(Block(c.Tokens, c.Extra), context, 0, col, row);
    } catch (const std::exception& e) {
      text = std::string("exception: ") + e.what();
    }
    EXPECT_EQ(text, c.Expected);
  }
}

} // namespace

TEST(FormulaDecoder, OperatorsKeepTheParenthesesOfTheTokensAndAddOnlyTheMissingOnes) {
  ExpectCases({
      {"1+2", Cat({Int(1), Int(2), kAdd})},
      {"(1+2)*3", Cat({Int(1), Int(2), kAdd, kParen, Int(3), kMul})},
      {"1+2*3", Cat({Int(1), Int(2), Int(3), kMul, kAdd})},
      // A producer that left out tParen: the order of evaluation still shows.
      {"(1+2)*3", Cat({Int(1), Int(2), kAdd, Int(3), kMul})},
      {"1-(2-3)", Cat({Int(1), Int(2), Int(3), kSub, kSub})},
      {"1-2-3", Cat({Int(1), Int(2), kSub, Int(3), kSub})},
      // Negation binds more tightly than a power in Excel.
      {"-2^2", Cat({Int(2), kNeg, Int(2), kPow})},
      {"-(2^2)", Cat({Int(2), Int(2), kPow, kNeg})},
      {"1+2%", Cat({Int(1), Int(2), kPercent, kAdd})},
      {"(1+2)%", Cat({Int(1), Int(2), kAdd, kPercent})},
      {"+A1", Cat({Ref(0x44, 0, 0), {0x12}})},
      {"A1<>\"x\"&\"y\"", Cat({Ref(0x44, 0, 0), Str("x"), Str("y"), kConcat, kNe})},
      {"1<2", Cat({Int(1), Int(2), {0x09}})},
      {"1<=2", Cat({Int(1), Int(2), {0x0A}})},
      {"1=2", Cat({Int(1), Int(2), {0x0B}})},
      {"1>=2", Cat({Int(1), Int(2), {0x0C}})},
      {"1>2", Cat({Int(1), Int(2), {0x0D}})},
      {"1/2", Cat({Int(1), Int(2), {0x06}})},
      {"A1:B2 B1:C3", Cat({Area(0x25, 0, 1, 0, 1), Area(0x25, 0, 2, 1, 2), kIsect})},
      {"A1:Prices", Cat({Ref(0x24, 0, 0), {0x23, 1, 0, 0, 0}, kRange})},
      // A union as a function argument needs its parentheses even when the tokens lack them.
      {"SUM((A1,B1))", Cat({Ref(0x24, 0, 0), Ref(0x24, 0, 1), kUnion, kParen, {0x19, 0x10, 0, 0}})},
      {"SUM((A1,B1))", Cat({Ref(0x24, 0, 0), Ref(0x24, 0, 1), kUnion, FuncVar(4, 1)})},
      // The members of a union are whole expressions between its commas.
      {"SUM((A1+1,B1))", Cat({Ref(0x44, 0, 0), Int(1), kAdd, Ref(0x24, 0, 1), kUnion, kParen, FuncVar(4, 1)})},
      {"SUM((A1,B1*2))", Cat({Ref(0x24, 0, 0), Ref(0x44, 0, 1), Int(2), kMul, kUnion, FuncVar(4, 1)})},
      {"(A1,B1)+1", Cat({Ref(0x24, 0, 0), Ref(0x24, 0, 1), kUnion, Int(1), kAdd})},
      {"(A1,B1) C1", Cat({Ref(0x24, 0, 0), Ref(0x24, 0, 1), kUnion, Ref(0x24, 0, 2), kIsect})},
      {"SUM((A1,(B1,C1)))", Cat({Ref(0x24, 0, 0), Ref(0x24, 0, 1), Ref(0x24, 0, 2), kUnion, kUnion, FuncVar(4, 1)})},
  });
}

TEST(FormulaDecoder, SpacesAndLineBreaksStandWhereTheUserTypedThem) {
  ExpectCases({
      {"1 + 2", Cat({Int(1), Space(0, 1), Int(2), Space(0, 1), kAdd})},
      // As LibreOffice writes SUM( 1 , 2 ): after "(", after ",", before ")".
      {"SUM( 1, 2 )", Cat({Space(0, 1), Int(1), Space(0, 1), Int(2), Space(4, 1), FuncVar(4, 2)})},
      {"1+\n\n2", Cat({Int(1), Space(1, 2), Int(2), kAdd})},
      {"2* (1+2)", Cat({Int(2), Int(1), Int(2), kAdd, Space(2, 1), kParen, kMul})},
      {"(1+2 )", Cat({Int(1), Int(2), kAdd, Space(4, 1), kParen})},
      {"A1:B2  B1:C3", Cat({Area(0x25, 0, 1, 0, 1), Area(0x25, 0, 2, 1, 2), Space(0, 1), kIsect})},
      // Before the "=", which the text does not carry.
      {"1", Cat({Space(6, 2), Int(1)})},
      // With the volatile mark.
      {" NOW()", Cat({{0x19, 0x41, 0, 1}, Func(74)})},
  });
}

TEST(FormulaDecoder, ConstantsShowAsExcelShowsThem) {
  ExpectCases({
      {"\"a\"\"b\"", {0x17, 3, 0, 'a', '"', 'b'}},
      {"\"\"", {0x17, 0, 0}},
      {"\"\xE6\x97\xA5\xE6\x9C\xAC\"", {0x17, 2, 1, 0xE5, 0x65, 0x2C, 0x67}},
      {"\"\xC3\xA9\"", {0x17, 1, 0, 0xE9}},
      {"TRUE", {0x1D, 1}},
      {"FALSE", {0x1D, 0}},
      {"#NULL!", {0x1C, 0x00}},
      {"#DIV/0!", {0x1C, 0x07}},
      {"#VALUE!", {0x1C, 0x0F}},
      {"#REF!", {0x1C, 0x17}},
      {"#NAME?", {0x1C, 0x1D}},
      {"#NUM!", {0x1C, 0x24}},
      {"#N/A", {0x1C, 0x2A}},
      {"65535", Int(65535)},
      {"0.1", Num(0.1)},
      {"0.3", Num(0.1 + 0.2)},
      {"0.333333333333333", Num(1.0 / 3)},
      {"12345.6789012346", Num(12345.678901234567)},
      {"0.00001", Num(1e-5)},
      {"0.00000000015", Num(1.5e-10)},
      {"1E-15", Num(1e-15)},
      {"1E-20", Num(1e-20)},
      {"1E+16", Num(1e16)},
      {"1E+20", Num(1e20)},
      {"1.23456789012346E+17", Num(123456789012345678.0)},
      {"9.99999999999999E+15", Num(9.99999999999999e15)},
      {"1000000000000000", Num(1e15)},
      {"100000000000000", Num(1e14)},
      {"-0.5", Cat({Num(0.5), kNeg})},
      {"-1E-30", Num(-1e-30)},
      {"1E+308", Num(1e308)},
      {"2.5", Num(2.5)},
  });
}

TEST(FormulaDecoder, ArrayConstantsComeFromTheDataAfterTheTokens) {
  const TBytes arrayToken{0x60, 0, 0, 0, 0, 0, 0, 0};
  // 2 columns, 2 rows: 1, 2; "a", TRUE (as LibreOffice writes {1,2;"a",TRUE}).
  const TBytes values = Cat({{0x01, 0x01, 0x00}, ArrayValueNumber(1), ArrayValueNumber(2),
                             {0x02, 0x01, 0x00, 0x00, 'a'}, {0x04, 0x01, 0, 0, 0, 0, 0, 0, 0}});
  const TBytes second = Cat({{0x02, 0x00, 0x00}, ArrayValueNumber(-1.5), {0x10, 0x2A, 0, 0, 0, 0, 0, 0, 0},
                             {0x02, 0x02, 0x00, 0x01, 'q', 0, '"', 0}});
  ExpectCases({
      {"{1,2;\"a\",TRUE}", arrayToken, values},
      {"SUM({1,2;\"a\",TRUE},{-1.5,#N/A,\"q\"\"\"})", Cat({arrayToken, arrayToken, FuncVar(4, 2)}),
       Cat({values, second})},
      {"{FALSE}", arrayToken, {0, 0, 0, 0x04, 0, 0, 0, 0, 0, 0, 0, 0}},
  });
}

TEST(FormulaDecoder, ReferencesShowTheirDollarSignsAndWholeRowsAndColumns) {
  ExpectCases({
      {"A1", Ref(0x44, 0, 0)},
      {"$A$1", Ref(0x24, 0, 0, false, false)},
      {"$B3", Ref(0x24, 2, 1, false, true)},
      {"B$3", Ref(0x64, 2, 1, true, false)},
      {"$IV$65536", Ref(0x24, 65535, 255, false, false)},
      {"AA10", Ref(0x24, 9, 26)},
      {"A1:B2", Area(0x25, 0, 1, 0, 1)},
      {"$A$1:$B$2", Area(0x25, 0, 1, 0, 1, false, false)},
      // Every row with absolute rows: whole columns, their own dollar signs kept.
      {"A:A", Cat({{0x25}, U16(0), U16(0xFFFF), U16(0x4000), U16(0x4000)})},
      {"$A:$B", Cat({{0x25}, U16(0), U16(0xFFFF), U16(0x0000), U16(0x0001)})},
      // Relative rows name the cells, also in a sheet of more rows.
      {"B1:B65536", Area(0x25, 0, 65535, 1, 1)},
      {"$2:$3", Cat({{0x25}, U16(1), U16(2), U16(0x0000), U16(0x00FF)})},
      {"2:3", Cat({{0x25}, U16(1), U16(2), U16(0x8000), U16(0x80FF)})},
      {"A2:IV2", Area(0x25, 1, 1, 0, 255)},
      {"$1:$65536", Cat({{0x25}, U16(0), U16(0xFFFF), U16(0x0000), U16(0x00FF)})},
      {"#REF!", {0x2A, 0, 0, 0, 0}},
      {"SUM(#REF!)", Cat({{0x2B, 0, 0, 0, 0, 0, 0, 0, 0}, {0x19, 0x10, 0, 0}})},
  });
}

TEST(FormulaDecoder, RelativeTokensCountFromTheBaseCell) {
  // Base cell C4 (column 2, row 3).
  ExpectCases(
      {
          {"D3", Cat({{0x2C}, U16(0xFFFF), U16(0xC001)})},
          {"C4", Cat({{0x4C}, U16(0), U16(0xC000)})},
          // Absolute parts are positions, not offsets.
          {"$A3", Cat({{0x2C}, U16(0xFFFF), U16(0x8000)})},
          {"B$1", Cat({{0x2C}, U16(0), U16(0x40FF)})},
          {"A1:D5", Cat({{0x2D}, U16(0xFFFD), U16(1), U16(0xC0FE), U16(0xC001)})},
          // Whole columns of a shared formula keep their absolute rows.
          {"D:D", Cat({{0x2D}, U16(0), U16(0xFFFF), U16(0x4001), U16(0x4001)})},
      },
      2, 3);
  // Offsets wrap round the sheet, as Excel wraps them.
  ExpectCases({{"IV65536", Cat({{0x2C}, U16(0xFFFF), U16(0xC0FF)})}}, 0, 0);
}

TEST(FormulaDecoder, OtherSheetsAndWorkbooksAreNamedAndQuotedWhereNeeded) {
  ExpectCases({
      {"Sheet2!A1", Ref3d(0, 0, 0)},
      {"'My Sheet'!A1:B2", Cat({{0x3B}, U16(1), U16(0), U16(1), U16(0xC000), U16(0xC001)})},
      {"'It''s'!A1", Ref3d(2, 0, 0)},
      {"SUM(Sheet1:Sheet2!A1)", Cat({Ref3d(3, 0, 0), {0x19, 0x10, 0, 0}})},
      {"[prices.xls]Prices!B2", Ref3d(4, 1, 1)},
      {"'[my prices.xls]Prices'!B2", Ref3d(5, 1, 1)},
      {"'[1]Sheet 1'!B2", Ref3d(15, 1, 1)},
      // A sheet that is gone.
      {"#REF!A1", Ref3d(6, 0, 0)},
      {"Sheet2!#REF!", Cat({{0x3C}, U16(0), U16(0), U16(0)})},
      {"Sheet2!#REF!", Cat({{0x3D}, U16(0), U16(0), U16(0), U16(0), U16(0)})},
      {"'Sheet.3'!A1", Ref3d(9, 0, 0)},
      {"Übersicht!A1", Ref3d(10, 0, 0)},
      {"'A1'!A1", Ref3d(11, 0, 0)},
      {"'3rd'!A1", Ref3d(12, 0, 0)},
      {"_x!A1", Ref3d(13, 0, 0)},
      {"'R1C1'!A1", Ref3d(14, 0, 0)},
  });
}

TEST(FormulaDecoder, SheetNamesAreQuotedWhereAFormulaNeedsIt) {
  const struct {
    const char* Sheet;
    const char* Text;
  } cases[] = {{"Sheet1", "Sheet1"},   {"_x", "_x"},         {"\xC3\x9C", "\xC3\x9C"}, {"My Sheet", "'My Sheet'"},
               {"It's", "'It''s'"}, {"Sheet.3", "'Sheet.3'"}, {"a-b", "'a-b'"},    {"3rd", "'3rd'"},
               {"A1", "'A1'"},       {"xfd1", "'xfd1'"},       {"R1C1", "'R1C1'"},   {"RC", "'RC'"},
               {"R", "'R'"},         {"TRUE", "'TRUE'"},       {"ABCD1", "ABCD1"},   {"", "''"}};
  for (const auto& c : cases) EXPECT_EQ(BIFFSheetNameText(c.Sheet), c.Text) << c.Sheet;
}

TEST(FormulaDecoder, FunctionsBuiltInAddInAndNewerOnes) {
  ExpectCases({
      {"ROUND(A1,2)", Cat({Ref(0x44, 0, 0), Int(2), Func(27)})},
      {"PI()", Func(19)},
      {"SUM(A1:A3)", Cat({Area(0x25, 0, 2, 0, 0), {0x19, 0x10, 0, 0}})},
      {"SUM(1,2,3)", Cat({Int(1), Int(2), Int(3), FuncVar(4, 3)})},
      // The prompt bit of the count and the token class do not change the text.
      {"SUM(1,2)", Cat({Int(1), Int(2), {0x62, 0x82, 0x04, 0x00}})},
      {"ERROR.TYPE(#N/A)", Cat({{0x1C, 0x2A}, Func(261)})},
      // IF and CHOOSE with their jump attributes, a missing argument.
      {"IF(A1,,2)", Cat({Ref(0x44, 0, 0), {0x19, 0x02, 0x05, 0x00}, kMissing, {0x19, 0x08, 0x0A, 0x00}, Int(2),
                         {0x19, 0x08, 0x03, 0x00}, FuncVar(1, 3)})},
      {"CHOOSE(2,\"a\",\"b\")", Cat({Int(2), {0x19, 0x04, 0x02, 0x00}, U16(6), U16(13), U16(20), Str("a"),
                                      {0x19, 0x08, 0x0B, 0x00}, Str("b"), {0x19, 0x08, 0x03, 0x00},
                                      FuncVar(100, 3)})},
      // Add-in functions through EXTERNNAME, newer ones through a NAME or an EXTERNNAME.
      {"EDATE(A1,1)", Cat({{0x39}, U16(7), U16(1), U16(0), Ref(0x24, 0, 0), Int(1), FuncVar(255, 3)})},
      {"IFERROR(1/0,2)", Cat({{0x23}, U16(2), U16(0), Int(1), Int(0), {0x06}, Int(2), FuncVar(255, 3)})},
      {"_xlfn.STDEV.S(A1:A3)", Cat({{0x23}, U16(3), U16(0), Area(0x25, 0, 2, 0, 0), FuncVar(255, 2)})},
      {"SUMIFS(A1:A3,B1:B3,1)", Cat({{0x39}, U16(7), U16(2), U16(0), Area(0x25, 0, 2, 0, 0),
                                     Area(0x25, 0, 2, 1, 1), Int(1), FuncVar(255, 4)})},
      // Names: this workbook's, another workbook's.
      {"Prices*2", Cat({{0x43}, U16(1), U16(0), Int(2), kMul})},
      {"[1]!Rate", Cat({{0x39}, U16(8), U16(1), U16(0)})},
      // An add-in's own function with its mark, also one named as a built-in.
      {"_xll.MyAddIn(1)", Cat({{0x39}, U16(7), U16(3), U16(0), Int(1), FuncVar(255, 2)})},
      {"_xll.SUM(1)", Cat({{0x39}, U16(7), U16(4), U16(0), Int(1), FuncVar(255, 2)})},
      // ... also one whose name starts with the mark.
      {"_xll._xll.foo(1)", Cat({{0x39}, U16(7), U16(5), U16(0), Int(1), FuncVar(255, 2)})},
      // The macro-sheet function that names call.
      {"EVALUATE(\"1+1\")", Cat({Str("1+1"), Func(257)})},
  });
}

// Natural-language references of Excel 97 show the cell of their label, or
// #REF! for a label that is gone or spans cells (whose areas follow the
// tokens and are passed over); a radical shows the area after it, its
// label's range.
TEST(FormulaDecoder, NaturalLanguageReferencesShowTheirLabelsCell) {
  // "Dec Profit" as Excel 97 saved it: the label Dec (M1, row relative)
  // stands for $M$2:$M$4, which a memory function intersects with a name.
  const TBytes radical{0x18, 0x0A, 0, 0, 12, 0x80};
  const TBytes decProfit = Cat({radical, Area(0x25, 1, 3, 12, 12, false, false), {0x23}, U16(1), U16(0), kIsect});
  ExpectCases({
      {"$M$2:$M$4 Prices", Cat({{0x49}, U16(static_cast<int>(decProfit.size())), decProfit})},
      {"#REF!*2", Cat({radical, {0x4B, 0, 0, 0, 0, 0, 0, 0, 0}, Int(2), kMul})},
      {"C2", {0x18, 0x02, 1, 0, 2, 0xC0}},
      {"$C$2+1", Cat({{0x18, 0x07, 1, 0, 2, 0x00}, Int(1), kAdd})},
      {"#REF!", {0x18, 0x01, 0, 0, 0, 0}},
      {"SUM(#REF!,{1})", Cat({{0x18, 0x0B, 0, 0, 0, 0}, {0x40, 0, 0, 0, 0, 0, 0, 0}, FuncVar(4, 2)}),
       Cat({{1, 0, 0, 0}, U16(0), U16(1), U16(0), U16(1), {0, 0, 0}, ArrayValueNumber(1)})},
      // With the class bits of a reference, a value and an array, as a cell
      // formula of Excel 97 holds them.
      {"C2*2", Cat({{0x38, 0x02, 1, 0, 2, 0xC0}, Int(2), kMul})},
      {"$B$1+#REF!", Cat({{0x58, 0x03, 0, 0, 1, 0}, {0x78, 0x0B, 0, 0, 0, 0}, kAdd}),
       Cat({{1, 0, 0, 0}, U16(0), U16(2), U16(1), U16(1)})},
      {"SUM(#REF!)", Cat({{0x78, 0x10, 0, 0, 0, 0}, FuncVar(4, 1)})},
  });
}

TEST(FormulaDecoder, ANameOfAnotherSheetShowsItsSheet) {
  const TFormulaTestContext context = DecoderWorkbook();
  const TBytes local = Block(Cat({{0x23}, U16(4), U16(0)}));
  const TBytes mine = Block(Cat({{0x23}, U16(5), U16(0), {0x23}, U16(4), U16(0), kAdd}));
  EXPECT_EQ(Decode(local, context, 0), "Sheet2!Local");
  EXPECT_EQ(Decode(local, context, 1), "Local");
  EXPECT_EQ(Decode(mine, context, 0), "'My Sheet'!Mine+Sheet2!Local");
  EXPECT_EQ(Decode(mine, context, 2), "Mine+Sheet2!Local");
}

TEST(FormulaDecoder, MemoryTokensLeaveTheirSubexpressionToShow) {
  const TBytes isect = Cat({Area(0x25, 0, 1, 0, 1), Area(0x25, 0, 2, 1, 2), kIsect});
  const TBytes memArea = Cat({{0x26, 0, 0, 0, 0}, U16(static_cast<int>(isect.size()))});
  // The memory area's own list (one area) comes before the array constant's values.
  const TBytes areaList = Cat({U16(1), U16(0), U16(1), U16(1), U16(1)});
  const TBytes arrayValues = Cat({{0x00, 0x00, 0x00}, ArrayValueNumber(7)});
  ExpectCases({
      {"SUM(A1:B2 B1:C3)", Cat({memArea, isect, {0x19, 0x10, 0, 0}}), areaList},
      {"SUM(A1:B2 B1:C3,{7})", Cat({memArea, isect, {0x60, 0, 0, 0, 0, 0, 0, 0}, FuncVar(4, 2)}),
       Cat({areaList, arrayValues})},
      {"SUM(A1:B2 B1:C3)", Cat({{0x27, 0, 0, 0, 0}, U16(static_cast<int>(isect.size())), isect,
                                {0x19, 0x10, 0, 0}})},
      {"SUM(A1:B2 B1:C3)", Cat({{0x28, 0, 0, 0, 0}, U16(static_cast<int>(isect.size())), isect,
                                {0x19, 0x10, 0, 0}})},
      // As LibreOffice writes SUM((A1,B1)).
      {"SUM((A1,B1))", {0x29, 0x0B, 0x00, 0x24, 0, 0, 0, 0xC0, 0x24, 0, 0, 1, 0xC0, 0x10, 0x15, 0x19, 0x10, 0, 0}},
  });
}

TEST(FormulaDecoder, ArrayAndTableCellsShowTheirHostsFormula) {
  ExpectCases({
      {"SUM(A1:A3*B1:B3)", {0x01, 2, 0, 1, 0}},
      {"TABLE(B1,A2)", {0x02, 5, 0, 4, 0}},
  });
  const TFormulaTestContext context = DecoderWorkbook();
  EXPECT_THROW(Decode(Block({0x01, 9, 0, 9, 0}), context), Exception);
}

TEST(FormulaDecoder, BlocksWithoutTokensAndRawTokens) {
  const TFormulaTestContext context = DecoderWorkbook();
  EXPECT_EQ(Decode({}, context), "");
  EXPECT_EQ(Decode({0xFF}, context), "");
  // Tokens without the stored form's first byte.
  EXPECT_EQ(Decode(Cat({Int(1), Int(2), kAdd}), context), "1+2");
}

TEST(FormulaDecoder, MalformedTokensRaiseAReadableError) {
  const TFormulaTestContext context = DecoderWorkbook();
  const std::vector<TBytes> blocks = {
      Block({0x24, 0, 0}),                          // reference cut short
      Block({0x17, 5, 0, 'a'}),                     // string cut short
      Block({0x17, 2, 1, 'a', 0}),                  // UTF-16 string cut short
      Block({0x00}),                                // no such token
      Block({0x18, 0, 0, 0, 0, 0}),                 // not a worksheet formula's
      Block({0x18, 0x0A, 0, 0, 0, 0}),              // a radical without its area
      Block(Cat({{0x18, 0x0A, 0, 0, 0, 0}, Ref(0x24, 1, 0)})),  // ... or with a cell after it
      Block({0x80}),                                // no such token
      Block(Func(53)),                              // a macro command
      Block(Func(4)),                               // SUM needs its count
      Block(Cat({Int(1), FuncVar(4, 2)})),          // too few arguments
      Block(Cat({Int(1), FuncVar(0x8004, 1)})),     // a command equivalent
      Block(Cat({FuncVar(255, 0)})),                // a call without its name
      Block(kAdd),                                  // an operator without operands
      Block(Cat({Int(1), Int(2)})),                 // two values left over
      {0xFE, 0x20, 0x00, 0x1E, 0x01, 0x00},         // more data after the tokens than the block has
      {0xFE, 0x01},                                 // header cut short
      Block({0x40, 0, 0, 0, 0, 0, 0, 0}),           // an array constant without its values
      Block({0x40, 0, 0, 0, 0, 0, 0, 0}, {1, 0, 0, 0x01, 0, 0}),  // values cut short
      Block({0x40, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0x07, 0, 0, 0, 0, 0, 0, 0, 0}),  // no such value type
      Block(Cat({{0x23}, U16(99), U16(0)})),        // no such name
      Block(Cat({{0x39}, U16(7), U16(9), U16(0)})), // no such external name
      Block(Ref3d(99, 0, 0)),                        // no such EXTERNSHEET entry
      Block(Ref3d(7, 0, 0)),                         // a cell of the add-ins
      Block(Ref3d(8, 0, 0)),                         // a workbook without a sheet
      Block(Cat({Int(1), {0x01, 2, 0, 1, 0}})),     // tExp among other tokens
      Block({0x19, 0x04, 0x05, 0x00, 0x00}),       // CHOOSE jump table cut short
      Block({0x19, 0x40, 0x09, 0x01}),              // no such space type
      Block({0x26, 0, 0, 0, 0, 1, 0}),              // memory area without its list
      Block({0x1C, 0x03}),                          // no such error code
      Block(Num(std::numeric_limits<double>::infinity())),
  };
  for (size_t i = 0; i < blocks.size(); ++i) {
    try {
      const std::string text = Decode(blocks[i], context);
      ADD_FAILURE() << "block " << i << " decoded as \"" << text << "\"";
    } catch (const Exception& e) {
      EXPECT_NE(std::string(e.what()).find("Invalid formula: "), std::string::npos) << e.what();
    }
  }
}

// Every cut and every byte change of real formulas either decodes or raises
// the system's error; under the address sanitizer this shows that no token
// reads outside its block.
TEST(FormulaDecoder, CutAndDamagedBlocksNeverReadOutsideThem) {
  const TFormulaTestContext context = DecoderWorkbook();
  const std::vector<TBytes> seeds = {
      Block(Cat({{0x26, 0, 0, 0, 0}, U16(19), Area(0x25, 0, 1, 0, 1), Area(0x25, 0, 2, 1, 2), kIsect,
                 {0x60, 0, 0, 0, 0, 0, 0, 0}, Str("ab"), Ref3d(4, 1, 1), FuncVar(4, 4)}),
            Cat({U16(1), U16(0), U16(1), U16(1), U16(1), {0x01, 0x00, 0x00}, ArrayValueNumber(7),
                 {0x02, 0x02, 0x00, 0x01, 'q', 0, 'r', 0}})),
      Block(Cat({Int(2), {0x19, 0x04, 0x02, 0x00}, U16(6), U16(13), U16(20), Str("a"), {0x19, 0x08, 0x0B, 0x00},
                 Str("b"), {0x19, 0x08, 0x03, 0x00}, FuncVar(100, 3), Space(0, 2), {0x39}, U16(7), U16(1), U16(0),
                 Num(0.5), FuncVar(255, 2), kAdd})),
  };
  std::mt19937 random(59);
  int decoded = 0, refused = 0;
  for (const TBytes& seed : seeds) {
    for (size_t cut = 0; cut <= seed.size(); ++cut) {
      // A copy of exactly that size, so the sanitizer sees a read past it.
      const TBytes part(seed.begin(), seed.begin() + cut);
      try {
        Decode(part, context);
        ++decoded;
      } catch (const Exception&) {
        ++refused;
      }
    }
    for (int round = 0; round < 3000; ++round) {
      TBytes damaged = seed;
      for (int k = 0; k < 3; ++k) damaged[random() % damaged.size()] = static_cast<uint8_t>(random());
      try {
        Decode(damaged, context, 0, static_cast<int>(random() % 256), static_cast<int>(random() % 65536));
        ++decoded;
      } catch (const Exception&) {
        ++refused;
      }
    }
  }
  EXPECT_GT(decoded, 0);
  EXPECT_GT(refused, 0);
}

TEST(FormulaFunctions, TableAnswersByIndexAndByName) {
  struct {
    int Id;
    const char* Name;
    int Min, Max;
  } known[] = {{0, "COUNT", 1, 30},  {1, "IF", 2, 3},         {4, "SUM", 1, 30},     {27, "ROUND", 2, 2},
               {100, "CHOOSE", 2, 30}, {102, "VLOOKUP", 3, 4}, {261, "ERROR.TYPE", 1, 1}, {345, "SUMIF", 2, 3},
               {358, "GETPIVOTDATA", 2, 30}, {367, "VARA", 1, 30}, {379, "RTD", 3, 30}};
  for (const auto& k : known) {
    const TBIFFFunction* f = BIFFFunctionById(k.Id);
    ASSERT_NE(f, nullptr) << k.Name;
    EXPECT_STREQ(f->Name, k.Name);
    EXPECT_EQ(f->MinArgs, k.Min) << k.Name;
    EXPECT_EQ(f->MaxArgs, k.Max) << k.Name;
    EXPECT_EQ(BIFFFunctionByName(k.Name), f);
  }
  EXPECT_EQ(BIFFFunctionByName("vlookup"), BIFFFunctionById(102));
  EXPECT_EQ(BIFFFunctionByName("Error.Type"), BIFFFunctionById(261));
  EXPECT_EQ(BIFFFunctionByName("IFERROR"), nullptr);
  EXPECT_EQ(BIFFFunctionByName(""), nullptr);
  EXPECT_EQ(BIFFFunctionById(53), nullptr);  // GOTO, a macro command
  EXPECT_EQ(BIFFFunctionById(380), nullptr);
  EXPECT_EQ(BIFFFunctionById(-1), nullptr);
  ASSERT_NE(BIFFFunctionById(BIFFUserDefinedFunction), nullptr);
  // Every entry: its index finds it, its name (but the user-defined call's) finds it, its counts and
  // classes are usable by the encoder.
  int count = 0;
  for (int id = 0; id < 1024; ++id) {
    const TBIFFFunction* f = BIFFFunctionById(id);
    if (!f) continue;
    ++count;
    EXPECT_EQ(f->Id, id);
    EXPECT_LE(f->MinArgs, f->MaxArgs) << f->Name;
    EXPECT_LE(f->MaxArgs, 30) << f->Name;
    EXPECT_TRUE(f->ReturnClass == 'R' || f->ReturnClass == 'V' || f->ReturnClass == 'A') << f->Name;
    EXPECT_EQ(std::strspn(f->ArgClasses, "RVA"), std::strlen(f->ArgClasses)) << f->Name;
    if (f->MaxArgs > 0) {
      EXPECT_GT(std::strlen(f->ArgClasses), 0u) << f->Name;
    }
    if (id != BIFFUserDefinedFunction) {
      EXPECT_EQ(BIFFFunctionByName(f->Name), f) << f->Name;
    }
  }
  EXPECT_GT(count, 250);
  for (const char* name : {"NOW", "TODAY", "RAND", "OFFSET", "INDIRECT", "CELL", "INFO"})
    EXPECT_TRUE(BIFFFunctionByName(name)->Volatile) << name;
  EXPECT_FALSE(BIFFFunctionByName("SUM")->Volatile);
}

namespace {

// A formula text with what LibreOffice leaves out or writes its own way made
// alike: the spaces a formula keeps (LibreOffice drops them; a single space
// between two references is the intersection and stays), the three-digit
// exponents of its numbers ("1E+020"), its booleans, which it shows as calls
// ("TRUE()"), and the error constant #N/A, which it shows as "NA()".
char At(const std::string& s, size_t i) { return i < s.size() ? s[i] : '\0'; }
bool IsDigitAt(const std::string& s, size_t i) { return At(s, i) >= '0' && At(s, i) <= '9'; }

std::string Comparable(const std::string& text) {
  std::string out;
  bool inString = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"') inString = !inString;
    if (!inString && (c == ' ' || c == '\n')) {
      size_t j = i;
      while (j < text.size() && (text[j] == ' ' || text[j] == '\n')) ++j;
      const char before = out.empty() ? '(' : out.back();
      const char after = j < text.size() ? text[j] : ')';
      static const std::string operators = "(),;{}+-*/^&=<>%:";
      if (operators.find(before) == std::string::npos && operators.find(after) == std::string::npos) out += ' ';
      i = j - 1;
      continue;
    }
    // "1E+020": a three-digit exponent whose first digit is 0.
    if (!inString && c == 'E' && i > 0 && IsDigitAt(text, i - 1) && (At(text, i + 1) == '+' || At(text, i + 1) == '-') &&
        At(text, i + 2) == '0' && IsDigitAt(text, i + 3) && IsDigitAt(text, i + 4)) {
      out += c;
      out += text[i + 1];
      i += 2;
      continue;
    }
    out += c;
  }
  for (const std::string call : {"TRUE()", "FALSE()"})
    for (size_t at; (at = out.find(call)) != std::string::npos;) out.erase(at + call.size() - 2, 2);
  for (size_t at; (at = out.find("NA()")) != std::string::npos;) out.replace(at, 4, "#N/A");
  return out;
}

std::string ColRow(int col, int row) {
  std::string letters;
  for (int c = col + 1; c > 0; c = (c - 1) / 26) letters.insert(letters.begin(), static_cast<char>('A' + (c - 1) % 26));
  return letters + std::to_string(row + 1);
}

// Sheet<TAB>cell -> formula text, as LibreOffice reads the file: converted to
// XLSX and read back with openpyxl.
std::map<std::string, std::string> LibreOfficeFormulas(const std::string& fixture, std::string& log) {
  const std::string dir = MakeTestDir("formula-oracle");
  const std::string name = fixture.substr(fixture.rfind('/') + 1);
  log = CommandOutput("cd '" + dir + "' && " + Soffice() + " --headless --convert-to xlsx --outdir . '" + fixture +
                      "' 2>&1");
  const std::string listing = CommandOutput("/usr/bin/python3 '" XLS_TEST_DIR "/xlsx_formulas.py' '" + dir + "/" +
                                            name.substr(0, name.size() - 4) + ".xlsx' 2>&1");
  std::map<std::string, std::string> formulas;
  std::istringstream in(listing);
  for (std::string line; std::getline(in, line);) {
    const size_t a = line.find('\t'), b = line.find('\t', a + 1);
    if (a == std::string::npos || b == std::string::npos) {
      ADD_FAILURE() << "unexpected oracle line: " << line;
      continue;
    }
    formulas[line.substr(0, b)] = line.substr(b + 1);
  }
  return formulas;
}

} // namespace

// Workbooks LibreOffice, Gnumeric and xlwt wrote: every formula cell's text
// is the one LibreOffice shows for it. The cells of an array formula other
// than its first are its host's, which LibreOffice lists only once; boolean
// and error cells LibreOffice lists as formulas ("TRUE()", "NA()").
TEST(FormulaDecoderFixtures, FormulasOfOtherProducersReadAsLibreOfficeReadsThem) {
  REQUIRE_TOOL("command -v soffice", "LibreOffice");
  REQUIRE_TOOL("/usr/bin/python3 -c 'import openpyxl'", "Python's openpyxl");
  struct TKnown {
    const char* Cell;
    const char* Ours;  // nullptr: the decoder refuses the tokens
    const char* Why;
  };
  const struct {
    const char* File;  // under tests/data
    int Formulas;      // formula cells compared
    int ArrayChildren;
    std::vector<TKnown> Known;
  } fixtures[] = {
      {"fixtures/workbooks/libreoffice-formulas.xls", 60, 2, {}},
      {"fixtures/workbooks/gnumeric-formulas.xls",
       60,
       2,
       {// Gnumeric writes the last column of whole rows as 0x3FFF; its low byte is IV, as Excel reads it.
        {"Calc\tD14", "SUM(Data!$2:$3)", "LibreOffice: SUM(Data!$A$2:$IV$3)"},
        // A cell of a sheet range, which LibreOffice shows as an area of one cell.
        {"Calc\tD31", "SUM(Data:Other!A1)", "LibreOffice: SUM(Data:Other!A1:A1)"},
        // Formulas Gnumeric could not read became calls of the macro function ERROR.
        {"Calc\tD30", nullptr, "a macro function"},
        {"Calc\tD59", nullptr, "a macro function"}}},
      {"fixtures/workbooks/libreoffice-features.xls", 8, 0, {}},
      {"fixtures/workbooks/gnumeric-biff8.xls", 3, 0, {{"Data\tF6", nullptr, "a macro function"}}},
      {"fixtures/workbooks/xlwt-biff8.xls", 1, 0, {}},
      {"xls/features/libreoffice-names.xls", 9, 0, {}},
  };
  for (const auto& f : fixtures) {
    SCOPED_TRACE(f.File);
    const std::string path = std::string(XLS_TEST_DIR) + "/../data/" + f.File;
    std::string log;
    const std::map<std::string, std::string> oracle = LibreOfficeFormulas(path, log);
    ASSERT_FALSE(oracle.empty()) << log;

    TXLSReadWriteBook book;
    book.Load(path);
    TBIFFContainerFormulaContext context(*book.Container);
    std::map<std::string, std::string> ours;
    std::set<std::string> valueCells;  // boolean and error cells
    int arrayChildren = 0;
    for (int s = 0; s < book.Manager.Worksheets().Count(); ++s) {
      TWbDataWorksheet* sheet = book.Manager.Worksheets().GetItems(s);
      TXLSCellMMU& cells = sheet->Cells();
      if (!cells.BeginIterate(0)) continue;
      while (cells.NextCell()) {
        const TXLSCellItem& item = cells.IterItem();
        const TXLSCellType type = TXLSCellMMU::CellTypeOf(item);
        const std::string key = sheet->Name + "\t" + ColRow(cells.IterCol(), cells.IterRow());
        if (type == xctBoolean || type == xctError) valueCells.insert(key);
        if (type < xctFloatFormula) continue;
        ASSERT_TRUE(TXLSCellMMU::IsFormulaCompiled(item)) << key;
        int size = 0;
        const uint8_t* ptgs = TXLSCellMMU::GetFormulaPtgs(item, size);
        // The cell store keeps the other cells of an array formula as a mark and their host's address.
        if (size > 0 && (ptgs[0] == 0xB8 || ptgs[0] == 0xB9)) {
          ++arrayChildren;
          continue;
        }
        try {
          ours[key] = DecodeBIFFFormula(ptgs, size, context, s);
        } catch (const Exception& e) {
          ours[key] = std::string("exception: ") + e.what();
        }
      }
    }
    EXPECT_EQ(arrayChildren, f.ArrayChildren);
    EXPECT_EQ(static_cast<int>(ours.size()), f.Formulas);
    for (const auto& [cell, expected] : oracle) {
      if (!ours.count(cell)) {
        EXPECT_TRUE(valueCells.count(cell)) << cell << ": LibreOffice lists " << expected << ", we read no formula";
      }
    }
    for (const auto& [cell, text] : ours) {
      const auto it = oracle.find(cell);
      if (it == oracle.end()) {
        ADD_FAILURE() << cell << ": LibreOffice lists no formula, ours is " << text;
        continue;
      }
      const TKnown* known = nullptr;
      for (const TKnown& k : f.Known)
        if (cell == k.Cell) known = &k;
      if (!known) {
        EXPECT_EQ(Comparable(text), Comparable(it->second)) << cell << ": ours " << text;
      } else if (known->Ours) {
        EXPECT_EQ(text, known->Ours) << cell << " (" << known->Why << ")";
      } else {
        EXPECT_EQ(text.rfind("exception: ", 0), 0u) << cell << " (" << known->Why << "): " << text;
      }
    }
  }
}

// Every function of the table called with its fewest and (up to seven) its
// most arguments: LibreOffice writes each one it knows into an XLS file with
// the same index, as a fixed-count call exactly where the table has one, and
// the decoder reads the call back as it was written.
TEST(FormulaDecoderFixtures, TheFunctionTableAgreesWithLibreOffice) {
  REQUIRE_TOOL("command -v soffice", "LibreOffice");
  REQUIRE_TOOL("/usr/bin/python3 -c 'import openpyxl'", "Python's openpyxl");
  std::vector<std::string> texts;
  for (int id = 0; id < 1024; ++id) {
    const TBIFFFunction* f = BIFFFunctionById(id);
    if (!f || id == BIFFUserDefinedFunction) continue;
    std::vector<int> counts{f->MinArgs};
    if (f->MaxArgs != f->MinArgs && f->MaxArgs <= 7) counts.push_back(f->MaxArgs);
    for (const int count : counts) {
      std::string text = std::string(f->Name) + "(";
      for (int i = 0; i < count; ++i) text += i ? ",1" : "1";
      texts.push_back(text + ")");
    }
  }
  const std::string dir = MakeTestDir("function-table");
  std::string list;
  for (const std::string& t : texts) list += t + "\n";
  UFileUtil::SaveStringToFile(list, dir + "/formulas.txt");
  const std::string log = CommandOutput("cd '" + dir + "' && /usr/bin/python3 '" XLS_TEST_DIR
                                        "/formulas_to_xlsx.py' table.xlsx < formulas.txt 2>&1 && " + Soffice() +
                                        " --headless --convert-to xls table.xlsx 2>&1");
  TXLSReadWriteBook book;
  ASSERT_NO_THROW(book.Load(dir + "/table.xls")) << log;
  TBIFFContainerFormulaContext context(*book.Container);
  TXLSCellMMU& cells = book.Manager.Worksheets().GetItems(0)->Cells();
  // What LibreOffice does not write as the function: unknown to it (a #N/A
  // constant instead, as the macro-sheet EVALUATE), booleans as constants,
  // ERROR.TYPE as an add-in call.
  const std::set<std::string> notWritten = {
      "USDOLLAR(1)", "USDOLLAR(1,1)", "DBCS(1)", "DATESTRING(1)", "NUMBERSTRING(1,1)", "PHONETIC(1)",
      "PERCENTRANK(1,1,1)", "BAHTTEXT(1)", "THAIDAYOFWEEK(1)", "THAIDIGIT(1)", "THAIMONTHOFYEAR(1)",
      "THAINUMSOUND(1)", "THAINUMSTRING(1)", "THAISTRINGLENGTH(1)", "ISTHAIDIGIT(1)", "ROUNDBAHTDOWN(1)",
      "ROUNDBAHTUP(1)", "THAIYEAR(1)", "RTD(1,1,1)", "TRUE()", "FALSE()", "ERROR.TYPE(1)", "EVALUATE(1)"};
  int compared = 0;
  for (size_t row = 0; row < texts.size(); ++row) {
    TXLSCellItem item;
    ASSERT_TRUE(cells.FindCell(0, static_cast<int>(row), item)) << texts[row] << "\n" << log;
    ASSERT_GE(TXLSCellMMU::CellTypeOf(item), xctFloatFormula) << texts[row];
    int size = 0;
    const uint8_t* ptgs = TXLSCellMMU::GetFormulaPtgs(item, size);
    if (notWritten.count(texts[row])) continue;
    ++compared;
    std::string text;
    try {
      text = DecodeBIFFFormula(ptgs, size, context, 0);
    } catch (const Exception& e) {
      text = std::string("exception: ") + e.what();
    }
    EXPECT_EQ(text, texts[row]);
  }
  EXPECT_GT(compared, 250);
}
