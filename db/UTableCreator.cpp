/*
 * Builds the statements for a new table and its indexes from the description in FTableInfo, then
 * hands them to the SQL executor. AfterConstruction has to run first, because the cleaning,
 * checking and quoting code relies on the lists and the dialect helper it sets up. BuildSql stores
 * its results in FCreateTableSql and FIndexSqls, and RunSql and GetSqlText work from those stored
 * texts, so both reflect the last build. The description and the executor are plain pointers that
 * this class does not own. The name and type checks need neither of them and return a message
 * instead of raising.
 */
#include "UTableCreator.h"

#include <algorithm>
#include <random>

#include "UDBReadSettings.h"
#include "UDataStructUtil.h"
#include "UException.h"
#include "UFormatSettings.h"
#include "USqlCreator.h"
#include "UStringUtil.h"
#include "UUnicode.h"

namespace {
const std::string kTableSqlCrLf = "\r\n";

void RemoveAll(std::string& s, const std::string& what) {
  // An empty pattern is found at every position and erasing it changes nothing, so without this
  // return the loop would not end.
  if (what.empty()) return;
  for (std::size_t p = s.find(what); p != std::string::npos; p = s.find(what, p)) s.erase(p, what.size());
}

void ReplaceAll(std::string& s, const std::string& what, const std::string& by) {
  if (what.empty()) return;
  // The search resumes after the inserted text, so a replacement that contains the pattern is not
  // replaced again.
  for (std::size_t p = s.find(what); p != std::string::npos; p = s.find(what, p + by.size()))
    s.replace(p, what.size(), by);
}

// Lengths count UTF-16 units, not bytes of the UTF-8 text: an accented letter stored in two bytes
// uses up one unit of the limit.
std::string CutTo(const std::string& s, int max) {
  return UUnicode::Utf16Length(s) > static_cast<std::size_t>(max) ? UUnicode::Utf16Copy(s, 0, static_cast<std::size_t>(max))
                                                                   : s;
}

bool EndsWithText(const std::string& s, const std::string& tail) {
  if (tail.size() > s.size()) return false;
  return UUnicode::SameText(std::string_view(s).substr(s.size() - tail.size()), tail);
}
} // namespace

TTableCreator::TTableCreator() = default;
TTableCreator::~TTableCreator() = default;

void TTableCreator::AfterConstruction() {
  InitDataTypes();
  InitLobTypes();
  FQuoteChars.Assign({"\"", "[", "]"});
  // The cleaning methods drop these characters and turn the separators below into underscores,
  // while CheckName refuses a name that holds a character of either list.
  FForbiddenChars.Assign({"(", ")", "'", "#", "$"});
  FSeparatorChars.Assign({" ", "\t", "|", "/", ".", ",", ";", ":", "-", "+", "<br/>", "<br>"});
  FFullWidthChars.Assign({"\xEF\xBC\x88", "\xEF\xBC\x89"}); // the full-width round brackets
  FDBHelper = CreateDBHelper();
  // The kind's own default type has to be set by now, and the helper has to exist, since both
  // supply an entry. CheckFieldType accepts these entries besides the ones in FDataTypes.
  FFieldTypeModes.Assign({UUnicode::LowerCase(FDefaultFieldType), UUnicode::LowerCase(FDBHelper->GetClobTypeName())});
  // The setting replaces the kind's default; the mode list keeps the kind's own.
  if (!UDBImportSettings::DefaultFieldType.empty()) FDefaultFieldType = UDBImportSettings::DefaultFieldType;
}

std::string TTableCreator::GetQualifiedTableName() {
  // The schema comes from the database's list; the table name is typed.
  const std::string schema = UStringUtil::Trim(FTableInfo->Schema);
  const std::string table = FDBHelper->QuoteTypedName(UStringUtil::Trim(FTableInfo->Table));
  return schema.empty() ? table : FDBHelper->QuoteName(schema) + "." + table;
}

std::string TTableCreator::TableNameText() const {
  const std::string table = UStringUtil::Trim(FTableInfo->Table);
  return TDBHelper::IsQuotedIdentifier(table) ? UStringUtil::UnquoteOnce(table, '"') : FTableInfo->Table;
}

