#include "converter/run_stage.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace {

constexpr std::array<RunStage, 5> AllStages = {RunStage::Starting, RunStage::WorkBegun, RunStage::Writing,
                                               RunStage::Saving, RunStage::Saved};

struct Move {
  RunStage From;
  RunStage To;
  bool Check;
};

// Every move a run makes; any move not listed here must be refused.
constexpr std::array<Move, 6> AllowedMoves = {{
    {RunStage::Starting, RunStage::WorkBegun, false},
    {RunStage::WorkBegun, RunStage::Writing, false},
    {RunStage::Writing, RunStage::Saving, false},
    {RunStage::Saving, RunStage::Saved, false},
    {RunStage::Writing, RunStage::Saved, false},  // one save per change: no batch to save
    {RunStage::Starting, RunStage::Writing, true},  // a check begins no work in the folder
}};

bool Listed(RunStage from, RunStage to, bool check) {
  for (const Move& move : AllowedMoves)
    if (move.From == from && move.To == to && move.Check == check) return true;
  return false;
}

TEST(RunStage, OnlyTheListedMovesAreAllowed) {
  for (const bool check : {false, true})
    for (const RunStage from : AllStages)
      for (const RunStage to : AllStages)
        EXPECT_EQ(RunStageMoveAllowed(from, to, check), Listed(from, to, check))
            << RunStageName(from) << " -> " << RunStageName(to) << (check ? " (check)" : "");
}

}  // namespace
