// The source database read directly through MDB Tools' library. Rows are fetched without bound
// columns (a bound value is formatted into a buffer of the bind size and cut there); each value
// is decoded from the row's own bytes in the page buffer. The library is not trusted with a
// damaged file: what it hands back is checked before use.
#include <glib.h>  // before the library's header, which opens extern "C" around it
#include <mdbtools.h>
// The library's own iconv, whose descriptors its handle keeps: the C library's on Linux, the
// project's platform/win_iconv in the Windows build.
#include <iconv.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "converter/driver_environment.h"
#include "converter/field_text.h"
#include "converter/mdb_source.h"
#include "converter/mdb_values.h"
#include "converter/run_error.h"
#include "converter/source_db.h"
#include "fileutil/code_page.h"
#include "fileutil/line_breaks.h"
#include "fileutil/stderr_capture.h"
#include "platform/file_system.h"

namespace {

struct HandleClose {
  void operator()(MdbHandle* handle) const { mdb_close(handle); }
};
using MdbHandlePtr = std::unique_ptr<MdbHandle, HandleClose>;

struct TableFree {
  void operator()(MdbTableDef* table) const { mdb_free_tabledef(table); }
};
using MdbTablePtr = std::unique_ptr<MdbTableDef, TableFree>;

bool IsJet3(const MdbHandle& mdb) { return mdb.f->jet_version == MDB_VER_JET3; }

constexpr const char* IconvStep =
    "Install the system's character set converters (glibc's gconv modules) and run again.";

// The handle's own character conversion, used for the names of tables and columns: UTF-8 from
// UTF-16 (Jet 4) or from the source code page (Jet 3, whatever the header says). The library
// set it from MDBICONV and MDB_JET3_CHARSET when it opened the file; neither may change it.
void SetNameConversion(MdbHandle& mdb) {
  mdb_iconv_close(&mdb);
  mdb.iconv_in = reinterpret_cast<iconv_t>(-1);
  mdb.iconv_out = reinterpret_cast<iconv_t>(-1);
  const std::string stored = IsJet3(mdb) ? SourceCodePage : "UCS-2LE";
  const iconv_t in = ::iconv_open("UTF-8", stored.c_str());
  if (in == reinterpret_cast<iconv_t>(-1))
    throw RunError("iconv cannot convert from " + stored + " to UTF-8", IconvStep);
  mdb.iconv_in = in;
  const iconv_t out = ::iconv_open(stored.c_str(), "UTF-8");
  if (out == reinterpret_cast<iconv_t>(-1))
    throw RunError("iconv cannot convert from UTF-8 to " + stored, IconvStep);
  mdb.iconv_out = out;
}

// Bytes a fixed-size type needs in the row; 0 for the others.
int StoredSize(int type) {
  switch (type) {
    case MDB_BYTE: return 1;
    case MDB_INT: return 2;
    case MDB_LONGINT:
    case MDB_COMPLEX:
    case MDB_FLOAT: return 4;
    case MDB_MONEY:
    case MDB_DOUBLE:
    case MDB_DATETIME: return 8;
    case MDB_REPID: return 16;
    case MDB_NUMERIC: return NumericBytes;
    case MDB_MEMO:
    case MDB_OLE: return LongValueHeadBytes;
    default: return 0;
  }
}

std::string UuidText(const unsigned char* b) {
  char text[40];
  std::snprintf(text, sizeof text,
                "{%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X%02X%02X}", b[3],
                b[2], b[1], b[0], b[5], b[4], b[7], b[6], b[8], b[9], b[10], b[11], b[12], b[13],
                b[14], b[15]);
  return text;
}

// The list of tables, read from the catalog table (its definition on page 2) into the handle's
// catalog as the library's own read would, less the objects' properties: the library's parser
// of those loops for ever on a property record of length 0, and the reader needs none of them.
// The library's walk over the rows follows the table's page map without a check: a catalog
// without one is refused first. False when the catalog cannot be read.
bool ReadTableList(MdbHandle& mdb) {
  MdbCatalogEntry catalog{};
  catalog.mdb = &mdb;
  catalog.object_type = MDB_TABLE;
  catalog.table_pg = 2;
  std::snprintf(catalog.object_name, sizeof catalog.object_name, "%s", "MSysObjects");
  const MdbTablePtr table(mdb_read_table(&catalog));
  if (!table || table->usage_map == nullptr || table->map_sz <= 0 || !mdb_read_columns(table.get()))
    return false;
  const auto bindSize = static_cast<std::size_t>(mdb.bind_size) + 1;
  std::vector<char> id(bindSize), name(bindSize), type(bindSize), flags(bindSize);
  const std::pair<const char*, std::vector<char>*> bound[] = {
      {"Id", &id}, {"Name", &name}, {"Type", &type}, {"Flags", &flags}};
  for (const auto& [column, buffer] : bound)
    if (mdb_bind_column_by_name(table.get(), const_cast<char*>(column), buffer->data(), nullptr) == -1)
      return false;
  mdb_free_catalog(&mdb);
  mdb.catalog = g_ptr_array_new();
  mdb.num_catalog = 0;
  mdb_rewind_table(table.get());
  while (mdb_fetch_row(table.get())) {
    const int objectType = std::atoi(type.data());
    if (objectType != MDB_TABLE) continue;
    auto* entry = static_cast<MdbCatalogEntry*>(g_malloc0(sizeof(MdbCatalogEntry)));
    entry->mdb = &mdb;
    std::snprintf(entry->object_name, sizeof entry->object_name, "%s", name.data());
    entry->object_type = objectType & 0x7F;
    entry->table_pg = std::atol(id.data()) & 0x00FFFFFF;
    entry->flags = std::atol(flags.data());
    g_ptr_array_add(mdb.catalog, entry);
    ++mdb.num_catalog;
  }
  return true;
}

// One table read row by row. From the read of its definition to the end of its rows, what the
// library writes to standard error is captured: it ends a table early where a page cannot be
// read, and says so only there.
class MdbCursor : public SourceCursor {
 public:
  MdbCursor(MdbHandle& mdb, MdbCatalogEntry& entry, const std::string& table,
            std::size_t filePages, SourceWarnings& warnings)
      : mdb_(mdb), filePages_(filePages), warnings_(warnings), fields_(table, {}) {
    table_.reset(mdb_read_table(&entry));
    // An Access table has at most 255 columns; a damaged definition that claims thousands would
    // have every row cracked into all of them.
    if (table_ && table_->num_cols > MDB_MAX_COLS)
      throw RunError("\"select * from " + table + "\" failed: the definition of the table claims " +
                         std::to_string(table_->num_cols) + " columns" + LibraryOutputInParentheses(),
                     NextStep::RepairTheSource);
    if (!table_ || !mdb_read_columns(table_.get()))
      throw RunError("\"select * from " + table + "\" failed: the definition of the table cannot be "
                     "read" + LibraryOutputInParentheses(),
                     NextStep::RepairTheSource);
    std::vector<std::string> names;
    for (guint i = 0; i < table_->columns->len; ++i) {
      auto* column = static_cast<MdbColumn*>(g_ptr_array_index(table_->columns, i));
      columns_.push_back(column);
      // A damaged catalog can hold line breaks in a name; every warning naming it is one line.
      names.push_back(FoldLineBreaks(column->name));
    }
    fields_ = SourceFields(table, std::move(names));
    values_.resize(columns_.size());
    // The library's walk over the pages follows the table's page map without a check.
    readable_ = table_->usage_map != nullptr && table_->map_sz > 0;
    if (!readable_)
      warnings_.Warn(table + ": the list of the table's pages cannot be read; no row was read");
    mdb_rewind_table(table_.get());
  }
  MdbCursor(const MdbCursor&) = delete;
  MdbCursor& operator=(const MdbCursor&) = delete;

