/*
 * Exercises the parsing of DEFINE values out of SQL lines, the replacing of &&name references by
 * those values, and the prompt that asks for a single value. The substitution tests hand in a
 * whole text, have it split into a line list, parsed and substituted in that list, and compare the
 * joined result. The other tests call the tokenizer, the definition-line check or the prompt
 * directly. Parse has to run before Substitute, which works from the values Parse collected.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QInputDialog>
#include <QTimer>

#include "QtTestApp.h"
#include "UDefinedValuesParser.h"

STROVIX_QT_TEST_APP;

namespace {
// Splits at '\n' only, so a '\r' stays at the end of its line. Empty text gives one empty line,
// and "a\n" gives "a" and "".
TStringList Lines(const std::string& text) {
  TStringList lines;
  std::size_t pos = 0;
  for (;;) {
    const std::size_t eol = text.find('\n', pos);
    lines.Add(text.substr(pos, eol == std::string::npos ? std::string::npos : eol - pos));
    if (eol == std::string::npos) break;
    pos = eol + 1;
  }
  return lines;
}

// Puts a break before each line but the first, which makes it the exact inverse of Lines: "a" and
// "" become "a\n" again. Substituted relies on this to compare texts unchanged.
std::string Joined(const TStringList& lines) {
  std::string text;
  for (int i = 0; i < lines.Count(); ++i) text += (i ? "\n" : "") + lines[i];
  return text;
}

std::string Substituted(const std::string& text) {
  TStringList lines = Lines(text);
  // The parser gets the list's address, and the same list is joined afterwards, so Substitute must
  // write its results in place.
  TDefinedValuesParser parser(&lines);
  parser.Parse();
  parser.Substitute();
  return Joined(lines);
}
} // namespace

TEST(DefinedValuesParser, SubstitutesDefinedNames) {
  struct Case {
    const char* What;
    std::string Text;
    std::string Expected;
  };
  // Expected holds the DEFINE lines too, because substitution runs over them as well. With "DEFINE
  // a=&&b b=2", Parse has already stored "&&b" for a, so the DEFINE line turns into a=2 while the
  // select gets the stored "&&b".
  const Case cases[] = {
      {"blanks around the equals sign; the DEFINE line stays", "DEFINE tab = EMP\nselect * from &&tab",
       "DEFINE tab = EMP\nselect * from EMP"},
      {"a lower-case define is no definition", "define tab=EMP\nselect * from &&tab",
       "define tab=EMP\nselect * from &&tab"},
      {"two definitions on one line", "DEFINE a=1 b=2\nselect &&a, &&b", "DEFINE a=1 b=2\nselect 1, 2"},
      {"a quoted value keeps its blanks", "DEFINE t=\"a  b\"\nselect '&&t'", "DEFINE t=\"a  b\"\nselect 'a  b'"},
      {"two blanks before the equals sign leave the name undefined", "DEFINE x  =1\nselect &&x",
       "DEFINE x  =1\nselect &&x"},
      {"a longer reference is never cut by a shorter defined name", "DEFINE a=1\nselect &&ab, &&a",
       "DEFINE a=1\nselect &&ab, 1"},
      {"each reference takes its own name's value, whatever the order", "DEFINE a=1 ab=2\nselect &&a, &&ab",
       "DEFINE a=1 ab=2\nselect 1, 2"},
      {"a word containing DEFINE still defines", "UNDEFINED x=1\nselect &&x", "UNDEFINED x=1\nselect 1"},
      {"names without regard to case, each reference as written", "DEFINE tab=EMP\nselect &&TAB, &&tab, &&Tab",
       "DEFINE tab=EMP\nselect EMP, EMP, EMP"},
      {"the first definition of a name wins", "DEFINE a=1\nDEFINE A=2\nselect &&a", "DEFINE a=1\nDEFINE A=2\nselect 1"},
      {"a value is not scanned again (the DEFINE line is text too)", "DEFINE a=&&b b=2\nselect &&a",
       "DEFINE a=2 b=2\nselect &&b"},
      {"undefined references stay", "DEFINE a=1\nselect &&zz, &a", "DEFINE a=1\nselect &&zz, &a"},
      {"no definitions: the text is untouched", "select &&a\r\nfrom t", "select &&a\r\nfrom t"},
      {"vertical bars and digits belong to the name", "DEFINE p|1=X\nselect &&p|1", "DEFINE p|1=X\nselect X"},
      {"non-ASCII values pass unchanged", "DEFINE n=Straße\nselect '&&n'", "DEFINE n=Straße\nselect 'Straße'"},
  };
  for (const Case& c : cases) EXPECT_EQ(Substituted(c.Text), c.Expected) << c.What;
}

// Text before the word DEFINE is dropped, blanks around an equals sign are closed up ("a = 1"
// becomes "a=1"), and an item without an equals sign is kept. Items of later lines follow those of
// earlier ones.
TEST(DefinedValuesParser, ParseKeepsTheItemsAsTokens) {
  TStringList lines = Lines("x DEFINE a = 1  \"b=two words\" c\nselect 1\nDEFINE d=4");
  TDefinedValuesParser parser(&lines);
  parser.Parse();
  EXPECT_EQ(parser.DefinedValues().Items(), (std::vector<std::string>{"a=1", "b=two words", "c", "d=4"}));
  // Parsing again starts over.
  lines = Lines("select 1");
  parser.Parse();
  EXPECT_TRUE(parser.DefinedValues().Empty());
}

// This check is stricter than Parse: "UNDEFINED x=1" is no definition line here, yet it defines x
// in the substitution cases. The word must be upper case, first after blanks or tabs, and followed
// by a blank, a tab or the line's end.
TEST(DefinedValuesParser, ADefinitionLineStartsWithTheWordDefine) {
  struct Case {
    std::string Line;
    bool Definition;
  };
  const Case cases[] = {
      {"DEFINE a=1", true},
      {" \t DEFINE a=1", true},
      {"DEFINE\ta = 1", true},
      {"DEFINE", true},
      {"PREDEFINED_CODE,", false},
      {"  PREDEFINED_CODE, NAME", false},
      {"UNDEFINED x=1", false},
      {"DEFINED x=1", false},
      {"DEFINE=1", false},
      {"define a=1", false},
      {"Define a=1", false},
      {"select 1 -- DEFINE a=1", false},
      {"", false},
      {"   ", false},
  };
  for (const Case& c : cases) EXPECT_EQ(TDefinedValuesParser::IsDefinitionLine(c.Line), c.Definition) << c.Line;
}

TEST(DefinedValuesParser, TokenizerFollowsProgramArgumentRules) {
  struct Case {
    std::string Text;
    std::vector<std::string> Tokens;
  };
  const Case cases[] = {
      {"a \"b c\" d", {"a", "b c", "d"}},
      {"  \t\r\na", {"a"}},
      {"\"\"a b", {"a", "b"}},
      {"x\"y z\"w", {"xy zw"}},
      {"\"open to the end", {"open to the end"}},
      {"", {}},
      {"a \"\" b", {"a", "b"}}, // doubled quotes between tokens are skipped
  };
  for (const Case& c : cases) EXPECT_EQ(TDefinedValuesParser::Tokenize(c.Text), c.Tokens) << c.Text;
}

TEST(DefinedValuesParser, AskValueShowsSetValueAndCancelGivesEmpty) {
  std::string caption, label;
  auto answer = [&](bool accept, const QString& text) {
    // AskValue blocks in a modal dialog, so the answer is queued first and fires from the dialog's
    // event loop. By then answer() has returned, which is why accept and text are captured by
    // value.
    QTimer::singleShot(0, [&, accept, text] {
      auto* dialog = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(dialog, nullptr);
      caption = dialog->windowTitle().toStdString();
      label = dialog->labelText().toStdString();
      dialog->setTextValue(text);
      if (accept) dialog->accept();
      else dialog->reject();
    });
  };
  answer(true, "EMP");
  EXPECT_EQ(TDefinedValuesParser::AskValue("tab"), "EMP");
  EXPECT_EQ(caption, "Set Value");
  EXPECT_EQ(label, "Enter value for \"tab\"");
  // The text is filled in before the reject, so the empty result shows that Cancel drops what was
  // typed.
  answer(false, "ignored");
  EXPECT_EQ(TDefinedValuesParser::AskValue("tab"), "");
}
