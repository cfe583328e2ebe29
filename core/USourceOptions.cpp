#include "USourceOptions.h"

#include "IniFile.h"
#include "UConvertSessionObjectFactory.h"
#include "UException.h"
#include "UFileUtil.h"
#include "UFormatSettings.h"
#include "ULog.h"
#include "UMyIniFile.h"
#include "UStringUtil.h"

TSourceOptions::TSourceOptions() = default;
TSourceOptions::~TSourceOptions() = default;

TTableStruct& TSourceOptions::TableStruct() {
  if (!FTableStruct) FTableStruct = CreateTableStruct();
  return *FTableStruct;
}

TDataReader& TSourceOptions::OriginReader() {
  if (!FOriginReader) FOriginReader = CreateOriginReader();
  return *FOriginReader;
}

void TSourceOptions::SaveToFile(const std::string& fileName, const std::string& section) {
  std::vector<std::string> oneBased;
  for (const std::string& k : SelectedIndexes) oneBased.push_back(IntToStr(StrToInt(k) + 1));
  TIniFile ini(fileName);
  ini.WriteString(section, "Columns", JoinList(oneBased, '|'));
  ini.WriteString(section, "SelectedColumnNames", JoinList(SelectedNames.Items(), '|'));
  ini.WriteBool(section, "MapColumns", MapColumns);
}

void TSourceOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
  TMyIniFile ini(UFileUtil::ExpandFileName(fileName));
  MapColumns = ini.ReadBool(section, "MapColumns", false);
  const std::string columns = ini.ReadString(section, "Columns", "");
  if (!columns.empty()) {
    std::vector<std::string> list;
    UStringUtil::SplitString(columns, '|', list);
    for (std::string& k : list) {
      // A column number counts from 1; anything else is as bad as a non-number.
      const int column = StrToInt(k);
      if (column < 1) throw EConvertError("'" + k + "' is not a valid integer value");
      k = IntToStr(column - 1);
    }
    SelectedIndexes.Assign(list);
  }
  const std::string names = ini.ReadString(section, "SelectedColumnNames", "");
  if (!names.empty()) {
    std::vector<std::string> list;
    UStringUtil::SplitString(names, '|', list);
    SelectedNames.Assign(list);
  }
}

bool TSourceOptions::IsEqual(TDataConvertModel& other) {
  auto* p = dynamic_cast<TSourceOptions*>(&other);
  if (!p) return false;
  auto& o = *p;
  return SelectedIndexes.Text() == o.SelectedIndexes.Text() && SelectedNames.Text() == o.SelectedNames.Text() &&
         MapColumns == o.MapColumns;
}

void TSourceOptions::Refresh() {
  TDataReader& reader = OriginReader();
  if (FRefreshing) {
    // A change made while the sample of the one before waits (the page
    // answers meanwhile): the sample under way reads the latest choice once
    // it has returned.
    FRefreshAgain = true;
    return;
  }
  FRefreshing = true;
  struct TEnd {
    bool& Refreshing;
    ~TEnd() { Refreshing = false; }
  } end{FRefreshing};
  do {
    FRefreshAgain = false;
    ClearColumnsAndSamples();
    PrepareSampleReader();
    reader.OpenFirst(10);
    const int n = reader.GetRecordCount();
    const int c = reader.GetColumnCount();
    for (int i = 0; i < c; ++i) OriginColumnNames.Add(reader.GetColumnName(i));
    const int rows = n < 10 ? n : 10;
    for (int r = 0; r < rows; ++r) {
      if (r > 0) reader.Next();
      std::vector<std::string> row;
      row.reserve(static_cast<std::size_t>(c));
      for (int i = 0; i < c; ++i) row.push_back(reader.GetValue(i));
      SampleRows.push_back(std::move(row));
    }
    reader.Close();
  } while (FRefreshAgain);
}

std::string TSourceOptions::GetInfo() { return TDataConvertModel::GetInfo() + "\r\n" + "Source:" + GetSourceName(); }

void TSourceOptions::PrepareConvert() {
  BeforePrepareConvert();
  Refresh();
  CheckSelectedColumns();
  if (SelectedIndexes.Empty()) SelectAllColumns();
  InitTableStruct();
  ConfigDataReader();
}

void TSourceOptions::InitTableStruct() { TableStruct().SetFieldNames(SelectedNames.Items()); }

std::vector<std::string> TSourceOptions::GetSelectedColumns() {
  std::vector<std::string> names;
  for (const std::string& k : SelectedIndexes) names.push_back(OriginColumnNames[StrToInt(k)]);
  return names;
}

void TSourceOptions::CheckSelectedColumns() {
  for (const std::string& k : SelectedIndexes)
    if (StrToInt(k) > OriginColumnCount() - 1) {
      SelectedIndexes.Clear();
      return;
    }
}

// Quoted column names differ by letter case alone: "A" is not "a". A name no
// column has in its spelling finds one in other capitals (a mapped column of
// like tables).
int TSourceOptions::IndexOfOriginColumn(const std::string& name) {
  return OriginColumnNames.IndexOfExactFirst(name);
}

TDataReader* TSourceOptions::DataReader() {
  if (IsAllColumnsSelected()) return &OriginReader();
  UpdateSelectedIndexes();
  return FAdapter.GetDataReader(&OriginReader(), &SelectedIndexes.Items());
}

