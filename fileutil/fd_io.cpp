#include "fileutil/fd_io.h"

#include <cerrno>
#include <unistd.h>

#include "fileutil/io_error.h"

void WriteAll(int fd, const char* data, std::size_t n, const std::string& routine,
              const std::string& path) {
  while (n > 0) {
    const ssize_t m = ::write(fd, data, n);
    if (m < 0) {
      if (errno == EINTR) continue;
      throw IoError(routine, path, errno);
    }
    if (m == 0) throw IoError(routine, path, 0, "short write");
    data += m;
    n -= static_cast<std::size_t>(m);
  }
}
