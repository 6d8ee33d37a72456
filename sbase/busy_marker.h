#pragma once
// Inside the engine: the busy marker's name, its release on the way out of a save that an
// input/output error ends, and the one pause of the engine's retries.
#include <chrono>
#include <string>
#include <thread>

#include "sbase/SBase2.h"

// B + "_BUSY".
std::string BusyMarkerName(const TBaseRec& Base);

// Deletes (when it still names the held file) and closes the marker the handle holds, reporting
// and raising nothing: the caller is already leaving with an exception.
void ReleaseBusyMarkerQuietly(TBaseRec& Base) noexcept;

// The pause between two attempts of a marker, open or copy retry.
inline void RetryPause() { std::this_thread::sleep_for(std::chrono::milliseconds(500)); }