bool TTableCreator::Execute() {
  BuildSql();
  return RunSql();
}

void TTableCreator::BuildSql() {
  if (!FTableInfo) throw Exception("TableInfo is not set");
  // This has to come before the CREATE TABLE text, because LoadFieldInfo reads the NotNulls
  // entries that are set here.
  MarkKeyFields();
  BuildCreateTableSql();
  BuildIndexSql();
}

bool TTableCreator::RunSql() {
  if (!FSqlExecutor) throw Exception("SqlExecutor is not set");
  BeforeExecute();
  // Built from the names: each runs as one statement.
  const bool created = FSqlExecutor->ExecuteStatement(FCreateTableSql);
  // Indexes need the table, so none is tried when it was not created. The returned value speaks
  // for the table alone; a refused index statement shows itself by raising.
  if (created)
    for (const std::string& sql : FIndexSqls) FSqlExecutor->ExecuteStatement(sql);
  AfterExecute();
  return created;
}

std::string TTableCreator::GetSqlText() const {
  std::string s = FCreateTableSql + kTableSqlCrLf;
  for (const std::string& sql : FIndexSqls) s += sql + kTableSqlCrLf;
  return s;
}

void TTableCreator::MarkKeyFields() {
  // Key columns and columns that alone form a unique index cannot be null;
  // a NOT NULL the user asked for on any other column stays.
  TTableInfo& t = *FTableInfo;
  // The marks go into the owner's description, not into a copy, so they are still there after the
  // build.
  for (int i = 0; i < t.PrimaryKeys.Count(); ++i)
    if (FlagValue(t.PrimaryKeys.ValueFromIndex(i))) t.NotNulls.SetValue(t.PrimaryKeys.Name(i), FlagText(true));
  for (int i = 0; i < t.IndexColumns.Count(); ++i) {
    const std::string columns = t.IndexColumns.ValueFromIndex(i);
    // A unique index over several columns, such as "a,b", leaves its columns as they are, since
    // uniqueness of the pair says nothing about either column alone.
    if (t.IndexTypes.Value(t.IndexColumns.Name(i)) == "UNIQUE" && columns.find(',') == std::string::npos)
      t.NotNulls.SetValue(columns, FlagText(true));
  }
}

void TTableCreator::MakeUniqueFieldNames(TStringList& list) {
  list.Clear();
  const int max = GetMaxFieldNameLength();
  for (const std::string& field : FTableInfo->FieldNames) {
    // The cut comes before the comparison because two long names that differ only past the limit
    // become duplicates once they are cut.
    std::string name = CutTo(field, max);
    if (list.IndexOf(name) >= 0) {
      if (UUnicode::Utf16Length(name) == static_cast<std::size_t>(max))
        name = UUnicode::Utf16Copy(name, 0, static_cast<std::size_t>(max - 2));
      // Numbering starts at 2 and takes the first free name: three fields called A become A, A_2
      // and A_3.
      for (int k = 2;; ++k) {
        const std::string candidate = name + "_" + std::to_string(k);
        if (list.IndexOf(candidate) < 0) {
          name = candidate;
          break;
        }
      }
    }
    list.Add(name);
  }
}

// Fills the shared FFieldInfo for column i. GetDefaultClause and GetAutoIncrementClause take no
// argument, so this has to run for a column before they are called. Every attribute is looked up
// under the unique name, so the lists of the description must be keyed by that name. A column
// without a type gets the default type.
void TTableCreator::LoadFieldInfo(int i) {
  const TTableInfo& t = *FTableInfo;
  const std::string& name = FUniqueFieldNames[i];
  FFieldInfo.Name = name;
  FFieldInfo.FieldType = t.FieldTypes.Value(name);
  FFieldInfo.NotNull = FlagValue(t.NotNulls.Value(name));
  FFieldInfo.PrimaryKey = FlagValue(t.PrimaryKeys.Value(name));
  FFieldInfo.AutoIncrement = FlagValue(t.AutoIncrements.Value(name));
  FFieldInfo.DefaultValue = UStringUtil::Trim(t.DefaultValues.Value(name));
  if (FFieldInfo.FieldType.empty()) FFieldInfo.FieldType = FDefaultFieldType;
}

