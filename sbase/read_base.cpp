// Loading a base: the file is read into a block of the handle's store and walked in place as it
// comes (base_walker.h), key line by key line and cell by cell; each cell refers to its bytes in
// the block.
#include <algorithm>
#include <new>
#include <string>

#include "fileutil/file_utils.h"
#include "fileutil/io_error.h"
#include "platform/file.h"
#include "sbase/SBase2.h"
#include "sbase/base_walker.h"
#include "sbase/engine_timing.h"
#include "sbase/error_log.h"
#include "sbase/load_state.h"
#include "sbase/line_reader.h"

namespace {

constexpr const char* OpName = "ReadBase";

// Only a file that another process holds is worth waiting for: its lock (or on Windows its
// sharing) refuses ours, and the open is tried again (five attempts, each failed one followed by
// the pause); after them Reason stays empty (busy). Anything else fails at once with its
// reason: a file that may not be read, a folder, a name that is not a regular file (a pipe,
// which would block the read). The lock rules of every file of a base are stated in
// save_sequence.cpp.
platform::File OpenForLoad(const std::string& path, std::uint64_t& size, std::string& Reason) {
  using platform::File;
  for (int attempt = 1; attempt <= RetryAttempts; ++attempt) {
    File file = File::Open(path, File::Mode::Read, File::Share::Read);
    if (file.OpenStatus() != File::Status::HeldByOther) {
      if (!file.Valid()) {
        Reason = platform::ErrorText(file.OpenError());
        return File();
      }
      const platform::FileKind kind = file.Kind();
      const std::optional<std::uint64_t> fileSize = file.Size();
      if (kind == platform::FileKind::Unknown || !fileSize) {
        Reason = platform::ErrorText(platform::LastError());
        return File();
      }
      if (kind != platform::FileKind::Regular) {
        Reason = kind == platform::FileKind::Folder ? platform::ErrorText(platform::IsFolderError())
                                                    : "not a regular file";
        return File();
      }
      switch (file.TryLock(platform::LockKind::Shared)) {
        case platform::LockResult::Locked:
          size = *fileSize;
          return file;
        case platform::LockResult::HeldByOther:
          break;
        case platform::LockResult::Failed:
          Reason = platform::ErrorText(platform::LastError());
          return File();
      }
      file.Reset();
    }
    RetryPause();
  }
  return File();
}

// The load's lines, each counted in LineNo as it is read: a failure names the last line read.
class CountedLines {
 public:
  explicit CountedLines(LineReader& lines) : lines_(lines) {}
  std::string_view Next() {
    const std::string_view line = lines_.Next();
    ++LineNo;
    return line;
  }
  bool Missing(std::string_view line) const { return lines_.Missing(line); }

 private:
  LineReader& lines_;
};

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

// The code of each fault the walk finds; a missing key is detailed with the base's name, a bad
// value with its text.
int FaultCode(BaseFault::Kind what) {
  switch (what) {
    case BaseFault::Empty: return ecEmptyFile;
    case BaseFault::NoCategoriesKey: return ecNoCategoriesTag;
    case BaseFault::BadCategories: return ecBadCategories;
    case BaseFault::NoNameKey: return ecNoCatNameTag;
    case BaseFault::NoLastIdKey: return ecNoLastIDTag;
    case BaseFault::BadLastId: return ecBadLastID;
    case BaseFault::NoColsKey: return ecNoColsTag;
    case BaseFault::BadCols: return ecBadCols;
    case BaseFault::NoRowsKey: return ecNoRowsTag;
    case BaseFault::BadRows: return ecBadRows;
    case BaseFault::BadRowId: return ecBadRowID;
  }
  return ecEmptyFile;
}

bool DetailIsBaseName(BaseFault::Kind what) {
  return what == BaseFault::Empty || what == BaseFault::NoCategoriesKey ||
         what == BaseFault::BadCategories || what == BaseFault::NoNameKey ||
         what == BaseFault::NoLastIdKey || what == BaseFault::NoColsKey ||
         what == BaseFault::NoRowsKey;
}

// A cell of the grid: over the old cell where the column reaches that far, else appended (rows
// are read in order, so an appended cell is always the next one). Once per cell of a load:
// kept inline in the walk whatever the compiler would weigh.
[[gnu::always_inline]] inline void StoreCell(CellColumn& column, std::size_t row,
                                             std::string_view cell) {
  if (row < column.size()) column[row] = Cell(cell.data());
  else column.emplace_back(cell.data());
}

// The walk's steps for a load: the cells go into the handle in place, each referring to its
// bytes in the store's block; the handle keeps whatever was loaded before a failure. Counts the
// rest of the file cannot hold are refused before anything is allocated for them.
class LoadSteps {
 public:
  LoadSteps(const LineReader& lines, TBaseRec& base, LoadFailure& failure)
      : lines_(lines), base_(base), failure_(failure) {}

  bool Fail(const BaseFault& fault) {
    failure_.Set(FaultCode(fault.What),
                 DetailIsBaseName(fault.What) ? base_.BaseFN : std::string(fault.Text));
    // An old grid keeps its size, the rest of its cells as they were; a fresh one keeps the
    // cells read.
    if (fault.What == BaseFault::BadRowId && !fresh_)
      for (auto& column : cat_->Cells) column.resize(rowCount_);
    return false;
  }

  bool Categories(std::int32_t count) {
    if (!FileCanHold(static_cast<std::uint64_t>(count) * MinCategoryLines))
      return Fail({BaseFault::BadCategories, {}});
    base_.Categories = count;  // with none, CatData stays as it was; nothing looks at it
    return true;
  }

