#pragma once
// Error kinds. Failures leave the process (command results, the send audit,
// scan logs) under a kind name; one function gives that name for any
// exception so every caller names the same failure the same way.
#include <exception>
#include <stdexcept>
#include <string>

namespace errors {

// An error that carries its own kind name (the library's error family and
// the worker's own kinds).
class NamedError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
  virtual std::string kind() const = 0;
};

// A wait that ran out, or a command whose expiry passed.
class TimeoutError : public NamedError {
 public:
  using NamedError::NamedError;
  std::string kind() const override { return "TimeoutError"; }
};

// Name of the kind of `e`: a NamedError's own kind, "ValueError" for invalid
// arguments and JSON that does not parse, "TypeError" for JSON of the wrong
// type, "RuntimeError" for other runtime and logic errors, "Exception" else.
std::string kind_name(const std::exception& e);
// Same for the exception in flight; "Exception" for a non-std one.
std::string kind_name(std::exception_ptr e);

}  // namespace errors
