/*
 * Holds the behaviour behind the in-memory workbook data: resetting records to their defaults, and
 * storing, finding and renumbering defined names. The workbook object creates its name list
 * through the class factory when it can, and its Clear passes the reset on to each part. Names are
 * looked up in two ways: sheet-local ones by a linear scan, workbook-scope ones through a hash
 * that is built on the first search after a change. The methods that add, remove or rename entries
 * therefore drop the hash, and Find rebuilds it.
 */
#include "WbDataWorkbook.h"

#include "UUnicode.h"

// ---------------------------------------------------------------------------
// Records

void TWbFileVersion::Clear() {
  // Assigned directly because the setters ignore empty text, so SetCodeName could not empty the
  // code name.
  FAppName = "xl";
  FLastEdited = "4";
  FLowestEdited = "4";
  FRupBuild = "5246";
  FCodeName.clear();
}

void TWbFileVersion::SetAppName(const std::string& value) {
  if (!value.empty()) FAppName = value;
}
void TWbFileVersion::SetLastEdited(const std::string& value) {
  if (!value.empty()) FLastEdited = value;
}
void TWbFileVersion::SetLowestEdited(const std::string& value) {
  if (!value.empty()) FLowestEdited = value;
}
void TWbFileVersion::SetRupBuild(const std::string& value) {
  if (!value.empty()) FRupBuild = value;
}
void TWbFileVersion::SetCodeName(const std::string& value) {
  if (!value.empty()) FCodeName = value;
}

void TWbBookViews::Reset(bool addDefault) {
  Clear();
  if (addDefault) Add();
}

// ---------------------------------------------------------------------------
// Defined names

namespace {
struct TBuiltInNameText {
  const char* Text;
  uint8_t Id;
};
constexpr TBuiltInNameText kBuiltInNames[] = {
    {"_xlnm.Print_Area", bnPrintArea},   {"_xlnm.Print_Titles", bnPrintTitles},
    {"_xlnm.Criteria", bnCriteria},      {"_xlnm._FilterDatabase", bnFilterDatabase},
    {"_xlnm.Extract", bnExtract},        {"_xlnm.Consolidate_Area", bnConsolidateArea},
    {"_xlnm.Database", bnDatabase},      {"_xlnm.Sheet_Title", bnSheetTitle},
};
} // namespace

// Setting Deleted to false here is what revives a reused slot; only setting a mark is counted, not
// removing it.
void TWbDefinedName::Clear() {
  FName.clear();
  Comment.clear();
  CustomMenu.clear();
  Description.clear();
  Help.clear();
  StatusBar.clear();
  LocalSheetId = -1;
  Hidden = Function = VbProcedure = Xlm = false;
  FunctionGroupId = 0;
  ShortcutKey.clear();
  PublishToServer = WorkbookParameter = false;
  FBuiltIn = bnNone;
  Formula.clear();
  Ptgs.clear();
  Deleted = false;
  Command = false;
  BuiltInCode = 0;
  OtherBiffOptions = 0;
  Area3D = TArea3D();
}

void TWbDefinedName::SetName(const std::string& name) {
  FName = name;
  FBuiltIn = bnNone;
  // The match is case-sensitive. A prefixed name missing from the table, such as "_xlnm.Other",
  // keeps its text and stays bnNone.
  if (name.compare(0, 6, "_xlnm.") != 0) return;
  for (const TBuiltInNameText& b : kBuiltInNames)
    if (name == b.Text) {
      FBuiltIn = b.Id;
      FName.clear();
      return;
    }
}

TWbDefinedName* TWbDefinedNames::NewItem() {
  std::unique_ptr<TWbDefinedName> item = FFactory ? FFactory->Create<TWbDefinedName>(xckDefinedName, this) : nullptr;
  if (!item) item = std::make_unique<TWbDefinedName>();
  return Append(std::move(item));
}

TWbDefinedName* TWbDefinedNames::Add(const std::string& name, int localSheetId) {
  TWbDefinedName* item = nullptr;
  const uint64_t marks = TWbDeletedMark::Marks();
  if (marks != FMarksSeen) {
    // With two deleted entries, two Adds reuse them in list order. The third finds none and stores
    // the count, and later Adds skip the scan until another mark is made in some list.
    for (const auto& existing : FItems)
      if (existing->Deleted) {
        item = existing.get();
        break;
      }
    // Without a deleted entry now, only a later mark can make one.
    if (!item) FMarksSeen = marks;
  }
  if (!item) item = NewItem();
  // Must precede SetName, since Clear wipes the name as well as what a reused entry still holds.
  item->Clear();
  item->SetName(name);
  item->LocalSheetId = localSheetId;
  FHashValid = false;
  return item;
}

