/*
 * Does the rectangle arithmetic behind the lists of cell areas: reading and writing reference
 * text, finding areas, and cutting, shifting or merging them as cells are deleted, copied or
 * moved. Both corners belong to an area, so a single cell has two equal corners. CutArea yields
 * the parts of an area outside a rectangle; TCellAreas keeps however many come out, while
 * TSolidCellAreas throws when a deletion would leave more than one. Edits that rebuild a list move
 * the surviving objects into a new vector, so their addresses stay the same while their indexes
 * may change.
 */
#include "CellAreas.h"

#include <algorithm>

#include "UException.h"
#include "XLSUtils.h"

namespace {
const char* const kMergedPartError = "Can not change part of a merged cell";

// Arguments come as column, row, column, row for each rectangle. Bounds are inclusive: columns
// 0..2 and 2..4 share column 2 and can intersect, 0..2 and 3..5 cannot.
bool RectsIntersect(int a1, int b1, int a2, int b2, int c1, int d1, int c2, int d2) {
  return a1 <= c2 && c1 <= a2 && b1 <= d2 && d1 <= b2;
}

TXLSCellArea Rect(int col1, int row1, int col2, int row2) {
  TXLSCellArea a;
  a.Assign(col1, row1, col2, row2);
  return a;
}
} // namespace

// ---------------------------------------------------------------------------
// TCellArea

std::string TCellArea::AsText() const {
  // A one-cell area is written as a plain cell reference, without a range.
  if (GetCol1() == GetCol2() && GetRow1() == GetRow2()) return WbUtils::ColRowToRefStr(GetCol1(), GetRow1());
  return WbUtils::AreaToRefStr(GetCol1(), GetRow1(), GetCol2(), GetRow2());
}

TXLSCellArea TCellArea::GetArea() const { return Rect(GetCol1(), GetRow1(), GetCol2(), GetRow2()); }

void TCellArea::SetArea(const TXLSCellArea& area) { Assign(area.Col1, area.Row1, area.Col2, area.Row2); }

void TCellArea::Assign(int col1, int row1, int col2, int row2) {
  SetCol1(col1);
  SetRow1(row1);
  SetCol2(col2);
  SetRow2(row2);
}

void TCellArea::SetCell(int col, int row) { Assign(col, row, col, row); }

bool TCellArea::Equals(const TCellArea& o) const {
  return GetCol1() == o.GetCol1() && GetRow1() == o.GetRow1() && GetCol2() == o.GetCol2() && GetRow2() == o.GetRow2();
}

// Edges may coincide, so an area counts as inside itself.
bool TCellArea::InsideOf(int col1, int row1, int col2, int row2) const {
  return GetCol1() >= col1 && GetRow1() >= row1 && GetCol2() <= col2 && GetRow2() <= row2;
}

// Cells on the border do not count, so an area less than three columns wide or three rows high
// contains no cell strictly.
bool TCellArea::ContainsStrictly(int col, int row) const {
  return GetCol1() < col && col < GetCol2() && GetRow1() < row && row < GetRow2();
}

bool TCellArea::IntersectsRect(int col1, int row1, int col2, int row2) const {
  return RectsIntersect(GetCol1(), GetRow1(), GetCol2(), GetRow2(), col1, row1, col2, row2);
}

// ---------------------------------------------------------------------------
// TBaseCellAreas

std::unique_ptr<TCellArea> TBaseCellAreas::CreateObject() { return std::make_unique<TCellAreaImpl>(); }

// A list that does not override this ignores copying and stays as it is.
void TBaseCellAreas::CopyArea(int, int, int, int, int, int) {}

// The list keeps ownership; the pointer is valid until the area is deleted or the list cleared.
TCellArea* TBaseCellAreas::GetItems(int index) const {
  if (index < 0 || index >= Count()) RaiseListIndexError(index);
  return FItems[static_cast<size_t>(index)].get();
}

// Goes through CreateObject, so a derived list gets its own kind of area from every Add method.
TCellArea* TBaseCellAreas::Add() {
  FItems.push_back(CreateObject());
  return FItems.back().get();
}

TCellArea* TBaseCellAreas::AddCell(int col, int row) { return AddArea(col, row, col, row); }

TCellArea* TBaseCellAreas::AddArea(int col1, int row1, int col2, int row2) {
  TCellArea* a = Add();
  a->Assign(col1, row1, col2, row2);
  return a;
}

