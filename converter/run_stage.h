#pragma once
// How far a conversion run got, as one named stage, and the only moves between stages. What an
// error leaves behind (EndAfterError) is read from the stage; facts that are not progress (a
// base was there, another run wrote it meanwhile) stay plain fields of the run.
//
//   Starting ──> WorkBegun ──> Writing ──> Saving ──> Saved
//       │                        │  ▲                   ▲
//       └── (a check) ───────────┘  └── (no batch) ─────┘
#include <string_view>

enum class RunStage {
  Starting,   // the checks before the work; nothing of the run is in the folder yet
  WorkBegun,  // the marker was taken, the old base passed and base.dsn written
  Writing,    // the base is being created (one save per change writes at once)
  Saving,     // the batch's save is under way (an empty base was perhaps removed for it)
  Saved,      // the base was saved
};

// Whether a run may move from one stage to the next; check tells whether the run is a check,
// which writes nothing and so never begins the work in the folder or saves.
bool RunStageMoveAllowed(RunStage from, RunStage to, bool check);

// The stage's name, for the message of a move that is not allowed.
std::string_view RunStageName(RunStage stage);

// Whether the copies began: the base was being written, or has been saved.
bool WritingBegan(RunStage stage);
