// Loading a base: the file is read into a block of the handle's store and parsed in place as it
// comes, key line by key line and cell by cell; each cell refers to its bytes in the block.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "SBase2.h"
#include "fileutil/file_utils.h"
#include "fileutil/io_error.h"
#include "fileutil/whole_number.h"
#include "line_reader.h"
#include "sbase/error_log.h"
#include "sbase/engine_timing.h"

namespace {

constexpr const char* OpName = "ReadBase";
constexpr int OpenAttempts = 5;

// Only a file that another process holds is worth waiting for: its lock refuses ours, and the
// open is tried again (five attempts, each failed one followed by the pause); after them Reason
// stays empty (busy). Anything else fails at once with its reason: a file that may not be
// read, a folder, a name that is not a regular file (a pipe, which would block the read). The
// lock rules of every file of a base are stated in save_sequence.cpp.
UniqueFd OpenForLoad(const std::string& path, std::uint64_t& size, std::string& Reason) {
  for (int attempt = 1; attempt <= OpenAttempts; ++attempt) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    struct stat st {};
    if (!fd.Valid() || ::fstat(fd.Get(), &st) != 0) {
      Reason = std::strerror(errno);
      return UniqueFd();
    }
    if (!S_ISREG(st.st_mode)) {
      Reason = S_ISDIR(st.st_mode) ? std::strerror(EISDIR) : "not a regular file";
      return UniqueFd();
    }
    if (TryLockFile(fd.Get(), LockKind::Shared)) {
      size = static_cast<std::uint64_t>(st.st_size);
      return fd;
    }
    if (errno != EAGAIN && errno != EACCES) {
      Reason = std::strerror(errno);
      return UniqueFd();
    }
    fd.Reset();
    RetryPause();
  }
  return UniqueFd();
}

std::string_view NextLine(LineReader& lines) {
  std::string_view line = lines.Next();
  ++LineNo;
  return line;
}

struct LoadFailure {
  int Code = 0;
  std::string Detail;
  // Some category already refers to the new block.
  bool CellsStored = false;

  void Set(int code, std::string detail) {
    Code = code;
    Detail = std::move(detail);
  }
};

// One key line with a whole-number value. Fails with keyCode (detail: the base's name) when
// the key is missing, with valueCode (detail: the value's text) when the value is not a whole
// number.
bool ReadKeyValue(LineReader& lines, std::string_view key, int keyCode, int valueCode,
                  const std::string& baseFN, std::int32_t& value, std::string_view& text,
                  LoadFailure& failure) {
  const std::string_view line = NextLine(lines);
  if (!HasBaseKey(line, key)) {
    failure.Set(keyCode, baseFN);
    return false;
  }
  text = line.substr(key.size());
  const auto number = ParseWholeNumber(text);
  if (!number) {
    failure.Set(valueCode, std::string(text));
    return false;
  }
  value = *number;
  return true;
}

// Lines each category needs at the least: its four key lines and the ID cell of its header row.
constexpr std::uint64_t MinCategoryLines = 5;

// The lines still to come hold at least one byte each, so the bytes left bound their number.
bool FileCanHold(const LineReader& lines, std::uint64_t neededLines) {
  return neededLines <= lines.BytesLeft();
}

// A cell of the grid: over the old cell where the column reaches that far, else appended (rows
// are read in order, so an appended cell is always the next one).
void StoreCell(CellColumn& column, std::size_t row, std::string_view cell) {
  if (row < column.size()) column[row] = Cell(cell.data());
  else column.emplace_back(cell.data());
}

