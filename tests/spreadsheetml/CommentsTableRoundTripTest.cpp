// The comments and table parts of the fixture workbooks of other producers,
// read and written back through the bindings and compared with their
// originals element by element by expat; a second pass must write the same
// bytes again and nothing may be reported unknown.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "BindingRoundTrip.h"
#include "BindingTestUtil.h"

namespace fs = std::filesystem;
using namespace XpgRoundTrip;

namespace {

struct TCommentsPartResult {
  std::string Written;
  TUnknownNames Unknown;
  std::size_t Comments = 0;
};

// Comments are kept whole: the reusable comment is swapped for a fresh one
// on reading and for the kept one on writing.
TCommentsPartResult CommentsPartRoundTrip(const std::string& xml, bool comments) {
  TCommentsPartResult r;
  TXPGDocXLSX doc;
  r.Unknown.Attach(doc);
  std::vector<std::unique_ptr<TCT_Comment>> kept;
  std::size_t next = 0;
  TCT_CommentList* list = doc.GetComments()->commentList.get();
  list->OnReadComment = [&](TCT_Comment&) {
    kept.push_back(std::move(list->comment));
    list->comment = std::make_unique<TCT_Comment>(&doc);
  };
  list->OnWriteComment = [&](TCT_Comment&, bool& More) {
    if (next == kept.size()) return;
    std::swap(list->comment, kept[next++]);
    More = true;
  };
  TXbBufferStream in(xml);
  doc.LoadFromStream(in);
  KeepNamespaceDeclarations(doc);
  TXbMemoryStream out;
  if (comments) doc.SaveToStream<TCT_Comments>(out);
  else doc.SaveToStream<TCT_Table>(out);
  r.Written = out.Data();
  r.Comments = kept.size();
  return r;
}

} // namespace

TEST(CommentsTableRoundTrip, FixturePartsSurviveReadAndWrite) {
  std::string why;
  if (!PythonAvailable(why)) SKIP_OR_FAIL(why);
  const fs::path dir = MakeTestDir("comments_table_round_trip");
  int commentParts = 0, tableParts = 0;
  std::size_t comments = 0;
  for (const char* name : {"openpyxl-features.xlsx", "xlsxwriter-features.xlsx", "libreoffice-features.xlsx"}) {
    const fs::path book = fs::path(STROVIX_TEST_DATA) / "fixtures" / "workbooks" / name;
    int booksComments = 0, booksTables = 0;
    for (const std::string& part : EntryNames(book.string())) {
      if (!part.ends_with(".xml") || part.find("/_rels/") != std::string::npos) continue;
      const bool isComments = part.starts_with("xl/comments");
      if (!isComments && !part.starts_with("xl/tables/")) continue;
      SCOPED_TRACE(std::string(name) + " " + part);
      bool found = false;
      const std::string xml = ReadEntry(book.string(), part, found);
      ASSERT_TRUE(found);
      const TCommentsPartResult first = CommentsPartRoundTrip(xml, isComments);
      const TCommentsPartResult second = CommentsPartRoundTrip(first.Written, isComments);
      EXPECT_EQ(second.Written, first.Written);
      for (const std::string& n : first.Unknown.Elements) ADD_FAILURE() << "unknown element " << n;
      for (const std::string& n : first.Unknown.Attributes)
        if (!(isComments && n == "shapeId")) ADD_FAILURE() << "unknown attribute " << n;
      ExpectSameElements(dir, PartStem(book, part), xml, first.Written, first.Unknown);
      if (isComments) {
        ++booksComments;
        EXPECT_GT(first.Comments, 0u);
        EXPECT_EQ(second.Comments, first.Comments);
        comments += first.Comments;
      } else {
        ++booksTables;
      }
    }
    EXPECT_EQ(booksComments, 1) << name;
    EXPECT_EQ(booksTables, 1) << name;
    commentParts += booksComments;
    tableParts += booksTables;
  }
  EXPECT_EQ(commentParts, 3);
  EXPECT_EQ(tableParts, 3);
  EXPECT_GE(comments, 3u);
}
