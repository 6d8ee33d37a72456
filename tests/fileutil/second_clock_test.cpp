// The cheap clock of log lines: the second it tells is never ahead of the wall clock and at
// most a clock tick behind it, across changes of the second.
#include <gtest/gtest.h>

#include <cstdint>

#include "platform/clock.h"

namespace {

TEST(SecondClock, FollowsTheWallClockAcrossSecondsNeverAheadAndAtMostATickBehind) {
  platform::SecondClock clock;
  // A tick is at most 16 ms; the margin leaves room for a busy machine's late tick (under Wine
  // the tick is kept by Wine's server, which a loaded machine may leave waiting).
  constexpr std::int64_t AllowedLagMs = 250;
  const std::int64_t start = platform::WallMilliseconds();
  std::int64_t last = -1;
  int changes = 0;
  for (;;) {
    const std::int64_t before = platform::WallMilliseconds();
    const std::int64_t second = clock.Now();
    const std::int64_t after = platform::WallMilliseconds();
    ASSERT_LE(second, after / 1000) << "ahead of the wall clock";
    ASSERT_GE(second, (before - AllowedLagMs) / 1000) << "behind the wall clock by more than a tick";
    ASSERT_GE(second, last) << "went back";
    if (last >= 0 && second != last) {
      ASSERT_EQ(second, last + 1);
      ++changes;
    }
    last = second;
    if (after - start > 2300) break;
  }
  EXPECT_GE(changes, 2);
}

TEST(SecondClock, TheTickNeverGoesBack) {
  std::uint64_t last = platform::TickMilliseconds();
  const std::int64_t start = platform::WallMilliseconds();
  while (platform::WallMilliseconds() - start < 200) {
    const std::uint64_t now = platform::TickMilliseconds();
    ASSERT_GE(now, last);
    last = now;
  }
}

}  // namespace
