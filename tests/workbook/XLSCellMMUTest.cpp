#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <functional>
#include <tuple>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "UException.h"
#include "WbDataSST.h"
#include "WbDataStyleSheet.h"
#include "XLSCellMMU.h"

namespace {
using Bytes = std::vector<uint8_t>;
namespace C = XLSCellCode;

class CellStore : public ::testing::Test {
protected:
  CellStore() : sst(&ss), store(0, &ss, &sst) {
    xf1 = ss.XFs().Add();
    xf2 = ss.XFs().Add();
  }

  TXLSCellItem Find(int col, int row) {
    TXLSCellItem item;
    EXPECT_TRUE(store.FindCell(col, row, item)) << col << "," << row;
    return item;
  }
  // The item's bytes from its address: XF and value of a fixed item.
  Bytes ItemBytes(int col, int row) {
    const TXLSCellItem item = Find(col, row);
    const int size = TXLSCellMMU::Settings().ItemSizes[item.Code];
    return Bytes(item.Item, item.Item + size);
  }
  int Refs(int xf) { return ss.XFs().GetItems(xf)->RefCount(); }
  int StringRefs(int index) { return sst.GetItems(index)->RefCount; }
  bool StringGone(int index) { return index >= sst.Count() || !sst.GetItems(index); }

  TWbDataStyleSheet ss;
  TWbDataSST sst;
  TXLSCellMMU store;
  TWbXF* xf1;
  TWbXF* xf2;
};

bool SameBits(double a, double b) { return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b); }
}  // namespace

