/*
 * Makes a binary pipe with the C run-time and reads and writes it through its descriptors.
 */
#include "tests/common/pipe_ends.h"

#include <fcntl.h>
#include <io.h>

#include <stdexcept>

PipeEnds MakePipe() {
  int fds[2];
  // Not inherited: the child start duplicates the one end a child is given.
  if (::_pipe(fds, 1 << 16, _O_BINARY | _O_NOINHERIT) != 0) throw std::runtime_error("pipe failed");
  return {fds[0], fds[1]};
}

void ClosePipeEnd(int& end) {
  if (end >= 0) ::_close(end);
  end = -1;
}

bool WriteToPipe(int end, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    // May take only part of the text; the loop continues from done.
    const int n = ::_write(end, text.data() + done, static_cast<unsigned>(text.size() - done));
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

std::string ReadFromPipe(int end, unsigned size) {
  std::string bytes(size, '\0');
  const int n = ::_read(end, bytes.data(), size);
  // Cut to the bytes read; 0 at the end and -1 on failure both give "".
  bytes.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  return bytes;
}
