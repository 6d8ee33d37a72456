#pragma once
// The local clock, to the millisecond.

namespace platform {

struct LocalTime {
  int Year = 0, Month = 0, Day = 0;  // Month and Day from 1
  int Hour = 0, Minute = 0, Second = 0, Millisecond = 0;
};

LocalTime LocalTimeNow();

}  // namespace platform