TEST(CellStoreEncodeFloat, CodesAndExactRoundTrip) {
  struct Case {
    double value;
    uint8_t code;
    int64_t stored;  // the integer stored by codes 2-6
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const Case cases[] = {
      {0.0, C::Float64, 0},          {-0.0, C::Float64, 0},       {-0.5, C::Float64, 0},
      {1e-9, C::Float64, 0},         {127, C::Int8, 127},         {-128, C::Int8, -128},
      {128, C::Int16, 128},          {-32768, C::Int16, -32768},  {32768, C::Int32, 32768},
      {2147483647.0, C::Int32, 2147483647}, {-2147483646.0, C::Int32, -2147483646},
      {-2147483647.0, C::Float64, 0}, {2147483648.0, C::Float64, 0}, {1e300, C::Float64, 0},
      {1.5, C::Int32Div100, 150},    {-1.5, C::Int32Div100, -150}, {0.1, C::Int32Div100, 10},
      {0.5, C::Int32Div100, 50},     {1.2345, C::Int32Div10000, 12345}, {123456.78, C::Int32Div100, 12345678},
      {1.0 / 3, C::Float64, 0},      {0.1 + 0.2, C::Float64, 0},  {1.00000000001, C::Float64, 0},
      {2.5e-5, C::Float64, 0},       {nan, C::Float64, 0},        {inf, C::Float64, 0},
      {-inf, C::Float64, 0},         {9007199254740993.0, C::Float64, 0},
      // Two decimals whose hundredfold no longer fits 32 bits stay doubles.
      {21474836.47, C::Int32Div100, 2147483647}, {21474836.48, C::Float64, 0},
      {-123456789.25, C::Float64, 0}, {123456789.5, C::Float64, 0},
  };
  for (const Case& c : cases) {
    uint8_t bytes[8] = {};
    const uint8_t code = TXLSCellMMU::EncodeFloat(c.value, bytes);
    EXPECT_EQ(code, c.code) << c.value;
    TXLSCellItem item{code, bytes};
    const double back = TXLSCellMMU::GetFloat(item);
    if (std::isnan(c.value)) {
      EXPECT_TRUE(std::isnan(back));
    } else {
      EXPECT_TRUE(SameBits(back, c.value)) << c.value << " came back as " << back;
    }
    if (code == C::Int8) {
      EXPECT_EQ(static_cast<int8_t>(bytes[0]), c.stored);
    }
    if (code >= C::Int32 && code <= C::Int32Div10000) {
      EXPECT_EQ(XLSMMU::GetI32(bytes), c.stored) << c.value;
    }
  }
}

TEST(CellStoreEncodeFloat, RandomValuesComeBackBitForBit) {
  std::mt19937_64 rng(42);
  int compact = 0;
  for (int i = 0; i < 200000; ++i) {
    double x;
    switch (i % 4) {
      case 0: x = std::bit_cast<double>(rng()); break;                                          // any bit pattern
      case 1: x = static_cast<double>(static_cast<int64_t>(rng() % 2000000001) - 1000000000) / 100; break;
      case 2: x = static_cast<double>(static_cast<int64_t>(rng() % 2000000001) - 1000000000) / 10000; break;
      default: x = static_cast<double>(static_cast<int64_t>(rng() % 20000000001) - 10000000000) / 1000; break;
    }
    uint8_t bytes[8];
    const uint8_t code = TXLSCellMMU::EncodeFloat(x, bytes);
    const double back = TXLSCellMMU::GetFloat(TXLSCellItem{code, bytes});
    if (std::isnan(x)) continue;
    ASSERT_TRUE(SameBits(back, x)) << x << " code " << int(code);
    // Values of up to four decimals take the short forms where their scaled
    // integer fits 32 bits, except between -1 and 0.
    if (i % 4 != 0 && !(x > -1 && x < 1e-8) && (i % 4 != 3 || std::fabs(x) < 214748)) {
      ASSERT_NE(code, C::Float64) << x;
      ++compact;
    }
  }
  EXPECT_GT(compact, 100000);
}

TEST_F(CellStore, EveryFixedCodeStoredWithItsBytes) {
  const int x = xf1->Index;
  store.StoreBlank(0, 0, 0);
  store.StoreBoolean(1, 0, true, 0);
  store.StoreBoolean(2, 0, false, x);
  store.StoreError(3, 0, errDiv0, 0);
  store.StoreError(4, 0, errNA, x);
  store.StoreFloat(5, 0, -5, 0);
  store.StoreFloat(6, 0, 300, x);
  store.StoreFloat(7, 0, 100000, 0);
  store.StoreFloat(8, 0, 2.25, 0);
  store.StoreFloat(9, 0, 0.0001, x);
  store.StoreFloat(10, 0, 1.0 / 3, x);
  store.StoreString(11, 0, "abc", 0);
  store.StoreString(12, 0, "def", x);
  store.StoreSSTIndex(13, 0, sst.AddString("abc"), 0);

  const auto lo = static_cast<uint8_t>(x), hi = static_cast<uint8_t>(x >> 8);
  struct Expect {
    int col;
    uint8_t code;
    TXLSCellType type;
    Bytes bytes;
  };
  double third = 1.0 / 3;
  Bytes thirdBytes{lo, hi};
  thirdBytes.resize(10);
  std::memcpy(thirdBytes.data() + 2, &third, 8);
  const Expect expected[] = {
      {0, 65, xctBlank, {0, 0}},
      {1, 11, xctBoolean, {1}},
      {2, 75, xctBoolean, {lo, hi, 0}},
      {3, 12, xctError, {errDiv0}},
      {4, 76, xctError, {lo, hi, errNA}},
      {5, 2, xctFloat, {0xFB}},
      {6, 67, xctFloat, {lo, hi, 0x2C, 0x01}},
      {7, 4, xctFloat, {0xA0, 0x86, 0x01, 0x00}},
      {8, 5, xctFloat, {225, 0, 0, 0}},
      {9, 70, xctFloat, {lo, hi, 1, 0, 0, 0}},
      {10, 72, xctFloat, thirdBytes},
      {11, 9, xctString, {0, 0}},
      {12, 73, xctString, {lo, hi, 1, 0}},
      {13, 9, xctString, {0, 0}},
  };
  for (const Expect& e : expected) {
    const TXLSCellItem item = Find(e.col, 0);
    EXPECT_EQ(item.Code, e.code) << e.col;
    EXPECT_EQ(TXLSCellMMU::CellTypeOf(item), e.type) << e.col;
    EXPECT_EQ(ItemBytes(e.col, 0), e.bytes) << e.col;
  }
  EXPECT_EQ(TXLSCellMMU::GetXF(Find(2, 0)), x);
  EXPECT_EQ(TXLSCellMMU::GetXF(Find(1, 0)), 0);
  EXPECT_TRUE(TXLSCellMMU::GetBoolean(Find(1, 0)));
  EXPECT_FALSE(TXLSCellMMU::GetBoolean(Find(2, 0)));
  EXPECT_EQ(TXLSCellMMU::GetError(Find(4, 0)), errNA);
  EXPECT_EQ(TXLSCellMMU::GetFloat(Find(6, 0)), 300);
  EXPECT_EQ(TXLSCellMMU::GetFloat(Find(9, 0)), 0.0001);
  EXPECT_EQ(store.GetString(Find(12, 0)), "def");
  EXPECT_EQ(store.GetString(Find(5, 0)), "");
  EXPECT_EQ(TXLSCellMMU::GetSSTIndex(Find(5, 0)), -1);
  EXPECT_EQ(StringRefs(0), 2);
  EXPECT_FALSE(store.FindCellRef(14, 0));
  EXPECT_FALSE(store.FindCellRef(0, 1));
  EXPECT_FALSE(store.FindCellRef(0, 5000));
  EXPECT_FALSE(store.FindCellRef(-1, 0));
  EXPECT_EQ(ErrorOf([] { TXLSCellMMU::CellType(13); }), "Invalid XLate code");

  // The row record: the default with XF 0.
  const TXLSRowHeader* header = store.GetRowHeader(0);
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(+header->Flags, 0);
  EXPECT_EQ(+header->XF, 0);
  EXPECT_EQ(+header->Height, 300);
  EXPECT_EQ(store.GetRowHeader(1), nullptr);
  EXPECT_EQ(store.GetRowHeader(-1), nullptr);
}

TEST_F(CellStore, LargeSSTIndexUsesFourBytesAndShrinksBack) {
  for (int i = 0; i < 65537; ++i) sst.AppendString("s" + std::to_string(i));
  const int x = xf2->Index;
  store.StoreSSTIndex(0, 0, 65536, x);
  TXLSCellItem item = Find(0, 0);
  EXPECT_EQ(item.Code, 74);
  EXPECT_EQ(TXLSCellMMU::GetSSTIndex(item), 65536);
  EXPECT_EQ(store.GetString(item), "s65536");
  const int before = Refs(x);
  store.UpdateString(0, 0, 0, "s5");
  item = Find(0, 0);
  EXPECT_EQ(item.Code, 73);
  EXPECT_EQ(TXLSCellMMU::GetXF(item), x);
  EXPECT_EQ(TXLSCellMMU::GetSSTIndex(item), 5);
  EXPECT_EQ(Refs(x), before);
  EXPECT_EQ(StringRefs(5), 1);
  EXPECT_TRUE(StringGone(65536));  // its only cell let it go
}

TEST_F(CellStore, CoordinatesOutsideTheSheetRaise) {
  const int refs0 = Refs(0);
  const std::pair<int, int> bad[] = {{-1, 0}, {16384, 0}, {0, -1}, {0, 1048576}, {-5, -5}};
  for (auto [col, row] : bad) {
    EXPECT_THROW(store.StoreBlank(col, row, 0), Exception);
    EXPECT_THROW(store.StoreFloat(col, row, 1, 0), Exception);
    EXPECT_THROW(store.StoreString(col, row, "x", 0), Exception);
    EXPECT_THROW(store.StoreBoolean(col, row, true, 0), Exception);
    EXPECT_THROW(store.StoreError(col, row, errNA, 0), Exception);
    EXPECT_THROW(store.UpdateFloat(col, row, 0, 1), Exception);
    store.FormulaHelper().Clear();
    store.FormulaHelper().Col = col;
    store.FormulaHelper().Row = row;
    store.FormulaHelper().SetFloatResult(1);
    EXPECT_THROW(store.StoreFormula(), Exception);
  }
  EXPECT_EQ(ErrorOf([&] { store.StoreFloat(16384, 2, 1, 0); }), "Cell column 16384, row 2 is outside the sheet");
  EXPECT_THROW(store.SetRowXF(1048576, 0), Exception);
  // A cell format that does not exist is refused before anything is stored.
  EXPECT_THROW(store.StoreFloat(0, 0, 1, 99), Exception);
  // Not even the first block: blocks come with the first row stored.
  EXPECT_EQ(store.BlockCount(), 0);
  EXPECT_EQ(store.GetLastRow(), -1);
  EXPECT_EQ(sst.Count(), 0);
  EXPECT_EQ(Refs(0), refs0);
  // The last cell of the sheet is fine.
  store.StoreFloat(16383, 1048575, 7, 0);
  EXPECT_EQ(TXLSCellMMU::GetFloat(Find(16383, 1048575)), 7);
  EXPECT_EQ(store.GetLastRow(), 1048575);
}

TEST_F(CellStore, ReferenceCountsFollowStoresAndUpdates) {
  const int a = xf1->Index, b = xf2->Index;
  const int r0 = Refs(0), ra = Refs(a), rb = Refs(b);
  store.StoreFloat(0, 0, 1, a);  // new row: one reference on XF 0 for the row record
  store.StoreFloat(1, 0, 2, 0);
  store.StoreString(2, 0, "x", b);
  EXPECT_EQ(Refs(0) - r0, 2);
  EXPECT_EQ(Refs(a) - ra, 1);
  EXPECT_EQ(Refs(b) - rb, 1);
  const int x = sst.AddString("x");
  EXPECT_EQ(StringRefs(x), 1);

  // A cell keeps its own format; a cell with format 0 takes the given one.
  store.UpdateFloat(0, 0, b, 5);
  store.UpdateFloat(1, 0, b, 6);
  EXPECT_EQ(TXLSCellMMU::GetXF(Find(0, 0)), a);
  EXPECT_EQ(TXLSCellMMU::GetXF(Find(1, 0)), b);
  EXPECT_EQ(Refs(0) - r0, 1);
  EXPECT_EQ(Refs(a) - ra, 1);
  EXPECT_EQ(Refs(b) - rb, 2);

  // Same text: the item and the count stay; new text: the old item goes.
  store.UpdateString(2, 0, 0, "x");
  EXPECT_EQ(StringRefs(x), 1);
  store.UpdateString(2, 0, 0, "y");
  const int y = sst.AddString("y");
  EXPECT_EQ(StringRefs(y), 1);
  EXPECT_TRUE(StringGone(x));
  // A number over a string releases the string.
  store.UpdateFloat(2, 0, 0, 3);
  EXPECT_TRUE(StringGone(y));
  EXPECT_EQ(Refs(b) - rb, 2);
  // A string over a number.
  store.UpdateString(0, 0, 0, "z");
  EXPECT_EQ(store.GetString(Find(0, 0)), "z");
  EXPECT_EQ(Refs(a) - ra, 1);

  // Changing a cell's format: in place, to 0 and back from 0.
  store.SetCellXF(0, 0, b, Find(0, 0));
  EXPECT_EQ(Refs(a) - ra, 0);
  EXPECT_EQ(Refs(b) - rb, 3);
  store.SetCellXF(0, 0, 0, Find(0, 0));
  EXPECT_EQ(Find(0, 0).Code, C::SST16);
  EXPECT_EQ(store.GetString(Find(0, 0)), "z");
  EXPECT_EQ(StringRefs(sst.AddString("z")), 1);
  EXPECT_EQ(Refs(b) - rb, 2);
  EXPECT_EQ(Refs(0) - r0, 2);
  store.SetCellXF(1, 0, 0, Find(1, 0));
  store.SetCellXF(1, 0, a, Find(1, 0));
  EXPECT_EQ(TXLSCellMMU::GetFloat(Find(1, 0)), 6);
  EXPECT_EQ(TXLSCellMMU::GetXF(Find(1, 0)), a);
  EXPECT_EQ(Refs(a) - ra, 1);
  EXPECT_EQ(Refs(b) - rb, 1);
  EXPECT_EQ(Refs(0) - r0, 2);

  // Row formats: the record's reference moves from XF 0 to the new one.
  store.SetRowXF(0, a);
  EXPECT_EQ(+store.GetRowHeader(0)->XF, a);
  EXPECT_EQ(Refs(0) - r0, 1);
  EXPECT_EQ(Refs(a) - ra, 2);
  store.SetRowXF(5, b);  // a new row record holds only its own format
  EXPECT_EQ(Refs(b) - rb, 2);
  EXPECT_EQ(+store.GetRowHeader(5)->Height, 300);
  store.GetRowHeader(5)->Height = 500;
  store.GetRowHeader(5)->Flags = XLSRowFlag::CustomHeight;
  store.SetRowXF(5, 0);
  EXPECT_EQ(+store.GetRowHeader(5)->Height, 300);
  EXPECT_EQ(+store.GetRowHeader(5)->Flags, 0);
  EXPECT_EQ(Refs(b) - rb, 1);
}

TEST_F(CellStore, FormulaCellsRoundTrip) {
  TXLSFormulaHelper& h = store.FormulaHelper();
  const int x = xf1->Index;

  // Text formula, number result, with area and option bits.
  h.Clear();
  h.Col = 2;
  h.Row = 1;
  h.XF = x;
  h.SetFormulaText("SUM(A1:A3)");
  h.SetFloatResult(6.5);
  h.SetRef("C2:D3");
  h.Options = TXLSFormulaHelper::OptCa;
  h.FormulaType = xcftArray;
  store.StoreFormula();
  TXLSCellItem item = Find(2, 1);
  EXPECT_EQ(item.Code, 0xD4);
  EXPECT_EQ(TXLSCellMMU::CellTypeOf(item), xctFloatFormula);
  EXPECT_EQ(TXLSCellMMU::GetXF(item), x);
  EXPECT_EQ(TXLSCellMMU::GetFloat(item), 6.5);
  EXPECT_EQ(TXLSCellMMU::GetFormulaFloat(item), 6.5);
  EXPECT_EQ(store.GetFormulaText(item), "SUM(A1:A3)");
  EXPECT_FALSE(TXLSCellMMU::IsFormulaCompiled(item));
  EXPECT_EQ(ErrorOf([&] { int n; TXLSCellMMU::GetFormulaPtgs(item, n); }), "Formula is not compiled");
  // Length: flags 1, XF 2, result 8, text 3 + 10, area 12.
  EXPECT_EQ(XLSMMU::GetU16(item.Item), 36);

  store.LoadFormula(item);
  EXPECT_EQ(h.FormulaText(), "SUM(A1:A3)");
  EXPECT_TRUE(h.Is8Bit);
  EXPECT_EQ(h.GetRef(), "C2:D3");
  EXPECT_EQ(h.Options, TXLSFormulaHelper::OptCa);
  EXPECT_EQ(h.FormulaType, xcftArray);
  EXPECT_EQ(h.XF, x);

  // A number written over a formula changes only the cached result.
  const int refs = Refs(x);
  store.UpdateFloat(2, 1, 0, 7);
  item = Find(2, 1);
  EXPECT_EQ(TXLSCellMMU::GetFormulaFloat(item), 7);
  EXPECT_EQ(store.GetFormulaText(item), "SUM(A1:A3)");
  // A text result re-stores the cell as a string formula, keeping format and formula.
  store.UpdateString(2, 1, 0, "héllo ☃");
  item = Find(2, 1);
  EXPECT_EQ(TXLSCellMMU::CellTypeOf(item), xctStringFormula);
  EXPECT_EQ(TXLSCellMMU::GetFormulaString(item), "héllo ☃");
  EXPECT_EQ(store.GetFormulaText(item), "SUM(A1:A3)");
  EXPECT_EQ(TXLSCellMMU::GetXF(item), x);
  EXPECT_EQ(Refs(x), refs);
  store.UpdateFloat(2, 1, 0, 8);
  EXPECT_EQ(TXLSCellMMU::CellTypeOf(Find(2, 1)), xctFloatFormula);
  EXPECT_EQ(Refs(x), refs);

  // Compiled tokens replace the text.
  const uint8_t tokens[] = {0xFF, 0x1E, 0x05, 0x00};
  store.StoreFormulaPtgs(2, 1, 4, tokens, Find(2, 1));
  item = Find(2, 1);
  EXPECT_TRUE(TXLSCellMMU::IsFormulaCompiled(item));
  int size = 0;
  const uint8_t* p = TXLSCellMMU::GetFormulaPtgs(item, size);
  EXPECT_EQ(Bytes(p, p + size), Bytes(tokens, tokens + 4));
  EXPECT_EQ(ErrorOf([&] { store.GetFormulaText(item); }), "Formula is compiled");
  EXPECT_EQ(TXLSCellMMU::GetFormulaFloat(item), 8);
  EXPECT_EQ(Refs(x), refs);
  EXPECT_EQ(ErrorOf([&] { store.StoreFormulaPtgs(2, 1, 4, tokens, TXLSCellItem{}); }), "Invalid formula");

  // Wide text, boolean and error results, token buffers with extra data.
  h.Clear();
  h.Col = 0;
  h.Row = 0;
  h.SetFormulaText("\"Ω\"&A1");
  h.SetBooleanResult(true);
  store.StoreFormula();
  item = Find(0, 0);
  EXPECT_EQ(item.Code, 0x96);
  EXPECT_TRUE(TXLSCellMMU::GetFormulaBoolean(item));
  EXPECT_EQ(store.GetFormulaText(item), "\"Ω\"&A1");
  h.Clear();
  h.Col = 1;
  h.Row = 0;
  const uint8_t body[] = {1, 2, 3, 9, 9};
  h.SetPtgsEx(body, 3, 2);
  h.SetErrorResult(errRef);
  store.StoreFormula();
  item = Find(1, 0);
  EXPECT_EQ(TXLSCellMMU::GetFormulaError(item), errRef);
  p = TXLSCellMMU::GetFormulaPtgs(item, size);
  EXPECT_EQ(Bytes(p, p + size), (Bytes{0xFE, 2, 0, 1, 2, 3, 9, 9}));

  // Data-table master and an array member.
  h.Clear();
  h.Col = 5;
  h.Row = 5;
  h.FormulaType = xcftDataTable;
  h.SetRef("F6:G9");
  h.DataTableOptions = TXLSFormulaHelper::Dt2D;
  h.SetR1("B2");
  h.SetR2("C3");
  h.SetFloatResult(1);
  store.StoreFormula();
  h.Clear();
  h.Col = 6;
  h.Row = 6;
  h.FormulaType = xcftArrayChild;
  h.ParentCol = 2;
  h.ParentRow = 1;
  h.SetStringResult("");
  store.StoreFormula();
  store.LoadFormula(Find(5, 5));
  EXPECT_EQ(h.FormulaType, xcftDataTable);
  EXPECT_TRUE(h.IsDataTable);
  EXPECT_EQ(h.GetR1(), "B2");
  EXPECT_EQ(h.GetR2(), "C3");
  EXPECT_EQ(h.DataTableOptions, TXLSFormulaHelper::Dt2D);
  EXPECT_EQ(h.GetRef(), "F6:G9");
  store.LoadFormula(Find(6, 6));
  EXPECT_EQ(h.FormulaType, xcftArrayChild);
  EXPECT_EQ(h.ParentCol, 2);
  EXPECT_EQ(h.ParentRow, 1);
  EXPECT_EQ(h.GetStringResult(), "");
  EXPECT_EQ(h.GetR1(), "");
}

TEST_F(CellStore, FormulaErrors) {
  TXLSFormulaHelper& h = store.FormulaHelper();
  h.Clear();
  h.Col = h.Row = 0;
  EXPECT_EQ(ErrorOf([&] { store.StoreFormula(); }), "Invalid formula cell type");
  EXPECT_EQ(ErrorOf([&] { h.SetErrorResult(errUnknown); }), "Invalid error value");
  // A result and formula that do not fit the item's 16-bit length are refused.
  h.SetStringResult(std::string(40000, 'a'));
  EXPECT_EQ(ErrorOf([&] { store.StoreFormula(); }), "Formula cell is too large");
  EXPECT_FALSE(store.FindCellRef(0, 0));
  store.StoreFloat(0, 0, 1, 0);
  EXPECT_EQ(ErrorOf([&] { store.UpdateFormulaFloat(Find(0, 0), 0, 0, 2); }), "Cell is not formula");
  EXPECT_EQ(ErrorOf([&] { store.UpdateFormulaString(Find(0, 0), 0, 0, "a"); }), "Cell is not formula");
  int n;
  EXPECT_EQ(ErrorOf([&] { TXLSCellMMU::FormulaData(Find(0, 0), n); }), "Invalid XLate code");
  // A stored formula part of an unknown kind.
  h.Clear();
  h.Col = 1;
  h.Row = 0;
  h.SetFormulaText("A1");
  h.SetFloatResult(0);
  store.StoreFormula();
  TXLSCellItem item = Find(1, 0);
  TXLSCellMMU::FormulaData(item, n)[0] = 7;
  EXPECT_EQ(ErrorOf([&] { store.LoadFormula(item); }), "Invalid stored formula");
  EXPECT_EQ(ErrorOf([&] { store.GetFormulaText(item); }), "Invalid formula");
}

// A shared formula's members hold an index and their offset, not the text:
// every item is as small however long the text, and each reads as the
// master's text moved to it. Storing a member again where it stands (a new
// format, a result of another kind) keeps it one; a text or tokens of its
// own make it a plain formula.
TEST_F(CellStore, SharedFormulaMembersReadTheirMastersTextMoved) {
  TXLSFormulaHelper& h = store.FormulaHelper();
  const int index = store.AddSharedFormula({"A1+$B$1+" + std::string(300, '1'), 0, 0, 0, 0, 0, 3});
  for (int row = 0; row < 4; ++row) {
    h.Clear();
    h.Col = 0;
    h.Row = row;
    h.SetShared(index, 0, row);
    h.SetFloatResult(row + 1);
    store.StoreFormula();
  }
  store.StoreFloat(1, 0, 7, 0);
  const std::string ones(300, '1');
  const struct {
    int Row;
    std::string Text;
  } cases[] = {{0, "A1+$B$1+" + ones}, {1, "A2+$B$1+" + ones}, {3, "A4+$B$1+" + ones}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Row);
    const TXLSCellItem item = Find(0, c.Row);
    // Flags 1, result 8, index and offsets 3 + 12.
    EXPECT_EQ(XLSMMU::GetU16(item.Item), 24);
    EXPECT_EQ(store.GetFormulaText(item), c.Text);
    EXPECT_FALSE(TXLSCellMMU::IsFormulaCompiled(item));
    EXPECT_EQ(TXLSCellMMU::GetFormulaFloat(item), c.Row + 1);
    store.LoadFormula(item);
    EXPECT_EQ(h.FormulaText(), c.Text);
    EXPECT_EQ(h.SharedIndex, index);
    store.LoadFormula(item, false);
    EXPECT_EQ(h.FormulaText(), "");
    EXPECT_EQ(std::make_tuple(h.SharedIndex, h.SharedDeltaCol, h.SharedDeltaRow), std::make_tuple(index, 0, c.Row));
  }
  int dc = -1, dr = -1;
  EXPECT_EQ(TXLSCellMMU::SharedFormulaOf(Find(1, 0), dc, dr), -1);

  // The rows copied for another reader read the same texts.
  const std::unique_ptr<TXLSCellMMU> copy = store.CopyBlocks(0, 1);
  TXLSCellItem copied;
  ASSERT_TRUE(copy->FindCell(0, 1, copied));
  EXPECT_EQ(copy->GetFormulaText(copied), "A2+$B$1+" + ones);

  store.SetCellXF(0, 1, xf1->Index, Find(0, 1));
  store.UpdateString(0, 2, 0, "text");
  for (int row : {1, 2}) {
    SCOPED_TRACE(row);
    EXPECT_EQ(TXLSCellMMU::SharedFormulaOf(Find(0, row), dc, dr), index);
    EXPECT_EQ(std::make_pair(dc, dr), std::make_pair(0, row));
    EXPECT_EQ(store.GetFormulaText(Find(0, row)), "A" + std::to_string(row + 1) + "+$B$1+" + ones);
  }
  EXPECT_EQ(TXLSCellMMU::GetXF(Find(0, 1)), xf1->Index);
  EXPECT_EQ(TXLSCellMMU::GetFormulaString(Find(0, 2)), "text");

  store.StoreFormulaText(0, 3, "C1", Find(0, 3));
  EXPECT_EQ(TXLSCellMMU::SharedFormulaOf(Find(0, 3), dc, dr), -1);
  EXPECT_EQ(store.GetFormulaText(Find(0, 3)), "C1");
  const uint8_t tokens[] = {0xFF, 0x1E, 0x05, 0x00};
  store.StoreFormulaPtgs(0, 2, 4, tokens, Find(0, 2));
  EXPECT_TRUE(TXLSCellMMU::IsFormulaCompiled(Find(0, 2)));
  EXPECT_EQ(TXLSCellMMU::SharedFormulaOf(Find(0, 2), dc, dr), -1);
  // The master overwritten, its members keep their text.
  store.DeleteCells(0, 0, 0);
  EXPECT_EQ(store.GetFormulaText(Find(0, 1)), "A2+$B$1+" + ones);

  store.Clear();
  EXPECT_EQ(store.SharedFormulaCount(), 0);
}

