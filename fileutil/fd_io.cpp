#include "fileutil/fd_io.h"

#include "fileutil/io_error.h"
#include "platform/system_error.h"

namespace {

template <class WriteSome>
void WriteAllWith(WriteSome&& write, const char* data, std::size_t n, const std::string& routine,
                  const std::string& path) {
  while (n > 0) {
    const std::int64_t m = write(data, n);
    if (m < 0) throw IoError(routine, path, platform::LastError());
    if (m == 0) throw IoError(routine, path, 0, "short write");
    data += m;
    n -= static_cast<std::size_t>(m);
  }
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