TCellArea* TBaseCellAreas::AddAreaRec(const TXLSCellArea& area) {
  return AddArea(area.Col1, area.Row1, area.Col2, area.Row2);
}

void TBaseCellAreas::Delete(int index) {
  if (index < 0 || index >= Count()) RaiseListIndexError(index);
  FItems.erase(FItems.begin() + index);
}

// Needs all four corners to match; an area that merely covers the rectangle is not found. With
// duplicates the first index is returned.
int TBaseCellAreas::Find(int col1, int row1, int col2, int row2) const {
  for (int i = 0; i < Count(); ++i) {
    const TCellArea& a = *FItems[static_cast<size_t>(i)];
    if (a.GetCol1() == col1 && a.GetRow1() == row1 && a.GetCol2() == col2 && a.GetRow2() == row2) return i;
  }
  return -1;
}

// Where areas overlap, the first in list order wins; -1 means the cell lies in none.
int TBaseCellAreas::CellInAreas(int col, int row) const {
  for (int i = 0; i < Count(); ++i) {
    const TCellArea& a = *FItems[static_cast<size_t>(i)];
    if (a.GetCol1() <= col && col <= a.GetCol2() && a.GetRow1() <= row && row <= a.GetRow2()) return i;
  }
  return -1;
}

bool TBaseCellAreas::Intersects(int col1, int row1, int col2, int row2) const {
  for (const auto& a : FItems)
    if (a->IntersectsRect(col1, row1, col2, row2)) return true;
  return false;
}

// Each area is followed by a separator and the trailing one is then stripped, so an empty list
// gives an empty string.
std::string TBaseCellAreas::GetText() const {
  std::string s;
  for (const auto& a : FItems) {
    s += a->AsText();
    s.push_back(Separator);
  }
  while (!s.empty() && s.back() == Separator) s.pop_back();
  return s;
}

TCellArea* TBaseCellAreas::AddRef(const std::string& text) {
  int c1 = 0, r1 = 0, c2 = 0, r2 = 0;
  const size_t colon = text.find(':');
  bool ok;
  // A text starting with a colon has no first corner, so it is parsed as a single cell rather than
  // as a range.
  if (colon == std::string::npos || colon == 0) {
    ok = WbUtils::RefStrToColRow(text, c1, r1);
    c2 = c1;
    r2 = r1;
  } else {
    ok = WbUtils::AreaStrToColRow(text, c1, r1, c2, r2);
  }
  // Files carry the odd broken reference; it is left out rather than kept as
  // an area with made-up corners.
  if (!ok) return nullptr;
  return AddArea(c1, r1, c2, r2);
}

// Replaces the whole list. Repeated separators give empty runs, which are skipped: in "A1  B2:C3"
// the runs are 0..2, the empty one at 3, and 4..9; start then becomes 10, past the size 9, and the
// loop ends.
void TBaseCellAreas::SetText(const std::string& text) {
  Clear();
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(Separator, start);
    if (end == std::string::npos) end = text.size();
    if (end > start) AddRef(text.substr(start, end - start));
    start = end + 1;
  }
}

// Writes c even when there is no overlap; its corners are then crossed and must not be used, so
// check the result first.
bool TBaseCellAreas::IntersectRect(const TXLSCellArea& a, const TXLSCellArea& b, TXLSCellArea& c) {
  c.Col1 = std::max(a.Col1, b.Col1);
  c.Row1 = std::max(a.Row1, b.Row1);
  c.Col2 = std::min(a.Col2, b.Col2);
  c.Row2 = std::min(a.Row2, b.Row2);
  return c.Col1 <= c.Col2 && c.Row1 <= c.Row2;
}

// The parts above and below take the full width, those left and right only the rows shared with r,
// so no two pieces overlap. Cutting columns and rows 1..2 out of columns and rows 0..4 gives row
// 0, rows 3..4, then column 0 and columns 3..4 for rows 1..2: 5 + 10 + 2 + 4 = 21 of the 25 cells.
// A rectangle that misses the area gives the whole area back as pieces; one that covers it gives
// 0.
int TBaseCellAreas::CutArea(int index, const TXLSCellArea& r, TXLSCellArea pieces[4]) const {
  const TXLSCellArea a = GetItems(index)->GetArea();
  int n = 0;
  if (a.Row1 < r.Row1) pieces[n++] = Rect(a.Col1, a.Row1, a.Col2, std::min(a.Row2, r.Row1 - 1));
  if (a.Row2 > r.Row2) pieces[n++] = Rect(a.Col1, std::max(a.Row1, r.Row2 + 1), a.Col2, a.Row2);
  const int shared1 = std::max(a.Row1, r.Row1);
  const int shared2 = std::min(a.Row2, r.Row2);
  if (shared1 <= shared2) {
    if (a.Col1 < r.Col1) pieces[n++] = Rect(a.Col1, shared1, std::min(a.Col2, r.Col1 - 1), shared2);
    if (a.Col2 > r.Col2) pieces[n++] = Rect(std::max(a.Col1, r.Col2 + 1), shared1, a.Col2, shared2);
  }
  return n;
}

