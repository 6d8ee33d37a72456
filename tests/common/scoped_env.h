#pragma once
// An environment variable changed for a scope: tests share one process, so every change is
// undone, and a variable that was not set is left unset again rather than empty. Through the
// seam, which the engine reads the environment through too.
#include <optional>
#include <string>

#include "platform/environment.h"

class ScopedEnv {
 public:
  // Sets name to value, or unsets it when value is null.
  ScopedEnv(std::string name, const char* value)
      : name_(std::move(name)), saved_(platform::GetEnv(name_)) {
    Set(value);
  }
  ScopedEnv(std::string name, const std::string& value) : ScopedEnv(std::move(name), value.c_str()) {}
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;
  ~ScopedEnv() { Set(saved_ ? saved_->c_str() : nullptr); }

  // Changes the variable again; the value from before the object still comes back at its end.
  void Set(const char* value) {
    if (value != nullptr)
      platform::SetEnv(name_, value);
    else
      platform::UnsetEnv(name_);
  }
  void Set(const std::string& value) { Set(value.c_str()); }

 private:
  std::string name_;
  std::optional<std::string> saved_;
};
