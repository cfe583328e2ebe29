#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <random>
#include <vector>

#include "UException.h"
#include "XLSMMU.h"

namespace {
using Bytes = std::vector<uint8_t>;

// A store-neutral setting: a 2-byte header, codes 1 (1 byte), 2 (4 bytes), 3 (8 bytes).
const TXLSMMUSettings& TestSettings() {
  static const TXLSMMUSettings s = [] {
    TXLSMMUSettings t;
    t.HeaderSize = 2;
    t.DefaultHeader = {0xAB, 0xCD};
    t.SetItemSize(1, 1);
    t.SetItemSize(2, 4);
    t.SetItemSize(3, 8);
    return t;
  }();
  return s;
}

class MMU : public ::testing::Test {
protected:
  MMU() : manager(TestSettings()) { manager.SelectBlock(&block); }

  // The vector's runs, after slot count, last-run offset and header.
  Bytes Runs(int vector) {
    uint8_t* v = manager.GetVector(vector);
    const int size = manager.VectorManager().VectorSize();
    return Bytes(v + 8, v + size);
  }
  int SlotCount(int vector) { return XLSMMU::GetU16(manager.GetVector(vector)); }
  void AddByte(int vector, int slot, uint8_t value) { *manager.AddFixedItem(vector, slot, 1) = value; }

  TXLSMMUBlock block;
  TXLSMMUBlockManager manager;
};
}  // namespace

TEST_F(MMU, FirstItemsOfAVector) {
  struct Case {
    int slot;
    Bytes runs;  // expected bytes after the header
  };
  const Case cases[] = {
      {0, {1, 1, 0x77}},
      {1, {0x81, 1, 1, 0x77}},
      {127, {0xFF, 1, 1, 0x77}},
      {128, {0xFF, 0x81, 1, 1, 0x77}},
      {300, {0xFF, 0xFF, 0xAE, 1, 1, 0x77}},
  };
  for (const Case& c : cases) {
    TXLSMMUBlock b;
    manager.SelectBlock(&b);
    AddByte(7, c.slot, 0x77);
    uint8_t* v = manager.GetVector(7);
    EXPECT_EQ(XLSMMU::GetU16(v), c.slot + 1) << c.slot;
    EXPECT_EQ(XLSMMU::GetI32(v + 2), 8 + static_cast<int>(c.runs.size()) - 3) << c.slot;
    EXPECT_EQ(v[6], 0xAB);
    EXPECT_EQ(v[7], 0xCD);
    EXPECT_EQ(Runs(7), c.runs) << c.slot;
    EXPECT_EQ(b.Size, 8 + static_cast<int>(c.runs.size()));
    uint8_t code = 0;
    uint8_t* item = manager.FindItem(7, c.slot, code);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(code, 1);
    EXPECT_EQ(*item, 0x77);
  }
  manager.SelectBlock(&block);
}

TEST_F(MMU, AppendingExtendsRunsAndSplitsAt127) {
  for (int i = 0; i < 128; ++i) AddByte(0, i, static_cast<uint8_t>(i));
  Bytes runs = Runs(0);
  ASSERT_EQ(runs.size(), 2u + 127 + 2 + 1);
  EXPECT_EQ(runs[0], 127);
  EXPECT_EQ(runs[1], 1);
  EXPECT_EQ(runs[129], 1);  // the 128th item starts a second run
  EXPECT_EQ(runs[131], 127);
  // A gap and a change of code each start a new run.
  std::memcpy(manager.AddFixedItem(0, 130, 2), "\x04\x03\x02\x01", 4);
  AddByte(0, 131, 9);
  runs = Runs(0);
  const Bytes tail(runs.end() - 10, runs.end());
  EXPECT_EQ(tail, (Bytes{0x82, 1, 2, 4, 3, 2, 1, 1, 1, 9}));
  EXPECT_EQ(SlotCount(0), 132);
}

