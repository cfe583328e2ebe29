/*
 * Builds the insert, update and upsert statements for one target table and puts row values into
 * them as SQL literals. Prepare derives parameter names, field kinds and value expressions from
 * the table structure; the statement builders join those expressions, and SubstituteValue replaces
 * a field's placeholder by its value. Names, number formats and expressions are held by field
 * index, so Prepare must run again when the fields change. The text scanners at the top keep track
 * of quotes, so that quoted parts are left alone.
 */
#include "USqlCreator.h"

#include "UDBUtil.h"
#include "UDataStructUtil.h"
#include "UException.h"
#include "ULog.h"
#include "UStringUtil.h"
#include "UUnicode.h"

namespace USqlText {
namespace {
// Bytes from 0x80 up count as name characters, so a UTF-8 name is not cut inside a letter.
bool IsNameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         static_cast<unsigned char>(c) >= 0x80;
}

// Whether the text is inside a string literal or a quoted identifier, fed one
// character at a time. A doubled quote closes and opens again, and so stays
// inside.
class TQuotes {
public:
  void Step(char c) {
    if (FOpen) {
      // Only the kind of quote that opened the part closes it: the apostrophe in "it's" changes
      // nothing.
      if (c == FOpen) FOpen = 0;
    } else if (c == '\'' || c == '"') {
      FOpen = c;
    }
  }
  bool Inside() const { return FOpen != 0; }

private:
  char FOpen = 0;
};
} // namespace

std::string ReplaceOutsideLiterals(const std::string& statement, const std::string& pattern,
                                   const std::string& replacement) {
  // An empty pattern would match without moving i forward, and the loop would not end.
  if (pattern.empty()) return statement;
  // A pattern ending in a name character must match a whole token: ":ID" is not replaced inside
  // ":ID2". One ending in ")", such as a date function call, needs no such check.
  const bool wholeToken = IsNameChar(pattern.back());
  std::string out;
  out.reserve(statement.size() + replacement.size());
  TQuotes quotes;
  for (std::size_t i = 0; i < statement.size();) {
    const char c = statement[i];
    if (!quotes.Inside() && statement.compare(i, pattern.size(), pattern) == 0 &&
        (!wholeToken || i + pattern.size() >= statement.size() || !IsNameChar(statement[i + pattern.size()]))) {
      // The replacement is copied without being scanned, so a quote or a placeholder inside it
      // does not affect the rest of this pass.
      out += replacement;
      i += pattern.size();
      continue;
    }
    quotes.Step(c);
    out += c;
    ++i;
  }
  return out;
}

bool ContainsOutsideQuotes(const std::string& statement, const std::string& upperWords) {
  std::string outside;
  outside.reserve(statement.size());
  TQuotes quotes;
  for (char c : statement) {
    // The state is taken before and after the step so that the opening and the closing quote both
    // become blanks: x'y'z turns into X, three blanks, Z. Only ASCII letters are raised, and
    // upperWords must come in upper case to be found.
    const bool quoted = quotes.Inside();
    quotes.Step(c);
    // A quoted part leaves a blank, so words on both sides of it stay apart.
    outside += quoted || quotes.Inside() ? ' ' : (c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
  }
  return outside.find(upperWords) != std::string::npos;
}

std::string ToPositionalParams(const std::string& statement, std::vector<std::string>& names) {
  names.clear();
  std::string out;
  out.reserve(statement.size());
  TQuotes quotes;
  for (std::size_t i = 0; i < statement.size();) {
    const char c = statement[i];
    quotes.Step(c);
    const bool inLiteral = quotes.Inside();
    if (!inLiteral && c == ':' && i + 1 < statement.size() && statement[i + 1] == ':') {
      out += "::"; // a cast, not a parameter
      i += 2;
      continue;
    }
    // A colon right after a name character starts no parameter, so 12:30 stays as it is.
    if (!inLiteral && c == ':' && i + 1 < statement.size() && IsNameChar(statement[i + 1]) &&
        (i == 0 || !IsNameChar(statement[i - 1]))) {
      std::size_t end = i + 1;
      while (end < statement.size() && IsNameChar(statement[end])) ++end;
      // Each occurrence is listed, as positional parameters go by place: ":a + :a" becomes "? + ?"
      // with the names a, a.
      names.push_back(statement.substr(i + 1, end - i - 1));
      out += '?';
      i = end;
      continue;
    }
    out += c;
    ++i;
  }
  return out;
}

// Accepts an optional sign, digits with at most one point and an optional exponent with digits,
// and nothing after them: "-1.5e3" and ".5" pass; ".", "1e" and "1,5" do not. SubstituteValue
// relies on it to decide whether a value may stand unquoted.
bool IsNumberLiteral(std::string_view s) {
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  bool digits = false, point = false;
  for (; i < s.size(); ++i) {
    if (s[i] >= '0' && s[i] <= '9') digits = true;
    else if (s[i] == '.' && !point) point = true;
    else break;
  }
  if (!digits) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    const std::size_t start = i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    if (i == start) return false;
  }
  return i == s.size();
}
} // namespace USqlText

