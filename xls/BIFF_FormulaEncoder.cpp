#include "BIFF_FormulaEncoder.h"

#include <algorithm>
#include <exception>
#include <vector>

#include "BIFF_FormulaFunctions.h"
#include "BIFF_FormulaParser.h"
#include "ULittleEndian.h"
#include "UUnicode.h"

namespace {

// Token ids without their class bits.
constexpr uint8_t tParen = 0x15, tMissArg = 0x16, tStr = 0x17, tAttr = 0x19, tErr = 0x1C, tBool = 0x1D,
                  tInt = 0x1E, tNum = 0x1F, tArray = 0x00, tFunc = 0x01, tFuncVar = 0x02, tName = 0x03, tRef = 0x04,
                  tArea = 0x05, tNameX = 0x19, tRef3d = 0x1A, tArea3d = 0x1B, tRefErr3d = 0x1C;
constexpr uint8_t attrVolatile = 0x01, attrIf = 0x02, attrChoose = 0x04, attrSkip = 0x08, attrSpace = 0x40;
// tAttrSpace kinds: spaces before an operand or operator; before "(" and
// ")" of a parenthesis (and of a call's ")"). Line breaks are the kind + 1.
constexpr uint8_t spaceBefore = 0, spaceOpen = 2, spaceClose = 4;

constexpr int ifId = 1, chooseId = 100;
// The FORMULA record holds the tokens and their array constants after a
// 22-byte head, all within one record of at most 8,224 bytes.
constexpr size_t MaxRecordTokens = 8224 - 22;

// How an operand's token class is decided by its place: a place that takes a
// reference keeps the token's own class, a value place makes it a value and
// an array place an array.
enum TConv { cvReference, cvValue, cvArray };

// An array formula and a defined name evaluate what they hold as arrays: a
// function's value argument is an array there, and so is a function giving
// values or an operator where a reference may stand. The top of an array
// formula is still a value, the one of a name a reference.
uint8_t ClassBits(char own, TConv conv, bool arrays) {
  if (conv == cvValue) return 0x40;
  if (conv == cvArray) return 0x60;
  return own == 'V' ? (arrays ? 0x60 : 0x40) : own == 'A' ? 0x60 : 0x20;
}

// Functions of Excel 2007 that its files name without the "_xlfn." mark
// although BIFF8 carries them as "_xlfn." add-in functions.
constexpr std::string_view Excel2007Functions[] = {
    "AVERAGEIF", "AVERAGEIFS",     "COUNTIFS",   "CUBEKPIMEMBER", "CUBEMEMBER",   "CUBEMEMBERPROPERTY",
    "CUBERANKEDMEMBER", "CUBESET", "CUBESETCOUNT", "CUBEVALUE",  "IFERROR",      "SUMIFS"};

bool Listed(std::string_view upper, const std::string_view* begin, const std::string_view* end) {
  return std::find(begin, end, upper) != end;
}

struct TEncodeError {
  std::string Message;
};

// "1,100"
std::string Thousands(size_t value) {
  std::string digits = std::to_string(value);
  for (int i = static_cast<int>(digits.size()) - 3; i > 0; i -= 3) digits.insert(static_cast<size_t>(i), ",");
  return digits;
}

// A function call's function: a built-in one, or the user-defined call with
// the name token that names its function.
struct TCallee {
  const TBIFFFunction* Function = nullptr;
  uint8_t NameToken = 0;  // tNameX or tName for the user-defined call
  int Xti = 0;
  int Index = 0;
  bool Volatile = false;
};

class TEncoder {
public:
  TEncoder(std::string_view text, const TFormulaTree& tree, TBIFFFormulaContext& context, int sheet,
           TBIFFFormulaKind kind)
      : Text(text), Tree(tree), Context(context), Sheet(sheet), Arrays(kind != TBIFFFormulaKind::Cell),
        Top(kind == TBIFFFormulaKind::Name ? cvReference : cvValue), Xtis(tree.Prefixes.size(), -1) {}

