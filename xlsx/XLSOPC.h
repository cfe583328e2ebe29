#pragma once
// The package container of XLSX files: parts held as a tree of relationships,
// relationship Ids, part names resolved from relationship targets, the
// content type table, the relationships and content types parts, and streams
// over the ZIP entries of the parts.
//
// Every entry name the container makes is a plain path inside the package:
// "." and ".." segments are resolved and a ".." that would climb above the
// package root is dropped, so no name ever points outside the package.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "XLSBookZip.h"
#include "XPGDocOPC.h"

class TOPCContainer;
class TOPCItemList;
class TXbReadBudget;

// The package path a relationship target names from a part in folder (an
// absolute target from the package root), resolved as the container resolves
// its own parts' names.
std::string ResolvePartPath(std::string_view folder, std::string_view target);

// One relationship together with the part (or external resource) it targets.
class TOPCItem : public TObject {
public:
  // The root item of a container: no part of its own; its children are the
  // package relationships.
  static constexpr std::string_view RootRelType = "__ROOT__";

  TOPCItem(TOPCContainer* owner, TOPCItem* parent, int index, uint8_t targetMode, std::string relType);
  ~TOPCItem() override;

  TOPCContainer* Owner;
  TOPCItem* Parent;
  int Index;          // position in the parent's child list; -1 for the root
  uint8_t State = 0;  // 0 closed, 1 open for reading, 2 open for writing
  std::string Folder; // folder part of the stored target
  std::string Name;   // last segment of the stored target; the whole target when external
  std::string RelType;
  uint8_t TargetMode; // ST_TargetMode
  bool Consumed = false;
  // Its bytes were taken from the read's budget already, as an image a
  // drawing read: kept too, they are not taken again.
  bool Charged = false;
  std::unique_ptr<TMemoryStream> Data; // bytes of an unconsumed part, when loaded
  std::string LoadError;               // why those bytes could not be loaded; empty when they were
  std::string ContentType;             // its content type in the read package, when loaded

  bool IsExternal() const { return TargetMode == sttmExternal; }
  void SetTarget(const std::string& target);
  // The target as written in the relationships part.
  std::string GetTarget() const;
  // The ZIP entry name of the part.
  std::string GetPath() const;
  // GetPath up to its last "/"; empty when there is none.
  std::string GetFolder() const;
  // The entry name of the part's own relationships part.
  std::string GetRelsName() const;
  const std::string& GetId() const { return FId; }

  int ChildCount() const { return static_cast<int>(FChildren.size()); }
  TOPCItem* Childs(int index) const;
  // Letter case of the Id ignored; nullptr when absent.
  TOPCItem* FindChildById(std::string_view id) const;
  // The first child whose GetTarget is exactly the text.
  TOPCItem* FindChildByTarget(std::string_view target) const;
  // Appends every direct child of exactly that type; true when list is not empty.
  bool FindByType(std::string_view relType, TOPCItemList& list, bool clearFirst) const;
  // The only child of that type, nullptr when none; raises when there are several.
  TOPCItem* FindOneByType(std::string_view relType) const;
  // The stored target of the child with that Id, empty when absent.
  std::string GetTargetById(std::string_view id) const;
  void MarkConsumed() { Consumed = true; }
  // The item and everything below it.
  void MarkTreeConsumed();
  void SetClosed() { State = 0; }

  // "rId" + a number: the child count + 1, or the next number whose Id is free.
  std::string NewId() const;
  TOPCItem& AppendChild(std::string id, std::unique_ptr<TOPCItem> item);
  void ClearChildren();

private:
  void TargetChanged(int index, const std::string& oldTarget);

  std::string FId;
  bool FAbsolute = false; // the target began with "/"
  std::vector<std::unique_ptr<TOPCItem>> FChildren;
  std::unordered_map<std::string, int> FIds; // upper-cased Id -> first child with it
  std::unordered_map<std::string, int> FTargets; // target when appended -> first child with it
};

// Items gathered by the find operations; the list does not own them.
class TOPCItemList {
public:
  void Add(TOPCItem* item) { FItems.push_back(item); }
  int Count() const { return static_cast<int>(FItems.size()); }
  TOPCItem* GetItems(int index) const;
  void Clear() { FItems.clear(); }

private:
  std::vector<TOPCItem*> FItems;
};

