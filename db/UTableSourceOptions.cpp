#include "UTableSourceOptions.h"

#include <algorithm>

#include "UDBObjectFactory.h"
#include "UFileUtil.h"
#include "UMyIniFile.h"
#include "UStringUtil.h"
#include "UUnicode.h"

TTableSourceOptions::TTableSourceOptions()
    : DBHelper(TDBObjectFactory::NewDBHelper(RequireSourceDBObjectFactory().GetDBType())),
      SchemaOptions(std::make_unique<TSourceSchemaOptions>()),
      TableOptions(std::make_unique<TSourceTableOptions>()) {
  TableOptions->Schema = SchemaOptions->Schema;
  TableStruct();
  OriginReader();
}

TTableSourceOptions::~TTableSourceOptions() = default;

void TTableSourceOptions::SetSchema(const std::string& schema) {
  SchemaOptions->Schema = schema;
  TableOptions->Schema = schema;
}

void TTableSourceOptions::SetTable(const std::string& table) {
  TableOptions->Table = table;
  ItemName = table;
  Caption = table;
}

std::unique_ptr<TTableStruct> TTableSourceOptions::CreateTableStruct() {
  auto ts = NewSourceDBTableStruct();
  DBTableStruct = ts.get();
  return ts;
}

std::unique_ptr<TDataReader> TTableSourceOptions::CreateOriginReader() {
  auto reader = NewSourceDBReader();
  DBReader = reader.get();
  return reader;
}

void TTableSourceOptions::ConfigReader(const std::string& sql) {
  DBReader->Kind = "Table";
  DBReader->SchemaName = GetSchema();
  DBReader->TableName = GetTable();
  DBReader->Sql = sql;
  ItemName = GetTable();
  Caption = GetTable();
}

std::string TTableSourceOptions::SampleSql(const std::string& table) {
  return "select * from " + DBHelper->GetQualifiedName(GetSchema(), table.empty() ? GetTable() : table);
}

void TTableSourceOptions::Refresh() {
  FTookEveryColumn = OriginColumnCount() > 0 && TakesEveryColumnInOrder();
  TSourceOptions::Refresh();
}

void TTableSourceOptions::PrepareSampleReader() {
  // An item that chose no columns takes them all (an old session's empty
  // column list too), as does one that chose every column of the table in
  // its order when it was sampled last (a session just loaded): within a run
  // its sample may read the table whole and hand that execution to the rows,
  // so that the run samples the table no more than its load did. The items
  // of a table set share these choices: the next table is sampled the same.
  DBReader->SampleWhole = ((SelectedIndexes.Empty() && SelectedNames.Empty()) || FTookEveryColumn) && !MapColumns;
  const bool next = DBReader->SampleWhole && SetTables && NextSetTable < SetTables->size();
  DBReader->NextWholeSql = next ? SampleSql((*SetTables)[NextSetTable]) : std::string();
  ConfigReader(SampleSql());
}

void TTableSourceOptions::ConfigDataReader() {
  // The sample's statement names the same columns in the same order when
  // every column is taken: the rows come from the sample's execution.
  const std::string whole = SampleSql();
  ConfigReader(TakesEveryColumnInOrder() && DBReader->KeepsWholeSample(whole) ? whole : GetSelectSql());
}

bool TTableSourceOptions::TakesEveryColumnInOrder() {
  // An old session's list names its columns itself: every column of the
  // table, in its order, or the statement names them.
  if (LegacyColumnList) return SelectedNames.Count() > 0 && SelectedNames.Items() == OriginColumnNames.Items();
  if (SelectedIndexes.Count() != OriginColumnCount()) return false;
  for (int i = 0; i < SelectedIndexes.Count(); ++i)
    if (SelectedIndexes[i] != IntToStr(i)) return false;
  return true;
}

bool TTableSourceOptions::RunColumnTypes(std::vector<std::string>& types) {
  // At most this many tables a statement: its parameters stay few, and a run
  // that stops early read little for nothing.
  constexpr std::size_t kTablesAtOnce = 64;
  const int run = DBReader->RunNumber();
  if (run != FRunColumnTypesRun || GetSchema() != FRunColumnTypesSchema) {
    FRunColumnTypes.clear();
    FRunColumnTypesRun = run;
    FRunColumnTypesSchema = GetSchema();
  }
  if (run == 0 || !SetTables) return false;
  auto found = FRunColumnTypes.find(GetTable());
  if (found == FRunColumnTypes.end()) {
    // A table with none after it is asked for alone.
    if (NextSetTable >= SetTables->size()) return false;
    std::vector<std::string> tables{GetTable()};
    for (std::size_t k = NextSetTable; k < SetTables->size() && tables.size() < kTablesAtOnce; ++k) {
      const std::string& table = (*SetTables)[k];
      if (FRunColumnTypes.count(table) == 0 && std::find(tables.begin(), tables.end(), table) == tables.end())
        tables.push_back(table);
    }
    auto read = DBTableStruct->DBObjectFactory()->GetDBDictionary()->GetDBFieldTypesOf(GetSchema(), tables);
    for (auto& [table, entries] : read) FRunColumnTypes[table] = std::move(entries);
    found = FRunColumnTypes.find(GetTable());
    // A table the catalog does not list is asked for alone, as outside a run.
    if (found == FRunColumnTypes.end()) return false;
  }
  types = std::move(found->second);
  FRunColumnTypes.erase(found);
  return true;
}

