// Formula texts into BIFF8 tokens. Where LibreOffice writes the same formula
// into an XLS file, the expected bytes are the ones it writes (its tAttrSum
// and memory-area tokens aside, which the encoder does not write).
#include <gtest/gtest.h>

#include <string>

#include "BIFF_FormulaDecoder.h"
#include "BIFF_FormulaEncoder.h"
#include "FormulaTestContext.h"

namespace {

std::string Hex(const std::string& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (const char c : bytes) {
    out += digits[static_cast<uint8_t>(c) >> 4];
    out += digits[static_cast<uint8_t>(c) & 15];
  }
  return out;
}

// A workbook with sheets Sheet1, Sheet2, "My Sheet" and "It's", a name
// "Rate" of the workbook and one of Sheet2, a macro function "MyUdf" and
// an external workbook [1] with sheet "Prices".
TFormulaTestContext Workbook() {
  TFormulaTestContext c;
  c.Sheets = {"Sheet1", "Sheet2", "My Sheet", "It's"};
  c.Names = {{"Rate", -1}, {"Rate", 1}, {"MyUdf", -1}};
  c.OtherBooks = {{"prices.xlsx", {"Prices"}}};
  return c;
}

struct TBytesCase {
  const char* Text;
  const char* Block;              // hex of the stored block
  const char* Decoded = nullptr;  // the decoder's text where it is not Text
};

// Each case starts from a fresh workbook, so the first EXTERNSHEET entry a
// formula adds is 0.
const TBytesCase BytesCases[] = {
    // Constants: small integers are tInt, others tNum; text is 8-bit when it can be.
    {"1", "ff1e0100"},
    {"=1", "ff1e0100", "1"},
    {"3.5", "ff1f0000000000000c40"},
    {"70000", "ff1f000000000017f140"},
    {"TRUE", "ff1d01"},
    {"false", "ff1d00", "FALSE"},
    {"#N/A", "ff1c2a"},
    {"#div/0!", "ff1c07", "#DIV/0!"},
    {"\"h\xC3\xA9llo\"", "ff17050068e96c6c6f"},
    {"\"\xE2\x98\x83\"", "ff1701010326"},
    {"\"say \"\"hi\"\"\"", "ff1708007361792022686922"},
    // Operators with Excel's precedence: negation before "^", "%" after it.
    {"-2^2", "ff1e0200131e020007"},
    {"2^3^2", "ff1e02001e030007 1e020007"},
    {"5%", "ff1e050014"},
    {"-5%", "ff1e05001314"},
    {"1+2*3", "ff1e01001e02001e03000503"},
    {"(1+2)*3", "ff1e01001e0200 03151e030005"},
    {"\"a\"&\"b\"=\"ab\"", "ff17010061170100620817020061620b"},
    {"1<>2", "ff1e01001e02000e"},
    {"+A1", "ff44000000c012"},
    // References: class V at the root and in value places, R where a
    // function takes references, A where it takes arrays.
    {"A1", "ff44000000c0"},
    {"$B$3", "ff4402000100"},
    {"B$3", "ff44020001 40"},
    {"$B3", "ff44020001 80"},
    {"SUM(A:A)", "ff250000ffff004000404201 0400"},
    {"SUM($A:$B)", "ff250000ffff000001004201 0400"},
    {"SUM($2:$3)", "ff2501000200 0000ff004201 0400"},
    {"SUM(1:1)", "ff250000000000 80ff804201 0400"},
    {"SUM(B2:A1)", "ff250000010000c001c042010400", "SUM(A1:B2)"},
    {"SUMPRODUCT(A1:A3*B1:B3)", "ff650000020000c000c0650000020001c001c0054201e400"},
    {"ROUND(-A1,2)", "ff44000000c0131e0200411b00"},
    {"INDEX(A1:B2,1,1)", "ff250000010000c001c01e01001e010042031d00"},
    {"SUM((A1,B1))", "ff24000000c024000001c010154201 0400"},
    {"A1:B2 B1:C3", "ff250000010000c001c0250000020001c002c00f"},
    {"A1:Sheet2!B2", "ff24000000c03a0000010001c011"},
    {"A1:INDEX(B1:B3,2)", "ff24000000c0250000020001c001c01e020022021d0011"},
    // Other sheets through EXTERNSHEET entries.
    {"Sheet2!A1", "ff5a00000000 00c0"},
    {"'My Sheet'!A1:B2", "ff5b0000000001 0000c001c0"},
    {"Sheet1:Sheet2!A1", "ff5a0000000000c0"},
    {"'It''s'!A1", "ff5a0000000000c0"},
    {"sheet2!a1", "ff5a0000000000c0", "Sheet2!A1"},
    {"[1]Prices!B2*2", "ff5a0000010001c01e020005", "[prices.xlsx]Prices!B2*2"},
    {"'[1]Prices'!B2", "ff5a0000010001c0", "[prices.xlsx]Prices!B2"},
    {"Sheet2!#REF!", "ff5c000000000000"},
    // The decoder's texts for a workbook known by its file name and for a
    // sheet that is gone.
    {"[prices.xlsx]Prices!B2", "ff5a0000010001c0"},
    {"'[PRICES.XLSX]Prices'!B2+1", "ff5a0000010001c01e010003", "[prices.xlsx]Prices!B2+1"},
    {"#REF!A2", "ff5a0000010000c0"},
    {"SUM(#REF!$A$1:B2)", "ff3b000000000100000001c04201 0400"},
    {"#REF!#REF!", "ff5c000000000000"},
    {"#REF!+1", "ff1c171e010003"},
    // Names: the formula's sheet's own first.
    {"Rate*2", "ff4301000000 1e020005"},
    {"SUM(Rate)", "ff23010000004201 0400"},
    // Functions: fixed counts are tFunc, others tFuncVar; volatile ones
    // put tAttrVolatile first.
    {"NOW()", "ff19010000414a00"},
    {"PI()", "ff411300"},
    {"OFFSET(A1,1,1)", "ff1901000024000000c01e01001e010042034e00"},
    {"SUM(INDIRECT(\"A1:A3\"))", "ff190100001705004131 3a41332201940042010400"},
    {"sum(A1,,B1)", "ff24000000c01624000001c042030400", "SUM(A1,,B1)"},
    // IF and CHOOSE with their jumps.
    {"IF(A1,1,2)", "ff44000000c0190207001e010019080a001e02001908030042030100"},
    {"IF(A1,1)", "ff44000000c0190207001e01001908030042020100"},
    {"IF(A1>0,B1,C1)", "ff44000000c01e00000d1902090024000001c019080c0024000002c01908030042030100"},
    {"CHOOSE(2,A1,B1,C1)",
     "ff1e020019040300080011001a00230024000000c01908150024000001c019080c0024000002c01908030042046400"},
    // Add-in and later functions through EXTERNNAMEs, macro functions
    // through their defined name.
    {"EDATE(A1,1)", "ff390000010000 0024000000c01e01004203ff00"},
    {"IFERROR(1/0,2)", "ff3900000100 00001e01001e0000061e02004203ff00"},
    {"_xlfn.CONCAT(\"a\",\"b\")", "ff39000001000000170100611701006242 03ff00"},
    {"MyUdf(1)", "ff230300 00001e01004202ff00"},
    // Spaces and line breaks where the tokens keep them.
    {"A1 + B1", "ff44000000c01940000144000001c01940000103"},
    {"( A1 )", "ff1940000144000000c01940040115"},
    {"SUM( A1 , B1 )", "ff1940000124000000c01940000124000001c01940040142020400", "SUM( A1, B1 )"},
    {"A1\n+ B1", "ff44000000c01940000144000001c01940010103"},
    {" (1)", "ff1e0100194002 0115"},
    {"NOW( )", "ff190100001940040141 4a00"},
    // Array constants follow the tokens.
    {"{1,2;3,4}",
     "fe2700400000000000000001010001000000000000f03f0100000000000000400100000000000008400100000000000010 40"},
    {"SUM({-1,\"a\";TRUE,#N/A})",
     "fe23006000000000000000420104 00" "01010001000000000000f0bf0201000061040100000000000000102a00000000000000"},
};

std::string Clean(const char* hex) {
  std::string out;
  for (const char* p = hex; *p; ++p)
    if (*p != ' ') out += *p;
  return out;
}

} // namespace

