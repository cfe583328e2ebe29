#pragma once
// Everything of the workbook part: file version, workbook properties, views,
// sheet entries, defined names, calculation properties and the smaller
// records, each with the schema's defaults after Clear.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "WbCommon.h"
#include "WbUtils.h"
#include "XLSClassFactory.h"
#include "XLSServices.h"
#include "XLSSimpleDOM.h"

class TWbFileVersion : public TWbData {
public:
  TWbFileVersion() { Clear(); }
  void Clear();
  const std::string& GetAppName() const { return FAppName; }
  const std::string& GetLastEdited() const { return FLastEdited; }
  const std::string& GetLowestEdited() const { return FLowestEdited; }
  const std::string& GetRupBuild() const { return FRupBuild; }
  const std::string& GetCodeName() const { return FCodeName; }
  // An empty text keeps the value.
  void SetAppName(const std::string& value);
  void SetLastEdited(const std::string& value);
  void SetLowestEdited(const std::string& value);
  void SetRupBuild(const std::string& value);
  void SetCodeName(const std::string& value);

private:
  std::string FAppName, FLastEdited, FLowestEdited, FRupBuild, FCodeName;
};

class TWbFileSharing : public TWbData {
public:
  void Clear() { *this = TWbFileSharing(); }
  bool ReadOnlyRecommended = false;
  std::string UserName;
  uint16_t ReservationPassword = 0;
  TWbPasswordHash ReservationHash; // the password to modify the workbook
};

class TWbWorkbookPr : public TWbData {
public:
  void Clear() { *this = TWbWorkbookPr(); }
  bool Date1904 = false;
  uint8_t ShowObjects = 0;  // ST_Objects: all 0, placeholders, none
  bool ShowBorderUnselectedTables = true;
  bool FilterPrivacy = false;
  bool PromptedSolutions = false;
  bool ShowInkAnnotation = true;
  bool BackupFile = false;
  bool SaveExternalLinkValues = true;
  uint8_t UpdateLinks = 0;  // ST_UpdateLinks: userSet 0, never, always
  std::string CodeName;
  bool HidePivotFieldList = false;
  bool ShowPivotChartFilter = false;
  bool AllowRefreshQuery = false;
  bool PublishItems = false;
  bool CheckCompatibility = false;
  bool AutoCompressPictures = true;
  bool RefreshAllConnections = false;
  uint32_t DefaultThemeVersion = 124226;
};

class TWbWorkbookProtection : public TWbData {
public:
  void Clear() { *this = TWbWorkbookProtection(); }
  uint16_t WorkbookPassword = 0;
  uint16_t RevisionsPassword = 0;
  std::string WorkbookPasswordCharacterSet;
  std::string RevisionsPasswordCharacterSet;
  TWbPasswordHash WorkbookHash;
  TWbPasswordHash RevisionsHash;
  bool LockStructure = false;
  bool LockWindows = false;
  bool LockRevision = false;
};

class TWbBookView : public TWbData {
public:
  uint8_t Visibility = 0;  // ST_Visibility: visible 0, hidden, veryHidden
  bool Minimized = false;
  bool ShowHorizontalScroll = true;
  bool ShowVerticalScroll = true;
  bool ShowSheetTabs = true;
  int32_t XWindow = 0;
  int32_t YWindow = 0;
  uint32_t WindowWidth = 0;
  uint32_t WindowHeight = 0;
  uint32_t TabRatio = 600;
  uint32_t FirstSheet = 0;
  uint32_t ActiveTab = 0;
  bool AutoFilterDateGrouping = true;
};

class TWbBookViews : public TWbList<TWbBookView> {
public:
  // Empties the list, and with addDefault leaves one default view.
  void Reset(bool addDefault);
};

// A sheet entry of the workbook part; it only serves the read.
class TWbSheet : public TWbData {
public:
  std::string Name;
  int32_t SheetId = -1;
  uint8_t State = 0;  // visible 0, hidden, veryHidden
  std::string RelId;
};
using TWbSheets = TWbList<TWbSheet>;

class TWbFunctionGroups : public TWbData {
public:
  void Clear() {
    Groups.clear();
    BuiltInGroupCount = 16;
  }
  void Add(const std::string& name) { Groups.push_back(name); }
  std::vector<std::string> Groups;
  uint32_t BuiltInGroupCount = 16;
};

class TWbCalcPr : public TWbData {
public:
  void Clear() { *this = TWbCalcPr(); }
  uint32_t CalcId = 125725;
  uint8_t CalcMode = 1;  // ST_CalcMode: manual 0, auto 1, autoNoTable 2
  bool FullCalcOnLoad = false;
  uint8_t RefMode = 0;  // ST_RefMode: A1 0, R1C1 1
  bool Iterate = false;
  uint32_t IterateCount = 100;
  double IterateDelta = 0.001;
  bool FullPrecision = true;
  bool CalcCompleted = true;
  bool CalcOnSave = true;
  bool ConcurrentCalc = true;
  uint32_t ConcurrentManualCount = 0;
  bool ForceFullCalc = false;
};

