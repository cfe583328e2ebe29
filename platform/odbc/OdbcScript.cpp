#include "OdbcScript.h"

namespace {
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

std::string TrimBlanks(std::string_view s) {
  std::size_t b = 0, e = s.size();
  while (b < e && IsBlank(s[b])) ++b;
  while (e > b && IsBlank(s[e - 1])) --e;
  return std::string(s.substr(b, e - b));
}
} // namespace

std::vector<std::string> TOdbcScript::SplitStatements(std::string_view text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  bool meaningful = false; // anything but blanks and comments since start
  auto flush = [&](std::size_t end) {
    if (meaningful) out.push_back(TrimBlanks(text.substr(start, end - start)));
    start = end + 1;
    meaningful = false;
  };
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '\'' || c == '"') {
      meaningful = true;
      std::size_t j = i + 1;
      while (j < text.size()) {
        if (text[j] == c) {
          if (j + 1 < text.size() && text[j + 1] == c) j += 2; // doubled quote inside
          else break;
        } else {
          ++j;
        }
      }
      i = j + 1;
    } else if (c == '-' && i + 1 < text.size() && text[i + 1] == '-') {
      const std::size_t nl = text.find('\n', i);
      i = nl == std::string_view::npos ? text.size() : nl + 1;
    } else if (c == '/' && i + 1 < text.size() && text[i + 1] == '*') {
      const std::size_t close = text.find("*/", i + 2);
      i = close == std::string_view::npos ? text.size() : close + 2;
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

void TOdbcScript::Execute(TOdbcConnection& connection, std::string_view text, TOdbcQuery* result) {
  RunAll(connection, SplitStatements(text), result);
}

void TOdbcScript::ExecuteOne(TOdbcConnection& connection, const std::string& statement, TOdbcQuery* result) {
  RunAll(connection, {statement}, result);
}

void TOdbcScript::RunAll(TOdbcConnection& connection, const std::vector<std::string>& statements, TOdbcQuery* result) {
  TOdbcQuery scratch(&connection);
  if (result) {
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
    query.Execute(statement);
  } catch (const EOdbcError& e) {
    if (OnError && OnError(statement, e.what())) return false;
    throw;
  }
  if (OnStatement) OnStatement(statement, query.RowsAffected());
  return true;
}
