#pragma once
// A formula text as the tree the BIFF8 encoder writes tokens from: operands
// (constants, references, names), operators with Excel's precedence, calls
// and parentheses, and where the user typed spaces that the tokens can keep.
// Nothing here knows the workbook: sheet and defined names stay texts.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// One cell of a reference, 0-based, with its "$" marks.
struct TFormulaCell {
  int Col = 0;
  int Row = 0;
  bool ColAbs = false;
  bool RowAbs = false;
};

// The part of a reference before "!": [Book]First:Last, or "#REF!" for a
// sheet that is gone.
struct TFormulaSheetPrefix {
  int Book = 0;          // the n of "[n]", 0 for this workbook or a book named by its file
  std::string BookName;  // the file name of "[prices.xls]"
  std::string First;     // as written, quotes removed; empty for a sheet that is gone
  std::string Last;      // empty for a single sheet
  bool Deleted = false;  // "#REF!A1"
  bool ThisBook = false; // "[0]!Rate": the workbook's own name, not a sheet's
  std::string Dde;       // "MTX|DATA" of "MTX|DATA!ITEM": a DDE conversation
};

// One value of an array constant.
struct TFormulaArrayValue {
  enum TKind : uint8_t { avNumber, avString, avBool, avError };
  TKind Kind = avNumber;
  uint8_t Code = 0;  // the boolean, or the BIFF error code
  double Number = 0;
  std::string Text;
};

struct TFormulaArray {
  int Rows = 0;
  int Cols = 0;
  std::vector<TFormulaArrayValue> Values;  // row by row
};

// A run of spaces or line breaks the user typed, as a byte range of the text.
struct TFormulaSpace {
  uint32_t Start = 0;
  uint32_t Length = 0;
};

struct TFormulaNode {
  enum TKind : uint8_t {
    fnNumber,
    fnString,
    fnBool,
    fnError,
    fnArray,     // Index: the array constant
    fnMissArg,   // an argument left empty
    fnRef,       // A
    fnArea,      // A:B; whole columns and rows have their full extent
    fnRefError,  // "#REF!" after a sheet prefix
    fnName,      // Text
    fnUnary,     // Op: the token of unary plus, minus or percent; Left
    fnBinary,    // Op: the token of the operator; Left, Right
    fnParen,     // Left; Space before "(", CloseSpace before ")"
    fnFunc,      // Text: the name as written; Args
  };
  TKind Kind = fnNumber;
  uint8_t Op = 0;       // operator token id, boolean value or error code
  bool WholeRows = false;  // fnArea "1:3"
  bool WholeCols = false;  // fnArea "A:C"
  bool CellBeyond = false; // fnName whose text is a cell beyond an XLS sheet ("On2")
  int Prefix = -1;      // index of the sheet prefix, -1 when there is none
  int Index = -1;       // fnArray: index of the array constant
  int Left = -1;
  int Right = -1;
  int ArgBegin = 0;     // fnFunc: the arguments' node indexes in TFormulaTree::Args
  int ArgCount = 0;
  uint32_t Pos = 0;     // byte offset of the node's text (its operator for operators)
  uint32_t NamePos = 0; // fnName: byte offset of the name itself, after its prefix
  double Number = 0;
  std::string Text;
  TFormulaCell A, B;
  // Spaces typed before the node's text (before the operator sign of an
  // operator), and before the closing ")" of a parenthesis or call.
  TFormulaSpace Space, CloseSpace;
};

struct TFormulaTree {
  std::vector<TFormulaNode> Nodes;
  std::vector<int> Args;
  std::vector<TFormulaSheetPrefix> Prefixes;
  std::vector<TFormulaArray> Arrays;
  int Root = -1;
};

// The deepest nesting of parentheses, calls and operators a formula may have.
constexpr int MaxFormulaDepth = 200;
// The most nodes a tree may have. Each node becomes at least one byte of
// tokens, so a formula of more nodes is longer than a cell formula may be;
// the bound also keeps a hostile text from costing more than a little memory.
constexpr int MaxFormulaNodes = 1024;
// The most values of one array constant (each takes at least 9 bytes of the
// FORMULA record's 8,224).
constexpr int MaxFormulaArrayValues = 1024;

// Parses the text (one leading "=" is dropped). False with error set to the
// reason when the text is no formula. References outside an XLS sheet
// (256 columns, 65,536 rows) and trees past the bounds above are errors too.
// With topUnion a list "A1,B2" at the top is the union of its items, as in a
// defined name.
bool ParseFormulaText(std::string_view text, TFormulaTree& tree, std::string& error, bool topUnion = false);

// The 1-based position, in UTF-16 units, of that byte offset of the text.
int FormulaTextPosition(std::string_view text, uint32_t offset);