void TTableCreator::BuildCreateTableSql() {
  MakeUniqueFieldNames(FUniqueFieldNames);
  FCreateTableSql = "create table " + GetQualifiedTableName() + " (" + kTableSqlCrLf;
  std::string keys;
  for (int i = 0; i < FUniqueFieldNames.Count(); ++i) {
    LoadFieldInfo(i);
    std::string line = FDBHelper->QuoteTypedName(FFieldInfo.Name) + " " + GetFieldTypeText(FFieldInfo.FieldType);
    if (!FFieldInfo.DefaultValue.empty()) line += GetDefaultClause();
    if (FFieldInfo.NotNull) line += " not null ";
    if (FFieldInfo.AutoIncrement) line += GetAutoIncrementClause();
    if (FFieldInfo.PrimaryKey) keys += FDBHelper->QuoteTypedName(FFieldInfo.Name) + ",";
    // Each column line ends with a comma, the last one too; the code after the loop either uses
    // that comma or removes it.
    FCreateTableSql += line + "," + kTableSqlCrLf;
  }
  // A type text may declare the key itself; a name or a default that only
  // holds the words does not.
  if (!keys.empty() && !USqlText::ContainsOutsideQuotes(FCreateTableSql, "PRIMARY KEY")) {
    // Drops the comma after the last key column. The constraint name comes from the bare table
    // name: a table called "order-item list" gives pk_order_itemlist.
    keys.pop_back();
    std::string name = TableNameText();
    RemoveAll(name, " ");
    ReplaceAll(name, "-", "_");
    name = CutTo("pk_" + name, GetMaxFieldNameLength());
    FCreateTableSql += "CONSTRAINT " + FDBHelper->QuoteTypedObjectName(name) + " PRIMARY KEY(" + keys + ")";
  } else {
    // No constraint follows here, so the comma after the last column has to go. Trimming first
    // takes off the CR LF that stands behind it.
    FCreateTableSql = UStringUtil::Trim(FCreateTableSql);
    if (!FCreateTableSql.empty() && FCreateTableSql.back() == ',') FCreateTableSql.pop_back();
  }
  FCreateTableSql += kTableSqlCrLf + ")" + GetTableOptionsText();
}

bool TTableCreator::HasKeyColumn(const std::string& columns) {
  std::vector<std::string> list;
  UStringUtil::SplitString(columns, ',', list);
  for (const std::string& c : list)
    if (FlagValue(FTableInfo->PrimaryKeys.Value(UStringUtil::Trim(c)))) return true;
  return false;
}

// Where the kind does not keep index names, the table name is appended unless the name already
// ends with it: for table orders, idx becomes idx_orders and idx_orders stays. The cut follows the
// suffix so that the whole name meets the limit, and swapping dots for underscores afterwards
// leaves the length alone.
std::string TTableCreator::GetIndexName(const std::string& index) {
  std::string name = index;
  const std::string table = TableNameText();
  if (!KeepIndexName() && !EndsWithText(name, table)) name += "_" + table;
  RemoveAll(name, " ");
  name = CutTo(name, GetMaxFieldNameLength());
  ReplaceAll(name, ".", "_");
  return name;
}

