#pragma once
// The errors of the ODBC layer and the texts they carry that name the
// server: what the lowest files of the layer raise, below the connection.
#include <string>

#include "UException.h"

// An error reported by the driver or the server; the text is the driver's
// diagnostic message without the bracketed component prefixes.
class EOdbcError : public Exception {
public:
  EOdbcError(const std::string& message, const std::string& sqlState) : Exception(message), SqlState(sqlState) {}
  std::string SqlState;
};

// The rows of a cancelled query, asked for after the cancel.
class EOdbcCancelled : public EOdbcError {
public:
  EOdbcCancelled() : EOdbcError("The statement was cancelled", "HY008") {}
  explicit EOdbcCancelled(const std::string& message) : EOdbcError(message, "HY008") {}
};

namespace UOdbc {
// The error of a call given up because the server did not answer its
// cancel: until it returns, the connection serves nothing else.
std::string NoAnswerText(const std::string& server);
// The error of a statement that needs the connection while one given up
// without a cancel (its result closed while a fetch was under way) has not
// left the driver yet: the server may only be slow.
std::string StillEndingText(const std::string& server);
} // namespace UOdbc
