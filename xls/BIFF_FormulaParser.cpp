/*
 * Turns the text of a formula into a tree of nodes by recursive descent, one method per precedence
 * level. Control runs from the comparisons down through the arithmetic levels, percent, sign,
 * intersection and range to a single operand, and a parenthesis or call starts again at the top.
 * The methods share one cursor into the text and append to one tree, where nodes refer to each
 * other by index and operands come before the operator that joins them. Errors are thrown from any
 * depth and caught at the entry point, which then hands back an empty tree and a message.
 */
#include "BIFF_FormulaParser.h"

#include <charconv>
#include <cmath>
#include <utility>

#include "UUnicode.h"

namespace {

// Token ids the tree's operators carry.
constexpr uint8_t opAdd = 0x03, opSub = 0x04, opMul = 0x05, opDiv = 0x06, opPower = 0x07, opConcat = 0x08,
                  opLT = 0x09, opLE = 0x0A, opEQ = 0x0B, opGE = 0x0C, opGT = 0x0D, opNE = 0x0E, opIsect = 0x0F,
                  opUnion = 0x10, opRange = 0x11, opUplus = 0x12, opUminus = 0x13, opPercent = 0x14;

// Columns are compared 0-based and rows mostly 1-based below, so the tests read col < XlsCols but
// row <= XlsRows.
constexpr int XlsCols = 256, XlsRows = 65536;
// A reference form the text may hold although an XLS sheet is smaller.
constexpr int BookCols = 16384, BookRows = 1048576;
// Counted in UTF-16 units, not in bytes of the UTF-8 text.
constexpr int MaxTextUnits = 255;

struct TErrorLiteral {
  std::string_view Text;
  uint8_t Code;
};
// No text here is the beginning of another, so the order of the entries does not matter to the
// search.
constexpr TErrorLiteral ErrorLiterals[] = {{"#NULL!", 0x00}, {"#DIV/0!", 0x07}, {"#VALUE!", 0x0F}, {"#REF!", 0x17},
                                           {"#NAME?", 0x1D}, {"#NUM!", 0x24},   {"#N/A", 0x2A}};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
// Bytes from 0x80 up are the parts of UTF-8 characters beyond ASCII; taking them all keeps such a
// character whole within a name.
bool IsNameStart(char c) { return IsLetter(c) || c == '_' || c == '\\' || static_cast<unsigned char>(c) >= 0x80; }
// "$" is left out on purpose: Word() accepts it for references, and IsNameWord() then tells a name
// from a reference with marks.
bool IsNameChar(char c) { return IsNameStart(c) || IsDigit(c) || c == '.' || c == '?'; }
bool IsSpace(char c) { return c == ' ' || c == '\n' || c == '\r'; }

// The parser reports a bad text by throwing this; ParseFormulaText turns it
// into the error text.
struct TParseError {
  std::string Message;
};

// "$AB" -> column 27; -1 when the word is no column.
int ColumnOf(std::string_view letters) {
  // Three letters at most, so the sum stays small. "AB" gives 1 * 26 + 2 = 28, less 1 is 27. The
  // caller has already removed any "$".
  if (letters.empty() || letters.size() > 3) return -1;
  int col = 0;
  for (const char c : letters) {
    if (!IsLetter(c)) return -1;
    col = col * 26 + (UUnicode::AsciiUpperChar(c) - 'A' + 1);
  }
  return col - 1;
}

// Row number of a digit run (1-based); 0 when it is no row of a workbook.
int RowOf(std::string_view digits) {
  // Seven digits hold 1048576, and the limit keeps a long digit run from overflowing the int. Row
  // "0" ends as 0 and so counts as no row.
  if (digits.empty() || digits.size() > 7) return 0;
  int row = 0;
  for (const char c : digits) {
    if (!IsDigit(c)) return 0;
    row = row * 10 + (c - '0');
  }
  return row <= BookRows ? row : 0;
}

// What a word is when read as a cell: none, one that fits an XLS sheet, or one only a larger
// workbook has.
enum TCellWord { cwNone, cwCell, cwBeyond };

// "$B$7" and the like. A cell a workbook may have but an XLS sheet not is
// cwBeyond; a word no workbook reads as a cell (a name) is cwNone.
TCellWord CellWord(std::string_view w, TFormulaCell& cell) {
  // "$B$7" gives column 1 and row 6, both absolute. "IW1" gives 9 * 26 + 23 - 1 = 256, one past
  // the last XLS column, so it is cwBeyond. The absolute flags are written even when the answer is
  // cwNone; column and row are not.
  size_t i = 0;
  cell.ColAbs = i < w.size() && w[i] == '$';
  if (cell.ColAbs) ++i;
  const size_t letters = i;
  while (i < w.size() && IsLetter(w[i])) ++i;
  const int col = ColumnOf(w.substr(letters, i - letters));
  cell.RowAbs = i < w.size() && w[i] == '$';
  if (cell.RowAbs) ++i;
  const int row = RowOf(w.substr(i));
  if (col < 0 || col >= BookCols || row == 0) return cwNone;
  cell.Col = col;
  cell.Row = row - 1;
  return col < XlsCols && row <= XlsRows ? cwCell : cwBeyond;
}

// "$C" of a column range; -1 when it is none.
int ColumnWord(std::string_view w, bool& abs) {
  abs = !w.empty() && w[0] == '$';
  const int col = ColumnOf(w.substr(abs ? 1 : 0));
  // A column past 256 but inside 16384 is still returned, so that the caller can report it as
  // outside the sheet instead of taking it for something else.
  return col < BookCols ? col : -1;
}

// "$12" of a row range (0-based); -1 when it is none.
int RowWord(std::string_view w, bool& abs) {
  abs = !w.empty() && w[0] == '$';
  // RowOf answers 0 for no row, which becomes the -1 promised here.
  return RowOf(w.substr(abs ? 1 : 0)) - 1;
}

bool IsNameWord(std::string_view w) {
  if (w.empty() || !IsNameStart(w[0])) return false;
  for (const char c : w)
    if (!IsNameChar(c)) return false;
  return true;
}

// Each parsing method starts at the cursor P and leaves it just behind what it consumed; those
// that return -1 put it back where it was. The text is only viewed, so it must outlive the parser.
class TParser {
public:
  TParser(std::string_view text, TFormulaTree& tree) : T(text), Tree(tree) {}

