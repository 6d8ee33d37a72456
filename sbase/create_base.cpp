// CreateBase: the empty base, written directly (no marker, no backup).
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "fileutil/io_error.h"
#include "sbase/base_writer.h"

bool CreateBase(TBaseRec& Base) {
  const std::string& B = Base.BaseFN;
  FunctionLog(Base, 1, "CreateBase", B);
  if (B.empty()) {
    ErrorLog(Base, "CreateBase", 1, "");
    return false;
  }
  // Opened without truncating and emptied only under an exclusive lock, so that a file that
  // another process is reading or copying is never cut under it. Non-blocking: a pipe of that
  // name fails at once instead of waiting for a reader.
  UniqueFd fd(::open(B.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0666));
  if (!fd.Valid() || !TryLockFile(fd.Get(), LockKind::Exclusive)) {
    ErrorLog(Base, "CreateBase", 2, B);
    return false;
  }
  if (::ftruncate(fd.Get(), 0) != 0) throw IoError("CreateBase", B, errno);
  Base.Categories = 0;
  BaseWriter out(fd.Get(), "CreateBase", B);
  out.Key("CATEGORIES=", 0);
  out.Flush();
  if (const int err = fd.Close(); err != 0) throw IoError("CreateBase", B, err);

  ReadBase(Base);
  FunctionLog(Base, 2, "CreateBase", B);
  return true;
}