class TOPC_ContentType {
public:
  TOPC_ContentType(std::string key, std::string contentType) : Key(std::move(key)), ContentType(std::move(contentType)) {}
  virtual ~TOPC_ContentType() = default;
  virtual bool IsOverride() const = 0;
  std::string Key;         // extension without the dot, or a part name beginning with "/"
  std::string ContentType;
};

class TOPC_ContentTypeDefault : public TOPC_ContentType {
public:
  using TOPC_ContentType::TOPC_ContentType;
  bool IsOverride() const override { return false; }
};

class TOPC_ContentTypeOverride : public TOPC_ContentType {
public:
  using TOPC_ContentType::TOPC_ContentType;
  bool IsOverride() const override { return true; }
};

// The content type table in insertion order; it starts with the defaults a
// workbook package needs.
class TOPC_ContentTypes {
public:
  TOPC_ContentTypes();
  void AddDefaults();
  // Each appends unless an entry of exactly that key exists.
  void AddDefault(const std::string& extension, const std::string& contentType);
  void AddOverride(const std::string& partName, const std::string& contentType);
  // Index or -1; exact comparison.
  int FindDefault(std::string_view extension) const;
  int FindOverride(std::string_view partName) const;
  void Reset();
  int Count() const { return static_cast<int>(FItems.size()); }
  const TOPC_ContentType& GetItems(int index) const;

private:
  int Find(std::string_view key, bool isOverride) const;
  std::vector<std::unique_ptr<TOPC_ContentType>> FItems;
  // Keys by kind: "D" or "O" followed by the key.
  std::unordered_map<std::string, int> FIndex;
};

class TOPCContainer : public TObject {
public:
  // How deep relationships are followed when a package is read, and how many a
  // package may hold at most: a package of hostile relationships costs bounded
  // time and memory.
  static constexpr int MaxRelsDepth = 32;
  static constexpr int MaxRelationships = 1000000;
  // The largest package part read whole into objects (relationships, content
  // types, core properties), in bytes.
  static constexpr int64_t MaxPackageXmlSize = 64ll << 20;
  // The most bytes of unread parts held in memory to be written back.
  static constexpr int64_t MaxKeptPartSize = 256ll << 20;
  static constexpr int64_t MaxKeptTotalSize = 1024ll << 20;

  TOPCContainer();
  ~TOPCContainer() override;

  virtual void OpenRead(TStream& stream);
  virtual void OpenWrite(TStream& stream);
  virtual void Close();
  // After a failed write: closes without writing anything more and lets go
  // of the stream, so neither a later write nor the container's end touches it.
  virtual void Abandon();
  virtual void Clear();

  // The relationship takes the id asked for when its source has no such id
  // yet, else a new one.
  TOPCItem* CreatePart(TOPCItem* parent, const std::string& relType, const std::string& contentType,
                       const std::string& target, const std::string& id = std::string());
  TOPCItem* CreateExternal(TOPCItem* parent, const std::string& relType, const std::string& target,
                           const std::string& id = std::string());
  // The stream stays the archive's: hand it back to CloseItemStream.
  TStream* CreateItemStream(TOPCItem* item);
  void CloseItemStream(TOPCItem* item, TStream* stream);
  void WriteItemData(TOPCItem* item, TStream& stream);
  void CloseItem(TOPCItem* item);

  TOPCItem* OpenChildById(TOPCItem* parent, std::string_view relType, std::string_view id);
  TOPCItem* OpenChildByType(TOPCItem* parent, std::string_view relType);
  std::unique_ptr<TStream> GetItemStream(TOPCItem* item);
  std::unique_ptr<TStream> GetContentTypesStream();
  void LoadUnreadParts(TOPCItemList& list);
  // Raises when a part read whole into objects is larger than the bound.
  void CheckPackageXmlSize(TStream& stream, const std::string& name) const;

  TOPCItem* AddChild(TOPCItem* parent, const std::string& relType, const std::string& target,
                     const std::string& id = std::string());
  TOPCItem* AddExternalChild(TOPCItem* parent, const std::string& relType, const std::string& target,
                             const std::string& id = std::string());