  void Run(bool topUnion) {
    // The "=" is skipped only as the very first character; after a space it is an unexpected
    // character.
    if (!T.empty() && T[0] == '=') P = 1;
    if (SkipSpace(P) == T.size()) throw TParseError{"Empty formula"};
    // With topUnion a list such as "A1,B2" is one union; without it the parse stops at the comma
    // and the check below refuses the rest.
    Tree.Root = topUnion ? UnionList() : Expression();
    const size_t e = SkipSpace(P);
    if (e != T.size()) Unexpected(e);
  }

private:
  std::string_view T;
  TFormulaTree& Tree;
  size_t P = 0;
  // Open parentheses, calls and signs. It is not lowered when an error is thrown, because the
  // parser is not used after that.
  int Depth = 0;

  // Answers '\0' past the end, so the callers can look one or two characters ahead without testing
  // the length.
  char At(size_t i) const { return i < T.size() ? T[i] : '\0'; }

  size_t SkipSpace(size_t i) const {
    while (i < T.size() && IsSpace(T[i])) ++i;
    return i;
  }

  [[noreturn]] void Unexpected(size_t at) const {
    if (at >= T.size()) throw TParseError{"Unexpected end of formula"};
    const char* p = T.data() + at;
    std::string shown;
    // Decodes the full UTF-8 character, so the message does not show a torn byte of it.
    UUnicode::AppendUtf8(shown, UUnicode::DecodeUtf8(p, T.data() + T.size()));
    throw TParseError{"Unexpected \"" + shown + "\" at position " +
                      std::to_string(FormulaTextPosition(T, static_cast<uint32_t>(at)))};
  }

  [[noreturn]] void Fail(const std::string& message, size_t at) const {
    throw TParseError{message + " at position " + std::to_string(FormulaTextPosition(T, static_cast<uint32_t>(at)))};
  }

  // Bounds the recursion, and with it the call stack, for text like a long run of "(" or "-". Each
  // caller lowers Depth again once its nested part is parsed.
  void Enter() {
    if (++Depth > MaxFormulaDepth) throw TParseError{"Formula nested too deeply"};
  }

  // Returns an index, not a reference: the next Add may move the node vector, so a reference to a
  // node must not be held across a call that parses or adds.
  int Add(TFormulaNode::TKind kind, size_t pos) {
    if (Tree.Nodes.size() >= static_cast<size_t>(MaxFormulaNodes))
      throw TParseError{"Formula too long: more than 1,024 bytes of tokens"};
    TFormulaNode& n = Tree.Nodes.emplace_back();
    n.Kind = kind;
    n.Pos = static_cast<uint32_t>(pos);
    return static_cast<int>(Tree.Nodes.size() - 1);
  }

  // The operands are parsed before this runs, so their indexes are lower than that of the
  // operator. A unary operator passes -1 as right.
  int Operator(TFormulaNode::TKind kind, uint8_t op, int left, int right, TFormulaSpace space, size_t pos) {
    const int i = Add(kind, pos);
    TFormulaNode& n = Tree.Nodes[i];
    n.Op = op;
    n.Left = left;
    n.Right = right;
    n.Space = space;
    return i;
  }

