/*
 * Deletes an empty file only after a fresh stamp of the path matches the given one, and makes it
 * again by exclusive creation, which fails if the name is taken.
 */
#include "fileutil/file_stamp.h"

#include "platform/file.h"

bool RemoveEmptyFile(const std::string& path, const FileStamp& stamp) {
  if (!stamp.Exists() || stamp.Size != 0 || !StampOf(path).SameAs(stamp)) return false;
  return platform::RemoveFile(path) == 0;
}

bool RestoreEmptyFile(const std::string& path, const FileStamp& stamp) {
  // 0666 is only the creation request when the stamp holds no permissions.
  const unsigned permissions = stamp.Permissions.value_or(0666);
  platform::File file =
      platform::File::Open(path, platform::File::Mode::CreateNew, platform::File::Share::All, permissions);
  if (!file.Valid()) return false;
  // The mode as it was, whatever the umask.
  if (stamp.Permissions) file.SetPermissions(*stamp.Permissions);
  return file.Close() == 0;
}