  uint8_t State = 0; // 0 closed, 1 reading, 2 writing
  bool MarkReads = false;
  std::string RelsNamespace;
  TOPCItem& Root() { return *FRoot; }
  TOPC_ContentTypes& ContentTypes() { return FContentTypes; }
  TXLSZipArchiveIntf* Archive() { return FArchive.get(); }
  // The part opened last for reading: the one a failure of the read is about.
  const std::string& ReadingPart() const { return FReadingPart; }
  // For a reader that reads a part's kept bytes again.
  void SetReadingPart(std::string part) { FReadingPart = std::move(part); }
  // While a workbook is read: the unread parts' bytes take from its budget,
  // and a part past it refuses the read (EXbOverBudget).
  TXbReadBudget* ReadBudget = nullptr;

protected:
  // The bounds in force; tests lower them.
  int64_t FPackageXmlLimit = MaxPackageXmlSize;
  int64_t FKeptPartLimit = MaxKeptPartSize;
  int64_t FKeptTotalLimit = MaxKeptTotalSize;

  void ReadContentTypes();
  void WriteContentTypes();
  void ReadRels(TOPCItem& item);
  void WriteRels(TOPCItem& item);
  void LoadPartData(TOPCItem& item, int64_t& budget);

private:
  void NewArchive();
  void ReadRels(TOPCItem& item, int depth, std::vector<std::string>& path);
  TOPCItem& AddFromRelationship(TOPCItem& parent, const TCT_Relationship& rel);

  // The content type the read package gives the part (its Override, else
  // the Default of its extension, names without letter case); empty when
  // it gives none.
  std::string ReadContentType(const std::string& path) const;

  std::unique_ptr<TXLSZipArchiveIntf> FArchive;
  std::unique_ptr<TOPCItem> FRoot;
  TOPC_ContentTypes FContentTypes;
  // The read package's own entries: "D" + extension or "O" + part name,
  // lower-cased, to their content types.
  std::unordered_map<std::string, std::string> FReadContentTypes;
  int FItemCount = 0;
  std::string FReadingPart;
};

// Relationship types and content types of the parts of a workbook package.
namespace OPCRel {
inline constexpr const char* Core = "http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties";
#define STROVIX_OFFICE_REL(name, tail) \
  inline constexpr const char* name = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/" tail;
STROVIX_OFFICE_REL(App, "extended-properties")
STROVIX_OFFICE_REL(Workbook, "officeDocument")
STROVIX_OFFICE_REL(CalcChain, "calcChain")
STROVIX_OFFICE_REL(Worksheet, "worksheet")
STROVIX_OFFICE_REL(Chartsheet, "chartsheet")
STROVIX_OFFICE_REL(Styles, "styles")
STROVIX_OFFICE_REL(SharedStrings, "sharedStrings")
STROVIX_OFFICE_REL(Theme, "theme")
STROVIX_OFFICE_REL(Connections, "connections")
STROVIX_OFFICE_REL(ExternalLink, "externalLink")
STROVIX_OFFICE_REL(ExternalLinkPath, "externalLinkPath")
STROVIX_OFFICE_REL(PivotCacheDefinition, "pivotCacheDefinition")
STROVIX_OFFICE_REL(PivotCacheRecords, "pivotCacheRecords")
STROVIX_OFFICE_REL(PivotTable, "pivotTable")
STROVIX_OFFICE_REL(Drawing, "drawing")
STROVIX_OFFICE_REL(VmlDrawing, "vmlDrawing")
STROVIX_OFFICE_REL(Comments, "comments")
STROVIX_OFFICE_REL(Table, "table")
STROVIX_OFFICE_REL(QueryTable, "queryTable")
STROVIX_OFFICE_REL(PrinterSettings, "printerSettings")
STROVIX_OFFICE_REL(Hyperlink, "hyperlink")
STROVIX_OFFICE_REL(Chart, "chart")
STROVIX_OFFICE_REL(Image, "image")
#undef STROVIX_OFFICE_REL
inline constexpr const char* ChartColorStyle = "http://schemas.microsoft.com/office/2011/relationships/chartColorStyle";
inline constexpr const char* ChartStyle = "http://schemas.microsoft.com/office/2011/relationships/chartStyle";
// The default namespace of relationships parts and of the content types part.
inline constexpr const char* RelsNamespace = "http://schemas.openxmlformats.org/package/2006/relationships";
inline constexpr const char* ContentTypesNamespace = "http://schemas.openxmlformats.org/package/2006/content-types";
} // namespace OPCRel

