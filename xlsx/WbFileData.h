#pragma once
// The package side of one workbook: its OPC container, the extended and core
// document properties, and the parts of a read package that no model object
// took, kept as bytes so that a workbook read and written again keeps them.
// Also the containers of the pivot tables and pivot caches kept as XML.
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "WbCommon.h"
#include "XLSOPC.h"
#include "XLSServices.h"
#include "XLSSimpleDOM.h"
#include "XPGDocContentType.h"
#include "XPGDocPropsApp.h"

// One kept part, or an external target of a kept part. It is written back
// under the relationship id it was read with, so the XML of its source still
// finds it, and with the kept parts it leads to.
class TXLSSavedFileData : public TObject {
public:
  std::string RelType;
  std::string Target;      // the stored target by which its source part referred to it
  std::string ContentType; // its Override content type; empty when it had none
  std::string Id;          // the relationship id it was read with
  bool External = false;
  std::unique_ptr<TMemoryStream> Data;
  std::vector<std::unique_ptr<TXLSSavedFileData>> Children;
};

class TXLSSavedFileDataList : public TWbList<TXLSSavedFileData> {
public:
  // Takes over data (which may be empty when the part's bytes could not be read).
  TXLSSavedFileData* Add(const std::string& relType, const std::string& target, std::unique_ptr<TMemoryStream> data,
                         const std::string& contentType);
  // The first entry of exactly that type, nullptr when none.
  TXLSSavedFileData* FindByRelType(std::string_view relType) const;
};

// The kept parts of one sheet: tables apart from the rest.
class TXLSSavedFileDataSheet : public TObject {
public:
  TXLSSavedFileDataList Parts;
  TXLSSavedFileDataList Tables;
};

// The elements of a read sheet part that point at its kept parts by
// relationship id; the writer writes them back with the kept parts, which
// keep those ids.
class TXLSKeptSheetRefs : public TXLSTablesIntf {
public:
  std::string Drawing;
  std::string LegacyDrawing;
  std::string LegacyDrawingHF;
  std::string Picture;
  std::vector<std::string> TableParts;
  // The name of each table part, in the order of TableParts; empty for a
  // part that names none.
  std::vector<std::string> TableNames;
  bool Empty() const {
    return Drawing.empty() && LegacyDrawing.empty() && LegacyDrawingHF.empty() && Picture.empty() && TableParts.empty();
  }
  int TableCount() const override { return static_cast<int>(TableNames.size()); }
  std::string TableName(int index) const override { return TableNames.at(static_cast<std::size_t>(index)); }
  bool KeepsDrawing() const override { return !Drawing.empty(); }
};

class TXPGDocXLSX;

// A table of a sheet as read: its table element, and the query table that
// hangs from its part, when it has one.
class TCT_Table;
class TXLSTable : public TXLSTableItemIntf {
public:
  TXLSTable(std::shared_ptr<TXPGDocXLSX> doc, std::unique_ptr<TCT_Table> element);
  ~TXLSTable() override;
  // The display name, else the name.
  std::string TableName() const override;
  std::shared_ptr<TXPGDocXLSX> Doc;
  std::unique_ptr<TCT_Table> Element;
  TXbSimpleDOM QueryTable;
};

class TXLSPivotCacheDefinition;

class TXLSPivotTable : public TObject {
public:
  TXLSPivotTable() : Dom(std::make_unique<TXbSimpleDOM>()) {}
  TXLSPivotCacheDefinition* Definition = nullptr; // not owned
  std::unique_ptr<TXbSimpleDOM> Dom;
};

// The pivot tables of one worksheet, as read.
class TXLSPivotTables : public TXLSPivotTablesIntf {
public:
  TXLSPivotTable* Add();
  int Count() const { return static_cast<int>(FItems.size()); }
  TXLSPivotTable* GetItems(int index) const;
  void Clear() { FItems.clear(); }

private:
  std::vector<std::unique_ptr<TXLSPivotTable>> FItems;
};

class TXLSPivotCacheRecords : public TObject {
public:
  TXLSPivotCacheRecords() : Stream(std::make_unique<TMemoryStream>()) {}
  std::unique_ptr<TMemoryStream> Stream;
};

