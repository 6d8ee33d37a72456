#pragma once
// What a handle holds, named from its load flags (Loaded, NeverLoaded, Opening, Reading). The
// flags stay as they are set; their combinations are not exclusive (a failed reload leaves
// Loaded set, and Reading stays set from a load that stopped while reading), so the name is
// derived here once instead of each reader combining them.
#include <string_view>

#include "sbase/SBase2.h"

enum class LoadState {
  NeverLoaded,      // InitBase's handle: no load tried since, none succeeded
  NotOpened,        // no load succeeded; the last stopped before its file was open
  NotRead,          // no load succeeded; the last stopped while reading, its part in the handle
  Loaded,           // the last load (or CreateBase) succeeded: the handle is that base
  ReloadNotOpened,  // a reload stopped before its file was open: the handle is the former load
  ReloadNotRead,    // a reload stopped while reading: the former load, partly overwritten
};

// The handle's state. Loaded and NeverLoaded always disagree; a handle where they do not was
// set up by something other than InitBase, ReadBase or CreateBase: std::logic_error.
LoadState LoadStateOf(const TBaseRec& Base);

// Whether the handle holds a base a load gave it, whole or in part (Loaded set).
bool HoldsALoad(LoadState State);

std::string_view LoadStateName(LoadState State);