  std::string Run() {
    // The parser's bound on the nodes bounds the depth of this walk.
    static_assert(MaxFormulaNodes <= MaxBIFFFormulaTokens);
    Emit(Tree.Root, Top);
    std::string block;
    const size_t tokens = Out.size() + (Volatile ? 4 : 0);
    if (tokens > static_cast<size_t>(MaxBIFFFormulaTokens))
      throw TEncodeError{"Formula too long: " + Thousands(tokens) + " bytes of tokens (at most " +
                         Thousands(MaxBIFFFormulaTokens) + ")"};
    if (tokens + Extra.size() > MaxRecordTokens)
      throw TEncodeError{"Array constants too large: " + Thousands(Extra.size()) + " bytes"};
    block.reserve(3 + tokens + Extra.size());
    if (Extra.empty()) {
      block += '\xFF';
    } else {
      block += '\xFE';
      ULittleEndian::Append16(block, static_cast<uint16_t>(Extra.size()));
    }
    // Excel marks a formula with a volatile function by a first token.
    if (Volatile) Attr(block, attrVolatile, 0);
    block += Out;
    block += Extra;
    return block;
  }

private:
  std::string_view Text;
  const TFormulaTree& Tree;
  TBIFFFormulaContext& Context;
  int Sheet;
  bool Arrays;  // an array formula or a name: value places are array places
  TConv Top;    // the class the formula's top token is asked for
  std::string Out;    // the tokens
  std::string Extra;  // the array constants' values
  bool Volatile = false;
  std::vector<int> Xtis;  // per sheet prefix, once looked up

  void U8(uint32_t v) { Out += static_cast<char>(v & 0xFF); }
  void U16(uint32_t v) { ULittleEndian::Append16(Out, static_cast<uint16_t>(v)); }
  static void Attr(std::string& out, uint8_t kind, uint16_t data) {
    out += static_cast<char>(tAttr);
    out += static_cast<char>(kind);
    ULittleEndian::Append16(out, data);
  }
  void Patch16(size_t at, size_t v) { ULittleEndian::Put16(Out, at, static_cast<uint16_t>(v)); }

  [[noreturn]] void Fail(const std::string& message) const { throw TEncodeError{message}; }

  uint8_t Class(char own, TConv conv) const { return ClassBits(own, conv, Arrays); }

  // Operands of arithmetic, text and comparison operators are values, or
  // arrays when the operator itself is evaluated as an array, which in an
  // array formula or a name it is wherever a reference could stand.
  TConv ValueOperand(TConv conv) const {
    return conv == cvArray || (Arrays && conv == cvReference) ? cvArray : cvValue;
  }

  // The spaces and line breaks of the run, as tAttrSpace tokens of that kind.
  void Spaces(const TFormulaSpace& space, uint8_t kind) {
    size_t i = space.Start;
    const size_t end = space.Start + space.Length;
    while (i < end) {
      const bool breaks = Text[i] != ' ';
      int count = 0;
      while (i < end && (Text[i] != ' ') == breaks && count < 255) {
        // A CR LF pair is one line break.
        if (Text[i] == '\r' && i + 1 < end && Text[i + 1] == '\n') ++i;
        ++i;
        ++count;
      }
      Attr(Out, attrSpace, static_cast<uint16_t>((kind + (breaks ? 1 : 0)) | count << 8));
    }
  }

  // BIFF8 keeps a 16-bit string as 8-bit characters when none is above U+00FF.
  static void AppendString(std::string& out, std::string_view text, bool wideCount) {
    const std::u16string units = UUnicode::Utf8ToUtf16(text);
    if (wideCount) ULittleEndian::Append16(out, static_cast<uint16_t>(units.size()));
    else out += static_cast<char>(units.size());
    const bool wide = std::any_of(units.begin(), units.end(), [](char16_t u) { return u > 0xFF; });
    out += static_cast<char>(wide ? 1 : 0);
    for (const char16_t u : units) {
      if (wide) ULittleEndian::Append16(out, u);
      else out += static_cast<char>(u);
    }
  }

