#pragma once
// The binding document: reads one SpreadsheetML part into the schema objects
// under its root, or writes one root's tree as a part.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "XLSReadXML.h"
#include "XLSWriteXML.h"
#include "XLSXmlStream.h"
#include "XPGBase.h"

class T__ROOT__;
class TCT_Col;
class TXbReadBudget;
#include "XPGRootDecls.inc"

// Collects the problems met while reading; nothing is raised, reading goes on.
class TXbPErrors {
public:
  // UnwritableValue: a value the XML writer could not write back (a character
  // XML cannot carry), left out on reading.
  enum TKind { UnknownAttribute = 0, UnknownElement = 1, UnwritableValue = 2 };

  // Text and kind of the last problem.
  std::string Message;
  int Kind = UnknownAttribute;
  std::function<void(TXbPErrors& sender)> OnError;

  void SetOnError(std::function<void(TXbPErrors& sender)> handler) { OnError = std::move(handler); }
  void Error(int kind, std::string_view name, int row);
};

// Turns the events of the XML reader into calls on the schema objects.
class TXPGReader : public TXbReadXML {
public:
  TXPGReader(TXbPErrors& errors, TXPGBase& root);

  void BeginTag() override;
  void EndTag() override;

  // The element's name for dispatch: the qualified name, with a prefix bound
  // to the SpreadsheetML namespace dropped, so a part that names the
  // namespace by a prefix reads like one that uses it as the default.
  std::string_view ElementName() const;
  uint32_t ElementNameHash() const { return XbByteSum(ElementName()); }
  uint32_t ElementNameHashB() const { return XbRSHash(ElementName()); }
  // Whether the element's prefix is one bound to the SpreadsheetML namespace.
  bool IsMainPrefix(std::string_view prefix) const;
  // The namespace the prefix is bound to where the reader stands (by the
  // current element or one around it); false when none binds it. The empty
  // prefix asks for the default namespace.
  bool FindNamespace(std::string_view prefix, std::string& uri) const;
  // Whether the namespace is one whose elements are read, and written, as
  // unprefixed (SpreadsheetML's, the package's relationships and types).
  static bool IsUnprefixedNamespace(std::string_view uri);
  // Called while the current element is entered: its content (nested
  // elements with their attributes and texts) is copied under node as it is
  // read, besides being handed to the objects as ever, until the element
  // ends; then each top-level child of node is given the declarations in
  // force that it uses and does not make itself, so that it can be written
  // anywhere. Ignored while a copy is being made already.
  void RecordContent(TXbDOMNode& node);

  // Called for each element kept as read, with the number of open kept
  // elements around it: raises EXbKeptTooDeep past the depth bound, and
  // EXbOverBudget past the budget handed in (none: no bound but the depth).
  void KeepElement(std::size_t depth);
  TXbReadBudget* Budget = nullptr;

  // A child that carries only text hands the tag's attributes (xml:space)
  // to nobody: its parent stays current and must not see them as its own.
  void SkipAttributes() { FSkipAttributes = true; }
  // Values the writer would refuse are handed on as read, for a caller that
  // judges them itself (the package's relationships and content types).
  bool KeepUnwritable = false;
  // The content of ext elements is kept as read (see TCT_Extension) rather
  // than skipped, for a reader that writes it back.
  bool KeepExtensions = false;

  TXbPErrors& Errors() { return FErrors; }

  // The object that takes the current element where it is one of the
  // markup-compatibility wrappers an unknown element may be (mc:AlternateContent
  // and its branches), for current, which does not know it: the wrapper and
  // the one branch taken pass their content on to current, the other
  // branches go unread. The branch taken is the first mc:Choice whose
  // required namespaces are all read here, else mc:Fallback, so a wrapper
  // gives its content once. nullptr for any other element.
  TXPGBase* Alternate(TXPGBase& current);

private:
  // Leaves out, with an error each, attribute values and a text that could
  // not be written back; the attributes to hand on.
  const TXbXMLAttributeList& WritableAttributes();
  void DropUnwritableText();

