/*
 * Splits SQL text into statements and runs them in order on a connection, reporting each outcome
 * through the optional handlers. Splitting and the line-break repair share one scanner, so both
 * agree on where quotes and comments end. The whole text is split before the first statement runs.
 */
#include "OdbcScript.h"

#include <algorithm>

namespace {
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

std::string TrimBlanks(std::string_view s) {
  std::size_t b = 0, e = s.size();
  while (b < e && IsBlank(s[b])) ++b;
  while (e > b && IsBlank(s[e - 1])) --e;
  return std::string(s.substr(b, e - b));
}

// Where the quoted text or comment that starts at i ends (one past its last
// character); i itself when none starts there.
std::size_t SkipQuotedOrComment(std::string_view text, std::size_t i) {
  const char c = text[i];
  if (c == '\'' || c == '"') {
    std::size_t j = i + 1;
    while (j < text.size()) {
      // A doubled quote is stepped over as a pair: in 'a''b' the scan goes from index 2 to 4 and
      // returns 6. Unclosed text runs to the end of the input.
      if (text[j] == c) {
        if (j + 1 < text.size() && text[j + 1] == c) j += 2; // doubled quote inside
        else break;
      } else {
        ++j;
      }
    }
    return std::min(j + 1, text.size());
  }
  if (c == '-' && i + 1 < text.size() && text[i + 1] == '-') {
    const std::size_t nl = text.find('\n', i);
    return nl == std::string_view::npos ? text.size() : nl + 1;
  }
  if (c == '/' && i + 1 < text.size() && text[i + 1] == '*') {
    const std::size_t close = text.find("*/", i + 2);
    return close == std::string_view::npos ? text.size() : close + 2;
  }
  return i;
}
} // namespace

std::vector<std::string> TOdbcScript::SplitStatements(std::string_view text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  bool meaningful = false; // anything but blanks and comments since start
  auto flush = [&](std::size_t end) {
    if (meaningful) out.push_back(TrimBlanks(text.substr(start, end - start)));
    // Moves on even when the piece is dropped, so its comments don't leak into the next statement.
    start = end + 1;
    meaningful = false;
  };
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (const std::size_t after = SkipQuotedOrComment(text, i); after != i) {
      // Comments leave the flag alone, yet stay in the text of the statement they precede or
      // follow.
      if (c == '\'' || c == '"') meaningful = true;
      i = after;
    } else if (c == ';') {
      flush(i);
      ++i;
    } else {
      if (!IsBlank(c)) meaningful = true;
      ++i;
    }
  }
  flush(text.size());
  return out;
}

std::string TOdbcScript::EndLineComment(std::string_view statement) {
  std::string out(statement);
  for (std::size_t i = 0; i < statement.size();) {
    const std::size_t after = SkipQuotedOrComment(statement, i);
    if (after == i) {
      ++i;
      continue;
    }
    // Trimming in SplitStatements removes the newline that ended a trailing comment; "SELECT 1 --
    // x" gets it back here.
    if (after == statement.size() && statement[i] == '-' && statement.back() != '\n') out += '\n';
    i = after;
  }
  return out;
}

void TOdbcScript::Execute(TOdbcConnection& connection, std::string_view text, TOdbcQuery* result) {
  RunAll(connection, SplitStatements(text), result);
}

void TOdbcScript::ExecuteOne(TOdbcConnection& connection, const std::string& statement, TOdbcQuery* result) {
  RunAll(connection, {statement}, result);
}

void TOdbcScript::RunAll(TOdbcConnection& connection, const std::vector<std::string>& statements, TOdbcQuery* result) {
  TOdbcQuery scratch(&connection);
  if (result) {
    // Happens even when there are no statements, so rows of an earlier run don't linger in result.
    result->Close();
    scratch.OnWait = result->OnWait;
  }
  for (std::size_t k = 0; k < statements.size(); ++k) {
    TOdbcQuery& q = (k + 1 == statements.size() && result) ? *result : scratch;
    if (Run(q, statements[k]) && &q == &scratch) scratch.Close();
  }
}

bool TOdbcScript::Run(TOdbcQuery& query, const std::string& statement) {
  try {
    query.Execute(EndLineComment(statement));
  } catch (const EOdbcError& e) {
    // The handler sees the statement as split, without the added line break. Exceptions other than
    // EOdbcError bypass it.
    if (OnError && OnError(statement, e.what())) return false;
    throw;
  }
  // Outside the try, so an error raised by this handler reaches the caller without going through
  // OnError.
  if (OnStatement) OnStatement(statement, query.RowsAffected());
  return true;
}