  static uint16_t ColumnField(const TFormulaCell& c) {
    return static_cast<uint16_t>(c.Col | (c.ColAbs ? 0 : 0x4000) | (c.RowAbs ? 0 : 0x8000));
  }

  // The EXTERNSHEET entry of a sheet prefix.
  int Xti(int prefix) {
    int& xti = Xtis[static_cast<size_t>(prefix)];
    if (xti >= 0) return xti;
    const TFormulaSheetPrefix& p = Tree.Prefixes[static_cast<size_t>(prefix)];
    if (!p.Dde.empty()) Fail("A DDE item is no cell: \"" + p.Dde + "\"");
    if (p.First.empty() && !p.Deleted) Fail("A reference needs a sheet after \"]\"");
    if (p.ThisBook) Fail("Unknown external reference \"[0]\"");
    if (p.Deleted) {
      xti = Context.XtiForDeletedSheet();
      if (xti < 0) Fail("Cannot refer to a deleted sheet");
      return xti;
    }
    if (p.Book > 0 || !p.BookName.empty()) {
      const std::string book = p.BookName.empty() ? std::to_string(p.Book) : p.BookName;
      if (!p.Last.empty()) Fail("References to several sheets of another workbook are not supported");
      const int number = p.BookName.empty() ? p.Book : Context.OtherBookNumber(p.BookName);
      xti = number > 0 ? Context.XtiForOtherBook(number, p.First) : -1;
      if (xti < 0) Fail("Unknown external reference \"[" + book + "]" + p.First + "\"");
      return xti;
    }
    int first = SheetOf(p.First);
    int last = p.Last.empty() ? first : SheetOf(p.Last);
    if (first > last) std::swap(first, last);
    xti = Context.XtiForSheets(first, last);
    if (xti < 0) Fail("Cannot refer to sheet \"" + p.First + "\"");
    return xti;
  }

  int SheetOf(const std::string& name) const {
    const int index = Context.SheetIndex(name);
    if (index < 0) Fail("Unknown sheet \"" + name + "\"");
    return index;
  }

  void Emit(int index, TConv conv) {
    const TFormulaNode& n = Tree.Nodes[static_cast<size_t>(index)];
    switch (n.Kind) {
      case TFormulaNode::fnNumber: {
        Spaces(n.Space, spaceBefore);
        if (n.Number >= 0 && n.Number <= 65535 && n.Number == static_cast<double>(static_cast<int>(n.Number))) {
          U8(tInt);
          U16(static_cast<uint32_t>(n.Number));
        } else {
          U8(tNum);
          char b[8];
          ULittleEndian::PutF64(b, n.Number);
          Out.append(b, 8);
        }
        return;
      }
      case TFormulaNode::fnString:
        Spaces(n.Space, spaceBefore);
        U8(tStr);
        AppendString(Out, n.Text, false);
        return;
      case TFormulaNode::fnBool:
        Spaces(n.Space, spaceBefore);
        U8(tBool);
        U8(n.Op);
        return;
      case TFormulaNode::fnError:
        Spaces(n.Space, spaceBefore);
        U8(tErr);
        U8(n.Op);
        return;
      case TFormulaNode::fnMissArg: U8(tMissArg); return;
      case TFormulaNode::fnArray:
        Spaces(n.Space, spaceBefore);
        U8(tArray | Class('A', conv));
        Out.append(7, '\0');
        ArrayValues(Tree.Arrays[static_cast<size_t>(n.Index)]);
        return;
      case TFormulaNode::fnRef:
      case TFormulaNode::fnArea:
      case TFormulaNode::fnRefError: Reference(n, conv); return;
      case TFormulaNode::fnName: Name(n, conv); return;
      case TFormulaNode::fnUnary:
        Emit(n.Left, ValueOperand(conv));
        Spaces(n.Space, spaceBefore);
        U8(n.Op);
        return;
      case TFormulaNode::fnBinary: {
        // Range, intersection and union work on references.
        const TConv operands = n.Op >= 0x0F && n.Op <= 0x11 ? cvReference : ValueOperand(conv);
        Emit(n.Left, operands);
        Emit(n.Right, operands);
        Spaces(n.Space, spaceBefore);
        U8(n.Op);
        return;
      }
      case TFormulaNode::fnParen:
        Emit(n.Left, conv);
        Spaces(n.Space, spaceOpen);
        Spaces(n.CloseSpace, spaceClose);
        U8(tParen);
        return;
      case TFormulaNode::fnFunc: Call(n, conv); return;
    }
  }

