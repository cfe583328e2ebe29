#include "UVantrelSessionObjectFactory.h"

#include "PrivateProfile.h"
#include "UConvertTypeOptions.h"
#include "UDataConvertController.h"
#include "UException.h"
#include "UFileColumnMapController.h"
#include "UFileIO.h"
#include "UFileUtil.h"
#include "UUIPackage.h"
#include "UItemMapOptions.h"
#include "ULobUnloadSimpleController.h"
#include "ULobConvertOptions.h"
#include "URttiUtil.h"
#include "USourceItemsOptions.h"
#include "USourceQueryOptions.h"
#include "USourceTableOptions.h"
#include "UStringUtil.h"
#include "UTableItemMapSourceColumnController.h"
#include "UTableItemMapSourceColumnOptions.h"

namespace {
struct TConvertTypeEntry {
  const char* ConvertType;
  const char* Ext;
  const char* RegistryKey;
  const char* Filter;
};

// Registration order matters: the extensions are looked up in this order.
constexpr TConvertTypeEntry ConvertTypes[] = {
    {"TableToExcel", "uld", "TableSessions", "Export From Table Session(*.uld)|*.uld"},
    {"QueryToExcel", "ulq", "QuerySessions", "Export From Query Session(*.ulq)|*.ulq"},
    {"TableSetToExcel", "uls", "SimilarTablesSessions", "Export Similar Tables Session(*.uls)|*.uls"},
    {"TableSetToExcelSet", "ula", "AllSessions", "Batch Unload Session(*.ula)|*.ula"},
};

constexpr const char* SessionSection = "Unload";

struct TTypeClassEntry {
  const char* Type;
  const char* Role;
  const char* ClassName;
};

// The classes live in the database, Excel and wizard libraries, whose Register
// calls at the program's start make them known by name. "Table" and "Query"
// are served by the framework's data-showing classes, which wrap the
// product's own classes registered under the "_Origin" names.
constexpr TTypeClassEntry SourceTypeClasses[] = {
    {"Table_Origin", "SourceUIPackage", "TableSourceUIPackage"},
    {"Table_Origin", "SourceOptions", "TableSourceOptions"},
    {"Table_Origin", "SourceController", "TableSourceController"},
    {"Query_Origin", "SourceUIPackage", "QuerySourceUIPackage"},
    {"Query_Origin", "SourceOptions", "QuerySourceOptions"},
    {"Query_Origin", "SourceController", "QuerySourceController"},
    {"Table", "SourceUIPackage", "ShowDataSourceUIPackage"},
    {"Table", "SourceOptions", "TableSourceOptions"},
    {"Table", "SourceController", "ShowDataSourceController"},
    {"Query", "SourceUIPackage", "ShowDataSourceUIPackage"},
    {"Query", "SourceOptions", "QuerySourceOptions"},
    {"Query", "SourceController", "ShowDataSourceController"},
    {"Table", "SourceSetChoiceUIPackage", "SchemaChoiceUIPackage"},
    {"Table", "SourceSetChoiceOptions", "SchemaChoiceOptions"},
    {"Table", "SourceSetChoiceController", "SchemaChoiceController"},
};

constexpr TTypeClassEntry DestTypeClasses[] = {
    {"Excel", "DestUIPackage", "FileDestUIPackage"},
    {"Excel", "DestOptions", "FileDestOptions"},
    {"Excel", "DestController", "FileDestController"},
    {"Excel", "FileExportUIPackage", "ExcelExportUIPackage"},
    {"Excel", "FileExportOptions", "ExcelExportOptions"},
    {"Excel", "FileExportController", "ExcelExportController"},
    {"Excel", "DestSetContainUIPackage", "ExcelDestSetContainUIPackage"},
    {"Excel", "DestSetContainOptions", "ExcelDestSetContainOptions"},
    {"Excel", "DestSetContainController", "ExcelDestSetContainController"},
};

// The product's page forms: page kind, item type, form class; the kind and
// the item type are compared exactly.
struct TDlgEntry {
  const char* Kind;
  const char* ItemType;
  const char* ClassName;
};
constexpr TDlgEntry Dlgs[] = {
    {"Source", "Table", "TOpenTableDlg"},
    {"Source", "Query", "TOpenQueryDlg"},
    {"SourceSet", "TableSet", "TSelectSourceDBSchemaDlg"},
    {"Dest", "Excel", "TSaveExcelDlg"},
    {"DestSet", "ExcelSet", "TSaveExcelSetEnhanceDlg"},
};

} // namespace

std::unique_ptr<TVantrelSessionObjectFactory> TVantrelSessionObjectFactory::Create() {
  auto factory = std::make_unique<TVantrelSessionObjectFactory>();
  factory->AfterConstruction();
  return factory;
}

