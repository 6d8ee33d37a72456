#pragma once
// An open file owned by one object: a descriptor on POSIX, a handle on Windows. Paths are UTF-8.
//
// Two processes that must not use one file at the same time meet in two ways, and the callers
// use both, so that the engine reads the same on both platforms:
//   - Share: what others may do with the file while this one holds it open. Windows enforces it
//     when the file is opened (an open that it refuses fails as HeldByOther); POSIX ignores it.
//   - TryLock: an open-file-description lock on POSIX (fcntl F_OFD_SETLK, which also reaches
//     other computers over network file systems; two descriptors of one process conflict like
//     two processes); LockFileEx on Windows.
// Every file is opened in binary mode, never inherited by child programs, never as the
// controlling terminal, and without waiting (a FIFO's open never blocks for its other side).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "platform/fault_hooks.h"
#include "platform/system_error.h"

namespace platform {

enum class LockKind { Shared, Exclusive };
enum class LockResult { Locked, HeldByOther, Failed };

// What a path names, its links not followed where asked.
enum class FileKind {
  Missing,  // nothing stands at the name
  Unknown,  // it could not be looked at (the error says why)
  Regular,
  Folder,
  Link,  // a symbolic link; on Windows any reparse point (a junction too)
  Fifo,
  CharacterDevice,
  BlockDevice,
  Socket,
  Other,
};

class File {
 public:
  enum class Mode {
    Read,              // an existing file, for reading
    CreateNew,         // a new file, for reading and writing: refused when anything stands at
                       // the name
    ReadWrite,         // an existing file, for reading and writing; never through a link
    HoldNew,           // a marker to hold: for reading and writing, created when missing, never
                       // emptied, never through a link; on Windows refused when it exists
    HoldAlways,        // for reading and writing, created when missing, never emptied, never
                       // through a link
    WriteAlways,       // for writing, created when missing, never emptied
    Append,            // an existing file, appended to; never through a link
    AppendAlways,      // appended to, created when missing; never through a link
    ReadAppend,        // Append, and read too
    ReadAppendAlways,  // AppendAlways, and read too
  };
  enum class Share {
    All,        // others may do anything
    Read,       // others may read it, not write, rename or delete it
    ReadWrite,  // others may read and write it, not rename or delete it
  };
  enum class Status { Opened, HeldByOther, Failed };

  File() = default;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  File(File&& other) noexcept
      : native_(std::exchange(other.native_, Invalid)),
        error_(other.error_),
        status_(other.status_),
        nameRemoved_(other.nameRemoved_),
        faultPath_(std::move(other.faultPath_)) {}
  File& operator=(File&& other) noexcept {
    if (this != &other) {
      Reset();
      native_ = std::exchange(other.native_, Invalid);
      error_ = other.error_;
      status_ = other.status_;
      nameRemoved_ = other.nameRemoved_;
      faultPath_ = std::move(other.faultPath_);
    }
    return *this;
  }
  ~File() { Reset(); }

  // A file created by the open gets the POSIX mode bits permissions under the umask (Windows
  // has none). A failed open leaves an invalid File whose OpenStatus and OpenError say why.
  static File Open(const std::string& path, Mode mode, Share share, unsigned permissions = 0666);
  // A copy of a standard stream (0 input, 1 output, 2 error), or an invalid File.
  static File DuplicateStandard(int stream);

  bool Valid() const { return native_ != Invalid; }
  Status OpenStatus() const { return status_; }
  SystemErrorCode OpenError() const { return error_; }

  // Closes without reporting; Close() where a failing close must be seen.
  void Reset() noexcept;
  // Closes; 0, or the error of a failing close. The file is closed whatever it returns.
  SystemErrorCode Close();

  // Each returns the bytes moved (0 at the end of a read), or -1 with the error in LastError().
  // An interrupted call is repeated.
  std::int64_t Read(void* buffer, std::size_t size);
  std::int64_t ReadAt(void* buffer, std::size_t size, std::uint64_t offset);
  std::int64_t Write(const void* data, std::size_t size);

  // 0 or the error.
  SystemErrorCode SeekToStart();
  SystemErrorCode Truncate();            // to 0 bytes
  SystemErrorCode FlushToDisk();         // fsync / FlushFileBuffers
  SystemErrorCode SetPermissions(unsigned bits);  // POSIX mode bits; nothing on Windows
  // The kind and size of the open file; Kind Unknown with the error in LastError().
  FileKind Kind() const;
  std::optional<std::uint64_t> Size() const;
  bool IsTerminal() const;

  // Non-blocking lock of the whole file, what is appended later included. A lock already held
  // by this File is changed to kind.
  LockResult TryLock(LockKind kind);
  // Whether another open file holds the file so that an exclusive holder would be refused; asks
  // without taking anything.
  std::optional<bool> HeldByOthers(const std::string& path) const;
  // True when path still names the very file that this File has open.
  bool SameFileAsPath(const std::string& path) const;
  // How many names (hard links) the file has; 0 when it cannot be asked.
  std::uint64_t LinkCount() const;
  // The user that owns the file, by name (its number when it has none), when that is not the
  // user this process runs as; nothing for this user's own file or one that cannot be asked.
  std::optional<std::string> OwnerIfOther() const;
  // Removes the name path of the file that this File has open (held with HoldNew, HoldAlways or
  // ReadWrite), while keeping it open; 0 or the error.
  SystemErrorCode RemoveName(const std::string& path);

 private:
  static constexpr std::intptr_t Invalid = -1;
  explicit File(std::intptr_t native) : native_(native) {}

  std::intptr_t native_ = Invalid;  // a descriptor, or a HANDLE
  SystemErrorCode error_ = 0;
  Status status_ = Status::Failed;
  // RemoveName succeeded: on Windows the name goes only at the close.
  bool nameRemoved_ = false;
  // The path opened, kept only while a test has armed a fault (fault_hooks.h).
  std::string faultPath_;
  // The armed error of the call at point on this file, 0 when none (fault_hooks.h).
  SystemErrorCode InjectedFault(FaultPoint point) const;
};

}  // namespace platform
