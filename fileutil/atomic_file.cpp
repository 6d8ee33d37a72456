/*
 * Replaces a file by filling a side file next to it and renaming that over the target.
 * WriteFileAtomically runs the whole sequence: clear the leftover, create, fill, flush, close,
 * then CommitSideFile. Callers that have a finished side file enter at one of the two commit
 * functions, and both end in FlushedInPlace once the rename has succeeded.
 */
#include "fileutil/atomic_file.h"

#include "fileutil/fresh_copy.h"
#include "fileutil/io_error.h"
#include "fileutil/path_names.h"
#include "platform/file_system.h"

using platform::File;

namespace {

ReplaceOutcome Failed(ReplaceState state, platform::SystemErrorCode err, const std::string& path) {
  ReplaceOutcome outcome;
  outcome.State = state;
  outcome.Error = err;
  outcome.Path = path;
  return outcome;
}

// Past the point of no return: the new file is the target now, whatever follows; its folder's
// entry is flushed so that the replace survives a power cut.
ReplaceOutcome FlushedInPlace(const std::string& target) {
  const std::string folder = ParentFolder(target);
  // The path reported is the folder's, since the flush of the folder failed and not the target.
  if (const platform::SystemErrorCode syncErr = platform::FlushFolder(folder); syncErr != 0)
    return Failed(ReplaceState::ReplacedNotFlushed, syncErr, folder);
  return {ReplaceState::Replaced, 0, {}};
}

}  // namespace

// Same folder as the target, so the rename stays within one directory.
std::string SideFileName(const std::string& target) { return target + "_NEW"; }

std::string ReplaceOutcome::Reason() const {
  if (State == ReplaceState::Replaced) return {};
  return Path + ": " + platform::ErrorText(Error);
}

// heldTries must be at least 1, because err starts at 0 and that counts as success after the loop.
// With 3 there are at most three renames and two pauses.
ReplaceOutcome CommitSideFile(const std::string& side, const std::string& target, int heldTries,
                              const std::function<void()>& pause) {
  platform::SystemErrorCode err = 0;
  for (int attempt = 1; attempt <= heldTries; ++attempt) {
    err = platform::RenameOver(side, target);
    // Only a target held by another process is worth waiting for; success or any other error ends
    // the loop.
    if (err == 0 || platform::KindOfError(err) != platform::ErrorKind::HeldByOther) break;
    if (attempt < heldTries && pause) pause();
  }
  if (err != 0) {
    RemoveUnlessFolder(side);
    return Failed(ReplaceState::NotReplaced, err, target);
  }
  return FlushedInPlace(target);
}

ReplaceOutcome CommitSideFileAsNew(const std::string& side, const std::string& target) {
  if (const platform::SystemErrorCode err = platform::RenameNoReplace(side, target); err != 0)
    return Failed(ReplaceState::NotReplaced, err, target);
  return FlushedInPlace(target);
}

ReplaceOutcome WriteFileAtomically(const std::string& target,
                                   const std::function<void(File&, const std::string&)>& fill,
                                   unsigned permissions) {
  const std::string side = SideFileName(target);
  RemoveUnlessFolder(side);
  // CreateNew fails if something has taken the name again since the removal above.
  File file = File::Open(side, File::Mode::CreateNew, File::Share::Read, permissions);
  if (!file.Valid()) return Failed(ReplaceState::NotReplaced, file.OpenError(), side);
  const auto removeSide = [&] {
    file.Reset();  // Windows removes no file that is open without delete sharing
    platform::RemoveFile(side);
  };
  try {
    fill(file, side);
  } catch (const IoError& error) {
    removeSide();
    // The error carries its own path, which fill may have set to a file other than side.
    return Failed(ReplaceState::NotReplaced, error.Code(), error.Path());
  } catch (...) {
    removeSide();
    throw;
  }
  // Contents must reach the disk before the rename, or a power cut could leave the target's name
  // on incomplete data.
  platform::SystemErrorCode err = file.FlushToDisk();
  if (err == 0) err = file.Close();
  if (err != 0) {
    removeSide();
    return Failed(ReplaceState::NotReplaced, err, side);
  }
  // One try and no pause: a held target fails at once.
  return CommitSideFile(side, target, 1, nullptr);
}