TEST_F(CellStore, IterationLastRowAndDimension) {
  EXPECT_EQ(store.GetLastRow(), -1);
  EXPECT_FALSE(store.BeginIterate(0));
  store.CalcDimension();
  EXPECT_EQ(store.Dimension().Row1, 0);
  EXPECT_EQ(store.Dimension().Col2, 0);

  store.StoreFloat(4, 300, 1, 0);
  EXPECT_EQ(store.GetLastRow(), 300);
  store.CalcDimension();
  EXPECT_EQ(store.Dimension().Row1, 300);
  EXPECT_EQ(store.Dimension().Row2, 300);
  store.SetRowXF(511, 0);
  EXPECT_EQ(store.GetLastRow(), 511);
  store.StoreBlank(9, 1000, 0);
  store.StoreFloat(2, 300, 1, 0);
  store.StoreString(0, 301, "a", 0);
  store.StoreBoolean(16383, 70000, true, 0);

  ASSERT_TRUE(store.BeginIterate(0));
  EXPECT_EQ(store.IterRow(), 300);
  std::vector<std::tuple<int, int>> cells;
  std::vector<int> rows;
  do {
    rows.push_back(store.IterRow());
    store.BeginIterateRow();
    while (store.NextCol()) {
      cells.emplace_back(store.IterRow(), store.IterCol());
      store.FindCellRef(0, 5);  // lookups between steps do not disturb the walk
    }
  } while (store.NextRow());
  EXPECT_EQ(rows, (std::vector<int>{300, 301, 511, 1000, 70000}));
  EXPECT_EQ(cells, (std::vector<std::tuple<int, int>>{{300, 2}, {300, 4}, {301, 0}, {1000, 9}, {70000, 16383}}));

  cells.clear();
  store.BeginIterate(301);
  while (store.NextCell()) cells.emplace_back(store.IterRow(), store.IterCol());
  EXPECT_EQ(cells, (std::vector<std::tuple<int, int>>{{301, 0}, {1000, 9}, {70000, 16383}}));

  store.CalcDimension();
  EXPECT_EQ(store.Dimension().Row1, 300);
  EXPECT_EQ(store.Dimension().Row2, 70000);
  EXPECT_EQ(store.Dimension().Col1, 0);
  EXPECT_EQ(store.Dimension().Col2, 16383);

  store.Clear();
  EXPECT_EQ(store.GetLastRow(), -1);
  EXPECT_EQ(store.Dimension().Row1, -1);
  // An emptied store holds no block until a row arrives again.
  EXPECT_EQ(store.BlockCount(), 0);
  EXPECT_FALSE(store.FindCellRef(4, 300));
}

