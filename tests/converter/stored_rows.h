#pragma once
// Where a row or a value of a table is stored in an Access file, found through MDB Tools' library
// itself: for tests that damage a file at a chosen place.
#include <glib.h>  // before the library's header
#include <mdbtools.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>

inline // Walks the rows of a table whose "Id" (a long integer in the first column) is id, through the
// library itself, until found says it has what it looked for; the handle and the table at the
// row are given to it. False when the file or the table cannot be read.
bool FindStoredRow(const std::string& path, const std::string& table, std::int32_t id,
                   const std::function<bool(MdbHandle*, MdbTableDef*)>& found) {
  const std::unique_ptr<MdbHandle, void (*)(MdbHandle*)> mdb(mdb_open(path.c_str(), MDB_NOFLAGS),
                                                             mdb_close);
  if (mdb == nullptr || mdb_read_catalog(mdb.get(), MDB_TABLE) == nullptr) return false;
  bool done = false;
  for (guint i = 0; i < mdb->catalog->len && !done; ++i) {
    auto* entry = static_cast<MdbCatalogEntry*>(g_ptr_array_index(mdb->catalog, i));
    if (table != entry->object_name) continue;
    MdbTableDef* def = mdb_read_table(entry);
    if (def == nullptr) continue;
    if (mdb_read_columns(def) != nullptr) {
      mdb_rewind_table(def);
      auto* key = static_cast<MdbColumn*>(g_ptr_array_index(def->columns, 0));
      while (!done && mdb_fetch_row(def)) {
        std::int32_t rowId = 0;
        std::memcpy(&rowId, mdb->pg_buf + key->cur_value_start, 4);
        if (rowId == id) done = found(mdb.get(), def);
      }
    }
    mdb_free_tabledef(def);
  }
  return true;
}

inline // The place in the file of a column's stored value in the row with that "Id"; npos when there
// is none.
std::size_t StoredValueOffset(const std::string& path, const std::string& table,
                              const std::string& column, std::int32_t id) {
  std::size_t offset = std::string::npos;
  FindStoredRow(path, table, id, [&](MdbHandle* mdb, MdbTableDef* def) {
    for (guint c = 0; c < def->num_cols; ++c) {
      auto* col = static_cast<MdbColumn*>(g_ptr_array_index(def->columns, c));
      if (column == col->name)
        offset = static_cast<std::size_t>(mdb->cur_pg) * static_cast<std::size_t>(mdb->fmt->pg_size) +
                 static_cast<std::size_t>(col->cur_value_start);
    }
    return offset != std::string::npos;
  });
  return offset;
}

inline // The place in the file and the length of the row with that "Id"; {npos, 0} when there is none.
std::pair<std::size_t, std::size_t> StoredRow(const std::string& path, const std::string& table,
                                              std::int32_t id) {
  std::pair<std::size_t, std::size_t> row{std::string::npos, 0};
  FindStoredRow(path, table, id, [&](MdbHandle* mdb, MdbTableDef* def) {
    int start = 0;
    std::size_t length = 0;
    if (mdb_find_row(mdb, static_cast<int>(def->cur_row) - 1, &start, &length) == 0)
      row = {static_cast<std::size_t>(mdb->cur_pg) * static_cast<std::size_t>(mdb->fmt->pg_size) +
                 static_cast<std::size_t>(start & 0x1FFF),
             length};
    return row.second != 0;
  });
  return row;
}
