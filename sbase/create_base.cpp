// CreateBase: the empty base. Outside a batch it is written directly, under the busy marker but
// without a backup; inside a batch the handle becomes the empty base and the batch's end
// writes it.
#include "fileutil/io_error.h"
#include "sbase/base_writer.h"
#include "sbase/busy_marker.h"
#include "sbase/save_sequence.h"

namespace {

constexpr const char* OpName = "CreateBase";

// The handle as a load of the empty base leaves it.
void MakeEmpty(TBaseRec& Base) {
  Base.Categories = 0;
  Base.LinesAfterLastCategory = 0;
  Base.Loaded = true;
  Base.NeverLoaded = false;
  Base.Opening = false;
  Base.Reading = false;
}

bool WriteEmptyBase(TBaseRec& Base) {
  const std::string& B = Base.BaseFN;
  // Opened without truncating and emptied only under an exclusive lock, so that a file that
  // another process is reading or copying is never cut under it. The open never waits: a pipe
  // of that name fails at once instead of waiting for a reader.
  platform::File file = platform::File::Open(B, platform::File::Mode::WriteAlways, platform::File::Share::Read);
  if (!file.Valid() || file.TryLock(platform::LockKind::Exclusive) != platform::LockResult::Locked) {
    ErrorLog(Base, OpName, ecCreateFailed, B);
    return false;
  }
  if (const int err = file.Truncate(); err != 0) throw IoError(OpName, B, err);
  BaseWriter out(file, OpName, B);
  out.Key("CATEGORIES=", 0);
  out.Flush();
  if (const int err = file.Close(); err != 0) throw IoError(OpName, B, err);
  MakeEmpty(Base);
  return true;
}

}  // namespace

bool CreateBase(TBaseRec& Base) {
  const std::string& B = Base.BaseFN;
  if (BatchAwaitsStart(Base)) {
    ErrorLog(Base, OpName, ecNoBatch, B);
    return false;
  }
  if (InBatch(Base)) {
    FunctionLog(Base, 1, OpName, B);
    MakeEmpty(Base);
    CountBatchChange(Base);
    FunctionLog(Base, 2, OpName, B);
    return true;
  }
  if (B.empty()) {
    FunctionLog(Base, 1, OpName, B);
    ErrorLog(Base, OpName, ecNoBaseName, "");
    return false;
  }
  // A base that another process is saving is not emptied under it.
  BusyMarkerGuard marker(Base, OpName);
  if (!marker.Take()) return false;
  FunctionLog(Base, 1, OpName, B);
  const bool created = WriteEmptyBase(Base);
  if (created) FunctionLog(Base, 2, OpName, B);
  marker.Release();
  return created;
}
