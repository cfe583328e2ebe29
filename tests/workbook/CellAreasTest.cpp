/*
 * Pins down how lists of cell rectangles read and write reference text, look up cells, join, cut,
 * copy, move and clip. Coordinates are zero based with the column first, so (1, 1, 2, 4) is B2:C5.
 * Each list is checked mainly through GetText, where the order of the areas counts too. TCellAreas
 * may split or join what it holds, while TSolidCellAreas keeps an area in one piece or refuses.
 */
#include <gtest/gtest.h>

#include "TestSupport.h"

#include "CellAreas.h"
#include "UException.h"

TEST(CellAreas, TextRoundTrip) {
  TCellAreas areas;
  areas.AddCell(0, 0);
  areas.AddArea(1, 1, 2, 4);
  EXPECT_EQ(areas.GetText(), "A1 B2:C5");
  TCellAreas back;
  back.SetText("A1 B2:C5");
  ASSERT_EQ(back.Count(), 2);
  EXPECT_EQ(back.Find(0, 0, 0, 0), 0);
  EXPECT_EQ(back.Find(1, 1, 2, 4), 1);
  back.SetText("");
  EXPECT_EQ(back.Count(), 0);
  // Whole columns run to the last row and whole rows to the last column. The sheet prefix is
  // dropped, so the third area reads back as D4:E5.
  back.SetText("A:C  2:5 Sheet1!D4:E5");
  ASSERT_EQ(back.Count(), 3);
  EXPECT_EQ(back.GetItems(0)->GetRow2(), XLS_MAXROW);
  EXPECT_EQ(back.GetItems(1)->GetCol2(), XLS_MAXCOL);
  EXPECT_EQ(back.GetItems(2)->AsText(), "D4:E5");
  // A broken reference in a file is left out.
  back.SetText("A1 ZZZZ9 B2");
  EXPECT_EQ(back.GetText(), "A1 B2");
}

TEST(CellAreas, Lookups) {
  TCellAreas areas;
  areas.AddArea(0, 0, 1, 1);
  areas.AddArea(5, 5, 6, 8);
  EXPECT_EQ(areas.CellInAreas(6, 7), 1);
  EXPECT_EQ(areas.CellInAreas(3, 3), -1);
  EXPECT_TRUE(areas.Intersects(1, 1, 3, 3));
  EXPECT_FALSE(areas.Intersects(2, 2, 4, 4));
  EXPECT_EQ(areas.Last()->GetRow2(), 8);
  EXPECT_TRUE(areas.GetItems(1)->ContainsStrictly(5 + 0, 6) == false);
  TXLSCellArea c;
  TXLSCellArea a, b;
  a.Assign(0, 0, 5, 5);
  b.Assign(3, 3, 9, 9);
  EXPECT_TRUE(TBaseCellAreas::IntersectRect(a, b, c));
  EXPECT_EQ(c.AsRefStr(), "D4:F6");
}

TEST(CellAreas, TryJoin) {
  struct Case {
    int c1, r1, c2, r2;
    bool joined;
    const char* text;
  } cases[] = {
      {0, 2, 1, 2, true, "A1:B3"},   // A3:B3 below
      {2, 0, 2, 1, true, "A1:C2"},   // C1:C2 right
      {0, 4, 1, 4, false, "A1:B2"},  // A5:B5 apart
      {0, 0, 0, 0, true, "A1:B2"},   // covered
  };
  // A join has to give a plain rectangle: A3:B3 extends the full width of A1:B2, while A5:B5
  // leaves a gap. A covered area counts as joined and changes nothing.
  for (const auto& c : cases) {
    TCellAreas areas;
    areas.AddArea(0, 0, 1, 1);
    EXPECT_EQ(areas.TryJoin(c.c1, c.r1, c.c2, c.r2), c.joined);
    EXPECT_EQ(areas.GetText(), c.text);
  }
}

TEST(CellAreas, DeleteAreaCutsIntoPieces) {
  TCellAreas areas;
  areas.AddArea(0, 0, 2, 2);
  // Cutting B2 out of A1:C3 leaves the full-width strips above and below first, then the left and
  // right remains.
  areas.DeleteArea(1, 1, 1, 1);
  EXPECT_EQ(areas.GetText(), "A1:C1 A3:C3 A2 C2");
}