// One category; later categories follow it in the file.
bool ReadCategory(LineReader& lines, CatDataRec& cat, std::uint64_t later, const std::string& baseFN,
                  LoadFailure& failure) {
  constexpr std::string_view NameKey = "NAME=";
  std::string_view line = NextLine(lines);
  if (!HasBaseKey(line, NameKey)) {
    failure.Set(ecNoCatNameTag, baseFN);
    return false;
  }
  // Kept aside: the reader's next lines may reuse the bytes the view points at.
  std::string name(line.substr(NameKey.size()));
  std::int32_t lastID = 0, cols = 0, rows = 0;
  std::string_view text;
  if (!ReadKeyValue(lines, "LASTID=", ecNoLastIDTag, ecBadLastID, baseFN, lastID, text, failure)) return false;
  // Negative counts, and counts the rest of the file cannot hold, are refused before anything
  // is allocated for them: the header row needs its line per column, every row but the file's
  // very last all its lines (the last one at least its ID), every later category its key lines.
  if (!ReadKeyValue(lines, "COLS=", ecNoColsTag, ecBadCols, baseFN, cols, text, failure)) return false;
  if (cols < 0 || !FileCanHold(lines, static_cast<std::uint64_t>(cols))) {
    failure.Set(ecBadCols, std::string(text));
    return false;
  }
  const std::string colsText(text);
  const std::int64_t colsLine = LineNo;
  if (!ReadKeyValue(lines, "ROWS=", ecNoRowsTag, ecBadRows, baseFN, rows, text, failure)) return false;
  // The file's very last row may lack cells, as a file cut there always loaded. When that row
  // is the header row it may lack only its last cell: every column costs memory of its own, so
  // a count of columns stays bounded by the lines that are there.
  const bool headerIsLastRow = later == 0 && rows == 0;
  const std::uint64_t laterLines = later * MinCategoryLines;
  const auto colCount64 = static_cast<std::uint64_t>(cols) + 1;
  if (rows >= 0 && !headerIsLastRow && !FileCanHold(lines, colCount64 + laterLines)) {
    LineNo = colsLine;
    failure.Set(ecBadCols, colsText);
    return false;
  }
  const auto rows64 = static_cast<std::uint64_t>(rows);
  if (rows < 0 || (rows >= 1 && !FileCanHold(lines, later > 0 ? colCount64 * (rows64 + 1) + laterLines
                                                               : colCount64 * rows64 + 1))) {
    failure.Set(ecBadRows, std::string(text));
    return false;
  }

  cat.IdIndex.Clear();
  cat.CatName = std::move(name);
  cat.LastID = lastID;
  cat.Cols = cols;
  cat.Rows = rows;
  const std::size_t colCount = static_cast<std::size_t>(cols) + 1;
  const std::size_t rowCount = static_cast<std::size_t>(rows) + 1;
  failure.CellsStored = true;
  // A fresh grid is filled as the lines come; an old one keeps each cell until it is
  // overwritten (what a load that fails half-way leaves). Columns and rows beyond the new
  // counts go.
  const bool fresh = std::all_of(cat.Cells.begin(), cat.Cells.end(),
                                 [](const CellColumn& column) { return column.empty(); });
  if (cat.Cells.size() > colCount) cat.Cells.resize(colCount);
  for (auto& column : cat.Cells)
    if (column.size() > rowCount) column.resize(rowCount);

  // The header row. A column is made only once its line is there, so a count of columns that
  // the file does not hold costs nothing before it is refused.
  for (std::size_t c = 0; c < colCount; ++c) {
    if (lines.Empty() && !(headerIsLastRow && c + 1 == colCount)) {
      LineNo = colsLine;
      failure.Set(ecBadCols, colsText);
      return false;
    }
    const std::string_view cell = NextLine(lines);
    if (c == cat.Cells.size()) {
      // Reserved, not touched: memory is taken only as the rows come.
      cat.Cells.emplace_back().reserve(rowCount);
    }
    StoreCell(cat.Cells[c], 0, cell);
  }
  for (std::size_t r = 1; r < rowCount; ++r) {
    for (std::size_t c = 0; c < colCount; ++c) {
      const std::string_view cell = NextLine(lines);
      StoreCell(cat.Cells[c], r, cell);
      if (c == 0 && !ParseWholeNumber(cell)) {
        failure.Set(ecBadRowID, std::string(cell));
        // An old grid keeps its size, the rest of its cells as they were; a fresh one keeps
        // the cells read.
        if (!fresh)
          for (auto& column : cat.Cells) column.resize(rowCount);
        return false;
      }
    }
  }
  return true;
}

// The first line after the last category that holds more than line ends, counted from the
// last line read; 0 when the rest is line ends, up to a 0x1A that ends the file.
std::int64_t FirstLineAfterCategories(LineReader& lines) {
  std::int64_t lineNo = LineNo;
  while (!lines.Empty()) {
    ++lineNo;
    if (!lines.Next().empty()) return lineNo;
  }
  return lines.BytesAfterEndMark() ? lineNo + 1 : 0;
}

