/*
 * Decides which moves between the stages of a run are allowed, and answers for a stage its name
 * and whether writing began. It keeps no state: the caller holds the stage and asks before it
 * moves.
 */
#include "converter/run_stage.h"

bool RunStageMoveAllowed(RunStage from, RunStage to, bool check) {
  switch (to) {
    case RunStage::Starting: return false;
    case RunStage::WorkBegun: return !check && from == RunStage::Starting;
    // A check skips WorkBegun, so it must come straight from Starting; a real run may not.
    case RunStage::Writing: return from == (check ? RunStage::Starting : RunStage::WorkBegun);
    case RunStage::Saving: return !check && from == RunStage::Writing;
    // With one save per change there is no batch to save: the last row's save was the save.
    case RunStage::Saved: return !check && (from == RunStage::Writing || from == RunStage::Saving);
  }
  // Reached only by a value that is none of the enumerators.
  return false;
}

std::string_view RunStageName(RunStage stage) {
  switch (stage) {
    case RunStage::Starting: return "Starting";
    case RunStage::WorkBegun: return "WorkBegun";
    case RunStage::Writing: return "Writing";
    case RunStage::Saving: return "Saving";
    case RunStage::Saved: return "Saved";
  }
  return "unknown";
}

bool WritingBegan(RunStage stage) {
  return stage == RunStage::Writing || stage == RunStage::Saving || stage == RunStage::Saved;
}
