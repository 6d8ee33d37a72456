/*
 * Turns writes that may take only part of the data into whole ones. One loop does the writing for
 * a file, a standard stream and a copy of one, each passed in as a callable; one wrapper turns its
 * shortfall into an IoError, while WriteAsMuchAsPossible hands count and error back to the caller.
 */
#include "fileutil/fd_io.h"

#include <cstdint>

#include "fileutil/io_error.h"
#include "platform/system_error.h"

namespace {

template <class WriteSome>
std::size_t WriteAsMuchWith(WriteSome&& write, const char* data, std::size_t n, int& err) {
  err = 0;
  std::size_t done = 0;
  while (done < n) {
    const std::int64_t m = write(data + done, n - done);
    if (m < 0) {
      // Read straight after the failed write, before another system call can replace the error.
      err = platform::LastError();
      break;
    }
    // Stopping with err still 0 keeps a target that takes nothing from looping forever; callers
    // see a count below n.
    if (m == 0) break;
    // If 4 of 10 bytes were taken, the next write starts at data + 4 with 6 left.
    done += static_cast<std::size_t>(m);
  }
  return done;
}

template <class WriteSome>
void WriteAllWith(WriteSome&& write, const char* data, std::size_t n, const std::string& routine,
                  const std::string& path) {
  int err = 0;
  if (WriteAsMuchWith(write, data, n, err) == n) return;
  if (err != 0) throw IoError(routine, path, err);
  throw IoError(routine, path, 0, "short write");
}

}  // namespace

void WriteAll(platform::File& file, const char* data, std::size_t n, const std::string& routine,
              const std::string& path) {
  WriteAllWith([&](const char* d, std::size_t size) { return file.Write(d, size); }, data, n,
               routine, path);
}

void WriteAll(platform::StandardStream stream, const char* data, std::size_t n,
              const std::string& routine, const std::string& path) {
  WriteAllWith([&](const char* d, std::size_t size) { return platform::WriteStandard(stream, d, size); },
               data, n, routine, path);
}

void WriteAllToStandardCopy(platform::File& copy, const char* data, std::size_t n,
                            const std::string& routine, const std::string& path) {
  WriteAllWith([&](const char* d, std::size_t size) { return platform::WriteStandardCopy(copy, d, size); },
               data, n, routine, path);
}

std::size_t WriteAsMuchAsPossible(platform::File& file, const char* data, std::size_t n, int& err) {
  return WriteAsMuchWith([&](const char* d, std::size_t size) { return file.Write(d, size); }, data,
                         n, err);
}
