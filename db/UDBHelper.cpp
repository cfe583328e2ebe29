#include "UDBHelper.h"

#include "UException.h"
#include "UStringUtil.h"

void AbstractError() { throw Exception("Abstract Error"); }

std::string TDBHelper::QuoteString(const std::string& text) {
  std::string out;
  out.reserve(text.size() + 2);
  for (char c : text) {
    out += c;
    if (c == '\'') out += '\'';
  }
  return out;
}

std::string TDBHelper::GetUpsertSql(const std::string&, const std::string&, const std::string&,
                                    const std::vector<std::string>&, const std::vector<std::string>&) {
  AbstractError();
}

std::string TDBHelper::GetParamExpr(const std::string& paramName, const std::string& dbType) {
  (void)dbType;
  return ":" + paramName;
}

std::string TDBHelper::GetLobParamExpr(const std::string& paramName, const std::string& dbType) {
  (void)dbType;
  return ":" + paramName;
}

bool TDBHelper::NeedStringToDateFunction() { AbstractError(); }

std::string TDBHelper::GetStringToDateFunction(TFieldType fieldType) {
  (void)fieldType;
  if (NeedStringToDateFunction()) throw Exception("Class: " + ClassName() + " Should implement GetStringToDateFunction");
  return "";
}

std::string TDBHelper::GetQualifiedName(const std::string& schema, const std::string& table) {
  // The table's name is the catalog's, blanks at its ends included: " lead"
  // is another table than "lead", and trimming it would read the other one.
  // Schemas come trimmed from lists that pad them, so blanks around a schema
  // do not count.
  const std::string name = QuoteName(CatalogName(table));
  if (UStringUtil::Trim(schema).empty()) return name;
  const std::string catalogSchema = CatalogName(schema);
  return QuoteName(catalogSchema != schema ? catalogSchema : UStringUtil::Trim(schema)) + "." + name;
}

std::string TDBHelper::CatalogName(const std::string& name) {
  // A name with blanks at its ends may also be given as one quoted
  // identifier (" lead" between quotes), as earlier sessions and the
  // catalog lookups name it. A quoted name without such blanks is a catalog
  // name with quotes in it.
  const std::string trimmed = UStringUtil::Trim(name);
  if (!IsQuotedIdentifier(trimmed)) return name;
  const std::string inner = UStringUtil::UnquoteOnce(trimmed, '"');
  return UStringUtil::Trim(inner) != inner ? inner : name;
}

std::string TDBHelper::GetQuotedNameList(const std::vector<std::string>& names) {
  std::string out;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out += ",";
    out += QuoteName(names[i]);
  }
  return out;
}

bool TDBHelper::IsQuotedIdentifier(std::string_view text) {
  if (text.size() < 3 || text.front() != '"' || text.back() != '"') return false;
  for (std::size_t i = 1; i + 1 < text.size(); ++i) {
    if (text[i] != '"') continue;
    // A quote inside must be the first of a pair that does not end the text.
    if (i + 2 >= text.size() || text[i + 1] != '"') return false;
    ++i;
  }
  return true;
}

std::string TDBHelper::QuoteTypedName(const std::string& name) {
  return IsQuotedIdentifier(name) ? name : QuoteName(name);
}

std::string TDBHelper::QuoteTypedObjectName(const std::string& name) {
  auto isLetter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
  bool ordinary = !name.empty() && isLetter(name[0]);
  for (char c : name)
    if (!isLetter(c) && !(c >= '0' && c <= '9') && c != '_') ordinary = false;
  return ordinary ? name : QuoteTypedName(name);
}
