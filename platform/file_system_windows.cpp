#include "platform/file_system.h"

#include <windows.h>
#include <winioctl.h>

#include <cstring>
#include <vector>

#include "platform/wide_text.h"

namespace platform {

namespace {

std::uint64_t SizeOf(DWORD high, DWORD low) { return (static_cast<std::uint64_t>(high) << 32) | low; }

FileKind KindOfAttributes(DWORD attributes) {
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return FileKind::Link;
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return FileKind::Folder;
  return FileKind::Regular;
}

PathStatus Failed(DWORD err) {
  PathStatus status;
  status.Error = static_cast<ErrorCode>(err);
  status.Kind = IsNotFound(status.Error) ? FileKind::Missing : FileKind::Unknown;
  return status;
}

// What the end of the links at path is: the file opened, as every open but a link's own does.
PathStatus FollowedStatus(const std::wstring& path) {
  const HANDLE handle = ::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return Failed(::GetLastError());
  PathStatus status;
  if (::GetFileType(handle) == FILE_TYPE_CHAR) {
    status.Kind = FileKind::CharacterDevice;  // NUL, CON and their kind
  } else {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(handle, &info)) {
      const DWORD err = ::GetLastError();
      ::CloseHandle(handle);
      return Failed(err);
    }
    status.Kind = KindOfAttributes(info.dwFileAttributes);
    status.Size = SizeOf(info.nFileSizeHigh, info.nFileSizeLow);
  }
  ::CloseHandle(handle);
  return status;
}

// Whether another process holds path open so that it may not be deleted or replaced: asking for
// delete access is refused then, and takes nothing otherwise.
bool HeldOpenByOther(const std::wstring& path) {
  const HANDLE probe = ::CreateFileW(path.c_str(), DELETE,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                     OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                                     nullptr);
  if (probe != INVALID_HANDLE_VALUE) {
    ::CloseHandle(probe);
    return false;
  }
  return ::GetLastError() == ERROR_SHARING_VIOLATION;
}

// The part of a reparse point's data that names its target (symbolic links and junctions).
struct ReparseData {
  DWORD ReparseTag;
  WORD ReparseDataLength;
  WORD Reserved;
  WORD SubstituteNameOffset;
  WORD SubstituteNameLength;
  WORD PrintNameOffset;
  WORD PrintNameLength;
};
constexpr ULONG RelativeSymlink = 1;  // SYMLINK_FLAG_RELATIVE

}  // namespace

PathStatus StatusOf(const std::string& path, Links links) {
  const std::wstring wide = WidePath(path);
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!::GetFileAttributesExW(wide.c_str(), GetFileExInfoStandard, &data)) {
    const DWORD err = ::GetLastError();
    // A device name (NUL) or a file that another process holds in a way that refuses even this.
    if (err == ERROR_SHARING_VIOLATION || err == ERROR_INVALID_PARAMETER || err == ERROR_INVALID_FUNCTION)
      return FollowedStatus(wide);
    return Failed(err);
  }
  if ((data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) && links == Links::Follow)
    return FollowedStatus(wide);
  PathStatus status;
  status.Kind = KindOfAttributes(data.dwFileAttributes);
  status.Size = SizeOf(data.nFileSizeHigh, data.nFileSizeLow);
  return status;
}

FileStamp StampOf(const std::string& path) {
  FileStamp stamp;
  // Attributes only: no other process's sharing refuses it, and it takes nothing from them.
  const HANDLE handle = ::CreateFileW(WidePath(path).c_str(), FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    stamp.Error = LastError();
    return stamp;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(handle, &info)) {
    stamp.Error = LastError();
    ::CloseHandle(handle);
    return stamp;
  }
  ::CloseHandle(handle);
  stamp.Device = info.dwVolumeSerialNumber;
  stamp.File = SizeOf(info.nFileIndexHigh, info.nFileIndexLow);
  stamp.Kind = KindOfAttributes(info.dwFileAttributes);
  stamp.Size = static_cast<std::int64_t>(SizeOf(info.nFileSizeHigh, info.nFileSizeLow));
  // 100 ns steps since 1601.
  const std::uint64_t ticks = SizeOf(info.ftLastWriteTime.dwHighDateTime, info.ftLastWriteTime.dwLowDateTime);
  stamp.WrittenSeconds = static_cast<std::int64_t>(ticks / 10000000);
  stamp.WrittenNanoseconds = static_cast<std::int64_t>(ticks % 10000000) * 100;
  return stamp;
}

ErrorCode MakeFolder(const std::string& path, FolderAccess) {
  return ::CreateDirectoryW(WidePath(path).c_str(), nullptr) ? 0 : LastError();
}

ErrorCode RemoveFolder(const std::string& path) {
  return ::RemoveDirectoryW(WidePath(path).c_str()) ? 0 : LastError();
}

ErrorCode RemoveFile(const std::string& path) {
  const std::wstring wide = WidePath(path);
  // A link to a folder (or a junction) is itself a folder entry.
  const DWORD attributes = ::GetFileAttributesW(wide.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
      (attributes & FILE_ATTRIBUTE_DIRECTORY))
    return ::RemoveDirectoryW(wide.c_str()) ? 0 : LastError();
  return ::DeleteFileW(wide.c_str()) ? 0 : LastError();
}