TEST(BIFFFormulaEncoder, TokenBytes) {
  for (const TBytesCase& c : BytesCases) {
    SCOPED_TRACE(c.Text);
    TFormulaTestContext context = Workbook();
    std::string error;
    const std::string block = EncodeBIFFFormula(c.Text, context, 0, 4, 9, error);
    EXPECT_EQ(error, "");
    EXPECT_EQ(Hex(block), Clean(c.Block));
  }
}

// An array formula and a defined name are evaluated as arrays, and their
// tokens carry the classes that asks for. The bytes are LibreOffice's (its
// tAttrSum and memory-area tokens aside), listed by libreoffice_class_tokens.sh.
TEST(BIFFFormulaEncoder, ArrayFormulaAndNameClasses) {
  struct TKindCase {
    TBIFFFormulaKind Kind;
    const char* Text;
    const char* Block;
  };
  const TKindCase cases[] = {
      {TBIFFFormulaKind::Array, "SUM(B1:B3*2)", "ff650000020001c001c01e020005 42010400"},
      {TBIFFFormulaKind::Array, "FREQUENCY(A1:A3,B1:B3)", "ff250000020000c000c0250000020001c001c041fc00"},
      {TBIFFFormulaKind::Array, "SUM(IF(A1:A3>1,B1:B3))",
       "ff650000020000c000c01e01000d19020d00250000020001c001c0190803002202010042010400"},
      {TBIFFFormulaKind::Array, "INDEX(A1:B3,2,2)", "ff250000020000c001c01e02001e020042031d00"},
      {TBIFFFormulaKind::Array, "SUMPRODUCT(A1:A3,B1:B3)", "ff650000020000c000c0650000020001c001c04202e400"},
      {TBIFFFormulaKind::Array, "A1:A3*2", "ff450000020000c000c01e020005"},
      {TBIFFFormulaKind::Array, "MINVERSE(A1:B2)", "ff650000010000c001c041a400"},
      {TBIFFFormulaKind::Array, "TRANSPOSE(A1:A3)", "ff650000020000c000c0415300"},
      {TBIFFFormulaKind::Array, "SUM(A1:A3+{1,2,3})",
       "fe1e00650000020000c000c060000000000000000342010400"
       "02000001000000000000f03f010000000000000040010000000000000840"},
      {TBIFFFormulaKind::Array, "ROWS(A1:A3)", "ff250000020000c000c0414c00"},
      {TBIFFFormulaKind::Array, "SUM(ABS(A1:A3))", "ff650000020000c000c061180042010400"},
      {TBIFFFormulaKind::Array, "IF(A1>1,A1:A3,B1:B3)",
       "ff64000000c01e01000d19020d00250000020000c000c019081000250000020001c001c01908030042030100"},
      {TBIFFFormulaKind::Array, "MAX(INDEX(A1:B3,0,1))", "ff250000020000c001c01e00001e010022031d0042010700"},
      {TBIFFFormulaKind::Array, "A1", "ff44000000c0"},
      {TBIFFFormulaKind::Name, "IF(Sheet1!$A$1>1,Sheet1!$A$1:$A$3,Sheet1!$B$1:$B$3)",
       "ff7a0000000000001e01000d19020f003b00000000020000000000190812003b000000000200010001001908030022030100"},
      {TBIFFFormulaKind::Name, "0.05", "ff1f9a9999999999a93f"},
      {TBIFFFormulaKind::Name, "Sheet1!$A$1*2", "ff7a0000000000001e020005"},
      {TBIFFFormulaKind::Name, "Sheet1!$A$1", "ff3a000000000000"},
      {TBIFFFormulaKind::Name, "ABS(Sheet1!$A$1:$A$3)", "ff7b00000000020000000000611800"},
      {TBIFFFormulaKind::Name, "INDEX(Sheet1!$A$1:$B$3,2,2)", "ff3b000000000200000001001e02001e020022031d00"},
      {TBIFFFormulaKind::Name, "SUM(Sheet1!$A$1:$A$3*2)", "ff7b000000000200000000001e020005 62010400"},
      // The same texts as cell formulas keep their value classes.
      {TBIFFFormulaKind::Cell, "SUM(B1:B3*2)", "ff450000020001c001c01e020005 42010400"},
      {TBIFFFormulaKind::Cell, "SUM(ABS(A1:A3))", "ff450000020000c000c041180042010400"},
  };
  for (const TKindCase& c : cases) {
    SCOPED_TRACE(c.Text);
    TFormulaTestContext context = Workbook();
    std::string error;
    EXPECT_EQ(Hex(EncodeBIFFFormula(c.Text, context, 0, 3, 0, error, c.Kind)), Clean(c.Block));
    EXPECT_EQ(error, "");
  }
}

