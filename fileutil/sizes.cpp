#include <dirent.h>
#include <memory>
#include <sys/stat.h>

#include "file_utils.h"

namespace {
struct CloseListing {
  void operator()(DIR* d) const { ::closedir(d); }
};
using Listing = std::unique_ptr<DIR, CloseListing>;
}  // namespace

std::int64_t SizeOfFD(const std::string& path) {
  if (IsEmptyParam(path, "SizeOfFD") || NotExists(path, "SizeOfFD")) return 0;
  switch (StatOf(path)) {
    case 'D':
      return DirSize(path);
    case 'F':
      return FileSizeOf(path);
    default:
      return 0;
  }
}

// Entries are examined with lstat: a symbolic link is neither descended into nor counted, so
// a link that leads back into the tree cannot make the walk endless. Hidden entries count
// like any other.
std::int64_t DirSize(const std::string& dir) {
  std::int64_t total = 0;
  const Listing listing(::opendir(dir.c_str()));
  if (!listing) return 0;
  while (const dirent* entry = ::readdir(listing.get())) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    const std::string full = dir + "/" + name;
    struct stat st {};
    if (::lstat(full.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      total += DirSize(full);
    } else if (S_ISREG(st.st_mode)) {
      total += st.st_size;
    }
  }
  return total;
}

std::int64_t FileSizeOf(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return 0;
  return st.st_size;
}
