#pragma once
// The one exception type for input/output failures inside the utilities and the engine:
// a read, write or close that fails, a short write, a file that cannot be locked.
#include <stdexcept>
#include <string>

class IoError : public std::runtime_error {
 public:
  // err is the system's error code (platform/system_error.h); 0 means "no system error" (a
  // short write, for example).
  IoError(const std::string& routine, const std::string& path, int err, const std::string& what = "");

  const std::string& Routine() const { return routine_; }
  const std::string& Path() const { return path_; }
  int Code() const { return code_; }

 private:
  std::string routine_;
  std::string path_;
  int code_;
};
