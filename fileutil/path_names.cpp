/*
 * Splits paths purely as text at the last separator, and words the reason for a failed open.
 */
#include "fileutil/path_names.h"

#include "platform/file_system.h"
#include "platform/path_text.h"

std::string FileNamePart(const std::string& path) {
  const auto slash = platform::LastFolderSeparator(path);
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string FolderPart(const std::string& path) {
  const auto slash = platform::LastFolderSeparator(path);
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string ParentFolder(const std::string& path) {
  const auto slash = platform::LastFolderSeparator(path);
  if (slash == std::string::npos) return ".";
  // Without its separator a root would name something else: "C:" is the drive's working folder.
  const std::string withSeparator = path.substr(0, slash + 1);
  // "/a" gives "/" because slash is 0. On Windows "C:\a" gives "C:\", since "C:" alone is not
  // absolute. "a/b" meets neither test and gives "a".
  if (slash == 0 || (platform::IsAbsolutePath(withSeparator) &&
                     !platform::IsAbsolutePath(path.substr(0, slash))))
    return withSeparator;
  return path.substr(0, slash);
}

std::string OpenFailureReason(const std::string& path, int err) {
  // Asked first, since the system's text for the code alone would not say that a link was the
  // cause.
  if (platform::RefusedAsLink(path, err)) return "a symbolic link, not followed";
  return platform::ErrorText(err);
}
