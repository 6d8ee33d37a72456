#pragma once
// Inside the engine: the busy marker's name, and its release on the way out of a save that an
// input/output error ends. The marker's lock rules are stated in save_sequence.cpp.
#include <string>

#include "sbase/SBase2.h"
#include "sbase/engine_timing.h"

// B + "_BUSY".
std::string BusyMarkerName(const TBaseRec& Base);

// Deletes (when it still names the held file) and closes the marker the handle holds, reporting
// and raising nothing: the caller is already leaving with an exception.
void ReleaseBusyMarkerQuietly(TBaseRec& Base) noexcept;