// Compares addresses, not corners, because a list may hold several equal areas. The pointer itself
// is not followed.
int TBaseCellAreas::IndexOfArea(const TCellArea* area) const {
  for (size_t i = 0; i < FItems.size(); ++i)
    if (FItems[i].get() == area) return static_cast<int>(i);
  return -1;
}

// ---------------------------------------------------------------------------
// TCellAreas

bool TCellAreas::ClipArea(int& col1, int& row1, int& col2, int& row2) {
  // An area wholly off the sheet is refused with its corners untouched; one partly off is trimmed
  // to the sheet.
  if (col1 > XLS_MAXCOL || row1 > XLS_MAXROW || col2 < 0 || row2 < 0) return false;
  col1 = std::max(col1, 0);
  row1 = std::max(row1, 0);
  col2 = std::min(col2, XLS_MAXCOL);
  row2 = std::min(row2, XLS_MAXROW);
  return true;
}

// Grows an existing area instead of adding one, but only where the union is still a rectangle: the
// same columns with touching or overlapping rows, or the reverse. With rows 0..2 present, rows
// 3..5 in the same columns extend it to 0..5. An area already covered returns true without a
// change. A new area that sticks out on both sides is not joined.
bool TCellAreas::TryJoin(int col1, int row1, int col2, int row2) {
  for (auto& p : FItems) {
    TCellArea& a = *p;
    if (a.GetCol1() <= col1 && a.GetRow1() <= row1 && a.GetCol2() >= col2 && a.GetRow2() >= row2) return true;
    if (a.GetCol1() == col1 && a.GetCol2() == col2) {
      if (row2 >= a.GetRow1() - 1 && row2 <= a.GetRow2()) {
        a.SetRow1(std::min(a.GetRow1(), row1));
        return true;
      }
      if (row1 >= a.GetRow1() && row1 <= a.GetRow2() + 1) {
        a.SetRow2(std::max(a.GetRow2(), row2));
        return true;
      }
    }
    if (a.GetRow1() == row1 && a.GetRow2() == row2) {
      if (col2 >= a.GetCol1() - 1 && col2 <= a.GetCol2()) {
        a.SetCol1(std::min(a.GetCol1(), col1));
        return true;
      }
      if (col1 >= a.GetCol1() && col1 <= a.GetCol2() + 1) {
        a.SetCol2(std::max(a.GetCol2(), col2));
        return true;
      }
    }
  }
  return false;
}

// Untouched areas keep their order and objects; cut ones are replaced by new areas at the end of
// the list, so their old pointers are no longer valid.
void TCellAreas::DeleteArea(int col1, int row1, int col2, int row2) {
  const TXLSCellArea rect = Rect(col1, row1, col2, row2);
  const int n = Count();
  std::vector<TXLSCellArea> added;
  std::vector<std::unique_ptr<TCellArea>> kept;
  kept.reserve(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    if (FItems[static_cast<size_t>(i)]->IntersectsRect(col1, row1, col2, row2)) {
      TXLSCellArea pieces[4];
      const int k = CutArea(i, rect, pieces);
      added.insert(added.end(), pieces, pieces + k);
    } else {
      kept.push_back(std::move(FItems[static_cast<size_t>(i)]));
    }
  }
  FItems = std::move(kept);
  // Added only after the loop, so that the pieces are not themselves examined.
  for (const auto& a : added) AddAreaRec(a);
}

// Takes its argument by value because ClipArea changes it. Joining is tried first; failing that,
// the target is cut out of the existing areas so the new one does not overlap them.
void TCellAreas::PlaceShifted(TXLSCellArea a) {
  if (!ClipArea(a.Col1, a.Row1, a.Col2, a.Row2)) return;
  if (TryJoin(a.Col1, a.Row1, a.Col2, a.Row2)) return;
  DeleteArea(a.Col1, a.Row1, a.Col2, a.Row2);
  AddAreaRec(a);
}

