#pragma once
// Inside the engine: the busy marker held for the length of a scope. The marker's lock rules are
// stated in save_sequence.cpp.
#include <string>

#include "sbase/SBase2.h"

// The busy marker of a base, held by its handle while this guard says so. Take takes it
// (SetBaseBusy), or Adopt makes the one the handle already holds this guard's; Release lets it go
// with a failure reported (UnSetBaseBusy); Keep leaves it with the handle, for a batch. A guard
// left still holding it (an input/output error on its way out) deletes and closes it in its
// destructor, reporting and raising nothing.
class BusyMarkerGuard {
 public:
  BusyMarkerGuard(TBaseRec& Base, std::string FuncName);
  BusyMarkerGuard(const BusyMarkerGuard&) = delete;
  BusyMarkerGuard& operator=(const BusyMarkerGuard&) = delete;
  ~BusyMarkerGuard();

  // False, reported, when the marker cannot be had.
  bool Take();
  void Adopt() { held_ = true; }
  void Release();
  void Keep() { held_ = false; }

 private:
  TBaseRec& base_;
  std::string funcName_;
  bool held_ = false;
};
