#pragma once
// The cell data of a worksheet part: rows, cells and formulas. A sheet of any
// size passes through one reusable row and one reusable cell: reading hands
// each finished cell and row to an event, writing asks an event for one item
// after the other and writes it at once. Nothing here allocates per row or
// per cell once the reused objects have grown to the longest texts seen.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "XLSXbLists.h"
#include "XPGBase.h"

// A blank-separated attribute into the list's items (the list is emptied first).
void XbReadStringList(std::string_view text, TStringXbList& list);
// The items joined with single blanks, built in the caller's buffer.
const std::string& XbJoinStringList(const TStringXbList& list, std::string& buffer);

class TCT_Rst;
class TCT_ExtensionList;

// Names of unknown attributes already reported in the current part, so that an
// attribute repeated on every row or cell (x14ac:dyDescent) is reported once.
// Bounded: past the bound every further name is reported as it comes.
class TXbReportedNames {
public:
  // True the first time the name is seen (the caller reports it then).
  bool FirstTime(std::string_view name);
  void Clear() { FCount = 0; }

private:
  static constexpr int Bound = 64;
  std::vector<std::string> FNames; // slots reused from part to part
  int FCount = 0;
};

class TCT_CellFormula : public TXPGBase {
public:
  explicit TCT_CellFormula(TXPGDocXLSX* owner);
  static constexpr std::string_view ClassNameOf = "TCT_CellFormula";
  std::string_view ClassName() const override { return ClassNameOf; }

  uint8_t t;  // ST_CellFormulaType
  bool aca;
  std::string ref;
  bool dt2D;
  bool dtr;
  bool del1;
  bool del2;
  std::string r1;
  std::string r2;
  bool ca;
  int32_t si; // 65535: not set
  bool bx;
  std::string Text; // the formula

  void Clear() override;
  int CheckAssigned() override;
  void HandleAttributes(const TXbXMLAttributeList& attributes) override;
  void WriteAttributes(TXbWriteXML& writer) override;
};

class TCT_Cell : public TXPGBase {
public:
  explicit TCT_Cell(TXPGDocXLSX* owner);
  static constexpr std::string_view ClassNameOf = "TCT_Cell";
  std::string_view ClassName() const override { return ClassNameOf; }
  ~TCT_Cell() override;

  std::string r;
  int32_t s;
  uint8_t t; // ST_CellType
  int32_t cm;
  int32_t vm;
  bool ph;
  TCT_CellFormula f;
  std::string v;
  std::unique_ptr<TCT_Rst> is;

  void Clear() override;
  int CheckAssigned() override;
  TXPGBase* HandleElement(TXPGReader& reader) override;
  void HandleAttributes(const TXbXMLAttributeList& attributes) override;
  void WriteAttributes(TXbWriteXML& writer) override;
  void WriteElements(TXbWriteXML& writer) override;

  // Set by the sheet data that owns the cell: where repeated unknown
  // attributes are remembered.
  TXbReportedNames* FReported = nullptr;
};

class TCT_Row : public TXPGBase {
public:
  explicit TCT_Row(TXPGDocXLSX* owner);
  static constexpr std::string_view ClassNameOf = "TCT_Row";
  std::string_view ClassName() const override { return ClassNameOf; }
  ~TCT_Row() override;

  int32_t r;
  TStringXbList spans;
  int32_t s;
  bool customFormat;
  double ht;
  bool hidden;
  bool customHeight;
  int32_t outlineLevel;
  bool collapsed;
  bool thickTop;
  bool thickBot;
  bool ph;

  TCT_Cell Cell; // the reusable cell
  std::function<void(TCT_Cell& cell)> OnReadCell;
  std::function<void(TCT_Cell& cell, bool& more)> OnWriteCell;
  std::unique_ptr<TCT_ExtensionList> extLst;

  void Clear() override;
  int CheckAssigned() override;
  TXPGBase* HandleElement(TXPGReader& reader) override;
  void HandleAttributes(const TXbXMLAttributeList& attributes) override;
  void AfterTag() override;
  void WriteAttributes(TXbWriteXML& writer) override;
  void WriteElements(TXbWriteXML& writer) override;

  TXbReportedNames* FReported = nullptr;

private:
  std::string FSpansText; // reused for writing spans
};

class TCT_SheetData : public TXPGBase {
public:
  explicit TCT_SheetData(TXPGDocXLSX* owner);
  static constexpr std::string_view ClassNameOf = "TCT_SheetData";
  std::string_view ClassName() const override { return ClassNameOf; }

  TCT_Row Row; // the reusable row
  std::function<void(TCT_Row& row)> OnReadRow;
  std::function<void(TCT_Row& row, bool& more)> OnWriteRow;