void TTableCreator::BuildIndexSql() {
  FIndexSqls.Clear();
  std::vector<std::string> used;
  // The suffixes are random, so two builds of the same description can give a clashing index
  // different names.
  std::minstd_rand random(std::random_device{}());
  const TTableInfo& t = *FTableInfo;
  for (int i = 0; i < t.IndexColumns.Count(); ++i) {
    const std::string index = t.IndexColumns.Name(i);
    const std::string columns = t.IndexColumns.ValueFromIndex(i);
    // One key column among the index's columns is enough to leave the index out: with key id, an
    // index on "id,name" produces no statement.
    if (HasKeyColumn(columns)) continue;
    const std::string type = t.IndexTypes.Value(index);
    std::string name = GetIndexName(index);
    auto isUsed = [&used](const std::string& n) {
      for (const std::string& u : used)
        if (UUnicode::SameText(u, n)) return true;
      return false;
    };
    if (UUnicode::Utf16Length(name) > 3)
      while (isUsed(name))
        name = UUnicode::Utf16Copy(name, 0, UUnicode::Utf16Length(name) - 3) + "_" + std::to_string(random() % 100);
    used.push_back(name);
    std::vector<std::string> list;
    UStringUtil::SplitString(columns, ',', list);
    std::string quoted;
    for (std::size_t k = 0; k < list.size(); ++k) quoted += (k ? "," : "") + FDBHelper->QuoteTypedName(list[k]);
    FIndexSqls.Add("create " + std::string(type == "UNIQUE" ? "unique " : "") + "index " +
                   FDBHelper->QuoteTypedObjectName(name) + " on " +
                   GetQualifiedTableName() + " (" + quoted + ")");
  }
}

// Shortens dotted names whose neighbouring parts repeat each other. A plural before its singular
// is dropped, so orders.order.id becomes order.id. Where the text after a dash starts the next
// part, the dash and that text go, so order-item.item_id becomes order.item_id.
std::string TTableCreator::CleanDottedName(const std::string& name) {
  std::string result = name;
  std::vector<std::string> segments;
  UStringUtil::SplitString(UStringUtil::Trim(name), '.', segments);
  for (std::size_t i = 0; i + 1 < segments.size(); ++i) {
    const std::string& p = segments[i];
    const std::string& q = segments[i + 1];
    if (p == q + "s") {
      result = UStringUtil::SubstringAfter(result, p + ".");
    } else if (const std::size_t dash = p.find('-'); dash != std::string::npos) {
      const std::string after = p.substr(dash + 1);
      if (q.compare(0, after.size(), after) == 0) {
        const std::size_t at = result.find(p);
        const std::string before = p.substr(0, dash);
        result = at == std::string::npos ? before : result.replace(at, p.size(), before);
      }
    }
  }
  return result;
}

// For example, " Order (No.) " loses its outer spaces and brackets, then its space and dot are
// replaced, giving Order_No_. The cut comes before NormalizeName, so an override that lengthens
// the name can exceed the limit.
std::string TTableCreator::CleanTableName(const std::string& name) {
  std::string s = UStringUtil::Trim(name);
  for (const std::string& c : FQuoteChars) RemoveAll(s, c);
  for (const std::string& c : FForbiddenChars) RemoveAll(s, c);
  for (const std::string& c : FSeparatorChars) ReplaceAll(s, c, "_");
  for (const std::string& c : FFullWidthChars) ReplaceAll(s, c, "_");
  return NormalizeName(CutTo(s, GetMaxTableNameLength()));
}

std::string TTableCreator::CleanFieldName(const std::string& name) {
  std::string s = UStringUtil::Trim(name);
  for (const std::string& c : FQuoteChars) RemoveAll(s, c);
  for (const std::string& c : FForbiddenChars) RemoveAll(s, c);
  // This needs the dots to find the parts, so it has to run before the separators become
  // underscores.
  s = CleanDottedName(s);
  for (const std::string& c : FSeparatorChars) ReplaceAll(s, c, "_");
  for (const std::string& c : FFullWidthChars) ReplaceAll(s, c, "_");
  return NormalizeName(CutTo(s, GetMaxFieldNameLength()));
}

std::string TTableCreator::CheckName(const std::string& what, const std::string& name, int maxLength) {
  if (UUnicode::Utf16Length(name) > static_cast<std::size_t>(maxLength))
    return what + " length can not > " + std::to_string(maxLength) + ".";
  std::string found;
  // Quote characters are not tested, so a name typed as a quoted identifier is not refused for its
  // quotes.
  for (const TStringList* list : {&FForbiddenChars, &FSeparatorChars})
    for (const std::string& c : *list)
      if (name.find(c) != std::string::npos) found += c + " ";
  if (found.empty()) return "";
  return what + " can not contain char \" " + found + " \".";
}