  // Spaces are kept as offset and length in the text, not as characters.
  TFormulaSpace SpaceBetween(size_t from, size_t to) const {
    return {static_cast<uint32_t>(from), static_cast<uint32_t>(to - from)};
  }

  // The binary operator of that level at i: its token and length, or 0.
  uint8_t BinaryAt(int level, size_t i, int& length) const {
    const char c = At(i), d = At(i + 1);
    length = 1;
    switch (level) {
      case 0:
        // The two-character operators must be tested first; otherwise "<=" would be read as "<"
        // and the "=" would be left where an operand is expected.
        if (c == '<' && d == '=') return length = 2, opLE;
        if (c == '<' && d == '>') return length = 2, opNE;
        if (c == '>' && d == '=') return length = 2, opGE;
        if (c == '<') return opLT;
        if (c == '>') return opGT;
        if (c == '=') return opEQ;
        return 0;
      case 1: return c == '&' ? opConcat : 0;
      case 2: return c == '+' ? opAdd : c == '-' ? opSub : 0;
      case 3: return c == '*' ? opMul : c == '/' ? opDiv : 0;
      default: return c == '^' ? opPower : 0;
    }
  }

  // Comparisons, "&", "+ -", "* /" and "^", each left-associative.
  int Binary(int level) {
    // Level 0 binds loosest. "1+2*3" takes 1 at level 2, and its right side at level 3 takes 2*3
    // as a whole. "1-2-3" loops at level 2 and becomes (1-2)-3; likewise "2^3^2" is (2^3)^2 = 64.
    if (level > 4) return Percent();
    int left = Binary(level + 1);
    for (;;) {
      const size_t e = SkipSpace(P);
      int length = 0;
      const uint8_t op = BinaryAt(level, e, length);
      // P still stands before the spaces here, so whoever handles what follows can record them as
      // its own.
      if (op == 0) return left;
      const TFormulaSpace space = SpaceBetween(P, e);
      P = e + length;
      const int right = Binary(level + 1);
      left = Operator(TFormulaNode::fnBinary, op, left, right, space, e);
    }
  }

  int Expression() { return Binary(0); }

  int Percent() {
    int node = Unary();
    for (;;) {
      const size_t e = SkipSpace(P);
      if (At(e) != '%') return node;
      // The loop wraps the node again for each further sign, so "5%%" is a percent of a percent.
      node = Operator(TFormulaNode::fnUnary, opPercent, node, -1, SpaceBetween(P, e), e);
      P = e + 1;
    }
  }

  // Excel's negation binds tighter than "^" and "%": -2^2 is 4.
  int Unary() {
    const size_t e = SkipSpace(P);
    const char c = At(e);
    if (c != '-' && c != '+') return Intersection();
    // A run of signs such as "--A1" recurses once per sign, so it counts against the depth limit
    // as parentheses do.
    Enter();
    const TFormulaSpace space = SpaceBetween(P, e);
    P = e + 1;
    const int operand = Unary();
    --Depth;
    return Operator(TFormulaNode::fnUnary, c == '-' ? opUminus : opUplus, operand, -1, space, e);
  }

  bool StartsOperand(size_t i) const {
    const char c = At(i);
    // "-" and "+" are missing here because "A1 -B1" is a subtraction, not an intersection with a
    // negated B1.
    return IsNameStart(c) || IsDigit(c) || c == '$' || c == '(' || c == '\'' || c == '[';
  }

  // Operands with only a space between them intersect; the first space is the
  // operator, the others stay with the right operand.
  int Intersection() {
    int left = Range();
    for (;;) {
      const size_t e = SkipSpace(P);
      // Without a space there is no intersection, and a space before an operator, a comma or a
      // closing parenthesis is left for the caller.
      if (e == P || !StartsOperand(e)) return left;
      const size_t at = P;
      ++P;
      const int right = Range();
      left = Operator(TFormulaNode::fnBinary, opIsect, left, right, {}, at);
    }
  }

  // A plain "A1:B2" never reaches the loop, since ReferenceOrName makes it one area node. The
  // operator built here serves the rest, such as "A1:INDEX(...)", "(A1):B2" or a third corner
  // after an area.
  int Range() {
    int left = Primary();
    for (;;) {
      const size_t e = SkipSpace(P);
      if (At(e) != ':') return left;
      const TFormulaSpace space = SpaceBetween(P, e);
      P = e + 1;
      const int right = Primary();
      // A range joins references: "9.:9" is no row range and no range at
      // all. (#REF! stands where a reference was: "A1:#REF!".)
      if (IsConstant(left) || IsConstant(right)) Unexpected(e);
      left = Operator(TFormulaNode::fnBinary, opRange, left, right, space, e);
    }
  }

