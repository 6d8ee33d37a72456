#pragma once
// System errors as the platform reports them: errno on POSIX, GetLastError() on Windows. Code
// above this floor keeps the code for its message and asks this header what kind of failure it
// was, never comparing codes itself.
#include <string>

namespace platform {

// 0 means no error.
using SystemErrorCode = int;

// The code of the last failed call on this thread.
SystemErrorCode LastError();

// The system's message for a code ("No such file or directory").
std::string ErrorText(SystemErrorCode code);

enum class ErrorKind {
  Other,
  Missing,      // the path or a folder on its way does not exist, or cannot name a file
  Denied,       // no permission, or a read-only file system
  HeldByOther,  // another open file holds a lock or sharing that refuses ours
};
ErrorKind KindOfError(SystemErrorCode code);
// Nothing stands at the name (a kind of Missing: not a folder on the way that is a file).
bool IsNotFound(SystemErrorCode code);
// A folder on the way is not a folder (ENOTDIR; ERROR_DIRECTORY): a kind of Missing.
bool IsNotAFolderOnTheWay(SystemErrorCode code);
// No permission (EACCES; ERROR_ACCESS_DENIED): a kind of Denied.
bool IsAccessDenied(SystemErrorCode code);
// Something stands at a name that an open was to create.
bool IsAlreadyExists(SystemErrorCode code);

// The codes that this program reports itself.
SystemErrorCode IsFolderError();         // a folder where a file is wanted
SystemErrorCode NotRegularFileError();   // anything else where a regular file is wanted
SystemErrorCode LinkRefusedError();      // an open that follows no link met one
SystemErrorCode DeviceError();           // the device failed a read or write (EIO; ERROR_IO_DEVICE)
// Sets the code that LastError() gives (for a call that fails without the system).
void SetLastErrorCode(SystemErrorCode code);

}  // namespace platform
