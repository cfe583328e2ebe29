#pragma once
// The links of a workbook to outside sources that its formulas and names
// refer to as [1], [2], ...: another workbook (its file, sheet names, defined
// names and the cell values last read from it), a DDE conversation or an OLE
// object. Their order is the order of those numbers, so it is kept as read.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "WbCommon.h"
#include "WbUtils.h"

enum TXLSExternalValueType : uint8_t { xevNone = 0, xevNil, xevBoolean, xevNumber, xevError, xevText };

// A cached value of a linked cell or DDE item.
struct TXLSExternalValue {
  TXLSExternalValueType Type = xevNone;
  bool Boolean = false;
  double Number = 0;
  TWbCellError Error = errUnknown;
  // The text of a text value; of an error value, the error as read, so that
  // an error this model has no code for is written back as it was.
  std::string Text;
};

struct TXLSExternalCell {
  int Col = 0;
  int Row = 0;
  uint32_t Vm = 0; // value metadata index; 0 when none
  TXLSExternalValue Value;
};

struct TXLSExternalRow {
  int Row = 0; // zero-based
  std::vector<TXLSExternalCell> Cells;
};

struct TXLSExternalSheetData {
  int SheetId = 0;
  bool RefreshError = false;
  std::vector<TXLSExternalRow> Rows;
};

struct TXLSExternalName {
  std::string Name;
  std::string RefersTo;
  int SheetId = -1; // -1: a name of the whole book
};

class TXLSExternalBook : public TObject {
public:
  std::string FileName; // the target as stored in the package
  std::vector<std::string> SheetNames;
  std::vector<TXLSExternalName> DefinedNames;
  std::vector<TXLSExternalSheetData> SheetDataSet;
};

struct TXLSDdeItem {
  std::string Name = "0";
  bool Ole = false;
  bool Advise = false;
  bool PreferPic = false;
  bool HasValues = false;
  int Rows = 1;
  int Cols = 1;
  std::vector<TXLSExternalValue> Values;
};

class TXLSDdeLink : public TObject {
public:
  std::string Service;
  std::string Topic;
  std::vector<TXLSDdeItem> Items;
};

struct TXLSOleItem {
  std::string Name;
  bool Icon = false;
  bool Advise = false;
  bool PreferPic = false;
};

class TXLSOleLink : public TObject {
public:
  std::string Target; // the OLE source as stored in the package
  std::string ProgId;
  std::vector<TXLSOleItem> Items;
};

// One link holds one kind of source; the others stay nullptr.
class TXLSExternalLink : public TObject {
public:
  std::unique_ptr<TXLSExternalBook> Book;
  std::unique_ptr<TXLSDdeLink> Dde;
  std::unique_ptr<TXLSOleLink> Ole;
};

class TXLSExternalLinks : public TWbList<TXLSExternalLink> {};
