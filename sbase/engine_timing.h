#pragma once
// Inside the engine: its timed waits and their number of tries, in one place. The pause of
// 500 ms follows every failed attempt of a load's open, a marker or a copy; a save waits a
// bounded time for the temporary file that a save of another base of the same file name holds.
// Tests put their own pause in place, so that they count pauses instead of measuring seconds.
#include <chrono>

// The tries of every step that waits for another process: a load's open, taking a marker, a
// copy, and a replace whose target another process holds open.
constexpr int RetryAttempts = 5;

struct RetryTiming {
  void (*Pause)();
  std::chrono::milliseconds TempFileWait;
};

extern RetryTiming EngineTiming;

inline void RetryPause() { EngineTiming.Pause(); }
