#pragma once
// A small in-memory tree for the parts that are kept, changed a little and
// written back rather than bound to schema classes. It keeps element names,
// attributes and the text before an element's first child; comments,
// processing instructions and text after child elements are dropped.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "UException.h"
#include "XLSReadXML.h"
#include "XLSWriteXML.h"

// Content a bound part keeps as read inside it (an extension entry, a
// differential format) nests at most this deep: each level costs a node, so
// a small hostile file nested millions deep would otherwise cost gigabytes.
constexpr std::size_t XbMaxKeptDepth = 256;

// Raised for content nested deeper; the reader of the workbook names the part
// and the workbook.
class EXbKeptTooDeep : public Exception {
public:
  EXbKeptTooDeep();
};

// Raises EXbKeptTooDeep when a kept tree with depth open elements takes one more.
inline void XbCheckKeptDepth(std::size_t depth) {
  if (depth >= XbMaxKeptDepth) throw EXbKeptTooDeep();
}

// Raised for content past the budget of the read (see TXbReadBudget); the
// reader of the workbook names the part and the workbook.
class EXbOverBudget : public Exception {
public:
  using Exception::Exception;
};

// What one read of a workbook may build, drawn from the size of its file:
// deflate packs ten million sibling elements into a few tens of kilobytes,
// and each costs a node, a schema object or a string once read. Every part
// the reader keeps or builds takes from it: elements kept as read, shared
// strings, and the bytes of memory all of it takes (nodes, schema objects
// with their list entries and runs, kept bytes of parts).
class TXbReadBudget {
public:
  // At most items elements to keep and items shared strings; at most bytes
  // bytes of memory.
  TXbReadBudget(int64_t items, int64_t bytes) : FItemCap(items), FByteCap(bytes) {}

  // One more element kept as read, of about bytes bytes (see XbTagBytes).
  void TakeElement(int64_t bytes) {
    if (++FElements > FItemCap) RaiseTooMany("elements to keep");
    TakeBytes(bytes);
  }
  // One more shared string of about bytes bytes.
  void TakeSharedString(int64_t bytes) {
    if (++FStrings > FItemCap) RaiseTooMany("shared strings");
    TakeBytes(bytes);
  }
  // Bytes of memory the read builds or keeps.
  void TakeBytes(int64_t bytes) {
    FBytes += bytes;
    if (FBytes > FByteCap) RaiseTooLarge();
    if (FBytes > FPeak) FPeak = FBytes;
  }
  // Bytes taken before and freed while the read goes on.
  void GiveBack(int64_t bytes) { FBytes -= bytes; }
  // A block of bytes read whole (a kept part, an image) of capacity bytes,
  // size of them used, takes more: the capacity it grows to (its size with
  // the more, twice its capacity, 4 KB at the least), taken. The old block
  // and the new are held at once while the bytes move: the caller grows to
  // the capacity and then gives the old one back.
  // Such a block made to measure for the bytes its entry declares, taken
  // when the budget has room for them; else 0, nothing taken, and the block
  // grows as its bytes come (a declared size may lie either way).
  int64_t TakeDeclared(int64_t declared) {
    if (declared <= 0 || FBytes + declared > FByteCap) return 0;
    TakeBytes(declared);
    return declared;
  }
  int64_t TakeGrowth(int64_t size, int64_t capacity, int64_t more) {
    const int64_t grown = std::max({size + more, 2 * capacity, int64_t{4096}});
    TakeBytes(grown);
    return grown;
  }
  // The most bytes held at once so far: what the read promises its memory
  // stays within, over what the program held before it.
  int64_t PeakBytes() const { return FPeak; }

private:
  [[noreturn]] void RaiseTooMany(const char* what) const;
  [[noreturn]] void RaiseTooLarge() const;

  int64_t FItemCap;
  int64_t FByteCap;
  int64_t FElements = 0;
  int64_t FStrings = 0;
  int64_t FBytes = 0;
  int64_t FPeak = 0;
};

// The bytes of memory the heap takes for a block of size bytes (glibc's
// malloc: a header, steps of 16, 32 at the least).
int64_t XbHeapBytes(std::size_t size);

// The bytes of memory a node made of the reader's current tag takes: the
// node, its name, text and attributes (their list made to measure), and its
// place in its parent (measured: bench/ReadBudgetBench.cpp).
int64_t XbTagBytes(TXbReadXML& reader);

struct TXbDOMAttribute {
  std::string Name;
  std::string Value;
};

class TXbDOMAttributes {
public:
  int Count() const { return static_cast<int>(FItems.size()); }
  TXbDOMAttribute& GetItems(int index);
  const TXbDOMAttribute& GetItems(int index) const;
  void Clear() { FItems.clear(); }
  // Room for count more, and no more: a kept element's attributes are
  // known before they are added, and a list grown one by one takes up to
  // twice their room.
  void Reserve(int count);
  // Appends; an existing attribute of that name is not looked for.
  void Add(std::string_view name, std::string_view value);
  void AddInt(std::string_view name, int value);
  // The first attribute of exactly that name, nullptr when absent.
  TXbDOMAttribute* Find(std::string_view name);
  const TXbDOMAttribute* Find(std::string_view name) const;
  // Empty when absent.
  std::string GetValue(std::string_view name) const;
  // The value as a decimal integer, 0 when it does not convert; def when absent.
  int GetIntValue(std::string_view name, int def) const;
  // Sets the first attribute of that name in place, or appends it.
  void SetIntValue(std::string_view name, int value);
  void Assign(const TXbDOMAttributes& other);

private:
  std::vector<TXbDOMAttribute> FItems;
};