// Copies only the part of each area inside the source: rows 0..3 with source rows 2..5 and dr = 10
// add rows 12..13. The shifted parts are collected first, because PlaceShifted changes the list
// being walked.
void TCellAreas::CopyArea(int col1, int row1, int col2, int row2, int dc, int dr) {
  const TXLSCellArea rect = Rect(col1, row1, col2, row2);
  std::vector<TXLSCellArea> shifted;
  for (const auto& a : FItems) {
    TXLSCellArea c;
    if (IntersectRect(a->GetArea(), rect, c)) shifted.push_back(Rect(c.Col1 + dc, c.Row1 + dr, c.Col2 + dc, c.Row2 + dr));
  }
  for (const auto& s : shifted) PlaceShifted(s);
}

void TCellAreas::MoveArea(int col1, int row1, int col2, int row2, int dc, int dr) {
  const TXLSCellArea rect = Rect(col1, row1, col2, row2);
  // A snapshot of the areas present at the start, so that parts already placed do not lengthen the
  // walk.
  std::vector<const TCellArea*> originals;
  for (const auto& a : FItems) originals.push_back(a.get());
  for (const TCellArea* orig : originals) {
    // Looked up before it is dereferenced, since placing an earlier part may have removed this
    // area.
    const int i = IndexOfArea(orig);
    if (i < 0) continue;
    TXLSCellArea c;
    if (!IntersectRect(orig->GetArea(), rect, c)) continue;
    TXLSCellArea pieces[4];
    const int k = CutArea(i, rect, pieces);
    // Deleted before its shifted part is placed, otherwise that part could join the very area
    // being moved. The pieces outside the source stay where they were.
    Delete(i);
    for (int p = 0; p < k; ++p) AddAreaRec(pieces[p]);
    PlaceShifted(Rect(c.Col1 + dc, c.Row1 + dr, c.Col2 + dc, c.Row2 + dr));
  }
}

// Trims the list to the rectangle and drops areas outside it. Survivors keep their objects.
// Returns the last area, or nullptr when none is left.
TCellArea* TCellAreas::IntersectArea(int col1, int row1, int col2, int row2) {
  const TXLSCellArea rect = Rect(col1, row1, col2, row2);
  std::vector<std::unique_ptr<TCellArea>> kept;
  for (auto& a : FItems) {
    TXLSCellArea c;
    if (IntersectRect(a->GetArea(), rect, c)) {
      a->SetArea(c);
      kept.push_back(std::move(a));
    }
  }
  FItems = std::move(kept);
  return Last();
}

// Areas pushed over the sheet's edge are trimmed for good: columns 0..2 moved by -1 become 0..1,
// and moving back gives 1..2. Areas wholly off the sheet are dropped.
void TCellAreas::Move(int dc, int dr) {
  std::vector<std::unique_ptr<TCellArea>> kept;
  for (auto& a : FItems) {
    int c1 = a->GetCol1() + dc, r1 = a->GetRow1() + dr, c2 = a->GetCol2() + dc, r2 = a->GetRow2() + dr;
    if (!ClipArea(c1, r1, c2, r2)) continue;
    a->Assign(c1, r1, c2, r2);
    kept.push_back(std::move(a));
  }
  FItems = std::move(kept);
}

// ---------------------------------------------------------------------------
// TSolidCellAreas

void TSolidCellAreas::CopyArea(int col1, int row1, int col2, int row2, int dc, int dr) {
  // With no shift each copy would meet its own original and count as a collision.
  if (dc == 0 && dr == 0) return;
  CopyFailed = false;
  std::vector<TXLSCellArea> shifted;
  for (const auto& a : FItems) {
    // Only areas wholly inside the source are copied; one that is partly inside is passed over.
    if (!a->InsideOf(col1, row1, col2, row2)) continue;
    const TXLSCellArea s =
        Rect(a->GetCol1() + dc, a->GetRow1() + dr, a->GetCol2() + dc, a->GetRow2() + dr);
    if (WbUtils::IsValidArea(s.Col1, s.Row1, s.Col2, s.Row2)) shifted.push_back(s);
  }
  // All copies are checked before the first is added, so a collision leaves the list unchanged and
  // sets CopyFailed.
  for (const auto& s : shifted)
    if (Intersects(s.Col1, s.Row1, s.Col2, s.Row2)) {
      CopyFailed = true;
      return;
    }
  for (const auto& s : shifted) AddAreaRec(s);
}

