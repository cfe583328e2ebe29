/*
 * Feeds XML texts to TXbReadXML and checks the events it fires, the names, hashes, texts and
 * attributes a handler can query, and the messages of its errors. Most checks compare a dump with
 * one line per event; TProbe instead runs assertions inside a callback, while the reader stands on
 * the tag. DumpChunked hands over the same bytes in pieces, and its dump must equal that of the
 * whole text. Where a flag selects it, the lenient variant is parsed in place of the strict one.
 * Streams made up on the fly reach the size limit on a single construct.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "UException.h"
#include "UUnicode.h"
#include "XLSReadXML.h"
#include "XmlTestUtil.h"

namespace {

// Parses only for the outcome: the dump is thrown away, and the result is the message of the
// exception, or "(no error)" when none was thrown.
std::string ParseError(std::string_view xml, bool general = false) {
  return ErrorOf([&] { DumpOf(xml, general); });
}

// Runs a handler inside BeginTag for the first tag of the given name.
class TProbe : public TXbReadXML {
public:
  // Compared with the qualified name, so a prefix has to be included.
  std::string Name;
  std::function<void(TXbReadXML&)> OnBegin;
  std::function<void(TXbReadXML&)> OnEnd;
  void BeginTag() override {
    // Fires for each start tag with that name, so a sample meant for one check should hold the
    // name once. An empty handler is skipped.
    if (OnBegin && GetQualifiedName() == Name) OnBegin(*this);
  }
  void EndTag() override {
    if (OnEnd && GetQualifiedName() == Name) OnEnd(*this);
  }
  void Run(std::string_view xml) {
    TXbBufferStream s(xml);
    Parse(s);
  }
};

} // namespace

TEST(XmlReader, ReportsTagsAttributesAndText) {
  const std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r"
                          "<sst count=\"2\" uniqueCount='1'>\r<si>\r<t>a&lt;b</t>\r</si>\r<t/>\r</sst>\r";
  // The letters stand for instruction, start, attribute, text and end, and a line end inside a
  // text is shown escaped. Only text right after a start tag is reported: the CR behind si gives a
  // line, the CR behind the end of t does not.
  EXPECT_EQ(DumpOf(xml), "P\txml\n"
                         "S\tsst\nA\tcount\t2\nA\tuniqueCount\t1\nT\t\\n\n"
                         "S\tsi\nT\t\\n\n"
                         "S\tt\nT\ta<b\nE\tt\n"
                         "E\tsi\n"
                         "S\tt\nE\tt\n"
                         "E\tsst\n");
}

// A raw CR LF or a lone CR is one LF in a text, and a raw line end or tab is
// one blank in an attribute value, before references are resolved: a CR or
// LF written as a reference stays.
TEST(XmlReader, ReadsRawLineEndsAsXmlDoes) {
  // In the value, CR LF, CR, LF and tab each give one blank. In the text, CR LF and CR each give
  // one LF, so the LF and CR LF after z come out as two.
  EXPECT_EQ(DumpOf("<a v=\"1\r\n2\r3\n4\t5\">x\r\ny\rz\n\r\n</a>"),
            "S\ta\nA\tv\t1 2 3 4 5\nT\tx\\ny\\nz\\n\\n\nE\ta\n");
  // The CR from the first reference does not pair up with the raw CR LF behind it: that text reads
  // CR, LF, CR, LF and, from the last raw CR, another LF.
  EXPECT_EQ(DumpOf("<a v=\"&#13;&#10;\">&#13;\r\n&#xD;&#10;\r</a>"), "S\ta\nA\tv\t\\r\\n\nT\t\\r\\n\\r\\n\\n\nE\ta\n");
  EXPECT_EQ(DumpOf("<a>caf\xC3\xA9\r\n&amp;\r</a>"), "S\ta\nT\tcaf\xC3\xA9\\n&\\n\nE\ta\n");
}

TEST(XmlReader, EmptyElementHasNoText) {
  // What the writer produces for an empty string must read back empty.
  struct Case {
    const char* xml;
    bool hasText;
    const char* text;
  } cases[] = {
      {"<r><t/>\r</r>", false, ""},
      {"<r><t/><x/></r>", false, ""},
      {"<r><t />\r\n  </r>", false, ""},
      {"<r><t x=\"1\"/>tail</r>", false, ""},
      {"<r><t></t></r>", false, ""},
      {"<r><t>\r</t></r>", true, "\n"},
      {"<r><t>  both ends  </t></r>", true, "  both ends  "},
  };
  for (const Case& c : cases) {
    TProbe p;
    p.Name = "t";
    bool seen = false;
    // The text has been gathered by the time BeginTag runs, so the handler can ask for it there.
    // In the fourth case tail follows an element that is already closed and so is not its text.
    p.OnBegin = [&](TXbReadXML& r) {
      seen = true;
      EXPECT_EQ(r.HasText(), c.hasText) << c.xml;
      EXPECT_EQ(r.GetText(), c.text) << c.xml;
    };
    p.Run(c.xml);
    // Without this, a case whose handler did not run would pass with nothing checked.
    EXPECT_TRUE(seen) << c.xml;
  }
}

TEST(XmlReader, DecodesEntitiesByExactName) {
  // References that give no character stay as written: zero, the surrogate D800, and 1114112,
  // which is one past the last code point 10FFFF. Bytes that are not UTF-8 become the replacement
  // character, EF BF BD.
  struct Case {
    const char* raw;
    const char* decoded;
  } cases[] = {
      {"&lt;&gt;&amp;&apos;&quot;", "<>&'\""},
      {"&amp;lt;", "&lt;"},           // one pass only
      {"A&#65;B", "AAB"},             // decimal reference
      {"&#x41;&#X41;", "A&#X41;"},    // hexadecimal takes a lower-case x
      {"&#xe9;&#233;", "\xC3\xA9\xC3\xA9"},
      {"&#x1F600;", "\xF0\x9F\x98\x80"},
      {"&tl;&mpa;&gt1;", "&tl;&mpa;&gt1;"}, // letter sums of lt and amp are no match
      {"&LT;&Amp;", "&LT;&Amp;"},
      {"&nbsp;x", "&nbsp;x"},
      {"a & b", "a & b"},
      {"a &amp b", "a &amp b"},
      {"&#0;&#xD800;&#1114112;&#;&#x;", "&#0;&#xD800;&#1114112;&#;&#x;"},
      {"end&", "end&"},
      {"\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9"},
      {"bad\xFFutf8\xC3", "bad\xEF\xBF\xBDutf8\xEF\xBF\xBD"},
  };
  for (const Case& c : cases) {
    TProbe p;
    p.Name = "v";
    std::string text, value;
    // The results are copied out and compared after the parse, so they must not depend on the
    // reader's state.
    p.OnBegin = [&](TXbReadXML& r) {
      text = r.GetText();
      value = r.Attributes().GetValues(0);
    };
    // Each sample serves as attribute value and as text, which must decode alike. It therefore may
    // contain neither a double quote nor an opening bracket.
    p.Run(std::string("<v a=\"") + c.raw + "\">" + c.raw + "</v>");
    EXPECT_EQ(text, c.decoded) << c.raw;
    EXPECT_EQ(value, c.decoded) << c.raw;
  }
}

TEST(XmlReader, NamesPrefixesAndHashes) {
  TEventRecorder r;
  struct Seen {
    std::string qname, local, prefix;
    bool hasPrefix;
    uint32_t hash, hashB;
  };
  std::vector<Seen> seen;
  class Rec : public TXbReadXML {
  public:
    // Has to be set before Parse, since BeginTag writes through it unchecked.
    std::vector<Seen>* out;
    void BeginTag() override {
      out->push_back({std::string(GetQualifiedName()), std::string(GetLocalName()), std::string(GetPrefix()),
                      HasPrefix(), ElementHash(), ElementHashB()});
    }
  } rec;
  rec.out = &seen;
  TXbBufferStream s("<x:c r=\"A1\"><v>1</v><a:b:c/></x:c>");
  rec.Parse(s);
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].qname, "x:c");
  EXPECT_EQ(seen[0].local, "c");
  EXPECT_EQ(seen[0].prefix, "x");
  EXPECT_TRUE(seen[0].hasPrefix);
  // ElementHash is the sum of the bytes of the qualified name, prefix and colon included: 120 + 58
  // + 99 = 277.
  EXPECT_EQ(seen[0].hash, 120u + 58u + 99u);
  EXPECT_EQ(seen[0].hashB, XbRSHash("x:c"));
  // A one-character tag after a prefixed one has no prefix left over.
  EXPECT_EQ(seen[1].qname, "v");
  EXPECT_EQ(seen[1].prefix, "");
  EXPECT_FALSE(seen[1].hasPrefix);
  EXPECT_EQ(seen[1].hash, 118u);
  EXPECT_EQ(seen[1].hashB, XbRSHash("v"));
  // The last colon splits.
  EXPECT_EQ(seen[2].prefix, "a:b");
  EXPECT_EQ(seen[2].local, "c");
}

TEST(XmlReader, RSHashFollowsItsDefinition) {
  EXPECT_EQ(XbRSHash(""), 0u);
  EXPECT_EQ(XbRSHash("a"), 97u);
  // The multiplier moves on after each byte: 97, then 97 * (63689 * 378551) + 98.
  EXPECT_EQ(XbRSHash("ab"), static_cast<uint32_t>(97u * (63689u * 378551u) + 98u));
  // Computes the hash a second time, independently of the function. Both products are meant to
  // wrap at 32 bits, so the variables must stay unsigned and of that width.
  uint32_t h = 0, a = 63689;
  for (unsigned char c : std::string("worksheet")) {
    h = h * a + c;
    a *= 378551u;
  }
  EXPECT_EQ(XbRSHash("worksheet"), h);
  // The byte sum ignores the order of letters: ab and ba both give 195, but their XbRSHash values
  // differ.
  EXPECT_EQ(XbByteSum("worksheet"), 988u);
  EXPECT_EQ(XbByteSum("styleSheet"), 1066u);
}

TEST(XmlReader, AttributeListQueries) {
  TProbe p;
  p.Name = "c";
  p.OnBegin = [](TXbReadXML& r) {
    TXbXMLAttributeList& a = r.Attributes();
    ASSERT_EQ(a.Count(), 3);
    EXPECT_EQ(a.GetAttributes(0), "r");
    EXPECT_EQ(a.GetAttributes(1), "r:id");
    EXPECT_EQ(a.GetValues(1), "a&b");
    EXPECT_EQ(a.GetAttributes(2), "xml:space");
    // 114 + 58 + 105 + 100 = 377, over the full name with its prefix.
    EXPECT_EQ(a.GetHashA(1), static_cast<uint32_t>('r' + ':' + 'i' + 'd'));
    EXPECT_EQ(a.GetHashB(1), XbRSHash("r:id"));
    // The pair is put together from the decoded value, and the ampersand is not escaped again.
    EXPECT_EQ(a.GetNameValue(1), "r:id=\"a&b\"");
    // The preset value shows whether the call wrote to it: a hit replaces it, a miss leaves it
    // alone. The name must match in full, so id does not find r:id.
    std::string_view raw = "unchanged";
    EXPECT_TRUE(r.FindAttributeValue("r:id", raw));
    EXPECT_EQ(raw, "a&amp;b"); // raw, not decoded
    raw = "unchanged";
    EXPECT_FALSE(r.FindAttributeValue("id", raw));
    EXPECT_EQ(raw, "unchanged");
    EXPECT_TRUE(r.LocalNameIs("c"));
    EXPECT_FALSE(r.LocalNameIs("cc"));
    EXPECT_TRUE(r.LocalStartsWithC());
    EXPECT_FALSE(r.LocalStartsWithV());
    // With three attributes the valid indexes are 0 to 2; one past the end and a negative index
    // both throw.
    EXPECT_THROW(a.GetValues(3), Exception);
    EXPECT_THROW(a.GetAttributes(-1), Exception);
  };
  p.Run("<c r=\"A1\" r:id=\"a&amp;b\" xml:space=\"preserve\"/>");

  TXbXMLAttributeList list;
  list.Add("a", "1");
  list.Add("b", "<2>");
  TXbXMLAttributeList other;
  other.Add("z", "0");
  other.AddAttributes(list);
  ASSERT_EQ(other.Count(), 3);
  EXPECT_EQ(other.GetNameValue(2), "b=\"<2>\"");
  // Appending a list to itself has to stop at the count it had at the start. The three entries z,
  // a, b become z, a, b, z, a, b, which puts b at index 5.
  other.AddAttributes(other);
  EXPECT_EQ(other.Count(), 6);
  EXPECT_EQ(other.GetAttributes(5), "b");
  other.Clear();
  EXPECT_EQ(other.Count(), 0);
  // Grows a cleared list far past its earlier size, then reads the last entry to show that index
  // and content still agree.
  for (int i = 0; i < 600; ++i) other.Add("n" + std::to_string(i), "v");
  EXPECT_EQ(other.GetAttributes(599), "n599");
}

TEST(XmlReader, AttributeSyntax) {
  struct Case {
    const char* xml;
    const char* dump;
  } cases[] = {
      {"<a x=\"a>b/c\" y='it\"s'/>", "S\ta\nA\tx\ta>b/c\nA\ty\tit\"s\nE\ta\n"},
      {"<a x=1 y=\"2\">", "S\ta\nA\ty\t2\n"},                 // unquoted values are not attributes
      // Blanks, tabs and line breaks around = as XML allows them.
      {"<c r=\"A1\" t = \"s\">", "S\tc\nA\tr\tA1\nA\tt\ts\n"},
      {"<a x =\"1\" y= '2' z\t=\r\n\"3\"/>", "S\ta\nA\tx\t1\nA\ty\t2\nA\tz\t3\nE\ta\n"},
      {"<a x=\"1\"y=\"2\">", "S\ta\nA\tx\t1\nA\ty\t2\n"},
      // A name without a value, or a value without a name, records nothing.
      {"<a x y = \"1\">", "S\ta\nA\ty\t1\n"},
      {"<a = \"1\" x=1 = \"2\">", "S\ta\n"},
      {"<a\tx=\"1\"\r\ny=\"2\"\n/>", "S\ta\nA\tx\t1\nA\ty\t2\nE\ta\n"},
      {"<a x=\"\"/>", "S\ta\nA\tx\t\nE\ta\n"},
      {"<a/>", "S\ta\nE\ta\n"},
      {"</ a >", "E\ta\n"},
  };
  // Several samples never close a, and the strict reader ends without an error there; the dump
  // merely lacks the end line. Brackets and slashes inside quotes do not end a tag.
  for (const Case& c : cases) EXPECT_EQ(DumpOf(c.xml), c.dump) << c.xml;

  std::string many = "<a";
  for (int i = 0; i < 1000; ++i) many += " n" + std::to_string(i) + "=\"" + std::to_string(i) + "\"";
  many += "/>";
  TProbe p;
  p.Name = "a";
  int count = 0;
  std::string last;
  p.OnBegin = [&](TXbReadXML& r) {
    count = r.Attributes().Count();
    // Values run from 0 to 999, so the last one being 999 shows that none was lost or shifted on
    // the way.
    last = r.Attributes().GetValues(count - 1);
  };
  p.Run(many);
  EXPECT_EQ(count, 1000);
  EXPECT_EQ(last, "999");
}

TEST(XmlReader, LenientVariant) {
  // This variant also accepts the unquoted 2 and drops the line breaks in front of a text. The one
  // behind it stays, as an LF.
  EXPECT_EQ(DumpOf("<a x = \"1\" y=2\r\n z =\n'3'>\r\n\r\ntext\r\n</a>", true),
            "S\ta\nA\tx\t1\nA\ty\t2\nA\tz\t3\nT\ttext\\n\nE\ta\n");
  // A text of nothing but line breaks is no text there.
  EXPECT_EQ(DumpOf("<a>\r\n\r\n</a>", true), "S\ta\nE\ta\n");
  // The strict variant keeps a text made of a line break alone, so the two must not be exchanged
  // where blank text matters.
  EXPECT_EQ(DumpOf("<a>\r\n</a>"), "S\ta\nT\t\\n\nE\ta\n");
  EXPECT_EQ(DumpOf("<a b c=\"1\"/>", true), "S\ta\nA\tc\t1\nE\ta\n");
}

TEST(XmlReader, CommentsDeclarationsAndInstructions) {
  // Hyphens inside a comment belong to it until two of them meet the closing bracket, so the one
  // after x is kept. As the comment comes right after the start tag, the word text behind it is
  // not reported.
  EXPECT_EQ(DumpOf("<!-- before --><a><!--in-side - x--->text<b/></a>"),
            "C\t before \nS\ta\nC\tin-side - x-\nS\tb\nE\tb\nE\ta\n");
  // A comment right after a start tag leaves it without text.
  EXPECT_EQ(DumpOf("<a><!--c-->t</a>"), "S\ta\nC\tc\nE\ta\n");
  // Document types and character data sections are skipped whole.
  EXPECT_EQ(DumpOf("<!DOCTYPE a [<!ENTITY x \"y>\">]><a><![CDATA[<b>]]]]></a>"), "S\ta\nE\ta\n");
  // Only the target of an instruction appears in the dump, not its data.
  EXPECT_EQ(DumpOf("<?pi some data ?><a/>"), "P\tpi\nS\ta\nE\ta\n");
  EXPECT_EQ(DumpOf("<?xml version='1.0'?><a/>"), "P\txml\nS\ta\nE\ta\n");
}

TEST(XmlReader, EncodingOfTheDeclaration) {
  struct Case {
    const char* xml;
    const char* error;
  } cases[] = {
      {"<?xml version=\"1.0\" encoding=\"UTF-8\"?><a/>", "(no error)"},
      {"<?xml version=\"1.0\" encoding=\"utf-8\"?><a/>", "(no error)"},
      {"<?xml version=\"1.0\"?><a/>", "(no error)"},
      {"<?xml version=\"1.0\" encoding=\"\"?><a/>", "(no error)"},
      {"<?other encoding=\"latin1\"?><a/>", "(no error)"},
      {"<?xml version = \"1.0\" encoding = 'UTF-8' ?><a/>", "(no error)"},
      {"<?xml version = \"1.0\" encoding = \"windows-1252\"?><a/>",
       "Unsupported encoding of xml: \"windows-1252\". Must be utf-8 or utf-16"},
      {"<?xml version=\"1.0\" encoding=\"windows-1252\"?><a/>",
       "Unsupported encoding of xml: \"windows-1252\". Must be utf-8 or utf-16"},
      // Declared UTF-16, but its bytes are not.
      {"<?xml version=\"1.0\" encoding='UTF-16'?><a/>",
       "Unsupported encoding of xml: \"UTF-16\". Must be utf-8 or utf-16"},
  };
  // Only an instruction named xml has its encoding checked. The name may be in either case, and a
  // missing or empty one is accepted; a refused name is quoted in the message as it was written.
  for (const Case& c : cases) EXPECT_EQ(ParseError(c.xml), c.error) << c.xml;
}

namespace {
std::string Utf16Bytes(std::string_view utf8, bool bigEndian, bool bom) {
  std::string bytes = UUnicode::Utf8ToUtf16LEBytes(utf8);
  // The mark goes in before the swap, so the loop turns it around with the rest: FF FE 3C 00
  // becomes FE FF 00 3C. Added afterwards, it would announce the wrong byte order.
  if (bom) bytes.insert(0, "\xFF\xFE");
  if (bigEndian)
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) std::swap(bytes[i], bytes[i + 1]);
  return bytes;
}
} // namespace

// A document in UTF-16 of either byte order, with or without its mark, reads
// as the same document in UTF-8, also when the stream hands over one byte at
// a time; one in an encoding the reader cannot read is refused, never read
// as empty.
TEST(XmlReader, Utf16DocumentsReadAsTheirText) {
  // The last letter of the name is written as a hex escape, because a plain e would be read as a
  // further digit of the escape before it.
  const std::string utf8 = "<?xml version=\"1.0\" encoding=\"UTF-16\" standalone=\"yes\"?>\r\n"
                           "<sst n=\"Gr\xC3\xBC\xC3\x9F\x65\"><si><t>\xE6\x97\xA5\xE6\x9C\xAC &amp; \xF0\x9F\x98\x80</t></si>"
                           "<si><t/></si></sst>";
  // The reference document shares everything from sst on and differs in its declaration only,
  // since UTF-8 bytes that declare UTF-16 are refused.
  const std::string expected = DumpOf("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n" +
                                      utf8.substr(utf8.find("<sst")));
  // Checks the reference itself; if it had lost these characters, the comparisons below could
  // agree on a wrong text. The last character takes two units in UTF-16.
  ASSERT_NE(expected.find("T\t\xE6\x97\xA5\xE6\x9C\xAC & \xF0\x9F\x98\x80\n"), std::string::npos) << expected;
  const struct {
    const char* Name;
    bool BigEndian, Bom;
  } forms[] = {{"little endian with mark", false, true},
               {"big endian with mark", true, true},
               {"little endian", false, false},
               {"big endian", true, false}};
  for (const auto& f : forms) {
    SCOPED_TRACE(f.Name);
    const std::string bytes = Utf16Bytes(utf8, f.BigEndian, f.Bom);
    EXPECT_EQ(DumpOf(bytes), expected);
    // Single-byte reads split each two-byte unit, and the mark as well, across two calls.
    EXPECT_EQ(DumpChunked(bytes, 1, 1), expected);
    EXPECT_EQ(DumpOf(bytes, true), expected);
  }
  // A UTF-8 document behind its byte-order mark, read a byte at a time.
  EXPECT_EQ(DumpChunked("\xEF\xBB\xBF<a>x</a>", 1, 1), "S\ta\nT\tx\nE\ta\n");

  // The lengths are given because the bytes contain zeros, which would end a plain literal: a mark
  // of 4 bytes plus 4 characters of 4 bytes makes 20. The UTF-32 mark starts with the same FF FE
  // as the UTF-16 one, so two bytes are not enough to tell them apart.
  const struct {
    const char* Name;
    std::string Bytes;
    std::string Error;
  } refused[] = {
      {"UTF-32 with its mark", std::string("\xFF\xFE\0\0<\0\0\0a\0\0\0/\0\0\0>\0\0\0", 20),
       "Unsupported encoding of xml: UTF-32. Must be utf-8 or utf-16"},
      {"UTF-32 big endian", std::string("\0\0\0<\0\0\0a\0\0\0/\0\0\0>", 16),
       "Unsupported encoding of xml: UTF-32. Must be utf-8 or utf-16"},
      {"UTF-16 declaring another encoding", Utf16Bytes("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a/>", false, true),
       "Unsupported encoding of xml: \"ISO-8859-1\". Must be utf-8 or utf-16"},
  };
  for (const auto& r : refused) EXPECT_EQ(ParseError(r.Bytes), r.Error) << r.Name;
}

TEST(XmlReader, TruncatedAndMalformedDocuments) {
  // Compared letter for letter, so the spelling here must equal the one in the reader's message.
  const std::string eof = "Unexcpected end of file in XML";
  const std::string noTag = "Syntax error in XML: can not find \"<\"";
  struct Case {
    const char* xml;
    std::string error;
  } cases[] = {
      {"<a><b", eof},
      {"<a><b x=\"1", eof},
      {"<a><b x=\"1\"", eof},
      {"<a></b", eof},
      {"<a><!-- open", eof},
      {"<a><?pi", eof},
      {"<a><![CDATA[x", eof},
      {"<a><", eof},
      {"abc", noTag},
      {"<a/>junk", noTag},
      {"ab", "(no error)"}, // under three bytes: an empty document
      {"", "(no error)"},
      {"   \r\n", "(no error)"},
      {"<a/>\r\n\r\n", "(no error)"},
      {"\xEF\xBB\xBF<a/>", "(no error)"},
  };
  // An open tag, comment, instruction or section at the end of input is an error, while an element
  // without its end tag is not what fails here. Text outside the elements is refused unless it is
  // blank, and input below three bytes passes whatever it holds.
  for (const Case& c : cases) {
    EXPECT_EQ(ParseError(c.xml), c.error) << c.xml;
    // The same when the bytes arrive one at a time.
    EXPECT_EQ(ErrorOf([&] { DumpChunked(c.xml, 1, 1); }), c.error) << c.xml;
  }
}

TEST(XmlReader, EventsBeforeAnErrorStayFired) {
  TEventRecorder r;
  TXbBufferStream s("<a><b>x</b><c");
  EXPECT_THROW(r.Parse(s), Exception);
  // No line for c: a start tag is reported once it is complete, and this one was cut off.
  EXPECT_EQ(r.Dump, "S\ta\nS\tb\nT\tx\nE\tb\n");
  // The reader parses the next stream as if new.
  r.Dump.clear();
  TXbBufferStream s2("<d/>");
  // Uses the same reader on purpose: the half-read c and the still open a must leave no trace in
  // the next parse.
  r.Parse(s2);
  EXPECT_EQ(r.Dump, "S\td\nE\td\n");
}

TEST(XmlReader, HandlerExceptionsStopTheParse) {
  TProbe p;
  p.Name = "b";
  // Parse lets an exception from a handler through to the caller with its message unchanged.
  p.OnBegin = [](TXbReadXML&) { throw Exception("stop here"); };
  EXPECT_EQ(ErrorOf([&] { p.Run("<a><b/><c/></a>"); }), "stop here");
}

namespace {
// Gives each row attributes, a number, an entity, a numeric reference, a three-byte character, a
// comment and an empty element, so that a cut can fall inside any of these.
std::string ChunkingSample() {
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r";
  xml += "<worksheet xmlns=\"http://example.com/main\" xmlns:r=\"http://example.com/r\">\r<sheetData>\r";
  for (int row = 1; row <= 6; ++row) {
    xml += "<row r=\"" + std::to_string(row) + "\" spans=\"1:3\">\r";
    xml += "<c r=\"A" + std::to_string(row) + "\" t=\"s\"><v>" + std::to_string(row * 7) + "</v></c>\r";
    xml += "<c r=\"B" + std::to_string(row) + "\" t=\"inlineStr\"><is><t xml:space=\"preserve\"> a&amp;b &#233; "
           "\xE6\x97\xA5 </t></is></c>\r";
    xml += "<!-- note " + std::to_string(row) + " --><c r=\"C" + std::to_string(row) + "\"/>\r";
    xml += "</row>\r";
  }
  xml += "</sheetData>\r</worksheet>";
  return xml;
}
} // namespace

TEST(XmlReader, EveryChunkBoundaryParsesTheSame) {
  const std::string xml = ChunkingSample();
  const std::string whole = DumpOf(xml);
  // Makes sure the reference dump is right before the chunked dumps are measured against it.
  ASSERT_NE(whole.find("T\t a&b \xC3\xA9 \xE6\x97\xA5 \n"), std::string::npos);
  // Cuts the document in two at each position in turn; the second read is large enough for all the
  // rest.
  for (std::size_t first = 1; first <= xml.size(); ++first) {
    ASSERT_EQ(DumpChunked(xml, first, xml.size()), whole) << "first read " << first;
  }
  // Cuts fall at first, first + step and so on. As 64 starting points exceed the largest step, 61,
  // each position is a cut for each step at least once.
  for (std::size_t step : {1u, 2u, 3u, 5u, 16u, 61u}) {
    for (std::size_t first = 1; first <= 64; ++first) ASSERT_EQ(DumpChunked(xml, first, step), whole) << first << "/" << step;
  }
}

TEST(XmlReader, LongTextsAndValuesAcrossBuffers) {
  // Far beyond one read buffer; entities and multi-byte characters straddle every boundary somewhere.
  std::string piece = "x&amp;y\xC3\xA9&#x41;";
  std::string raw, decoded;
  // A piece has 15 raw bytes and 6 decoded ones, so the loop ends at 20000 pieces, 300000 bytes
  // raw and 120000 decoded. As 15 is odd, buffers sized by a power of two end at changing places
  // within the piece.
  while (raw.size() < 300000) {
    raw += piece;
    // The literal is split before the A, which would otherwise count as another hex digit of the
    // escape.
    decoded += "x&y\xC3\xA9" "A";
  }
  const std::string xml = "<r><t v=\"" + raw + "\">" + raw + "</t><u>" + std::string(70000, 'z') + "</u></r>";
  const std::string expected = "S\tr\nS\tt\nA\tv\t" + decoded + "\nT\t" + decoded + "\nE\tt\nS\tu\nT\t" +
                               std::string(70000, 'z') + "\nE\tu\nE\tr\n";
  EXPECT_EQ(DumpOf(xml), expected);
  for (std::size_t step : {1u, 7u, 4096u, 65535u, 65536u, 100000u}) EXPECT_EQ(DumpChunked(xml, step, step), expected) << step;
}

TEST(XmlReader, LastEndTagAtTheVeryEnd) {
  std::string xml = "<r>" + std::string(40000, 'a') + "<b/></r>";
  const std::string whole = DumpOf(xml);
  // The last read shrinks from five bytes, which begin with the closing bracket of b, to the final
  // bracket alone. The large step delivers that rest in one go.
  for (std::size_t cut = xml.size() - 5; cut < xml.size(); ++cut) EXPECT_EQ(DumpChunked(xml, cut, 1 << 20), whole) << cut;
}

namespace {
// A document made up as it is read: head, then count filler bytes, then tail;
// it never exists whole in memory.
class TGeneratedStream : public TXbInputStream {
public:
  TGeneratedStream(std::string head, char filler, std::size_t count, std::string tail)
      : FHead(std::move(head)), FTail(std::move(tail)), FFiller(filler), FCount(count) {}
  std::size_t Read(void* buffer, std::size_t count) override {
    char* out = static_cast<char*>(buffer);
    std::size_t n = 0;
    // Fills the buffer across the borders between head, filler and tail, so a short count, or
    // zero, is returned only at the end of the document.
    while (n < count) {
      if (FPos < FHead.size()) {
        out[n++] = FHead[FPos++];
      } else if (FPos < FHead.size() + FCount) {
        // Limited by both the room left in the buffer and the filler still due, so the block write
        // stays within each.
        const std::size_t k = std::min(count - n, FHead.size() + FCount - FPos);
        std::memset(out + n, FFiller, k);
        n += k;
        FPos += k;
      } else if (FPos < FHead.size() + FCount + FTail.size()) {
        // Turns the overall position into one within the tail: with a head of 6 and 10 filler
        // bytes, position 16 is its first byte.
        out[n++] = FTail[FPos++ - FHead.size() - FCount];
      } else {
        break;
      }
    }
    return n;
  }

private:
  std::string FHead, FTail;
  char FFiller;
  // FPos counts over the three parts as if they were one text and only moves forward, so a stream
  // can be read once.
  std::size_t FCount, FPos = 0;
};
} // namespace

// Hostile input costs bounded memory: one text, attribute or tag past the
// bound is refused instead of being gathered whole.
TEST(XmlReader, OversizedTextsAttributesAndTagsAreRefused) {
  // One filler byte past the bound is enough, whatever the head adds.
  const std::size_t over = XbMaxConstructSize + 1;
  const std::string refused = "Syntax error in XML: a single text, attribute or tag is longer than 64 MiB";
  struct Case {
    const char* what;
    std::string head;
    char filler;
    std::string tail;
  } cases[] = {
      {"text", "<r><t>", 'x', "</t></r>"},
      {"attribute", "<r><t v=\"", 'x', "\"/></r>"},
      {"tag name", "<r><t", 'x', "/></r>"},
      {"blanks inside a tag", "<r><t ", ' ', "/></r>"},
  };
  for (const Case& c : cases) {
    // Stream and reader are new for each case, as the stream cannot be rewound. In the last case
    // even blanks count towards the size of a tag, though they add nothing to its content.
    TGeneratedStream stream(c.head, c.filler, over, c.tail);
    TXbReadXML reader;
    EXPECT_EQ(ErrorOf([&] { reader.Parse(stream); }), refused) << c.what;
  }
  // Many texts that are each well within the bound make a long document, not an error.
  std::string many = "<r>";
  // The 64 texts of 1 MiB add up to 64 MiB before the tags are counted, so a limit on the whole
  // document would fail here; the bound has to start afresh with each construct.
  for (int i = 0; i < 64; ++i) many += "<t>" + std::string(1 << 20, 'x') + "</t>";
  many += "</r>";
  TXbBufferStream stream(many);
  TXbReadXML reader;
  EXPECT_EQ(ErrorOf([&] { reader.Parse(stream); }), "(no error)");
}
