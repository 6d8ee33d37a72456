#pragma once
// The local clock, to the millisecond.

#include <cstdint>

namespace platform {

struct LocalTime {
  int Year = 0, Month = 0, Day = 0;  // Month and Day from 1
  int Hour = 0, Minute = 0, Second = 0, Millisecond = 0;
};

LocalTime LocalTimeNow();

// Whole seconds since 1970 (UTC), cheap enough to ask for every line: what tells a new second
// from the last one. (The C library's time() costs a time-zone lookup each call on Windows
// under Wine.)
std::int64_t SecondsNow();

}  // namespace platform