TEST(CellAreas, ClipArea) {
  int c1 = -5, r1 = -5, c2 = 3, r2 = 3;
  EXPECT_TRUE(TCellAreas::ClipArea(c1, r1, c2, r2));
  EXPECT_EQ((std::vector<int>{c1, r1, c2, r2}), (std::vector<int>{0, 0, 3, 3}));
  c1 = 20000, r1 = 0, c2 = 20001, r2 = 0;
  EXPECT_FALSE(TCellAreas::ClipArea(c1, r1, c2, r2));
}

TEST(CellAreas, CopyMoveIntersect) {
  TCellAreas areas;
  areas.AddArea(0, 0, 1, 1);
  areas.CopyArea(0, 0, 1, 1, 0, 2);  // joins below
  EXPECT_EQ(areas.GetText(), "A1:B4");
  areas.MoveArea(0, 0, 1, 3, 5, 0);
  EXPECT_EQ(areas.GetText(), "F1:G4");
  areas.Move(-16384, 0);
  EXPECT_EQ(areas.Count(), 0);
  areas.AddArea(0, 0, 9, 9);
  areas.AddArea(20, 20, 21, 21);
  // Each area is cut to the window, so A1:J10 keeps columns and rows 5 to 9. The last area left is
  // returned, or null when nothing overlaps.
  TCellArea* last = areas.IntersectArea(5, 5, 30, 30);
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(areas.GetText(), "F6:J10 U21:V22");
  EXPECT_EQ(last->AsText(), "U21:V22");
  EXPECT_EQ(areas.IntersectArea(100, 100, 101, 101), nullptr);
}

TEST(SolidCellAreas, DeleteArea) {
  TSolidCellAreas merged;
  merged.AddArea(0, 0, 2, 2);
  // Row 1 spans the full width, so one rectangle remains. Taking out B2 alone would not leave one,
  // hence the error.
  merged.DeleteArea(0, 0, 2, 0);
  EXPECT_EQ(merged.GetText(), "A2:C3");
  EXPECT_EQ(ErrorOf([&] { merged.DeleteArea(1, 1, 1, 1); }), "Can not change part of a merged cell");
  merged.DeleteArea(0, 0, 5, 5);
  EXPECT_EQ(merged.Count(), 0);
}

TEST(SolidCellAreas, CopyRefusesOverlap) {
  TSolidCellAreas merged;
  merged.AddArea(0, 0, 1, 1);
  merged.AddArea(0, 3, 1, 4);
  merged.CopyArea(0, 0, 1, 1, 0, 2);  // would overlap A4:B5
  EXPECT_TRUE(merged.CopyFailed);
  EXPECT_EQ(merged.Count(), 2);
  // The next copy clears the flag of the refused one, so CopyFailed tells about the latest call.
  merged.CopyArea(0, 0, 1, 1, 5, 0);
  EXPECT_FALSE(merged.CopyFailed);
  EXPECT_EQ(merged.GetText(), "A1:B2 A4:B5 F1:G2");
  merged.CopyArea(0, 0, 1, 1, 0, 0);
  EXPECT_EQ(merged.Count(), 3);
}

TEST(SolidCellAreas, IntersectMoveAndUnsupportedMove) {
  TSolidCellAreas merged;
  merged.AddArea(0, 0, 1, 1);
  merged.AddArea(3, 3, 4, 4);
  // B2:D4 touches both areas, and instead of being cut they are replaced by the one rectangle that
  // covers both.
  TCellArea* cover = merged.IntersectArea(1, 1, 3, 3);
  EXPECT_EQ(cover->AsText(), "A1:E5");
  EXPECT_EQ(merged.Count(), 1);
  EXPECT_THROW(merged.MoveArea(2, 2, 10, 10, 1, 0), Exception);  // corner inside
  EXPECT_EQ(merged.GetText(), "A1:E5");
  merged.MoveArea(0, 0, 10, 10, 2, 3);
  EXPECT_EQ(merged.GetText(), "C4:G8");
  EXPECT_EQ(ErrorOf([&] { merged.Move(1, 1); }), "TSolidCellAreas.Move not implemented");
}

TEST(CellRefList, AddAndRead) {
  TCellRefs refs;
  ASSERT_NE(refs.Add("C7"), nullptr);
  EXPECT_EQ(refs.Add("not a ref"), nullptr);
  EXPECT_EQ(refs.Count(), 1);
  EXPECT_EQ(refs.GetItems(0)->GetAsString(), "C7");
  refs.GetItems(0)->Clear();
  EXPECT_EQ(refs.GetItems(0)->GetAsString(), "A1");
}