// The cells a record put into its row are taken out again: what they held is
// released, the rest of the row and the other rows stay, and a row left with
// nothing but a new row's record is gone as if it had never been stored.
TEST_F(CellStore, DeletedCellsLeaveTheirRowAsBefore) {
  using TCells = std::vector<std::pair<int, std::string>>;  // column, value text
  auto cellsOf = [&](int row) {
    TCells cells;
    if (!store.BeginIterate(row) || store.IterRow() != row) return cells;
    store.BeginIterateRow();
    while (store.NextCol()) {
      const TXLSCellItem& item = store.IterItem();
      cells.emplace_back(store.IterCol(), TXLSCellMMU::CellTypeOf(item) == xctString
                                              ? store.GetString(item)
                                              : std::to_string(TXLSCellMMU::GetFloat(item)));
    }
    return cells;
  };
  const int a = xf1->Index;
  const int ra = Refs(a);
  // Rows 1-3 written left to right; row 2 (in the middle of the block's data)
  // and row 3 (at its end) each get a record that is then taken out.
  for (int row = 1; row <= 3; ++row)
    for (int col = 0; col < 4; ++col) store.StoreFloat(col, row, row * 10 + col, 0);
  const int afterRows = Refs(0);
  store.StoreString(4, 2, "gone", a);
  const int gone = sst.AddString("gone");
  store.StoreFloat(5, 2, 1.5, 0);
  store.DeleteCells(2, 4, 9);
  EXPECT_TRUE(StringGone(gone));
  EXPECT_EQ(Refs(a), ra);
  EXPECT_EQ(Refs(0), afterRows);
  EXPECT_EQ(cellsOf(2).size(), 4u);
  // Whole rows: the one at the end of the data, then the one before it.
  store.DeleteCells(3, 0, 3);
  store.DeleteCells(2, 0, 9);
  EXPECT_EQ(Refs(0), afterRows - 10);  // four cells and the row record each
  EXPECT_EQ(store.GetLastRow(), 1);
  EXPECT_EQ(store.GetRowHeader(2), nullptr);
  EXPECT_EQ(store.GetRowHeader(3), nullptr);
  // The rows come back as new ones, through the path of rows written in order.
  store.StoreString(0, 2, "again", 0);
  store.StoreFloat(1, 3, 7, 0);
  EXPECT_EQ(cellsOf(1), (TCells{{0, std::to_string(10.0)}, {1, std::to_string(11.0)}, {2, std::to_string(12.0)},
                                {3, std::to_string(13.0)}}));
  EXPECT_EQ(cellsOf(2), (TCells{{0, "again"}}));
  EXPECT_EQ(cellsOf(3), (TCells{{1, std::to_string(7.0)}}));
  EXPECT_EQ(Refs(0), afterRows - 10 + 4);

  // Cells out of the middle of a run (which is split) and off its end.
  for (int col = 0; col < 200; ++col) store.StoreString(col, 5, "t" + std::to_string(col % 7), 0);
  store.DeleteCells(5, 100, 102);
  store.DeleteCells(5, 199, 300);
  TCells left;
  std::map<std::string, int> uses;
  for (int col = 0; col < 199; ++col)
    if (col < 100 || col > 102) {
      left.emplace_back(col, "t" + std::to_string(col % 7));
      ++uses[left.back().second];
    }
  EXPECT_EQ(cellsOf(5), left);
  for (const auto& [text, count] : uses) EXPECT_EQ(StringRefs(sst.AddString(text)), count) << text;

  // A row with a row record of its own keeps it when its cells go.
  store.SetRowXF(7, a);
  store.StoreFloat(0, 7, 1, 0);
  store.DeleteCells(7, 0, 0);
  ASSERT_NE(store.GetRowHeader(7), nullptr);
  EXPECT_EQ(+store.GetRowHeader(7)->XF, a);
  EXPECT_EQ(Refs(a), ra + 1);
  // Rows holding nothing there are left alone; no block is made for them.
  const int refs0 = Refs(0);
  store.DeleteCells(6, 0, 10);
  store.DeleteCells(7, 0, 10);
  store.DeleteCells(100000, 0, 10);
  EXPECT_EQ(store.BlockCount(), 1);
  EXPECT_EQ(Refs(0), refs0);
  EXPECT_EQ(Refs(a), ra + 1);
}