  ~MdbCursor() override {
    // A read that an error ended: what the library said is still worth showing.
    if (!complete_) ReportUnlessFailing([this] { ReportLibraryOutput(); });
  }

  const SourceFields& Fields() const override { return fields_; }
  std::optional<std::size_t> Counted() const override { return table_->num_rows; }
  std::size_t Fetched() const override { return fetched_; }
  SourceRow Row() const override { return SourceRow(fields_, values_, fetched_); }

  bool Next() override {
    if (complete_) return false;
    if (!readable_ || !mdb_fetch_row(table_.get())) {
      Complete();
      return false;
    }
    for (;;) {
      ++fetched_;
      // Where a page is cut or zeroed, the library gives rows without a single value; they
      // hold nothing to convert (not even the key every record has).
      if (HasAValue() || columns_.empty()) break;
      ++skipped_;
      if (!mdb_fetch_row(table_.get())) {
        Complete();
        return false;
      }
    }
    damaged_.clear();
    for (std::size_t c = 0; c < columns_.size(); ++c) Decode(c);
    for (const auto& [column, what] : damaged_)
      warnings_.Warn(Row().Describe() + " field \"" + fields_.Names()[column] + "\": " + what +
                     "; the cell stays empty");
    return true;
  }

 private:
  bool HasAValue() const {
    for (const MdbColumn* col : columns_)
      if (col->col_type == MDB_BOOL ? col->cur_value_len == 0 : col->cur_value_len != 0) return true;
    return false;
  }

