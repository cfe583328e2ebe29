// Auto-filters, sort states, pivot selections, conditional formats,
// validations, comments and tables: what is written for a given state
// (golden bytes, '|' for each line end) and what is read from a given text.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "BindingTestUtil.h"

namespace {

// Exercises the worksheet's filter, sort, format and validation objects, the comments and the
// table in both directions. The writing cases fill objects inside a fresh document and serialize
// one of them under a given tag name. The reading cases load a literal part, then check the
// fields, the collected warnings and often the text written back. Comments differ: they pass
// through read and write events, so a handler has to be set before the load or save that calls it.
// Bars turns the \r line ends into '|', which keeps an expected text readable as one string.
std::string Bars(std::string s) {
  for (char& c : s)
    if (c == '\r') c = '|';
  return s;
}

// Puts body behind an empty sheetData in the main namespace, so a caller gives just the elements
// that follow the sheet data.
std::string Ws(const std::string& body) {
  return Part(std::string("<worksheet xmlns=\"") + std::string(MainNs) + "\"><sheetData/>" + body + "</worksheet>");
}

} // namespace

TEST(FilterFormatBinding, WritesEachObjectByItsConditions) {
  struct TCase {
    const char* what;
    // Returns a reference into the worksheet it was given, so the document must still be alive
    // when the object is written.
    std::function<TXPGBase&(TCT_Worksheet&)> fill;
    const char* name;
    std::string expected;
  };
  const std::vector<TCase> cases = {
      {"a filter column of colId 0 carries it when it has a filter",
       [](TCT_Worksheet& w) -> TXPGBase& {
         w.autoFilter->ref = "A1:B3";
         // The filter value is what makes the column count as set; colId stays at 0 and is written
         // all the same.
         w.autoFilter->filterColumn.Add()->filters->filter.Add()->val = "x";
         return *w.autoFilter;
       },
       "autoFilter",
       "<autoFilter ref=\"A1:B3\" >|<filterColumn colId=\"0\" >|<filters>|<filter val=\"x\" />|</filters>|"
       "</filterColumn>|</autoFilter>|"},
      {"a filter column with nothing set leaves the filter with its range only",
       [](TCT_Worksheet& w) -> TXPGBase& {
         w.autoFilter->ref = "A1:B3";
         w.autoFilter->filterColumn.Add();
         return *w.autoFilter;
       },
       "autoFilter", "<autoFilter ref=\"A1:B3\" />|"},
      {"a column beside an empty one: both written, each with colId",
       [](TCT_Worksheet& w) -> TXPGBase& {
         // This column is as empty as the one in the case before, yet it is written: once a
         // neighbour has content the list goes out whole, and the empty column becomes a bare tag
         // with its colId.
         w.autoFilter->filterColumn.Add();
         TCT_FilterColumn* c = w.autoFilter->filterColumn.Add();
         c->colId = 1;
         c->filters->filter.Add()->val = "a";
         // Setting percent alone brings val="0" along, although val was not touched.
         c->top10->percent = true;
         return *w.autoFilter;
       },
       "autoFilter",
       "<autoFilter>|<filterColumn colId=\"0\" />|<filterColumn colId=\"1\" >|<filters>|<filter val=\"a\" />|"
       "</filters>|<top10 percent=\"1\" val=\"0\" />|</filterColumn>|</autoFilter>|"},
      {"top10 at its defaults is not written",
       [](TCT_Worksheet& w) -> TXPGBase& { return *w.autoFilter->filterColumn.Add()->top10; }, "top10", ""},
      {"customFilter: equal carries no operator, greaterThan its literal",
       [](TCT_Worksheet& w) -> TXPGBase& {
         TCT_CustomFilters& f = *w.autoFilter->filterColumn.Add()->customFilters;
         f.customFilter.Add()->val = "1";
         TCT_CustomFilter* g = f.customFilter.Add();
         // 5 is written as greaterThan. The first item leaves operator_ at its default, equal,
         // which produces no attribute.
         g->operator_ = 5;
         g->val = "2";
         return f;
       },
       "customFilters",
       "<customFilters>|<customFilter val=\"1\" />|<customFilter operator=\"greaterThan\" val=\"2\" />|"
       "</customFilters>|"},
      {"colorFilter with dxfId 0 carries it",
       [](TCT_Worksheet& w) -> TXPGBase& {
         TCT_ColorFilter& f = *w.autoFilter->filterColumn.Add()->colorFilter;
         // 0 has to be assigned here because the unset value is -1, as the next case shows; 0 is a
         // real index and must reach the file.
         f.dxfId = 0;
         return f;
       },
       "colorFilter", "<colorFilter dxfId=\"0\" />|"},
      {"colorFilter with dxfId -1 is not written",
       [](TCT_Worksheet& w) -> TXPGBase& { return *w.autoFilter->filterColumn.Add()->colorFilter; }, "colorFilter",
       ""},
      {"a sortState without conditions is an empty tag with its range",
       [](TCT_Worksheet& w) -> TXPGBase& {
         w.sortState->ref = "A1:A4";
         return *w.sortState;
       },
       "sortState", "<sortState ref=\"A1:A4\" />|"},
      {"a dataBar writes an unset colour as an empty tag after its value objects",
       [](TCT_Worksheet& w) -> TXPGBase& {
         TCT_DataBar& b = *w.conditionalFormatting.Add()->cfRule.Add()->dataBar;
         // Type 3 is written as min and 2 as max. The tags follow the order of the Add calls, not
         // the numbers.
         b.cfvo.Add()->type = 3;
         b.cfvo.Add()->type = 2;
         return b;
       },
       "dataBar", "<dataBar>|<cfvo type=\"min\" />|<cfvo type=\"max\" />|<color/>|</dataBar>|"},
      {"a dataBar with a colour and no value objects has no children",
       [](TCT_Worksheet& w) -> TXPGBase& {
         TCT_DataBar& b = *w.conditionalFormatting.Add()->cfRule.Add()->dataBar;
         // The colour is set but does not appear in the expected text: without value objects the
         // element gets a start and an end tag with nothing between. minLength 0 is written, so 0
         // is not its default.
         b.color->theme = 4;
         b.minLength = 0;
         return b;
       },
       "dataBar", "<dataBar minLength=\"0\" >|</dataBar>|"},
      {"cfRule: a negative dxfId is never written, 0 is",
       [](TCT_Worksheet& w) -> TXPGBase& {
         TCT_ConditionalFormatting& f = *w.conditionalFormatting.Add();
         f.sqref.Add("A1:A3");
         // The two ranges are joined with a blank into one sqref attribute.
         f.sqref.Add("C1");
         // The three rules differ in dxfId alone. Testing -2 as well as -1 shows that the sign
         // decides, not a comparison with the one unset value.
         for (int dxf : {-1, -2, 0}) {
           TCT_CfRule* r = f.cfRule.Add();
           r->type = 1;
           r->dxfId = dxf;
           r->priority = 1;
         }
         return f;
       },
       "conditionalFormatting",
       "<conditionalFormatting sqref=\"A1:A3 C1\" >|<cfRule type=\"cellIs\" priority=\"1\" />|"
       "<cfRule type=\"cellIs\" priority=\"1\" />|<cfRule type=\"cellIs\" dxfId=\"0\" priority=\"1\" />|"
       "</conditionalFormatting>|"},
      {"an iconSet of the default kind carries no attributes",
       [](TCT_Worksheet& w) -> TXPGBase& {
         TCT_CfRule& r = *w.conditionalFormatting.Add()->cfRule.Add();
         r.type = 4;
         // The value object is enough to get the iconSet written. The rule's priority was not set
         // either, but comes out as priority="0".
         r.iconSet->cfvo.Add()->type = 1;
         return r;
       },
       "cfRule", "<cfRule type=\"iconSet\" priority=\"0\" >|<iconSet>|<cfvo type=\"percent\" />|</iconSet>|</cfRule>|"},
      {"a list validation without ranges has an empty sqref; an empty formula2 is left out",
       [](TCT_Worksheet& w) -> TXPGBase& {
         // Add does not touch the count field, so the expected dataValidations tag has no count
         // attribute.
         TCT_DataValidation* v = w.dataValidations->dataValidation.Add();
         v->type = 3;
         // The quotes belong to the formula text and are written as &quot;.
         v->formula1 = "\"a,b\"";
         return *w.dataValidations;
       },
       "dataValidations",
       "<dataValidations>|<dataValidation type=\"list\" sqref=\"\" >|<formula1>&quot;a,b&quot;</formula1>|"
       "</dataValidation>|</dataValidations>|"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    // A new document for each case keeps the state of one fill out of the next, and it outlives
    // the reference that fill returns.
    TBindingDoc d;
    TXPGBase& object = c.fill(*d.Doc.GetWorksheet());
    EXPECT_EQ(Bars(WrittenAs(object, c.name)), c.expected);
  }
}

TEST(FilterFormatBinding, ReadsTheOddCases) {
  TBindingDoc d;
  // The text mixes valid elements with a stray child inside filter, a misspelt dynamicFilter type,
  // an unknown rule type, an empty second formula and a validation whose first formula is empty.
  d.Load(Ws("<autoFilter ref=\"A1:C9\"><filterColumn colId=\"2\"><filters><filter val=\"a\"><x val=\"b\"/></filter>"
            "</filters><dynamicFilter type=\"tomorow\"/></filterColumn></autoFilter>"
            "<conditionalFormatting sqref=\"A1 B2\"><cfRule type=\"bogus\" priority=\"2\"><formula>A1&gt;1</formula>"
            "<formula></formula><colorScale><cfvo type=\"min\"/><cfvo type=\"max\"/><color rgb=\"FFFF0000\"/>"
            "<color rgb=\"FF00FF00\"/></colorScale></cfRule></conditionalFormatting>"
            "<dataValidations count=\"1\"><dataValidation type=\"whole\" sqref=\"D1:D4\"><formula1></formula1>"
            "<formula2>9</formula2></dataValidation></dataValidations>"));
  TCT_Worksheet& w = *d.Doc.GetWorksheet();
  // A child inside filter hands its val to the filter, silently.
  EXPECT_EQ(w.autoFilter->filterColumn[0]->filters->filter[0]->val, "b");
  // Warnings[0] is evaluated only when the check fails, so an empty list is not indexed.
  EXPECT_TRUE(d.Warnings.empty()) << d.Warnings[0];
  // A misspelt dynamic type reads as the first literal and is written so.
  EXPECT_EQ(Bars(WrittenAs(*w.autoFilter->filterColumn[0]->dynamicFilter, "dynamicFilter")),
            "<dynamicFilter type=\"null\" />|");
  TCT_CfRule& rule = *w.conditionalFormatting[0]->cfRule[0];
  EXPECT_EQ(rule.type, 0); // expression
  // The empty formula element counts as an entry of its own. It is also written back as a tag
  // pair, so the number of formulas survives a round trip.
  ASSERT_EQ(rule.formula.Count(), 2);
  EXPECT_EQ(rule.formula.GetItems(0), "A1>1");
  EXPECT_EQ(Bars(WrittenAs(rule, "cfRule")),
            "<cfRule type=\"expression\" priority=\"2\" >|<formula>A1&gt;1</formula>|<formula></formula>|"
            "<colorScale>|<cfvo type=\"min\" />|<cfvo type=\"max\" />|<color rgb=\"FFFF0000\" />|"
            "<color rgb=\"FF00FF00\" />|</colorScale>|</cfRule>|");
  TCT_DataValidation& v = *w.dataValidations->dataValidation[0];
  EXPECT_EQ(v.formula1, "");
  EXPECT_EQ(v.formula2, "9");
  // An empty formula1 is left out on writing even though its element was read, unlike the rule's
  // empty formula above; formula2 then stands alone.
  EXPECT_EQ(Bars(WrittenAs(v, "dataValidation")),
            "<dataValidation type=\"whole\" sqref=\"D1:D4\" >|<formula2>9</formula2>|</dataValidation>|");

  // Clearing the worksheet leaves nothing of these for the next sheet.
  w.Clear();
  // Clear empties the nested objects in place: autoFilter and dataValidations can still be
  // dereferenced afterwards.
  EXPECT_EQ(w.autoFilter->filterColumn.Count(), 0);
  EXPECT_TRUE(w.autoFilter->ref.empty());
  EXPECT_EQ(w.conditionalFormatting.Count(), 0);
  EXPECT_EQ(w.dataValidations->dataValidation.Count(), 0);
  // count was 1 from the attribute read above, so it has to be reset along with the list.
  EXPECT_EQ(w.dataValidations->count, 0);
}

// A filter's range is kept wherever it stands in the start tag; the other
// attribute is reported, and reading goes on.
TEST(FilterFormatBinding, TheRangeFollowingAnotherAttributeIsKept) {
  TBindingDoc d;
  // In both tags the unknown attribute comes first, so a reader that gave up on it would lose ref.
  // The two warnings arrive in document order and keep the prefix of xr:uid.
  d.Load(Ws("<autoFilter xr:uid=\"{1}\" ref=\"A1:B2\"/><sortState extra=\"1\" ref=\"A2:A9\"/>"));
  EXPECT_EQ(d.Doc.GetWorksheet()->autoFilter->ref, "A1:B2");
  EXPECT_EQ(d.Doc.GetWorksheet()->sortState->ref, "A2:A9");
  EXPECT_EQ(d.Warnings, (std::vector<std::string>{"Row 0: Unknown Attribute \"xr:uid\"",
                                                  "Row 0: Unknown Attribute \"extra\""}));
}

TEST(FilterFormatBinding, PivotSelectionReferencesUseTheSecondHash) {
  TBindingDoc d;
  d.Load(Part(std::string("<worksheet xmlns=\"") + std::string(MainNs) +
              "\"><sheetViews><sheetView workbookViewId=\"0\"><pivotSelection pane=\"bottomRight\" "
              "activeRow=\"3\"><pivotArea field=\"0\" type=\"normal\" dataOnly=\"1\"><references count=\"1\">"
              "<reference field=\"1\" countASubtotal=\"1\" stdDevSubtotal=\"0\"><x v=\"0\"/></reference>"
              "</references></pivotArea></pivotSelection></sheetView></sheetViews><sheetData/></worksheet>"));
  EXPECT_TRUE(d.Warnings.empty()) << d.Warnings[0];
  TCT_PivotSelection& s = *d.Doc.GetWorksheet()->sheetViews->sheetView[0]->pivotSelection[0];
  TCT_PivotAreaReference& r = *s.pivotArea->references->reference[0];
  // One flag is read as 1 and the other as 0, so a mix-up between the two names would show.
  EXPECT_TRUE(r.countASubtotal);
  EXPECT_FALSE(r.stdDevSubtotal);
  // The field, type and dataOnly attributes of pivotArea and the 0 flag of the reference were read
  // but are not written back, as they match the defaults. The reference keeps field="1", and
  // count="1" remains as read.
  EXPECT_EQ(Bars(WrittenAs(s, "pivotSelection")),
            "<pivotSelection pane=\"bottomRight\" activeRow=\"3\" >|<pivotArea>|<references count=\"1\" >|"
            "<reference field=\"1\" countASubtotal=\"1\" >|<x v=\"0\" />|</reference>|</references>|"
            "</pivotArea>|</pivotSelection>|");
}

TEST(CommentsBinding, CommentsPassThroughOneItemBothWays) {
  TBindingDoc d;
  d.Load(Part(std::string("<comments xmlns=\"") + std::string(MainNs) +
              "\"><authors><author>Ann</author><author/><author>Bo</author></authors><commentList>"
              "<comment ref=\"A1\" authorId=\"2\"><text><t>first</t></text></comment>"
              "<comment ref=\"B2\" authorId=\"0\"><text><r><t>second</t></r></text></comment>"
              "</commentList></comments>"));
  // Without a read event the comments are dropped; the author names stay.
  TCT_Comments& c = *d.Doc.GetComments();
  // The empty author tag in the middle must keep its slot: authorId is a position in this list, so
  // dropping it would move Bo from 2 to 1.
  ASSERT_EQ(c.authors->author.Count(), 3);
  EXPECT_EQ(c.authors->author.GetItems(1), "");
  EXPECT_EQ(c.authors->author.GetItems(2), "Bo");

  TBindingDoc e;
  std::vector<std::string> seen;
  // The handler copies the fields into a string at once, because the same comment object is filled
  // again for the next element.
  e.Doc.GetComments()->commentList->OnReadComment = [&](TCT_Comment& m) {
    seen.push_back(m.ref + ":" + std::to_string(m.authorId) + ":" + m.text->t + ":" +
                   std::to_string(m.text->r.Count()));
  };
  e.Load(Part("<comments><authors><author>A</author></authors><commentList>"
              "<comment ref=\"A1\" authorId=\"1\"><text><t>x</t></text></comment>"
              "<comment ref=\"B2\"><text><r><t>y</t></r></text></comment>"
              "<comment ref=\"C3\"/></commentList></comments>"));
  // An entry holds ref, authorId, plain text and number of runs. B2 has no authorId and gives 0
  // rather than the 1 of A1, and its text is empty rather than x, so nothing carries over between
  // comments.
  EXPECT_EQ(seen, (std::vector<std::string>{"A1:1:x:0", "B2:0::1", "C3:0::0"}));

  // Writing: three comments asked one after another, the last one with an
  // empty rich text; the author list is kept.
  TBindingDoc w;
  TCT_Comments& out = *w.Doc.GetComments();
  out.authors->author.Add("Ann");
  out.authors->author.Add("Bo");
  int asked = 0;
  // The writer keeps asking until the handler returns without setting More. Three questions are
  // answered with A1 to A3, and the fourth finds asked at 3 and ends the list.
  out.commentList->OnWriteComment = [&](TCT_Comment& m, bool& More) {
    EXPECT_TRUE(m.ref.empty()); // cleared before each question
    if (asked == 3) return;
    m.ref = "A" + std::to_string(++asked);
    // The second comment belongs to Bo, index 1, the others to Ann, index 0. Index 0 is written
    // out too.
    m.authorId = asked == 2 ? 1 : 0;
    if (asked < 3) m.text->t = "note";
    More = true;
  };
  EXPECT_EQ(Shown(w.Save<TCT_Comments>()),
            "<comments>|<authors>|<author>Ann</author>|<author>Bo</author>|</authors>|<commentList>|"
            "<comment ref=\"A1\" authorId=\"0\" >|<text>|<t>note</t>|</text>|</comment>|"
            "<comment ref=\"A2\" authorId=\"1\" >|<text>|<t>note</t>|</text>|</comment>|"
            "<comment ref=\"A3\" authorId=\"0\" />|</commentList>|</comments>|");

  // No comment at all: the list is still a start and end tag pair.
  asked = 3;
  EXPECT_EQ(Shown(w.Save<TCT_Comments>()),
            "<comments>|<authors>|<author>Ann</author>|<author>Bo</author>|</authors>|<commentList>|"
            "</commentList>|</comments>|");
}

// The write event alone makes the part's content: comments are not lost for
// want of an author list.
TEST(CommentsBinding, CommentsWithoutAuthorsAreStillWritten) {
  TBindingDoc w;
  bool given = false;
  w.Doc.GetComments()->commentList->OnWriteComment = [&](TCT_Comment& m, bool& More) {
    if (given) return;
    // One assignment accepts this question and blocks the next one, so exactly one comment is
    // written.
    given = More = true;
    m.ref = "C3";
  };
  // The missing author list leaves no authors element behind, and authorId is still written as 0.
  EXPECT_EQ(Shown(w.Save<TCT_Comments>()),
            "<comments>|<commentList>|<comment ref=\"C3\" authorId=\"0\" />|</commentList>|</comments>|");
}

TEST(TableBinding, FormulasIdsAndDefaults) {
  TBindingDoc d;
  // headerRowCount, totalsRowShown and tableType are given here with their default values,
  // dataDxfId is not a number, and the first formula contains an element that does not belong
  // there.
  d.Load(Part(std::string("<table xmlns=\"") + std::string(MainNs) +
              "\" id=\"3\" name=\"T\" displayName=\"T\" ref=\"A1:B5\" headerRowCount=\"1\" totalsRowShown=\"1\" "
              "tableType=\"worksheet\" dataDxfId=\"07x\"><tableColumns count=\"2\"><tableColumn id=\"1\" name=\"K\">"
              "<calculatedColumnFormula>B2*2<junk/></calculatedColumnFormula></tableColumn>"
              "<tableColumn id=\"2\" name=\"V\" totalsRowFunction=\"custom\"><totalsRowFormula array=\"1\"/>"
              "</tableColumn></tableColumns></table>"));
  EXPECT_TRUE(d.Warnings.empty()) << d.Warnings[0];
  TCT_Table& t = *d.Doc.GetTable();
  // The junk child neither adds to the formula text nor cuts it short.
  EXPECT_EQ(t.tableColumns->tableColumn[0]->calculatedColumnFormula->Text, "B2*2");
  d.Doc.Root().Namespaces.Clear(); // the root's attributes as read
  // The three attributes given at their defaults are gone, while dataDxfId returns as "07x"
  // because it is held as text and not converted.
  EXPECT_EQ(Shown(d.Save<TCT_Table>()),
            std::string("<table id=\"3\" name=\"T\" displayName=\"T\" ref=\"A1:B5\" dataDxfId=\"07x\" >|<tableColumns count=\"2\" >|") +
                "<tableColumn id=\"1\" name=\"K\" >|<calculatedColumnFormula>B2*2</calculatedColumnFormula>|"
                "</tableColumn>|<tableColumn id=\"2\" name=\"V\" totalsRowFunction=\"custom\" >|"
                "<totalsRowFormula array=\"1\" />|</tableColumn>|</tableColumns>|</table>|");

  // A totals formula with a text and no array flag is a plain text element.
  TCT_TableFormula& f = *t.tableColumns->tableColumn[1]->totalsRowFormula;
  // The flag was set by the array="1" that was read. With it off and a text present, the same
  // object changes from an attribute-only tag to a text element.
  f.array = false;
  f.Text = "SUBTOTAL(109,[V])";
  EXPECT_EQ(Bars(WrittenAs(f, "totalsRowFormula")), "<totalsRowFormula>SUBTOTAL(109,[V])</totalsRowFormula>|");

  t.Clear();
  // Clear restores defaults, not zeros: headerRowCount goes back to 1 and totalsRowShown to true.
  // CheckAssigned then returns 0, so these values do not count as set.
  EXPECT_EQ(t.headerRowCount, 1);
  EXPECT_TRUE(t.totalsRowShown);
  EXPECT_EQ(t.tableColumns->tableColumn.Count(), 0);
  EXPECT_TRUE(t.dataDxfId.empty());
  EXPECT_EQ(t.CheckAssigned(), 0);
}
