/*
 * Loads small XML texts into a TXbSimpleDOM, inspects or edits the nodes, and compares what Save
 * writes back byte for byte. The document element is a child of the tree's own root node, so the
 * tests start at Root().GetItems(0). Raw node pointers are borrowed from the tree, while Clone and
 * Extract hand over a unique_ptr. The later tests cover input that breaks off, a very deep tree
 * and the prefixes a subtree leaves undeclared.
 */
#include <gtest/gtest.h>

#include "TestSupport.h"

#include <string>

#include "UException.h"
#include "XLSSimpleDOM.h"

namespace {

// Saved text ends its lines in a lone CR, so this declaration does too. It is also the entire
// output of an empty tree.
const std::string DomDecl = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r";

std::string Save(TXbSimpleDOM& dom) {
  TXbMemoryStream s;
  dom.SaveToStream(s);
  return s.Data();
}

} // namespace

TEST(XmlDom, CorePropertiesRoundTrip) {
  const std::string part =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
      "<cp:coreProperties xmlns:cp=\"http://schemas.example/cp\" xmlns:dc=\"http://purl.example/dc\">"
      "<dc:creator>  Ann &amp; Bob\r\n</dc:creator><cp:lastModifiedBy/>"
      "<dcterms:created xsi:type=\"dcterms:W3CDTF\">2012-03-05T14:07:09Z</dcterms:created>"
      "</cp:coreProperties>";
  TXbSimpleDOM dom;
  dom.LoadFromString(part);
  ASSERT_FALSE(dom.IsEmpty());
  TXbDOMNode* root = dom.Root().GetItems(0);
  EXPECT_EQ(dom.Root().Name, "__ROOT__");
  EXPECT_EQ(root->Name, "cp:coreProperties");
  EXPECT_EQ(root->Parent(), &dom.Root());
  ASSERT_EQ(root->Count(), 3);
  // Loading trims the two leading blanks and the trailing CR LF and decodes the ampersand; saving
  // escapes it again.
  EXPECT_EQ(root->GetItems(0)->Text, "Ann & Bob");
  EXPECT_EQ(root->GetItems(1)->Text, "");
  EXPECT_EQ(root->Find("dcterms:created")->Attributes().GetValue("xsi:type"), "dcterms:W3CDTF");
  // The layout is part of the comparison: a blank follows the last attribute, an element with
  // children breaks the line after its start tag, and an element with text alone stays on one
  // line.
  EXPECT_EQ(Save(dom), DomDecl +
                           "<cp:coreProperties xmlns:cp=\"http://schemas.example/cp\" "
                           "xmlns:dc=\"http://purl.example/dc\" >\r"
                           "<dc:creator>Ann &amp; Bob</dc:creator>\r"
                           "<cp:lastModifiedBy/>\r"
                           "<dcterms:created xsi:type=\"dcterms:W3CDTF\" >2012-03-05T14:07:09Z</dcterms:created>\r"
                           "</cp:coreProperties>\r");
}

TEST(XmlDom, KeepsOnlyElementsAttributesAndLeadingText) {
  TXbSimpleDOM dom;
  dom.LoadFromString("<!-- c --><?pi data?><a>lead<b/>between<!-- x --><c>\t c \n</c>after</a>");
  // The comment and the instruction are dropped, and so are the texts after a child, here between
  // and after. The text of c loses the tab, blanks and line feed around it.
  EXPECT_EQ(Save(dom), DomDecl + "<a>\r<b/>\r<c>c</c>\r</a>\r");
  EXPECT_EQ(dom.Root().GetItems(0)->Text, "lead"); // kept, but not written beside children
}

TEST(XmlDom, AttributeValuesAreNormalised) {
  TXbSimpleDOM dom;
  dom.LoadFromString("<a v=\"one&#13;&#10;two\" w=\"x&#9;y\" z=\"&#10;edge&#10;\"/>");
  const TXbDOMAttributes& at = dom.Root().GetItems(0)->Attributes();
  // The decoded CR LF pair becomes one blank, whereas the decoded tab in w vanishes and joins x
  // and y. Line feeds at the ends of z are trimmed.
  EXPECT_EQ(at.GetValue("v"), "one two");
  EXPECT_EQ(at.GetValue("w"), "xy");
  EXPECT_EQ(at.GetValue("z"), "edge");
}

TEST(XmlDom, FindTakesTheFirstChildOfEachName) {
  TXbSimpleDOM dom;
  dom.LoadFromString("<r><a/><a><b><c>deep</c></b></a></r>");
  TXbDOMNode* r = dom.Root().GetItems(0);
  // Find descends into the first a, which is empty, and does not go back to try the second one,
  // although that holds b/c.
  EXPECT_EQ(r->Find("a/b/c"), nullptr);
  EXPECT_EQ(r->Find("a"), r->GetItems(0));
  EXPECT_EQ(dom.Root().Find("r/a"), r->GetItems(0));
  // With true as second argument a miss throws. The message names the rest of the path: a was
  // found, so b/c is what remains.
  EXPECT_EQ(ErrorOf([&] { r->Find("a/b/c", true); }), "XML error: Can not find expected node \"b/c\"");
  EXPECT_EQ(r->GetItems(1)->Find("b/c")->Text, "deep");
  EXPECT_EQ(r->Find("A"), nullptr); // case matters
}

