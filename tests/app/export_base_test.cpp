// export: every category to a file of its own, the file system deciding which names are one
// (on Windows, letter case in every script), written beside DIR and moved in whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "app/export_base.h"
#include "app/export_staging.h"
#include "platform/file_system.h"
#include "platform/path_text.h"
#include "tests/common/test_files.h"

namespace {

namespace fs = std::filesystem;

std::string BaseOf(const std::vector<std::pair<std::string, std::string>>& categories) {
  std::string text = "CATEGORIES=" + std::to_string(categories.size()) + "\r\n";
  for (const auto& [name, cell] : categories)
    text += "NAME=" + name + "\r\nLASTID=1\r\nCOLS=1\r\nROWS=1\r\nID\r\nName\r\n1\r\n" + cell + "\r\n";
  return text;
}

std::vector<std::string> FilesIn(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(platform::PathFromUtf8(dir)))
    names.push_back(platform::PathToUtf8(entry.path().filename()));
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start));
  return lines;
}

class ExportBaseTest : public ::testing::Test {
 protected:
  // Loads the base text, exports it into dir; what the export printed.
  std::string Export(const std::string& baseText, const std::string& dir, ExportOptions options) {
    WriteFileBytes(dir_ / "b.sdb", baseText);
    TBaseRec base;
    InitBase(base, dir_ / "b.sdb");
    EXPECT_TRUE(ReadBase(base)) << LastErrorText;
    platform::RemoveFile(dir_ / "out.txt");  // a refused export leaves one
    {
      platform::File file = platform::File::Open(dir_ / "out.txt", platform::File::Mode::CreateNew,
                                                 platform::File::Share::All);
      ToolOutput out(file, "out.txt");
      ExportBase(base, dir, options, out);
      out.Flush();
    }
    const std::string printed = ReadFileBytes(dir_ / "out.txt");
    platform::RemoveFile(dir_ / "out.txt");
    return printed;
  }

  TempDir dir_;
};

// Names that differ only in letter case outside the letters the tool folds: two files where the
// file system tells them apart (Linux), a "_2" where it does not (Windows); never one category's
// rows in the other's file.
TEST_F(ExportBaseTest, NamesOneOnlyToTheFileSystemGetASuffix) {
  const std::vector<std::pair<std::string, std::string>> categories = {
      {"ҐУДЗИКИ", "a"}, {"ґудзики", "b"}, {"ӘЛЕМ", "c"}, {"әлем", "d"}, {"ȘCOALA", "e"},
      {"școala", "f"},  {"ԱՐԴ", "g"},     {"արդ", "h"},  {"ＡＢＣ", "i"}, {"ａｂｃ", "j"},
      {"ORDERS", "k"},  {"orders", "l"}};
  const std::string dir = dir_ / "out";
  const std::vector<std::string> lines = Lines(Export(BaseOf(categories), dir, {}));
  ASSERT_EQ(lines.size(), categories.size());
  std::vector<std::string> files;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const auto& [name, cell] = categories[i];
    const std::string start = name + "\t1\t" + dir + platform::FolderSeparator();
    ASSERT_TRUE(lines[i].starts_with(start)) << lines[i];
    const std::string file = lines[i].substr(start.size());
    EXPECT_EQ(ReadFileBytes(dir + "/" + file), "ID,Name\r\n1," + cell + "\r\n") << name;
    files.push_back(file);
  }
  std::sort(files.begin(), files.end());
  EXPECT_EQ(FilesIn(dir), files);
  EXPECT_EQ(FilesIn(dir_.Path()), (std::vector<std::string>{"b.sdb", "out"}));  // nothing beside
  // The letters the tool folds get "_2" on every system.
  EXPECT_EQ(lines.back(), "orders\t1\t" + dir + platform::FolderSeparator() + "orders_2.csv");
}

// --excel: UTF-8 with its byte-order mark, ";" between fields, CR LF, quoted at ";".
TEST_F(ExportBaseTest, ExcelFilesOpenInColumns) {
  const std::string dir = dir_ / "xl";
  Export(BaseOf({{"CLIENTS", "Иванов; Петров"}, {"FIRMS", "Acme, Ltd"}}), dir,
         {.Form = RowForm::Excel});
  EXPECT_EQ(ReadFileBytes(dir + "/CLIENTS.csv"), "\xEF\xBB\xBFID;Name\r\n1;\"Иванов; Петров\"\r\n");
  EXPECT_EQ(ReadFileBytes(dir + "/FIRMS.csv"), "\xEF\xBB\xBFID;Name\r\n1;Acme, Ltd\r\n");
}

// Into a folder that holds files: only with force, which replaces the files of its names and
// leaves the rest.
TEST_F(ExportBaseTest, ForceReplacesOnlyItsOwnNames) {
  const std::string dir = dir_ / "out";
  fs::create_directory(platform::PathFromUtf8(dir));
  WriteFileBytes(dir + "/A.csv", "old");
  WriteFileBytes(dir + "/keep.txt", "mine");
  EXPECT_THROW(Export(BaseOf({{"A", "new"}}), dir, {}), std::runtime_error);
  EXPECT_EQ(ReadFileBytes(dir + "/A.csv"), "old");
  Export(BaseOf({{"A", "new"}}), dir, {.Force = true});
  EXPECT_EQ(ReadFileBytes(dir + "/A.csv"), "ID,Name\r\n1,new\r\n");
  EXPECT_EQ(ReadFileBytes(dir + "/keep.txt"), "mine");
  EXPECT_EQ(FilesIn(dir), (std::vector<std::string>{"A.csv", "keep.txt"}));
  EXPECT_EQ(FilesIn(dir_.Path()), (std::vector<std::string>{"b.sdb", "out"}));
}

// The staging folder: a name taken there gets the next free suffix; a move out never replaces
// unless asked; what is not moved out goes with the folder.
TEST_F(ExportBaseTest, StagingCreatesExclusivelyAndMovesWithoutReplacing) {
  const std::string dir = dir_ / "d";
  fs::create_directory(platform::PathFromUtf8(dir));
  std::string staged;
  {
    ExportStaging staging(dir);
    std::string first = "A.csv", second = "A.csv", third = "A.csv", left = "B.csv";
    staging.Create(first);
    staging.Create(second);
    staging.Create(third);
    platform::File kept = staging.Create(left);
    ASSERT_EQ(kept.Write("x", 1), 1);
    kept.Reset();
    EXPECT_EQ(first, "A.csv");
    EXPECT_EQ(second, "A_2.csv");
    EXPECT_EQ(third, "A_3.csv");
    EXPECT_EQ(FilesIn(dir_.Path()), (std::vector<std::string>{"d", "d.sbase-export"}));
    WriteFileBytes(dir + "/A.csv", "old");
    EXPECT_THROW(staging.MoveOut("A.csv", dir + "/A.csv", false), std::runtime_error);
    EXPECT_EQ(ReadFileBytes(dir + "/A.csv"), "old");
    staging.MoveOut("A.csv", dir + "/A.csv", true);
    EXPECT_EQ(ReadFileBytes(dir + "/A.csv"), "");
    staging.MoveOut("A_2.csv", dir + "/A_2.csv", false);
  }
  EXPECT_EQ(FilesIn(dir_.Path()), (std::vector<std::string>{"d"}));
  EXPECT_EQ(FilesIn(dir), (std::vector<std::string>{"A.csv", "A_2.csv"}));
}

}  // namespace
