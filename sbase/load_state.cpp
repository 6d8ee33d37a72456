#include "sbase/load_state.h"

#include <stdexcept>
#include <string>

LoadState LoadStateOf(const TBaseRec& Base) {
  if (Base.Loaded == Base.NeverLoaded)
    throw std::logic_error("the handle of " + Base.BaseFN + " is both loaded and never loaded, or neither");
  // Opening is set anew by each load and cleared once its file is open: when set, the last load
  // stopped there, whatever Reading still says of an earlier one.
  if (Base.Opening) return Base.Loaded ? LoadState::ReloadNotOpened : LoadState::NotOpened;
  if (Base.Reading) return Base.Loaded ? LoadState::ReloadNotRead : LoadState::NotRead;
  return Base.Loaded ? LoadState::Loaded : LoadState::NeverLoaded;
}

bool HoldsALoad(LoadState State) {
  return State == LoadState::Loaded || State == LoadState::ReloadNotOpened || State == LoadState::ReloadNotRead;
}

std::string_view LoadStateName(LoadState State) {
  switch (State) {
    case LoadState::NeverLoaded: return "NeverLoaded";
    case LoadState::NotOpened: return "NotOpened";
    case LoadState::NotRead: return "NotRead";
    case LoadState::Loaded: return "Loaded";
    case LoadState::ReloadNotOpened: return "ReloadNotOpened";
    case LoadState::ReloadNotRead: return "ReloadNotRead";
  }
  return "unknown";
}
