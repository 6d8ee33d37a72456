#pragma once
// The fixture of the log's tests, in the portable and the platform's own file: a base X in the
// test's folder, its log read back, and a known computer name.
#include <string>

#include "sbase/base_files.h"
#include "test_support.h"
#include "tests/common/scoped_env.h"

class LogTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    InitBase(base_, dir_ / "X");
  }
  std::string Log() const { return ReadFileBytes(base_.LogFN); }
  TBaseRec base_;
  ScopedEnv name_{"COMPUTERNAME", "PC7"};
};