// A copy of some blocks reads back exactly those rows, item for item, takes
// no references, and stays as it was while the store goes on taking rows.
TEST_F(CellStore, CopyOfBlocksReadsTheirRowsAlone) {
  for (int row = 0; row < 1000; ++row) {
    store.StoreFloat(0, row, row * 0.5, 0);
    store.StoreString(1, row, "s" + std::to_string(row % 7), row % 3 == 0 ? 1 : 0);
    if (row % 5 == 0) store.StoreBlank(3, row, 2);
  }
  store.SetRowXF(600, 2);
  const int xfRefs = Refs(1), stringRefs = StringRefs(0);

  using Cell = std::tuple<int, int, uint8_t, Bytes>;
  auto walk = [](TXLSCellMMU& cells, int firstRow, int endRow) {
    std::vector<Cell> out;
    cells.BeginIterate(firstRow);
    while (cells.NextCell() && cells.IterRow() < endRow) {
      const TXLSCellItem& item = cells.IterItem();
      const int size = TXLSCellMMU::Settings().ItemSizes[item.Code];
      out.emplace_back(cells.IterRow(), cells.IterCol(), item.Code, Bytes(item.Item, item.Item + size));
    }
    return out;
  };
  const std::vector<Cell> expected = walk(store, 256, 768);
  std::unique_ptr<TXLSCellMMU> copy = store.CopyBlocks(1, 3);
  // Rows after the copy's blocks arrive in the store, into a block the copy has.
  for (int row = 1000; row < 1300; ++row) store.StoreFloat(0, row, 1, 0);
  store.StoreFloat(7, 500, 2, 0);  // and a later change to a copied row

  EXPECT_EQ(walk(*copy, 0, INT32_MAX), expected);
  ASSERT_TRUE(copy->BeginIterate(600));
  EXPECT_EQ(copy->IterRowHeader()->XF, 2);
  EXPECT_EQ(copy->GetLastRow(), 767);
  // The blocks before the copied ones hold nothing, whatever asks.
  EXPECT_FALSE(copy->FindCellRef(0, 10));
  copy->CalcDimension();
  EXPECT_EQ(copy->Dimension().Row1, 256);
  EXPECT_EQ(copy->Dimension().Row2, 767);
  EXPECT_EQ(Refs(1), xfRefs);
  EXPECT_EQ(StringRefs(0), stringRefs);
  copy.reset();
  EXPECT_EQ(Refs(1), xfRefs);
  EXPECT_EQ(StringRefs(0), stringRefs);
  // Blocks past the store's end give an empty copy.
  EXPECT_EQ(store.CopyBlocks(9, 12)->GetLastRow(), -1);
}