namespace {
const std::string kCrLf = "\r\n";

std::string FixAmpQuote(const std::string& s) {
  return StrUtilsEx::StringReplaceEx(s, "'&", "&", StrUtilsEx::rfReplaceAll);
}

std::string Join(const TStringList& list, const std::string& separator) {
  std::string out;
  for (int i = 0; i < list.Count(); ++i) out += (i ? separator : "") + list[i];
  return out;
}
} // namespace

TSqlCreator::TSqlCreator() = default;
TSqlCreator::~TSqlCreator() = default;

// The order matters: GetValueExpr needs the parameter names and field kinds, so BuildValueExprs
// comes last. Each call also forgets the number formats detected so far.
void TSqlCreator::Prepare() {
  CheckReady();
  FTableStruct->DateParser().ClearTranslateCache();
  MakeParamNames();
  ClassifyFields();
  InitNumberFormats();
  BuildValueExprs();
}

void TSqlCreator::MakeParamNames() {
  FParamNames.Clear();
  for (const std::string& name : FTableStruct->FieldNames) {
    // A name already taken is changed until it is free, since two fields sharing a placeholder
    // would both get the value substituted first.
    std::string p = UDBUtil::ColumnToParamName(name);
    while (FParamNames.IndexOf(p) >= 0) p = UDataStructUtil::MakeNextName(p, 30, 4);
    FParamNames.Add(p);
  }
}

TFieldType TSqlCreator::GetFieldType(int i) const {
  if (i < 0 || i >= FTableStruct->FieldNames.Count()) return TFieldType::ftUnknown;
  auto it = FTableStruct->FieldTypes.find(FieldName(i));
  return it == FTableStruct->FieldTypes.end() ? TFieldType::ftUnknown : it->second;
}

void TSqlCreator::ClassifyFields() {
  FDateFields.Clear();
  FNumberFields.Clear();
  FLobFields.Clear();
  FHasBinaryLob = false;
  TTableStruct& t = *FTableStruct;
  // Without known types the settings decide: a field with a date format is a date, a flagged field
  // a number, and no field counts as a LOB.
  if (t.FieldTypes.empty()) {
    for (int i = 0; i < t.DateFormats.Count(); ++i) FDateFields.Add(t.DateFormats.Name(i));
    for (const std::string& name : t.FlaggedFields) FNumberFields.Add(name);
    return;
  }
  for (int i = 0; i < t.FieldNames.Count(); ++i) {
    const TFieldType type = GetFieldType(i);
    if (UDBUtil::IsDateTimeFieldType(type)) {
      FDateFields.Add(FieldName(i));
    } else if (UDBUtil::IsNumericFieldType(type)) {
      FNumberFields.Add(FieldName(i));
    } else if (UDBUtil::IsLobFieldType(type)) {
      FLobFields.Add(FieldName(i));
      if (UDBUtil::IsBinaryLobFieldType(type)) FHasBinaryLob = true;
    }
  }
}

