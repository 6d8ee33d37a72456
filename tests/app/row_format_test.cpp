// Rows as CSV and JSON: what is quoted and escaped, and the keys of a category's JSON objects.
#include <gtest/gtest.h>

#include "app/row_format.h"

namespace {

TEST(RowFormatTest, CsvQuotesOnlyWhatNeedsIt) {
  std::string out;
  AppendCsvRow(out, {"1", "plain", "a,b", "say \"hi\"", "cr\rhere", "", " blank "});
  EXPECT_EQ(out, "1,plain,\"a,b\",\"say \"\"hi\"\"\",\"cr\rhere\",, blank \r\n");
}

TEST(RowFormatTest, JsonStringEscapes) {
  const std::pair<std::string, std::string> cases[] = {
      {"", "\"\""},
      {"plain / text", "\"plain / text\""},
      {"say \"hi\"", "\"say \\\"hi\\\"\""},
      {"C:\\dir\\", "\"C:\\\\dir\\\\\""},
      {std::string("\x00\x01\x08\x09\x0A\x0D\x1A\x1F", 8),
       "\"\\u0000\\u0001\\u0008\\u0009\\u000A\\u000D\\u001A\\u001F\""},
      {"\x7F and \x20", "\"\x7F and \x20\""},       // DEL and blank need no escape
      {"Срочно €😀", "\"Срочно €😀\""},              // UTF-8 kept as it is
  };
  for (const auto& [text, json] : cases) {
    std::string out = "x";
    AppendJsonString(out, text);
    EXPECT_EQ(out, "x" + json) << testing::PrintToString(text);
  }
}

TEST(RowFormatTest, JsonKeysAreUniqueAndNeverEmpty) {
  const std::vector<std::pair<std::vector<std::string>, std::vector<std::string>>> cases = {
      {{"ID", "Name", "City"}, {"ID", "Name", "City"}},
      {{"Num"}, {"ID"}},                                  // column 0 is always "ID"
      {{"ID", "", "x", ""}, {"ID", "1", "x", "3"}},        // an empty name: the column's number
      {{"ID", "a", "a", "a"}, {"ID", "a", "a_2", "a_3"}},  // repeats: the first keeps its name
      {{"ID", "ID", "a_2", "a", "a"}, {"ID", "ID_2", "a_2", "a", "a_3"}},
      {{"ID", "2", ""}, {"ID", "2", "2_2"}},
  };
  for (const auto& [header, keys] : cases) EXPECT_EQ(JsonKeys(header), keys);
}

TEST(RowFormatTest, JsonObjectPairsKeysAndCells) {
  std::string out;
  AppendJsonObject(out, {"ID", "Name", "Note"}, {"7", "A \"b\"", ""});
  EXPECT_EQ(out, "{\"ID\":\"7\",\"Name\":\"A \\\"b\\\"\",\"Note\":\"\"}");
}

}  // namespace