// Blocks whose rows were written out are let go: nothing of their cells is
// found or walked any more and storing there raises, while the store answers
// for the sheet as before (last row, dimension) and the references their
// cells took stay, whichever rows the blocks let go hold.
TEST_F(CellStore, BlocksLetGoKeepTheSheetsAnswersAndReferences) {
  struct TCase {
    const char* Name;
    int EndBlock;  // blocks let go
    int LastRow;   // rows 0..LastRow are filled
    int RecordRow; // a row with only a row record, or -1
    int WideRow;   // a row with a cell in column 300, or -1
  };
  const TCase cases[] = {
      {"before the last block", 2, 1100, -1, 10},
      {"every block, the last row a record alone", 5, 1100, 1279, -1},
      {"the widest row is the last one let go", 3, 800, -1, 767},
      {"past the end of the blocks", 9, 1000, -1, 300},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TXLSCellMMU full(0, &ss, &sst);
    auto fill = [&](TXLSCellMMU& cells) {
      for (int row = 0; row <= c.LastRow; ++row) {
        if (row > 0) cells.StoreFloat(row % 3, row, row * 0.5, 0);  // column 0 starts on row 3
        cells.StoreString(4, row, "s" + std::to_string(row % 5), 0);
        if (row % 7 == 0) cells.StoreBlank(6, row, xf1->Index);
      }
      if (c.RecordRow >= 0) cells.SetRowXF(c.RecordRow, xf2->Index);
      if (c.WideRow >= 0) cells.StoreBoolean(300, c.WideRow, true, 0);
    };
    fill(full);
    fill(store);
    const int xf1Refs = Refs(xf1->Index), xf2Refs = Refs(xf2->Index), refs0 = Refs(0);
    const int s0 = sst.AddString("s0"), s0Refs = StringRefs(s0);
    store.ReleaseBlocks(c.EndBlock);
    const int released = std::min(c.EndBlock * 256, XLS_MAXROW + 1);
    EXPECT_EQ(store.ReleasedEndRow(), released);

    EXPECT_EQ(store.GetLastRow(), full.GetLastRow());
    full.CalcDimension();
    store.CalcDimension();
    EXPECT_EQ(store.Dimension().AsRefStr(), full.Dimension().AsRefStr());
    EXPECT_TRUE(store.ReleasedAnyCell());
    // Blanks are cells but no values: the value area ends at column 4, or
    // the wide row's column 300.
    const TXLSCellArea values = store.ReleasedValueArea();
    EXPECT_EQ(values.Row1, 0);
    EXPECT_EQ(values.Row2, std::min(c.LastRow, released - 1));
    EXPECT_EQ(values.Col1, 0);
    EXPECT_EQ(values.Col2, c.WideRow >= 0 && c.WideRow < released ? 300 : 4);
    EXPECT_EQ(Refs(xf1->Index), xf1Refs);
    EXPECT_EQ(Refs(xf2->Index), xf2Refs);
    EXPECT_EQ(Refs(0), refs0);
    EXPECT_EQ(StringRefs(s0), s0Refs);

    EXPECT_FALSE(store.FindCellRef(4, 0));
    EXPECT_FALSE(store.FindCellRef(4, released - 1));
    EXPECT_EQ(store.GetRowHeader(released - 1), nullptr);
    EXPECT_THROW(store.StoreFloat(9, released - 1, 1, 0), Exception);
    EXPECT_THROW(store.StoreString(0, 0, "late", 0), Exception);
    EXPECT_THROW(store.SetRowXF(1, 0), Exception);
    store.DeleteCells(3, 0, 10);  // nothing there to take out
    EXPECT_EQ(Refs(0), refs0);
    if (released <= c.LastRow) {
      // The rows after stay, and are walked from the first of them.
      ASSERT_TRUE(store.BeginIterate(0));
      EXPECT_EQ(store.IterRow(), released);
      EXPECT_TRUE(store.FindCellRef(4, c.LastRow));
    } else {
      EXPECT_FALSE(store.BeginIterate(0));
    }
    // Rows after the ones let go are taken as ever, and answered for.
    store.StoreFloat(2, std::max(released, c.LastRow + 1), 3, 0);
    full.StoreFloat(2, std::max(released, c.LastRow + 1), 3, 0);
    EXPECT_EQ(store.GetLastRow(), full.GetLastRow());
    store.CalcDimension();
    full.CalcDimension();
    EXPECT_EQ(store.Dimension().AsRefStr(), full.Dimension().AsRefStr());
    store.Clear();
    EXPECT_EQ(store.ReleasedEndRow(), 0);
    EXPECT_FALSE(store.ReleasedAnyCell());
    EXPECT_EQ(store.GetLastRow(), -1);
    store.StoreFloat(0, 0, 1, 0);  // an emptied store takes every row again
    store.Clear();
  }
}