class TWbCustomWorkbookView : public TWbData {
public:
  std::string Name;
  std::string Guid;
  bool AutoUpdate = false;
  uint32_t MergeInterval = 0;
  bool ChangesSavedWin = false;
  bool OnlySync = false;
  bool PersonalView = false;
  bool IncludePrintSettings = true;
  bool IncludeHiddenRowCol = true;
  bool Maximized = false;
  bool Minimized = false;
  bool ShowHorizontalScroll = true;
  bool ShowVerticalScroll = true;
  bool ShowSheetTabs = true;
  int32_t XWindow = 0;
  int32_t YWindow = 0;
  uint32_t WindowWidth = 0;
  uint32_t WindowHeight = 0;
  uint32_t TabRatio = 600;
  uint32_t ActiveSheetId = 0;
  bool ShowFormulaBar = true;
  bool ShowStatusbar = true;
  uint8_t ShowComments = 1;  // ST_Comments: commNone 0, commIndicator 1, commIndAndComment
  uint8_t ShowObjects = 0;   // ST_Objects: all 0
};
using TWbCustomWorkbookViews = TWbList<TWbCustomWorkbookView>;

class TWbSmartTagPr : public TWbData {
public:
  void Clear() { *this = TWbSmartTagPr(); }
  bool Embed = false;
  uint8_t Show = 0;  // ST_SmartTagShow: all 0, none, noIndicator
};

class TWbSmartTagType : public TWbData {
public:
  std::string NamespaceUri;
  std::string Name;
  std::string Url;
};
using TWbSmartTagTypes = TWbList<TWbSmartTagType>;

class TWbWebPublishing : public TWbData {
public:
  void Clear() { *this = TWbWebPublishing(); }
  bool Css = true;
  bool Thicket = true;
  bool LongFileNames = true;
  bool Vml = false;
  bool AllowPng = false;
  uint8_t TargetScreenSize = 3;  // ST_TargetScreenSize: 544x376 0, 640x480, 720x512, 800x600 3, ...
  uint32_t Dpi = 96;
  uint32_t CodePage = 0;
};

class TWbFileRecoveryPr : public TWbData {
public:
  bool AutoRecover = true;
  bool CrashSave = false;
  bool DataExtractLoad = false;
  bool RepairLoad = false;
};
using TWbFileRecoveryPrs = TWbList<TWbFileRecoveryPr>;

class TWbWebPublishObject : public TWbData {
public:
  uint32_t Id = 0;
  std::string DivId;
  std::string SourceObject;
  std::string DestinationFile;
  std::string Title;
  bool AutoRepublish = false;
};
using TWbWebPublishObjects = TWbList<TWbWebPublishObject>;

// ---------------------------------------------------------------------------
// Defined names

enum TWbBuiltInName : uint8_t {
  bnConsolidateArea = 0, bnExtract, bnDatabase, bnCriteria, bnPrintArea, bnPrintTitles, bnSheetTitle,
  bnFilterDatabase, bnNone
};

// A defined name's deleted mark, read and set as a bool. Marks are rare (the
// program's own edits remove names): every mark made is counted, so that a
// list of names looks for a slot to reuse only after a mark was made since it
// last found none, not through all its names on each add.
class TWbDeletedMark {
public:
  TWbDeletedMark() = default;
  TWbDeletedMark(const TWbDeletedMark& other) { *this = other.FValue; }
  TWbDeletedMark& operator=(const TWbDeletedMark& other) { return *this = other.FValue; }
  TWbDeletedMark& operator=(bool value) {
    if (value && !FValue) FMarks.fetch_add(1, std::memory_order_relaxed);
    FValue = value;
    return *this;
  }
  operator bool() const { return FValue; }
  // Marks made so far, in every list.
  static uint64_t Marks() { return FMarks.load(std::memory_order_relaxed); }

private:
  bool FValue = false;
  static inline std::atomic<uint64_t> FMarks{0};
};

class TWbDefinedName : public TWbData {
public:
  TWbDefinedName() { Clear(); }
  void Clear();
  // A name "_xlnm." + one of the built-in names becomes that built-in (its
  // text cleared); any other name stays an ordinary name with its text.
  void SetName(const std::string& name);
  const std::string& GetName() const { return FName; }
  virtual std::string GetContent() const { return Formula; }
  void SetContent(const std::string& formula) {
    Formula = formula;
    Ptgs.clear();
  }
  uint8_t GetBuiltIn() const { return FBuiltIn; }
  void SetBuiltIn(uint8_t value) { FBuiltIn = value; }

