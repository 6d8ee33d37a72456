// Stored values of an Access file turned into their text form, from their bytes alone.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "converter/field_text.h"
#include "converter/mdb_values.h"
#include "fileutil/code_page.h"
#include "tests/common/param_names.h"

namespace {

struct DecimalCase {
  bool Negative;
  const char* Digits;
  int Scale;
  const char* Expected;
};

class DecimalTextTest : public ::testing::TestWithParam<DecimalCase> {};

TEST_P(DecimalTextTest, GivesTheGeneralFormOfTheExactValue) {
  const DecimalCase& c = GetParam();
  EXPECT_EQ(DecimalText(c.Negative, c.Digits, c.Scale), c.Expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DecimalTextTest,
    ::testing::Values(
        DecimalCase{false, "15005000", 4, "1500,5"}, DecimalCase{false, "100000", 4, "10"},
        DecimalCase{true, "50000", 4, "-5"}, DecimalCase{false, "0100", 4, "0,01"},
        DecimalCase{true, "0000", 4, "0"}, DecimalCase{false, "", 2, "0"},
        DecimalCase{false, "160000", 2, "1600"}, DecimalCase{false, "15050", 2, "150,5"},
        // the fixed form ends at an exponent of -4 and of 14
        DecimalCase{false, "1", 4, "0,0001"}, DecimalCase{false, "1", 5, "1E-5"},
        DecimalCase{false, "123", 9, "1,23E-7"},
        DecimalCase{false, "999999999999999", 0, "999999999999999"},
        DecimalCase{false, "1000000000000000", 0, "1E15"},
        DecimalCase{false, "15", 0 - 19, "1,5E20"},
        // 15 significant digits, the rest rounded from the exact value
        DecimalCase{false, "1234567890123456", 0, "1,23456789012346E15"},
        DecimalCase{false, "12345678901234565", 2, "123456789012346"},
        DecimalCase{false, "1234567890123444", 4, "123456789012,344"},
        DecimalCase{false, "9999999999999995", 1, "1E15"},
        DecimalCase{true, "99999999999999951", 6, "-100000000000"},
        // an exact tie goes to the even digit, as %.15G rounds an exact value
        DecimalCase{false, "1000000000000005", 0, "1E15"},
        DecimalCase{false, "1000000000000015", 0, "1,00000000000002E15"},
        DecimalCase{false, "10000000000000050001", 4, "1,00000000000001E15"},
        DecimalCase{false, "10000000000000051", 2, "100000000000001"}),
    [](const ::testing::TestParamInfo<DecimalCase>& info) {
      return std::string(info.param.Negative ? "minus_" : "") + TestNamePart(info.param.Digits) +
             "_scale_" + (info.param.Scale < 0 ? "minus_" : "") + std::to_string(std::abs(info.param.Scale));
    });

// Where a double holds the value exactly, the decimal's form is the double's.
TEST(DecimalTextTest, AgreesWithTheFormOfADoubleThatHoldsTheValueExactly) {
  struct Exact {
    const char* Digits;
    int Scale;
    double Value;
  };
  for (const Exact& e : {Exact{"15", 1, 1.5}, Exact{"125", 3, 0.125}, Exact{"75", 2, 0.75},
                         Exact{"5", 1, 0.5}, Exact{"1099511627776", 0, 1099511627776.0},
                         Exact{"1152921504606846976", 0, 1152921504606846976.0},
                         Exact{"100000000000000000000", 0, 1e20},
                         Exact{"95367431640625", 20, 9.5367431640625e-7}})
    EXPECT_EQ(DecimalText(false, e.Digits, e.Scale), FloatText(e.Value)) << e.Digits;
}

std::vector<unsigned char> Int64Bytes(std::int64_t value) {
  std::vector<unsigned char> bytes(8);
  std::memcpy(bytes.data(), &value, 8);
  return bytes;
}

TEST(MoneyTextTest, IsTheExactCountOfTenThousandths) {
  EXPECT_EQ(MoneyText(Int64Bytes(15005000).data()), "1500,5");
  EXPECT_EQ(MoneyText(Int64Bytes(-2500000).data()), "-250");
  EXPECT_EQ(MoneyText(Int64Bytes(1).data()), "0,0001");
  EXPECT_EQ(MoneyText(Int64Bytes(0).data()), "0");
  // More digits than 15: rounded from the exact value, not from a double near it.
  EXPECT_EQ(MoneyText(Int64Bytes(std::numeric_limits<std::int64_t>::max()).data()),
            "922337203685478");
  EXPECT_EQ(MoneyText(Int64Bytes(std::numeric_limits<std::int64_t>::min()).data()),
            "-922337203685478");
  EXPECT_EQ(MoneyText(Int64Bytes(12345678901234565).data()), "1234567890123,46");
}

// A sign byte, then four little-endian words, the most significant first.
std::vector<unsigned char> NumericBytesOf(bool negative, std::uint32_t w0, std::uint32_t w1,
                                          std::uint32_t w2, std::uint32_t w3) {
  std::vector<unsigned char> bytes(NumericBytes);
  bytes[0] = negative ? 0x80 : 0x00;
  const std::uint32_t words[] = {w0, w1, w2, w3};
  for (int i = 0; i < 4; ++i) std::memcpy(bytes.data() + 1 + 4 * i, &words[i], 4);
  return bytes;
}

struct NumericCase {
  bool Negative;
  std::uint32_t Words[4];  // the most significant first
  int Scale;
  const char* Expected;
};

class NumericTextTest : public ::testing::TestWithParam<NumericCase> {};

TEST_P(NumericTextTest, IsSignWholeValueAndScale) {
  const NumericCase& c = GetParam();
  EXPECT_EQ(NumericText(NumericBytesOf(c.Negative, c.Words[0], c.Words[1], c.Words[2], c.Words[3]).data(),
                        c.Scale),
            c.Expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NumericTextTest,
    ::testing::Values(
        NumericCase{false, {0, 0, 0, 160000}, 2, "1600"},
        NumericCase{false, {0, 0, 0, 15050}, 2, "150,5"},
        NumericCase{true, {0, 0, 0, 125}, 3, "-0,125"},
        NumericCase{false, {0, 0, 0, 0}, 2, "0"},
        NumericCase{true, {0, 0, 0, 0}, 2, "0"},
        // 2^32 and 2^64: the words in their order
        NumericCase{false, {0, 0, 1, 0}, 0, "4294967296"},
        NumericCase{false, {0, 1, 0, 0}, 0, "1,84467440737096E19"},
        // 28 digits, rounded to 15 from the exact value: 1234567890123456789012345678 x 10^-10
        NumericCase{false, {0, 0x03FD35EB, 0x6D797A91, 0xBE38F34E}, 10, "1,23456789012346E17"},
        // the largest of 96 bits, 79228162514264337593543950335, at the scales 0 and 28
        NumericCase{false, {0, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF}, 0, "7,92281625142643E28"},
        NumericCase{false, {0, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF}, 28, "7,92281625142643"},
        NumericCase{true, {0, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF}, 0, "-7,92281625142643E28"},
        // 79228162495817593519834398720: only the top word of the 96 bits
        NumericCase{false, {0, 0xFFFFFFFF, 0, 0}, 0, "7,92281624958176E28"},
        // 2^95 + 1 at scale 28: 3,9614081257132168796771975169
        NumericCase{false, {0, 0x80000000, 0, 1}, 28, "3,96140812571322"},
        // the fourth word too: 2^96 and 2^128 - 1
        NumericCase{false, {1, 0, 0, 0}, 0, "7,92281625142643E28"},
        NumericCase{false, {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF}, 0, "3,40282366920938E38"},
        NumericCase{false, {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF}, 28, "34028236692,0938"},
        // The lowest digit decides the rounding: 1000000000000005000000000000 is a tie (to the
        // even digit), one more is not; 0,1000000000000015000000000000 is a tie to round up.
        NumericCase{false, {0, 0x033B2E3C, 0x9FD084C9, 0x0F395000}, 0, "1E27"},
        NumericCase{false, {0, 0x033B2E3C, 0x9FD084C9, 0x0F395001}, 0, "1,00000000000001E27"},
        NumericCase{false, {0, 0x033B2E3C, 0x9FD08DE1, 0x5DABF000}, 28, "0,100000000000002"}),
    [](const ::testing::TestParamInfo<NumericCase>& info) {
      return std::to_string(info.index) + "_gives_" + TestNamePart(info.param.Expected, {{'-', "minus"}});
    });

struct DateCase {
  double Stored;
  const char* Expected;  // "" for a value without a date
};

class StoredDateTimeTest : public ::testing::TestWithParam<DateCase> {};

TEST_P(StoredDateTimeTest, CountsDaysFromTheEpochAndTakesTheTimeOfDayToTheSecond) {
  const DateCase& c = GetParam();
  const auto parts = StoredDateTime(c.Stored);
  EXPECT_EQ(parts ? DateTimeToText(*parts) : std::string(), c.Expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StoredDateTimeTest,
    ::testing::Values(
        DateCase{0.0, "30.12.1899"}, DateCase{43894.0, "04.03.2020"},
        DateCase{43895.0 + 32703.0 / 86400.0, "05.03.2020 9:05:03"},
        // before the epoch the whole part counts back, the fraction is still the time
        DateCase{-49141.53125, "14.06.1765 12:45:00"}, DateCase{-1.25, "29.12.1899 6:00:00"},
        DateCase{-0.5, "30.12.1899 12:00:00"}, DateCase{-18229.0, "01.02.1850"},
        // the ends of the years 100 to 9999
        DateCase{-657434.0, "01.01.0100"},
        DateCase{2958465.0 + 86399.0 / 86400.0, "31.12.9999 23:59:59"},
        DateCase{-657434.999, "01.01.0100 23:58:34"},
        // rounded to the second, 24:00:00 carried into the next day
        DateCase{1.0 + 86399.6 / 86400.0, "01.01.1900"}, DateCase{-1.9999999, "30.12.1899"},
        DateCase{2.0 + 0.4 / 86400.0, "01.01.1900"}, DateCase{2.0 + 0.5 / 86400.0, "01.01.1900 0:00:01"},
        // 1900 is no leap year, 2000 is
        DateCase{60.0, "28.02.1900"}, DateCase{61.0, "01.03.1900"},
        DateCase{36585.0, "29.02.2000"},
        // outside the years 100 to 9999, or not a number
        DateCase{-657435.0, ""}, DateCase{2958466.0, ""},
        DateCase{2958465.0 + 86399.7 / 86400.0, ""}, DateCase{1e300, ""}, DateCase{-1e300, ""},
        DateCase{std::numeric_limits<double>::quiet_NaN(), ""},
        DateCase{std::numeric_limits<double>::infinity(), ""}),
    [](const ::testing::TestParamInfo<DateCase>& info) {
      return "case_" + std::to_string(info.index) + "_" + TestNamePart(info.param.Expected);
    });

std::string Bytes(std::initializer_list<int> values) {
  std::string bytes;
  for (int v : values) bytes += static_cast<char>(v);
  return bytes;
}

struct TextCase {
  const char* Name;
  std::string Stored;
  std::string Expected;  // in Windows-1251
};

class Jet4TextTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(Jet4TextTest, GivesTheSourceCodePage) {
  std::string out = "previous value";
  Jet4TextToSource(GetParam().Stored, out);
  EXPECT_EQ(out, GetParam().Expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Jet4TextTest,
    ::testing::Values(
        TextCase{"Plain", Bytes({'A', 0, 0x4F, 0x04, 'B', 0}), "A\xFF" "B"},
        TextCase{"Empty", "", ""},
        TextCase{"Compressed", Bytes({0xFF, 0xFE, 'A', 'B', 'C'}), "ABC"},
        // a byte 0 switches to two bytes per character and back
        TextCase{"CompressedSwitching",
                 Bytes({0xFF, 0xFE, 'A', 0, 0x10, 0x04, 0x4F, 0x04, 0, 'Z'}), "A\xC0\xFFZ"},
        TextCase{"CompressedOddEnd", Bytes({0xFF, 0xFE, 'A', 0, 0x10}), "A"},
        // what the code page lacks, each half of a surrogate pair, and an unpaired half: "?"
        TextCase{"NotInTheCodePage", Bytes({0x00, 0x4E, 'x', 0}), "?x"},
        TextCase{"SurrogatePair", Bytes({0x3D, 0xD8, 0x00, 0xDE, 'x', 0}), "??x"},
        TextCase{"UnpairedSurrogate", Bytes({0x00, 0xDC, 'x', 0}), "?x"},
        // the text ends at a character 0; an odd last byte is no character
        TextCase{"EndsAtZero", Bytes({'A', 0, 0, 0, 'B', 0}), "A"},
        TextCase{"OddLastByte", Bytes({'A', 0, 'B'}), "A"}),
    [](const ::testing::TestParamInfo<TextCase>& info) { return std::string(info.param.Name); });

TEST(Jet3TextTest, IsTheSourceCodePageByteForByte) {
  std::string out;
  Jet3TextToSource("AA\xC0\xFF" "AA", out);
  EXPECT_EQ(out, "AA\xC0\xFF" "AA");
  EXPECT_EQ(SourceToUtf8(out), "AAАяAA");
  // 0x98 is undefined in Windows-1251.
  Jet3TextToSource("A\x98" "B", out);
  EXPECT_EQ(out, "A?B");
  Jet3TextToSource(std::string("A\0B", 3), out);
  EXPECT_EQ(out, "A");
}

TEST(LongValueHeadTest, TellsWhereTheBytesAre) {
  const auto head = [](std::uint32_t length, std::uint32_t pageRow) {
    std::string bytes(LongValueHeadBytes, '\0');
    std::memcpy(bytes.data(), &length, 4);
    std::memcpy(bytes.data() + 4, &pageRow, 4);
    return ReadLongValueHead(reinterpret_cast<const unsigned char*>(bytes.data()));
  };
  const LongValueHead inRow = head(0x80000000u | 10, 0);
  EXPECT_EQ(inRow.Place, LongValueHead::Where::InRow);
  EXPECT_EQ(inRow.Length, 10u);
  const LongValueHead onePage = head(0x40000000u | 2000, 0x1234);
  EXPECT_EQ(onePage.Place, LongValueHead::Where::OnePage);
  EXPECT_EQ(onePage.PageRow, 0x1234u);
  const LongValueHead chain = head(2000000, 0x5601);
  EXPECT_EQ(chain.Place, LongValueHead::Where::PageChain);
  EXPECT_EQ(chain.Length, 2000000u);
  EXPECT_EQ(chain.PageRow, 0x5601u);
  EXPECT_EQ(head(0x20000000u, 1).Place, LongValueHead::Where::Unknown);
}

}  // namespace
