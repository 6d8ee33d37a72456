// Whether a table's Id is its key, read from the table's own indexes in the file through MDB
// Tools' library: only a unique index on Id alone makes it one.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "converter/mdb_source.h"
#include "converter/run_error.h"
#include "platform/path_text.h"
#include "platform/program.h"

namespace {

namespace fs = std::filesystem;

std::string ReadBytes(const std::string& path) {
  std::ifstream in(platform::PathFromUtf8(path), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct KeyCase {
  const char* Name;
  std::string Source;
  std::vector<std::string> Tables;
  std::vector<bool> Keyed;
};

void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.Name; }

std::string RepeatedId(const std::string& name) {
  return std::string(REPEATED_ID_FIXTURE_DIR) + "/" + name + ".dat";
}

class IdKeyFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("kxconvert_id_key_" + std::to_string(platform::ProcessId()));
    fs::create_directories(folder_);
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }
  // The bytes placed as Tarnvik2.dat; its path.
  std::string Place(const std::string& bytes) {
    std::ofstream out(folder_ / "Tarnvik2.dat", std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    EXPECT_TRUE(out.flush());
    return platform::PathToUtf8(folder_ / "Tarnvik2.dat");
  }

  fs::path folder_;
};

class IdKeyTest : public IdKeyFileTest, public ::testing::WithParamInterface<KeyCase> {};

// Users of the repeated Id fixtures has no index, one that allows duplicates, a unique index or
// its primary key on Id; Clients has none. A table that the file does not have counts as keyed
// (damage rather than data), and so does one whose definition cannot be read.
TEST_P(IdKeyTest, OnlyAUniqueIndexOnIdMakesItTheKey) {
  const KeyCase& c = GetParam();
  const std::string bytes = ReadBytes(c.Source);
  ASSERT_FALSE(bytes.empty()) << c.Source;
  EXPECT_EQ(TablesKeyedById(Place(bytes), c.Tables), c.Keyed);
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, IdKeyTest,
    ::testing::Values(
        KeyCase{"no_key", RepeatedId("no_key"), {"Users", "Clients", "Estimates"}, {false, false, true}},
        KeyCase{"duplicates_ok", RepeatedId("duplicates_ok"), {"Users", "Clients"}, {false, false}},
        KeyCase{"unique_index", RepeatedId("unique_index"), {"Users", "Clients"}, {true, false}},
        // Names of tables in any letter case, as the reader finds them.
        KeyCase{"primary_key", RepeatedId("primary_key"), {"USERS", "clients"}, {true, false}},
        KeyCase{"page_copied_primary_key", RepeatedId("page_copied_primary_key"),
                {"Clients", "MainTable", "Repaired"}, {false, true, false}},
        // Its MainTable definition page holds another table's definition: no Id at all.
        KeyCase{"table_definition_replaced",
                std::string(DAMAGED_FIXTURE_DIR) + "/table_definition_replaced.dat",
                {"Clients", "MainTable"}, {false, false}}),
    [](const ::testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.Name); });

// A file that the library cannot open ends the run with the reader's own error.
TEST_F(IdKeyFileTest, AFileThatIsNoAccessFileEndsTheRun) {
  const std::string path = Place(std::string(8192, 'x'));
  try {
    TablesKeyedById(path, {"Users"});
    ADD_FAILURE() << "no error";
  } catch (const RunError& error) {
    EXPECT_NE(std::string(error.what()).find("as an Access file"), std::string::npos) << error.what();
  }
}

}  // namespace