TEST(XmlDom, Attributes) {
  TXbDOMAttributes a;
  a.Add("first", "1");
  a.Add("cacheId", "7");
  a.Add("x", "x");
  a.AddInt("n", -4);
  // The default stands in for an absent name only; a value that is present but not a number reads
  // as 0.
  EXPECT_EQ(a.GetIntValue("x", 5), 0);
  EXPECT_EQ(a.GetIntValue("absent", 5), 5);
  EXPECT_EQ(a.GetIntValue("n", 5), -4);
  // Setting a known name changes its value in place, so cacheId stays at index 1. An unknown name
  // is appended, as new is at index 4 below.
  a.SetIntValue("cacheId", 3);
  ASSERT_EQ(a.Count(), 4);
  EXPECT_EQ(a.GetItems(1).Name, "cacheId");
  EXPECT_EQ(a.GetItems(1).Value, "3");
  a.SetIntValue("new", 9);
  EXPECT_EQ(a.GetItems(4).Name, "new");
  a.Add("first", "dup");
  EXPECT_EQ(a.GetValue("first"), "1");
  EXPECT_EQ(a.Find("nothing"), nullptr);
  TXbDOMAttributes b;
  b.Add("old", "o");
  // Assign replaces the list instead of merging into it, so old is gone afterwards.
  b.Assign(a);
  EXPECT_EQ(b.Count(), a.Count());
  EXPECT_EQ(b.Find("old"), nullptr);
  EXPECT_THROW(b.GetItems(99), Exception);
}

TEST(XmlDom, BuildingAndChangingTrees) {
  TXbSimpleDOM dom;
  EXPECT_TRUE(dom.IsEmpty());
  EXPECT_EQ(Save(dom), DomDecl);

  TXbDOMNode* root = dom.Root().AddChild("pivotCacheDefinition");
  root->AddAttribute("r:id", "rId1");
  TXbDOMNode* fields = root->AddChild("cacheFields");
  fields->Attributes().AddInt("count", 2);
  fields->AddChild("cacheField")->AddAttribute("name", "A&B");
  fields->AddChild("cacheField")->Text = "<txt>";
  EXPECT_EQ(Save(dom), DomDecl +
                           "<pivotCacheDefinition r:id=\"rId1\" >\r<cacheFields count=\"2\" >\r"
                           "<cacheField name=\"A&amp;B\" />\r<cacheField>&lt;txt&gt;</cacheField>\r"
                           "</cacheFields>\r</pivotCacheDefinition>\r");

  std::unique_ptr<TXbDOMNode> copy = fields->Clone();
  EXPECT_EQ(copy->Parent(), root); // points at the original's parent, held by nobody
  EXPECT_EQ(root->Count(), 1);
  ASSERT_EQ(copy->Count(), 2);
  // Inside the copy the parent links are rebuilt to point at the copied nodes, unlike the link at
  // its top.
  EXPECT_EQ(copy->GetItems(0)->Parent(), copy.get());
  EXPECT_EQ(copy->GetItems(0)->Attributes().GetValue("name"), "A&B");
  EXPECT_EQ(copy->GetItems(1)->Text, "<txt>");
  fields->GetItems(0)->AddAttribute("changed", "1");
  EXPECT_EQ(copy->GetItems(0)->Attributes().Count(), 1); // deep

  std::unique_ptr<TXbDOMNode> taken = fields->Extract(0);
  EXPECT_EQ(fields->Count(), 1);
  EXPECT_EQ(taken->Parent(), nullptr);
  // Extract cleared the parent; Add takes the ownership over and sets the parent to root. As
  // cacheFields still holds index 0, the moved node lands at index 1.
  root->Add(std::move(taken));
  EXPECT_EQ(root->GetItems(1)->Parent(), root);
  EXPECT_THROW(fields->Extract(5), Exception);
  root->ClearChildren();
  EXPECT_EQ(root->Count(), 0);
  // The attribute outlives the children, and with nothing left inside, the element is written in
  // its short form. The pointer fields must not be used after the clearing.
  EXPECT_EQ(Save(dom), DomDecl + "<pivotCacheDefinition r:id=\"rId1\" />\r");
}

TEST(XmlDom, LoadingAgainReplacesTheTree) {
  TXbSimpleDOM dom;
  dom.LoadFromString("<a><b/></a>");
  dom.LoadFromString("<c/>");
  ASSERT_EQ(dom.Root().Count(), 1);
  EXPECT_EQ(dom.Root().GetItems(0)->Name, "c");
  dom.Clear();
  EXPECT_TRUE(dom.IsEmpty());
}