  bool IsConstant(int node) const {
    switch (Tree.Nodes[static_cast<size_t>(node)].Kind) {
      case TFormulaNode::fnNumber:
      case TFormulaNode::fnString:
      case TFormulaNode::fnBool:
      case TFormulaNode::fnArray: return true;
      default: return false;
    }
  }

  int Primary() {
    const size_t e = SkipSpace(P);
    const TFormulaSpace space = SpaceBetween(P, e);
    P = e;
    const char c = At(P);
    int node;
    if (c == '(') {
      node = Parenthesis();
    } else if (c == '"') {
      node = String();
    } else if (c == '{') {
      // The choice rests on the first character. "#REF!" needs a look further on: before a
      // reference it is the prefix of a deleted sheet, otherwise an error value.
      node = ArrayConstant();
    } else if (c == '#' && DeletedSheetAt(P)) {
      node = ReferenceOrName();
    } else if (c == '#') {
      node = Add(TFormulaNode::fnError, P);
      Tree.Nodes[node].Op = ErrorLiteral();
    } else if (IsDigit(c) || c == '.') {
      // Tried before a number because "3:5" also starts with a digit. When it is no row range P is
      // back at the start and the digits are read again as a number.
      node = WholeRows(-1);
      if (node < 0) node = Number();
    } else if (IsNameStart(c) || c == '$' || c == '\'' || c == '[') {
      node = ReferenceOrName();
    } else {
      Unexpected(P);
    }
    // Set here for every kind of operand, so the methods above need not know of the spaces in
    // front of them.
    Tree.Nodes[node].Space = space;
    return node;
  }

  // Expressions separated by ",": their union.
  int UnionList() {
    // Call parses its arguments with Expression, not with this, so the comma separates there:
    // "SUM(A1,B1)" has two arguments, "SUM((A1,B1))" has one, a union.
    int inner = Expression();
    for (;;) {
      const size_t e = SkipSpace(P);
      if (At(e) != ',') return inner;
      P = e + 1;
      const int right = Expression();
      inner = Operator(TFormulaNode::fnBinary, opUnion, inner, right, {}, e);
    }
  }

  // "(" expression ")", where a list of expressions is their union.
  int Parenthesis() {
    const size_t open = P++;
    Enter();
    const int inner = UnionList();
    const size_t e = SkipSpace(P);
    if (At(e) != ')') Unexpected(e);
    // The parentheses get a node of their own, with the spaces before ")" in CloseSpace, so they
    // are not lost in the tree.
    const int node = Add(TFormulaNode::fnParen, open);
    Tree.Nodes[node].Left = inner;
    Tree.Nodes[node].CloseSpace = SpaceBetween(P, e);
    P = e + 1;
    --Depth;
    return node;
  }

  int Call(std::string_view name, size_t pos) {
    // The caller has checked that P stands on "(".
    ++P;  // "("
    Enter();
    // Collected locally because a nested call adds its own arguments to Tree.Args while this one
    // is still being parsed.
    std::vector<int> args;
    TFormulaSpace close;
    size_t e = SkipSpace(P);
    if (At(e) == ')') {
      close = SpaceBetween(P, e);
      P = e + 1;
    } else {
      for (;;) {
        e = SkipSpace(P);
        if (At(e) == ',' || At(e) == ')') {
          // An empty place is an argument too: "F(1,)" has two and "F(,)" has two missing ones,
          // while "F()" was handled above and has none.
          args.push_back(Add(TFormulaNode::fnMissArg, e));
          P = e;
        } else {
          args.push_back(Expression());
        }
        e = SkipSpace(P);
        if (At(e) == ',') {
          P = e + 1;
          continue;
        }
        if (At(e) != ')') Unexpected(e);
        close = SpaceBetween(P, e);
        P = e + 1;
        break;
      }
    }
    --Depth;
    if (args.size() > 255) Fail("Too many arguments", pos);
    const int node = Add(TFormulaNode::fnFunc, pos);
    TFormulaNode& n = Tree.Nodes[node];
    n.Text = name;
    // The arguments go in as one unbroken run. In "IF(A1,SUM(B1,C1),D1)" the inner SUM finishes
    // first and takes slots 0 and 1, then IF takes 2 to 4.
    n.ArgBegin = static_cast<int>(Tree.Args.size());
    n.ArgCount = static_cast<int>(args.size());
    n.CloseSpace = close;
    Tree.Args.insert(Tree.Args.end(), args.begin(), args.end());
    return node;
  }

  // A quoted text; "" stands for one quote.
  std::string QuotedText(char quote, const char* what) {
    // P stands on the opening quote and ends behind the closing one. The start is kept so that a
    // missing closing quote is reported where the text began.
    const size_t start = P++;
    std::string text;
    for (;;) {
      if (P >= T.size()) Fail(std::string(what) + " without its closing quote", start);
      if (T[P] == quote) {
        // A quote followed by another is skipped and the second one is added as text, so a""b
        // between quotes gives a"b.
        if (At(P + 1) != quote) break;
        ++P;
      }
      text += T[P++];
    }
    ++P;
    return text;
  }