// The entries a formula needs are added once and shared; a name local to
// the formula's sheet comes before the workbook's.
TEST(BIFFFormulaEncoder, WorkbookEntries) {
  TFormulaTestContext context = Workbook();
  std::string error;
  EXPECT_EQ(Hex(EncodeBIFFFormula("Sheet2!A1+'My Sheet'!A1+Sheet2!B1", context, 0, 0, 0, error)),
            "ff5a0000000000c05a0100000000c0035a0000000001c003");
  ASSERT_EQ(context.Xti.size(), 2u);
  EXPECT_EQ(context.Xti[0].FirstSheet, "Sheet2");
  EXPECT_EQ(context.Xti[1].FirstSheet, "My Sheet");
  EXPECT_EQ(Hex(EncodeBIFFFormula("'Sheet2:My Sheet'!A1", context, 0, 0, 0, error)), "ff5a0200000000c0");
  EXPECT_EQ(context.Xti[2].LastSheet, "My Sheet");

  EXPECT_EQ(Hex(EncodeBIFFFormula("EDATE(A1,1)+EOMONTH(A1,0)+edate(A2,2)", context, 0, 0, 0, error)),
            "ff390300010000" "0024000000c01e01004203ff00"
            "390300020000" "0024000000c01e00004203ff0003"
            "390300010000" "0024010000c01e02004203ff0003");
  EXPECT_EQ(context.ExternName(3, 1), "EDATE");
  EXPECT_EQ(context.ExternName(3, 2), "EOMONTH");
  EncodeBIFFFormula("IFERROR(1,2)+_xlfn.stdev.s(A1)+SUM(_xlfn._xlws.sort(A1:A3))", context, 0, 0, 0, error);
  EXPECT_EQ(context.ExternName(3, 3), "_xlfn.IFERROR");
  EXPECT_EQ(context.ExternName(3, 4), "_xlfn.STDEV.S");
  EXPECT_EQ(context.ExternName(3, 5), "_xlfn._xlws.SORT");

  // Sheet2's own "Rate" is name 2, the workbook's name 1.
  EXPECT_EQ(Hex(EncodeBIFFFormula("Rate", context, 1, 0, 0, error)), "ff4302000000");
  EXPECT_EQ(Hex(EncodeBIFFFormula("Rate", context, 0, 0, 0, error)), "ff4301000000");
  EXPECT_EQ(Hex(EncodeBIFFFormula("Sheet2!Rate", context, 0, 0, 0, error)), "ff4302000000");
  EXPECT_EQ(error, "");
}