  void Reference(const TFormulaNode& n, TConv conv) {
    const uint8_t cls = Class('R', conv);
    const int xti = n.Prefix >= 0 ? Xti(n.Prefix) : -1;
    Spaces(n.Space, spaceBefore);
    if (n.Kind == TFormulaNode::fnRefError) {
      U8(tRefErr3d | cls);
      U16(static_cast<uint32_t>(xti));
      U16(0);
      U16(0);
      return;
    }
    const bool area = n.Kind == TFormulaNode::fnArea;
    U8((xti >= 0 ? (area ? tArea3d : tRef3d) : (area ? tArea : tRef)) | cls);
    if (xti >= 0) U16(static_cast<uint32_t>(xti));
    if (area) {
      U16(static_cast<uint32_t>(n.A.Row));
      U16(static_cast<uint32_t>(n.B.Row));
      U16(ColumnField(n.A));
      U16(ColumnField(n.B));
    } else {
      U16(static_cast<uint32_t>(n.A.Row));
      U16(ColumnField(n.A));
    }
  }

  // A defined name: the one of the formula's sheet first, then the
  // workbook's; with a sheet prefix the one of that sheet.
  void Name(const TFormulaNode& n, TConv conv) {
    int sheet = Sheet;
    if (n.Prefix >= 0) {
      const TFormulaSheetPrefix& p = Tree.Prefixes[static_cast<size_t>(n.Prefix)];
      if (((p.Book > 0 || !p.BookName.empty()) && p.Last.empty()) || !p.Dde.empty()) {
        // "[1]!Rate": a name of another workbook, "[1]Costs!Rate" one of its
        // sheet's, "MTX|DATA!ITEM" an item of a DDE conversation, each
        // through its EXTERNNAME.
        const int book = p.BookName.empty() ? p.Book : Context.OtherBookNumber(p.BookName);
        int xti = -1, index = 0;
        const bool found = p.Dde.empty() ? book > 0 && Context.OtherBookName(book, p.First, n.Text, xti, index)
                                         : Context.DdeItem(p.Dde, n.Text, xti, index);
        if (!found) Fail("Unknown name \"" + n.Text + "\"");
        Spaces(n.Space, spaceBefore);
        U8(tNameX | Class('R', conv));
        U16(static_cast<uint32_t>(xti));
        U16(static_cast<uint32_t>(index));
        U16(0);
        return;
      }
      if (p.ThisBook && p.First.empty()) sheet = -1;  // "[0]!Rate": the workbook's, not a sheet's
      else if (p.Book > 0 || !p.BookName.empty() || p.Deleted || p.ThisBook || !p.Last.empty())
        Fail("Unknown name \"" + n.Text + "\"");
      else sheet = SheetOf(p.First);
    }
    const int index = Context.DefinedNameIndex(n.Text, sheet);
    if (index <= 0 && n.CellBeyond) Fail("Reference \"" + n.Text + "\" is outside an XLS sheet");
    if (index <= 0) Fail("Unknown name \"" + n.Text + "\"");
    Spaces(n.Space, spaceBefore);
    U8(tName | Class('R', conv));
    U16(static_cast<uint32_t>(index));
    U16(0);
  }