  void Complete() {
    complete_ = true;
    ReportLibraryOutput();
    if (skipped_ > 0)
      warnings_.Warn(fields_.Table() + ": " + std::to_string(skipped_) + " row" +
                     (skipped_ == 1 ? "" : "s") +
                     " without a single value skipped (the library's read of a damaged file)");
    const std::size_t counted = table_->num_rows;
    if (fetched_ < counted)
      warnings_.Warn(fields_.Table() + ": only " + std::to_string(fetched_) + " of the " +
                     std::to_string(counted) + " rows that the table counts were read");
    else if (fetched_ > counted)
      warnings_.Warn(fields_.Table() + ": " + std::to_string(fetched_) +
                     " rows were read, but the table counts " + std::to_string(counted));
  }

  std::string LibraryOutputInParentheses() {
    const std::string output = capture_.Finish();
    return output.empty() ? "" : " (" + output + ")";
  }

  void ReportLibraryOutput() {
    const std::string output = capture_.Finish();
    if (!output.empty())
      warnings_.Warn(fields_.Table() + ": the Access library reports: " + output);
  }

  void Damaged(std::size_t column, std::string what) {
    values_[column].clear();
    damaged_.emplace_back(column, std::move(what));
  }

  // The current row's value of a column into values_[column], from the page buffer.
  void Decode(std::size_t column) {
    const MdbColumn& col = *columns_[column];
    std::string& value = values_[column];
    // Yes/No lives in the row's null bit: set (not null) is Yes.
    if (col.col_type == MDB_BOOL) {
      value = col.cur_value_len == 0 ? "True" : "False";
      return;
    }
    const int start = col.cur_value_start, length = col.cur_value_len;
    // NULL, or an empty text: both the empty text.
    if (length == 0) {
      value.clear();
      return;
    }
    if (start < 0 || length < 0 || start > mdb_.fmt->pg_size - length)
      return Damaged(column, "its stored value lies outside its page");
    if (length < StoredSize(col.col_type))
      return Damaged(column, "its stored value is shorter than its type");
    const unsigned char* bytes = mdb_.pg_buf + start;
    const std::string_view stored(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length));
    switch (col.col_type) {
      case MDB_BYTE: value = std::to_string(bytes[0]); return;
      case MDB_INT: value = std::to_string(StoredInt16(bytes)); return;
      case MDB_LONGINT:
      case MDB_COMPLEX: value = std::to_string(StoredInt32(bytes)); return;
      case MDB_MONEY: value = MoneyText(bytes); return;
      case MDB_NUMERIC:
        // The library keeps the scale under the name of the precision.
        value = NumericText(bytes, col.col_prec);
        return;
      case MDB_FLOAT: value = FloatText(static_cast<double>(StoredSingle(bytes))); return;
      case MDB_DOUBLE: value = FloatText(StoredDouble(bytes)); return;
      case MDB_DATETIME: {
        const double days = StoredDouble(bytes);
        if (const auto parts = StoredDateTime(days)) {
          value.clear();
          AppendDateTimeText(value, *parts);
          return;
        }
        return Damaged(column, "the date " + FloatText(days) +
                                   " (days since 30.12.1899) lies outside the years 100 to 9999");
      }
      case MDB_REPID: value = UuidText(bytes); return;
      case MDB_TEXT: DecodeText(stored, value); return;
      case MDB_MEMO:
        if (!ReadLongValue(bytes, length, longValue_))
          return Damaged(column, "the pages of its long value cannot be followed");
        DecodeText(longValue_, value);
        return;
      default:
        // Binary and OLE objects have no text form.
        value.clear();
        return;
    }
  }