// On a sheet with a name of its own that a workbook's name shares, the
// workbook's is shown as "[0]!Rate", and that text is the workbook's again.
TEST(BIFFFormulaEncoder, AWorkbookNameHiddenByTheSheetsOwnIsQualified) {
  TFormulaTestContext context = Workbook();
  const auto decode = [&context](const std::string& block, int sheet) {
    return DecodeBIFFFormula(reinterpret_cast<const uint8_t*>(block.data()), static_cast<int>(block.size()), context,
                             sheet);
  };
  std::string error;
  const std::string workbooks = EncodeBIFFFormula("[0]!Rate*2", context, 1, 0, 0, error);
  EXPECT_EQ(error, "");
  EXPECT_EQ(Hex(workbooks), "ff43010000001e020005");
  EXPECT_EQ(decode(workbooks, 1), "[0]!Rate*2");
  EXPECT_EQ(decode(workbooks, 0), "Rate*2") << "no name of Sheet1 hides it";
  const std::string own = EncodeBIFFFormula("Rate*2", context, 1, 0, 0, error);
  EXPECT_EQ(Hex(own), "ff43020000001e020005");
  EXPECT_EQ(decode(own, 1), "Rate*2");
  EXPECT_EQ(decode(own, 0), "Sheet2!Rate*2");
  EXPECT_EQ(Hex(EncodeBIFFFormula("[0]!A1", context, 1, 0, 0, error)), "");
  EXPECT_NE(error, "");
}

