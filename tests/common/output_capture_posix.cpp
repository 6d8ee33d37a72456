/*
 * Points a standard descriptor elsewhere with dup2 and puts it back from a duplicate when the
 * Redirect ends. The duplicate is taken before the move, as dup2 closes what the target referred
 * to. TestPipe is separate and marks both its ends close-on-exec.
 */
#include "tests/common/output_capture.h"

#include <fcntl.h>
#include <unistd.h>

#include <iostream>
#include <stdexcept>

struct Redirect::Saved {
  int Target = -1;
  int Fd = -1;
};

namespace {

void Flush() {
  std::cout.flush();
  std::fflush(stdout);
  std::fflush(stderr);
}

}  // namespace

Redirect::Redirect(int target, int fd) : saved_(std::make_unique<Saved>(Saved{target, ::dup(target)})) {
  Flush();
  if (saved_->Fd < 0 || ::dup2(fd, target) < 0) throw std::runtime_error("cannot redirect");
}

Redirect::Redirect(int target, const std::string& path)
    : saved_(std::make_unique<Saved>(Saved{target, ::dup(target)})) {
  Flush();
  // O_CLOEXEC covers this descriptor only: the copy dup2 makes on the target does not carry it, so
  // child programs still inherit the stream.
  const int fd = target == STDIN_FILENO ? ::open(path.c_str(), O_RDONLY | O_CLOEXEC)
                                        : ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  const bool ok = saved_->Fd >= 0 && fd >= 0 && ::dup2(fd, target) >= 0;
  // The target now refers to the open file by itself, so fd is closed whether or not the move
  // worked.
  if (fd >= 0) ::close(fd);
  if (!ok) throw std::runtime_error("cannot redirect to " + path);
}

Redirect::~Redirect() {
  Flush();
  ::dup2(saved_->Fd, saved_->Target);
  ::close(saved_->Fd);
}

std::string RedirectedText(std::string bytes) { return bytes; }

TestPipe::TestPipe() {
  if (::pipe2(fds_, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
}

TestPipe::~TestPipe() {
  CloseReadEnd();
  CloseWriteEnd();
}

void TestPipe::CloseReadEnd() {
  if (fds_[0] >= 0) ::close(fds_[0]);
  fds_[0] = -1;
}

void TestPipe::CloseWriteEnd() {
  if (fds_[1] >= 0) ::close(fds_[1]);
  fds_[1] = -1;
}

bool TestPipe::Write(const std::string& bytes) {
  for (std::size_t done = 0; done < bytes.size();) {
    // A write may take only part of the bytes; the loop goes on from done.
    const ssize_t n = ::write(fds_[1], bytes.data() + done, bytes.size() - done);
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

std::string NullDevice() { return "/dev/null"; }
