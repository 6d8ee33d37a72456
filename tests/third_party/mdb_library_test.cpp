// MDB Tools' library as the build has it: Debian's on Linux (or this repository's copy with
// KXCONVERT_VENDORED_MDB), the copy in third_party/mdbtools on Windows. What it reads of every
// fixture must be what Debian's library reads on Linux: the lists in catalogs/ were written from
// it. Then the library's own text conversion, large page numbers and file names.
#include <gtest/gtest.h>

#include <glib.h>  // before the library's header, which opens extern "C" around it
#include <mdbtools.h>

#include <iconv.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "fileutil/stderr_capture.h"
#include "tests/common/scoped_env.h"
#include "tests/common/test_files.h"

namespace {

struct HandleClose {
  void operator()(MdbHandle* handle) const { mdb_close(handle); }
};
using Handle = std::unique_ptr<MdbHandle, HandleClose>;

struct TableFree {
  void operator()(MdbTableDef* table) const { mdb_free_tabledef(table); }
};
using Table = std::unique_ptr<MdbTableDef, TableFree>;

// The library's own settings from the environment, none of them set.
class LibraryEnvironment {
 private:
  ScopedEnv iconv_{"MDBICONV", nullptr};
  ScopedEnv options_{"MDBOPTS", nullptr};
  ScopedEnv path_{"MDBPATH", nullptr};
  ScopedEnv charset_{"MDB_JET3_CHARSET", nullptr};
};

struct TableEntry {
  std::string Name;
  long Page;
};

// The tables of the catalog, read from the catalog table's rows (its definition on page 2) as
// the direct reader reads them: the library's own read of the catalog loops for ever on a
// damaged property record. False when there is no catalog to read.
bool ReadTableList(MdbHandle& mdb, std::vector<TableEntry>& tables) {
  MdbCatalogEntry catalog{};
  catalog.mdb = &mdb;
  catalog.object_type = MDB_TABLE;
  catalog.table_pg = 2;
  std::snprintf(catalog.object_name, sizeof catalog.object_name, "%s", "MSysObjects");
  const Table table(mdb_read_table(&catalog));
  if (!table || table->usage_map == nullptr || table->map_sz <= 0 || !mdb_read_columns(table.get()))
    return false;
  const auto size = static_cast<std::size_t>(mdb.bind_size) + 1;
  std::vector<char> id(size), name(size), type(size);
  const std::pair<const char*, std::vector<char>*> bound[] = {{"Id", &id}, {"Name", &name}, {"Type", &type}};
  for (const auto& [column, buffer] : bound)
    if (mdb_bind_column_by_name(table.get(), const_cast<char*>(column), buffer->data(), nullptr) == -1)
      return false;
  mdb_rewind_table(table.get());
  while (mdb_fetch_row(table.get()))
    if ((std::atoi(type.data()) & 0x7F) == MDB_TABLE) tables.push_back({name.data(), std::atol(id.data()) & 0x00FFFFFF});
  return true;
}

// What the library reads of a file, as text: each table of the catalog with its page, its own
// count of rows, its columns (name, type, size, precision, scale) and the rows fetched; then what
// the library wrote to standard error meanwhile.
std::string CatalogText(const std::string& path) {
  const LibraryEnvironment environment;
  std::string text;
  StderrCapture capture;
  const Handle mdb(mdb_open(path.c_str(), MDB_NOFLAGS));
  std::vector<TableEntry> tables;
  if (!mdb) {
    text += "cannot open\n";
  } else if (!ReadTableList(*mdb, tables)) {
    text += "no catalog\n";
  }
  for (const TableEntry& entry : tables) {
    MdbCatalogEntry catalogEntry{};
    catalogEntry.mdb = mdb.get();
    catalogEntry.object_type = MDB_TABLE;
    catalogEntry.table_pg = entry.Page;
    std::snprintf(catalogEntry.object_name, sizeof catalogEntry.object_name, "%s", entry.Name.c_str());
    text += "table " + entry.Name + " page " + std::to_string(entry.Page);
    const Table table(mdb_read_table(&catalogEntry));
    if (!table || !mdb_read_columns(table.get())) {
      text += ": cannot be read\n";
      continue;
    }
    text += " rows " + std::to_string(table->num_rows) + "\n";
    for (guint i = 0; i < table->columns->len; ++i) {
      const auto* column = static_cast<const MdbColumn*>(g_ptr_array_index(table->columns, i));
      text += "  column " + std::string(column->name) + " type " + std::to_string(column->col_type) +
              " size " + std::to_string(column->col_size) + " precision " + std::to_string(column->col_prec) +
              " scale " + std::to_string(column->col_scale) + "\n";
    }
    long fetched = 0;
    if (table->usage_map != nullptr && table->map_sz > 0) {
      mdb_rewind_table(table.get());
      while (mdb_fetch_row(table.get())) ++fetched;
    }
    text += "  fetched " + std::to_string(fetched) + "\n";
  }
  if (const std::string said = capture.Finish(); !said.empty()) text += "library: " + said + "\n";
  return text;
}

struct FixtureFile {
  const char* Name;  // of the expected list in catalogs/
  std::string Path;
};

std::vector<FixtureFile> FixtureFiles() {
  const std::string fixtures = FIXTURES_DIR;
  std::vector<FixtureFile> files;
  for (const char* name : {"bad_status", "edge", "empty", "fraction_price", "missing_field", "missing_table",
                           "old_dates", "sample"})
    files.push_back({name, fixtures + "/" + name + "/Tarnvik2.dat"});
  files.push_back({"large", std::string(LARGE_FIXTURE_DIR) + "/Tarnvik2.dat"});
  files.push_back({"full_values", std::string(FULL_VALUES_FIXTURE_DIR) + "/Tarnvik2.dat"});
  files.push_back({"jet3", fixtures + "/jet3/testIndexCodesV1997.mdb"});
  files.push_back({"damaged_property_record", fixtures + "/damaged/property_record_of_length_0.dat"});
  files.push_back({"damaged_catalog", fixtures + "/damaged/catalog_without_page_map.dat"});
  return files;
}

class CatalogTest : public ::testing::TestWithParam<FixtureFile> {};

TEST_P(CatalogTest, IsWhatDebiansLibraryReads) {
  const FixtureFile& file = GetParam();
  const std::string expected = ReadFileBytes(std::string(CATALOGS_DIR) + "/" + file.Name + ".txt");
  ASSERT_FALSE(expected.empty()) << "no list for " << file.Name;
  EXPECT_EQ(CatalogText(file.Path), expected);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, CatalogTest, ::testing::ValuesIn(FixtureFiles()),
                         [](const ::testing::TestParamInfo<FixtureFile>& info) { return std::string(info.param.Name); });

Handle Open(const std::string& path) {
  const LibraryEnvironment environment;
  Handle mdb(mdb_open(path.c_str(), MDB_NOFLAGS));
  EXPECT_TRUE(mdb) << path;
  return mdb;
}

// A table of the file, with the catalog entry that the library's table points into.
struct OpenTable {
  std::unique_ptr<MdbCatalogEntry> Entry;
  Table Def;
};

OpenTable ReadTable(MdbHandle& mdb, const char* name) {
  std::vector<TableEntry> tables;
  EXPECT_TRUE(ReadTableList(mdb, tables));
  for (const TableEntry& entry : tables) {
    if (entry.Name != name) continue;
    OpenTable table{std::make_unique<MdbCatalogEntry>(), nullptr};
    table.Entry->mdb = &mdb;
    table.Entry->object_type = MDB_TABLE;
    table.Entry->table_pg = entry.Page;
    std::snprintf(table.Entry->object_name, sizeof table.Entry->object_name, "%s", name);
    table.Def.reset(mdb_read_table(table.Entry.get()));
    if (table.Def && mdb_read_columns(table.Def.get())) return table;
  }
  ADD_FAILURE() << "no table " << name;
  return {};
}

// Access 97 text through the library's own conversion (the one that gives the names), set as
// the direct reader sets it: Windows-1251 to UTF-8. Table14 holds "a", the byte N, "a" in its
// row "rowN".
TEST(MdbLibraryTest, Access97TextConvertsAsOnLinux) {
  const Handle mdb = Open(std::string(FIXTURES_DIR) + "/jet3/testIndexCodesV1997.mdb");
  ASSERT_TRUE(mdb);
  mdb_iconv_close(mdb.get());
  mdb->iconv_in = ::iconv_open("UTF-8", "WINDOWS-1251");
  mdb->iconv_out = ::iconv_open("WINDOWS-1251", "UTF-8");
  ASSERT_NE(mdb->iconv_in, reinterpret_cast<iconv_t>(-1));
  const OpenTable open = ReadTable(*mdb, "Table14");
  ASSERT_TRUE(open.Def);
  MdbTableDef* table = open.Def.get();
  const auto size = static_cast<std::size_t>(mdb->bind_size) + 1;
  std::vector<char> name(size), data(size);
  ASSERT_NE(mdb_bind_column(table, 1, name.data(), nullptr), -1);
  ASSERT_NE(mdb_bind_column(table, 2, data.data(), nullptr), -1);
  std::vector<std::pair<std::string, std::string>> rows;
  mdb_rewind_table(table);
  while (mdb_fetch_row(table)) rows.emplace_back(name.data(), data.data());
  EXPECT_EQ(rows.size(), 256u);
  const std::pair<std::string, std::string> expected[] = {
      {"row65", "aAa"},  {"row129", "aЃa"}, {"row136", "a€a"}, {"row152", "a?a"},  // 0x98: undefined
      {"row185", "a№a"}, {"row192", "aАa"}, {"row255", "aяa"}};
  for (const auto& row : expected) {
    bool found = false;
    for (const auto& read : rows) found = found || read == row;
    EXPECT_TRUE(found) << row.first << " is not " << row.second;
  }
}

// A page number whose offset is beyond 4 GB is beyond the end of the file, also where long is
// 32 bits wide: it does not wrap round to the page 2^20 before it.
TEST(MdbLibraryTest, APageBeyondFourGigabytesIsBeyondTheEnd) {
  const Handle mdb = Open(std::string(FIXTURES_DIR) + "/sample/Tarnvik2.dat");
  ASSERT_TRUE(mdb);
  ASSERT_EQ(mdb->fmt->pg_size, 4096);
  const OpenTable open = ReadTable(*mdb, "Clients");
  ASSERT_TRUE(open.Def);
  MdbTableDef* table = open.Def.get();
  mdb_rewind_table(table);
  ASSERT_TRUE(mdb_fetch_row(table));
  const auto page = static_cast<guint32>(mdb->cur_pg);
  const auto row = static_cast<guint32>(table->cur_row - 1);
  void* buffer = nullptr;
  int offset = 0;
  size_t length = 0;
  ASSERT_EQ(mdb_find_pg_row(mdb.get(), static_cast<int>(page << 8 | row), &buffer, &offset, &length), 0);
  StderrCapture capture;
  EXPECT_NE(mdb_find_pg_row(mdb.get(), static_cast<int>((page + 0x100000) << 8 | row), &buffer, &offset, &length), 0);
  EXPECT_NE(capture.Finish().find("is beyond EOF"), std::string::npos);
}

// A source in a folder whose name no ANSI code page holds whole opens by its UTF-8 name.
TEST(MdbLibraryTest, OpensAFileByItsUtf8Name) {
  const TempDir temp;
  const std::u8string base(reinterpret_cast<const char8_t*>(temp.Path().data()), temp.Path().size());
  const std::filesystem::path folder = std::filesystem::path(base) / std::filesystem::path(u8"Мастерская ü 日本");
  std::filesystem::create_directory(folder);
  std::filesystem::copy_file(std::string(FIXTURES_DIR) + "/sample/Tarnvik2.dat", folder / "Tarnvik2.dat");
  const std::u8string name = (folder / "Tarnvik2.dat").u8string();
  const Handle mdb = Open(std::string(name.begin(), name.end()));
  ASSERT_TRUE(mdb);
  EXPECT_TRUE(ReadTable(*mdb, "Clients").Def);
}

}  // namespace
