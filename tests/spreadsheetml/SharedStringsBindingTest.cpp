// The shared-strings part: strings streamed through one item, rich text runs
// and their properties, phonetic runs.
#include <gtest/gtest.h>

#include "BindingTestUtil.h"

namespace {
// Drives the shared-strings root through its events. WriteItems feeds a list of filling functions
// to the write event and returns the item elements alone, which the writing tests compare. The
// reading test copies what it needs from each item inside the read event, because the object is
// reused. The last test checks that clearing the root leaves its handler in place.
const std::string SstNs = "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" ";

// The sst part written for the given items, each filled by its function.
std::string WriteItems(const std::vector<std::function<void(TCT_Rst&)>>& fills) {
  TBindingDoc d;
  std::size_t next = 0;
  d.Doc.GetSst()->OnWriteSi = [&](TCT_Rst& item, bool& More) {
    // Returning with More untouched ends the list, so the event is called once more than there are
    // fills.
    if (next == fills.size()) return;
    fills[next++](item);
    More = true;
  };
  const std::string xml = d.Save<TCT_Sst>();
  const std::string head = std::string(XmlDecl) + "<sst>\r";
  EXPECT_EQ(xml.substr(0, head.size()), head);
  // Cuts the head and the seven characters of the closing tag with its \r, leaving just the si
  // elements.
  return xml.substr(head.size(), xml.size() - head.size() - std::string("</sst>\r").size());
}
} // namespace

TEST(SharedStringsBinding, TextWithBlanksAtItsEndsIsPreserved) {
  // A blank or line end at either edge brings xml:space="preserve"; the blank inside "a b" does
  // not. A \r is written as &#13; because an XML parser would turn a raw one into \n.
  const struct {
    const char* text;
    const char* expected;
  } cases[] = {
      {"a b", "<si>\r<t>a b</t>\r</si>\r"},
      {" a", "<si>\r<t xml:space=\"preserve\" > a</t>\r</si>\r"},
      {"a ", "<si>\r<t xml:space=\"preserve\" >a </t>\r</si>\r"},
      {"a\n", "<si>\r<t xml:space=\"preserve\" >a\n</t>\r</si>\r"},
      {"\ra", "<si>\r<t xml:space=\"preserve\" >&#13;a</t>\r</si>\r"},
      {"", "<si>\r<t/>\r</si>\r"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(WriteItems({[&](TCT_Rst& item) { item.t = c.text; }}), c.expected);
  }
}

TEST(SharedStringsBinding, RunsAndTheirProperties) {
  const std::string xml = WriteItems({[](TCT_Rst& item) {
    TCT_RElt* r = item.r.Add();
    r->rPr->b->val = true;
    r->rPr->u->val = 4; // none: not written
    r->rPr->rFont->val = "Arial";
    r->rPr->color->theme = 1;
    r->t = "bold";
    item.r.Add()->t = " plain";
  }});
  // The item's own t is empty but still written before the runs. In rPr the font name precedes the
  // bold tag although it was set later, and the second run, with no properties, has no rPr.
  EXPECT_EQ(xml, "<si>\r<t/>\r<r>\r<rPr>\r<rFont val=\"Arial\" />\r<b/>\r<color theme=\"1\" />\r</rPr>\r<t>bold</t>\r"
                 "</r>\r<r>\r<t xml:space=\"preserve\" > plain</t>\r</r>\r</si>\r");
}

TEST(SharedStringsBinding, PhoneticRunsAndProperties) {
  const std::string xml = WriteItems({[](TCT_Rst& item) {
    item.t = "x";
    item.rPh.Add()->t = "x";
    TCT_PhoneticRun* p = item.rPh.Add();
    p->sb = 1;
    p->t = "y";
    item.phoneticPr->type = 2; // Hiragana
  }});
  // sb and eb are written even at 0, and fontId appears as -1 without having been set.
  EXPECT_EQ(xml, "<si>\r<t>x</t>\r<rPh sb=\"0\" eb=\"0\" >\r<t>x</t>\r</rPh>\r<rPh sb=\"1\" eb=\"0\" >\r<t>y</t>\r</rPh>\r"
                 "<phoneticPr fontId=\"-1\" type=\"Hiragana\" />\r</si>\r");
}

TEST(SharedStringsBinding, EachItemIsHandedOverWithOnlyItsOwnContent) {
  TBindingDoc d;
  struct TSeen {
    std::string text;
    int runs;
    bool bold, boldRead, italicRead;
    uint8_t underline;
  };
  std::vector<TSeen> seen;
  d.Doc.GetSst()->OnReadSi = [&](TCT_Rst& item) {
    // Starts with underline 4, none, so an item without runs does not look underlined.
    TSeen s{item.t, item.r.Count(), false, false, false, 4};
    if (item.rPh.Count() > 0) s.text += "|" + item.rPh[0]->t;
    if (item.r.Count() > 0) {
      const TCT_RPrElt& p = *item.r[0]->rPr;
      s.bold = p.b->val;
      s.boldRead = p.b->WasRead();
      s.italicRead = p.i->WasRead();
      s.underline = p.u->val;
    }
    seen.push_back(s);
  };
  // The middle item has no runs and the last one switches bold off, so runs or flags left over
  // from the first item would show.
  d.Load(Part("<sst " + SstNs + "count=\"3\" uniqueCount=\"3\"><si><r><rPr><b/><u/></rPr><t>a</t></r><r><t>b</t></r>"
              "</si><si><t xml:space=\"preserve\"> c </t><rPh sb=\"0\" eb=\"1\"><t xml:space=\"preserve\"> "
              "k</t></rPh></si><si><r><rPr><u val=\"double\"/><b val=\"0\"/></rPr><t>d</t></r></si></sst>"));
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].runs, 2);
  EXPECT_TRUE(seen[0].bold && seen[0].boldRead);
  EXPECT_FALSE(seen[0].italicRead);
  EXPECT_EQ(seen[0].underline, 0); // single
  // xml:space of a text belongs to the text, not to the phonetic run.
  EXPECT_EQ(seen[1].text, " c | k");
  EXPECT_EQ(seen[1].runs, 0);
  EXPECT_EQ(seen[2].underline, 1); // double
  EXPECT_FALSE(seen[2].bold);
  EXPECT_TRUE(seen[2].boldRead);
  EXPECT_EQ(d.Doc.GetSst()->uniqueCount, 3);
  EXPECT_TRUE(d.Warnings.empty()) << d.Warnings[0];
}

TEST(SharedStringsBinding, ClearKeepsTheEvents) {
  TBindingDoc d;
  TCT_Sst* sst = d.Doc.GetSst();
  sst->count = 3;
  int calls = 0;
  // The handler counts and leaves More alone, so one question ends the list and calls must be 1.
  sst->OnWriteSi = [&](TCT_Rst&, bool&) { ++calls; };
  sst->Clear();
  EXPECT_EQ(sst->count, 0);
  // The root is still written as a start and an end tag, since the event is set.
  EXPECT_EQ(d.Save<TCT_Sst>(), std::string(XmlDecl) + "<sst>\r</sst>\r");
  EXPECT_EQ(calls, 1);
}