  void CheckTextLength(std::string_view text, size_t at) const {
    if (UUnicode::Utf16Length(text) > MaxTextUnits)
      Fail("Text longer than 255 characters", at);
  }

  int String() {
    const size_t start = P;
    std::string text = QuotedText('"', "Text");
    CheckTextLength(text, start);
    const int node = Add(TFormulaNode::fnString, start);
    Tree.Nodes[node].Text = std::move(text);
    return node;
  }

  uint8_t ErrorLiteral() {
    for (const TErrorLiteral& e : ErrorLiterals)
      if (UUnicode::AsciiSameText(T.substr(P, e.Text.size()), e.Text)) {
        P += e.Text.size();
        return e.Code;
      }
    Unexpected(P);
  }

  // A number's text at P: digits, a point, digits, an exponent.
  double NumberText() {
    const size_t start = P;
    while (IsDigit(At(P))) ++P;
    if (At(P) == '.') {
      ++P;
      while (IsDigit(At(P))) ++P;
    }
    // The exponent is taken only when a digit follows, with or without a sign. In "1E+" the number
    // ends before the "E", which Number() then refuses.
    if ((At(P) == 'e' || At(P) == 'E') &&
        (IsDigit(At(P + 1)) || ((At(P + 1) == '+' || At(P + 1) == '-') && IsDigit(At(P + 2))))) {
      // Steps over the "e" and the sign or first digit behind it.
      P += 2;
      while (IsDigit(At(P))) ++P;
    }
    double value = 0;
    const auto [end, ec] = std::from_chars(T.data() + start, T.data() + P, value);
    // from_chars does not depend on the locale. A lone "." and a value too large for a double,
    // such as 1E999, both end here.
    if (ec != std::errc() || end != T.data() + P || !std::isfinite(value)) Fail("Invalid number", start);
    return value;
  }

  int Number() {
    const size_t start = P;
    const double value = NumberText();
    // Refuses "12abc" and "1.2.3" at the first character that does not belong to the number.
    if (IsNameChar(At(P))) Unexpected(P);
    const int node = Add(TFormulaNode::fnNumber, start);
    Tree.Nodes[node].Number = value;
    return node;
  }

  // A word of a reference or name: name characters and "$".
  std::string_view Word() {
    // Takes "$" at any place, even doubled; the callers decide whether the word makes sense. The
    // result may be empty.
    const size_t start = P;
    while (P < T.size() && (IsNameChar(T[P]) || T[P] == '$')) ++P;
    return T.substr(start, P - start);
  }

  // The message quotes the text from start up to P, so it must be called while P still stands
  // right behind the reference.
  void CheckInSheet(TCellWord kind, size_t start) const {
    if (kind == cwBeyond)
      throw TParseError{"Reference \"" + std::string(T.substr(start, P - start)) + "\" is outside an XLS sheet"};
  }

  int Area(const TFormulaCell& a, const TFormulaCell& b, int prefix, size_t pos) {
    const int node = Add(TFormulaNode::fnArea, pos);
    TFormulaNode& n = Tree.Nodes[node];
    n.Prefix = prefix;
    n.A = a;
    n.B = b;
    // Excel keeps an area's corners top-left and bottom-right.
    if (n.A.Col > n.B.Col) {
      std::swap(n.A.Col, n.B.Col);
      std::swap(n.A.ColAbs, n.B.ColAbs);
    }
    if (n.A.Row > n.B.Row) {
      std::swap(n.A.Row, n.B.Row);
      std::swap(n.A.RowAbs, n.B.RowAbs);
    }
    return node;
  }

  // "3:5" or "$3:$5" at P; -1 (P unchanged) when the text is no row range.
  int WholeRows(int prefix) {
    const size_t start = P;
    const std::string_view first = Word();
    bool abs1 = false, abs2 = false;
    const int row1 = RowWord(first, abs1);
    if (row1 >= 0 && At(P) == ':') {
      ++P;
      const int row2 = RowWord(Word(), abs2);
      // A "(" behind the second word means it names a function, so this is no row range.
      if (row2 >= 0 && At(P) != '(') {
        if (row1 >= XlsRows || row2 >= XlsRows) CheckInSheet(cwBeyond, start);
        // "3:5" becomes rows 2 to 4 of columns 0 to 255. The columns count as absolute, since the
        // text shows no mark for them.
        const int node = Area({0, row1, true, abs1}, {XlsCols - 1, row2, true, abs2}, prefix, start);
        Tree.Nodes[node].WholeRows = true;
        return node;
      }
    }
    P = start;
    return -1;
  }

