#pragma once
// Test hooks of the seam: a test makes one chosen call on a chosen path fail with an error of
// its choice, so that each step of a protocol (a save, a whole-file write, the busy marker) can
// be failed on both platforms alike, the steps after a rename included. Nothing is armed outside
// tests; each call of the seam then pays one atomic load.
#include <string>

#include "platform/system_error.h"

namespace platform {

// The calls of the seam that a test can make fail.
enum class FaultPoint {
  Open,         // File::Open
  Write,        // File::Write (nothing written)
  FlushFile,    // File::FlushToDisk
  Close,        // File::Close (the file closed all the same)
  Lock,         // File::TryLock (Failed)
  RemoveName,   // File::RemoveName and RemoveFile
  Rename,       // RenameOver
  FlushFolder,  // FlushFolder
};

// Arms one fault: the call at point on a path that ends with pathEnd fails with error, after
// skip such calls have gone through. It fires once.
void InjectFault(FaultPoint point, const std::string& pathEnd, SystemErrorCode error, int skip = 0);
// Disarms every fault; true when all that were armed had fired.
bool ClearFaults();

// Inside the seam: whether any fault is armed, and the error of the call at point on path (0
// when none fires).
bool FaultsArmed();
SystemErrorCode FaultFor(FaultPoint point, const std::string& path);

}  // namespace platform
