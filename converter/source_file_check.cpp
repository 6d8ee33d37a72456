#include "converter/source_file_check.h"

#include <algorithm>
#include <filesystem>
#include <string_view>

#include "converter/path_kind.h"
#include "converter/run_error.h"
#include "platform/file.h"
#include "platform/file_system.h"
#include "platform/path_text.h"

namespace {

// An Access database begins with the version bytes 00 01 00 00 and the engine's name: "Standard
// Jet DB" (Access 97 to 2003) or "Standard ACE DB" (2007 and later).
constexpr std::string_view JetStart("\0\1\0\0Standard Jet DB", 19);
constexpr std::string_view AceStart("\0\1\0\0Standard ACE DB", 19);

bool IsAccessStart(std::string_view head) { return head == JetStart || head == AceStart; }

// The first bytes of an open file, as many as the start of an Access database has (fewer for a
// shorter file); false when it cannot be read (LastError tells why).
bool ReadStart(platform::File& file, std::string& head) {
  char start[JetStart.size()];
  std::size_t got = 0;
  while (got < sizeof start) {
    const std::int64_t n = file.Read(start + got, sizeof start - got);
    if (n < 0) return false;
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  head.assign(start, got);
  return true;
}

[[noreturn]] void CannotRead(const std::string& path, platform::SystemErrorCode err) {
  const char* const step = "Let this user read it (or run as a user who may), and run again.";
  switch (platform::KindOfError(err)) {
    case platform::ErrorKind::Denied:
      throw RunError(path + ": permission denied", step);
    case platform::ErrorKind::HeldByOther:
      // Windows: another program has it open and lets no other program read it meanwhile.
      throw RunError(path + " cannot be read: another program holds it open and lets no other "
                            "program read it (" + platform::ErrorText(err) + ")",
                     "Close that program (the workshop program, or Access), and run again.");
    default:
      throw RunError(path + " cannot be read: " + platform::ErrorText(err), step);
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
  std::string head;
  if (!ReadStart(file, head)) CannotRead(path, platform::LastError());
  if (!IsAccessStart(head))
    throw RunError(path + " is not an Access database",
                   "It must be the old program's Access file: put that file there under this name.");
}

AccessFilesFound AccessFilesIn(const std::string& folder, std::size_t limit) {
  std::vector<std::string> names;
  std::error_code error;  // a folder that cannot be listed has none
  for (std::filesystem::directory_iterator entry(platform::PathFromUtf8(folder), error), end;
       !error && entry != end; entry.increment(error)) {
    std::error_code kind;
    if (!entry->is_regular_file(kind)) continue;
    platform::File file = platform::File::Open(platform::PathToUtf8(entry->path()),
                                               platform::File::Mode::Read,
                                               platform::File::Share::All);
    std::string head;
    // Looked at again once open: it may have become something else meanwhile.
    if (file.Valid() && file.Kind() == platform::FileKind::Regular && ReadStart(file, head) &&
        IsAccessStart(head))
      names.push_back(platform::PathToUtf8(entry->path().filename()));
  }
  std::sort(names.begin(), names.end());
  AccessFilesFound found;
  found.Count = names.size();
  if (names.size() > limit) names.resize(limit);
  found.Names = std::move(names);
  return found;
}
