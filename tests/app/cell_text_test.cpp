// How the sbase tool shows a cell: valid UTF-8 as it is, anything else taken as Windows-1251.
#include <gtest/gtest.h>

#include "app/cell_text.h"
#include "fileutil/code_page.h"

namespace {

struct CellCase {
  const char* Name;
  std::string Stored;
  std::string Shown;
};

TEST(CellTextTest, ValidUtf8PassesAndEverythingElseIsWindows1251) {
  ASSERT_EQ(SourceCodePage, "WINDOWS-1251");
  const CellCase cases[] = {
      {"empty", "", ""},
      {"ASCII", "Acme, \"Ltd\"\t+7 (495) 123-45-67", "Acme, \"Ltd\"\t+7 (495) 123-45-67"},
      {"UTF-8 Cyrillic", "\xD0\xA1\xD1\x80\xD0\xBE\xD1\x87\xD0\xBD\xD0\xBE", "Срочно"},
      {"UTF-8 beyond Cyrillic", "\xE2\x82\xAC \xF0\x9F\x98\x80", "€ 😀"},
      {"1251 Cyrillic", "\xD1\xF0\xEE\xF7\xED\xEE", "Срочно"},
      {"1251 with ASCII", "\xF2\xE5\xEB. \xB9 5, \xC8\xE2\xE0\xED\xEE\xE2", "тел. № 5, Иванов"},
      {"1251 letters that pair as UTF-8", "\xC4\xB9 \xD1", "Д№ С"},
      // One byte that is not UTF-8 makes the whole cell Windows-1251, its UTF-8 part included.
      {"UTF-8 and a 1251 byte", "\xD0\xA1 \xD1", "РЎ С"},
      {"0x98, undefined in 1251", "a\x98z", "a?z"},
      {"0x98 alone", "\x98", "?"},
      {"1251 with CSV's own bytes", "\"\xC0\",\xC1\r", "\"А\",Б\r"},
  };
  for (const CellCase& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(CellTextOf(c.Stored, CellText::Utf8), c.Shown);
    EXPECT_EQ(CellTextOf(c.Stored, CellText::Raw), c.Stored);
    std::string appended = "x";
    AppendCellText(appended, c.Stored, CellText::Utf8);
    EXPECT_EQ(appended, "x" + c.Shown);
  }
  std::vector<std::string> row;
  for (const CellCase& c : cases) row.push_back(c.Stored);
  std::vector<std::string> raw = row;
  ToCellText(raw, CellText::Raw);
  EXPECT_EQ(raw, row);
  ToCellText(row, CellText::Utf8);
  for (std::size_t i = 0; i < row.size(); ++i) EXPECT_EQ(row[i], cases[i].Shown) << cases[i].Name;
}

// In the columns the converter keeps in Windows-1251, a cell valid as UTF-8 by chance is read
// by the script each reading gives; in every other column as above.
TEST(CellTextTest, SourceCodePageColumnsTellAChanceUtf8Cell) {
  const CellCase cases[] = {
      {"1251 Ні, UTF-8 ͳ (Greek)", "\xCD\xB3", "Ні"},
      {"1251 Ді, UTF-8 ĳ (beyond Latin-1)", "\xC4\xB3", "Ді"},
      {"1251 Юі, UTF-8 ޳ (Thaana)", "\xDE\xB3", "Юі"},
      {"UTF-8 Cyrillic stays", "\xD0\x9D\xD1\x96", "Ні"},
      {"UTF-8 Latin-1 stays", "caf\xC3\xA9", "café"},
      {"ASCII", "+7 (495) 123", "+7 (495) 123"},
      {"not UTF-8: 1251 as ever", "\xD1\xF0\xEE\xF7\xED\xEE", "Срочно"},
      // Neither reading is Cyrillic or Latin text (a 1251 control byte): UTF-8, as elsewhere.
      {"UTF-8 Greek with a tab", "\t\xCE\xB1", "\tα"},
      {"UTF-8 beyond both", "\xE2\x82\xAC \xF0\x9F\x98\x80", "€ 😀"},
  };
  for (const CellCase& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(CellTextOf(c.Stored, CellText::Utf8, ColumnKind::SourceCodePage), c.Shown);
    EXPECT_EQ(CellTextOf(c.Stored, CellText::Raw, ColumnKind::SourceCodePage), c.Stored);
  }
  EXPECT_EQ(CellTextOf("\xCD\xB3", CellText::Utf8), "ͳ");  // any other column: UTF-8 as it is
  std::vector<std::string> row{"1", "\xCD\xB3", "\xCD\xB3"};
  ToCellText(row, CellText::Utf8, {ColumnKind::Text, ColumnKind::SourceCodePage});
  EXPECT_EQ(row, (std::vector<std::string>{"1", "Ні", "ͳ"}));
}

}  // namespace