void TSqlCreator::InitNumberFormats() {
  // One slot per field; nfUndefined means that ParseNumber has yet to detect the format from a
  // value.
  FNumberFormats.assign(static_cast<std::size_t>(FTableStruct->FieldNames.Count()), nfUndefined);
}

void TSqlCreator::BuildValueExprs() {
  FValueExprs.Clear();
  for (int i = 0; i < FTableStruct->FieldNames.Count(); ++i) FValueExprs.Add(GetValueExpr(i));
}

std::string TSqlCreator::GetDBTypeText(const std::string& fieldName) const {
  return FTableStruct->ColumnDBTypes.Value(fieldName);
}

std::string TSqlCreator::PlainParamExpr(int i) {
  const std::string t = GetDBTypeText(FieldName(i));
  return t.empty() ? ":" + GetParamName(i) : FDBHelper->GetParamExpr(GetParamName(i), t);
}

std::string TSqlCreator::GetValueExpr(int i) {
  const std::string& name = FieldName(i);
  if (IsLobField(name)) {
    const std::string t = GetDBTypeText(name);
    return t.empty() ? ":" + GetParamName(i) : FDBHelper->GetLobParamExpr(GetParamName(i), t);
  }
  if (IsDateField(name)) return GetDateExpr(i);
  return PlainParamExpr(i);
}

std::string TSqlCreator::GetDateExpr(int i) {
  if (!FDBHelper->NeedStringToDateFunction()) return PlainParamExpr(i);
  const TFieldType type = FTableStruct->FieldTypes.empty() ? TFieldType::ftDateTime : GetFieldType(i);
  const std::string format = FTableStruct->DateFormats.Value(FieldName(i));
  // "Auto Detect" left undetected is no pattern: translated, it would turn
  // into a pattern no value matches.
  if (UUnicode::SameText(UStringUtil::Trim(format), "auto detect")) return PlainParamExpr(i);
  const std::string f = FTableStruct->DateParser().GetSqlDateFormat(format, type);
  if (UStringUtil::Trim(f).empty() || UUnicode::SameText(f, "auto detect")) return PlainParamExpr(i);
  // A translated format may be a whole expression holding the word ParamName; its 9 characters
  // give way to the placeholder, so f(ParamName) becomes f(:D) for parameter D. Otherwise the
  // format becomes the second argument of the helper's function, as in fn(:D,'format').
  const std::size_t at = f.find("ParamName");
  if (at != std::string::npos) return std::string(f).replace(at, 9, ":" + GetParamName(i));
  return FDBHelper->GetStringToDateFunction(type) + "(:" + GetParamName(i) + ",'" + f + "')";
}

std::string TSqlCreator::GetWriteSql() {
  Prepare();
  const std::string mode = UUnicode::LowerCase(FTableStruct->WriteMode);
  if (mode == "update") return GetUpdateSql();
  if (mode == "upsert") return GetUpsertSql();
  return GetInsertSql();
}

void TSqlCreator::CheckReady() const {
  if (!FTableStruct) throw Exception("TableStruct is not set");
  if (!FDBHelper) throw Exception("DBHelper is not set");
}

std::string TSqlCreator::GetQualifiedTableName() {
  CheckReady();
  return FDBHelper->GetQualifiedName(FTableStruct->Schema, FTableStruct->TableName);
}

// Joins the expressions left by Prepare, which must have run before; GetWriteSql does so itself.
std::string TSqlCreator::GetInsertSql() {
  return "insert into " + GetQualifiedTableName() + " (" + FDBHelper->GetQuotedNameList(FTableStruct->FieldNames.Items()) +
         ") " + kCrLf + "  values (" + Join(FValueExprs, ",") + ") ";
}

