/*
 * Keeps the fields of one destination with their date formats, NULL markers and flags, stores file
 * destinations in an ini section and sets up the writer of a run. A file destination joins two
 * parts: the file name with its encoding, and the export options of its format, which own the
 * writer. PrepareConvert starts the work: it refreshes the options and then has ConfigDataWriter
 * create the writer and pass on the field lists. FWriter is a borrowed pointer to that writer, so
 * it has to be cleared whenever the export options free it.
 */
#include "UDestOptions.h"

#include "IniFile.h"
#include "UConvertSessionObjectFactory.h"
#include "UDateFormatMatcher.h"
#include "UException.h"
#include "UFileUtil.h"
#include "UFileWriter.h"
#include "UMyIniFile.h"
#include "URttiUtil.h"
#include "UStringUtil.h"
#include "UTableStruct.h"

TDestOptions::~TDestOptions() = default;

bool TDestOptions::IsEqual(TDataConvertModel& other) {
  auto* p = dynamic_cast<TDestOptions*>(&other);
  if (!p) return false;
  auto& o = *p;
  return FieldNames.Text() == o.FieldNames.Text() && DateFormats.Text() == o.DateFormats.Text() &&
         NullIfs.Text() == o.NullIfs.Text();
}

void TDestOptions::ClearFields() {
  FieldNames.Clear();
  DateFormats.Clear();
  NullIfs.Clear();
  FlaggedFields.Clear();
}

// Formats and markers are filed under the field name, not its position, so two fields of the same
// name share one entry. An empty format or marker adds no entry.
void TDestOptions::AddField(const TDestItemInfo& info) {
  FieldNames.Add(info.Name);
  if (!info.DateFormat.empty()) DateFormats.SetValue(info.Name, info.DateFormat);
  if (!info.NullMarker.empty()) NullIfs.SetValue(info.Name, info.NullMarker);
  if (info.Flag) FlaggedFields.Add(info.Name);
}

// The field joins FieldNames even when its name is empty or no matcher is set; those cases just
// leave DateFormats untouched.
void TDestOptions::AddMatchedField(const TDestItemInfo& info) {
  FieldNames.Add(info.Name);
  if (!info.Name.empty() && FDateMatcher && FDateMatcher->AcceptsField(info.Name))
    DateFormats.SetValue(info.Name, info.DateFormat); // an empty format removes the entry
  if (!info.NullMarker.empty()) NullIfs.SetValue(info.Name, info.NullMarker);
  if (info.Flag) FlaggedFields.Add(info.Name);
}

void TDestOptions::PrepareConvert() {
  Refresh();
  ConfigDataWriter();
}

// File destination options.

void TDestFileOptions::SaveToFile(const std::string& fileName, const std::string& section) {
  TIniFile ini(fileName);
  ini.WriteString(section, "DestFile", DestFile);
  ini.WriteString(section, "Encoding", Encoding);
}

// "Encoding" wins when present. Without it "UseUnicode" decides, and with neither key the default
// "0" gives "ANSI".
std::string ReadEncodingKey(TIniFile& ini, const std::string& section) {
  std::string encoding = ini.ReadString(section, "Encoding", "");
  if (!encoding.empty()) return encoding;
  return StrToBool(ini.ReadString(section, "UseUnicode", "0")) ? "Unicode" : "ANSI";
}

void TDestFileOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
  TMyIniFile ini(UFileUtil::ExpandFileName(fileName));
  DestFile = ini.ReadString(section, "DestFile", "");
  if (DestFile.empty()) DestFile = ini.ReadString(section, "DataFile", "");
  Encoding = ReadEncodingKey(ini, section);
}

bool TDestFileOptions::IsEqual(TDataConvertModel& other) {
  auto* p = dynamic_cast<TDestFileOptions*>(&other);
  if (!p) return false;
  auto& o = *p;
  return DestFile == o.DestFile && Encoding == o.Encoding;
}

// Export options.

TFileExportOptions::TFileExportOptions() : FTableStruct(std::make_unique<TTableStruct>()) {}
TFileExportOptions::~TFileExportOptions() = default;

void TFileExportOptions::SetFieldLists(const TStringList& names, const TStringList& dateFormats,
                                       const TStringList& nullIfs, const TStringList& flaggedFields) {
  FTableStruct->FieldNames = names;
  FTableStruct->DateFormats = dateFormats;
  FTableStruct->NullIfs = nullIfs;
  FTableStruct->FlaggedFields = flaggedFields;
}

// The callback holds the this pointer and asks for the parser when it is called, so the matcher
// must not outlive these options. TFileDestOptions declares its matcher after FExportOptions, and
// members are destroyed in reverse order, which keeps that rule.
std::unique_ptr<TDateFormatMatcher> TFileExportOptions::CreateDateMatcher() {
  return std::make_unique<TFileDateFormatMatcher>([this] { return &FTableStruct->DateParser(); });
}

// File destination.