void TSourceOptions::UpdateSelectedIndexes() {
  if (SelectedNames.Empty()) return;
  std::vector<std::string> indexes;
  for (const std::string& name : SelectedNames) indexes.push_back(IntToStr(IndexOfOriginColumn(name)));
  SelectedIndexes.Assign(indexes);
}

bool TSourceOptions::IsAllColumnsSelected() {
  if (MatchColumnsByName() && !SelectedNames.Empty())
    return UStringUtil::Trim(SelectedNames.Text()) == UStringUtil::Trim(OriginColumnNames.Text());
  return SelectedIndexes.Count() == OriginColumnNames.Count();
}

int TSourceOptions::IndexOfSelectedColumn(int k) const {
  const std::string text = IntToStr(k);
  for (int i = 0; i < SelectedIndexes.Count(); ++i)
    if (SelectedIndexes[i] == text) return i;
  return -1;
}

void TSourceOptions::ClearSelectedColumns() {
  SelectedIndexes.Clear();
  SelectedNames.Clear();
}

void TSourceOptions::AddSelectedColumn(int k, const std::string& name) {
  SelectedIndexes.Add(IntToStr(k));
  SelectedNames.Add(name);
}

void TSourceOptions::ClearColumnsAndSamples() {
  OriginColumnNames.Clear();
  SampleRows.clear();
  TableStruct().Clear();
}

void TSourceOptions::SelectAllColumns() {
  std::vector<std::string> indexes;
  for (int i = 0; i < OriginColumnCount(); ++i) indexes.push_back(IntToStr(i));
  SelectedIndexes.Assign(indexes);
  SelectedNames = OriginColumnNames;
}

void TSourceOptions::ClearColumnsUnlessMapped() {
  if (!MapColumns) ClearSelectedColumns();
}

// Source sets.

TSourceSetOptions::TSourceSetOptions(const std::string& sourceType)
    : SourceType(sourceType), FSourceOptions(SessionFactory().NewSourceOptions(sourceType)) {}
TSourceSetOptions::~TSourceSetOptions() = default;

void T1ItemSourceSetOptions::SaveToFile(const std::string& fileName, const std::string& section) {
  FSourceOptions->SaveToFile(fileName, section);
}

void T1ItemSourceSetOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
  FSourceOptions->LoadFromFile(fileName, section);
  FSourceOptions->Refresh();
}

bool T1ItemSourceSetOptions::IsEqual(TDataConvertModel& other) {
  auto* o = dynamic_cast<T1ItemSourceSetOptions*>(&other);
  return o && FSourceOptions->IsEqual(o->SourceOptions());
}

TNItemSourceSetOptions::TNItemSourceSetOptions(const std::string& itemType, const std::string& setShape)
    : TSourceSetOptions(itemType), SetShape(setShape), FChoiceOptions(SessionFactory().NewSourceSetChoiceOptions(itemType)) {
  FSourceOptions->SetType = setShape;
}
TNItemSourceSetOptions::~TNItemSourceSetOptions() = default;

void TNItemSourceSetOptions::SaveToFile(const std::string& fileName, const std::string& section) {
  FChoiceOptions->SaveToFile(fileName, section);
  FSourceOptions->SaveToFile(fileName, section);
}

void TNItemSourceSetOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
  FChoiceOptions->LoadFromFile(fileName, section);
  if (SetShape == "SetTypeNTo1") {
    FSourceOptions->LoadFromFile(fileName, section);
  } else if (SetShape == "SetTypeNToN") {
    std::string text;
    try {
      text = UFileUtil::LoadStringFromFile(UFileUtil::ExpandFileName(fileName));
    } catch (const std::exception& e) {
      // Unreadable: no column map to load, like a file without one.
      TLog::Global().Debug("Cannot read " + fileName + " for its column map: " + e.what());
    }
    if (text.find("MapColumns=") != std::string::npos) FSourceOptions->LoadFromFile(fileName, section);
  }
  // The first item as a run selects it, in the choice's container (a table
  // set's schema): the source options' own schema is the default one unless
  // they were loaded, and a sample of the item there cannot succeed.
  if (FChoiceOptions->GetItemCount() > 0) FChoiceOptions->ApplyItem(*FSourceOptions, 0);
  else FSourceOptions->SetSourceItem(FChoiceOptions->GetFirstItem());
  FSourceOptions->Refresh();
}

bool TNItemSourceSetOptions::IsEqual(TDataConvertModel& other) {
  auto* p = dynamic_cast<TNItemSourceSetOptions*>(&other);
  if (!p) return false;
  auto& o = *p;
  if (!FChoiceOptions->IsEqual(o.ChoiceOptions())) return false;
  // Without a column map each table of a many-tables export has columns of
  // its own: those held are the table's the page or a run chose last, which a
  // session loaded from its file never has; they are no setting of the session.
  if (SetShape == "SetTypeNToN" && !FSourceOptions->MapColumns && !o.SourceOptions().MapColumns) return true;
  return FSourceOptions->IsEqualBesidesItem(o.SourceOptions());
}

void TNItemSourceSetOptions::SelectItem(int i) {
  FChoiceOptions->ApplyItem(*FSourceOptions, i);
  if (SetShape == "SetTypeNToN") FSourceOptions->ClearColumnsUnlessMapped();
  FSourceOptions->Refresh();
}