// Parses the file's lines into the handle; the handle keeps whatever was loaded before a failure.
bool ParseBase(LineReader& lines, TBaseRec& Base, LoadFailure& failure) {
  LineNo = 0;
  std::string_view first = NextLine(lines);
  // A UTF-8 byte-order mark; any other leading bytes belong to the line.
  if (first.starts_with("\xEF\xBB\xBF")) first.remove_prefix(3);
  constexpr std::string_view CategoriesKey = "CATEGORIES=";
  if (!HasBaseKey(first, CategoriesKey)) {
    failure.Set(ecNoCategoriesTag, Base.BaseFN);
    return false;
  }
  const auto count = ParseWholeNumber(first.substr(CategoriesKey.size()));
  if (!count || *count < 0 ||
      !FileCanHold(lines, static_cast<std::uint64_t>(*count) * MinCategoryLines)) {
    failure.Set(ecBadCategories, Base.BaseFN);
    return false;
  }
  Base.Categories = *count;
  if (Base.Categories == 0) return true;  // CatData stays as it was; nothing looks at it

  // Grown a category at a time, as their lines come: elements already there keep their
  // content until they are overwritten.
  for (std::int32_t i = 1; i <= Base.Categories; ++i) {
    const auto at = static_cast<std::size_t>(i);
    if (Base.CatData.size() <= at) Base.CatData.resize(at + 1);
    if (!ReadCategory(lines, Base.CatData[at], static_cast<std::uint64_t>(Base.Categories - i),
                      Base.BaseFN, failure))
      return false;
  }
  return true;
}

}  // namespace

bool RefuseLinesAfterCategories(const TBaseRec& Base, const std::string& FuncName) {
  if (Base.LinesAfterLastCategory == 0) return true;
  LineNo = Base.LinesAfterLastCategory;
  ErrorLog(Base, FuncName, ecLinesAfterCategories, Base.BaseFN);
  return false;
}

bool ReadBase(TBaseRec& Base) {
  if (LogReadBase) FunctionLog(Base, 1, OpName, Base.BaseFN);
  // A load would drop the changes a batch holds in the handle.
  if (InBatch(Base)) {
    ErrorLog(Base, OpName, ecBatchBegun, Base.BaseFN);
    return false;
  }
  Base.Opening = true;
  if (Base.BaseFN.empty()) {
    ErrorLog(Base, OpName, ecNoBaseName, "");
    return false;
  }
  if (!Exists(Base.BaseFN)) {
    ErrorLog(Base, OpName, ecFileNotFound, Base.BaseFN);
    return false;
  }
  std::uint64_t size = 0;
  std::string reason;
  UniqueFd file = OpenForLoad(Base.BaseFN, size, reason);
  if (!file.Valid()) {
    if (reason.empty()) ErrorLog(Base, OpName, ecBusy, Base.BaseFN);
    else ErrorLogWithReason(Base, OpName, ecOpenFailed, Base.BaseFN, reason);
    return false;
  }
  Base.Opening = false;
  Base.Reading = true;

  // The file's bytes become a block of the store; the blocks of earlier loads go once nothing
  // refers to them any more.
  const std::size_t firstBlock = Base.Store.BlockCount();
  LoadFailure failure;
  try {
    LineReader lines(file.Get(), size, Base.Store, OpName, Base.BaseFN);
    Base.LinesAfterLastCategory = 0;
    if (lines.Empty())
      failure.Set(ecEmptyFile, Base.BaseFN);
    else if (ParseBase(lines, Base, failure))
      Base.LinesAfterLastCategory = FirstLineAfterCategories(lines);
    if (const int err = file.Close(); err != 0) throw IoError(OpName, Base.BaseFN, err);
  } catch (...) {
    if (!failure.CellsStored) Base.Store.DropBlocks(firstBlock, Base.Store.BlockCount());
    throw;
  }
  if (failure.Code == 0 && Base.Categories > 0)
    Base.Store.DropBlocks(0, firstBlock);  // every category now refers to this load's blocks alone
  else if (!failure.CellsStored)
    Base.Store.DropBlocks(firstBlock, Base.Store.BlockCount());
  if (failure.Code != 0) {
    ErrorLog(Base, OpName, failure.Code, failure.Detail);
    return false;
  }
  Base.Loaded = true;
  Base.NeverLoaded = false;
  Base.Reading = false;
  if (LogReadBase) FunctionLog(Base, 2, OpName, Base.BaseFN);
  return true;
}