TFileDestOptions::TFileDestOptions(const std::string& destType)
    : DestType(destType), FDestFileOptions(std::make_unique<TDestFileOptions>()),
      FExportOptions(SessionFactory().NewFileExportOptions(destType)) {
  FOwnedDateMatcher = FExportOptions->CreateDateMatcher();
  FDateMatcher = FOwnedDateMatcher.get();
}

TFileDestOptions::~TFileDestOptions() { FreeDataWriter(); }

void TFileDestOptions::FreeDataWriter() {
  FWriter = nullptr;
  FExportOptions->FreeDataWriter();
}

// The order matters: the old writer goes first, the file name is set before the new one is
// created, and the field lists reach the table structure before the export options configure the
// writer with it. FWriter is set last, so it stays null if a step raises an exception.
void TFileDestOptions::ConfigDataWriter() {
  FreeDataWriter();
  const std::string file = FExportOptions->WrittenFileName(FDestFileOptions->DestFile);
  FExportOptions->FileName = file;
  FExportOptions->CreateDataWriter();
  auto* writer = TRttiUtil::Cast<TFileWriter>(FExportOptions->Writer());
  if (!writer) throw Exception("Cast Error: TObject to TFileWriter, Real type: nil");
  writer->SetFileName(file);
  writer->SetEncoding(FDestFileOptions->Encoding);
  FExportOptions->SetFieldLists(FieldNames, DateFormats, NullIfs, FlaggedFields);
  FExportOptions->ManyToManyItem = ManyToManyItem;
  FExportOptions->ConfigDataWriter();
  FWriter = FExportOptions->Writer();
}

std::string TFileDestOptions::GetDescription() {
  return "File: " + FDestFileOptions->DestFile + " " + FExportOptions->GetDescription();
}

std::string TFileDestOptions::GetItemName() { return UFileUtil::ExtractFileName(FDestFileOptions->DestFile); }

int TFileDestOptions::ReadAheadRows() {
  return FExportOptions->ReadAheadRows(FExportOptions->WrittenFileName(FDestFileOptions->DestFile));
}

// A field HIRED with format yyyy-mm-dd and marker NA is stored as HIRED##yyyy-mm-dd#NA, and the
// fields are joined with "|".
void TFileDestOptions::SaveToFile(const std::string& fileName, const std::string& section) {
  FDestFileOptions->SaveToFile(fileName, section);
  FExportOptions->SaveToFile(fileName, section);
  std::vector<std::string> fields;
  for (int i = 0; i < GetFieldCount(); ++i)
    fields.push_back(GetFieldName(i) + "#" + "#" + GetDateFormat(i) + "#" + GetNullIf(i));
  TIniFile(fileName).WriteString(section, "Fields", JoinList(fields, '|'));
}

void TFileDestOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
  FDestFileOptions->LoadFromFile(fileName, section);
  FExportOptions->FileName = FDestFileOptions->DestFile;
  FExportOptions->LoadFromFile(fileName, section);
  const std::string text = TMyIniFile(UFileUtil::ExpandFileName(fileName)).ReadString(section, "Fields", "");
  // Loading replaces the fields; a second load must not double them.
  ClearFields();
  if (text.empty()) return;
  std::vector<std::string> entries;
  UStringUtil::SplitString(text, '|', entries);
  for (const std::string& entry : entries) {
    // name # (empty) # date format # NULL marker. The name is everything before the
    // last three parts, since DB2 names may contain "#" (EMP#).
    const std::size_t p3 = entry.rfind('#');
    // For EMP###yyyy#NA the separators are found from the right at p3 = 10, p2 = 5 and p1 = 4,
    // which gives the name EMP#, the format yyyy and the marker NA. The tests for 0 matter because
    // p3 - 1 would wrap round to npos and search the whole entry again.
    const std::size_t p2 = p3 == std::string::npos || p3 == 0 ? std::string::npos : entry.rfind('#', p3 - 1);
    const std::size_t p1 = p2 == std::string::npos || p2 == 0 ? std::string::npos : entry.rfind('#', p2 - 1);
    if (p1 == std::string::npos) throw Exception("TFileDestOptions.LoadFromFile, Parse Fields Error.");
    TDestItemInfo info;
    info.Name = entry.substr(0, p1);
    info.DateFormat = entry.substr(p2 + 1, p3 - p2 - 1);
    info.NullMarker = entry.substr(p3 + 1);
    // AddField rather than AddMatchedField: a stored format is kept without asking the date
    // matcher.
    AddField(info);
  }
}

bool TFileDestOptions::IsEqual(TDataConvertModel& other) {
  auto* p = dynamic_cast<TFileDestOptions*>(&other);
  if (!p) return false;
  auto& o = *p;
  // The qualified call picks the base version for the field lists; a plain IsEqual(other) would
  // enter this override again without end.
  return FDestFileOptions->IsEqual(o.DestFileOptions()) && FExportOptions->IsEqual(o.ExportOptions()) &&
         TDestOptions::IsEqual(other);
}
