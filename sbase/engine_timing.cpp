#include "sbase/engine_timing.h"

#include <thread>

namespace {
void RetryPauseOf500ms() { std::this_thread::sleep_for(std::chrono::milliseconds(500)); }
}  // namespace

// A stopped or stuck save must not block every other save of a base of that file name for ever.
RetryTiming EngineTiming{RetryPauseOf500ms, std::chrono::seconds(30)};
