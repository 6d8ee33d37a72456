#include "fileutil/fd_io.h"

#include <cerrno>
#include <unistd.h>

#include "fileutil/io_error.h"

std::size_t WriteAsMuchAsPossible(int fd, const char* data, std::size_t n, int& err) {
  err = 0;
  std::size_t done = 0;
  while (done < n) {
    const ssize_t m = ::write(fd, data + done, n - done);
    if (m < 0) {
      if (errno == EINTR) continue;
      err = errno;
      break;
    }
    if (m == 0) break;
    done += static_cast<std::size_t>(m);
  }
  return done;
}

void WriteAll(int fd, const char* data, std::size_t n, const std::string& routine,
              const std::string& path) {
  int err = 0;
  if (WriteAsMuchAsPossible(fd, data, n, err) == n) return;
  if (err != 0) throw IoError(routine, path, err);
  throw IoError(routine, path, 0, "short write");
}
