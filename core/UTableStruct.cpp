/*
 * Keeps the description of a table and fills in date formats and field types from sample rows.
 * SetDBType chooses the date parser that both sampling methods use, so it has to be called before
 * them for the kind's own rules to apply. FieldNames ties the parts together: a name's position
 * there is its column in the rows, and its text is the key into FieldTypes.
 */
#include "UTableStruct.h"

#include "UDBUtil.h"
#include "UDataTypeUtil.h"
#include "UException.h"
#include "UFormatSettings.h"
#include "URttiUtil.h"
#include "UUnicode.h"

namespace {
bool IsAutoDetect(const std::string& format) { return UUnicode::SameText(format, "auto detect"); }
} // namespace

TTableStruct::TTableStruct() : FDateParser(std::make_unique<TDateFormatParser>()) {}
TTableStruct::~TTableStruct() = default;

// The database kind and its date parser are kept; only the table's description is reset.
void TTableStruct::Clear() {
  DateFormats.Clear();
  NullIfs.Clear();
  FlaggedFields.Clear();
  OriginFieldNames.Clear();
  ColumnDBTypes.Clear();
  FieldTypes.clear();
  FieldNames.Clear();
  Schema.clear();
  TableName.clear();
  KeyField.clear();
  WriteMode = "Replace";
}

void TTableStruct::SetDBType(const std::string& kind) {
  if (kind == FDBType) return;
  // The new parser is made before the old one goes, so a kind that cannot be
  // created leaves the structure as it was.
  std::unique_ptr<TDateFormatParser> parser =
      kind.empty() ? std::make_unique<TDateFormatParser>()
                   : TRttiUtil::CreateAs<TDateFormatParser>(UDBUtil::GetDBClassName(kind, "DateFormatParser"));
  FDBType = kind;
  FDateParser = std::move(parser);
}

TStringList TTableStruct::GetFieldTypeList() const {
  TStringList list;
  for (const std::string& name : FieldNames) {
    auto it = FieldTypes.find(name);
    if (it == FieldTypes.end()) throw Exception("Item not found");
    list.Add(name + "=" + FieldTypeName(it->second));
  }
  return list;
}

bool TTableStruct::HasAutoDetectDateFormat() const {
  for (int i = 0; i < DateFormats.Count(); ++i)
    if (IsAutoDetect(DateFormats.ValueFromIndex(i))) return true;
  return false;
}

void TTableStruct::ReadSourceSample(const TSampleRows& rows) {
  if (DateFormats.Empty() || rows.empty()) return;
  // The first row sets the column count for all. It is held as int so that an index of -1 compares
  // as smaller; against an unsigned size it would look huge and raise the error.
  const int n = static_cast<int>(rows.front().size());
  for (int e = 0; e < DateFormats.Count(); ++e) {
    if (!IsAutoDetect(DateFormats.ValueFromIndex(e))) continue;
    const std::string name = DateFormats.Name(e);
    const int k = FieldNames.IndexOf(name);
    if (k > n - 1)
      throw Exception("TTableStruct.ReadSourceSample, FieldName: " + name + " FieldIndex: " + IntToStr(k) + " > " +
                      " Source Column Count: " + IntToStr(n) + " - 1");
    // A field the structure does not know (index -1) has nothing to detect from.
    if (k < 0) continue;
    // The entry is replaced in place, so positions stay valid while the loop runs.
    DateFormats[e] = name + "=" + FDateParser->DetectColumnFormat(rows, k);
  }
}

void TTableStruct::ReadSourceSampleForFieldTypes(const TSampleRows& rows) {
  FieldTypes.clear();
  // Text is the starting type, kept when there are no rows or no test below fits.
  for (const std::string& name : FieldNames) FieldTypes.emplace(name, TFieldType::ftString);
  if (rows.empty()) return;
  const int n = static_cast<int>(rows.front().size());
  for (int i = 0; i < FieldNames.Count(); ++i) {
    const std::string& name = FieldNames[i];
    if (i > n - 1)
      throw Exception("TTableStruct.ReadSourceSampleForFieldTypes, FieldName: " + name + " FieldIndex: " +
                      IntToStr(i) + " > " + " Source Column Count: " + IntToStr(n) + " - 1");
    TFieldType& type = FieldTypes[name];
    // Long text is tested first and skips date and number detection.
    if (UDataTypeUtil::HasLongText(rows, i)) {
      type = TFieldType::ftMemo;
      continue;
    }
    const std::string raw = FDateParser->DetectColumnFormatRaw(rows, i);
    const std::string upper = UUnicode::UpperCase(raw);
    // Formats such as yyyymm also fit plain numbers: 202401 could be a month or an integer. These
    // columns, and those with an Excel format, go on to the number tests.
    if (upper != "CANNOT DETECT" && upper.find("EXCEL") == std::string::npos && raw != "yyyymm" && raw != "yymmdd") {
      const std::string translated = FDateParser->TranslateFormat(raw);
      // "ff" in the translated format stands for fractions of a second, which need the timestamp
      // type.
      type = translated.find("ff") != std::string::npos ? TFieldType::ftTimeStamp : TFieldType::ftDateTime;
      continue;
    }
    // Integer goes before float, so a column that passes both tests becomes ftInteger.
    if (UDataTypeUtil::IsIntegerColumn(rows, i)) type = TFieldType::ftInteger;
    else if (UDataTypeUtil::IsFloatColumn(rows, i)) type = TFieldType::ftFloat;
  }
}
