#pragma once
// Small helpers shared by the engine's tests: the engine switches back at their start values,
// its pauses counted, and a test with a private temporary folder (folders, file bytes and output
// capture come from tests/common).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "sbase/SBase2.h"
#include "sbase/engine_timing.h"
#include "tests/common/output_capture.h"
#include "tests/common/test_files.h"

// The engine's unit-wide switches and variables as at program start; the engine's globals are
// process-wide, so every test starts from here.
inline void ResetEngineState() {
  ConsoleEcho = true;
  LogToFile = true;
  TraceGetValue = false;
  LogReadBase = false;
  UseRowDataID = false;
  ConsoleTarget = ConsoleStream::StdOut;
  LastErrorText.clear();
  LastFailure = {};
  LineNo = 0;
  TempFN.clear();
}

// The engine's 500 ms pauses counted instead of waited, for the object's life: timing tests
// count pauses rather than measure seconds on a shared machine.
class CountedPauses {
 public:
  CountedPauses() : saved_(EngineTiming) {
    count_ = 0;
    EngineTiming.Pause = [] { ++count_; };
  }
  CountedPauses(const CountedPauses&) = delete;
  CountedPauses& operator=(const CountedPauses&) = delete;
  ~CountedPauses() { EngineTiming = saved_; }
  int Count() const { return count_; }
  void Reset() { count_ = 0; }

 private:
  static inline int count_ = 0;
  RetryTiming saved_;
};

// A category's grid as text, Cells[column][row].
inline std::vector<std::vector<std::string>> Grid(const CatDataRec& cat) {
  std::vector<std::vector<std::string>> grid;
  for (const auto& column : cat.Cells) {
    auto& text = grid.emplace_back();
    for (const Cell& cell : column) text.push_back(cell.Str());
  }
  return grid;
}

// A test with its own temporary folder and the engine's start state; console echo off so that
// the test output stays readable (tests of the echo turn it on).
class EngineTest : public testing::Test {
 protected:
  void SetUp() override {
    ResetEngineState();
    ConsoleEcho = false;
  }
  TempDir dir_;
};