  void DecodeText(std::string_view stored, std::string& value) const {
    if (IsJet3(mdb_)) Jet3TextToSource(stored, value);
    else Jet4TextToSource(stored, value, units_);
    FoldLineBreaksInPlace(value);
  }

  // A memo's bytes, in its row or on the pages of long values that its head names, through the
  // library's read of a page row. False where a page cannot be read or the pieces do not add
  // up to the stated length; a chain is never followed over more pieces than the file has pages.
  bool ReadLongValue(const unsigned char* head, int length, std::string& bytes) {
    bytes.clear();
    const LongValueHead value = ReadLongValueHead(head);
    void* page = nullptr;
    int offset = 0;
    size_t pieceLength = 0;
    switch (value.Place) {
      case LongValueHead::Where::InRow:
        bytes.assign(reinterpret_cast<const char*>(head) + LongValueHeadBytes,
                     static_cast<size_t>(length - LongValueHeadBytes));
        return true;
      case LongValueHead::Where::OnePage:
        if (mdb_find_pg_row(&mdb_, static_cast<int>(value.PageRow), &page, &offset, &pieceLength) != 0)
          return false;
        bytes.assign(static_cast<const char*>(page) + offset, pieceLength);
        return true;
      case LongValueHead::Where::PageChain: {
        std::uint32_t pageRow = value.PageRow;
        for (std::size_t pieces = 0; pageRow != 0; ++pieces) {
          if (pieces > filePages_ ||
              mdb_find_pg_row(&mdb_, static_cast<int>(pageRow), &page, &offset, &pieceLength) != 0 ||
              pieceLength < 4 || pieceLength - 4 > value.Length - bytes.size())
            return false;
          const auto* piece = static_cast<const unsigned char*>(page) + offset;
          bytes.append(reinterpret_cast<const char*>(piece) + 4, pieceLength - 4);
          pageRow = StoredUint32(piece);
        }
        return bytes.size() == value.Length;
      }
      case LongValueHead::Where::Unknown:
        break;
    }
    return false;
  }

  StderrCapture capture_;  // first: it spans the read of the definition and of every row
  MdbHandle& mdb_;
  std::size_t filePages_;
  SourceWarnings& warnings_;
  MdbTablePtr table_;
  std::vector<MdbColumn*> columns_;
  SourceFields fields_;
  std::vector<std::string> values_;
  std::vector<std::pair<std::size_t, std::string>> damaged_;
  std::string longValue_;
  mutable std::u16string units_;  // a Jet 4 text's UTF-16, kept from value to value
  std::size_t fetched_ = 0;
  std::size_t skipped_ = 0;  // rows without a single value
  bool readable_ = false;
  bool complete_ = false;
};

class MdbSource : public SourceDb {
 public:
  MdbSource(const std::string& path, SourceWarnings& warnings) : warnings_(warnings) {
    PrepareLibraryEnvironment();
    // On a catalog it cannot parse, the library dumps the bytes to standard output, which is the
    // run's console: they go where its other complaints go (captured, shown as a warning).
    StderrCapture capture(AlsoStdout::Yes);
    handle_.reset(mdb_open(path.c_str(), MDB_NOFLAGS));
    if (!handle_) {
      const std::string output = capture.Finish();
      throw RunError("cannot open the source " + path + " as an Access file" +
                         (output.empty() ? "" : ": " + output),
                     NextStep::RepairTheSource);
    }
    SetNameConversion(*handle_);
    if (const platform::PathStatus status = platform::StatusOf(path, platform::Links::Follow);
        status.Exists() && handle_->fmt->pg_size > 0)
      filePages_ = static_cast<std::size_t>(status.Size / static_cast<std::uint64_t>(handle_->fmt->pg_size));
    // Read once: the library's read of a table by name would read it again and free the entries
    // that open tables point into.
    const bool catalogRead = ReadTableList(*handle_);
    if (!catalogRead) {
      const std::string output = capture.Finish();
      throw RunError("cannot read the list of tables of the source " + path +
                         (output.empty() ? "" : ": " + output),
                     NextStep::RepairTheSource);
    }
    if (const std::string output = capture.Finish(); !output.empty())
      warnings_.Warn("the Access library reports on opening the source: " + output);
  }

