/*
 * Builds a tree of named nodes from XML read by the base reader, lets callers search, copy, move
 * and edit it, and writes it back out. During a parse the reader's tag callbacks grow the tree
 * beneath a permanent root, with a stack of open elements giving the parent for the next one. When
 * a read budget is set, depth and estimated memory are checked before a node is made. Parents own
 * their children and children point back at them, so the methods that move nodes also reset that
 * link. Walks over whole subtrees use explicit stacks instead of recursion.
 */
#include "XLSSimpleDOM.h"

#include <algorithm>

#include "UException.h"
#include "UFormatSettings.h"
#include "XLSXmlValues.h"

namespace {
// Leading and trailing blanks and control characters go.
std::string_view TrimText(std::string_view s) {
  while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
  return s;
}
} // namespace

EXbKeptTooDeep::EXbKeptTooDeep()
    : Exception("Elements nested deeper than " + std::to_string(XbMaxKeptDepth) + " levels cannot be kept") {}

void TXbReadBudget::RaiseTooMany(const char* what) const {
  throw EXbOverBudget("More than " + std::to_string(FItemCap) + " " + what + ", too many for the file's size,");
}

// The shift turns bytes into whole megabytes, rounded down: a cap of 1.5 MB is reported as 1 MB.
void TXbReadBudget::RaiseTooLarge() const {
  throw EXbOverBudget("More than " + std::to_string(FByteCap >> 20) +
                      " MB of memory to read, too much for the file's size,");
}

// Adding 8 for the header and 15 before masking rounds up to a multiple of 16: 24 bytes take 32,
// 25 take 48, and 41 take 64.
int64_t XbHeapBytes(std::size_t size) {
  // What the allocator takes for a block: the bytes and a header, in steps
  // of 16, and never less than 32.
  return std::max<int64_t>(32, static_cast<int64_t>((size + 8 + 15) & ~std::size_t{15}));
}

// An estimate made from the reader's current tag before anything is built, so that a refused
// element costs no node. The four pointers cover the move of a doubling list: going from n to 2n
// places holds 3n pointers at once, for n + 1 children.
int64_t XbTagBytes(TXbReadXML& reader) {
  // A string's characters cost a block of their own once they no longer fit
  // in the string itself (15 bytes here).
  const auto chars = [](std::size_t size) { return size > 15 ? XbHeapBytes(size + 1) : 0; };
  // The node, and its place in its parent's list: the list doubles as it
  // grows, and holds its old block and the new one while it moves.
  int64_t bytes = XbHeapBytes(sizeof(TXbDOMNode)) + 4 * static_cast<int64_t>(sizeof(void*)) +
                  chars(reader.GetQualifiedName().size());
  // The text is counted as read, before BeginTag trims it, so the charge may be higher than what
  // the node keeps but not lower.
  if (reader.HasText()) bytes += chars(reader.GetText().size());
  const TXbXMLAttributeList& attributes = reader.Attributes();
  // The attributes' list is made to measure (see TXbDOMAttributes::Reserve).
  if (attributes.Count() > 0)
    bytes += XbHeapBytes(static_cast<std::size_t>(attributes.Count()) * sizeof(TXbDOMAttribute));
  for (int i = 0; i < attributes.Count(); ++i)
    bytes += chars(attributes.GetAttributes(i).size()) + chars(attributes.GetValues(i).size());
  return bytes;
}

// ---------------------------------------------------------------------------
// Namespace prefixes of a kept subtree

