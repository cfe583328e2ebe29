// The binding engine: dispatch of elements and attributes, unknown names,
// the root pseudo-element and the document's save rules.
#include <gtest/gtest.h>

#include "BindingTestUtil.h"

TEST(BindingFramework, SstReadsStringsInOrder) {
  TBindingDoc d;
  std::vector<std::string> texts;
  d.Doc.GetSst()->OnReadSi = [&](TCT_Rst& item) { texts.push_back(item.t); };
  d.Load("<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" count=\"2\"><si><t>a</t></si><si><t>b c</t></si></sst>");
  EXPECT_EQ(texts, (std::vector<std::string>{"a", "b c"}));
  EXPECT_EQ(d.Doc.GetSst()->count, 2);
  EXPECT_TRUE(d.Warnings.empty()) << d.Warnings[0];
}
