#pragma once
// An environment variable changed for a scope: tests share one process, so every change is
// undone, and a variable that was not set is left unset again rather than empty.
#include <cstdlib>
#include <optional>
#include <string>

class ScopedEnv {
 public:
  // Sets name to value, or unsets it when value is null.
  ScopedEnv(std::string name, const char* value) : name_(std::move(name)) {
    if (const char* old = std::getenv(name_.c_str())) saved_ = old;
    Set(value);
  }
  ScopedEnv(std::string name, const std::string& value) : ScopedEnv(std::move(name), value.c_str()) {}
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;
  ~ScopedEnv() { Set(saved_ ? saved_->c_str() : nullptr); }

  // Changes the variable again; the value from before the object still comes back at its end.
  void Set(const char* value) {
    if (value != nullptr)
      ::setenv(name_.c_str(), value, 1);
    else
      ::unsetenv(name_.c_str());
  }
  void Set(const std::string& value) { Set(value.c_str()); }

 private:
  std::string name_;
  std::optional<std::string> saved_;
};
