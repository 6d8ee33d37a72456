#pragma once
// Helpers of the writer tests on Windows: another program that holds a file open as Windows
// programs do, letting others read it but not write, rename or delete it.
#include <chrono>
#include <string>
#include <thread>

#include "tests/common/child_process.h"
#include "writer_support.h"

class OtherProgramHolding {
 public:
  // Starts the holder and waits (at most a minute: the machine may be loaded) until it holds
  // Path or has ended. Report is a file for the holder's word that it holds.
  OtherProgramHolding(const std::string& Path, const std::string& Report)
      : report_(Report),
        holder_(ChildProcess::Program({CHILD_PROBE, "hold", Path},
                                      {.Out = ChildStream::File(Report)})) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!Holds() && holder_.Running() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }

  bool Holds() const { return ReadFileBytes(report_).starts_with("held"); }

  // Ends the holder as a program ends that is killed: the system closes what it held.
  void Kill() {
    holder_.Kill();
    holder_.Wait();
  }

 private:
  std::string report_;
  ChildProcess holder_;
};
