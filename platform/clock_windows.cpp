#include "platform/clock.h"

#include <windows.h>

namespace platform {

LocalTime LocalTimeNow() {
  SYSTEMTIME now{};
  ::GetLocalTime(&now);
  return {now.wYear, now.wMonth,  now.wDay,   now.wHour,
          now.wMinute, now.wSecond, now.wMilliseconds};
}

std::int64_t WallMilliseconds() {
  FILETIME now{};
  ::GetSystemTimeAsFileTime(&now);
  const std::uint64_t ticks = (static_cast<std::uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
  // 100 ns ticks since 1601; 11644473600 s from 1601 to 1970.
  return static_cast<std::int64_t>(ticks / 10000) - 11644473600000LL;
}

// Read from the page that the system shares with every process (Wine's server keeps it too).
std::uint64_t TickMilliseconds() { return ::GetTickCount64(); }

}  // namespace platform
