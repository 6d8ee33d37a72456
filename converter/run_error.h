#pragma once
// An error that ends the conversion run: a missing table or field, a value that must be a
// whole number and is not, a failing source connection. Its text is the one line the run
// writes to standard error; it never holds the source password.
#include <stdexcept>
#include <string>

class RunError : public std::runtime_error {
 public:
  explicit RunError(const std::string& what) : std::runtime_error(what) {}
};