  // "#REF!" at i standing before a reference, as a sheet that is gone:
  // "#REF!A1", "#REF!#REF!".
  bool DeletedSheetAt(size_t i) const {
    // A bare "#REF!" or one before an operator, as in "#REF!+1", is not taken; it stays an error
    // value.
    if (!UUnicode::AsciiSameText(T.substr(i, 5), "#REF!")) return false;
    const char c = At(i + 5);
    return IsNameStart(c) || c == '$' || c == '#';
  }

  // The workbook between "[" and "]": its number (0 for this one), or its
  // file name.
  void Book(std::string_view text, TFormulaSheetPrefix& prefix, size_t start) const {
    // RowOf serves as a bounded number reader here. "12" is a number and "0" this workbook; other
    // text made only of digits, like "00", and an empty text are errors, and a text with any other
    // character is a file name.
    const int number = RowOf(text);
    if (number > 0) prefix.Book = number;
    else if (text == "0") prefix.ThisBook = true;
    else if (!text.empty() && text.find_first_not_of("0123456789") != std::string_view::npos) prefix.BookName = text;
    else Fail("Invalid workbook number", start);
  }

  // "[n]", "[book.xls]", "Sheet!", "Sheet1:Sheet3!", "'My Sheet'!",
  // "'[1]Sheet 1'!", "#REF!" at P: the prefix's index, or -1 (P unchanged)
  // when there is none.
  int SheetPrefix() {
    // On success one entry is added to Tree.Prefixes and P stands behind the "!". The method runs
    // before any reference or name is read, so an ordinary "A1" is scanned here and then given
    // back.
    const size_t start = P;
    TFormulaSheetPrefix prefix;
    std::string names;
    if (DeletedSheetAt(P)) {
      P += 5;
      prefix.Deleted = true;
      Tree.Prefixes.push_back(std::move(prefix));
      return static_cast<int>(Tree.Prefixes.size() - 1);
    }
    if (At(P) == '\'') {
      names = QuotedText('\'', "Sheet name");
      // A single quote can begin nothing but a prefix here, so a missing "!" is an error and not a
      // reason to step back.
      if (At(P) != '!') Unexpected(P);
      if (!names.empty() && names[0] == '[') {
        const size_t close = names.find(']');
        if (close == std::string::npos) Fail("Invalid workbook number", start);
        // "'[1]Sheet 1'!" leaves book 1 and the name "Sheet 1".
        Book(std::string_view(names).substr(1, close - 1), prefix, start);
        names.erase(0, close + 1);
      }
    } else {
      if (At(P) == '[') {
        ++P;
        const size_t first = P;
        while (IsNameChar(At(P))) ++P;
        if (At(P) != ']') Fail("Invalid workbook number", start);
        Book(T.substr(first, P - first), prefix, start);
        ++P;
        // "[1]!Name": a workbook's name, no sheet.
        if (At(P) == '!') {
          ++P;
          Tree.Prefixes.push_back(std::move(prefix));
          return static_cast<int>(Tree.Prefixes.size() - 1);
        }
      }
      const size_t first = P;
      while (IsNameChar(At(P))) ++P;
      // "MTX|DATA!ITEM": an item of a DDE conversation, its topic quoted
      // where it needs to be.
      if (At(P) == '|' && P > first && prefix.Book == 0 && prefix.BookName.empty() && !prefix.ThisBook) {
        std::string dde = std::string(T.substr(first, P - first)) + "|";
        ++P;
        if (At(P) == '\'') {
          dde += QuotedText('\'', "DDE topic");
        } else {
          const size_t topic = P;
          while (IsNameChar(At(P))) ++P;
          dde += T.substr(topic, P - topic);
        }
        if (At(P) != '!' || dde.back() == '|') Unexpected(P);
        ++P;
        prefix.Dde = std::move(dde);
        Tree.Prefixes.push_back(std::move(prefix));
        return static_cast<int>(Tree.Prefixes.size() - 1);
      }
      // An unquoted sheet name never looks like a cell: "A1:Sheet2!B2" is a
      // range from A1.
      TFormulaCell cell;
      if (At(P) == ':' && P > first && CellWord(T.substr(first, P - first), cell) == cwNone) {
        const size_t colon = P++;
        while (IsNameChar(At(P))) ++P;
        // No name follows the colon, as in "Sheet1:$A$1", so the colon is given back.
        if (P == colon + 1) P = colon;
      }
      if (P == first || At(P) != '!') {
        // After "[...]" nothing but a sheet and "!" can follow, so there is nothing to step back
        // to.
        if (prefix.Book > 0 || !prefix.BookName.empty() || prefix.ThisBook) Unexpected(P);
        P = start;
        return -1;
      }
      names = T.substr(first, P - first);
    }
    ++P;  // "!"
    // Done after the quotes are removed, so "'Jan:Mar'!" and "Jan:Mar!" give the same pair. Last
    // stays empty for a single sheet.
    const size_t colon = names.find(':');
    if (colon != std::string::npos) {
      prefix.Last = names.substr(colon + 1);
      names.resize(colon);
    }
    prefix.First = std::move(names);
    if (prefix.First.empty() || (colon != std::string::npos && prefix.Last.empty())) Fail("Missing sheet name", start);
    Tree.Prefixes.push_back(std::move(prefix));
    return static_cast<int>(Tree.Prefixes.size() - 1);
  }