void TSolidCellAreas::DeleteArea(int col1, int row1, int col2, int row2) {
  const TXLSCellArea rect = Rect(col1, row1, col2, row2);
  for (int i = 0; i < Count();) {
    TCellArea* a = FItems[static_cast<size_t>(i)].get();
    if (!a->IntersectsRect(col1, row1, col2, row2)) {
      ++i;
      continue;
    }
    // The index stays put after a deletion, as the next area has moved into this slot.
    if (a->InsideOf(col1, row1, col2, row2)) {
      Delete(i);
      continue;
    }
    TXLSCellArea pieces[4];
    const int k = CutArea(i, rect, pieces);
    // Only a cut that leaves one rectangle is accepted. Columns and rows 1..3 with columns 0..5,
    // rows 3..9 deleted shrink to rows 1..2; deleting just the middle cell would leave four pieces
    // and throws.
    if (k > 1) throw Exception(kMergedPartError);
    if (k == 1) a->SetArea(pieces[0]);
    ++i;
  }
}

// Unlike the TCellAreas method, this merges: the areas touching the rectangle are replaced by one
// new area that covers them and the rectangle. It never returns nullptr.
TCellArea* TSolidCellAreas::IntersectArea(int col1, int row1, int col2, int row2) {
  TXLSCellArea cover = Rect(col1, row1, col2, row2);
  for (int i = 0; i < Count();) {
    TCellArea* a = FItems[static_cast<size_t>(i)].get();
    if (a->IntersectsRect(col1, row1, col2, row2)) {
      cover.Col1 = std::min(cover.Col1, a->GetCol1());
      cover.Row1 = std::min(cover.Row1, a->GetRow1());
      cover.Col2 = std::max(cover.Col2, a->GetCol2());
      cover.Row2 = std::max(cover.Row2, a->GetRow2());
      Delete(i);
    } else {
      ++i;
    }
  }
  return AddAreaRec(cover);
}

void TSolidCellAreas::Move(int, int) { throw Exception("TSolidCellAreas.Move not implemented"); }

void TSolidCellAreas::MoveArea(int col1, int row1, int col2, int row2, int dc, int dr) {
  // Every area is checked before any is changed, so this exception leaves the list as it was. A
  // corner on an area's border row or column passes.
  for (const auto& a : FItems)
    if (a->ContainsStrictly(col1, row1) || a->ContainsStrictly(col2, row1) || a->ContainsStrictly(col1, row2) ||
        a->ContainsStrictly(col2, row2))
      throw Exception(kMergedPartError);
  std::vector<std::unique_ptr<TCellArea>> kept;
  for (auto& p : FItems) {
    TCellArea& a = *p;
    int c1 = a.GetCol1(), r1 = a.GetRow1(), c2 = a.GetCol2(), r2 = a.GetRow2();
    if (c1 >= col1 && c1 <= col2) c1 += dc;
    if (r1 >= row1 && r1 <= row2) r1 += dr;
    if ((c2 >= col1 && c2 <= col2) || (c2 == col1 + dc && c2 <= col2)) c2 += dc;
    if ((r2 >= row1 && r2 <= row2) || (r2 == row1 + dr && r2 <= row2)) r2 += dr;
    // The edges shift separately and can end up crossed; such an area is dropped.
    if (c2 < c1 || r2 < r1) continue;
    a.Assign(c1, r1, c2, r2);
    kept.push_back(std::move(p));
  }
  FItems = std::move(kept);
}

// ---------------------------------------------------------------------------
// Cell references

bool TCellRef::SetAsString(const std::string& text) {
  int c = 0, r = 0;
  if (!WbUtils::RefStrToColRow(text, c, r)) return false;
  Col = c;
  Row = r;
  return true;
}

// The reference is parsed before it is stored, so a bad text returns nullptr and adds no entry.
// The list owns the result.
TCellRef* TCellRefs::Add(const std::string& text) {
  auto ref = std::make_unique<TCellRef>();
  if (!ref->SetAsString(text)) return nullptr;
  FItems.push_back(std::move(ref));
  return FItems.back().get();
}

TCellRef* TCellRefs::GetItems(int index) const {
  if (index < 0 || index >= Count()) RaiseListIndexError(index);
  return FItems[static_cast<size_t>(index)].get();
}
