// The folding of what a line of the base, the log or the marker cannot hold.
#include <gtest/gtest.h>

#include <string>

#include "fileutil/line_breaks.h"
#include "tests/common/param_names.h"

namespace {

struct FoldCase {
  const char* Input;
  const char* Expected;
};

class FoldLineBreaksTest : public ::testing::TestWithParam<FoldCase> {};

TEST_P(FoldLineBreaksTest, LeavesNothingACellCannotHold) {
  EXPECT_EQ(FoldLineBreaks(GetParam().Input), GetParam().Expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FoldLineBreaksTest,
    ::testing::Values(FoldCase{"a\r\nb", "a b"}, FoldCase{"a\rb", "a b"},
                      FoldCase{"a\nb", "a b"}, FoldCase{"a\n\rb", "a  b"},
                      FoldCase{"a\r\n\r\nb", "a  b"}, FoldCase{"\r\n", " "},
                      FoldCase{"a\x1A" "b\x1A", "ab"}, FoldCase{"x\r\x1A\ny", "x  y"},
                      FoldCase{"plain", "plain"}),
    // "a_CR_LF_b": the input with its breaks and Ctrl-Z spelled.
    [](const ::testing::TestParamInfo<FoldCase>& info) {
      return TestNamePart(info.param.Input, {{'\r', "CR"}, {'\n', "LF"}, {'\x1A', "CtrlZ"}});
    });

}  // namespace