  // The order of the tests decides: a call comes before a cell, so "LOG10(" is a function and not
  // column LOG, row 10, and a cell or column range comes before a name.
  int ReferenceOrName() {
    const size_t start = P;
    const int prefix = SheetPrefix();
    if (prefix >= 0 && At(P) == '#') {
      if (!UUnicode::AsciiSameText(T.substr(P, 5), "#REF!")) Unexpected(P);
      P += 5;
      const int node = Add(TFormulaNode::fnRefError, start);
      Tree.Nodes[node].Prefix = prefix;
      return node;
    }
    if (prefix >= 0 && At(P) == '\'') {
      // "MTX|DATA!'A,1'", "[1]!'ITEM'": an item of a DDE conversation (or
      // another workbook's name) quoted as a DDE item may need to be.
      const TFormulaSheetPrefix& p = Tree.Prefixes[static_cast<size_t>(prefix)];
      // After a sheet a quoted item makes no sense; it needs a DDE conversation or a workbook
      // given without a sheet.
      if (p.Dde.empty() && !((p.Book > 0 || !p.BookName.empty()) && p.First.empty())) Unexpected(P);
      const size_t itemStart = P;
      std::string item = QuotedText('\'', "Item");
      if (item.empty()) Unexpected(itemStart);
      const int node = Add(TFormulaNode::fnName, start);
      Tree.Nodes[node].Prefix = prefix;
      Tree.Nodes[node].Text = std::move(item);
      Tree.Nodes[node].NamePos = static_cast<uint32_t>(itemStart);
      return node;
    }
    if (IsDigit(At(P)) || (At(P) == '$' && IsDigit(At(P + 1)))) {
      const int rows = WholeRows(prefix);
      if (rows >= 0) return rows;
    }
    const size_t wordStart = P;
    const std::string_view word = Word();
    if (word.empty()) Unexpected(P);
    // IsNameWord keeps a word with "$" from being taken as a function name.
    if (At(P) == '(' && prefix < 0 && IsNameWord(word)) return Call(word, wordStart);

    TFormulaCell a, b;
    const TCellWord kind = CellWord(word, a);
    if (kind != cwNone) {
      if (At(P) == ':') {
        const size_t colon = P++;
        const TCellWord second = CellWord(Word(), b);
        // In "A1:LOG10(5)" the second word looks like a cell, but the "(" shows a call. P then
        // goes back to the colon, and Range() joins A1 with the call.
        if (second != cwNone && At(P) != '(') {
          CheckInSheet(kind == cwBeyond ? kind : second, wordStart);
          return Area(a, b, prefix, start);
        }
        P = colon;
      }
      // A word beyond an XLS sheet may be a name an older file allowed
      // ("On2"): the encoder looks for one before it refuses the cell.
      if (kind == cwBeyond && IsNameWord(word)) {
        const int node = Add(TFormulaNode::fnName, start);
        Tree.Nodes[node].Prefix = prefix;
        Tree.Nodes[node].Text = word;
        Tree.Nodes[node].NamePos = static_cast<uint32_t>(wordStart);
        Tree.Nodes[node].CellBeyond = true;
        return node;
      }
      // A cell beyond the sheet that gets this far holds a "$", which no name may, so it is
      // refused here.
      CheckInSheet(kind, wordStart);
      const int node = Add(TFormulaNode::fnRef, start);
      Tree.Nodes[node].Prefix = prefix;
      Tree.Nodes[node].A = a;
      return node;
    }
    bool abs1 = false, abs2 = false;
    // "C:E" becomes columns 2 to 4 over all 65536 rows, with the rows counted as absolute. Without
    // a colon the word falls through and is read as a name.
    const int col1 = ColumnWord(word, abs1);
    if (col1 >= 0 && At(P) == ':') {
      const size_t colon = P++;
      const int col2 = ColumnWord(Word(), abs2);
      if (col2 >= 0 && At(P) != '(') {
        if (col1 >= XlsCols || col2 >= XlsCols) CheckInSheet(cwBeyond, wordStart);
        const int node = Area({col1, 0, abs1, true}, {col2, XlsRows - 1, abs2, true}, prefix, start);
        Tree.Nodes[node].WholeCols = true;
        return node;
      }
      P = colon;
    }
    // "TRUE(" was already taken as a call, and behind a prefix the word is a name.
    if (prefix < 0 && (UUnicode::AsciiSameText(word, "TRUE") || UUnicode::AsciiSameText(word, "FALSE"))) {
      const int node = Add(TFormulaNode::fnBool, start);
      Tree.Nodes[node].Op = UUnicode::AsciiSameText(word, "TRUE") ? 1 : 0;
      return node;
    }
    if (!IsNameWord(word)) Unexpected(wordStart);
    const int node = Add(TFormulaNode::fnName, start);
    Tree.Nodes[node].Prefix = prefix;
    Tree.Nodes[node].Text = word;
    Tree.Nodes[node].NamePos = static_cast<uint32_t>(wordStart);
    return node;
  }

