#pragma once
// The one atomic writer: a file replaced whole, never cut. The new contents go into a side file
// beside the target (SideFileName, made new), which is flushed to disk and renamed over the
// target; then the folder's entry is flushed too, so that after a power cut a file reported
// written is whole. The rename is the point of no return: a failure before it leaves the target
// as it was and no side file; a failure after it (the folder's flush) leaves the new file in
// place and says exactly that, so that the caller can tell the person what is true.
//
// Used by the engine's save (the backup and the base, copied into their side files by
// fresh_copy.h) and by kxconvert's base.dsn.
#include <functional>
#include <string>

#include "platform/file.h"
#include "platform/system_error.h"

// The side file of target: target + "_NEW". Whatever stands there is a leftover of a writer
// that was killed, or something planted: it is removed (a link itself), never written through.
std::string SideFileName(const std::string& target);

// Where a replace stands when it ends.
enum class ReplaceState {
  NotReplaced,         // failed before the rename: the target as it was, no side file left
  Replaced,            // the new file in place and on disk
  ReplacedNotFlushed,  // the new file in place, but its folder's entry may not be on disk
};

struct ReplaceOutcome {
  ReplaceState State = ReplaceState::NotReplaced;
  // The failing call's error and the path it failed on; 0 and empty when Replaced.
  platform::SystemErrorCode Error = 0;
  std::string Path;

  bool InPlace() const { return State != ReplaceState::NotReplaced; }
  // "Path: the system's message"; empty when Replaced.
  std::string Reason() const;
};

// Puts side (already written whole and flushed) in place of target, then flushes the folder. A
// rename that fails because another process holds target open (Windows) is tried heldTries
// times in all, pause() between tries. A failed rename removes side.
ReplaceOutcome CommitSideFile(const std::string& side, const std::string& target, int heldTries,
                              const std::function<void()>& pause);

// Puts side in place under the name target only when nothing stands there (for a writer whose
// names must never replace one another), then flushes the folder. NotReplaced with an error of
// kind IsAlreadyExists when the name is taken; side is then left as it was, for the caller to
// try another name.
ReplaceOutcome CommitSideFileAsNew(const std::string& side, const std::string& target);

// Writes target whole: fill writes the bytes into the open side file, whose name it is given
// for its messages. An IoError from fill, and a failing flush or close, end the write
// NotReplaced with that error; any other exception propagates. Either way the side file is
// removed. permissions are the POSIX mode bits of the new file under the umask.
ReplaceOutcome WriteFileAtomically(const std::string& target,
                                   const std::function<void(platform::File&, const std::string&)>& fill,
                                   unsigned permissions = 0666);
