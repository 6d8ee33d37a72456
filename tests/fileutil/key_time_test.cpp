// Keys read without a terminal, and the time of day.
#include <chrono>
#include <ctime>
#include <vector>

#include "fileutil_test_support.h"

namespace {

// Without a terminal: one byte per call, escape bytes included, and -1 at the end of input.
TEST(ReadKeyCode, OneByteFromAPipeThenEndOfInput) {
  const struct {
    std::string input;
    std::vector<int> codes;
  } cases[] = {
      {"", {-1, -1}},
      {"b", {'b', -1}},
      {"\x1b[A", {27, '[', 'A', -1}},
      {"\xe9\n", {0xE9, '\n', -1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    TestPipe pipe;
    ASSERT_TRUE(pipe.Write(c.input));
    pipe.CloseWriteEnd();
    std::vector<int> codes;
    {
      const Redirect in(0, pipe.ReadEnd());
      for (std::size_t i = 0; i < c.codes.size(); ++i) codes.push_back(ReadKeyCode());
    }
    EXPECT_EQ(codes, c.codes);
  }
}

TEST(ReadKeyCode, InputFromTheNullDeviceIsEndAtOnce) {
  int code = 0;
  {
    const Redirect in(0, NullDevice());
    code = ReadKeyCode();
  }
  EXPECT_EQ(code, -1);
}

TEST(DayMSec, MillisecondsSinceLocalMidnight) {
  // The system clock itself, read as DayMSec reads it (std::time may lag it by a tick).
  const auto secondOfDay = [] {
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    const std::tm local = *std::localtime(&now);
    return local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
  };
  const int before = secondOfDay();
  const int ms = DayMSec();
  const int after = secondOfDay();
  EXPECT_GE(ms, 0);
  EXPECT_LE(ms, 86399999);
  EXPECT_TRUE(ms / 1000 == before || ms / 1000 == after) << ms << " " << before << " " << after;
}

}  // namespace