namespace OPCContentType {
inline constexpr const char* Core = "application/vnd.openxmlformats-package.core-properties+xml";
inline constexpr const char* App = "application/vnd.openxmlformats-officedocument.extended-properties+xml";
#define STROVIX_SML_CT(name, tail) \
  inline constexpr const char* name = "application/vnd.openxmlformats-officedocument.spreadsheetml." tail;
STROVIX_SML_CT(Workbook, "sheet.main+xml")
STROVIX_SML_CT(Worksheet, "worksheet+xml")
STROVIX_SML_CT(Chartsheet, "Chartsheet+xml")
STROVIX_SML_CT(Styles, "styles+xml")
STROVIX_SML_CT(SharedStrings, "sharedStrings+xml")
STROVIX_SML_CT(Connections, "connections+xml")
STROVIX_SML_CT(ExternalLink, "externalLink+xml")
STROVIX_SML_CT(PivotCacheDefinition, "pivotCacheDefinition+xml")
STROVIX_SML_CT(PivotCacheRecords, "pivotCacheRecords+xml")
STROVIX_SML_CT(PivotTable, "pivotTable+xml")
STROVIX_SML_CT(Comments, "comments+xml")
STROVIX_SML_CT(Table, "table+xml")
STROVIX_SML_CT(QueryTable, "queryTable+xml")
#undef STROVIX_SML_CT
// The workbook part of a macro-enabled package (.xlsm).
inline constexpr const char* MacroEnabledWorkbook = "application/vnd.ms-excel.sheet.macroEnabled.main+xml";
inline constexpr const char* Theme = "application/vnd.openxmlformats-officedocument.theme+xml";
inline constexpr const char* Drawing = "application/vnd.openxmlformats-officedocument.drawing+xml";
inline constexpr const char* Chart = "application/vnd.openxmlformats-officedocument.drawingml.chart+xml";
inline constexpr const char* ChartColorStyle = "application/vnd.ms-office.chartcolorstyle+xml";
inline constexpr const char* ChartStyle = "application/vnd.ms-office.chartstyle+xml";
} // namespace OPCContentType

// The container with the parts of a workbook package.
class TOPC_XLSX : public TOPCContainer {
public:
  TOPC_XLSX();

  void OpenRead(TStream& stream) override;
  void OpenWrite(TStream& stream) override;
  void Close() override;
  void Abandon() override;
  void Clear() override;

  // Creating parts for writing.
  TOPCItem* AddCoreProperties(TStream& stream);
  TOPCItem* AddWorkbook(const char* contentType = OPCContentType::Workbook);
  TOPCItem* AddAppProperties(TStream& stream);
  TOPCItem* AddStyles();
  TOPCItem* AddSharedStrings();
  TOPCItem* AddConnections();
  TOPCItem* AddWorksheet(int n);
  TOPCItem* AddChartsheet(int n);
  TOPCItem* AddTheme(TStream& stream, int n);
  TOPCItem* AddExternalLink(int n);
  TOPCItem* AddExternalLinkPath(TOPCItem* parent, const std::string& target);
  TOPCItem* AddPivotCacheDefinition(TOPCItem* parent, int n);
  TOPCItem* AddPivotCacheRecords(TOPCItem* parent, int n);
  TOPCItem* AddPivotTable();
  TOPCItem* AddDrawing(TOPCItem* parent, int n);
  TOPCItem* AddVmlDrawing(TOPCItem* parent, int n);
  TOPCItem* AddComments(TOPCItem* parent, int n);
  TOPCItem* AddTable(TOPCItem* parent);
  TOPCItem* AddQueryTable(TOPCItem* parent);
  TOPCItem* AddPrinterSettings(TOPCItem* parent, TStream& stream, std::string& id);
  TOPCItem* AddHyperlink(TOPCItem* parent, const std::string& target);
  TOPCItem* AddChart();
  TOPCItem* AddChartColors(TOPCItem* parent);
  TOPCItem* AddChartStyle(TOPCItem* parent);
  TOPCItem* AddImage(int n, const std::string& extension);