ErrorCode RenameOver(const std::string& from, const std::string& to) {
  const std::wstring target = WidePath(to);
  if (::MoveFileExW(WidePath(from).c_str(), target.c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return 0;
  const DWORD err = ::GetLastError();
  // A folder at the target is refused as "access denied" too: named for what it is, as on POSIX.
  const DWORD attributes = ::GetFileAttributesW(target.c_str());
  if (err == ERROR_ACCESS_DENIED && attributes != INVALID_FILE_ATTRIBUTES &&
      (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
    return IsFolderError();
  // A target that another process holds open is refused as "access denied", like a target that
  // may not be written: told apart here, so that the caller may wait for the holder.
  if (err == ERROR_ACCESS_DENIED && HeldOpenByOther(target)) return ERROR_SHARING_VIOLATION;
  return static_cast<ErrorCode>(err);
}

ErrorCode RenameNoReplace(const std::string& from, const std::string& to) {
  return ::MoveFileExW(WidePath(from).c_str(), WidePath(to).c_str(), MOVEFILE_WRITE_THROUGH)
             ? 0
             : ::GetLastError();
}

ErrorCode FlushFolder(const std::string&) { return 0; }

void FlushEverything() {}

std::optional<std::string> WorkingFolder() {
  const DWORD n = ::GetCurrentDirectoryW(0, nullptr);
  if (n == 0) return std::nullopt;
  std::wstring folder(n, L'\0');
  const DWORD got = ::GetCurrentDirectoryW(n, folder.data());
  if (got == 0 || got >= n) return std::nullopt;
  folder.resize(got);
  return Utf8FromWide(folder);
}

ErrorCode ChangeWorkingFolder(const std::string& path) {
  return ::SetCurrentDirectoryW(WidePath(path).c_str()) ? 0 : LastError();
}

std::optional<std::string> LinkTarget(const std::string& path) {
  const std::wstring wide = WidePath(path);
  const DWORD attributes = ::GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT))
    return std::nullopt;
  const HANDLE handle = ::CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                                      nullptr);
  if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
  std::vector<unsigned char> buffer(MAXIMUM_REPARSE_DATA_BUFFER_SIZE);
  DWORD got = 0;
  const bool read = ::DeviceIoControl(handle, FSCTL_GET_REPARSE_POINT, nullptr, 0, buffer.data(),
                                      static_cast<DWORD>(buffer.size()), &got, nullptr);
  ::CloseHandle(handle);
  if (!read || got < sizeof(ReparseData)) return std::nullopt;
  const auto* data = reinterpret_cast<const ReparseData*>(buffer.data());
  // The names follow the header: after a flags word for a symbolic link, at once for a junction.
  std::size_t names = sizeof(ReparseData);
  bool relative = false;
  if (data->ReparseTag == IO_REPARSE_TAG_SYMLINK) {
    ULONG flags = 0;
    if (got < names + sizeof flags) return std::nullopt;
    std::memcpy(&flags, buffer.data() + names, sizeof flags);
    relative = (flags & RelativeSymlink) != 0;
    names += sizeof flags;
  } else if (data->ReparseTag != IO_REPARSE_TAG_MOUNT_POINT) {
    return std::nullopt;  // not a link: a reparse point of another kind
  }
  const auto name = [&](WORD offset, WORD length) -> std::wstring {
    if (names + offset + length > got) return {};
    return std::wstring(reinterpret_cast<const wchar_t*>(buffer.data() + names + offset),
                        length / sizeof(wchar_t));
  };
  std::wstring target = name(data->PrintNameOffset, data->PrintNameLength);
  if (target.empty()) {
    target = name(data->SubstituteNameOffset, data->SubstituteNameLength);
    if (!relative && target.starts_with(L"\\??\\")) target.erase(0, 4);
  }
  return Utf8FromWide(target);
}

void MakeOwnerWritable(const std::string& path) {
  const std::wstring wide = WidePath(path);
  const DWORD attributes = ::GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return;
  if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) return;
  if (attributes & FILE_ATTRIBUTE_READONLY)
    ::SetFileAttributesW(wide.c_str(), attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
}

bool RefusedAsLink(const std::string&, ErrorCode err) { return err == LinkRefusedError(); }

ErrorCode CheckFolderWritable(const std::string& folder) {
  // Windows decides by the folder's access list: a file made and dropped at once asks it.
  std::wstring probe = WidePath(folder);
  if (!probe.empty() && probe.back() != L'\\') probe += L'\\';
  probe += L"~kxconvert-probe-" + std::to_wstring(::GetCurrentProcessId()) + L".tmp";
  const HANDLE handle = ::CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return LastError();
  ::CloseHandle(handle);
  return 0;
}

ErrorCode CheckFileWritable(const std::string& path) {
  const DWORD attributes = ::GetFileAttributesW(WidePath(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return LastError();
  return (attributes & FILE_ATTRIBUTE_READONLY) ? ERROR_ACCESS_DENIED : 0;
}

std::string FolderRuleAgainstReplacing(const std::string&) { return ""; }

}  // namespace platform