// Texts the encoder cannot take give a clear reason and no tokens.
TEST(BIFFFormulaEncoder, BadTexts) {
  const std::string deep = std::string(300, '(') + "1" + std::string(300, ')');
  std::string huge = "1";
  for (int i = 1; i < 100000; ++i) huge += "+1";
  std::string ones = "1";
  for (int i = 1; i < 275; ++i) ones += "+1";
  const std::string longText = "\"" + std::string(256, 'x') + "\"";
  std::string bigArray = "{1";
  for (int i = 1; i < 1025; ++i) bigArray += ",1";
  bigArray += "}";
  const struct {
    std::string Text;
    const char* Error;
  } cases[] = {
      {"", "Empty formula"},
      {"=  ", "Empty formula"},
      {"SUM(A1))", "Unexpected \")\" at position 8"},
      {"=SUM(A1))", "Unexpected \")\" at position 9"},
      {"FOO(1)", "Unknown function \"FOO\""},
      {"Sheet1!FOO(1)", "Unexpected \"(\" at position 11"},
      {"1+", "Unexpected end of formula"},
      {"-", "Unexpected end of formula"},
      {"A1:", "Unexpected end of formula"},
      {"A1 +* B1", "Unexpected \"*\" at position 5"},
      {"SUM(A1;B1)", "Unexpected \";\" at position 7"},
      {"\xC3\xA9\xE2\x82\xAC+", "Unexpected end of formula"},
      {"1+\xE2\x82\xAC", "Unknown name \"\xE2\x82\xAC\""},
      {"\"\xF0\x9F\x98\x80\" ?", "Unexpected \"?\" at position 6"},
      {"1 \xFF", "Unknown name \"\xEF\xBF\xBD\""},
      {"\"abc", "Text without its closing quote at position 1"},
      {"'Sheet1!A1", "Sheet name without its closing quote at position 1"},
      {"'Sheet1'A1", "Unexpected \"A\" at position 9"},
      {"#FOO!", "Unexpected \"#\" at position 1"},
      {"1e999", "Invalid number at position 1"},
      {"12abc", "Unexpected \"a\" at position 3"},
      {"Sheet9!A1", "Unknown sheet \"Sheet9\""},
      // A range joins references, not numbers.
      {"9.:9", "Unexpected \":\" at position 3"},
      {"A1:9", "Unexpected \":\" at position 3"},
      {"Sheet1:Sheet9!A1", "Unknown sheet \"Sheet9\""},
      {"[2]Prices!A1", "Unknown external reference \"[2]Prices\""},
      {"[1]Other!A1", "Unknown external reference \"[1]Other\""},
      {"NoSuchName+1", "Unknown name \"NoSuchName\""},
      {"Sheet2!NoSuchName", "Unknown name \"NoSuchName\""},
      {"IF(1)", "IF takes 2 to 3 arguments, not 1"},
      {"ROUND(1)", "ROUND takes 2 arguments, not 1"},
      {"NOW(1)", "NOW takes 0 arguments, not 1"},
      {"XFD1", "Reference \"XFD1\" is outside an XLS sheet"},
      {"A65537", "Reference \"A65537\" is outside an XLS sheet"},
      {"SUM(A1:IW3)", "Reference \"A1:IW3\" is outside an XLS sheet"},
      {"SUM(A:XFD)", "Reference \"A:XFD\" is outside an XLS sheet"},
      {"SUM(1:70000)", "Reference \"1:70000\" is outside an XLS sheet"},
      {"{1,2;3}", "Array constant rows of different lengths at position 1"},
      {"{1,A1}", "Unexpected \"A\" at position 4"},
      {"{1,2", "Unexpected end of formula"},
      {bigArray, "Array constant too large at position 1"},
      {deep, "Formula nested too deeply"},
      {longText, "Text longer than 255 characters at position 1"},
      {ones + "%", "Formula too long: 1,100 bytes of tokens (at most 1,024)"},
      {huge, "Formula too long: more than 1,024 bytes of tokens"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    TFormulaTestContext context = Workbook();
    std::string error;
    EXPECT_EQ(EncodeBIFFFormula(c.Text, context, 0, 0, 0, error), "");
    EXPECT_EQ(error, c.Error);
  }

  // The limit itself still fits.
  std::string fits = "1";
  for (int i = 1; i < 256; ++i) fits += "+1";
  TFormulaTestContext context = Workbook();
  std::string error;
  EXPECT_EQ(EncodeBIFFFormula(fits + "%", context, 0, 0, 0, error).size(), 1u + 1024u);
  EXPECT_EQ(error, "");
}

// Every cut of a good text, and texts thrown together from the characters
// formulas are made of, either encode or give a reason, never more (the
// sanitizers watch the reading).
TEST(BIFFFormulaEncoder, CutAndRandomTextsNeverBreak) {
  const std::string alphabet = "A1$:!'\"(),;{}+-*/^&=<>% #[]\n.eE09SUMIFCHOOSE_xlfnRate";
  uint32_t seed = 12345;
  for (int i = 0; i < 20000; ++i) {
    std::string text;
    const int length = 1 + i % 24;
    for (int k = 0; k < length; ++k) {
      seed = seed * 1103515245u + 12345u;
      text += alphabet[(seed >> 16) % alphabet.size()];
    }
    TFormulaTestContext context = Workbook();
    std::string error;
    const std::string block = EncodeBIFFFormula(text, context, 0, 0, 0, error);
    EXPECT_TRUE(block.empty() != error.empty()) << text;
    // What was encoded the decoder reads.
    if (!block.empty()) {
      EXPECT_NO_THROW(DecodeBIFFFormula(reinterpret_cast<const uint8_t*>(block.data()),
                                        static_cast<int>(block.size()), context, 0))
          << text;
    }
  }
  for (const TBytesCase& c : BytesCases) {
    const std::string text = c.Text;
    for (size_t cut = 0; cut < text.size(); ++cut) {
      TFormulaTestContext context = Workbook();
      std::string error;
      const std::string block = EncodeBIFFFormula(text.substr(0, cut), context, 0, 0, 0, error);
      EXPECT_TRUE(block.empty() != error.empty()) << text.substr(0, cut);
    }
  }
}

// The decoder shows each encoded formula as it was typed, up to the letter
// case, an area's corner order, the workbook's name for "[n]" and the spaces
// the tokens have no place for.
TEST(BIFFFormulaEncoder, DecodedBack) {
  for (const TBytesCase& c : BytesCases) {
    SCOPED_TRACE(c.Text);
    TFormulaTestContext context = Workbook();
    std::string error;
    const std::string block = EncodeBIFFFormula(c.Text, context, 0, 4, 9, error);
    EXPECT_EQ(DecodeBIFFFormula(reinterpret_cast<const uint8_t*>(block.data()), static_cast<int>(block.size()),
                                context, 0),
              c.Decoded ? c.Decoded : c.Text);
  }
}


// Texts the decoder writes and a user may type that the encoder once
// refused or took for something else: each goes to its tokens and reads back.
TEST(BIFFFormulaEncoder, SmallTextsComeBackToTheirTokens) {
  const TBytesCase cases[] = {
      // Functions of Excel 2010 and later without their "_xlfn." mark.
      {"WORKDAY.INTL(A1,1)", "ff39000001000000 24000000c01e0100 4203ff00", "_xlfn.WORKDAY.INTL(A1,1)"},
      {"stdev.s(A1:A3)", "ff39000001000000 250000020000c000c0 4202ff00", "_xlfn.STDEV.S(A1:A3)"},
      {"SORT(A1:A3)", "ff39000001000000 250000020000c000c0 4202ff00", "_xlfn._xlws.SORT(A1:A3)"},
      {"ISO.CEILING(2.5,1)", "ff39000001000000 1f0000000000000440 1e0100 4203ff00", "_xlfn.ISO.CEILING(2.5,1)"},
      // An add-in's own function keeps its mark, also one named as a built-in.
      {"_xll.X(1)", "ff39000001000000 1e0100 4202ff00"},
      {"_xll.SUM(1)", "ff39000001000000 1e0100 4202ff00"},
      {"_xll._xll.foo(1)", "ff39000001000000 1e0100 4202ff00"},
      // A union of values: its members need no parentheses of their own.
      {"SUM((A1+1,B1))", "ff44000000c01e01000324000001c0101542010400"},
      // Another workbook's name, by its number and by its file name.
      {"[1]!Rate*2", "ff59000001000000 1e020005", "[prices.xlsx]!Rate*2"},
      {"[prices.xlsx]!Rate", "ff59000001000000"},
      // The macro-sheet function that names call.
      {"EVALUATE(\"1+1\")", "ff170300312b31 410101"},
      // A name an older file allowed that reads as a cell beyond an XLS sheet.
      {"On2*2", "ff4304000000 1e020005"},
  };
  for (const TBytesCase& c : cases) {
    SCOPED_TRACE(c.Text);
    TFormulaTestContext context = Workbook();
    context.OtherBookNames = {{"Rate"}};
    context.Names.push_back({"On2", -1});
    std::string error;
    const std::string block = EncodeBIFFFormula(c.Text, context, 0, 0, 0, error);
    EXPECT_EQ(error, "");
    EXPECT_EQ(Hex(block), Clean(c.Block));
    const std::string decoded =
        DecodeBIFFFormula(reinterpret_cast<const uint8_t*>(block.data()), static_cast<int>(block.size()), context, 0);
    EXPECT_EQ(decoded, c.Decoded ? c.Decoded : c.Text);
    EXPECT_EQ(Hex(EncodeBIFFFormula(decoded, context, 0, 0, 0, error)), Clean(c.Block)) << "the decoded text";
  }
}