  bool FSkipAttributes = false;
  TXbXMLAttributeList FWritable;
  TXbPErrors& FErrors;
  TXPGBase* FCurrent;
  // The objects to return to, each with the number of open elements it
  // stays current for: unknown or absorbed content nested to any depth
  // costs one entry, so the stack is only as deep as the schema.
  struct TLevel {
    TXPGBase* Object;
    std::size_t Open;
  };
  std::vector<TLevel> FStack;
  std::vector<std::string> FMainPrefixes;
  // The declarations in force (the default namespace's with an empty
  // prefix), each with the depth of the element that made it; FDepth counts
  // the open elements.
  struct TDeclaration {
    std::string Prefix;
    std::string Uri;
    std::size_t Depth;
  };
  std::vector<TDeclaration> FDeclarations;
  std::size_t FDepth = 0;
  // The open nodes of the copy RecordContent makes; empty when none is made.
  std::vector<TXbDOMNode*> FRecording;
  // The open mc:AlternateContent wrappers Alternate let through: the depth
  // of each and whether a branch of it was taken.
  struct TAlternate {
    std::size_t Depth;
    bool Taken;
  };
  std::vector<TAlternate> FAlternates;
  // Takes the content of the branches not taken, unread.
  std::unique_ptr<TXPGBase> FDiscard;
};

class TStringXbList;
// Reading the root element: its attributes, namespace declarations first of
// all, go to the root's list in the form name="value".
void XPGCollectRootNamespaces(const TXPGReader& reader, TStringXbList& namespaces);

class TXPGDocBase {
public:
  virtual ~TXPGDocBase() = default;
};

class TXPGDocXLSX : public TXPGDocBase {
public:
  TXPGDocXLSX();
  ~TXPGDocXLSX() override;
  TXPGDocXLSX(const TXPGDocXLSX&) = delete;
  TXPGDocXLSX& operator=(const TXPGDocXLSX&) = delete;

  // Parses a part into the roots (which are not cleared first: one parse per document).
  void LoadFromStream(TXbInputStream& stream);
  // See TXPGReader::KeepUnwritable.
  void SetKeepUnwritable(bool value);
  // See TXPGReader::KeepExtensions.
  void SetKeepExtensions(bool value);
  // See TXPGReader::Budget; the budget outlives the reading. Besides the
  // kept elements, each schema object the reading builds (a list entry with
  // its children, a run of a rich text) takes its bytes from it while it
  // lives: one freed while the part is read (the runs of a string read
  // before) gives them back.
  void SetReadBudget(TXbReadBudget* budget);
  // Called by each schema object made for this document: whether it took
  // from the budget.
  bool ObjectBuilt(int elementCount, int attributeCount);
  // Called by an object that took from the budget as it goes.
  void ObjectFreed(int elementCount, int attributeCount);
  // Writes the root of the named class, with the declaration in front.
  void SaveToStream(TXbOutputStream& stream, std::string_view className);
  template <typename T>
  void SaveToStream(TXbOutputStream& stream) {
    SaveToStream(stream, T::ClassNameOf);
  }

  // The column events of every cols element of every worksheet.
  std::function<void(TCT_Col& col)> OnReadCol;
  std::function<void(TCT_Col& col, bool& More)> OnWriteCol;

  TXbPErrors& Errors() { return *FErrors; }
  // The reader, for objects that look at where it stands while they read.
  const TXPGReader& Reader() const { return *FReader; }
  T__ROOT__& Root() { return *FRoot; }
  TXbWriteXML& Writer() { return *FWriter; }

  // GetStyleSheet, GetSst, GetWorkbook, ...: the root element objects.
#include "XPGRootGetters.inc"

private:
  // The budget the objects built take from, while a part is read; first, as
  // the root's objects ask for it while they are made.
  TXbReadBudget* FBuildBudget = nullptr;
  std::unique_ptr<TXbPErrors> FErrors;
  std::unique_ptr<T__ROOT__> FRoot;
  std::unique_ptr<TXPGReader> FReader;
  std::unique_ptr<TXbWriteXML> FWriter;
};