TEST_F(MMU, ReplacingInsideARunRebuilds) {
  for (int i = 0; i < 5; ++i) AddByte(3, i, static_cast<uint8_t>(10 + i));
  // Same code: still one run.
  AddByte(3, 2, 99);
  EXPECT_EQ(Runs(3), (Bytes{5, 1, 10, 11, 99, 13, 14}));
  // Another code in the middle: three runs.
  std::memcpy(manager.AddFixedItem(3, 2, 2), "\x01\x02\x03\x04", 4);
  EXPECT_EQ(Runs(3), (Bytes{2, 1, 10, 11, 1, 2, 1, 2, 3, 4, 2, 1, 13, 14}));
  EXPECT_EQ(XLSMMU::GetI32(manager.GetVector(3) + 2), 8 + 10);
  // A variable item fills a gap before the end.
  AddByte(3, 8, 1);
  uint8_t* length = manager.AddVarItem(3, 6, 3, 0x14);
  EXPECT_EQ(XLSMMU::GetU16(length), 3);
  std::memcpy(length + 2, "abc", 3);
  EXPECT_EQ(Runs(3), (Bytes{2, 1, 10, 11, 1, 2, 1, 2, 3, 4, 2, 1, 13, 14, 0x81, 1, 0x94, 3, 0, 'a', 'b', 'c', 0x81, 1, 1, 1}));
  uint8_t code = 0;
  uint8_t* item = manager.FindItem(3, 6, code);
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(code, 0x94);
  // The item reads back where it now stands (the stores out of order were
  // encoded when the vector was read).
  EXPECT_EQ(Bytes(item, item + 5), (Bytes{3, 0, 'a', 'b', 'c'}));
}

TEST_F(MMU, FindInsideSkipRunAndFindNext) {
  AddByte(0, 2, 1);
  AddByte(0, 200, 2);
  TXLSMMUVectorManager& vm = manager.VectorManager();
  manager.SelectVector(0);
  uint8_t code = 0;
  int slot = 50;
  EXPECT_EQ(vm.Iterator().Find(slot, code), nullptr);
  EXPECT_EQ(slot, 129);  // the end of the first 127-slot skip run (slots 3..129)
  slot = 3;
  ASSERT_NE(vm.FindNextItem(slot, code), nullptr);
  EXPECT_EQ(slot, 200);
  slot = 201;
  EXPECT_EQ(vm.FindNextItem(slot, code), nullptr);
  slot = -1;
  EXPECT_EQ(vm.FindItem(slot, code), nullptr);
  EXPECT_EQ(vm.FirstSlot(), 2);
  EXPECT_EQ(vm.LastSlot(), 200);
}

TEST_F(MMU, HeaderOnlyVectorsAndDimension) {
  int a, b, c, d;
  manager.GetDimension(a, b, c, d);
  EXPECT_EQ(a, 0x7FFFFFFF);
  EXPECT_EQ(b, -2147483646);
  uint8_t* header = manager.AddHeader(9);
  EXPECT_EQ(header[0], 0xAB);
  EXPECT_EQ(manager.VectorManager().FirstSlot(), -1);
  EXPECT_EQ(manager.VectorManager().VectorSize(), 8);
  AddByte(20, 4, 1);
  AddByte(30, 2, 1);
  AddByte(30, 3, 1);
  manager.GetDimension(a, b, c, d);
  EXPECT_EQ((std::vector<int>{a, b, c, d}), (std::vector<int>{9, 30, 2, 4}));
  int index = 0;
  ASSERT_NE(manager.NextVector(index), nullptr);
  EXPECT_EQ(index, 9);
  index = 21;
  ASSERT_NE(manager.NextVector(index), nullptr);
  EXPECT_EQ(index, 30);
  index = 31;
  EXPECT_EQ(manager.NextVector(index), nullptr);
  EXPECT_EQ(index, -1);
  // The header-only vector gets its first item in place; the header stays.
  manager.GetHeader(9)[1] = 0x42;  // the first address went stale with the later stores
  AddByte(9, 0, 5);
  EXPECT_EQ(manager.GetHeader(9)[1], 0x42);
  EXPECT_EQ(Runs(9), (Bytes{1, 1, 5}));
}

TEST(MMUSettings, CodeOutOfRange) {
  TXLSMMUSettings s;
  EXPECT_THROW(s.SetItemSize(256, 1), Exception);
  EXPECT_THROW(s.SetItemSize(-1, 1), Exception);
}

