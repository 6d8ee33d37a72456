#pragma once
// Paths and folders: what a path names, folders made and removed, files removed and replaced,
// the working folder. Paths are UTF-8 text; the folder separators are those of path_text.h.
#include <cstdint>
#include <optional>
#include <string>

#include "platform/file.h"
#include "platform/system_error.h"

namespace platform {

enum class Links { Follow, NotFollowed };

struct PathStatus {
  FileKind Kind = FileKind::Missing;
  std::uint64_t Size = 0;
  // The POSIX mode bits (07777); none on Windows.
  std::optional<unsigned> Permissions;
  // Why it could not be looked at (Kind Unknown), or why it is Missing.
  ErrorCode Error = 0;

  bool Exists() const { return Kind != FileKind::Missing && Kind != FileKind::Unknown; }
};

// What path names. A name whose folder part is missing is Missing too.
PathStatus StatusOf(const std::string& path, Links links);

// What a name is at a moment, its link (if it is one) not followed: which file (Device and File:
// the device and the inode; on Windows the volume's serial number and the file index), its size
// and the time of its last write to the nanosecond (to the 100 ns on Windows). Two stamps of one
// name that differ mean the name was written, replaced or removed between them.
struct FileStamp {
  ErrorCode Error = 0;  // 0 when the name was found; else why not (IsNotFound: not there)
  std::uint64_t Device = 0;
  std::uint64_t File = 0;
  FileKind Kind = FileKind::Missing;
  std::optional<unsigned> Permissions;  // the POSIX mode bits (07777); none on Windows
  std::int64_t Size = 0;
  std::int64_t WrittenSeconds = 0;
  std::int64_t WrittenNanoseconds = 0;

  bool Exists() const { return Error == 0; }
  // The same file with the same contents as far as the stamps tell; its permissions aside.
  bool SameAs(const FileStamp& other) const {
    return Error == other.Error && Device == other.Device && File == other.File &&
           Kind == other.Kind && Size == other.Size && WrittenSeconds == other.WrittenSeconds &&
           WrittenNanoseconds == other.WrittenNanoseconds;
  }
};
FileStamp StampOf(const std::string& path);

// 0 or the error. A folder made only for a moment (a probe) may be private to the owner.
enum class FolderAccess { Everyone, OwnerOnly };
ErrorCode MakeFolder(const std::string& path, FolderAccess access = FolderAccess::Everyone);
ErrorCode RemoveFolder(const std::string& path);
// Removes a file, or a link itself (never what it leads to).
ErrorCode RemoveFile(const std::string& path);

// Puts the file from in place of the file to in one step: to is the old or the new file at
// every moment (rename on POSIX, whose folder FlushFolder then takes to disk; MoveFileExW with
// MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH on Windows). A target that another process
// holds open is refused on Windows with an error of kind HeldByOther.
ErrorCode RenameOver(const std::string& from, const std::string& to);
// Moves the file from to the name to, refused (an error of kind IsAlreadyExists) when anything
// stands at to, in one step: nothing there is ever replaced, also when it appears meanwhile
// (renameat2 with RENAME_NOREPLACE on Linux, a hard link and the old name's removal where the
// file system lacks it; MoveFileExW without MOVEFILE_REPLACE_EXISTING, written through, on
// Windows). On a file system that ignores letter case a name that differs only in case stands
// at to.
ErrorCode RenameNoReplace(const std::string& from, const std::string& to);
// Flushes a folder's entries to disk (POSIX; Windows writes them through with the replace).
ErrorCode FlushFolder(const std::string& folder);
// Starts writing every changed file of the system to disk and waits for it where the system
// can (POSIX sync); Windows has no such call for a user's program: nothing happens there.
void FlushEverything();

// The working folder, without a final separator; nothing when it is gone.
std::optional<std::string> WorkingFolder();
ErrorCode ChangeWorkingFolder(const std::string& path);

// The target of a symbolic link as stored in it; nothing when path is not one.
std::optional<std::string> LinkTarget(const std::string& path);

// The owner may write the regular file path again (POSIX: its owner's write bit; Windows: the
// read-only attribute cleared). A link is left as it is. The outcome is not reported.
void MakeOwnerWritable(const std::string& path);

// True when an open of path that does not follow links failed with err because path is a link.
bool RefusedAsLink(const std::string& path, ErrorCode err);

// Whether this process may create files in folder (with the effective user's rights);
// 0 or the error.
ErrorCode CheckFolderWritable(const std::string& folder);
// Whether this process may write the file path; 0 or the error.
ErrorCode CheckFileWritable(const std::string& path);

// Why a rule of path's folder keeps this process from replacing or removing path although it
// may write the folder, in words; empty when none does (or path is not there). On POSIX a
// folder with the sticky bit lets only the owner of a file, or of the folder, replace or remove
// it (and root). Windows has no such rule of the folder: always empty.
std::string FolderRuleAgainstReplacing(const std::string& path);

}  // namespace platform
