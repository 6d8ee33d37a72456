// Files on Windows: every name through CreateFileW in UTF-16, handles never inherited, binary.
// Who may use a file meanwhile is the sharing given at the open; a file that another holder's
// sharing refuses fails to open as HeldByOther, which the callers treat as a lock held by
// another.
#include "platform/file.h"

#include <windows.h>
#include <aclapi.h>

#include "platform/wide_text.h"

namespace platform {

namespace {

HANDLE Handle(std::intptr_t native) { return reinterpret_cast<HANDLE>(native); }

struct OpenWay {
  DWORD Access;
  DWORD Disposition;
  bool RefuseLinks;  // the name itself is opened, and refused when it is a reparse point
};

OpenWay WayOf(File::Mode mode) {
  constexpr DWORD ReadWriteDelete = GENERIC_READ | GENERIC_WRITE | DELETE;
  switch (mode) {
    case File::Mode::Read:
      return {GENERIC_READ, OPEN_EXISTING, false};
    case File::Mode::CreateNew:
      return {GENERIC_READ | GENERIC_WRITE, CREATE_NEW, false};
    case File::Mode::ReadWrite:
      return {ReadWriteDelete, OPEN_EXISTING, true};
    case File::Mode::HoldNew:
      // A marker that exists belongs to someone: only a file made here is ours.
      return {ReadWriteDelete, CREATE_NEW, false};
    case File::Mode::HoldAlways:
      return {ReadWriteDelete, OPEN_ALWAYS, true};
    case File::Mode::WriteAlways:
      return {GENERIC_WRITE, OPEN_ALWAYS, false};
    case File::Mode::Append:
      return {FILE_APPEND_DATA | SYNCHRONIZE, OPEN_EXISTING, true};
    case File::Mode::AppendAlways:
      return {FILE_APPEND_DATA | SYNCHRONIZE, OPEN_ALWAYS, true};
    case File::Mode::ReadAppend:
      return {FILE_APPEND_DATA | FILE_READ_DATA | FILE_READ_ATTRIBUTES | SYNCHRONIZE, OPEN_EXISTING, true};
    case File::Mode::ReadAppendAlways:
      return {FILE_APPEND_DATA | FILE_READ_DATA | FILE_READ_ATTRIBUTES | SYNCHRONIZE, OPEN_ALWAYS, true};
  }
  return {GENERIC_READ, OPEN_EXISTING, false};
}

DWORD SharingOf(File::Share share) {
  switch (share) {
    case File::Share::All:
      return FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    case File::Share::Read:
      return FILE_SHARE_READ;
    case File::Share::ReadWrite:
      return FILE_SHARE_READ | FILE_SHARE_WRITE;
  }
  return FILE_SHARE_READ;
}

bool IsHeldError(DWORD err) { return err == ERROR_SHARING_VIOLATION || err == ERROR_LOCK_VIOLATION; }

bool IsConsole(HANDLE handle) {
  DWORD mode = 0;
  return ::GetConsoleMode(handle, &mode) != 0;
}

// The identity of an open file: its volume and its index there.
bool IdentityOf(HANDLE handle, BY_HANDLE_FILE_INFORMATION& info) {
  return ::GetFileInformationByHandle(handle, &info) != 0;
}

}  // namespace

File File::Open(const std::string& path, Mode mode, Share share, unsigned) {
  if (const SystemErrorCode injected = FaultFor(FaultPoint::Open, path); injected != 0) {
    File failed;
    failed.error_ = injected;
    ::SetLastError(static_cast<DWORD>(injected));
    return failed;
  }
  const OpenWay way = WayOf(mode);
  // A folder opens too (as a FIFO or a folder does on POSIX), so that the caller can name it.
  DWORD flags = FILE_ATTRIBUTE_NORMAL | FILE_FLAG_BACKUP_SEMANTICS;
  if (way.RefuseLinks) flags |= FILE_FLAG_OPEN_REPARSE_POINT;
  const HANDLE handle = ::CreateFileW(WidePath(path).c_str(), way.Access, SharingOf(share), nullptr,
                                      way.Disposition, flags, nullptr);
  File file;
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD err = ::GetLastError();
    file.error_ = static_cast<SystemErrorCode>(err);
    if (IsHeldError(err) || (mode == Mode::HoldNew && err == ERROR_FILE_EXISTS))
      file.status_ = Status::HeldByOther;
    ::SetLastError(err);
    return file;
  }
  file.native_ = reinterpret_cast<std::intptr_t>(handle);
  file.status_ = Status::Opened;
  if (FaultsArmed()) file.faultPath_ = path;
  const bool writes = mode != Mode::Read;
  if (way.RefuseLinks || writes) {
    BY_HANDLE_FILE_INFORMATION info{};
    SystemErrorCode refused = 0;
    if (IdentityOf(handle, info)) {
      if (way.RefuseLinks && (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
        refused = LinkRefusedError();
      // A folder opens for writing too (FILE_APPEND_DATA is a folder's right to make
      // subfolders), where POSIX refuses it: refused here as there.
      else if (writes && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        refused = IsFolderError();
    }
    if (refused != 0) {
      file.Reset();
      file.status_ = Status::Failed;
      file.error_ = refused;
      ::SetLastError(static_cast<DWORD>(refused));
    }
  }
  return file;
}

File File::DuplicateStandard(int stream) {
  const DWORD which = stream == 0 ? STD_INPUT_HANDLE : stream == 1 ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE;
  const HANDLE original = ::GetStdHandle(which);
  HANDLE copy = nullptr;
  if (original == nullptr || original == INVALID_HANDLE_VALUE ||
      !::DuplicateHandle(::GetCurrentProcess(), original, ::GetCurrentProcess(), &copy, 0, FALSE,
                         DUPLICATE_SAME_ACCESS))
    return File();
  File file(reinterpret_cast<std::intptr_t>(copy));
  file.status_ = Status::Opened;
  return file;
}

void File::Reset() noexcept {
  if (Valid()) ::CloseHandle(Handle(std::exchange(native_, Invalid)));
}

SystemErrorCode File::Close() {
  if (!Valid()) return 0;
  const SystemErrorCode injected = InjectedFault(FaultPoint::Close);
  const SystemErrorCode err = ::CloseHandle(Handle(std::exchange(native_, Invalid))) ? 0 : LastError();
  return injected != 0 ? injected : err;
}

std::int64_t File::Read(void* buffer, std::size_t size) {
  DWORD got = 0;
  const DWORD ask = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
  if (::ReadFile(Handle(native_), buffer, ask, &got, nullptr)) return got;
  // The writer of a pipe has gone: the end of its data.
  if (::GetLastError() == ERROR_BROKEN_PIPE) return 0;
  return -1;
}

std::int64_t File::ReadAt(void* buffer, std::size_t size, std::uint64_t offset) {
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  DWORD got = 0;
  const DWORD ask = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
  if (::ReadFile(Handle(native_), buffer, ask, &got, &at)) return got;
  if (::GetLastError() == ERROR_HANDLE_EOF) return 0;
  return -1;
}

std::int64_t File::Write(const void* data, std::size_t size) {
  if (const SystemErrorCode injected = InjectedFault(FaultPoint::Write); injected != 0) {
    ::SetLastError(static_cast<DWORD>(injected));
    return -1;
  }
  const HANDLE handle = Handle(native_);
  const DWORD ask = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
  if (IsConsole(handle)) {
    // The program's text is UTF-8; a console shows it whole only through its UTF-16 call.
    const std::wstring wide = WideFromUtf8(std::string_view(static_cast<const char*>(data), ask));
    DWORD written = 0;
    if (!wide.empty() &&
        !::WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr))
      return -1;
    return ask;
  }
  DWORD written = 0;
  if (!::WriteFile(handle, data, ask, &written, nullptr)) return -1;
  return written;
}

SystemErrorCode File::SeekToStart() {
  LARGE_INTEGER zero{};
  return ::SetFilePointerEx(Handle(native_), zero, nullptr, FILE_BEGIN) ? 0 : LastError();
}

SystemErrorCode File::Truncate() {
  LARGE_INTEGER zero{};
  if (!::SetFilePointerEx(Handle(native_), zero, nullptr, FILE_BEGIN)) return LastError();
  return ::SetEndOfFile(Handle(native_)) ? 0 : LastError();
}

SystemErrorCode File::FlushToDisk() {
  if (const SystemErrorCode injected = InjectedFault(FaultPoint::FlushFile); injected != 0) return injected;
  return ::FlushFileBuffers(Handle(native_)) ? 0 : LastError();
}

SystemErrorCode File::SetPermissions(unsigned) { return 0; }

FileKind File::Kind() const {
  const HANDLE handle = Handle(native_);
  switch (::GetFileType(handle)) {
    case FILE_TYPE_CHAR:
      return FileKind::CharacterDevice;
    case FILE_TYPE_PIPE:
      return FileKind::Fifo;
    case FILE_TYPE_DISK:
      break;
    default:
      if (::GetLastError() != NO_ERROR) return FileKind::Unknown;
      return FileKind::Other;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (!IdentityOf(handle, info)) return FileKind::Unknown;
  if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) return FileKind::Link;
  if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return FileKind::Folder;
  return FileKind::Regular;
}

std::optional<std::uint64_t> File::Size() const {
  LARGE_INTEGER size{};
  if (::GetFileType(Handle(native_)) != FILE_TYPE_DISK) return 0;
  if (!::GetFileSizeEx(Handle(native_), &size)) return std::nullopt;
  return static_cast<std::uint64_t>(size.QuadPart);
}

bool File::IsTerminal() const { return IsConsole(Handle(native_)); }

LockResult File::TryLock(LockKind) {
  if (const SystemErrorCode injected = InjectedFault(FaultPoint::Lock); injected != 0) {
    ::SetLastError(static_cast<DWORD>(injected));
    return LockResult::Failed;
  }
  // The sharing given at the open holds the file already: nobody else could open it in a way
  // that this lock would refuse. LockFileEx would add nothing but a refusal of others' reads of
  // the locked bytes (a held marker's computer name among them).
  return LockResult::Locked;
}

std::optional<bool> File::HeldByOthers(const std::string& path) const {
  // Asking for delete access takes nothing from anyone, and is refused exactly while another
  // holder does not let others delete the file: a marker's owner.
  const HANDLE probe = ::CreateFileW(WidePath(path).c_str(), DELETE,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                     OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                                     nullptr);
  if (probe != INVALID_HANDLE_VALUE) {
    ::CloseHandle(probe);
    return false;
  }
  const DWORD err = ::GetLastError();
  if (IsHeldError(err)) return true;
  if (err == ERROR_FILE_NOT_FOUND || err == ERROR_ACCESS_DENIED) return false;  // gone, or going
  return std::nullopt;
}

bool File::SameFileAsPath(const std::string& path) const {
  // A name removed through this handle (RemoveName) goes only when the handle closes, and Wine
  // still opens it meanwhile: it no longer counts as this file's name.
  if (nameRemoved_) return false;
  BY_HANDLE_FILE_INFORMATION mine{}, named{};
  if (!IdentityOf(Handle(native_), mine)) return false;
  // A file whose name was removed while it is open cannot be opened by that name any more.
  const HANDLE byPath = ::CreateFileW(WidePath(path).c_str(), FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (byPath == INVALID_HANDLE_VALUE) return false;
  const bool got = IdentityOf(byPath, named);
  ::CloseHandle(byPath);
  return got && mine.dwVolumeSerialNumber == named.dwVolumeSerialNumber &&
         mine.nFileIndexHigh == named.nFileIndexHigh && mine.nFileIndexLow == named.nFileIndexLow;
}

std::uint64_t File::LinkCount() const {
  BY_HANDLE_FILE_INFORMATION info{};
  return IdentityOf(Handle(native_), info) ? info.nNumberOfLinks : 0;
}

std::optional<std::string> File::OwnerIfOther() const {
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (::GetSecurityInfo(Handle(native_), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner,
                        nullptr, nullptr, nullptr, &descriptor) != ERROR_SUCCESS)
    return std::nullopt;
  std::optional<std::string> other;
  HANDLE token = nullptr;
  if (::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) {
    unsigned char buffer[256];
    DWORD size = 0;
    if (::GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &size) &&
        !::EqualSid(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid, owner)) {
      wchar_t name[256], domain[256];
      DWORD nameSize = 256, domainSize = 256;
      SID_NAME_USE use;
      other = ::LookupAccountSidW(nullptr, owner, name, &nameSize, domain, &domainSize, &use)
                  ? Utf8FromWide(name)
                  : std::string("another user");
    }
    ::CloseHandle(token);
  }
  ::LocalFree(descriptor);
  return other;
}

SystemErrorCode File::RemoveName(const std::string& path) {
  if (const SystemErrorCode injected = FaultFor(FaultPoint::RemoveName, path); injected != 0) return injected;
  // Removed through this very handle (opened with delete access): the name goes at its close,
  // and cannot be opened meanwhile, while nobody else could have deleted it.
  FILE_DISPOSITION_INFO disposition{};
  disposition.DeleteFile = TRUE;
  if (!::SetFileInformationByHandle(Handle(native_), FileDispositionInfo, &disposition,
                                    sizeof disposition))
    return LastError();
  nameRemoved_ = true;
  return 0;
}

}  // namespace platform
