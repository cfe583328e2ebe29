/*
 * Compares the XML writer's output byte for byte, then checks it by reading it back and with
 * xmllint. Attributes are queued first and go out with the next tag, and the Text member holds
 * text that the next EmptyTag or EndTag writes. Output collects in a buffer that reaches the
 * stream on Flush, on closing the outermost element, on rebinding, when it grows large and at the
 * writer's end. Tests that expect a refusal compare the message from ErrorOf.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "TestSupport.h"
#include "UException.h"
#include "XLSWriteXML.h"
#include "XmlTestUtil.h"

namespace {

const std::string Decl = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r";

// A writer bound to a memory stream; Bytes() flushes and returns all output.
struct Out {
  // Must stay declared before the writer: members are destroyed in reverse order, and the writer
  // hands its remaining bytes to the stream when it ends.
  TXbMemoryStream stream;
  TXbWriteXML w;
  Out() { w.BeginWrite(stream); }
  std::string Bytes() {
    w.Flush();
    return stream.Data();
  }
  // Cuts off the declaration by length only, so it relies on BeginWrite having produced exactly
  // Decl.
  std::string Body() { return Bytes().substr(Decl.size()); }
};

class TFailingStream : public TXbOutputStream {
public:
  void Write(const void*, std::size_t) override { throw Exception("disk full"); }
};

} // namespace

TEST(XmlWriter, DeclarationIsFixed) {
  Out o;
  EXPECT_EQ(o.Bytes(), Decl);
  EXPECT_EQ(Decl.size(), 56u); // 55 characters and the carriage return
}

TEST(XmlWriter, SharedStringsExample) {
  Out o;
  o.w.AddAttribute("count", "2");
  o.w.AddAttribute("uniqueCount", "1");
  o.w.BeginTag("sst");
  o.w.BeginTag("si");
  o.w.TextElement("t", "a<b");
  o.w.EndTag();
  o.w.EndTag();
  EXPECT_EQ(o.Bytes(), Decl + "<sst count=\"2\" uniqueCount=\"1\" >\r<si>\r<t>a&lt;b</t>\r</si>\r</sst>\r");
}

// Each attribute is followed by a blank, hence the blank before ">" or "/>" in tags that have
// attributes. A start tag ends with a carriage return, but text follows its tag directly, so no
// character is added to the content of a text element.
TEST(XmlWriter, TagForms) {
  struct Case {
    const char* name;
    std::function<void(TXbWriteXML&)> write;
    std::string bytes;
  } cases[] = {
      {"empty tag", [](TXbWriteXML& w) { w.EmptyTag("c"); }, "<c/>\r"},
      {"empty tag with attribute",
       [](TXbWriteXML& w) {
         w.AddAttribute("r", "A1");
         w.EmptyTag("c");
       },
       "<c r=\"A1\" />\r"},
      {"start tag with attributes",
       [](TXbWriteXML& w) {
         w.AddAttribute("a", "1");
         w.AddAttribute("b", "2");
         w.BeginTag("x");
         w.EndTag();
       },
       "<x a=\"1\" b=\"2\" >\r</x>\r"},
      {"text element with attribute",
       [](TXbWriteXML& w) {
         w.AddAttribute("xml:space", "preserve");
         w.TextElement("t", " a ");
       },
       "<t xml:space=\"preserve\" > a </t>\r"},
      {"empty text element", [](TXbWriteXML& w) { w.TextElement("t", ""); }, "<t></t>\r"},
      {"five specials in text and attribute",
       [](TXbWriteXML& w) {
         w.AddAttribute("v", "&<>\"'");
         w.TextElement("t", "&<>\"'");
       },
       "<t v=\"&amp;&lt;&gt;&quot;&apos;\" >&amp;&lt;&gt;&quot;&apos;</t>\r"},
      {"line feed and tab kept in a text, a carriage return as a reference (a reader would make it a line feed)",
       [](TXbWriteXML& w) { w.TextElement("t", "a\nb\tc\rd"); }, "<t>a\nb\tc&#13;d</t>\r"},
      {"line feed, tab and carriage return of an attribute as references (a reader would make them blanks)",
       [](TXbWriteXML& w) {
         w.AddAttribute("v", "a\nb\tc\rd");
         w.EmptyTag("c");
       },
       "<c v=\"a&#10;b&#9;c&#13;d\" />\r"},
      {"non-ASCII as UTF-8", [](TXbWriteXML& w) { w.TextElement("t", "\xC3\xA9"); }, "<t>\xC3\xA9</t>\r"},
      {"malformed UTF-8 becomes U+FFFD",
       [](TXbWriteXML& w) { w.TextElement("t", "a\xFF" "b\xC3"); }, "<t>a\xEF\xBF\xBD" "b\xEF\xBF\xBD</t>\r"},
      {"pending text on end tag",
       [](TXbWriteXML& w) {
         w.BeginTag("a");
         w.Text = "x&y";
         w.EndTag();
       },
       "<a>\rx&amp;y</a>\r"},
      {"pending text turns an empty tag into a text element",
       [](TXbWriteXML& w) {
         w.BeginTag("r");
         w.Text = "x";
         w.EmptyTag("t");
         // The first EmptyTag used up the pending text, so this one comes out empty.
         w.EmptyTag("t");
         w.EndTag();
       },
       "<r>\r<t>x</t>\r<t/>\r</r>\r"},
      {"bare empty tag leaves queue and pending text",
       [](TXbWriteXML& w) {
         w.AddAttribute("x", "1");
         w.Text = "p";
         w.BareEmptyTag("t");
         w.EmptyTag("u");
       },
       "<t/>\r<u x=\"1\" >p</u>\r"},
      {"raw attributes go out unescaped",
       [](TXbWriteXML& w) {
         // Raw text must arrive escaped and end with its own white space, because the next
         // attribute is joined to it directly.
         w.AddRawAttributes("xmlns=\"http://a/?x&amp;y\" \r\n");
         w.AddAttribute("b", "<");
         w.EmptyTag("r");
       },
       "<r xmlns=\"http://a/?x&amp;y\" \r\nb=\"&lt;\" />\r"},
  };
  for (Case& c : cases) {
    Out o;
    c.write(o.w);
    EXPECT_EQ(o.Body(), c.bytes) << c.name;
    EXPECT_TRUE(o.w.Text.empty() || std::string(c.name).find("bare") != std::string::npos) << c.name;
  }
}

// The end tag takes its name from a stack of open elements, so the error is the stack's own. It is
// raised although no stream is bound.
TEST(XmlWriter, EndTagWithoutOpenElement) {
  TXbWriteXML w;
  EXPECT_EQ(ErrorOf([&] { w.EndTag(); }), "Empty stack");
  TXbStrStack s;
  s.Push("a");
  EXPECT_EQ(s.Pop(), "a");
  EXPECT_EQ(ErrorOf([&] { s.Pop(); }), "Empty stack");
}

TEST(XmlWriter, LongTextsAndValuesHaveNoLimit) {
  // The lengths lie around the limits of 16-bit counters, 32767 and 65535, and go well beyond. The
  // ampersand in the middle makes the escaped text four characters longer than the input.
  for (std::size_t len : {32766u, 32767u, 32768u, 65535u, 1000000u}) {
    std::string text(len, 'a');
    text[len / 2] = '&';
    Out o;
    o.w.AddAttribute("v", text);
    o.w.TextElement("t", text);
    std::string escaped = text;
    escaped.replace(len / 2, 1, "&amp;");
    EXPECT_EQ(o.Body(), "<t v=\"" + escaped + "\" >" + escaped + "</t>\r") << len;
  }
  // Many queued attributes together.
  Out o;
  // 2000 attributes with values of 100 characters make a single tag of more than 200,000 bytes.
  std::string expected = "<r ";
  for (int i = 0; i < 2000; ++i) {
    o.w.AddAttribute("a" + std::to_string(i), std::string(100, 'v'));
    expected += "a" + std::to_string(i) + "=\"" + std::string(100, 'v') + "\" ";
  }
  o.w.EmptyTag("r");
  EXPECT_EQ(o.Body(), expected + "/>\r");
}

TEST(XmlWriter, RefusesWhatXmlCannotCarry) {
  struct Case {
    // A std::string with explicit length, because one case ends in a zero byte that a plain C
    // string would lose.
    std::string text;
    std::string error;
  } cases[] = {
      {"a\x01z", "Character U+0001 is not allowed in XML"},
      {std::string("nul\0", 4), "Character U+0000 is not allowed in XML"},
      {"\x1F", "Character U+001F is not allowed in XML"},
      {"\xEF\xBF\xBE", "Character U+FFFE is not allowed in XML"},
      {"\xEF\xBF\xBF", "Character U+FFFF is not allowed in XML"},
  };
  for (const Case& c : cases) {
    Out o;
    o.w.BeginTag("r");
    o.w.AddAttribute("keep", "1");
    // The check comes before any change: the bad attribute is not queued, and the failed calls
    // below neither use up "keep" nor write part of a tag.
    EXPECT_EQ(ErrorOf([&] { o.w.AddAttribute("v", c.text); }), c.error);
    EXPECT_EQ(ErrorOf([&] { o.w.TextElement("t", c.text); }), c.error);
    o.w.Text = c.text;
    EXPECT_EQ(ErrorOf([&] { o.w.EmptyTag("t"); }), c.error);
    // The failed end tag must leave "r" on the stack, since the EndTag after "ok" still has to
    // close it.
    EXPECT_EQ(ErrorOf([&] { o.w.EndTag(); }), c.error);
    // A refused text stays pending, so without this the next tag would fail as well.
    o.w.Text.clear();
    // Nothing half-written: the queued attribute is intact and the output well-formed.
    o.w.EmptyTag("ok");
    o.w.EndTag();
    EXPECT_EQ(o.Body(), "<r>\r<ok keep=\"1\" />\r</r>\r");
  }
  struct NameCase {
    const char* name;
  } names[] = {{""}, {"a b"}, {"a<b"}, {"a>"}, {"a\"b"}, {"a=b"}, {"a/"}, {"a&b"}};
  for (const NameCase& n : names) {
    Out o;
    // Only the fact of an error is checked for names, not its wording.
    EXPECT_NE(ErrorOf([&] { o.w.BeginTag(n.name); }), "(no error)") << n.name;
    EXPECT_NE(ErrorOf([&] { o.w.EmptyTag(n.name); }), "(no error)") << n.name;
    EXPECT_NE(ErrorOf([&] { o.w.AddAttribute(n.name, "v"); }), "(no error)") << n.name;
    EXPECT_EQ(o.Body(), "") << n.name;
  }
  Out o;
  // Raw attributes are not escaped, but their characters are still checked.
  EXPECT_EQ(ErrorOf([&] { o.w.AddRawAttributes("x=\"\x02\""); }), "Character U+0002 is not allowed in XML");
}

TEST(XmlWriter, OutputReachesTheStreamWhenTheDocumentCloses) {
  TXbMemoryStream first;
  {
    TXbWriteXML w;
    w.BeginWrite(first);
    w.BeginTag("a");
    w.EmptyTag("b");
    EXPECT_TRUE(first.Data().empty()); // still buffered
    w.EndTag();
    EXPECT_EQ(first.Data(), Decl + "<a>\r<b/>\r</a>\r");

    // Rebinding hands the rest to the old stream first.
    w.BeginTag("c");
    TXbMemoryStream second;
    w.BeginWrite(second);
    EXPECT_EQ(first.Data(), Decl + "<a>\r<b/>\r</a>\r<c>\r");
    w.EndTag();
    // The stack of open elements survives the rebinding: "c" was opened on the first stream and is
    // closed on the second.
    EXPECT_EQ(second.Data(), Decl + "</c>\r");
    // second is destroyed before w at the end of the block, so the writer has to be bound to first
    // again before it hands over its last bytes.
    w.BeginWrite(first);
    w.EmptyTag("left");
  }
  // The writer's end hands over what it still held.
  EXPECT_EQ(first.Data().substr(first.Data().size() - 8), "<left/>\r");

  // A large part goes out in blocks long before it ends.
  TXbMemoryStream big;
  TXbWriteXML w;
  w.BeginWrite(big);
  w.BeginTag("rows");
  for (int i = 0; i < 20000; ++i) w.TextElement("v", "1234567890");
  // By now 20000 elements of 18 bytes, 360,000 in all, have been written and "rows" is still open;
  // the bulk must already have left the buffer.
  EXPECT_GT(big.Data().size(), 100000u);
  w.EndTag();
  // 7 and 8 are the lengths of the start and end tag of "rows", each with its carriage return.
  EXPECT_EQ(big.Data().size(), Decl.size() + 7 + 20000 * 18 + 8);
}

TEST(XmlWriter, StreamErrorsReachTheCaller) {
  TFailingStream s;
  TXbWriteXML w;
  w.BeginWrite(s);
  // BeginTag only fills the buffer, so the failure appears at the EndTag that closes the document.
  w.BeginTag("a");
  EXPECT_EQ(ErrorOf([&] { w.EndTag(); }), "disk full");
}

TEST(XmlWriter, ReadsBackThroughTheReader) {
  // Line ends and tabs read back as written, in texts and attribute values.
  const std::string values[] = {"",          " ",         "plain",         "&<>\"'",
                                "line\nfeed", "tab\there",  "cr\rlf\r\n\r\n", "\xC3\xA9\xE6\x97\xA5\xF0\x9F\x98\x80",
                                std::string(100000, 'q')};
  for (const std::string& v : values) {
    Out o;
    o.w.BeginTag("sst");
    o.w.AddAttribute("v", v);
    o.w.TextElement("t", v);
    o.w.Text = v;
    o.w.EmptyTag("u"); // empty text: <u/>
    o.w.EndTag();
    const std::string expectedText = v.empty() ? "" : "T\t" + EscapeField(v) + "\n";
    // The carriage return after the sst tag reaches the reader as a line feed, which explains the
    // first T line. Carriage returns inside the values survive because they were written as
    // references.
    EXPECT_EQ(DumpOf(o.Bytes()), "P\txml\nS\tsst\nT\t\\n\nS\tt\nA\tv\t" + EscapeField(v) + "\n" + expectedText +
                                     "E\tt\nS\tu\n" + expectedText + "E\tu\nE\tsst\n");
  }
}

TEST(XmlWriter, OutputIsWellFormedForAnIndependentParser) {
  if (std::system("command -v xmllint >/dev/null 2>&1") != 0) SKIP_OR_FAIL("xmllint is not installed");
  Out o;
  // Declares the prefix r, which the attribute r:id on the same element uses.
  o.w.AddRawAttributes("xmlns=\"http://schemas.example/main\" xmlns:r=\"http://schemas.example/r\" ");
  o.w.BeginTag("worksheet");
  o.w.AddAttribute("r:id", "rId1&\"'<>");
  o.w.BeginTag("sheetData");
  for (const char* t : {"", "a\nb", "\xC3\xA9", "<&>", "\t\r"}) {
    o.w.AddAttribute("t", "inlineStr");
    o.w.BeginTag("c");
    o.w.TextElement("t", t);
    o.w.Text = t;
    o.w.EmptyTag("v");
    o.w.EndTag();
  }
  o.w.EndTag();
  o.w.EndTag();
  const std::string file = MakeTestDir("xmllint") + "/part.xml";
  // The temporary stream is closed at the end of this statement, so the file is complete before
  // xmllint opens it.
  std::ofstream(file, std::ios::binary) << o.Bytes();
  EXPECT_EQ(std::system(("xmllint --noout " + file).c_str()), 0);
}
