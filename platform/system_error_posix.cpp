/*
 * Maps errno values to the program's kinds of failure; here the codes are plain errno numbers.
 */
#include "platform/system_error.h"

#include <cerrno>
#include <cstring>

namespace platform {

// Must be read before another call can change errno.
SystemErrorCode LastError() { return errno; }

std::string ErrorText(SystemErrorCode code) { return std::strerror(code); }

ErrorKind KindOfError(SystemErrorCode code) {
  switch (code) {
    case ENOENT:
    case ENOTDIR:
    case ENAMETOOLONG:
    // NotRegularFileError gives this code too, so it also counts as Missing.
    case EINVAL:
      return ErrorKind::Missing;
    case EACCES:
    case EPERM:
    case EROFS:
      return ErrorKind::Denied;
    // EEXIST, EISDIR, ELOOP and EIO end here; HeldByOther is not given on POSIX.
    default:
      return ErrorKind::Other;
  }
}

bool IsNotFound(SystemErrorCode code) { return code == ENOENT; }

bool IsNotAFolderOnTheWay(SystemErrorCode code) { return code == ENOTDIR; }

// Narrower than Denied: EPERM and EROFS are not included.
bool IsAccessDenied(SystemErrorCode code) { return code == EACCES; }

bool IsAlreadyExists(SystemErrorCode code) { return code == EEXIST; }

SystemErrorCode IsFolderError() { return EISDIR; }

SystemErrorCode NotRegularFileError() { return EINVAL; }

SystemErrorCode LinkRefusedError() { return ELOOP; }

SystemErrorCode DeviceError() { return EIO; }

void SetLastErrorCode(SystemErrorCode code) { errno = code; }

}  // namespace platform