  void AddIn(TCallee& callee, const std::string& name) {
    if (!Context.AddInFunction(name, callee.Xti, callee.Index))
      Fail("Cannot add the function \"" + name + "\" to the workbook");
    callee.NameToken = tNameX;
  }

  TCallee Resolve(const std::string& written) {
    TCallee callee;
    callee.Function = BIFFFunctionByName(written);
    if (callee.Function) {
      callee.Volatile = callee.Function->Volatile;
      return callee;
    }
    callee.Function = BIFFFunctionById(BIFFUserDefinedFunction);
    const std::string upper = UUnicode::AsciiUpperCase(written);
    if (upper.starts_with("_XLFN.")) {
      // Function names show in capitals; the marks of later versions do not.
      std::string name = "_xlfn." + upper.substr(6);
      if (name.starts_with("_xlfn._XLWS.")) name.replace(6, 6, "_xlws.");
      AddIn(callee, name);
    } else if (upper.starts_with("_XLL.")) {
      AddIn(callee, written.substr(5));
    } else if (Listed(upper, std::begin(Excel2007Functions), std::end(Excel2007Functions))) {
      AddIn(callee, "_xlfn." + upper);
    } else if (BIFFToolPakFunction(upper)) {
      AddIn(callee, upper);
      callee.Volatile = upper == "RANDBETWEEN";
    } else if (const std::string later = BIFFLaterFunction(upper); !later.empty()) {
      AddIn(callee, later);
    } else {
      // A function of the workbook's own macros is a defined name.
      callee.Index = Context.DefinedNameIndex(written, Sheet);
      if (callee.Index <= 0) Fail("Unknown function \"" + written + "\"");
      callee.NameToken = tName;
    }
    return callee;
  }

  void Call(const TFormulaNode& n, TConv conv) {
    const TCallee callee = Resolve(n.Text);
    const TBIFFFunction& f = *callee.Function;
    const int args = n.ArgCount + (callee.NameToken ? 1 : 0);
    if (args < f.MinArgs || args > f.MaxArgs) {
      // The user-defined call counts its function's name as an argument.
      const int named = callee.NameToken ? 1 : 0;
      const std::string name = named ? n.Text : std::string(f.Name);
      const int least = std::max(0, f.MinArgs - named), most = f.MaxArgs - named;
      if (least == most)
        Fail(name + " takes " + std::to_string(least) + " argument" + (least == 1 ? "" : "s") + ", not " +
             std::to_string(n.ArgCount));
      Fail(name + " takes " + std::to_string(least) + " to " + std::to_string(most) + " arguments, not " +
           std::to_string(n.ArgCount));
    }
    Volatile = Volatile || callee.Volatile;
    const uint8_t cls = Class(f.ReturnClass, conv);
    if (callee.NameToken) {
      // The function's name is its first argument, a reference to the name.
      U8(callee.NameToken | 0x20);
      if (callee.NameToken == tNameX) U16(static_cast<uint32_t>(callee.Xti));
      U16(static_cast<uint32_t>(callee.Index));
      U16(0);
    }
    const std::string_view classes = f.ArgClasses;
    auto argConv = [&](int i) {
      if (classes.empty()) return cvReference;
      const char c = classes[std::min<size_t>(static_cast<size_t>(i), classes.size() - 1)];
      if (c == 'A') return cvArray;
      if (c == 'V') return cls == 0x60 || Arrays ? cvArray : cvValue;
      return cvReference;
    };
    const int* argNodes = Tree.Args.data() + n.ArgBegin;
    std::vector<size_t> skips;
    if (f.Id == ifId || f.Id == chooseId) {
      // The condition or index, then each branch followed by a jump to the
      // end of the call.
      Emit(argNodes[0], argConv(0));
      const size_t jump = Out.size();
      if (f.Id == ifId) {
        Attr(Out, attrIf, 0);
      } else {
        Attr(Out, attrChoose, static_cast<uint16_t>(n.ArgCount - 1));
        Out.append(2 * static_cast<size_t>(n.ArgCount), '\0');
      }
      const size_t table = jump + 4;
      for (int i = 1; i < n.ArgCount; ++i) {
        Emit(argNodes[i], argConv(i));
        skips.push_back(Out.size());
        Attr(Out, attrSkip, 0);
        // IF jumps past the first branch when the condition is false;
        // CHOOSE's table holds where each branch starts, and the call.
        if (f.Id == ifId && i == 1) Patch16(jump + 2, Out.size() - table);
        if (f.Id == chooseId) Patch16(table + 2 * static_cast<size_t>(i), Out.size() - table);
      }
      if (f.Id == chooseId) Patch16(table, 2 * static_cast<size_t>(n.ArgCount));
    } else {
      for (int i = 0; i < n.ArgCount; ++i) Emit(argNodes[i], argConv(i + (callee.NameToken ? 1 : 0)));
    }
    Spaces(n.Space, spaceBefore);
    Spaces(n.CloseSpace, spaceClose);
    if (f.MinArgs == f.MaxArgs && !callee.NameToken) {
      U8(tFunc | cls);
      U16(static_cast<uint32_t>(f.Id));
    } else {
      U8(tFuncVar | cls);
      U8(static_cast<uint32_t>(args));
      U16(static_cast<uint32_t>(f.Id));
    }
    // A jump's offset counts one byte less than the distance to the end of the call.
    for (const size_t skip : skips) Patch16(skip + 2, Out.size() - (skip + 4) - 1);
  }