  // Opening parts for reading; every stream is the caller's. The core
  // properties and the connections are optional: a relationship to one the
  // archive lacks gives nullptr.
  std::unique_ptr<TStream> GetCorePropertiesStream();
  std::unique_ptr<TStream> GetWorkbookStream();
  std::unique_ptr<TStream> GetStylesStream();
  std::unique_ptr<TStream> GetSharedStringsStream();
  std::unique_ptr<TStream> GetConnectionsStream();
  bool IsChartsheet(std::string_view id);
  // The entry name of the part the workbook's relationship of that Id leads
  // to; empty when there is none.
  std::string SheetPartPath(std::string_view id);
  std::unique_ptr<TStream> OpenWorksheet(std::string_view id);
  std::unique_ptr<TStream> OpenChartsheet(std::string_view id);
  void GetSheetRelTarget(std::string_view sheetId, std::string_view id, std::string& target);
  std::unique_ptr<TStream> GetSheetCommentsStream(std::string_view sheetId);
  std::unique_ptr<TStream> GetPrinterSettingsStream(std::string_view id);
  std::unique_ptr<TStream> GetVmlDrawingStream(std::string_view id);
  bool GetPivotTableIds(std::vector<std::string>& list);
  std::unique_ptr<TStream> GetPivotTableStream(std::string_view id);
  std::unique_ptr<TStream> OpenDrawing(std::string_view id);
  std::unique_ptr<TStream> OpenTable(std::string_view id);
  std::unique_ptr<TStream> GetQueryTableStream();
  bool GetImageIds(std::vector<std::string>& list);
  std::unique_ptr<TStream> GetImageStream(std::string_view id, std::string& target);
  TOPCItem* FindChart(std::string_view id);
  std::unique_ptr<TStream> GetChartStream(std::string_view id);
  std::unique_ptr<TStream> GetChartColorsStream(TOPCItem* chart, std::string_view id);
  std::unique_ptr<TStream> GetChartStyleStream(TOPCItem* chart, std::string_view id);
  std::unique_ptr<TStream> GetPivotCacheDefinitionStream(std::string_view id);
  std::unique_ptr<TStream> GetPivotCacheRecordsStream(std::string_view defId, std::string_view id);
  std::unique_ptr<TStream> GetExternalLinkStream(std::string_view id);

  void CloseSheet();
  void CloseDrawing();
  void CloseTable();
  void CheckWorkbook() const;

  TOPCItem* Workbook = nullptr;
  TOPCItem* CurrentSheet = nullptr;
  TOPCItem* CurrentDrawing = nullptr;
  TOPCItem* CurrentTable = nullptr;

private:
  // Creates the part, writes the whole stream as its entry and registers the
  // content type; the item stays open for writing.
  TOPCItem* AddWithData(TOPCItem* parent, const char* relType, const char* contentType, const std::string& target,
                        TStream& stream);
  // A stream over the child found by OpenChildByType; the item is closed.
  std::unique_ptr<TStream> ReadOneOf(TOPCItem* parent, const char* relType);
  // As ReadOneOf; nullptr also when the part is missing from the archive.
  std::unique_ptr<TStream> ReadOptional(TOPCItem* parent, const char* relType);
  // A stream over the child found by OpenChildById; nullptr when absent. The
  // item is closed unless keepOpen.
  std::unique_ptr<TStream> ReadById(TOPCItem* parent, const char* relType, std::string_view id, bool keepOpen,
                                    TOPCItem** found = nullptr);
  void CollectIds(TOPCItem* parent, const char* relType, std::vector<std::string>& list);

  TOPCItemList FList;
  int FPrinterSettingsCount = 0;
  int FChartCount = 0;
  int FTableCount = 0;
  int FQueryTableCount = 0;
  int FPivotTableCount = 0;
};