class TXLSPivotCacheDefinition : public TIndexObject {
public:
  TXLSPivotCacheDefinition() : Dom(std::make_unique<TXbSimpleDOM>()), Records(std::make_unique<TXLSPivotCacheRecords>()) {}
  std::unique_ptr<TXbSimpleDOM> Dom;
  int32_t CacheId = 0;
  std::unique_ptr<TXLSPivotCacheRecords> Records;
};

// The pivot caches of the workbook; each knows its position (Index).
class TXLSPivotCacheDefinitions : public TXLSPivotCacheDefinitionsIntf {
public:
  TXLSPivotCacheDefinition* Add();
  // The first definition with that cache id, nullptr when none.
  TXLSPivotCacheDefinition* FindByCacheId(int32_t cacheId) const;
  int Count() const { return FList.Count(); }
  TXLSPivotCacheDefinition* GetItems(int index) const;
  void Clear() override { FList.ClearItems(); }

private:
  TIndexObjectList FList;
};

class TWbFileData : public TWbFileDataIntf {
public:
  TWbFileData();
  ~TWbFileData() override;

  // The extended-properties namespaces and the core-properties template.
  void SetDefaults();
  void Clear() override;
  TXbSimpleDOM* CoreProperties() override { return FCoreProperties.get(); }

  TOPC_XLSX& Package() { return *FPackage; }
  TXPGDocDocPropsApp& AppProperties() { return *FAppProperties; }
  TXPGDocContentType& ContentTypes() { return *FContentTypes; }
  TXLSSavedFileDataList& RootParts() { return FRootParts; }
  TXLSSavedFileDataList& WorkbookParts() { return FWorkbookParts; }
  // Sheets of the last read package, in read order: relationship Id and kept parts.
  int SheetPartCount() const { return static_cast<int>(FSheetParts.size()); }
  const std::string& SheetPartId(int index) const { return FSheetParts.at(static_cast<size_t>(index)).first; }
  TXLSSavedFileDataSheet* SheetParts(int index) const { return FSheetParts.at(static_cast<size_t>(index)).second.get(); }

  // Where reading reports what it leaves out of the package (warning 2003);
  // nullptr: nowhere. Not owned.
  TXLSErrorManager* Warnings = nullptr;
  // A read tree is kept only with what can be written back: names and values
  // the XML writer would refuse are left out now, with a warning naming the part.
  void KeepWritable(TXbSimpleDOM& dom, const std::string& part);

  // Reading: the package is opened and its core properties replace the template.
  void BeginRead(TStream& stream);
  void AddSheetId(const std::string& id);
  void KeepUnreadParts();

  // Writing: the core properties are the first part.
  void BeginWrite(TStream& stream);
  // The kept parts of the read sheet whose relationship id was relId; a
  // sheet read from no package (empty id) has none.
  void WriteSheetParts(const std::string& relId, TOPCItem* sheetItem);
  // The kept parts of one sheet of the last read package, nullptr when none.
  const TXLSSavedFileDataSheet* FindSheetParts(const std::string& relId) const;
  // The theme and the kept parts, then the content types and relationships.
  void EndWrite();
  // After a failed write: the package lets go of the stream without writing
  // anything more; the kept parts stay for the next write.
  void AbortWrite();

private:
  void Warn(const std::string& text);
  void WriteKept(const TXLSSavedFileDataList& list, TOPCItem* source);
  void WriteKeptEntry(const TXLSSavedFileData& entry, TOPCItem* source, int depth);

  std::unique_ptr<TOPC_XLSX> FPackage;
  std::unique_ptr<TXPGDocDocPropsApp> FAppProperties;
  std::unique_ptr<TXPGDocContentType> FContentTypes;
  std::unique_ptr<TXbSimpleDOM> FCoreProperties;
  TXLSSavedFileDataList FRootParts;
  TXLSSavedFileDataList FWorkbookParts;
  std::vector<std::pair<std::string, std::unique_ptr<TXLSSavedFileDataSheet>>> FSheetParts;
  std::unordered_map<std::string, int> FSheetIds; // upper-cased Id -> first sheet with it
};

// The fixed texts: the core-properties template and the theme of a workbook
// that brings none.
std::string_view WbCorePropertiesTemplate();
std::string_view WbFixedTheme();