// Random stores in random order into several vectors of one block, against a
// plain map: every rebuild, insertion and offset move must keep every
// vector's items, and iteration must give them in slot order.
TEST_F(MMU, RandomStoresMatchAMap) {
  std::mt19937 rng(1234);
  std::map<std::pair<int, int>, Bytes> expected;  // (vector, slot) -> code + bytes
  const int vectors[] = {0, 1, 5, 200, 255};
  for (int step = 0; step < 6000; ++step) {
    const int v = vectors[rng() % 5];
    const int slot = static_cast<int>(rng() % (step % 3 == 0 ? 400 : 40));
    const int kind = static_cast<int>(rng() % 4);
    Bytes value;
    if (kind < 3) {
      const uint8_t code = static_cast<uint8_t>(kind + 1);
      const int size = TestSettings().ItemSizes[code];
      uint8_t* p = manager.AddFixedItem(v, slot, code);
      value.push_back(code);
      for (int i = 0; i < size; ++i) value.push_back(static_cast<uint8_t>(rng()));
      std::memcpy(p, value.data() + 1, static_cast<size_t>(size));
    } else {
      const int length = static_cast<int>(rng() % 20);
      uint8_t* p = manager.AddVarItem(v, slot, length, 0x14);
      value.push_back(0x94);
      for (int i = 0; i < length; ++i) value.push_back(static_cast<uint8_t>(rng()));
      std::memcpy(p + 2, value.data() + 1, static_cast<size_t>(length));
    }
    expected[{v, slot}] = value;
  }
  // Each vector lies inside its own region; regions do not overlap.
  std::vector<std::pair<int, int>> regions;
  for (int v : vectors) {
    manager.SelectVector(v);
    const int offset = block.Offsets[static_cast<size_t>(v)];
    EXPECT_LE(manager.VectorManager().VectorSize(), block.Regions[static_cast<size_t>(v)]);
    regions.emplace_back(offset, offset + block.Regions[static_cast<size_t>(v)]);
  }
  std::sort(regions.begin(), regions.end());
  for (size_t i = 1; i < regions.size(); ++i) EXPECT_LE(regions[i - 1].second, regions[i].first);
  EXPECT_LE(regions.back().second, block.Size);
  // Packing keeps every item and leaves no garbage.
  manager.TrimBlock(block);
  EXPECT_EQ(block.Garbage, 0);
  int total = 0;
  for (int v : vectors) {
    manager.SelectVector(v);
    total += manager.VectorManager().VectorSize();
  }
  EXPECT_EQ(total, block.Size);
  for (int v : vectors) {
    manager.SelectVector(v);
    int slot = 0;
    uint8_t code = 0;
    auto it = expected.lower_bound({v, 0});
    while (uint8_t* p = manager.VectorManager().FindNextItem(slot, code)) {
      ASSERT_TRUE(it != expected.end() && it->first.first == v) << v << " " << slot;
      ASSERT_EQ(it->first.second, slot);
      const Bytes& value = it->second;
      ASSERT_EQ(code, value[0]);
      const uint8_t* data = (code & 0x80) ? p + 2 : p;
      if (code & 0x80) {
        ASSERT_EQ(XLSMMU::GetU16(p), value.size() - 1);
      }
      ASSERT_EQ(Bytes(data, data + value.size() - 1), Bytes(value.begin() + 1, value.end())) << v << " " << slot;
      ++it;
      ++slot;
    }
    EXPECT_TRUE(it == expected.end() || it->first.first != v);
  }
}

// Writing a column down all rows of a block appends to vectors in the middle
// of the data: they move to larger regions, the garbage is packed away, and
// the block stays within a small factor of its content.
TEST_F(MMU, ColumnByColumnKeepsEveryRow) {
  for (int slot = 0; slot < 60; ++slot)
    for (int v = 0; v < 256; ++v) AddByte(v, slot, static_cast<uint8_t>(v + slot));
  int used = 0;
  for (int v = 0; v < 256; ++v) {
    ASSERT_EQ(SlotCount(v), 60);
    for (int slot = 0; slot < 60; ++slot) {
      uint8_t code = 0;
      uint8_t* item = manager.FindItem(v, slot, code);
      ASSERT_NE(item, nullptr);
      ASSERT_EQ(*item, static_cast<uint8_t>(v + slot)) << v << " " << slot;
    }
    used += manager.VectorManager().VectorSize();
  }
  EXPECT_EQ(used, 256 * (8 + 2 + 60));
  EXPECT_LT(block.Size, 3 * used);
  manager.TrimBlock(block);
  EXPECT_EQ(block.Size, used);
}