// Appends without looking for a deleted slot; the entry's text stays empty, so it is identified by
// its id.
TWbDefinedName* TWbDefinedNames::AddBuiltIn(uint8_t builtInId, int localSheetId) {
  TWbDefinedName* item = NewItem();
  item->Clear();
  item->SetBuiltIn(builtInId);
  item->LocalSheetId = localSheetId;
  FHashValid = false;
  return item;
}

int TWbDefinedNames::FindLocal(const std::string& name, int sheetIndex) const {
  const std::string upper = UUnicode::UpperCase(name);
  for (int i = 0; i < Count(); ++i) {
    const TWbDefinedName* item = FItems[static_cast<size_t>(i)].get();
    if (!item->Deleted && item->LocalSheetId == sheetIndex && UUnicode::UpperCase(item->GetName()) == upper) return i;
  }
  return -1;
}

void TWbDefinedNames::ShiftSheetScopes(int index, int delta) {
  // Runs backwards so that a removal does not move entries still to be visited. With index 2 and
  // delta -2, scopes 2 and 3 are deleted and scope 4 becomes 2; workbook scope, -1, is skipped.
  for (int i = Count() - 1; i >= 0; --i) {
    TWbDefinedName* name = GetItems(i);
    if (name->LocalSheetId < index) continue;
    if (delta < 0 && name->LocalSheetId < index - delta)
      Delete(i);
    else
      name->LocalSheetId += delta;
  }
}

void TWbDefinedNames::BuildHash() const {
  FHash.clear();
  for (int i = 0; i < Count(); ++i) {
    const TWbDefinedName* item = FItems[static_cast<size_t>(i)].get();
    // emplace keeps the entry already there, so among duplicate names the lowest index wins, as in
    // FindLocal.
    if (!item->Deleted && item->LocalSheetId == -1) FHash.emplace(UUnicode::UpperCase(item->GetName()), i);
  }
  FHashValid = true;
}

int TWbDefinedNames::Find(const std::string& name, int sheetIndex) const {
  if (sheetIndex >= 0) {
    const int local = FindLocal(name, sheetIndex);
    if (local >= 0) return local;
  }
  if (!FHashValid) BuildHash();
  const auto it = FHash.find(UUnicode::UpperCase(name));
  return it == FHash.end() ? -1 : it->second;
}

void TWbDefinedNames::Clear() {
  // FMarksSeen may stay as it is, because an emptied list has no deleted entry to reuse.
  TWbList::Clear();
  FHash.clear();
  FHashValid = false;
}

// ---------------------------------------------------------------------------
// The workbook data

TWbDataWorkbook::TWbDataWorkbook(TXLSClassFactory* factory) : FFactory(factory) {
  FDefinedNames = factory ? factory->Create<TWbDefinedNames>(xckDefinedNames, this) : nullptr;
  if (!FDefinedNames) FDefinedNames = std::make_unique<TWbDefinedNames>(factory);
  if (XLSPackageServices().CreatePivotCacheDefinitions)
    FPivotCaches = XLSPackageServices().CreatePivotCacheDefinitions();
  // Has to come last, as it dereferences FDefinedNames.
  Clear();
}

TWbDataWorkbook::~TWbDataWorkbook() = default;

void TWbDataWorkbook::Clear() {
  FileVersion.Clear();
  FileSharing.Clear();
  WorkbookPr.Clear();
  WorkbookProtection.Clear();
  BookViews.Reset(true);
  Sheets.Clear();
  FunctionGroups.Clear();
  FDefinedNames->Clear();
  CalcPr.Clear();
  OleSize.Clear();
  CustomWorkbookViews.Clear();
  // Stays null when no pivot cache creator is registered in the package services.
  if (FPivotCaches) FPivotCaches->Clear();
  SmartTagPr.Clear();
  SmartTagTypes.Clear();
  WebPublishing.Clear();
  FileRecoveryPrs.Clear();
  WebPublishObjects.Clear();
  ExtensionList.Clear();
  Connections.Clear();
  UserName.clear();
}
