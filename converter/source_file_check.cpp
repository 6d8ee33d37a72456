#include "converter/source_file_check.h"

#include <string_view>

#include "converter/path_kind.h"
#include "converter/run_error.h"
#include "platform/file.h"
#include "platform/file_system.h"

namespace {

// An Access database begins with the version bytes 00 01 00 00 and the engine's name: "Standard
// Jet DB" (Access 97 to 2003) or "Standard ACE DB" (2007 and later).
constexpr std::string_view JetStart("\0\1\0\0Standard Jet DB", 19);
constexpr std::string_view AceStart("\0\1\0\0Standard ACE DB", 19);

[[noreturn]] void CannotRead(const std::string& path, platform::ErrorCode err) {
  switch (platform::KindOfError(err)) {
    case platform::ErrorKind::Denied:
      throw RunError(path + ": permission denied");
    case platform::ErrorKind::HeldByOther:
      // Windows: another program has it open and lets nobody read it meanwhile.
      throw RunError(path + " cannot be read: another program holds it open and lets no other "
                            "read it (" + platform::ErrorText(err) + "); close that program");
    default:
      throw RunError(path + " cannot be read: " + platform::ErrorText(err));
  }
}

[[noreturn]] void NotAFile(const std::string& path, platform::FileKind kind) {
  throw RunError(path + " is " + PathKindName(kind) +
                 ", not a file; the source must be the Access file itself");
}

}  // namespace

void CheckSourceKind(const std::string& path) {
  const platform::PathStatus status = platform::StatusOf(path, platform::Links::Follow);
  if (!status.Exists()) CannotRead(path, status.Error);
  if (status.Kind != platform::FileKind::Regular) NotAFile(path, status.Kind);
}

void CheckSourceFile(const std::string& path) {
  platform::File file =
      platform::File::Open(path, platform::File::Mode::Read, platform::File::Share::All);
  if (!file.Valid()) CannotRead(path, file.OpenError());
  // The same test on the opened file, in case it has become something else meanwhile.
  const platform::FileKind kind = file.Kind();
  if (kind == platform::FileKind::Unknown) CannotRead(path, platform::LastError());
  if (kind != platform::FileKind::Regular) NotAFile(path, kind);
  char start[JetStart.size()];
  std::size_t got = 0;
  while (got < sizeof start) {
    const std::int64_t n = file.Read(start + got, sizeof start - got);
    if (n < 0) CannotRead(path, platform::LastError());
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  const std::string_view head(start, got);
  if (head != JetStart && head != AceStart) throw RunError(path + " is not an Access database");
}
