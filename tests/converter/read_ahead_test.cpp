// The direct reader's read ahead: a thread of its own reads each table, in the order the run
// copies them, and hands on decoded rows; what it gives is what a read in one thread gives.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "converter/mdb_source.h"
#include "converter/read_ahead_source.h"
#include "converter/run_error.h"
#include "converter/source_db.h"
#include "platform/path_text.h"
#include "platform/program.h"
#include "stored_rows.h"

namespace {

namespace fs = std::filesystem;

std::string ReadBytes(const std::string& path) {
  std::ifstream in(platform::PathFromUtf8(path), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string Fixture(const std::string& path) {
  // Fixtures kept compressed are unpacked by the build.
  if (path.starts_with("full_values/"))
    return ReadBytes(std::string(FULL_VALUES_FIXTURE_DIR) + "/" + path.substr(12));
  return ReadBytes(std::string(FIXTURES_DIR) + "/" + path);
}

class CollectedWarnings : public SourceWarnings {
 public:
  void Warn(const std::string& text) override { Lines.push_back(text); }
  std::vector<std::string> Lines;
};

struct TableRead {
  std::vector<std::vector<std::string>> Rows;
  std::optional<std::size_t> Counted;
};

class ReadAheadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() /
              ("kxconvert_read_ahead_" + std::to_string(platform::ProcessId()));
    fs::create_directories(folder_);
    source_ = platform::PathToUtf8(folder_ / "Tarnvik2.dat");
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }

  void PlaceSource(const std::string& bytes) {
    std::ofstream out(folder_ / "Tarnvik2.dat", std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.flush());
  }
  std::unique_ptr<SourceDb> OpenDirect() { return OpenMdbSource(source_, warnings_); }
  std::unique_ptr<SourceDb> OpenReadAhead() {
    return OpenMdbSourceReadAhead(source_, SevenTables(), warnings_);
  }
  static std::vector<std::string> SevenTables() {
    return {"Clients", "Firms", "Types", "Users", "MainTable", "Repaired", "Details"};
  }
  static TableRead ReadAll(SourceDb& db, const std::string& table) {
    TableRead read;
    const auto cursor = db.Select(table);
    const std::vector<std::string> names = cursor->Fields().Names();
    read.Counted = cursor->Counted();
    while (cursor->Next()) {
      std::vector<std::string>& row = read.Rows.emplace_back();
      for (const std::string& name : names) row.push_back(cursor->Row().Field(name));
    }
    return read;
  }

  fs::path folder_;
  std::string source_;
  CollectedWarnings warnings_;
};

// Everything a read gives, in the order it gives it: each table's fields and count, each row
// (its fields and place), each warning where it comes, the counts at the end, the error that
// ends the read.
std::vector<std::string> Transcript(SourceDb& db, CollectedWarnings& warnings) {
  std::vector<std::string> lines;
  const auto given = [&] {
    for (const std::string& line : warnings.Lines) lines.push_back("warning: " + line);
    warnings.Lines.clear();
  };
  const auto joined = [](std::span<const std::string> values) {
    std::string text;
    for (const std::string& value : values) text += value + "|";
    return text;
  };
  given();
  for (const char* table : {"Clients", "Firms", "Types", "Users", "MainTable", "Repaired", "Details"}) {
    try {
      const auto cursor = db.Select(table);
      given();
      lines.push_back(std::string("table ") + table + " of " +
                      std::to_string(cursor->Counted().value_or(0)) + ": " +
                      joined(cursor->Fields().Names()));
      while (cursor->Next()) {
        given();
        lines.push_back(joined(cursor->Row().Values()) + " at " +
                        std::to_string(cursor->Row().Position()) + ", " + cursor->Row().Describe());
      }
      given();
      lines.push_back("read " + std::to_string(cursor->Fetched()));
    } catch (const RunError& e) {
      given();
      lines.push_back(std::string("error: ") + e.what());
      break;
    }
  }
  return lines;
}

// Read ahead in a thread of its own, every source gives what the direct read gives, in the same
// order: rows over many blocks, long memos, damaged values, a table read in part with what the
// library said, and a missing table.
TEST_F(ReadAheadTest, ReadAheadGivesWhatTheDirectReadGivesInItsOrder) {
  std::string damaged = Fixture("full_values/Tarnvik2.dat");
  PlaceSource(damaged);
  const std::size_t date = StoredValueOffset(source_, "MainTable", "GetDate", 4);
  ASSERT_NE(date, std::string::npos);
  const double far = -1e300;
  std::memcpy(damaged.data() + date, &far, sizeof far);
  const std::string large = ReadBytes(LARGE_FIXTURE_DIR "/Tarnvik2.dat");
  ASSERT_GT(large.size(), 2800000u);
  const std::vector<std::pair<std::string, std::string>> sources = {
      {"edge", Fixture("edge/Tarnvik2.dat")},
      {"large", large},
      {"full_values", Fixture("full_values/Tarnvik2.dat")},
      {"damaged full_values", damaged},
      {"cut large", large.substr(0, 2800000)},
      {"missing_table", Fixture("missing_table/Tarnvik2.dat")}};
  for (const auto& [name, bytes] : sources) {
    PlaceSource(bytes);
    std::vector<std::string> direct, readAhead;
    {
      const auto db = OpenDirect();
      direct = Transcript(*db, warnings_);
    }
    {
      const auto db = OpenReadAhead();
      readAhead = Transcript(*db, warnings_);
    }
    EXPECT_GT(direct.size(), 7u) << name;
    EXPECT_TRUE(direct == readAhead) << name;
  }
}

// Asked for the tables in another order than read ahead (a check of every table before the
// copy), the source reads each table asked for directly, whole.
TEST_F(ReadAheadTest, ReadAheadAskedOutOfItsOrderReadsDirectly) {
  PlaceSource(Fixture("edge/Tarnvik2.dat"));
  const auto db = OpenReadAhead();
  EXPECT_EQ(ReadAll(*db, "Users").Rows.size(), 5u);
  for (const std::string& table : SevenTables()) {
    const TableRead read = ReadAll(*db, table);
    EXPECT_EQ(read.Counted, read.Rows.size()) << table;
    EXPECT_GT(read.Rows.size(), 0u) << table;
  }
  // The next table asked for while the last one's cursor is still in the middle of it.
  const auto again = OpenReadAhead();
  const auto clients = again->Select("Clients");
  ASSERT_TRUE(clients->Next());
  EXPECT_EQ(ReadAll(*again, "Firms").Rows.size(), 4u);
  EXPECT_EQ(warnings_.Lines, std::vector<std::string>{});
}

}  // namespace
