#pragma once
// The local clock, to the millisecond, and a cheap clock for the second of a log line.

#include <cstdint>

namespace platform {

struct LocalTime {
  int Year = 0, Month = 0, Day = 0;  // Month and Day from 1
  int Hour = 0, Minute = 0, Second = 0, Millisecond = 0;
};

LocalTime LocalTimeNow();

// Milliseconds since 1970 (UTC) by the wall clock.
std::int64_t WallMilliseconds();
// Milliseconds from an arbitrary start, never going back, with no system call: it advances by
// the system's clock tick (1 to 16 ms), so it may be behind by up to a tick.
std::uint64_t TickMilliseconds();

// Whole seconds since 1970 (UTC) for a caller that asks for every line it writes: the wall
// clock is read again only when the tick count says that the second last read may have ended.
// (The wall clock costs a system call each time under Wine, millions of them in a large
// batch.) Like the tick, it may tell a new second up to a tick late.
class SecondClock {
 public:
  std::int64_t Now() {
    if (second_ < 0 || TickMilliseconds() >= secondEndsAt_) Read();
    return second_;
  }

 private:
  void Read() {
    const std::uint64_t tick = TickMilliseconds();
    const std::int64_t wall = WallMilliseconds();
    second_ = wall / 1000;
    secondEndsAt_ = tick + static_cast<std::uint64_t>(1000 - wall % 1000);
  }

  std::int64_t second_ = -1;
  std::uint64_t secondEndsAt_ = 0;  // the tick count at which second_ ends
};

}  // namespace platform