class TXbDOMNode {
public:
  explicit TXbDOMNode(TXbDOMNode* parent = nullptr) : FParent(parent) {}
  // Frees the subtree level by level: the depth is the input's to choose.
  virtual ~TXbDOMNode();
  TXbDOMNode(const TXbDOMNode&) = delete;
  TXbDOMNode& operator=(const TXbDOMNode&) = delete;

  // A node of this tree's node class.
  virtual std::unique_ptr<TXbDOMNode> CreateNode(TXbDOMNode* parent) const;

  std::string Name;
  std::string Text;

  TXbDOMNode* Parent() const { return FParent; }
  TXbDOMAttributes& Attributes() { return FAttributes; }
  const TXbDOMAttributes& Attributes() const { return FAttributes; }

  int Count() const { return static_cast<int>(FChildren.size()); }
  TXbDOMNode* GetItems(int index) const;
  TXbDOMNode* AddChild(std::string_view name);
  // Takes over a node and becomes its parent.
  TXbDOMNode* Add(std::unique_ptr<TXbDOMNode> node);
  // Removes the child from the list and hands it to the caller.
  std::unique_ptr<TXbDOMNode> Extract(int index);
  // Takes over every child of from, in order, after its own.
  void TakeChildren(TXbDOMNode& from);
  // Removes every child and hands them to the caller, in order.
  std::vector<std::unique_ptr<TXbDOMNode>> ExtractAll();
  void ClearChildren();
  void AddAttribute(std::string_view name, std::string_view value) { FAttributes.Add(name, value); }
  // A deep copy; it points at this node's parent but no parent holds it.
  std::unique_ptr<TXbDOMNode> Clone() const;
  void CopyTo(TXbDOMNode& target) const;
  // Follows a path of qualified names separated by "/", taking the first child
  // of each name. nullptr when a level is missing, or with raise set the error
  // "XML error: Can not find expected node "<rest of the path>"".
  TXbDOMNode* Find(std::string_view path, bool raise = false) const;

private:
  TXbDOMNode* FParent;
  TXbDOMAttributes FAttributes;
  std::vector<std::unique_ptr<TXbDOMNode>> FChildren;
};

// The namespace prefixes an attribute's value names where markup
// compatibility gives them meaning (mc:Ignorable="x14ac xr", Requires="x14"
// of a Choice, mc:ProcessContent="w:p"), appended to prefixes; element is the
// qualified name of the element that carries the attribute.
void XbPrefixesNamedByValue(std::string_view element, std::string_view attribute, std::string_view value,
                            std::vector<std::string>& prefixes);

// The prefixes the subtree uses (in element and attribute names, and in the
// values above) where it does not declare them itself: what a copy of it
// needs declared around it to stay well-formed. Each prefix once, "xml" and
// "xmlns" never. Walked with a stack of its own: the depth is the input's.
// withDefault: the empty prefix is listed too when an unprefixed element of
// the subtree stands outside every default-namespace declaration it makes.
std::vector<std::string> XbUndeclaredPrefixes(const TXbDOMNode& root, bool withDefault = false);

class TXbSimpleDOM : public TXbReadXML {
public:
  TXbSimpleDOM();
  ~TXbSimpleDOM() override;

  void Clear() override;
  void Parse(TXbInputStream& stream) override;
  // A part of a workbook being read, when a budget is given: each element
  // takes from the read's budget, and elements nested deeper than
  // XbMaxKeptDepth are refused (EXbKeptTooDeep).
  void Parse(TXbInputStream& stream, TXbReadBudget* budget);
  void ParseGeneral(TXbInputStream& stream) override;
  void BeginTag() override;
  void EndTag() override;
  virtual std::unique_ptr<TXbDOMNode> CreateNode();

  // Parses a text (an ASCII template) as a document.
  void LoadFromString(std::string_view text);
  bool IsEmpty() const { return FRoot->Count() == 0; }
  // The declaration and the document element with its subtree.
  void SaveToStream(TXbOutputStream& stream);
  // The declaration and the node with its subtree as a document (the
  // declaration alone for none).
  static void SaveNode(const TXbDOMNode* node, TXbOutputStream& stream);
  static void WriteNode(const TXbDOMNode& node, TXbWriteXML& writer);

  // "__ROOT__"; the document element is its first child.
  TXbDOMNode& Root() { return *FRoot; }
  const TXbDOMNode& Root() const { return *FRoot; }

private:
  template <typename ParseFn>
  void RunParse(ParseFn parse);

  std::unique_ptr<TXbDOMNode> FRoot;
  std::vector<TXbDOMNode*> FStack;
  TXbReadBudget* FBudget = nullptr; // while a part of a workbook is parsed
};
