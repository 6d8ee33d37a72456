#include "platform/system_error.h"

#include <cerrno>
#include <cstring>

namespace platform {

ErrorCode LastError() { return errno; }

std::string ErrorText(ErrorCode code) { return std::strerror(code); }

ErrorKind KindOfError(ErrorCode code) {
  switch (code) {
    case ENOENT:
    case ENOTDIR:
    case ENAMETOOLONG:
    case EINVAL:
      return ErrorKind::Missing;
    case EACCES:
    case EPERM:
    case EROFS:
      return ErrorKind::Denied;
    default:
      return ErrorKind::Other;
  }
}

bool IsNotFound(ErrorCode code) { return code == ENOENT; }

bool IsNotAFolderOnTheWay(ErrorCode code) { return code == ENOTDIR; }

bool IsAccessDenied(ErrorCode code) { return code == EACCES; }

bool IsAlreadyExists(ErrorCode code) { return code == EEXIST; }

ErrorCode IsFolderError() { return EISDIR; }

ErrorCode NotRegularFileError() { return EINVAL; }

ErrorCode LinkRefusedError() { return ELOOP; }

ErrorCode DeviceError() { return EIO; }

void SetLastErrorCode(ErrorCode code) { errno = code; }

}  // namespace platform
