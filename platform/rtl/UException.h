#pragma once
// The one error type of the system. Messages are the English texts users see;
// callers that catch "any error" catch std::exception.
#include <cstdint>
#include <stdexcept>
#include <string>

class Exception : public std::runtime_error {
public:
  explicit Exception(const std::string& message) : std::runtime_error(message) {}
};

// Raised when a file cannot be opened, written or closed (log files, text files).
class EInOutError : public Exception {
public:
  using Exception::Exception;
};

// Raised when a text cannot be converted to the number or date it should hold.
class EConvertError : public Exception {
public:
  using Exception::Exception;
};

// A list asked for an item it does not have.
[[noreturn]] inline void RaiseListIndexError(int64_t index) {
  throw Exception("List index out of bounds (" + std::to_string(index) + ")");
}