// Uses bare placeholders, without the date functions or type expressions that GetInsertSql takes
// from FValueExprs.
std::string TSqlCreator::GetInsertParamSql() {
  Prepare();
  // Parameters go by their parameter names: a field name may hold blanks or
  // other characters that would end a parameter token early.
  TStringList params;
  for (const std::string& p : FParamNames) params.Add(":" + p);
  return "insert into " + GetQualifiedTableName() + " (" + FDBHelper->GetQuotedNameList(FTableStruct->FieldNames.Items()) +
         ") " + kCrLf + "  values (" + Join(params, ",") + ") ";
}

std::string TSqlCreator::GetUpdateSql() {
  const std::string key = UUnicode::UpperCase(FTableStruct->KeyField);
  std::string set, where;
  bool keyFound = false;
  for (int i = 0; i < FTableStruct->FieldNames.Count(); ++i) {
    const std::string& name = FieldName(i);
    // The key field goes into the condition and not into the set list: with key id and fields ID,
    // A, B, set gathers A and B, and where gets ID.
    if (!key.empty() && UUnicode::UpperCase(name) == key) {
      where = "where " + QuoteFieldName(name) + "=" + FValueExprs[i] + " ";
      keyFound = true;
    } else {
      set += QuoteFieldName(name) + "=" + FValueExprs[i] + ",";
    }
  }
  // Without this the update would go out with no condition and change every row of the table.
  if (!keyFound)
    throw Exception("Can not update " + GetQualifiedTableName() + ": the key field \"" + FTableStruct->KeyField +
                    "\" is not among the fields.");
  if (!set.empty()) set.pop_back();
  return "update " + GetQualifiedTableName() + " set " + set + kCrLf + where;
}

std::string TSqlCreator::GetUpsertSql() {
  bool keyFound = false;
  for (const std::string& name : FTableStruct->FieldNames)
    if (!FTableStruct->KeyField.empty() && UUnicode::SameText(name, FTableStruct->KeyField)) keyFound = true;
  if (!keyFound)
    throw Exception("Can not update " + GetQualifiedTableName() + ": the key field \"" + FTableStruct->KeyField +
                    "\" is not among the fields.");
  return FDBHelper->GetUpsertSql(FTableStruct->Schema, FTableStruct->TableName, FTableStruct->KeyField,
                                 FTableStruct->FieldNames.Items(), FValueExprs.Items());
}

std::string TSqlCreator::ParseNumber(int fieldIndex, const std::string& value, const std::string& target) {
  // A reference, so the format detected from the first value is kept for the field's later values.
  // While detection still gives nfUndefined, the next value is tried again. The at call throws if
  // Prepare made no slot for the index.
  TNumberFormat& format = FNumberFormats.at(static_cast<std::size_t>(fieldIndex));
  if (format == nfUndefined) {
    format = FNumberParser.DetectFormat(value);
    TLog::Global().Debug("In TSqlCreator.ParseNumber, " + FieldName(fieldIndex) + " => " + NumberFormatName(format));
  }
  return FNumberParser.ToNumberText(value, format, target);
}

TDateTime TSqlCreator::ParseDate(int fieldIndex, const std::string& value) {
  const std::string& name = FieldName(fieldIndex);
  std::string format = FTableStruct->DateFormats.Value(name);
  if (format.empty()) {
    format = FTableStruct->DateParser().DetectFormat(value);
    // Kept in the table structure, so later values of the field are parsed with the same format
    // and PrepareDateText works with it too.
    FTableStruct->DateFormats.SetValue(name, format);
  }
  return FTableStruct->DateParser().ParseDateTime(value, format);
}

std::string TSqlCreator::PrepareDateText(const std::string& fieldName, const std::string& value) {
  return FTableStruct->DateParser().PrepareValue(value, FTableStruct->DateFormats.Value(fieldName));
}

