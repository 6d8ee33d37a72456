// Rows as tab-separated lines, CSV and JSON: what is quoted and escaped, and the keys of a
// category's JSON objects.
#include <gtest/gtest.h>

#include "app/row_format.h"

namespace {

TEST(RowFormatTest, CsvQuotesOnlyWhatNeedsIt) {
  std::string out;
  AppendCsvRow(out, {"1", "plain", "a,b", "say \"hi\"", "cr\rhere", "", " blank "});
  EXPECT_EQ(out, "1,plain,\"a,b\",\"say \"\"hi\"\"\",\"cr\rhere\",, blank \r\n");
}

// Escaped, a line has one field per cell whatever the cells hold, and every cell can be read back.
TEST(RowFormatTest, TabSeparatedCellsAreEscapedUnlessRaw) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"Acme Ltd, \"x\" / Срочно", "Acme Ltd, \"x\" / Срочно"},
      {"Acme\tLtd", "Acme\\tLtd"},
      {"C:\\dir\\t", "C:\\\\dir\\\\t"},  // a backslash before a t is no tab
      {std::string("\x00\x01\x1A\x1F\x7F\r\n", 7), "\\x00\\x01\\x1A\\x1F\\x7F\\x0D\\x0A"},
      {"\xD1\xF0 \x80\xFF", "\xD1\xF0 \x80\xFF"},  // bytes from 0x80 as they are
  };
  for (const auto& [cell, shown] : cases) {
    std::string out = "x";
    AppendTsvRow(out, {"7", cell, cell});
    EXPECT_EQ(out, "x7\t" + shown + "\t" + shown + "\n") << testing::PrintToString(cell);
    std::string raw;
    AppendRawTsvRow(raw, {"7", cell});
    EXPECT_EQ(raw, "7\t" + cell + "\n");
  }
}

// A path keeps its backslashes (Windows' separator); a tab or a control byte is escaped.
TEST(RowFormatTest, PathsKeepTheirBackslashes) {
  EXPECT_EQ(EscapedPath("D:\\Мастерская 1\\out\\A.csv"), "D:\\Мастерская 1\\out\\A.csv");
  EXPECT_EQ(EscapedPath("/tmp/a\tb\x01/c"), "/tmp/a\\tb\\x01/c");
  EXPECT_EQ(EscapedField("a\tb\\c"), "a\\tb\\\\c");
}

TEST(RowFormatTest, CsvForExcelQuotesAtItsSeparator) {
  std::string out;
  AppendCsvRow(out, {"1", "a;b", "a,b", "say \"hi\"", "lf\nhere", "Иванов"}, ';');
  EXPECT_EQ(out, "1;\"a;b\";a,b;\"say \"\"hi\"\"\";\"lf\nhere\";Иванов\r\n");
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
      // A byte that is not part of valid UTF-8: its value as a code point, so the JSON is valid.
      {"\xD1\xF0\xEE\xF7\xED\xEE", "\"\\u00D1\\u00F0\\u00EE\\u00F7\\u00ED\\u00EE\""},
      {"\xD0\xA1 \xD1 \x98", "\"С \\u00D1 \\u0098\""},
      {"\xE2\x82 \xC0\x80", "\"\\u00E2\\u0082 \\u00C0\\u0080\""},  // cut and overlong forms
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