  // Empties the row and forgets the unknown attributes reported so far; the
  // events stay.
  void Clear() override;
  int CheckAssigned() override;
  TXPGBase* HandleElement(TXPGReader& reader) override;
  void AfterTag() override;
  void WriteElements(TXbWriteXML& writer) override;

private:
  TXbReportedNames FReported;
};

// A column range: one reusable object per document (through TCT_Cols).
class TCT_Col : public TXPGBase {
public:
  explicit TCT_Col(TXPGDocXLSX* owner);
  static constexpr std::string_view ClassNameOf = "TCT_Col";
  std::string_view ClassName() const override { return ClassNameOf; }

  int32_t min;
  int32_t max;
  double width;
  int32_t style;
  bool hidden;
  bool bestFit;
  bool customWidth;
  bool phonetic;
  int32_t outlineLevel;
  bool collapsed;

  void Clear() override;
  int CheckAssigned() override;
  void HandleAttributes(const TXbXMLAttributeList& attributes) override;
  void WriteAttributes(TXbWriteXML& writer) override;
};

// One cols element of a worksheet. Its column events are the document's, so
// every cols element of every sheet goes through the same pair.
class TCT_Cols : public TXPGBase {
public:
  explicit TCT_Cols(TXPGDocXLSX* owner);
  static constexpr std::string_view ClassNameOf = "TCT_Cols";
  std::string_view ClassName() const override { return ClassNameOf; }

  TCT_Col Col; // the reusable column

  int CheckAssigned() override;
  TXPGBase* HandleElement(TXPGReader& reader) override;
  void AfterTag() override;
  void WriteElements(TXbWriteXML& writer) override;
};

class TCT_MergeCell : public TXPGBase {
public:
  explicit TCT_MergeCell(TXPGDocXLSX* owner) : TXPGBase(owner, 0, 1) {}
  static constexpr std::string_view ClassNameOf = "TCT_MergeCell";
  std::string_view ClassName() const override { return ClassNameOf; }

  std::string ref; // A1:B2

  void Clear() override;
  int CheckAssigned() override;
  void HandleAttributes(const TXbXMLAttributeList& attributes) override;
  void WriteAttributes(TXbWriteXML& writer) override;
};

class TCT_MergeCells : public TXPGBase {
public:
  explicit TCT_MergeCells(TXPGDocXLSX* owner);
  static constexpr std::string_view ClassNameOf = "TCT_MergeCells";
  std::string_view ClassName() const override { return ClassNameOf; }

  int32_t count = 0;
  TCT_MergeCell MergeCell; // the reusable item
  std::function<void(TCT_MergeCell& item)> OnReadMergeCell;
  // Asked first with nil: it sets more when there is at least one item.
  std::function<void(TCT_MergeCell* item, bool& more)> OnWriteMergeCell;

  void Clear() override;
  int CheckAssigned() override;
  TXPGBase* HandleElement(TXPGReader& reader) override;
  void HandleAttributes(const TXbXMLAttributeList& attributes) override;
  void AfterTag() override;
  void WriteAttributes(TXbWriteXML& writer) override;
  void WriteElements(TXbWriteXML& writer) override;
};

class TCT_Hyperlink : public TXPGBase {
public:
  explicit TCT_Hyperlink(TXPGDocXLSX* owner) : TXPGBase(owner, 0, 5) {}
  static constexpr std::string_view ClassNameOf = "TCT_Hyperlink";
  std::string_view ClassName() const override { return ClassNameOf; }

  std::string ref;
  std::string r_id; // r:id
  std::string location;
  std::string tooltip;
  std::string display;

  void Clear() override;
  int CheckAssigned() override;
  void HandleAttributes(const TXbXMLAttributeList& attributes) override;
  void WriteAttributes(TXbWriteXML& writer) override;
};

class TCT_Hyperlinks : public TXPGBase {
public:
  explicit TCT_Hyperlinks(TXPGDocXLSX* owner);
  static constexpr std::string_view ClassNameOf = "TCT_Hyperlinks";
  std::string_view ClassName() const override { return ClassNameOf; }

  TCT_Hyperlink Hyperlink; // the reusable item
  std::function<void(TCT_Hyperlink& item)> OnReadHyperlink;
  // Asked first with nil: it sets more when there is at least one item.
  std::function<void(TCT_Hyperlink* item, bool& more)> OnWriteHyperlink;

  void Clear() override;
  int CheckAssigned() override;
  TXPGBase* HandleElement(TXPGReader& reader) override;
  void AfterTag() override;
  void WriteElements(TXbWriteXML& writer) override;
};
