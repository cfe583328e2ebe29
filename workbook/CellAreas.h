/*
 * Splits the work between a single area, the operations common to any list, and two lists that
 * differ in how they edit. TCellArea does its arithmetic through virtual corner accessors, so
 * storage can vary; the lists create areas through CreateObject and own them. Pointers handed out
 * are borrowed and end with the area's removal. Corners are inclusive, and setting them neither
 * orders nor checks them, so callers pass the upper left corner first.
 */
#pragma once
// Rectangular cell areas and lists of them ("sqref" lists). TCellAreas may
// overlap (selections, conditional formats, validations); TSolidCellAreas never
// do (merged cells). Coordinates are zero-based.
#include <memory>
#include <string>
#include <vector>

#include "UObject.h"
#include "WbUtils.h"

// An area without storage of its own: a derived class supplies the four corners, and the other
// methods use only these accessors.
class TCellArea : public TObject {
public:
  virtual int GetCol1() const = 0;
  virtual int GetRow1() const = 0;
  virtual int GetCol2() const = 0;
  virtual int GetRow2() const = 0;
  virtual void SetCol1(int value) = 0;
  virtual void SetRow1(int value) = 0;
  virtual void SetCol2(int value) = 0;
  virtual void SetRow2(int value) = 0;

  std::string AsText() const;
  TXLSCellArea GetArea() const;
  void SetArea(const TXLSCellArea& area);
  void Assign(int col1, int row1, int col2, int row2);
  void SetCell(int col, int row);
  bool Equals(const TCellArea& other) const;
  bool InsideOf(int col1, int row1, int col2, int row2) const;
  bool ContainsStrictly(int col, int row) const;
  bool IntersectsRect(int col1, int row1, int col2, int row2) const;
};

// The plain storage that CreateObject uses by default; a new one is the single cell 0, 0.
class TCellAreaImpl : public TCellArea {
public:
  int GetCol1() const override { return Col1; }
  int GetRow1() const override { return Row1; }
  int GetCol2() const override { return Col2; }
  int GetRow2() const override { return Row2; }
  void SetCol1(int value) override { Col1 = value; }
  void SetRow1(int value) override { Row1 = value; }
  void SetCol2(int value) override { Col2 = value; }
  void SetRow2(int value) override { Row2 = value; }
  int Col1 = 0, Row1 = 0, Col2 = 0, Row2 = 0;
};

// Not copyable, since it owns its areas through unique pointers.
class TBaseCellAreas : public TObject {
public:
  TBaseCellAreas() = default;
  TBaseCellAreas(const TBaseCellAreas&) = delete;
  TBaseCellAreas& operator=(const TBaseCellAreas&) = delete;

  // Override to make the list hold another kind of TCellArea.
  virtual std::unique_ptr<TCellArea> CreateObject();
  virtual void CopyArea(int col1, int row1, int col2, int row2, int deltaCol, int deltaRow);
  virtual void DeleteArea(int col1, int row1, int col2, int row2) = 0;
  // The two lists differ here: TCellAreas trims its areas to the rectangle and may return nullptr,
  // while TSolidCellAreas merges those touching it into one.
  virtual TCellArea* IntersectArea(int col1, int row1, int col2, int row2) = 0;
  virtual void Move(int deltaCol, int deltaRow) = 0;
  virtual void MoveArea(int col1, int row1, int col2, int row2, int deltaCol, int deltaRow) = 0;

  int Count() const { return static_cast<int>(FItems.size()); }
  TCellArea* GetItems(int index) const;
  TCellArea* Add();
  TCellArea* AddCell(int col, int row);
  TCellArea* AddArea(int col1, int row1, int col2, int row2);
  TCellArea* AddAreaRec(const TXLSCellArea& area);
  // Raises a list index error outside 0 .. Count - 1; later areas move down by one index.
  void Delete(int index);
  void Clear() { FItems.clear(); }
  int Find(int col1, int row1, int col2, int row2) const;
  int CellInAreas(int col, int row) const;
  bool Intersects(int col1, int row1, int col2, int row2) const;
  std::string GetText() const;
  // Appends the area a reference text names; a text that is no reference
  // appends nothing and gives nullptr.
  TCellArea* AddRef(const std::string& text);
  void SetText(const std::string& text);

  // Puts the common part into c; false when there is none, and c is then not a usable area.
  static bool IntersectRect(const TXLSCellArea& a, const TXLSCellArea& b, TXLSCellArea& c);
  // The parts of area index outside rect: above, below, left, right.
  int CutArea(int index, const TXLSCellArea& rect, TXLSCellArea pieces[4]) const;

  // Used both to split and to join reference lists, so text from GetText can be split again by
  // SetText.
  static constexpr char Separator = ' ';

protected:
  int IndexOfArea(const TCellArea* area) const;
  // The order matters: searches return the first match, and Last gives the most recently appended
  // area.
  std::vector<std::unique_ptr<TCellArea>> FItems;
};

class TCellAreas : public TBaseCellAreas {
public:
  void CopyArea(int col1, int row1, int col2, int row2, int deltaCol, int deltaRow) override;
  void DeleteArea(int col1, int row1, int col2, int row2) override;
  TCellArea* IntersectArea(int col1, int row1, int col2, int row2) override;
  void Move(int deltaCol, int deltaRow) override;
  void MoveArea(int col1, int row1, int col2, int row2, int deltaCol, int deltaRow) override;

  // Returns nullptr for an empty list.
  TCellArea* Last() const { return FItems.empty() ? nullptr : FItems.back().get(); }
  // True when an existing area already covers the rectangle or was extended to do so; false means
  // nothing changed and the caller must add it.
  bool TryJoin(int col1, int row1, int col2, int row2);
  // Trims the corners in place to the sheet; false, with no change, for an area wholly outside.
  static bool ClipArea(int& col1, int& row1, int& col2, int& row2);

private:
  void PlaceShifted(TXLSCellArea area);
};

// Throws rather than split an area when part of it is deleted, and does not support Move, which
// throws on every call.
class TSolidCellAreas : public TBaseCellAreas {
public:
  void CopyArea(int col1, int row1, int col2, int row2, int deltaCol, int deltaRow) override;
  void DeleteArea(int col1, int row1, int col2, int row2) override;
  TCellArea* IntersectArea(int col1, int row1, int col2, int row2) override;
  void Move(int deltaCol, int deltaRow) override;
  void MoveArea(int col1, int row1, int col2, int row2, int deltaCol, int deltaRow) override;

  // Set when CopyArea met an existing area and copied nothing. A copy with a zero shift returns
  // before resetting it.
  bool CopyFailed = false;
};

class TCellRef : public TObject {
public:
  void Clear() { Col = 0; Row = 0; }
  std::string GetAsString() const { return WbUtils::ColRowToRefStr(Col, Row); }
  // False (and the reference unchanged) for a text that is no cell reference.
  bool SetAsString(const std::string& text);
  int Col = 0;
  int Row = 0;
};

// Owns its references; Clear ends every pointer that Add or GetItems gave out.
class TCellRefs : public TObject {
public:
  TCellRef* Add(const std::string& text);
  int Count() const { return static_cast<int>(FItems.size()); }
  TCellRef* GetItems(int index) const;
  void Clear() { FItems.clear(); }

private:
  std::vector<std::unique_ptr<TCellRef>> FItems;
};
