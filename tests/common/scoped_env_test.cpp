#include "tests/common/scoped_env.h"

#include <gtest/gtest.h>

#include "platform/environment.h"
#include "tests/common/child_process.h"
#include "tests/common/output_capture.h"
#include "tests/common/test_files.h"

namespace {

constexpr const char* Name = "KXCONVERT_SCOPED_ENV_TEST";

TEST(ScopedEnvTest, AVariableThatWasNotSetIsUnsetAgain) {
  const ScopedEnv absent(Name, nullptr);
  {
    ScopedEnv set(Name, "value");
    EXPECT_EQ(platform::GetEnv(Name), "value");
    set.Set("");
    EXPECT_EQ(platform::GetEnv(Name), "");
  }
  EXPECT_EQ(platform::GetEnv(Name), std::nullopt);
}

TEST(ScopedEnvTest, AVariableThatWasSetGetsItsValueBack) {
  const ScopedEnv before(Name, "before");
  {
    ScopedEnv unset(Name, nullptr);
    EXPECT_EQ(platform::GetEnv(Name), std::nullopt);
    {
      ScopedEnv inner(Name, std::string("inner"));
      EXPECT_EQ(platform::GetEnv(Name), "inner");
    }
    EXPECT_EQ(platform::GetEnv(Name), std::nullopt);
    unset.Set("changed");
  }
  EXPECT_EQ(platform::GetEnv(Name), "before");
}

// The value a child program inherits; "-" when it has none.
std::string ValueInAChild() {
  const TempDir dir;
  ChildProcess::Program({CHILD_PROBE, "report", "0", Name}, {.Err = ChildStream::File(dir / "err")})
      .ExitCode();
  return RedirectedText(ReadFileBytes(dir / "err"));
}

// A value beyond the ANSI code page, and an empty value that replaces a set one, read back and
// inherited by a child program.
TEST(ScopedEnvTest, Utf8AndEmptyValuesReadBackAndReachAChild) {
  const ScopedEnv set(Name, "Мастерская 日本");
  EXPECT_EQ(platform::GetEnv(Name), "Мастерская 日本");
  EXPECT_EQ(ValueInAChild(), "Мастерская 日本\n");
  {
    const ScopedEnv empty(Name, "");
    EXPECT_EQ(platform::GetEnv(Name), "");
    EXPECT_EQ(ValueInAChild(), "\n");
  }
  EXPECT_EQ(platform::GetEnv(Name), "Мастерская 日本");
  {
    const ScopedEnv unset(Name, nullptr);
    EXPECT_EQ(ValueInAChild(), "-\n");
  }
}

}  // namespace
