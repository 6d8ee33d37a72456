#pragma once
// Standard output captured (stdio and the descriptor alike), and a standard descriptor pointed
// elsewhere for a scope. Both flush first so that no buffered byte lands on the wrong side.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>
#include <string>

// Captures what the code under test writes to standard output until Take (or the object's end).
class StdoutCapture {
 public:
  StdoutCapture() {
    std::fflush(stdout);
    testing::internal::CaptureStdout();
  }
  StdoutCapture(const StdoutCapture&) = delete;
  StdoutCapture& operator=(const StdoutCapture&) = delete;
  ~StdoutCapture() {
    if (!taken_) Take();
  }
  std::string Take() {
    std::fflush(stdout);
    taken_ = true;
    return testing::internal::GetCapturedStdout();
  }

 private:
  bool taken_ = false;
};

// What body writes to standard output.
template <typename Body>
std::string CapturedStdout(Body&& body) {
  StdoutCapture capture;
  body();
  return capture.Take();
}

// Points descriptor target (standard input, output or error) at fd, or at a file created or
// emptied for the purpose, for the object's life.
class Redirect {
 public:
  // fd stays the caller's to close.
  Redirect(int target, int fd) : target_(target), saved_(::dup(target)) {
    Flush();
    if (saved_ < 0 || ::dup2(fd, target_) < 0) throw std::runtime_error("cannot redirect");
  }
  Redirect(int target, const std::string& path) : target_(target), saved_(::dup(target)) {
    Flush();
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const bool ok = saved_ >= 0 && fd >= 0 && ::dup2(fd, target_) >= 0;
    if (fd >= 0) ::close(fd);
    if (!ok) throw std::runtime_error("cannot redirect to " + path);
  }
  Redirect(const Redirect&) = delete;
  Redirect& operator=(const Redirect&) = delete;
  ~Redirect() {
    Flush();
    ::dup2(saved_, target_);
    ::close(saved_);
  }

 private:
  static void Flush() {
    std::fflush(stdout);
    std::fflush(stderr);
  }
  int target_;
  int saved_;
};
