#pragma once
// A text of several SQL statements run one after another on a connection.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "OdbcQuery.h"

class TOdbcScript {
public:
  // The statements of a text, split at every ";" outside quotes and comments,
  // each trimmed; pieces holding nothing but blanks and comments are dropped.
  static std::vector<std::string> SplitStatements(std::string_view text);
  // The statement with a line break after it when it ends inside a "--"
  // comment, else unchanged: text put after a statement (a count around it,
  // a row limit, the cursor statements psqlODBC wraps it in) must not become
  // part of that comment. Every statement of a script runs this way.
  static std::string EndLineComment(std::string_view statement);

  // After each statement that succeeded, with its affected-row count (-1 when
  // the driver cannot tell).
  std::function<void(const std::string& statement, long rowsAffected)> OnStatement;
  // When a statement fails, with the server's message. It may raise an error
  // of its own; returning true goes on with the next statement, false (or no
  // handler) stops the script by raising the statement's error.
  std::function<bool(const std::string& statement, const std::string& message)> OnError;

  // Runs the statements in order. Every statement but the last runs on a
  // query of its own, waiting for the server as result does (its OnWait);
  // the last runs on result (when given), so a final
  // statement that returns rows leaves them open there. Statements before a
  // failing one keep their effect.
  void Execute(TOdbcConnection& connection, std::string_view text, TOdbcQuery* result = nullptr);
  // Runs the text as one statement, never split, with the same handlers: for
  // statements the program builds from names, where a ";" inside a quoted
  // name must not start a statement of its own.
  void ExecuteOne(TOdbcConnection& connection, const std::string& statement, TOdbcQuery* result = nullptr);

private:
  void RunAll(TOdbcConnection& connection, const std::vector<std::string>& statements, TOdbcQuery* result);
  // False when OnError chose to go on past the failed statement.
  bool Run(TOdbcQuery& query, const std::string& statement);
};
