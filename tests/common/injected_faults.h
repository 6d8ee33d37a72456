#pragma once
// Faults armed through the seam's test hooks (platform/fault_hooks.h) for the life of the
// object: every one disarmed at its end, so that no test leaves one to the next.
#include <string>

#include "platform/fault_hooks.h"

class InjectedFaults {
 public:
  InjectedFaults() { platform::ClearFaults(); }
  InjectedFaults(const InjectedFaults&) = delete;
  InjectedFaults& operator=(const InjectedFaults&) = delete;
  ~InjectedFaults() { platform::ClearFaults(); }

  // The call at point on a path ending with pathEnd fails with error, after skip such calls.
  void Add(platform::FaultPoint point, const std::string& pathEnd, platform::SystemErrorCode error,
           int skip = 0) {
    platform::InjectFault(point, pathEnd, error, skip);
  }
  // True when every fault armed has fired; disarms them all.
  bool AllFired() { return platform::ClearFaults(); }
};
