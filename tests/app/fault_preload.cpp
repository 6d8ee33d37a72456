// Preloaded into a program under test (LD_PRELOAD) to fail chosen system calls, as strace's
// fault injection does, for the steps of a save that come after the base is replaced:
//   KX_FAIL_FOLDER_FSYNC=N  the N-th fsync of a folder fails with EIO;
//   KX_FAIL_UNLINK=END      every unlink of a path ending with END fails with EIO.
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

template <class Call>
Call Next(const char* name) {
  return reinterpret_cast<Call>(::dlsym(RTLD_NEXT, name));
}

bool EndsWith(const char* text, const char* end) {
  const std::size_t n = std::strlen(text), m = std::strlen(end);
  return n >= m && std::strcmp(text + n - m, end) == 0;
}

int folderFsyncs = 0;

}  // namespace

extern "C" int fsync(int fd) {
  static const auto real = Next<int (*)(int)>("fsync");
  struct stat st {};
  if (const char* nth = std::getenv("KX_FAIL_FOLDER_FSYNC");
      nth && ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && ++folderFsyncs == std::atoi(nth)) {
    errno = EIO;
    return -1;
  }
  return real(fd);
}

extern "C" int unlink(const char* path) {
  static const auto real = Next<int (*)(const char*)>("unlink");
  if (const char* end = std::getenv("KX_FAIL_UNLINK"); end && EndsWith(path, end)) {
    errno = EIO;
    return -1;
  }
  return real(path);
}