  // Reads one constant and skips the spaces on both sides without recording them, so ArrayConstant
  // finds its separator right at P.
  TFormulaArrayValue ArrayValue() {
    TFormulaArrayValue v;
    P = SkipSpace(P);
    const size_t start = P;
    const char c = At(P);
    if (c == '"') {
      v.Kind = TFormulaArrayValue::avString;
      v.Text = QuotedText('"', "Text");
      CheckTextLength(v.Text, start);
    } else if (c == '#') {
      v.Kind = TFormulaArrayValue::avError;
      v.Code = ErrorLiteral();
    } else if (IsLetter(c)) {
      const std::string_view word = Word();
      if (!UUnicode::AsciiSameText(word, "TRUE") && !UUnicode::AsciiSameText(word, "FALSE")) Unexpected(start);
      v.Kind = TFormulaArrayValue::avBool;
      v.Code = UUnicode::AsciiSameText(word, "TRUE") ? 1 : 0;
    } else {
      // An array holds values, not operators, so the sign goes into the number itself and makes no
      // node.
      double sign = 1;
      if (c == '-' || c == '+') {
        sign = c == '-' ? -1 : 1;
        P = SkipSpace(P + 1);
      }
      if (!IsDigit(At(P)) && At(P) != '.') Unexpected(P);
      v.Number = sign * NumberText();
    }
    P = SkipSpace(P);
    return v;
  }

  // "{1,2;3,4}": values of a row separated by ",", rows by ";".
  int ArrayConstant() {
    // "{1,2;3,4}" stores 1, 2, 3, 4 row by row with Rows 2 and Cols 2. An empty "{}" fails,
    // because a value is expected after "{".
    const size_t start = P++;
    TFormulaArray array;
    int cols = 0;
    for (;;) {
      // Checked before each value, so an overlong constant stops the parse before it uses more
      // memory.
      if (array.Values.size() >= static_cast<size_t>(MaxFormulaArrayValues)) Fail("Array constant too large", start);
      array.Values.push_back(ArrayValue());
      ++cols;
      const char c = At(P);
      if (c == ',') {
        ++P;
        continue;
      }
      if (c != ';' && c != '}') Unexpected(P);
      // Rows is still 0 at the end of the first row, which sets the width the later rows must
      // match.
      if (array.Rows == 0) array.Cols = cols;
      else if (cols != array.Cols) Fail("Array constant rows of different lengths", start);
      ++array.Rows;
      cols = 0;
      ++P;
      if (c == '}') break;
    }
    if (array.Cols > XlsCols || array.Rows > XlsRows) Fail("Array constant too large", start);
    Tree.Arrays.push_back(std::move(array));
    const int node = Add(TFormulaNode::fnArray, start);
    // The array moved into the tree just above, so the last index is its place.
    Tree.Nodes[node].Index = static_cast<int>(Tree.Arrays.size() - 1);
    return node;
  }
};

} // namespace

int FormulaTextPosition(std::string_view text, uint32_t offset) {
  // The offset is in bytes, the answer a 1-based count of UTF-16 units: in "é+" the plus is at
  // offset 2 and position 2. An offset past the end is cut to the length.
  return static_cast<int>(UUnicode::Utf16Length(text.substr(0, std::min<size_t>(offset, text.size())))) + 1;
}

// The tree is emptied first, so nothing of an earlier formula remains. The error text is written
// only on failure and otherwise keeps what it held.
bool ParseFormulaText(std::string_view text, TFormulaTree& tree, std::string& error, bool topUnion) {
  tree = TFormulaTree();
  try {
    TParser(text, tree).Run(topUnion);
  } catch (const TParseError& e) {
    error = e.Message;
    // Drops the nodes parsed before the error, so the caller does not see half a tree.
    tree = TFormulaTree();
    return false;
  }
  return true;
}
