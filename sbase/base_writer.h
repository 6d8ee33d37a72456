#pragma once
// Buffered writing of the base file format: every key, count and cell on a line of its own,
// ended with CR LF, written out in large blocks in one pass.
#include <cstdint>
#include <string>
#include <string_view>

#include "sbase/SBase2.h"

class BaseWriter {
 public:
  // Writes to fd (not owned); failures raise IoError naming routine and path.
  BaseWriter(int fd, std::string routine, std::string path);
  BaseWriter(const BaseWriter&) = delete;
  BaseWriter& operator=(const BaseWriter&) = delete;

  // text + CR LF.
  void Line(std::string_view text);
  // key + value in plain decimal + CR LF ("COLS=" 3).
  void Key(std::string_view key, std::int64_t value);
  // Writes out what is buffered; call once at the end (nothing is written on destruction).
  void Flush();

 private:
  int fd_;
  std::string routine_;
  std::string path_;
  std::string buffer_;
};

// The four key lines of a category block.
void WriteCategoryKeys(BaseWriter& Out, const std::string& CatName, std::int32_t LastID,
                       std::int32_t Cols, std::int32_t Rows);
// The cells of rows First to Last (inclusive) of a category, row by row, column 0 first.
void WriteCategoryRows(BaseWriter& Out, const CatDataRec& Cat, std::int32_t First,
                       std::int32_t Last);
// A whole category block as loaded.
void WriteCategory(BaseWriter& Out, const CatDataRec& Cat);

// The whole base as loaded, except the category at position Target, whose block WriteTarget
// writes (it may change the category in memory, as AddRow advances its LastID).
template <class WriteTargetFn>
void WriteBaseChangingOne(BaseWriter& Out, TBaseRec& Base, std::int32_t Target,
                          WriteTargetFn&& WriteTarget) {
  Out.Key("CATEGORIES=", Base.Categories);
  for (std::int32_t i = 1; i <= Base.Categories; ++i) {
    if (i == Target) WriteTarget(Base.CatData[i]);
    else WriteCategory(Out, Base.CatData[i]);
  }
}