void TVantrelSessionObjectFactory::RegisterFileExts() {
  for (const auto& t : ConvertTypes) RegisterFileExt(std::string(".") + t.Ext, t.ConvertType);
}

void TVantrelSessionObjectFactory::RegisterSessionFileSettings() {
  for (const auto& t : ConvertTypes)
    RegisterSessionFileSetting(t.ConvertType, TSessionFileSetting{t.RegistryKey, t.Filter, t.Ext, SessionSection});
}

void TVantrelSessionObjectFactory::RegisterTypeClasses() {
  for (const auto& c : SourceTypeClasses) RegisterSourceTypeClass(c.Type, c.Role, c.ClassName);
  for (const auto& c : DestTypeClasses) RegisterDestTypeClass(c.Type, c.Role, c.ClassName);
}

std::unique_ptr<TItemMapSourceColumnOptions>
TVantrelSessionObjectFactory::NewItemMapSourceColumnOptions(const std::string& sourceType) {
  if (sourceType == "TableSet") return std::make_unique<TTableItemMapSourceColumnOptions>();
  throw Exception("TVantrelSessionObjectFactory.NewItemMapSourceColumnOptions Error SourceType: " + sourceType);
}

std::unique_ptr<TItemMapDestColumnOptions>
TVantrelSessionObjectFactory::NewItemMapDestColumnOptions(const std::string& destType) {
  if (destType == "ExcelSet")
    return TRttiUtil::CreateAs<TItemMapDestColumnOptions>(GetQualifiedClassName("FileItemMapDestColumnOptions"));
  throw Exception("TVantrelSessionObjectFactory.NewItemMapDestColumnOptions Error DestType: " + destType);
}

bool TVantrelSessionObjectFactory::SessionNamesSource(const std::string& fileName) {
  const UFileIO::TFileSnapshot snapshot(UFileUtil::ExpandFileName(fileName), kMaxProfileBytes);
  const std::unique_ptr<TConvertTypeOptions> options = TypeOptionsOfFile(fileName);
  // A convert type the program does not serve is left to the load, which says so.
  const std::string section = GetSessionFileSetting(options->ConvertType).Section;
  if (section.empty()) return true;
  if (options->SourceType == "Table") {
    TSourceTableOptions table;
    table.LoadFromFile(fileName, section);
    return !table.Table.empty();
  }
  if (options->SourceType == "Query") {
    TSourceQueryOptions query;
    query.LoadFromFile(fileName, section);
    return !UStringUtil::Trim(query.Sql).empty();
  }
  if (options->SourceType == "TableSet") {
    TSourceItemsOptions items;
    items.LoadFromFile(fileName, section);
    return !items.Items.Empty();
  }
  return true;
}

std::unique_ptr<TLobConvertOptions> TVantrelSessionObjectFactory::NewLobConvertOptions() {
  return std::make_unique<TLobConvertOptions>();
}

std::unique_ptr<TComponent> TVantrelSessionObjectFactory::NewDlg(const std::string& itemType,
                                                                 const std::string& dlgKind) {
  for (const TDlgEntry& d : Dlgs)
    if (dlgKind == d.Kind && itemType == d.ItemType)
      return TRttiUtil::CreateComponent(TRttiUtil::QualifiedName(d.ClassName), nullptr);
  return TConvertSessionUIFactory::NewDlg(itemType, dlgKind);
}

std::unique_ptr<TFieldMapController> TVantrelSessionObjectFactory::NewFieldMapController(const TConvertTypeOptions&) {
  return std::make_unique<TFileColumnMapController>();
}

std::unique_ptr<TDataConvertController>
TVantrelSessionObjectFactory::NewItemMapSourceColumnController(const std::string& sourceType) {
  if (sourceType == "TableSet") return std::make_unique<TTableItemMapSourceColumnController>();
  throw Exception("TVantrelSessionObjectFactory.NewItemMapSourceColumnController Error SourceType: " + sourceType);
}

std::unique_ptr<TDataConvertController> TVantrelSessionObjectFactory::NewItemMapDestColumnController(const std::string&) {
  auto controller = std::make_unique<TFileItemMapDestColumnController>();
  controller->HideDestItemColumn = true;
  controller->HideFieldsColumn = true;
  return controller;
}

std::unique_ptr<TDataConvertController>
TVantrelSessionObjectFactory::NewItemMapFiledsConfigColumnController(const std::string&) {
  return std::make_unique<TNullItemMapFiledsConfigColumnController>();
}

std::unique_ptr<TUIPackage> TVantrelSessionObjectFactory::NewLobUIPackage() {
  return std::make_unique<TLobUnloadSimpleUIPackage>();
}

std::unique_ptr<TDataConvertController> TVantrelSessionObjectFactory::NewLobController() {
  return std::make_unique<TLobUnloadSimpleController>();
}
