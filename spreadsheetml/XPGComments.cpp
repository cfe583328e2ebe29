// Hand-written departures of the comments classes: the comments of a part
// pass one by one through the list's reusable comment.
#include "XPGDocXLSX.h"
#include "XPGSchema.h"

// ---- TCT_Comments. The comment list is a start and end tag pair also when
// no comment follows.
void TCT_Comments::WriteChild_commentList(TXbWriteXML& writer) {
  writer.BeginTag("commentList");
  commentList->WriteElements(writer);
  writer.EndTag();
}

// ---- TCT_CommentList. The comment is cleared before each one is asked for,
// so nothing of the previous comment (or of the last one read) is written
// again; a comment the handler leaves unset is skipped.
void TCT_CommentList::WriteElements(TXbWriteXML& writer) {
  while (OnWriteComment) {
    bool More = false;
    comment->Clear();
    OnWriteComment(*comment, More);
    if (!More) break;
    if (comment->CheckAssigned() == 0) continue;
    comment->WriteAsElement(writer, "comment");
  }
}
