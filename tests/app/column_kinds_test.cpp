// A converted base (the target schema's categories) shows its phone and "Срочно" cells by the
// script each reading gives; any other base as every column.
#include <gtest/gtest.h>

#include "app/category_output.h"
#include "app/column_kinds.h"
#include "converter/target_categories.h"
#include "tests/common/test_files.h"

namespace {

// The target schema's categories, each with one row whose every cell is cell; the first
// category named first instead of its own name.
std::string TargetBase(const std::string& cell, const std::string& first = "ORDERNUM") {
  std::string text = "CATEGORIES=";
  text += std::to_string(std::size(TargetCategories)) + "\r\n";
  for (const TargetCategory& category : TargetCategories) {
    text += "NAME=" + (&category == TargetCategories ? first : std::string(category.Name)) +
            "\r\nLASTID=1\r\nCOLS=" + std::to_string(category.Columns.size()) + "\r\nROWS=1\r\nID\r\n";
    for (std::string_view column : category.Columns) text += std::string(column) + "\r\n";
    text += "1\r\n";
    for (std::size_t i = 0; i < category.Columns.size(); ++i) text += cell + "\r\n";
  }
  return text;
}

class ColumnKindsTest : public ::testing::Test {
 protected:
  // The data row of cat as `dump` prints it.
  std::string DumpedRow(const std::string& baseText, const std::string& cat) {
    WriteFileBytes(dir_ / "b.sdb", baseText);
    TBaseRec base;
    InitBase(base, dir_ / "b.sdb");
    EXPECT_TRUE(ReadBase(base)) << LastErrorText;
    const std::string path = dir_ / (cat + std::to_string(++dumps_) + ".txt");
    {
      platform::File file =
          platform::File::Open(path, platform::File::Mode::CreateNew, platform::File::Share::All);
      ToolOutput out(file, path);
      WriteCategory(base, base.CatData[GetCatIndex(base, cat)], RowForm::Tsv, CellText::Utf8, out);
      out.Flush();
    }
    const std::string text = ReadFileBytes(path);
    return text.substr(text.find('\n') + 1);
  }

  TempDir dir_;
  int dumps_ = 0;
};

TEST_F(ColumnKindsTest, OnlyTheColumnsKeptInTheCodePageOfAConvertedBase) {
  const std::string ni = "\xCD\xB3";  // "Ні" in Windows-1251, "ͳ" as UTF-8
  const std::string base = TargetBase(ni);
  EXPECT_EQ(DumpedRow(base, "CLIENTS"), "1\tͳ\tНі\tͳ\n");
  EXPECT_EQ(DumpedRow(base, "MASTERS"), "1\tͳ\tНі\tͳ\tͳ\tͳ\n");
  std::string orders = "1";
  for (int c = 1; c <= 17; ++c) orders += c == 10 ? "\tНі" : "\tͳ";
  EXPECT_EQ(DumpedRow(base, "ORDERS"), orders + "\n");
  EXPECT_EQ(DumpedRow(base, "FIRMS"), "1\tͳ\n");
  // One category that is not the schema's: no converted base, every column as it is.
  EXPECT_EQ(DumpedRow(TargetBase(ni, "OTHER"), "CLIENTS"), "1\tͳ\tͳ\tͳ\n");
}

}  // namespace
