/*
 * Feeds one table of texts to both ParseWholeNumber and ParseWrittenNumber, where a refusal is an
 * empty optional.
 */
#include <gtest/gtest.h>

#include <optional>

#include "fileutil/whole_number.h"

namespace {

// ParseWrittenNumber takes the same texts, less those that std::to_string never writes.
TEST(ParseWholeNumber, OptionalMinusAndDigitsWithinInt32) {
  const struct {
    const char* text;
    std::optional<std::int32_t> value;
    // False marks a text that parses but is not in the form std::to_string gives: 007 is 7 to
    // ParseWholeNumber and refused by ParseWrittenNumber. Refused texts can keep the default,
    // since their value is already nullopt.
    bool written = true;
  } cases[] = {
      {"0", 0},
      {"42", 42},
      {"-7", -7},
      {"007", 7, false},
      {"00", 0, false},
      {"-0", 0, false},
      {"-05", -5, false},
      {"10", 10},
      {"-100", -100},
      {"2147483647", 2147483647},
      {"-2147483648", -2147483647 - 1},
      {"2147483648", std::nullopt},
      {"-2147483649", std::nullopt},
      {"99999999999999999999", std::nullopt},
      {"", std::nullopt},
      {"-", std::nullopt},
      {"+1", std::nullopt},
      {" 1", std::nullopt},
      {"1 ", std::nullopt},
      {"1.0", std::nullopt},
      {"0x10", std::nullopt},
      {"--1", std::nullopt},
      {"1-", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseWholeNumber(c.text), c.value);
    EXPECT_EQ(ParseWrittenNumber(c.text), c.written ? c.value : std::nullopt);
  }
}

}  // namespace