TEST(XmlDom, ErrorsLeaveWhatWasBuilt) {
  TXbSimpleDOM dom;
  // The input ends inside the tag of c, so c is not added, but a and its finished child b remain
  // in the tree after the exception.
  EXPECT_THROW(dom.LoadFromString("<a><b x=\"1\"/><c"), Exception);
  ASSERT_EQ(dom.Root().Count(), 1);
  EXPECT_EQ(dom.Root().GetItems(0)->Count(), 1);
  // Stray end tags never pop the root.
  dom.LoadFromString("<a/></x></y><b/>");
  // Both a and b hang directly under the root: the two end tags with no open element are ignored.
  EXPECT_EQ(dom.Root().Count(), 2);
  // A name that would break the markup is refused on saving.
  TXbSimpleDOM bad;
  // AddChild takes the name unchecked; the blank in it is noticed only when the tree is written.
  bad.Root().AddChild("a b");
  TXbMemoryStream s;
  EXPECT_THROW(bad.SaveToStream(s), Exception);
}

TEST(XmlDom, LenientParse) {
  TXbSimpleDOM dom;
  TXbBufferStream s("<a x = 1>\r\n<b y=2/></a>");
  dom.ParseGeneral(s);
  TXbDOMNode* a = dom.Root().GetItems(0);
  EXPECT_EQ(a->Attributes().GetValue("x"), "1");
  // An unquoted value runs up to the closing bracket, so the slash becomes part of it instead of
  // ending the element.
  EXPECT_EQ(a->GetItems(0)->Attributes().GetValue("y"), "2/");
}

// The nesting depth is the input's to choose: loading, copying, writing and
// freeing such a tree must not need a stack frame per level.
TEST(XmlDom, DeepNestingIsLoadedCopiedWrittenAndFreed) {
  const int depth = 200000;
  std::string text;
  for (int i = 0; i < depth; ++i) text += "<a>";
  text += "x";
  for (int i = 0; i < depth; ++i) text += "</a>";
  // Walks down by a loop while a node has exactly one child, and returns the number of steps. From
  // the tree's root that is 200000; from the topmost a it is one less.
  const auto levels = [](const TXbDOMNode& top, std::string& leafText) {
    const TXbDOMNode* node = &top;
    int n = 0;
    for (; node->Count() == 1; ++n) node = node->GetItems(0);
    leafText = node->Text;
    return n;
  };
  TXbSimpleDOM dom;
  dom.LoadFromString(text);
  std::string leaf;
  EXPECT_EQ(levels(dom.Root(), leaf), depth);
  EXPECT_EQ(leaf, "x");

  std::unique_ptr<TXbDOMNode> copy = dom.Root().GetItems(0)->Clone();
  EXPECT_EQ(levels(*copy, leaf), depth - 1);
  EXPECT_EQ(leaf, "x");
  EXPECT_EQ(copy->Find("a/a/a")->Parent()->Parent()->Parent(), copy.get());
  // Frees the deep copy before the original is saved, so the save below also shows that the
  // original does not lean on it.
  copy.reset();

  TXbSimpleDOM back;
  back.LoadFromString(Save(dom));
  EXPECT_EQ(levels(back.Root(), leaf), depth);
  EXPECT_EQ(leaf, "x");
  dom.Clear();
  EXPECT_TRUE(dom.IsEmpty());
}

// What a kept subtree needs declared around it to be written on its own: the
// prefixes of its names and those markup compatibility names in values,
// less those it declares itself where they are used.
TEST(XmlDom, UndeclaredPrefixesOfASubtree) {
  struct {
    const char* Xml;
    const char* Undeclared; // in order of first use, joined by ","
  } cases[] = {
      {"<a><b c=\"1\"/></a>", ""},
      {"<x14:dataValidations xmlns:xm=\"u\"><x14:dataValidation><xm:f>A1</xm:f><xm:sqref>B2</xm:sqref>"
       "</x14:dataValidation></x14:dataValidations>",
       "x14"},
      // A declaration holds in its element's subtree only, not in a sibling's.
      {"<r><p:a xmlns:p=\"u\"/><p:b/><q:c r:id=\"1\" xml:space=\"preserve\"/></r>", "p,q,r"},
      // An inner declaration of the prefix an outer element uses does not count for it.
      {"<p:r><s xmlns:p=\"u\"><p:t/></s></p:r>", "p"},
      {"<mc:AlternateContent xmlns:mc=\"m\"><mc:Choice Requires=\"x14 a14\"><x14:a/></mc:Choice>"
       "<mc:Fallback/></mc:AlternateContent>",
       "x14,a14"},
      {"<r mc:Ignorable=\"x14ac  xr\" mc:ProcessContent=\"w:p v:*\" Requires=\"no\"/>", "mc,x14ac,xr,w,v"},
  };
  // Joining the prefixes makes order and repeats count. In the third case p comes from p:b, beyond
  // the reach of its sibling's declaration, q from an element and r from an attribute, while xml
  // needs none. In the last case the Requires on a plain r adds nothing.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Xml);
    TXbSimpleDOM dom;
    dom.LoadFromString(c.Xml);
    std::string joined;
    for (const std::string& prefix : XbUndeclaredPrefixes(*dom.Root().GetItems(0)))
      joined += (joined.empty() ? "" : ",") + prefix;
    EXPECT_EQ(joined, c.Undeclared);
  }
}
