#include <iostream>
#include <optional>
#include <vector>

#include "fileutil/fd_io.h"
#include "fileutil/file_utils.h"
#include "platform/console.h"
#include "platform/file.h"
#include "platform/file_system.h"
#include "platform/keys.h"

using platform::File;

namespace {
constexpr const char* Routine = "SCopyFile";
constexpr std::size_t CopyBufferSize = 49152;
constexpr int EscKey = 27;
constexpr int OneDayMs = 86400000;

// Devices and pipes have nothing to cut (as an O_TRUNC open would leave them alone).
bool EmptyIfRegular(File& file) {
  const platform::FileKind kind = file.Kind();
  if (kind == platform::FileKind::Unknown) return false;
  return kind != platform::FileKind::Regular || file.Truncate() == 0;
}

std::size_t ReadBlock(File& file, char* buffer, const std::string& path) {
  const std::int64_t n = file.Read(buffer, CopyBufferSize);
  if (n < 0) throw IoError(Routine, path, platform::LastError());
  return static_cast<std::size_t>(n);
}

void CloseOrThrow(File& file, const std::string& path) {
  if (const int err = file.Close(); err != 0) throw IoError(Routine, path, err);
}

// The running percentage: on a terminal each figure overwrites the last one in place.
class ProgressDisplay {
 public:
  ProgressDisplay(std::int64_t total, const std::string& suffix)
      : total_(total), suffix_(suffix), inPlace_(platform::IsTerminal(platform::StandardStream::Output)) {
    if (inPlace_) {
      platform::SaveOutputCursor();
      std::cout << std::flush;
    }
  }

  void Show(std::int64_t written) {
    // Nothing to copy is all of it copied.
    const std::int64_t percent = total_ > 0 ? written * 100 / total_ : 100;
    if (inPlace_) platform::RestoreOutputCursor();
    std::cout << percent << suffix_ << std::flush;
  }

 private:
  std::int64_t total_;
  const std::string& suffix_;
  bool inPlace_;
};
}  // namespace

std::uint8_t SCopyFile(const std::string& source, const std::string& destination,
                       bool showProgress, const std::string& suffix) {
  if (IsEmptyParam(source, Routine) || IsEmptyParam(destination, Routine) ||
      NotExists(source, Routine)) {
    return 1;
  }
  if (StatOf(source) == 'D') {
    ReportStatus(Routine, 12, source);
    return 1;
  }
  if (Exists(destination) && StatOf(destination) == 'D') {
    ReportStatus(Routine, 13, destination);
    return 1;
  }
  switch (PathStatOf(destination)) {
    case 3:
      ReportStatus(Routine, 3, destination);
      return 1;
    case 5:
      ReportStatus(Routine, 5, destination);
      return 1;
    default:
      break;
  }
  if (source == destination) {
    ReportStatus(Routine, 7, source);
    return 1;
  }

  // Others may read the source while it is copied, but not write it. The owner may write
  // both again (the other mode bits stay): a file that stays read-only shows up when it is
  // opened. A link is left as it is: whatever it leads to is not the copy's to change.
  platform::MakeOwnerWritable(source);
  File in = File::Open(source, File::Mode::Read, File::Share::Read);
  if (in.OpenStatus() == File::Status::HeldByOther)
    throw IoError(Routine, source, in.OpenError(), "the file is locked by another writer");
  if (!in.Valid()) throw IoError(Routine, source, in.OpenError());
  if (in.TryLock(platform::LockKind::Shared) != platform::LockResult::Locked) {
    throw IoError(Routine, source, platform::LastError(), "the file is locked by another writer");
  }

  // Opened without truncating and emptied only once it is ours: a file that someone else
  // holds (the source itself under another spelling included) is left intact.
  platform::MakeOwnerWritable(destination);
  File out = File::Open(destination, File::Mode::WriteAlways, File::Share::Read);
  if (!out.Valid() || out.TryLock(platform::LockKind::Exclusive) != platform::LockResult::Locked ||
      !EmptyIfRegular(out)) {
    ReportStatus(Routine, 6, destination);
    return 1;
  }

  if (SFPSUMessages) {
    std::cout << "SFPSU: SCopyFile: \"" << source << "\" to \"" << destination << "\"..."
              << std::flush;
  }
  const std::optional<std::uint64_t> size = in.Size();
  if (!size) throw IoError(Routine, source, platform::LastError());
  const auto total = static_cast<std::int64_t>(*size);
  std::int64_t written = 0;
  const int start = DayMSec();

  // Keys are looked at only while the figure is shown, and only from a terminal; raw mode
  // lets a single key press be seen without Enter.
  const bool pollKeys = showProgress && platform::IsTerminal(platform::StandardStream::Input);
  std::optional<platform::RawModeGuard> raw;
  if (pollKeys) raw.emplace();
  std::optional<ProgressDisplay> progress;
  if (showProgress) progress.emplace(total, suffix);

  std::vector<char> buffer(CopyBufferSize);
  std::size_t n = 0;
  do {
    n = ReadBlock(in, buffer.data(), source);
    WriteAll(out, buffer.data(), n, Routine, destination);
    if (progress) {
      written += static_cast<std::int64_t>(n);
      progress->Show(written);
      if (pollKeys && platform::KeyWaiting() && ReadKeyCode() == EscKey) return 9;
    }
  } while (n > 0);

  CloseOrThrow(in, source);
  CloseOrThrow(out, destination);
  raw.reset();

  const int end = DayMSec();
  int elapsed = end - start;
  if (end < start) elapsed += OneDayMs;  // the clock passed midnight during the copy
  if (SFPSUMessages) {
    std::cout << '\n' << "Copying time: " << elapsed / 1000 << " sec." << '\n' << std::flush;
  }
  ReportStatus(Routine, 0, destination);
  return 0;
}