std::string TTableCreator::CheckTableName(const std::string& name) {
  return CheckName("Table Name", name, GetMaxTableNameLength());
}
std::string TTableCreator::CheckFieldName(const std::string& name) {
  return CheckName("Field Name", name, GetMaxFieldNameLength());
}
std::string TTableCreator::CheckIndexName(const std::string& name) {
  return CheckName("Index Name", name, GetMaxFieldNameLength());
}

namespace {
// A type text split into its name (lower case, single spaces) and the numbers
// of its size; false when the parentheses are not one closing pair at the end.
bool SplitTypeText(const std::string& text, std::string& name, std::vector<std::string>& size, bool& sized) {
  // For example, "Numeric ( 10, 2 )" gives the name numeric and the sizes 10 and 2.
  const std::string t = UStringUtil::Trim(text);
  const std::size_t open = t.find('(');
  sized = open != std::string::npos;
  std::string words = UUnicode::LowerCase(UStringUtil::Trim(t.substr(0, open)));
  name.clear();
  for (char c : words) {
    const bool space = c == ' ' || c == '\t';
    if (space && (name.empty() || name.back() == ' ')) continue;
    name += space ? ' ' : c;
  }
  size.clear();
  if (!sized) return t.find(')') == std::string::npos;
  // The first bracket after the opening one must be the final character, which refuses nested
  // brackets, a second pair and words after the size.
  if (t.back() != ')' || t.find_first_of("()", open + 1) != t.size() - 1) return false;
  std::vector<std::string> parts;
  UStringUtil::SplitString(t.substr(open + 1, t.size() - open - 2), ',', parts);
  for (const std::string& part : parts) size.push_back(UStringUtil::Trim(part));
  return true;
}

bool IsSizeNumber(const std::string& text, bool unitAllowed) {
  std::size_t digits = text.size();
  // The unit is set aside only when something stands before it: 10M is checked as 10, while a lone
  // M fails the digit test.
  if (unitAllowed && digits > 1 && std::string("KMGkmg").find(text.back()) != std::string::npos) --digits;
  if (digits == 0) return false;
  for (std::size_t i = 0; i < digits; ++i)
    if (text[i] < '0' || text[i] > '9') return false;
  return true;
}
} // namespace

std::string TTableCreator::CheckFieldType(const std::string& type) const {
  std::string name;
  std::vector<std::string> size;
  bool sized = false;
  const bool wellFormed = SplitTypeText(type, name, size, sized);
  // How many numbers the listed type of that name takes; -1 when none is listed.
  int numbers = -1;
  bool largeObject = false;
  for (const TStringList* list : {&FDataTypes, &FFieldTypeModes})
    for (const std::string& known : *list) {
      std::string knownName;
      std::vector<std::string> knownSize;
      bool knownSized = false;
      SplitTypeText(known, knownName, knownSize, knownSized);
      if (knownName != name) continue;
      // When a name is listed more than once, the entry with the most numbers decides.
      numbers = std::max(numbers, static_cast<int>(knownSize.size()));
      // blob, clob, dbclob take a size; long varchar does not.
      const bool sizedLob = name.size() > 3 && name.compare(name.size() - 3, 3, "lob") == 0;
      largeObject = largeObject || (IsLobType(known) && sizedLob);
    }
  // A listed type with a size needs one; a large object may have one.
  bool valid = wellFormed && numbers >= 0 && (sized || numbers == 0);
  if (valid && sized) {
    const int allowed = largeObject ? 1 : numbers;
    // With varchar(255) listed, varchar(20) passes and varchar(20,5) does not. With plain int
    // listed, int(5) fails because no number is allowed. Empty brackets fail here or in the digit
    // test.
    valid = !size.empty() && static_cast<int>(size.size()) <= allowed;
    for (const std::string& n : size) valid = valid && IsSizeNumber(n, largeObject);
  }
  if (valid) return "";
  return "Data Type \"" + UStringUtil::Trim(type) +
         "\" is not valid: choose a type of the list or type one with its size in digits, as " + FDefaultFieldType + ".";
}