namespace {
std::string_view PrefixOfName(std::string_view name) {
  const std::size_t colon = name.find(':');
  return colon == std::string_view::npos ? std::string_view() : name.substr(0, colon);
}

std::string_view LocalOfName(std::string_view name) {
  const std::size_t colon = name.find(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// An empty prefix is dropped here, so callers may pass the result of PrefixOfName unchecked. The
// search is linear, which suits the short lists it is used on.
void AddPrefixOnce(std::string_view prefix, std::vector<std::string>& prefixes) {
  if (prefix.empty() || prefix == "xml" || prefix == "xmlns") return;
  for (const std::string& p : prefixes)
    if (p == prefix) return;
  prefixes.emplace_back(prefix);
}
} // namespace

// The attribute's prefix only has to be present; it is not resolved to a namespace, so any prefix
// before Ignorable counts. Requires, in contrast, counts only without a prefix and on an element
// whose local name is Choice.
void XbPrefixesNamedByValue(std::string_view element, std::string_view attribute, std::string_view value,
                            std::vector<std::string>& prefixes) {
  const std::string_view local = LocalOfName(attribute);
  const bool prefixed = !PrefixOfName(attribute).empty();
  // Lists of prefixes, and lists of qualified names whose prefixes count.
  const bool listsPrefixes =
      (prefixed && (local == "Ignorable" || local == "MustUnderstand")) ||
      (!prefixed && local == "Requires" && LocalOfName(element) == "Choice");
  const bool listsNames = prefixed && (local == "ProcessContent" || local == "PreserveElements" ||
                                       local == "PreserveAttributes");
  if (!listsPrefixes && !listsNames) return;
  std::size_t i = 0;
  while (i < value.size()) {
    while (i < value.size() && static_cast<unsigned char>(value[i]) <= ' ') ++i;
    // With blanks at the end of the value the last token comes out empty, and AddPrefixOnce
    // ignores it. For "x14ac xr" the tokens are "x14ac" and "xr".
    std::size_t end = i;
    while (end < value.size() && static_cast<unsigned char>(value[end]) > ' ') ++end;
    const std::string_view token = value.substr(i, end - i);
    // In a list of names, "w:p" gives "w", and a name without a colon gives an empty prefix, which
    // is not added.
    AddPrefixOnce(listsPrefixes ? token : PrefixOfName(token), prefixes);
    i = end;
  }
}

// Visits each node before its children and keeps one shared list of declared prefixes, cut back on
// the way to each node, instead of a copy per node. The result is in the order of first use,
// except that the empty prefix, when listed, comes first.
std::vector<std::string> XbUndeclaredPrefixes(const TXbDOMNode& root, bool withDefault) {
  std::vector<std::string> undeclared;
  // These are views into the attribute names of the tree, which must therefore stay unchanged
  // during the walk.
  std::vector<std::string_view> scope; // prefixes declared on the way down
  struct TPending {
    const TXbDOMNode* Node;
    std::size_t Scope; // how much of scope the node's parent left it
    bool Default;      // whether a default namespace is declared above it
  };
  std::vector<TPending> pending{{&root, 0, false}};
  std::vector<std::string> used;
  bool defaultListed = false;
  while (!pending.empty()) {
    const TPending next = pending.back();
    pending.pop_back();
    const TXbDOMNode& node = *next.Node;
    // Drops what an earlier sibling's subtree declared. The part that remains is still right,
    // because nodes visited since the parent only added past this length. If the parent left 2
    // prefixes and a sibling added 1, the third goes here.
    scope.resize(next.Scope);
    bool declaresDefault = next.Default;
    const TXbDOMAttributes& attributes = node.Attributes();
    // Declarations are gathered before any use is looked at: an xmlns attribute holds for its
    // whole element, including the element's own name and attributes written ahead of it.
    for (int i = 0; i < attributes.Count(); ++i) {
      const std::string& name = attributes.GetItems(i).Name;
      if (name.starts_with("xmlns:")) scope.push_back(std::string_view(name).substr(6));
      else if (name == "xmlns") declaresDefault = true;
    }
    // AddPrefixOnce would refuse the empty prefix, so it is inserted directly and the flag keeps
    // it from being listed twice. Nodes without a name are passed over.
    if (withDefault && !defaultListed && !declaresDefault && !node.Name.empty() && PrefixOfName(node.Name).empty()) {
      undeclared.insert(undeclared.begin(), std::string());
      defaultListed = true;
    }
    used.clear();
    AddPrefixOnce(PrefixOfName(node.Name), used);
    for (int i = 0; i < attributes.Count(); ++i) {
      const TXbDOMAttribute& a = attributes.GetItems(i);
      AddPrefixOnce(PrefixOfName(a.Name), used);
      XbPrefixesNamedByValue(node.Name, a.Name, a.Value, used);
    }
    for (const std::string& prefix : used) {
      bool declared = false;
      for (std::string_view s : scope) declared = declared || s == prefix;
      if (!declared) AddPrefixOnce(prefix, undeclared);
    }
    // Pushed last to first so that they are popped in document order. Each child gets the same
    // scope length, which includes this node's own declarations.
    for (int i = node.Count() - 1; i >= 0; --i) pending.push_back({node.GetItems(i), scope.size(), declaresDefault});
  }
  return undeclared;
}

// ---------------------------------------------------------------------------
// TXbDOMAttributes

TXbDOMAttribute& TXbDOMAttributes::GetItems(int index) {
  if (index < 0 || index >= Count()) RaiseListIndexError(index);
  return FItems[static_cast<std::size_t>(index)];
}

const TXbDOMAttribute& TXbDOMAttributes::GetItems(int index) const {
  if (index < 0 || index >= Count()) RaiseListIndexError(index);
  return FItems[static_cast<std::size_t>(index)];
}

void TXbDOMAttributes::Reserve(int count) {
  if (count > 0) FItems.reserve(FItems.size() + static_cast<std::size_t>(count));
}

// Appending may move the list, so pointers and references from Find or GetItems must not be used
// after it unless Reserve made the room.
void TXbDOMAttributes::Add(std::string_view name, std::string_view value) {
  FItems.push_back({std::string(name), std::string(value)});
}

void TXbDOMAttributes::AddInt(std::string_view name, int value) { Add(name, IntToStr(value)); }

TXbDOMAttribute* TXbDOMAttributes::Find(std::string_view name) {
  for (TXbDOMAttribute& a : FItems)
    if (a.Name == name) return &a;
  return nullptr;
}

const TXbDOMAttribute* TXbDOMAttributes::Find(std::string_view name) const {
  for (const TXbDOMAttribute& a : FItems)
    if (a.Name == name) return &a;
  return nullptr;
}

// An absent attribute and one with an empty value look the same here; Find tells them apart.
std::string TXbDOMAttributes::GetValue(std::string_view name) const {
  const TXbDOMAttribute* a = Find(name);
  return a ? a->Value : std::string();
}

// The default stands in only for a missing attribute: with def 5, a value of "abc" gives 0, not 5.
int TXbDOMAttributes::GetIntValue(std::string_view name, int def) const {
  const TXbDOMAttribute* a = Find(name);
  if (!a) return def;
  int v;
  return TryStrToInt(a->Value, v) ? v : 0;
}

void TXbDOMAttributes::SetIntValue(std::string_view name, int value) {
  if (TXbDOMAttribute* a = Find(name)) a->Value = IntToStr(value);
  else AddInt(name, value);
}

void TXbDOMAttributes::Assign(const TXbDOMAttributes& other) {
  if (&other == this) return;
  FItems = other.FItems;
}

// ---------------------------------------------------------------------------
// TXbDOMNode

TXbDOMNode::~TXbDOMNode() { ClearChildren(); }

void TXbDOMNode::ClearChildren() {
  // Each node is freed once its children have been moved out, so no
  // destructor below here has children of its own to free.
  std::vector<std::unique_ptr<TXbDOMNode>> pending = std::move(FChildren);
  FChildren.clear();
  while (!pending.empty()) {
    std::unique_ptr<TXbDOMNode> node = std::move(pending.back());
    pending.pop_back();
    // Moving the children up into the pending list before the node goes is what keeps its
    // destructor from descending, so stack use does not grow with depth.
    for (auto& child : node->FChildren) pending.push_back(std::move(child));
    node->FChildren.clear();
  }
}

// Virtual so that a derived node class can supply its own kind; AddChild and Clone make their
// nodes through it.
std::unique_ptr<TXbDOMNode> TXbDOMNode::CreateNode(TXbDOMNode* parent) const {
  return std::make_unique<TXbDOMNode>(parent);
}

TXbDOMNode* TXbDOMNode::GetItems(int index) const {
  if (index < 0 || index >= Count()) RaiseListIndexError(index);
  return FChildren[static_cast<std::size_t>(index)].get();
}

TXbDOMNode* TXbDOMNode::AddChild(std::string_view name) {
  std::unique_ptr<TXbDOMNode> node = CreateNode(this);
  node->Name.assign(name);
  return Add(std::move(node));
}

// The returned pointer stays good when the list grows, since the list holds owning pointers and
// the nodes themselves do not move. A null node is refused because it would be dereferenced here
// and in the walks.
TXbDOMNode* TXbDOMNode::Add(std::unique_ptr<TXbDOMNode> node) {
  if (!node) throw Exception("Cannot add an empty node");
  node->FParent = this;
  FChildren.push_back(std::move(node));
  return FChildren.back().get();
}

std::unique_ptr<TXbDOMNode> TXbDOMNode::Extract(int index) {
  if (index < 0 || index >= Count()) RaiseListIndexError(index);
  std::unique_ptr<TXbDOMNode> node = std::move(FChildren[static_cast<std::size_t>(index)]);
  // Later children move down by one, so a loop that extracts by index must not step past the one
  // that takes its place.
  FChildren.erase(FChildren.begin() + index);
  node->FParent = nullptr;
  return node;
}

void TXbDOMNode::TakeChildren(TXbDOMNode& from) {
  // Without this check a node given itself would move its children within its own list and then
  // clear them all.
  if (&from == this) return;
  if (FChildren.empty()) {
    FChildren.swap(from.FChildren);
  } else {
    FChildren.reserve(FChildren.size() + from.FChildren.size());
    for (auto& child : from.FChildren) FChildren.push_back(std::move(child));
    from.FChildren.clear();
  }
  // Runs over the whole list, which is needed after the swap and harmless for children that were
  // already here.
  for (auto& child : FChildren) child->FParent = this;
}

std::vector<std::unique_ptr<TXbDOMNode>> TXbDOMNode::ExtractAll() {
  std::vector<std::unique_ptr<TXbDOMNode>> children = std::move(FChildren);
  FChildren.clear();
  for (auto& child : children) child->FParent = nullptr;
  return children;
}

std::unique_ptr<TXbDOMNode> TXbDOMNode::Clone() const {
  std::unique_ptr<TXbDOMNode> copy = CreateNode(nullptr);
  copy->Name = Name;
  CopyTo(*copy);
  return copy;
}

// The target keeps its own name, and the copied children go after any it already has. Its parent
// pointer is set to this node's parent, but it is not added to that parent's list.
void TXbDOMNode::CopyTo(TXbDOMNode& target) const {
  target.FParent = FParent;
  target.Text = Text;
  target.FAttributes.Assign(FAttributes);
  // Level by level rather than by recursion: the depth is the input's to choose.
  std::vector<std::pair<const TXbDOMNode*, TXbDOMNode*>> pending{{this, &target}};
  while (!pending.empty()) {
    const auto [from, to] = pending.back();
    pending.pop_back();
    // Children of one node are added in order, so the copy has the same order although the pending
    // nodes are taken from the back.
    for (const auto& child : from->FChildren) {
      TXbDOMNode* c = to->AddChild(child->Name);
      c->Text = child->Text;
      c->FAttributes.Assign(child->FAttributes);
      pending.emplace_back(child.get(), c);
    }
  }
}

// Takes the first match at each level and does not go back: for "a/b", if the first a has no b, a
// second a is not tried. With raise set, a missing b in "a/b/c" is reported as "b/c". The
// comparison is on the full name, prefix included.
TXbDOMNode* TXbDOMNode::Find(std::string_view path, bool raise) const {
  const TXbDOMNode* node = this;
  std::string_view rest = path;
  for (;;) {
    const std::size_t slash = rest.find('/');
    const std::string_view part = rest.substr(0, slash);
    const TXbDOMNode* found = nullptr;
    for (const auto& child : node->FChildren) {
      if (child->Name == part) {
        found = child.get();
        break;
      }
    }
    if (!found) {
      if (raise) throw Exception("XML error: Can not find expected node \"" + std::string(rest) + "\"");
      return nullptr;
    }
    node = found;
    if (slash == std::string_view::npos) return const_cast<TXbDOMNode*>(node);
    rest.remove_prefix(slash + 1);
  }
}

// ---------------------------------------------------------------------------
// TXbSimpleDOM

TXbSimpleDOM::TXbSimpleDOM() : FRoot(CreateNode()) {}

TXbSimpleDOM::~TXbSimpleDOM() = default;

// The constructor calls this too, and there the version of this class runs even if a derived class
// overrides it.
std::unique_ptr<TXbDOMNode> TXbSimpleDOM::CreateNode() {
  auto root = std::make_unique<TXbDOMNode>(nullptr);
  root->Name = "__ROOT__";
  return root;
}

// The root node itself survives, so a reference from Root() stays good, while pointers to nodes
// beneath it do not.
void TXbSimpleDOM::Clear() {
  TXbReadXML::Clear();
  FStack.clear();
  FRoot->ClearChildren();
}

template <typename ParseFn>
void TXbSimpleDOM::RunParse(ParseFn parse) {
  Clear();
  FStack.push_back(FRoot.get());
  // Empties the stack also when the parse throws, so no pointers to open elements outlast it.
  struct PopAll {
    std::vector<TXbDOMNode*>& stack;
    ~PopAll() { stack.clear(); }
  } pop{FStack};
  parse();
}

void TXbSimpleDOM::Parse(TXbInputStream& stream) {
  RunParse([&] { TXbReadXML::Parse(stream); });
}

// The budget is held only for this call and forgotten even when the parse throws, so a later plain
// parse is not charged to it. With a null budget neither the depth nor the memory is limited here.
void TXbSimpleDOM::Parse(TXbInputStream& stream, TXbReadBudget* budget) {
  FBudget = budget;
  struct TForget {
    TXbReadBudget*& Budget;
    ~TForget() { Budget = nullptr; }
  } forget{FBudget};
  Parse(stream);
}

void TXbSimpleDOM::ParseGeneral(TXbInputStream& stream) {
  RunParse([&] { TXbReadXML::ParseGeneral(stream); });
}

void TXbSimpleDOM::BeginTag() {
  // An end tag too many leaves the stack empty; later elements then hang
  // from the root rather than from nowhere.
  TXbDOMNode* parent = FStack.empty() ? FRoot.get() : FStack.back();
  // The stack holds the root and the open elements, so its size less one is the depth. With 256
  // elements open it has 257 entries, and the next element is refused; both checks come before the
  // node is added.
  if (FBudget) {
    // The root is no level of the document: its element is the first.
    XbCheckKeptDepth(FStack.empty() ? 0 : FStack.size() - 1);
    FBudget->TakeElement(XbTagBytes(*this));
  }
  TXbDOMNode* node = parent->AddChild(GetQualifiedName());
  if (HasText()) node->Text.assign(TrimText(GetText()));
  const TXbXMLAttributeList& attrs = Attributes();
  node->Attributes().Reserve(attrs.Count());
  for (int i = 0; i < attrs.Count(); ++i) {
    // A copy, because the value is normalized in place and the reader's own attribute list is left
    // as it was.
    std::string value = attrs.GetValues(i);
    XmlNormalizeAttrValue(value);
    node->AddAttribute(attrs.GetAttributes(i), value);
  }
  FStack.push_back(node);
}

void TXbSimpleDOM::EndTag() {
  // The root stays at the bottom whatever end tags the document holds.
  if (FStack.size() > 1) FStack.pop_back();
}

void TXbSimpleDOM::LoadFromString(std::string_view text) {
  TXbBufferStream stream(text);
  Parse(stream);
}

void TXbSimpleDOM::SaveToStream(TXbOutputStream& stream) {
  if (IsEmpty()) SaveNode(nullptr, stream);
  else SaveNode(FRoot->GetItems(0), stream);
}

// Without the Abandon on failure, the writer's destructor would flush what is still buffered.
// Output beyond the writer's flush threshold may already have reached the stream by then.
void TXbSimpleDOM::SaveNode(const TXbDOMNode* node, TXbOutputStream& stream) {
  TXbWriteXML writer;
  try {
    writer.BeginWrite(stream);
    if (node) WriteNode(*node, writer);
    writer.EndWrite();
  } catch (...) {
    // Half a document is not handed to the stream after the failure.
    writer.Abandon();
    throw;
  }
}

void TXbSimpleDOM::WriteNode(const TXbDOMNode& node, TXbWriteXML& writer) {
  // An explicit stack of open elements and the next child of each: the
  // depth is the input's to choose.
  std::vector<std::pair<const TXbDOMNode*, int>> open;
  const TXbDOMNode* next = &node;
  for (;;) {
    if (next) {
      const TXbDOMAttributes& attrs = next->Attributes();
      // Attributes go to the writer before the tag, which takes up and clears whatever has been
      // collected.
      for (int i = 0; i < attrs.Count(); ++i) writer.AddAttribute(attrs.GetItems(i).Name, attrs.GetItems(i).Value);
      if (next->Count() == 0) {
        // EmptyTag looks at Text: when it is set, the element is written with an opening and a
        // closing tag around it, and Text is cleared for the next element.
        writer.Text = next->Text;
        writer.EmptyTag(next->Name);
      } else {
        writer.BeginTag(next->Name);
        open.emplace_back(next, 0);
      }
      next = nullptr;
    }
    if (open.empty()) return;
    // The index is advanced through this reference, so the place is remembered on the stack. The
    // reference is taken anew on each pass because adding an open element may move the stack.
    auto& [parent, index] = open.back();
    if (index < parent->Count()) {
      next = parent->GetItems(index++);
    } else {
      writer.EndTag();
      open.pop_back();
    }
  }
}