// A store filled row after row keeps its blocks in the arena: letting go of
// the rows written out gives their memory back, so a store whose rows are let
// go as they are written holds a few blocks whatever the rows.
TEST_F(CellStore, BlocksLetGoGiveTheirMemoryBack) {
  int64_t most = 0;
  for (int row = 0; row < 40000; ++row) {
    for (int col = 0; col < 20; ++col) store.StoreFloat(col, row, row * 0.37 + col, 0);
    if (row % 1024 == 1023) {
      most = std::max(most, static_cast<int64_t>(store.ArenaBytes()));
      store.ReleaseBlocks((row + 1) >> 8);
    }
  }
  ASSERT_GT(most, 0);  // the arena was used
  // 40,000 rows of 20 numbers are about 7 MB; 1,024 of them about 170 KB.
  EXPECT_LT(most, int64_t{1} << 20);
  store.ReleaseBlocks(40000 >> 8);
  EXPECT_LT(store.ArenaBytes(), size_t{1} << 20);
  EXPECT_EQ(store.GetLastRow(), 39999);
}

// Cells stored in a shuffled order, replaced and retyped, against a map:
// every rebuild keeps the row's other cells and iteration sorts them.
TEST_F(CellStore, ShuffledStoresMatchAMap) {
  std::mt19937 rng(7);
  std::map<std::pair<int, int>, double> expected;  // (row, col) -> number, NaN for a string
  std::vector<std::pair<int, int>> positions;
  for (int row = 250; row < 262; ++row)
    for (int col = 0; col < 300; col += 1 + static_cast<int>(rng() % 3)) positions.emplace_back(row, col);
  std::shuffle(positions.begin(), positions.end(), rng);
  int i = 0;
  for (auto [row, col] : positions) {
    if (++i % 3 == 0) {
      store.StoreString(col, row, "t" + std::to_string(col), xf1->Index);
      expected[{row, col}] = std::nan("");
    } else {
      const double value = static_cast<double>(static_cast<int>(rng() % 2000000) - 1000000) / (1 + rng() % 1000);
      store.StoreFloat(col, row, value, 0);
      expected[{row, col}] = value;
    }
  }
  ASSERT_TRUE(store.BeginIterate(0));
  auto it = expected.begin();
  while (store.NextCell()) {
    ASSERT_TRUE(it != expected.end());
    ASSERT_EQ(std::make_pair(store.IterRow(), store.IterCol()), it->first);
    const TXLSCellItem& item = store.IterItem();
    if (std::isnan(it->second)) {
      ASSERT_EQ(store.GetString(item), "t" + std::to_string(store.IterCol()));
      ASSERT_EQ(TXLSCellMMU::GetXF(item), xf1->Index);
    } else {
      ASSERT_TRUE(SameBits(TXLSCellMMU::GetFloat(item), it->second));
    }
    ++it;
  }
  EXPECT_TRUE(it == expected.end());
}

// Rows written left to right, with gaps, mixed codes, formulas and runs past
// 127 items, only ever append: the rebuild table is never filled. One store
// before a row's last cell rebuilds that row.
TEST_F(CellStore, LeftToRightNeverRebuilds) {
  TXLSFormulaHelper& h = store.FormulaHelper();
  for (int row = 0; row < 600; row += 1 + row % 3) {
    for (int col = 0; col < 300; col += 1 + (col * 7 + row) % 4) {
      switch ((col + row) % 5) {
        case 0: store.StoreFloat(col, row, col * 0.25, 0); break;
        case 1: store.StoreString(col, row, "v" + std::to_string(col % 17), xf1->Index); break;
        case 2: store.StoreBlank(col, row, 0); break;
        case 3: store.StoreFloat(col, row, col, 0); break;
        default:
          h.Clear();
          h.Col = col;
          h.Row = row;
          h.SetFormulaText("A1+1");
          h.SetFloatResult(col);
          store.StoreFormula();
          break;
      }
    }
  }
  EXPECT_EQ(store.BlockManager().RebuildVector().Count(), 0);
  store.StoreFloat(5, 300, 1, 0);
  EXPECT_GT(store.BlockManager().RebuildVector().Count(), 0);
  EXPECT_EQ(TXLSCellMMU::GetFloat(Find(5, 300)), 1);
}

// A sheet filled row after row takes its later blocks from the arena; cells
// then changed out of order (a wider row, a new first column, rows inserted
// between, a store cleared and filled again) move their blocks out of it
// without losing a cell.
TEST_F(CellStore, ArenaBlocksSurviveLaterEditsAndClear) {
  auto value = [](int col, int row) { return row * 16.0 + col + (col == 3 ? 0.5 : 0); };
  for (int pass = 0; pass < 2; ++pass) {
    std::map<std::pair<int, int>, double> expected;
    // Rows until a few blocks are in the arena.
    int rows = 0, arenaFrom = -1;
    for (; rows < 200000 && (arenaFrom < 0 || rows < arenaFrom + 1000); ++rows) {
      for (int col = 0; col < 6; ++col) {
        store.StoreFloat(col, rows, value(col, rows), 0);
        expected[{rows, col}] = value(col, rows);
      }
      if (arenaFrom < 0 && store.ArenaBytes() > 0) arenaFrom = rows;
    }
    ASSERT_GT(arenaFrom, 0);
    // Each edit grows a block that is no longer the latest one.
    for (int row = 0; row < rows; row += 97) {
      store.StoreFloat(9, row, -row, 0);
      expected[{row, 9}] = -row;
      store.StoreFloat(3, row, 0.25, 0);
      expected[{row, 3}] = 0.25;
    }
    store.StoreString(40, arenaFrom + 1, "wide", 0);
    expected[{arenaFrom + 1, 40}] = std::nan("");
    ASSERT_TRUE(store.BeginIterate(0));
    auto it = expected.begin();
    while (store.NextCell()) {
      ASSERT_TRUE(it != expected.end());
      ASSERT_EQ(std::make_pair(store.IterRow(), store.IterCol()), it->first);
      if (std::isnan(it->second)) ASSERT_EQ(store.GetString(store.IterItem()), "wide");
      else ASSERT_TRUE(SameBits(TXLSCellMMU::GetFloat(store.IterItem()), it->second)) << it->first.first;
      ++it;
    }
    EXPECT_TRUE(it == expected.end());
    store.Clear();
    EXPECT_EQ(store.ArenaBytes(), 0u);
  }
}

