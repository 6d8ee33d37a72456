/*
 * Points descriptor 2 at an anonymous memory file and keeps a copy of the old one. Saved is valid
 * only while redirected; Memory lives until the destructor, so the text can be read after Restore.
 */
#include "platform/stderr_capture.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace platform {

struct StderrRedirect::State {
  int Memory = -1;
  int Saved = -1;  // descriptor 2 as it was, while redirected
};

StderrRedirect::StderrRedirect() : state_(std::make_unique<State>()) {
  // Text buffered earlier still goes to the old standard error.
  std::fflush(stderr);
  state_->Memory = ::memfd_create("kxconvert-captured-stderr", MFD_CLOEXEC);
  if (state_->Memory < 0) return;
  state_->Saved = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
  if (state_->Saved < 0 || ::dup2(state_->Memory, STDERR_FILENO) < 0) {
    if (state_->Saved >= 0) ::close(state_->Saved);
    ::close(state_->Memory);
    // Both at -1 make Active false and leave the destructor nothing to close.
    state_->Saved = state_->Memory = -1;
  }
}

StderrRedirect::~StderrRedirect() {
  Restore();
  if (state_->Memory >= 0) ::close(state_->Memory);
}

bool StderrRedirect::Active() const { return state_->Memory >= 0; }

void StderrRedirect::Restore() {
  if (state_->Saved < 0) return;
  // Flushed before the switch, so buffered text lands in the memory file.
  std::fflush(stderr);
  ::dup2(state_->Saved, STDERR_FILENO);
  ::close(state_->Saved);
  state_->Saved = -1;
}

std::int64_t StderrRedirect::ReadKept(void* buffer, std::size_t size, std::uint64_t offset) {
  if (state_->Memory < 0) return 0;
  // pread leaves alone the file position, which descriptor 2 shares for its writes.
  return ::pread(state_->Memory, buffer, size, static_cast<off_t>(offset));
}

}  // namespace platform