  std::unique_ptr<SourceCursor> Select(const std::string& table) override {
    if (MdbCatalogEntry* entry = Entry(table))
      return std::make_unique<MdbCursor>(*handle_, *entry, table, filePages_, warnings_);
    throw RunError(MissingTableText(table, UserTables()), NextStep::CheckTheSource);
  }

  // Whether the table's definition holds a unique index on "Id" alone; nullopt where the table
  // or its definition or indexes cannot be read.
  std::optional<bool> IdIsKey(const std::string& table) {
    MdbCatalogEntry* entry = Entry(table);
    if (!entry) return std::nullopt;
    // What the library says of a damaged definition is said again when the rows are read.
    StderrCapture capture;
    const MdbTablePtr definition(mdb_read_table(entry));
    if (!definition || definition->num_cols > MDB_MAX_COLS ||
        !mdb_read_columns(definition.get()))
      return std::nullopt;
    // The library walks as many index entries as the definition claims: a damaged count is
    // not followed (Access allows 32 indexes a table, and a logical entry per relationship).
    constexpr unsigned MaxIndexes = 1000;
    if (definition->num_idxs > MaxIndexes || definition->num_real_idxs > MaxIndexes)
      return std::nullopt;
    mdb_read_indices(definition.get());
    const GPtrArray* indexes = definition->indices;
    if (indexes == nullptr) return std::nullopt;
    const GPtrArray* columns = definition->columns;
    for (guint i = 0; i < indexes->len; ++i) {
      const auto* index = static_cast<const MdbIndex*>(g_ptr_array_index(indexes, i));
      const bool unique = (index->flags & MDB_IDX_UNIQUE) != 0 || index->index_type == PrimaryKeyIndex;
      if (!unique || index->num_keys != 1) continue;
      // Key columns are numbered from 1.
      const int column = index->key_col_num[0];
      if (column < 1 || static_cast<guint>(column) > columns->len) continue;
      const auto* keyColumn = static_cast<const MdbColumn*>(g_ptr_array_index(columns, column - 1));
      if (SameNameIgnoringCase(keyColumn->name, "Id")) return true;
    }
    return false;
  }

 private:
  // The library's index type of a primary key (2 is a relationship's reference).
  static constexpr unsigned char PrimaryKeyIndex = 1;

  MdbCatalogEntry* Entry(const std::string& table) const {
    GPtrArray* catalog = handle_->catalog;
    for (guint i = 0; catalog != nullptr && i < catalog->len; ++i) {
      auto* entry = static_cast<MdbCatalogEntry*>(g_ptr_array_index(catalog, i));
      if (entry->object_type == MDB_TABLE && SameNameIgnoringCase(entry->object_name, table))
        return entry;
    }
    return nullptr;
  }

  // The tables of the catalog but the system's own (the library's rule: a table whose flags
  // hold 0x80000002), in catalog order, their names folded to one line each.
  std::vector<std::string> UserTables() const {
    std::vector<std::string> names;
    GPtrArray* catalog = handle_->catalog;
    for (guint i = 0; catalog != nullptr && i < catalog->len; ++i) {
      const auto* entry = static_cast<const MdbCatalogEntry*>(g_ptr_array_index(catalog, i));
      if (entry->object_type == MDB_TABLE && (entry->flags & 0x80000002) == 0)
        names.push_back(FoldLineBreaks(entry->object_name));
    }
    return names;
  }

  SourceWarnings& warnings_;
  MdbHandlePtr handle_;
  std::size_t filePages_ = 0;
};

}  // namespace

std::unique_ptr<SourceDb> OpenMdbSource(const std::string& path, SourceWarnings& warnings) {
  return std::make_unique<MdbSource>(path, warnings);
}

namespace {
// What the library says on opening, for a reader of the file that is not the one whose words
// the run shows.
class Unheard : public SourceWarnings {
 public:
  void Warn(const std::string&) override {}
};
}  // namespace

void CheckSourceOpensDirectly(const std::string& path) {
  // What the library says on opening is the driver's to say again.
  Unheard unheard;
  OpenMdbSource(path, unheard);
}

std::vector<bool> TablesKeyedById(const std::string& path, const std::vector<std::string>& tables) {
  // The reader of the rows opens the file again and says what the library says.
  Unheard unheard;
  MdbSource source(path, unheard);
  std::vector<bool> keyed;
  keyed.reserve(tables.size());
  for (const std::string& table : tables) keyed.push_back(source.IdIsKey(table).value_or(true));
  return keyed;
}
