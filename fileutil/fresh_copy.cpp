/*
 * Copies a file in blocks into a newly created destination, then sets it on disk with a flush
 * before closing it. Both public overloads meet in CopyOpenFile: one opens and locks the source
 * itself, the other rewinds a file the caller holds. Trouble in making the destination comes back
 * as text, while trouble with the source or during the copy is thrown as IoError.
 */
#include "fileutil/fresh_copy.h"

#include <cstdint>
#include <vector>

#include "fileutil/fd_io.h"
#include "fileutil/io_error.h"
#include "platform/file_system.h"

using platform::File;

namespace {

constexpr std::size_t CopyBlockSize = std::size_t{1} << 20;

std::string Reason(const std::string& path, int err) { return path + ": " + platform::ErrorText(err); }

void CopyBytes(File& in, File& out, const std::string& source, const std::string& destination,
               const std::string& routine) {
  std::vector<char> buffer(CopyBlockSize);
  for (;;) {
    const std::int64_t n = in.Read(buffer.data(), buffer.size());
    // The error names the source here, while WriteAll is given the destination, so a message tells
    // which side failed.
    if (n < 0) throw IoError(routine, source, platform::LastError());
    if (n == 0) return;
    // Only the n bytes just read are written, as the last block is usually shorter than the
    // buffer.
    WriteAll(out, buffer.data(), static_cast<std::size_t>(n), routine, destination);
  }
}

// The copy from an open source; the source's close is the caller's.
std::string CopyOpenFile(File& in, const std::string& source, const std::string& destination,
                         std::optional<unsigned> permissions, const std::string& routine) {
  // Links are not followed, so a link that points to a folder counts as a link and is removed
  // below, not refused.
  if (platform::StatusOf(destination, platform::Links::NotFollowed).Kind == platform::FileKind::Folder)
    return Reason(destination, platform::IsFolderError());
  // A failed removal is not reported here: the name is then still taken, the exclusive creation
  // fails, and its error becomes the returned reason.
  RemoveUnlessFolder(destination);
  // Exclusive creation never opens what someone planted in the meantime, link or file.
  File out = File::Open(destination, File::Mode::CreateNew, File::Share::Read);
  if (!out.Valid()) return Reason(destination, out.OpenError());
  try {
    // The mode as asked, whatever the umask took away.
    if (permissions) {
      if (const int err = out.SetPermissions(*permissions); err != 0)
        throw IoError(routine, destination, err);
    }
    CopyBytes(in, out, source, destination, routine);
    // The flush comes before the close because it needs the open file, and success is returned
    // only after both.
    if (const int err = out.FlushToDisk(); err != 0) throw IoError(routine, destination, err);
    if (const int err = out.Close(); err != 0) throw IoError(routine, destination, err);
  } catch (...) {
    // The file is let go before its removal, since Windows may refuse to delete a file that is
    // still open.
    out.Reset();
    platform::RemoveFile(destination);
    throw;
  }
  return {};
}

}  // namespace

void RemoveUnlessFolder(const std::string& path) {
  const platform::PathStatus status = platform::StatusOf(path, platform::Links::NotFollowed);
  if (status.Exists() && status.Kind != platform::FileKind::Folder) platform::RemoveFile(path);
}

std::string CopyToNewFile(const std::string& source, const std::string& destination,
                          std::optional<unsigned> permissions, const std::string& routine) {
  File in = File::Open(source, File::Mode::Read, File::Share::Read);
  // Others may read the source while it is copied, but not write it.
  if (in.OpenStatus() == File::Status::HeldByOther)
    throw IoError(routine, source, in.OpenError(), "the file is locked by another writer");
  if (!in.Valid()) throw IoError(routine, source, in.OpenError());
  // The lock is taken on the same open file that is read, before the destination is touched, so a
  // refused lock leaves whatever stands there in place.
  if (in.TryLock(platform::LockKind::Shared) != platform::LockResult::Locked)
    throw IoError(routine, source, platform::LastError(), "the file is locked by another writer");
  std::string reason = CopyOpenFile(in, source, destination, permissions, routine);
  if (!reason.empty()) return reason;
  // A failing close of the source discards even a finished copy, so an exception from here leaves
  // no new file to be taken for a good one.
  if (const int err = in.Close(); err != 0) {
    platform::RemoveFile(destination);
    throw IoError(routine, source, err);
  }
  return {};
}

std::string CopyToNewFile(File& source, const std::string& sourceName,
                          const std::string& destination, std::optional<unsigned> permissions,
                          const std::string& routine) {
  // The caller may have read part of the file already; without the rewind the copy would begin at
  // the current position.
  if (const int err = source.SeekToStart(); err != 0) throw IoError(routine, sourceName, err);
  return CopyOpenFile(source, sourceName, destination, permissions, routine);
}