// Only the latest allocation grows, shrinks or gives its room back; the rest
// stays where it is until the rest of its region is given back too, or the
// arena goes.
TEST(MMUArena, OnlyTheLatestAllocationMoves) {
  TXLSMMUArena arena;
  uint8_t* a = arena.Allocate(100);
  ASSERT_NE(a, nullptr);
  std::memset(a, 1, 100);
  EXPECT_TRUE(arena.ResizeLast(a, 5000));
  std::memset(a, 2, 5000);
  uint8_t* b = arena.Allocate(64);
  ASSERT_NE(b, nullptr);
  EXPECT_GE(b, a + 5000);
  EXPECT_FALSE(arena.ResizeLast(a, 6000));
  arena.Release(a);  // not the latest: stays
  EXPECT_EQ(arena.Allocate(16), b + 64);
  const size_t used = arena.Used();
  uint8_t* c = arena.Allocate(32);
  arena.Release(c);
  EXPECT_EQ(arena.Used(), used);
  EXPECT_EQ(arena.Allocate(32), c);
  // Past the largest piece it serves, the heap takes over; a full region
  // makes way for a new one.
  EXPECT_EQ(arena.Allocate(TXLSMMUArena::MaxAllocation + 1), nullptr);
  EXPECT_FALSE(arena.ResizeLast(c, TXLSMMUArena::MaxAllocation + 1));
  for (size_t n = 0; n < TXLSMMUArena::RegionSize / TXLSMMUArena::MaxAllocation + 1; ++n) {
    uint8_t* p = arena.Allocate(TXLSMMUArena::MaxAllocation);
    ASSERT_NE(p, nullptr);
    std::memset(p, 3, TXLSMMUArena::MaxAllocation);
  }
  EXPECT_GT(arena.Used(), TXLSMMUArena::RegionSize);
  EXPECT_EQ(a[4999], 2);
}

// A region all of whose allocations came back goes; the region allocations
// come from is room again from its start.
TEST(MMUArena, ARegionGivenBackWholeGoes) {
  TXLSMMUArena arena;
  std::vector<uint8_t*> first;
  while (arena.Used() < TXLSMMUArena::RegionSize) first.push_back(arena.Allocate(TXLSMMUArena::MaxAllocation));
  uint8_t* second = arena.Allocate(TXLSMMUArena::MaxAllocation);  // a new region
  ASSERT_NE(second, nullptr);
  const size_t both = arena.Used();
  for (size_t i = 1; i < first.size(); ++i) arena.Release(first[i]);
  EXPECT_EQ(arena.Used(), both);  // the first region still holds one
  arena.Release(first[0]);
  EXPECT_EQ(arena.Used(), both - first.size() * TXLSMMUArena::MaxAllocation);
  std::memset(second, 5, TXLSMMUArena::MaxAllocation);  // untouched by the region gone
  uint8_t* third = arena.Allocate(64);
  EXPECT_EQ(third, second + TXLSMMUArena::MaxAllocation);
  arena.Release(third);
  arena.Release(second);
  EXPECT_EQ(arena.Used(), 0u);
  EXPECT_EQ(arena.Allocate(64), second);
}

// A row whose cells come again, or right to left, or in a mix of both, with
// reads between: each cell holds its last value, and the row is encoded byte
// for byte as the same cells stored left to right (the stores out of order
// are gathered and the row encoded once).
TEST_F(CellStore, ARowGivenAgainOrRightToLeftIsStoredAsInOrder) {
  constexpr int Cols = 700;  // runs past 127 items, of several codes
  const auto last = [&](TXLSCellMMU& s, int col, int row) {
    switch (col % 4) {
      case 0: s.StoreFloat(col, row, col, 0); break;
      case 1: s.StoreString(col, row, "t" + std::to_string(col % 7), xf1->Index); break;
      case 2: s.StoreFloat(col, row, col + 0.5, xf2->Index); break;
      default: if (col % 8 == 3) s.StoreBlank(col, row, xf1->Index); break;  // and gaps
    }
  };
  const auto rowBytes = [](TXLSCellMMU& s, int row) {
    TXLSCellItem item;
    EXPECT_TRUE(s.FindCell(0, row, item));
    uint8_t* v = s.BlockManager().GetVector(row & 0xFF);
    return Bytes(v, v + s.BlockManager().VectorManager().VectorSize());
  };
  TXLSCellMMU inOrder(0, &ss, &sst);
  for (int col = 0; col < Cols; ++col) last(inOrder, col, 5);
  const Bytes expected = rowBytes(inOrder, 5);

  // Given twice: first other values of other codes and sizes, then the last ones.
  TXLSCellMMU twice(0, &ss, &sst);
  for (int col = 0; col < Cols; ++col) {
    if (col % 4 == 3 && col % 8 != 3) continue;  // the gaps stay empty
    if (col % 3 == 0) twice.StoreBoolean(col, 5, true, 0);
    else twice.StoreFloat(col, 5, -col * 1.25, 0);
  }
  for (int col = 0; col < Cols; ++col) last(twice, col, 5);
  EXPECT_EQ(rowBytes(twice, 5), expected);

  TXLSCellMMU rightToLeft(0, &ss, &sst);
  for (int col = Cols - 1; col >= 0; --col) last(rightToLeft, col, 5);
  EXPECT_EQ(rowBytes(rightToLeft, 5), expected);

  // Halves from both ends inwards, another row and reads between.
  TXLSCellMMU mixed(0, &ss, &sst);
  for (int i = 0; i < Cols / 2; ++i) {
    last(mixed, Cols - 1 - i, 5);
    last(mixed, i, 5);
    if (i % 50 == 0) {
      mixed.StoreFloat(i, 6, i, 0);
      TXLSCellItem item;
      ASSERT_TRUE(mixed.FindCell(i, 5, item));
      ASSERT_EQ(TXLSCellMMU::CellTypeOf(item), i % 4 == 1 ? xctString : xctFloat);
    }
  }
  EXPECT_EQ(rowBytes(mixed, 5), expected);
  TXLSCellItem item;
  ASSERT_TRUE(mixed.FindCell(2, 5, item));
  EXPECT_TRUE(SameBits(TXLSCellMMU::GetFloat(item), 2.5));
  EXPECT_EQ(TXLSCellMMU::GetXF(item), xf2->Index);
  ASSERT_TRUE(mixed.FindCell(50, 6, item));
  EXPECT_EQ(TXLSCellMMU::GetFloat(item), 50);
}
