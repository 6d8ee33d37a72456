#pragma once
// A file held by the test as another process's reader or writer would hold it: open, with what
// others may do with it meanwhile, and locked shared (a reader) or exclusive (a writer). An
// invalid File when it cannot be had.
#include <string>

#include "platform/file.h"

inline platform::File HeldFile(const std::string& path, platform::LockKind kind) {
  using platform::File;
  File file = kind == platform::LockKind::Shared
                  ? File::Open(path, File::Mode::Read, File::Share::Read)
                  : File::Open(path, File::Mode::ReadWrite, File::Share::Read);
  if (file.Valid() && file.TryLock(kind) != platform::LockResult::Locked) file.Reset();
  return file;
}
