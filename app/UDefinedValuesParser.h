#pragma once
// Substitution variables of the SQL window: a line holding "DEFINE name=value"
// defines a value, and every reference "&&name" in the text is replaced by the
// value of exactly that name. The definition lines stay in the text.
#include <string>
#include <string_view>
#include <vector>

#include "UObject.h"
#include "UStringList.h"

class TDefinedValuesParser : public TObject {
public:
  // The lines are the caller's; Substitute rewrites them in place.
  explicit TDefinedValuesParser(TStringList* lines);

  // Rebuilds the defined values from the DEFINE lines of the text.
  void Parse();
  // Replaces every reference whose name is defined, in one pass over the
  // text: a replaced value is never scanned again, and a reference is only
  // ever matched as a whole name (a defined "a" leaves "&&ab" alone).
  void Substitute();
  // Asks the user for the value of a name: "Set Value"; empty when cancelled.
  static std::string AskValue(const std::string& name);

  // The name=value items, first of a name winning, names without regard to case.
  const TStringList& DefinedValues() const { return FDefinedValues; }

  // The text's tokens split as a program's arguments are: blanks (codes 1 to
  // 32) separate, double quotes group and are dropped, doubled quotes in front
  // of a token are skipped.
  static std::vector<std::string> Tokenize(std::string_view text);

  // A line whose first word is DEFINE, in capitals and nothing more: the SQL
  // window keeps it in the editor but does not send it to the server. A line
  // whose first word only contains DEFINE ("PREDEFINED_CODE,") is SQL.
  static bool IsDefinitionLine(std::string_view line);

private:
  TStringList* FText;
  TStringList FDefinedValues;
};