  void ArrayValues(const TFormulaArray& a) {
    Extra += static_cast<char>(a.Cols - 1);
    ULittleEndian::Append16(Extra, static_cast<uint16_t>(a.Rows - 1));
    for (const TFormulaArrayValue& v : a.Values) {
      switch (v.Kind) {
        case TFormulaArrayValue::avNumber: {
          Extra += '\x01';
          char b[8];
          ULittleEndian::PutF64(b, v.Number);
          Extra.append(b, 8);
          break;
        }
        case TFormulaArrayValue::avString:
          Extra += '\x02';
          AppendString(Extra, v.Text, true);
          break;
        case TFormulaArrayValue::avBool:
        case TFormulaArrayValue::avError:
          Extra += v.Kind == TFormulaArrayValue::avBool ? '\x04' : '\x10';
          Extra += static_cast<char>(v.Code);
          Extra.append(7, '\0');
          break;
      }
      if (Extra.size() > MaxRecordTokens) Fail("Array constants too large: more than " + Thousands(MaxRecordTokens) + " bytes");
    }
  }
};

} // namespace

std::string EncodeBIFFFormula(std::string_view text, TBIFFFormulaContext& context, int sheetIndex, int col, int row,
                              std::string& error, TBIFFFormulaKind kind) {
  // Cell formulas hold absolute cell addresses (relative only by their
  // flags), so the cell itself does not change the tokens.
  (void)col;
  (void)row;
  error.clear();
  // Malformed UTF-8 is read as U+FFFD, as everywhere else.
  std::string sanitized;
  if (!UUnicode::IsValidUtf8(text)) {
    sanitized = UUnicode::SanitizeUtf8(text);
    text = sanitized;
  }
  TFormulaTree tree;
  if (!ParseFormulaText(text, tree, error, kind == TBIFFFormulaKind::Name)) return {};
  try {
    return TEncoder(text, tree, context, sheetIndex, kind).Run();
  } catch (const TEncodeError& e) {
    error = e.Message;
  } catch (const std::exception& e) {
    error = e.what();
  }
  return {};
}
