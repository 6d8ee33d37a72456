// The Windows tests run with the code pages of a Russian Windows, the program's users' own:
// ANSI 1251 and OEM 866. Under Wine they follow the locale that scripts/wine-run.sh sets, and
// only when that locale exists on the machine; the code-page tests rely on them.
#include <windows.h>

#include <gtest/gtest.h>

namespace {

TEST(WindowsCodePagesTest, AnsiIs1251AndOemIs866) {
  EXPECT_EQ(GetACP(), 1251u);
  EXPECT_EQ(GetOEMCP(), 866u);
}

}  // namespace
