#include "tests/common/scoped_env.h"

#include <gtest/gtest.h>

namespace {

constexpr const char* Name = "KXCONVERT_SCOPED_ENV_TEST";

TEST(ScopedEnvTest, AVariableThatWasNotSetIsUnsetAgain) {
  const ScopedEnv absent(Name, nullptr);
  {
    ScopedEnv set(Name, "value");
    EXPECT_STREQ(std::getenv(Name), "value");
    set.Set("");
    EXPECT_STREQ(std::getenv(Name), "");
  }
  EXPECT_EQ(std::getenv(Name), nullptr);
}

TEST(ScopedEnvTest, AVariableThatWasSetGetsItsValueBack) {
  const ScopedEnv before(Name, "before");
  {
    ScopedEnv unset(Name, nullptr);
    EXPECT_EQ(std::getenv(Name), nullptr);
    {
      ScopedEnv inner(Name, std::string("inner"));
      EXPECT_STREQ(std::getenv(Name), "inner");
    }
    EXPECT_EQ(std::getenv(Name), nullptr);
    unset.Set("changed");
  }
  EXPECT_STREQ(std::getenv(Name), "before");
}

}  // namespace
