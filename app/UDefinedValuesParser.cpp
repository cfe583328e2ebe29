/*
 * Collects name=value definitions from lines holding DEFINE and replaces "&&name" references with
 * the values. Parse has to run before Substitute, which works from the list the last Parse left
 * and does nothing when that is empty. Both use the caller's line list, and Substitute writes to
 * it when at least one reference was replaced. Tokenize and IsDefinitionLine keep no state and
 * need no parser object.
 */
#include "UDefinedValuesParser.h"

#include "UIDialogs.h"
#include "URegEx.h"
#include "UStringUtil.h"

namespace {
// Case-sensitive: only the word in capitals defines, and it may sit inside a
// longer word ("UNDEFINED x=1" still defines x).
const TRegEx& DefinePattern() {
  static const TRegEx re("DEFINE.*");
  return re;
}
// Vertical bars count as name characters, as scripts written for the window use them.
const TRegEx& ReferencePattern() {
  static const TRegEx re("&&([\\d|\\w]+)");
  return re;
}

bool IsBlank(char c) {
  // The cast keeps UTF-8 bytes of 128 and above from turning negative. Code 0 is not a blank, and
  // since it cannot start a token either, it ends the tokenizing.
  const auto u = static_cast<unsigned char>(c);
  return u >= 1 && u <= 32;
}

// Reads one token at pos; pos moves past it.
std::string NextToken(std::string_view text, std::size_t& pos) {
  for (;;) {
    while (pos < text.size() && IsBlank(text[pos])) ++pos;
    // Loops again after a pair, since blanks or another pair may follow. An empty quoted argument
    // thus yields no token.
    if (pos + 1 < text.size() && text[pos] == '"' && text[pos + 1] == '"') pos += 2;
    else break;
  }
  std::string token;
  while (pos < text.size() && static_cast<unsigned char>(text[pos]) > 32) {
    // Quotes may open in the middle of a token: a="b c" gives the single token a=b c. An unclosed
    // quote runs to the end of the text.
    if (text[pos] == '"') {
      ++pos;
      while (pos < text.size() && text[pos] != '"') token += text[pos++];
      if (pos < text.size()) ++pos;
    } else {
      token += text[pos++];
    }
  }
  return token;
}

} // namespace

TDefinedValuesParser::TDefinedValuesParser(TStringList* lines) : FText(lines) {}

std::vector<std::string> TDefinedValuesParser::Tokenize(std::string_view text) {
  std::vector<std::string> tokens;
  std::size_t pos = 0;
  for (;;) {
    std::string token = NextToken(text, pos);
    if (token.empty()) break;
    tokens.push_back(std::move(token));
  }
  return tokens;
}

bool TDefinedValuesParser::IsDefinitionLine(std::string_view line) {
  std::size_t start = 0;
  while (start < line.size() && IsBlank(line[start])) ++start;
  std::size_t end = start;
  while (end < line.size() && !IsBlank(line[end])) ++end;
  // A blank line gives an empty word here and so is no definition.
  return line.substr(start, end - start) == "DEFINE";
}

void TDefinedValuesParser::Parse() {
  FDefinedValues.Clear();
  TRegExMatch match;
  for (const std::string& line : *FText) {
    // The pattern runs to the end of the line: one definition per line.
    if (DefinePattern().Match(line, match)) {
      // Closes the gaps around the equals sign so that the definition stays one token: "DEFINE x =
      // 5" becomes "DEFINE x= 5" here and "DEFINE x=5" in the next step.
      std::string definition = StrUtilsEx::StringReplaceEx(match.Value(), " =", "=", StrUtilsEx::rfReplaceAll);
      definition = StrUtilsEx::StringReplaceEx(definition, "= ", "=", StrUtilsEx::rfReplaceAll);
      const std::vector<std::string> tokens = Tokenize(definition);
      // Token 0 is the word beginning with DEFINE. The others are all added, so "DEFINE a=1 b=2"
      // defines both a and b.
      for (std::size_t i = 1; i < tokens.size(); ++i) FDefinedValues.Add(tokens[i]);
    }
  }
}

void TDefinedValuesParser::Substitute() {
  if (FDefinedValues.Empty()) return;
  std::string text;
  for (int i = 0; i < FText->Count(); ++i) {
    if (i > 0) text += '\n';
    text += (*FText)[i];
  }
  std::string result;
  // The first character of text not yet in result. With x=5 and "a &&x b", the match at 2 adds "a
  // " and "5" and moves this to 5, and the tail " b" follows after the loop.
  std::size_t copied = 0;
  bool changed = false;
  for (const TRegExMatch& m : ReferencePattern().Matches(text)) {
    const int item = FDefinedValues.IndexOfName(m.Group(1));
    // An undefined reference stays as written: copied does not move, so its text goes along with
    // the next piece.
    if (item < 0) continue;
    result.append(text, copied, m.Index() - copied);
    result += FDefinedValues.ValueFromIndex(item);
    copied = m.Index() + m.Length();
    changed = true;
  }
  if (!changed) return;
  result.append(text, copied, std::string::npos);
  std::vector<std::string> lines;
  std::size_t pos = 0;
  for (;;) {
    const std::size_t eol = result.find('\n', pos);
    // The piece after the last line break is added even when empty, so the number of lines stays
    // the same.
    lines.push_back(result.substr(pos, eol == std::string::npos ? std::string::npos : eol - pos));
    if (eol == std::string::npos) break;
    pos = eol + 1;
  }
  FText->Assign(lines);
}

std::string TDefinedValuesParser::AskValue(const std::string& name) {
  std::string value;
  if (!TUIDialogs::InputQuery("Set Value", "Enter value for \"" + name + "\"", value)) return std::string();
  return value;
}
