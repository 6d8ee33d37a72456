#include "fileutil/stderr_capture.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>

StderrCapture::StderrCapture() {
  std::fflush(stderr);
  memory_ = UniqueFd(::memfd_create("kxconvert-captured-stderr", MFD_CLOEXEC));
  if (!memory_.Valid()) return;
  saved_ = UniqueFd(::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0));
  if (!saved_.Valid() || ::dup2(memory_.Get(), STDERR_FILENO) < 0) {
    saved_.Reset();
    memory_.Reset();
  }
}

StderrCapture::~StderrCapture() { Restore(); }

void StderrCapture::Restore() {
  if (saved_.Valid()) {
    std::fflush(stderr);
    ::dup2(saved_.Get(), STDERR_FILENO);
    saved_.Reset();
  }
}

std::string StderrCapture::Finish() {
  Restore();
  std::string joined;
  std::size_t shown = 0, more = 0;
  std::string line;
  const auto endLine = [&] {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    if (line.empty()) return;
    if (shown < MaxLines) {
      joined += (joined.empty() ? "" : "; ") + line;
      ++shown;
    } else {
      ++more;
    }
    line.clear();
  };
  if (memory_.Valid()) {
    char buffer[4096];
    for (off_t at = 0;;) {
      const ssize_t n = ::pread(memory_.Get(), buffer, sizeof buffer, at);
      if (n <= 0) break;
      for (ssize_t i = 0; i < n; ++i) {
        if (buffer[i] == '\n') endLine();
        else if (shown < MaxLines) line += buffer[i];
        else if (buffer[i] != ' ' && buffer[i] != '\r') line.assign(1, 'x');  // only counted
      }
      at += n;
    }
    endLine();
    memory_.Reset();
  }
  if (more > 0) joined += "; and " + std::to_string(more) + " more line" + (more == 1 ? "" : "s");
  return joined;
}
