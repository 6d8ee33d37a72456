/*
 * Makes a close-on-exec pipe and reads and writes it through plain descriptors.
 */
#include "tests/common/pipe_ends.h"

#include <fcntl.h>
#include <unistd.h>

#include <stdexcept>

PipeEnds MakePipe() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  return {fds[0], fds[1]};
}

void ClosePipeEnd(int& end) {
  if (end >= 0) ::close(end);
  end = -1;
}

bool WriteToPipe(int end, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    // May write less than asked, so the loop continues after the part taken.
    const ssize_t n = ::write(end, text.data() + done, text.size() - done);
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

std::string ReadFromPipe(int end, unsigned size) {
  std::string bytes(size, '\0');
  const ssize_t n = ::read(end, bytes.data(), size);
  // Cut to what arrived; the end of the pipe and a failed read both give "".
  bytes.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  return bytes;
}
