// Reading and writing a part cost a fixed number of allocations, whatever the
// number of elements: counted through the global allocation functions.
#include <gtest/gtest.h>

#include <string>

#include "AllocationCount.h"
#include "XLSReadXML.h"
#include "XLSWriteXML.h"
#include "XLSXmlValues.h"

namespace {

// Discards the bytes, so that a growing output buffer does not add to the writer's count.
class TSink : public TXbOutputStream {
public:
  void Write(const void*, std::size_t) override {}
};

class TKeep : public TXbOutputStream {
public:
  std::string Data;
  void Write(const void* d, std::size_t n) override { Data.append(static_cast<const char*>(d), n); }
};

// Attributes are given before the BeginTag of the element they belong to. Each row has eight
// number cells and one text long enough to need the heap if it were copied to a string. The
// numbers differ from cell to cell: row 1, column 2 holds 2.37.
void WriteRows(TXbWriteXML& w, TXbOutputStream& out, int rows) {
  w.BeginWrite(out);
  w.BeginTag("worksheet");
  w.BeginTag("sheetData");
  char num[40];
  for (int r = 0; r < rows; ++r) {
    w.AddAttribute("r", "12345");
    w.BeginTag("row");
    for (int c = 0; c < 8; ++c) {
      w.AddAttribute("r", "AB12345");
      w.AddAttribute("t", c % 2 ? "s" : "n");
      w.BeginTag("c");
      w.TextElement("v", std::string_view(num, XmlFloatToBuf(r * 0.37 + c, num)));
      w.EndTag();
    }
    w.AddAttribute("t", "inlineStr");
    w.BeginTag("is");
    w.TextElement("t", "a text that is longer than the small-string buffer &<>");
    w.EndTag();
    w.EndTag();
  }
  w.EndTag();
  w.EndTag();
  w.Flush();
}

// Asks for the name hash, the text and each attribute at every tag, so that an allocation made
// inside these accessors is counted too.
class TTouch : public TXbReadXML {
public:
  std::size_t Sink = 0;
  void BeginTag() override {
    Sink += ElementHash() + GetText().size();
    for (int i = 0; i < Attributes().Count(); ++i) Sink += Attributes().GetValues(i).size() + Attributes().GetHashA(i);
  }
};

long AllocationsToWrite(int rows) {
  TSink sink;
  const long before = g_allocations;
  {
    TXbWriteXML w;
    WriteRows(w, sink, rows);
  }
  return g_allocations - before;
}

// The reader and its stream are created after the count is taken, so their fixed cost is included;
// the document itself already exists.
long AllocationsToRead(const std::string& xml) {
  const long before = g_allocations;
  TTouch r;
  TXbBufferStream s(xml);
  r.Parse(s);
  return g_allocations - before;
}

} // namespace

TEST(XmlAllocation, WritingDoesNotAllocatePerElement) {
  const long small = AllocationsToWrite(1000);
  const long large = AllocationsToWrite(20000);
  EXPECT_GT(small, 0); // the counting is live: the writer's buffers are allocated
  EXPECT_EQ(small, large);
}

TEST(XmlAllocation, ReadingDoesNotAllocatePerElement) {
  TKeep a, b;
  {
    TXbWriteXML w;
    WriteRows(w, a, 1000);
  }
  {
    TXbWriteXML w;
    WriteRows(w, b, 20000);
  }
  // Makes sure the larger document really is large, as equal counts over two short ones would
  // prove little.
  ASSERT_GT(b.Data.size(), 2000000u);
  const long small = AllocationsToRead(a.Data);
  EXPECT_GT(small, 0);
  EXPECT_EQ(small, AllocationsToRead(b.Data));
}
