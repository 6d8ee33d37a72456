#pragma once
// Small helpers shared by the engine's tests: a private temporary folder per test, whole-file
// reads and writes, standard output capture, and the engine switches back at their start values.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "sbase/SBase2.h"

// A fresh folder under $TMPDIR (or /tmp), removed with everything in it when the object goes.
class TempDir {
 public:
  TempDir() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/sbase_test_XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::string& Path() const { return path_; }
  // The path of a name inside the folder.
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

inline void WriteFileBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

// The whole file, or an empty string when it cannot be read.
inline std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Captures what the code under test writes to standard output (stdio and the descriptor alike).
class StdoutCapture {
 public:
  StdoutCapture() {
    std::fflush(stdout);
    testing::internal::CaptureStdout();
  }
  StdoutCapture(const StdoutCapture&) = delete;
  StdoutCapture& operator=(const StdoutCapture&) = delete;
  ~StdoutCapture() {
    if (!taken_) Take();
  }
  std::string Take() {
    std::fflush(stdout);
    taken_ = true;
    return testing::internal::GetCapturedStdout();
  }

 private:
  bool taken_ = false;
};

// The engine's unit-wide switches and variables as at program start; the engine's globals are
// process-wide, so every test starts from here.
inline void ResetEngineState() {
  ConsoleEcho = true;
  LogToFile = true;
  TraceGetValue = false;
  LogReadBase = false;
  UseRowDataID = false;
  LastErrorText.clear();
  LineNo = 0;
  TempFN.clear();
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
