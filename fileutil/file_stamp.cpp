#include "fileutil/file_stamp.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

bool FileStamp::SameAs(const FileStamp& other) const {
  return Error == other.Error && Device == other.Device && Inode == other.Inode &&
         Type == other.Type && Size == other.Size && WrittenSeconds == other.WrittenSeconds &&
         WrittenNanoseconds == other.WrittenNanoseconds;
}

FileStamp StampOf(const std::string& path) {
  FileStamp stamp;
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) {
    stamp.Error = errno;
    return stamp;
  }
  stamp.Device = static_cast<std::uint64_t>(info.st_dev);
  stamp.Inode = static_cast<std::uint64_t>(info.st_ino);
  stamp.Type = static_cast<std::uint32_t>(info.st_mode & S_IFMT);
  stamp.Permissions = static_cast<std::uint32_t>(info.st_mode & 07777);
  stamp.Size = static_cast<std::int64_t>(info.st_size);
  stamp.WrittenSeconds = static_cast<std::int64_t>(info.st_mtim.tv_sec);
  stamp.WrittenNanoseconds = static_cast<std::int64_t>(info.st_mtim.tv_nsec);
  return stamp;
}

bool RemoveEmptyFile(const std::string& path, const FileStamp& stamp) {
  if (!stamp.Exists() || stamp.Size != 0 || !StampOf(path).SameAs(stamp)) return false;
  return ::unlink(path.c_str()) == 0;
}

bool RestoreEmptyFile(const std::string& path, const FileStamp& stamp) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                        static_cast<mode_t>(stamp.Permissions));
  if (fd < 0) return false;
  // The mode as it was, whatever the umask.
  ::fchmod(fd, static_cast<mode_t>(stamp.Permissions));
  return ::close(fd) == 0;
}
