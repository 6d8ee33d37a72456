/*
 * Turns Windows error codes into text and into the few classes that callers act on. A code is
 * either the calling thread's last error or one of three made here; both travel as one type
 * through ErrorText, KindOfError and the yes-or-no tests. The only shared state is the thread's
 * last-error value, so it has to be read before another Win32 call replaces it.
 */
#include "platform/system_error.h"

#include <windows.h>

#include "platform/wide_text.h"

namespace platform {

namespace {

// Codes of the program's own, in the range that Windows leaves to applications (bit 29).
constexpr SystemErrorCode OwnCode = 0x20000000;
constexpr SystemErrorCode FolderCode = OwnCode | 1;
constexpr SystemErrorCode NotRegularCode = OwnCode | 2;
constexpr SystemErrorCode LinkRefusedCode = OwnCode | 3;

std::string SystemMessage(DWORD code, DWORD language) {
  wchar_t* text = nullptr;
  // With ALLOCATE_BUFFER the call stores the address of a buffer it allocates, hence the cast of
  // &text and the LocalFree below. IGNORE_INSERTS leaves marks such as %1 in the text, since no
  // arguments are passed for them.
  const DWORD n = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, language, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  if (n == 0 || text == nullptr) return {};
  std::string message = Utf8FromWide(std::wstring_view(text, n));
  ::LocalFree(text);
  // A message of one sentence, as strerror gives it: no line end, no final full stop.
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                              message.back() == ' ' || message.back() == '.'))
    message.pop_back();
  return message;
}

}  // namespace

SystemErrorCode LastError() { return static_cast<SystemErrorCode>(::GetLastError()); }

std::string ErrorText(SystemErrorCode code) {
  // The program's own codes are answered first, as the system's message table is not where their
  // texts live.
  if (code == FolderCode) return "Is a directory";
  if (code == NotRegularCode) return "Not a regular file";
  if (code == LinkRefusedCode) return "A symbolic link or junction, not followed";
  // English first, as the rest of the program speaks; the system's own language else.
  std::string text = SystemMessage(static_cast<DWORD>(code), MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US));
  if (text.empty()) text = SystemMessage(static_cast<DWORD>(code), 0);
  // A code without a text in either language still gives a line: 0x20000009 reads "error
  // 536870921".
  if (text.empty()) text = "error " + std::to_string(code);
  return text;
}

ErrorKind KindOfError(SystemErrorCode code) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    // Counted as missing here, although IsNotFound is false for it; IsNotAFolderOnTheWay tells it
    // apart.
    case ERROR_DIRECTORY:
      return ErrorKind::Missing;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
    case ERROR_PRIVILEGE_NOT_HELD:
      return ErrorKind::Denied;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return ErrorKind::HeldByOther;
    // The three codes made here end up in this branch too.
    default:
      return ErrorKind::Other;
  }
}

bool IsNotFound(SystemErrorCode code) { return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND; }

bool IsNotAFolderOnTheWay(SystemErrorCode code) { return code == ERROR_DIRECTORY; }

bool IsAccessDenied(SystemErrorCode code) { return code == ERROR_ACCESS_DENIED; }

// Windows has two codes for this: CreateFileW with CREATE_NEW reports the first, CreateDirectoryW
// the second.
bool IsAlreadyExists(SystemErrorCode code) { return code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS; }

SystemErrorCode IsFolderError() { return FolderCode; }

SystemErrorCode NotRegularFileError() { return NotRegularCode; }

SystemErrorCode LinkRefusedError() { return LinkRefusedCode; }

SystemErrorCode DeviceError() { return ERROR_IO_DEVICE; }

void SetLastErrorCode(SystemErrorCode code) { ::SetLastError(static_cast<DWORD>(code)); }

}  // namespace platform