std::string TTableSourceOptions::GetSelectSql() {
  return "select " + DBHelper->GetQuotedNameList(GetSelectedColumns()) + " from " +
         DBHelper->GetQualifiedName(GetSchema(), GetTable());
}

std::vector<std::string> TTableSourceOptions::GetSelectedColumns() {
  if (LegacyColumnList) return SelectedNames.Items();
  return TSourceOptions::GetSelectedColumns();
}

void TTableSourceOptions::CheckSelectedColumns() {
  // Old sessions kept only the names of the chosen columns; they choose the
  // columns when every name is still a column of the table.
  if (FLegacyNames && SelectedIndexes.Empty() && !SelectedNames.Empty()) {
    std::vector<std::string> indexes;
    for (const std::string& name : SelectedNames) {
      const int k = IndexOfOriginColumn(name);
      if (k < 0) {
        indexes.clear();
        break;
      }
      indexes.push_back(std::to_string(k));
    }
    SelectedIndexes.Assign(indexes);
  }
  TSourceOptions::CheckSelectedColumns();
}

void TTableSourceOptions::InitTableStruct() {
  TTableStruct& ts = TableStruct();
  ts.Clear();
  ts.Schema = GetSchema();
  ts.TableName = GetTable();
  std::vector<std::string> types;
  DBTableStruct->FillStruct(DBReader, RunColumnTypes(types) ? &types : nullptr);
  if (OriginColumnCount() > 0) ts.SetFieldNames(GetSelectedColumns());
}

std::string TTableSourceOptions::GetInfo() {
  return TSourceOptions::GetInfo() + "\r\n" + "Source Field Delphi Type:" + "\r\n" + GetFieldTypeList().Text() + "\r\n" +
         "Source Field DB Type:" + "\r\n" + TableStruct().ColumnDBTypes.Text();
}

std::string TTableSourceOptions::GetSourceName() {
  const std::string schema = UStringUtil::Trim(GetSchema());
  // The table as the catalog names it (" lead" is not "lead"), on one line.
  return "DB: " + RequireSourceDBObjectFactory().GetDBLogon()->GetDescription() + ", Table: " +
         UStringUtil::EscapeControlChars((schema.empty() ? std::string() : schema + ".") + GetTable(), false);
}

// The run's result list finds the item by it: " lead" is not "lead".
std::string TTableSourceOptions::GetShortName() { return GetTable(); }

void TTableSourceOptions::SaveToFile(const std::string& fileName, const std::string& section) {
  TSourceOptions::SaveToFile(fileName, section);
  SchemaOptions->SaveToFile(fileName, section);
  TableOptions->SaveToFile(fileName, section);
}

void TTableSourceOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
  TSourceOptions::LoadFromFile(fileName, section);
  SchemaOptions->LoadFromFile(fileName, section);
  TableOptions->LoadFromFile(fileName, section);
  TableOptions->Schema = SchemaOptions->Schema;
  TableOptions->ShowViews = SchemaOptions->ShowViews;
  LoadLegacySelectedFields(fileName, section);
}

void TTableSourceOptions::LoadLegacySelectedFields(const std::string& fileName, const std::string& section) {
  FLegacyNames = false;
  if (UUnicode::LowerCase(section) != "unload" || !SelectedNames.Empty()) return;
  TMyIniFile ini(UFileUtil::ExpandFileName(fileName));
  std::string text = ini.ReadString(section, "SelectedFields", "");
  if (text.empty()) {
    text = ini.ReadString(section, "UnloadFields", "");
    LegacyColumnList = true;
  }
  if (text.empty()) return; // no names: all columns, as for a new session
  std::vector<std::string> names;
  UStringUtil::SplitString(text, ',', names);
  for (std::string& name : names) name = UStringUtil::DequoteString(name, '"');
  SelectedNames.Assign(names);
  FLegacyNames = true;
}

bool TTableSourceOptions::IsEqual(TDataConvertModel& other) {
  auto* p = dynamic_cast<TTableSourceOptions*>(&other);
  if (!p) return false;
  auto& o = *p;
  return SchemaOptions->IsEqual(*o.SchemaOptions) && TableOptions->IsEqual(*o.TableOptions) &&
         TSourceOptions::IsEqual(other);
}

bool TTableSourceOptions::IsEqualBesidesItem(TSourceOptions& other) {
  auto* o = dynamic_cast<TTableSourceOptions*>(&other);
  return o && SchemaOptions->IsEqual(*o->SchemaOptions) && TSourceOptions::IsEqual(other);
}