  // Grown a category at a time, as their lines come: elements already there keep their
  // content until they are overwritten.
  void StartCategory(std::int32_t index) {
    const auto at = static_cast<std::size_t>(index);
    if (base_.CatData.size() <= at) base_.CatData.resize(at + 1);
    cat_ = &base_.CatData[at];
  }

  bool Cols(const CategoryHead& head, std::string_view text) {
    // The header row needs its line per column.
    if (!FileCanHold(static_cast<std::uint64_t>(head.Cols))) return Fail({BaseFault::BadCols, text});
    colsText_.assign(text);
    colsLine_ = LineNo;
    return true;
  }

  // Every row but the file's very last needs all its lines (the last one at least its ID),
  // every later category its key lines. The file's very last row may lack cells, as a file cut
  // there always loaded. When that row is the header row it may lack only its last cell: every
  // column costs memory of its own, so a count of columns stays bounded by the lines there.
  bool Head(const CategoryHead& head, std::string_view rowsText) {
    const auto later = static_cast<std::uint64_t>(base_.Categories - head.Index);
    headerIsLastRow_ = later == 0 && head.Rows == 0;
    const std::uint64_t laterLines = later * MinCategoryLines;
    const auto colCount64 = static_cast<std::uint64_t>(head.Cols) + 1;
    if (!headerIsLastRow_ && !FileCanHold(colCount64 + laterLines)) return FailCols();
    const auto rows64 = static_cast<std::uint64_t>(head.Rows);
    if (head.Rows >= 1 && !FileCanHold(later > 0 ? colCount64 * (rows64 + 1) + laterLines
                                                 : colCount64 * rows64 + 1))
      return Fail({BaseFault::BadRows, rowsText});

    CatDataRec& cat = *cat_;
    cat.IdIndex.Clear();
    cat.CatName = head.Name;
    cat.LastID = head.LastId;
    cat.Cols = head.Cols;
    cat.Rows = head.Rows;
    colCount_ = static_cast<std::size_t>(head.Cols) + 1;
    rowCount_ = static_cast<std::size_t>(head.Rows) + 1;
    failure_.CellsStored = true;
    // A fresh grid is filled as the lines come; an old one keeps each cell until it is
    // overwritten (what a load that fails half-way leaves). Columns and rows beyond the new
    // counts go.
    fresh_ = std::all_of(cat.Cells.begin(), cat.Cells.end(),
                         [](const CellColumn& column) { return column.empty(); });
    if (cat.Cells.size() > colCount_) cat.Cells.resize(colCount_);
    for (auto& column : cat.Cells)
      if (column.size() > rowCount_) column.resize(rowCount_);
    return true;
  }

  // A column is made only once its line is there, so a count of columns that the file does
  // not hold costs nothing before it is refused.
  bool HeaderCell(std::size_t col, std::string_view cell, bool present) {
    if (!present && !(headerIsLastRow_ && col + 1 == colCount_)) return FailCols();
    if (col == cat_->Cells.size()) {
      // Reserved, not touched: memory is taken only as the rows come.
      cat_->Cells.emplace_back().reserve(rowCount_);
    }
    StoreCell(cat_->Cells[col], 0, cell);
    return true;
  }

  [[gnu::always_inline]] void Cell(std::size_t row, std::size_t col, std::string_view cell) {
    StoreCell(cat_->Cells[col], row, cell);
  }

 private:
  // The lines still to come hold at least one byte each, so the bytes left bound their number.
  bool FileCanHold(std::uint64_t neededLines) const { return neededLines <= lines_.BytesLeft(); }

  // A count of columns found too large only later is reported on its own line.
  bool FailCols() {
    LineNo = colsLine_;
    failure_.Set(ecBadCols, colsText_);
    return false;
  }

  const LineReader& lines_;
  TBaseRec& base_;
  LoadFailure& failure_;
  CatDataRec* cat_ = nullptr;
  std::string colsText_;
  std::int64_t colsLine_ = 0;
  bool headerIsLastRow_ = false;
  bool fresh_ = false;
  std::size_t colCount_ = 0, rowCount_ = 0;
};

// The first line after the last category that holds more than line ends, counted from the
// last line read; 0 when the rest is line ends, up to a 0x1A that ends the file.
std::int64_t FirstLineAfterCategories(LineReader& lines) {
  std::int64_t lineNo = LineNo;
  for (std::string_view line = lines.Next(); !lines.Missing(line); line = lines.Next()) {
    ++lineNo;
    if (!line.empty()) return lineNo;
  }
  return lines.BytesAfterEndMark() ? lineNo + 1 : 0;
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
  // The flags below name what the handle holds afterwards; they must agree to begin with.
  LoadStateOf(Base);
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
  platform::File file = OpenForLoad(Base.BaseFN, size, reason);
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
    LineReader lines(file, size, Base.Store, OpName, Base.BaseFN);
    Base.LinesAfterLastCategory = 0;
    // An empty file leaves LineNo as it was: no line was read.
    if (lines.Empty()) {
      failure.Set(ecEmptyFile, Base.BaseFN);
    } else {
      LineNo = 0;
      CountedLines counted(lines);
      LoadSteps steps(lines, Base, failure);
      if (WalkBase(counted, steps)) Base.LinesAfterLastCategory = FirstLineAfterCategories(lines);
    }
    if (const int err = file.Close(); err != 0) throw IoError(OpName, Base.BaseFN, err);
  } catch (const std::bad_alloc&) {
    if (!failure.CellsStored) Base.Store.DropBlocks(firstBlock, Base.Store.BlockCount());
    // A base larger than the process can hold (a 32-bit process has 2 to 4 GB of addresses in
    // all) is refused like a file that cannot be read, with its size.
    throw IoError(OpName, Base.BaseFN, 0,
                  "the base of " + std::to_string(size) + " bytes does not fit into this program's memory");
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
