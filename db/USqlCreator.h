#pragma once
// The data-changing statements of a database destination: INSERT with
// parameters or value expressions, UPDATE by key, upsert through the dialect,
// TRUNCATE and DELETE, and one text value turned into an SQL literal for the
// statements that carry values instead of parameters.
#include <memory>
#include <string>
#include <vector>

#include "UDBHelper.h"
#include "UDateTime.h"
#include "UFieldType.h"
#include "UNumberFormatParser.h"
#include "UObject.h"
#include "UStringList.h"
#include "UTableStruct.h"

class TSqlCreator : public TObject {
public:
  TSqlCreator();
  ~TSqlCreator() override;

  // The owner sets both before use; the dialect is owned from then on.
  void SetTableStruct(TTableStruct* tableStruct) { FTableStruct = tableStruct; }
  TTableStruct* TableStruct() const { return FTableStruct; }
  void SetDBHelper(std::unique_ptr<TDBHelper> helper) { FDBHelper = std::move(helper); }
  TDBHelper* DBHelper() const { return FDBHelper.get(); }

  // Every occurrence of field i's parameter, as a whole token outside the
  // statement's string literals, becomes the value's literal.
  virtual std::string SubstituteValue(const std::string& statement, int fieldIndex, const std::string& value);

  void Prepare();
  std::string GetWriteSql();
  std::string GetInsertSql();
  std::string GetInsertParamSql();
  // Raise when the key field is not among the fields: without it the
  // statement would change every row.
  std::string GetUpdateSql();
  std::string GetUpsertSql();
  std::string GetTruncateSql() { return "truncate table " + GetQualifiedTableName(); }
  std::string GetDeleteSql() { return "delete from " + GetQualifiedTableName(); }
  std::string GetQualifiedTableName();
  std::string QuoteFieldName(const std::string& name) { return FDBHelper->QuoteName(name); }

  std::string ParseNumber(int fieldIndex, const std::string& value, const std::string& target);
  TDateTime ParseDate(int fieldIndex, const std::string& value);
  std::string PrepareDateText(const std::string& fieldName, const std::string& value);
  bool IsNullIfValue(const std::string& fieldName, const std::string& value) const;
  static bool IsNullDateText(const std::string& value);

  TFieldType GetFieldType(int i) const;
  const std::string& GetParamName(int i) const { return FParamNames[i]; }
  const TStringList& ParamNames() const { return FParamNames; }
  const TStringList& ValueExprs() const { return FValueExprs; }
  bool HasLobFields() const { return !FLobFields.Empty(); }
  bool HasBinaryLob() const { return FHasBinaryLob; }
  void ClearDateFormats() { FTableStruct->DateFormats.Clear(); }
  bool IsDateField(const std::string& name) const { return FDateFields.IndexOf(name) >= 0; }
  bool IsNumberField(const std::string& name) const { return FNumberFields.IndexOf(name) >= 0; }
  bool IsLobField(const std::string& name) const { return FLobFields.IndexOf(name) >= 0; }
  // The database type text of a field ("varchar(20)"); empty when unknown.
  std::string GetDBTypeText(const std::string& fieldName) const;

protected:
  // Raises when the owner has not set the structure or the dialect.
  void CheckReady() const;
  void MakeParamNames();
  void ClassifyFields();
  void InitNumberFormats();
  void BuildValueExprs();
  std::string GetValueExpr(int i);
  std::string GetDateExpr(int i);
  std::string PlainParamExpr(int i);
  const std::string& FieldName(int i) const { return FTableStruct->FieldNames[i]; }

  bool FHasBinaryLob = false;
  TStringList FParamNames;
  TStringList FDateFields;
  TStringList FNumberFields;
  TStringList FLobFields;
  TStringList FValueExprs;
  TNumberFormatParser FNumberParser;
  std::vector<TNumberFormat> FNumberFormats;
  TTableStruct* FTableStruct = nullptr;
  std::unique_ptr<TDBHelper> FDBHelper;
};

namespace USqlText {
// "Outside quotes" below means outside the statement's string literals
// ('...') and quoted identifiers ("..."), doubled quotes included: a name
// or a value never holds a parameter or a keyword of the statement.

// Replaces every occurrence of the pattern that starts outside quotes; a
// pattern ending in a name character matches only where no name character
// follows (":p_A_0" is not found in ":p_A_0_001").
std::string ReplaceOutsideLiterals(const std::string& statement, const std::string& pattern,
                                   const std::string& replacement);
// The statement with each ":name" parameter outside quotes made a "?"
// marker, and the names in marker order.
std::string ToPositionalParams(const std::string& statement, std::vector<std::string>& names);
// Whether the words (upper-case) stand outside quotes, letter case ignored.
bool ContainsOutsideQuotes(const std::string& statement, const std::string& upperWords);
// Sign, digits with at most one decimal point, and an optional exponent.
bool IsNumberLiteral(std::string_view text);
} // namespace USqlText
