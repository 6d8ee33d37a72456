#pragma once
// A file descriptor owned by one object, and the open-file-description locks that rebuild
// the Windows sharing rules on POSIX (they work between processes and over network mounts).
// Which lock the engine holds on which file, and when, is stated in sbase/save_sequence.cpp.
#include <string>
#include <utility>

class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
      Reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  ~UniqueFd() { Reset(); }

  int Get() const { return fd_; }
  bool Valid() const { return fd_ >= 0; }
  int Release() { return std::exchange(fd_, -1); }
  // Closes without reporting; use Close() where a failing close must be seen.
  void Reset();
  // Closes and returns 0, or the errno of a failing close.
  int Close();

 private:
  int fd_ = -1;
};

enum class LockKind { Shared, Exclusive };

// Non-blocking OFD lock on the whole file; false when another holder conflicts (or on error).
bool TryLockFile(int fd, LockKind kind);
// True when path still names the very file that fd refers to (same device and inode).
bool SameFileAsPath(int fd, const std::string& path);
