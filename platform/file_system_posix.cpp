/*
 * Answers questions about names in the file system and changes them, one or a few POSIX calls at a
 * time. Nothing is kept between calls: each function looks its path up anew, so an answer holds
 * for that moment only and another process may change the name before the next call. Relative
 * paths start at the working folder, which ChangeWorkingFolder moves for the whole process. For a
 * replacement that must survive a crash, the order is to flush the new file, then RenameOver, then
 * FlushFolder on the folder.
 */
#include "platform/file_system.h"
#include "platform/file_kind_posix.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace platform {

PathStatus StatusOf(const std::string& path, Links links) {
  struct stat st {};
  // The choice shows with a link whose target is gone: followed it is Missing, not followed it is
  // a Link.
  const int r = links == Links::Follow ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st);
  PathStatus status;
  if (r != 0) {
    status.Error = errno;
    status.Kind = IsNotFound(status.Error) ? FileKind::Missing : FileKind::Unknown;
    return status;
  }
  status.Kind = KindOfMode(st.st_mode);
  status.Size = static_cast<std::uint64_t>(st.st_size);
  status.Permissions = static_cast<unsigned>(st.st_mode & 07777);
  return status;
}

FileStamp StampOf(const std::string& path) {
  FileStamp stamp;
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) {
    // Kind keeps its default Missing whatever the error was, so Error tells a missing name from
    // one that could not be looked at. Two stamps that failed with the same error compare as the
    // same.
    stamp.Error = errno;
    return stamp;
  }
  stamp.Device = static_cast<std::uint64_t>(st.st_dev);
  stamp.File = static_cast<std::uint64_t>(st.st_ino);
  stamp.Kind = KindOfMode(st.st_mode);
  stamp.Permissions = static_cast<unsigned>(st.st_mode & 07777);
  stamp.Size = static_cast<std::int64_t>(st.st_size);
  stamp.WrittenSeconds = static_cast<std::int64_t>(st.st_mtim.tv_sec);
  stamp.WrittenNanoseconds = static_cast<std::int64_t>(st.st_mtim.tv_nsec);
  return stamp;
}

ErrorCode MakeFolder(const std::string& path, FolderAccess access) {
  // The umask still takes bits away: under 022, 0777 becomes 0755, while 0700 stays as it is.
  return ::mkdir(path.c_str(), access == FolderAccess::OwnerOnly ? 0700 : 0777) == 0 ? 0 : errno;
}

ErrorCode RemoveFolder(const std::string& path) { return ::rmdir(path.c_str()) == 0 ? 0 : errno; }

ErrorCode RemoveFile(const std::string& path) { return ::unlink(path.c_str()) == 0 ? 0 : errno; }

ErrorCode RenameOver(const std::string& from, const std::string& to) {
  return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

ErrorCode RenameNoReplace(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  // Only these two errors lead to the fallback; any other, such as EEXIST for a taken name, is the
  // answer itself.
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // A file system without the flag: a second name made only where none stands, then the first
  // removed.
  if (::link(from.c_str(), to.c_str()) != 0) return errno;
  // Until this succeeds both names lead to the file; after an error here both may still stand.
  return ::unlink(from.c_str()) == 0 ? 0 : errno;
}

void FlushEverything() { ::sync(); }

ErrorCode FlushFolder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  // The error is taken before close, which could overwrite errno.
  const ErrorCode err = ::fsync(fd) == 0 ? 0 : errno;
  ::close(fd);
  return err;
}

std::optional<std::string> WorkingFolder() {
  std::error_code error;
  const std::filesystem::path cwd = std::filesystem::current_path(error);
  if (error) return std::nullopt;
  return cwd.string();
}

ErrorCode ChangeWorkingFolder(const std::string& path) {
  return ::chdir(path.c_str()) == 0 ? 0 : errno;
}

std::optional<std::string> LinkTarget(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return std::nullopt;
  // st_size is the target's length, but it may change or read 0: grow until it fits.
  std::string target(st.st_size > 0 ? static_cast<std::size_t>(st.st_size) + 1 : 256, '\0');
  for (;;) {
    const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
    if (n < 0) return std::nullopt;
    // readlink cuts a long target silently and adds no terminator, so only a count below the
    // buffer size proves that it is whole. A 10-byte target gets 11 bytes and fits at once; if it
    // has grown to 20, the count is 11 and the next try has 22.
    if (static_cast<std::size_t>(n) < target.size()) {
      target.resize(static_cast<std::size_t>(n));
      return target;
    }
    target.resize(target.size() * 2);
  }
}

void MakeOwnerWritable(const std::string& path) {
  struct stat st {};
  // For example, 0444 becomes 0644; the other bits are kept.
  if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & S_IWUSR) == 0)
    ::fchmodat(AT_FDCWD, path.c_str(), (st.st_mode & 07777) | S_IWUSR, AT_SYMLINK_NOFOLLOW);
}

bool RefusedAsLink(const std::string& path, ErrorCode err) {
  struct stat st {};
  // ELOOP also comes from too many links in the folder part, so the name itself is looked at as
  // well.
  return err == ELOOP && ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

ErrorCode CheckFolderWritable(const std::string& folder) {
  // Creating an entry takes both write and search permission on the folder. AT_EACCESS asks for
  // the effective user, where the default would be the real one.
  return ::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0 ? 0 : errno;
}

ErrorCode CheckFileWritable(const std::string& path) {
  return ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0 ? 0 : errno;
}

std::string FolderRuleAgainstReplacing(const std::string& path) {
  const auto slash = path.rfind('/');
  // "a.txt" gives ".", "/a.txt" gives "/" and "/d/a.txt" gives "/d".
  const std::string parent = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  struct stat file {}, folder {};
  // The file is not followed, because a rename or removal acts on a link itself; the folder is,
  // because its entries are those of the folder the link leads to.
  if (::lstat(path.c_str(), &file) != 0 || ::stat(parent.c_str(), &folder) != 0) return "";
  if ((folder.st_mode & S_ISVTX) == 0) return "";
  const uid_t me = ::geteuid();
  if (me == 0 || file.st_uid == me || folder.st_uid == me) return "";
  return "it belongs to another user (uid " + std::to_string(file.st_uid) +
         ") and the folder's sticky bit lets only its owner replace or remove it";
}

}  // namespace platform
