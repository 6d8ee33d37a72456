#pragma once
// Inside the engine: the state of a batch on a handle, from BeginBatch to EndBatch or
// CancelBatch. The handle holds the busy marker all that time; the changes are made in the
// handle only and saved once.
#include <cstdint>

#include "sbase/SBase2.h"
#include "sbase/log_channel.h"

struct BatchState {
  explicit BatchState(const std::string& logFN) : Log(logFN) {}

  std::int64_t Changes = 0;  // changes that succeeded; CreateBase counts as one
  bool Started = false;      // false between BeginBatch(Undecided) and StartBatch
  BatchLog Log;
};

// The log of the handle's batch; nullptr outside a batch.
BatchLog* BatchLogOf(const TBaseRec& Base);
// True inside a batch that was begun Undecided and not yet started: no change may be made.
bool BatchAwaitsStart(const TBaseRec& Base);
// One more successful change in the handle's batch.
void CountBatchChange(TBaseRec& Base);