  std::string Comment;
  std::string CustomMenu;
  std::string Description;
  std::string Help;
  std::string StatusBar;
  int32_t LocalSheetId = -1;  // -1: workbook scope
  bool Hidden = false;
  bool Function = false;
  bool VbProcedure = false;
  bool Xlm = false;
  uint32_t FunctionGroupId = 0;
  std::string ShortcutKey;
  bool PublishToServer = false;
  bool WorkbookParameter = false;
  std::string Formula;
  std::vector<uint8_t> Ptgs;  // compiled tokens
  TWbDeletedMark Deleted;
  // As a BIFF NAME record gives them.
  bool Command = false;
  uint8_t BuiltInCode = 0;  // the record's raw built-in character
  uint16_t OtherBiffOptions = 0;  // option bits of the record no field above holds
  // A name whose formula is a plain 3-D area (Kind 0: none).
  struct TArea3D {
    uint8_t Kind = 0;
    int32_t ExternSheet = -1;
    TXLSCellArea Area;
  } Area3D;

private:
  std::string FName;
  uint8_t FBuiltIn = bnNone;
};

class TWbDefinedNames : public TWbList<TWbDefinedName> {
public:
  explicit TWbDefinedNames(TXLSClassFactory* factory) : FFactory(factory) {}
  // Reuses the first deleted entry, else a new one.
  TWbDefinedName* Add(const std::string& name, int localSheetId);
  TWbDefinedName* AddBuiltIn(uint8_t builtInId, int localSheetId);
  // The first entry of that name (ignoring letter case) local to the sheet and
  // not deleted, -1 when none.
  int FindLocal(const std::string& name, int sheetIndex) const;
  // The sheet's own name first (sheetIndex >= 0), else the workbook-scope one.
  int Find(const std::string& name, int sheetIndex) const;
  void Delete(int index) {
    TWbList::Delete(index);
    FHashValid = false;
  }
  // Gives the entry at index another name (SetName of the entry itself
  // leaves Find with the old one).
  void Rename(int index, const std::string& name) {
    GetItems(index)->SetName(name);
    FHashValid = false;
  }
  // Sheets were inserted at index (delta > 0) or the -delta sheets from index
  // on were deleted (delta < 0): a name local to a sheet at or after index
  // follows its sheet, and the names local to a deleted sheet are removed.
  void ShiftSheetScopes(int index, int delta);
  void Clear() override;

protected:
  TWbDefinedName* NewItem();

private:
  void BuildHash() const;
  TXLSClassFactory* FFactory;
  mutable std::unordered_map<std::string, int> FHash;
  mutable bool FHashValid = false;
  // The count of deleted marks when Add last found no deleted entry.
  uint64_t FMarksSeen = 0;
};

// ---------------------------------------------------------------------------
// The workbook data

class TWbDataWorkbook : public TWbData {
public:
  explicit TWbDataWorkbook(TXLSClassFactory* factory);
  ~TWbDataWorkbook() override;
  TWbDataWorkbook(const TWbDataWorkbook&) = delete;
  TWbDataWorkbook& operator=(const TWbDataWorkbook&) = delete;

  void Clear();

  TWbFileVersion FileVersion;
  TWbFileSharing FileSharing;
  TWbWorkbookPr WorkbookPr;
  TWbWorkbookProtection WorkbookProtection;
  TWbBookViews BookViews;
  TWbSheets Sheets;
  TWbFunctionGroups FunctionGroups;
  TWbCalcPr CalcPr;
  TXLSCellArea OleSize;
  TWbCustomWorkbookViews CustomWorkbookViews;
  TWbSmartTagPr SmartTagPr;
  TWbSmartTagTypes SmartTagTypes;
  TWbWebPublishing WebPublishing;
  TWbFileRecoveryPrs FileRecoveryPrs;
  TWbWebPublishObjects WebPublishObjects;
  TXbSimpleDOM ExtensionList;
  // The data connections of a read workbook (its connections part), written
  // back as read; empty for a new workbook.
  TXbSimpleDOM Connections;
  std::string UserName;

  TWbDefinedNames& DefinedNames() { return *FDefinedNames; }
  TXLSPivotCacheDefinitionsIntf* PivotCaches() { return FPivotCaches.get(); }
  TXLSClassFactory* ClassFactory() const { return FFactory; }

private:
  TXLSClassFactory* FFactory;
  std::unique_ptr<TWbDefinedNames> FDefinedNames;
  std::unique_ptr<TXLSPivotCacheDefinitionsIntf> FPivotCaches;
};
