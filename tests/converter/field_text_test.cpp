// The text form of source fields, and the folding of what a cell cannot hold.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "converter/field_text.h"
#include "platform/odbc.h"  // the SQL types
#include "tests/common/param_names.h"

namespace {

struct TextCase {
  std::int16_t SqlType;
  const char* Driver;
  const char* Expected;
};

// "Decimal_minus_5_0000": the SQL type and what the driver gives.
std::string TextCaseName(const ::testing::TestParamInfo<TextCase>& info) {
  const std::map<std::int16_t, std::string> types = {
      {SQL_INTEGER, "Integer"}, {SQL_SMALLINT, "Smallint"}, {SQL_TINYINT, "Tinyint"},
      {SQL_BIT, "Bit"},         {SQL_DECIMAL, "Decimal"},   {SQL_DOUBLE, "Double"},
      {SQL_FLOAT, "Float"},     {SQL_REAL, "Real"},         {SQL_TYPE_TIMESTAMP, "Timestamp"},
      {SQL_TYPE_DATE, "Date"},  {SQL_VARCHAR, "Varchar"}};
  const std::int16_t type = info.param.SqlType;
  const bool date = type == SQL_TYPE_TIMESTAMP || type == SQL_TYPE_DATE;
  // In a number a sign means something; in a date "-" only separates.
  const std::map<char, std::string> signs = {{'-', "minus"}, {'+', "plus"}};
  std::string name =
      types.contains(type) ? types.at(type) : std::string("Type").append(std::to_string(type));
  return name.append("_").append(TestNamePart(info.param.Driver, date ? decltype(signs){} : signs));
}

class TypedFieldTextTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(TypedFieldTextTest, GivesTheTextForm) {
  const TextCase& c = GetParam();
  EXPECT_EQ(TypedFieldText(c.SqlType, c.Driver), c.Expected) << c.Driver;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TypedFieldTextTest,
    ::testing::Values(
        // integers pass as their digits
        TextCase{SQL_INTEGER, "123", "123"}, TextCase{SQL_SMALLINT, "-7", "-7"},
        TextCase{SQL_TINYINT, "0", "0"},
        // Yes/No
        TextCase{SQL_BIT, "1", "True"}, TextCase{SQL_BIT, "0", "False"},
        // money: no trailing zeros, decimal comma
        TextCase{SQL_DECIMAL, "1500.5000", "1500,5"}, TextCase{SQL_DECIMAL, "10.0000", "10"},
        TextCase{SQL_DECIMAL, "-5.0000", "-5"}, TextCase{SQL_DECIMAL, "0.0100", "0,01"},
        TextCase{SQL_DECIMAL, "-0.0000", "0"},
        // doubles: 15 significant digits, exponent without "+" and leading zeros
        TextCase{SQL_DOUBLE, "2.5", "2,5"}, TextCase{SQL_DOUBLE, "1e+20", "1E20"},
        TextCase{SQL_DOUBLE, "1.5e+20", "1,5E20"}, TextCase{SQL_DOUBLE, "1e-05", "1E-5"},
        TextCase{SQL_DOUBLE, "0.0001", "0,0001"}, TextCase{SQL_DOUBLE, "1e+15", "1E15"},
        TextCase{SQL_DOUBLE, "123456789012345", "123456789012345"},
        TextCase{SQL_FLOAT, "0.1", "0,1"}, TextCase{SQL_REAL, "-2.25e-10", "-2,25E-10"},
        // dates: the time only when it is not midnight, hour without a leading zero
        TextCase{SQL_TYPE_TIMESTAMP, "2020-03-04 00:00:00", "04.03.2020"},
        TextCase{SQL_TYPE_TIMESTAMP, "2020-03-05 09:05:03", "05.03.2020 9:05:03"},
        TextCase{SQL_TYPE_TIMESTAMP, "2022-01-01 00:00:01", "01.01.2022 0:00:01"},
        TextCase{SQL_TYPE_TIMESTAMP, "2021-12-31 23:59:59.000", "31.12.2021 23:59:59"},
        TextCase{SQL_TYPE_DATE, "1999-12-31", "31.12.1999"},
        // what the driver gives for a date it cannot express: no date at all
        TextCase{SQL_TYPE_TIMESTAMP, "1900-01-00 00:00:00", ""},
        TextCase{SQL_TYPE_TIMESTAMP, "2020-00-10 10:00:00", ""}, TextCase{SQL_TYPE_DATE, "1900-01-00", ""},
        TextCase{SQL_TYPE_TIMESTAMP, "1899-12-30 00:00:00", "30.12.1899"},
        // text is left as it is, also when it looks like a number
        TextCase{SQL_VARCHAR, "07", "07"}, TextCase{SQL_VARCHAR, "1.50", "1.50"},
        TextCase{SQL_VARCHAR, "True", "True"}),
    TextCaseName);

TEST(FieldTextTest, NullAndNoDataAreEmpty) {
  for (std::int16_t type : {SQL_INTEGER, SQL_BIT, SQL_DECIMAL, SQL_TYPE_TIMESTAMP, SQL_VARCHAR})
    EXPECT_EQ(FieldText(type, u""), "") << type;
}

TEST(FieldTextTest, TextComesInTheSourceCodePage) {
  // "Ёлкин" in Windows-1251; a character it lacks becomes "?".
  EXPECT_EQ(FieldText(SQL_VARCHAR, u"Ёлкин"), "\xA8\xEB\xEA\xE8\xED");
  EXPECT_EQ(FieldText(SQL_VARCHAR, u"a\u4E2Db"), "a?b");
}

TEST(FieldTextTest, LineBreaksOfAMemoAreFolded) {
  EXPECT_EQ(FieldText(SQL_LONGVARCHAR, u"line 1\r\nline 2\nend\x1A"), "line 1 line 2 end");
}

}  // namespace

namespace {

// Money comes as decimal text; its text form must be what the number itself gives, whichever way
// it is made.
TEST(FieldTextTest, DecimalTextGivesTheTextFormOfItsValue) {
  std::vector<std::string> texts = {"0.0000", "-0.0000", "0.0001", "0.00001", "-0.0010",
                                    "999999999999999", "1000000000000000", "123456789012345.5",
                                    "99999999999999.9", "0.000123456789012345", "007.50", "5.",
                                    ".5", "-.25", "12345678901234.0000", "1500.5000"};
  std::uint32_t state = 99;
  const auto next = [&] { return state = state * 1103515245u + 12345u, state >> 8; };
  for (int n = 0; n < 20000; ++n) {
    std::string text = next() % 4 == 0 ? "-" : "";
    const unsigned whole = next() % 18, fraction = next() % 8;
    for (unsigned k = 0; k < whole; ++k) text += static_cast<char>('0' + next() % (k == 0 ? 3 : 10));
    if (whole == 0 || fraction > 0) text += '.';
    for (unsigned k = 0; k < fraction; ++k) text += static_cast<char>('0' + next() % 10);
    if (text == "." || text == "-.") text += '0';
    texts.push_back(text);
  }
  for (const std::string& text : texts)
    ASSERT_EQ(TypedFieldText(SQL_DECIMAL, text), FloatText(std::strtod(text.c_str(), nullptr))) << text;
}

}  // namespace