bool TSqlCreator::IsNullIfValue(const std::string& fieldName, const std::string& value) const {
  const int i = FTableStruct->NullIfs.IndexOfName(fieldName);
  // Case does not matter: a null-if text "n/a" also catches "N/A".
  return i >= 0 && UUnicode::SameText(FTableStruct->NullIfs.ValueFromIndex(i), value);
}

bool TSqlCreator::IsNullDateText(const std::string& value) {
  if (value.empty()) return true;
  for (const char* t : {"-", "--", "null", "N/A"})
    if (UUnicode::SameText(value, t)) return true;
  // These must match exactly: "1900-01-01" counts as no date, while "1900-01-01 08:00:00" is a
  // value.
  for (const char* t : {"1899-12-31", "1899-12-31 00:00:00", "1900-01-01", "1900-01-01 00:00:00",
                        "0000-00-00 00:00:00.0", "00-00-0000", "0/0/0 0:0:0.0"})
    if (value == t) return true;
  return false;
}

std::string TSqlCreator::SubstituteValue(const std::string& statement, int i, const std::string& value) {
  const std::string& name = FieldName(i);
  std::string target = ":" + GetParamName(i);
  // The word null carries a null-if match into the branches below, where it becomes an SQL null
  // without quotes.
  std::string v = IsNullIfValue(name, value) ? "null" : value;
  std::string literal;
  if (IsDateField(name)) {
    v = FDBHelper->QuoteString(UStringUtil::LineBreaksToSpaces(FixAmpQuote(v)));
    const std::string test = UUnicode::LowerCase(UStringUtil::Trim(v));
    const std::string marker = FDBHelper->GetDateLiteralMarker();
    if (IsNullDateText(test)) {
      // The whole date expression is replaced, not just the placeholder, so the column gets null
      // itself and no function call around it. This needs GetDateExpr to give the same text as
      // when the statement was built; otherwise the target is not found.
      target = GetDateExpr(i);
      literal = "null";
    } else if (!marker.empty() && test == marker) {
      target = GetDateExpr(i);
      literal = marker;
    } else {
      literal = "'" + PrepareDateText(name, v) + "'";
    }
  } else if (GetFieldType(i) == TFieldType::ftBoolean) {
    if (v.empty() || v == "null") {
      literal = "null";
    } else {
      const std::string n = ParseNumber(i, v, "SQL");
      const bool truth = n != "0" && !n.empty();
      // PostgreSQL takes no bare integer for a boolean column, hence the words there.
      if (UUnicode::LowerCase(FTableStruct->GetDBType()).find("postgres") != std::string::npos)
        literal = truth ? "True" : "False";
      else literal = truth ? "1" : "0";
    }
  } else if (IsNumberField(name)) {
    std::string text = UStringUtil::LineBreaksToSpaces(FixAmpQuote(v));
    // The tests run on a trimmed, lower-case copy, so " N/A " or blanks alone give null, while the
    // text itself goes on to be parsed.
    const std::string test = UUnicode::LowerCase(UStringUtil::Trim(text));
    if (test == "null" || test == "n/a" || test == "na" || test == "nan" || test == "-" || test == "--" ||
        test.empty()) {
      literal = "null";
    } else {
      if (text.find('(') != std::string::npos) text = UStringUtil::SubstringBetween(text, "(", ")");
      literal = ParseNumber(i, text, "SQL");
      // Only a number goes in bare; any other text stays a string literal,
      // which the database refuses for a numeric column.
      if (!USqlText::IsNumberLiteral(literal)) literal = "'" + FDBHelper->QuoteString(literal) + "'";
    }
  } else if (v != "null") {
    // Text keeps its line breaks, unlike dates and numbers, and an empty text goes in as an empty
    // literal, not as null.
    literal = "'" + FDBHelper->QuoteString(FixAmpQuote(v)) + "'";
  } else {
    literal = "null";
  }
  // Quoted parts are skipped, so a value put in earlier, such as 'see :ID', is not altered when
  // the field with parameter ID has its turn.
  return USqlText::ReplaceOutsideLiterals(statement, target, literal);
}
