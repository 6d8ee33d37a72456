#pragma once
// The fixtures of the save sequence's tests, in the portable and the platform's own file.
#include <string>

#include "writer_support.h"

class SaveProtocolTest : public WriterTest {
 protected:
  const std::string Start = BaseText({"CATEGORIES=1", "NAME=C", "LASTID=1", "COLS=1", "ROWS=1",
                                      "ID", "name", "1", "old"});
  const std::string WithRow2 = BaseText({"CATEGORIES=1", "NAME=C", "LASTID=2", "COLS=1",
                                         "ROWS=2", "ID", "name", "1", "old", "2", "new"});
};

inline const std::string StartBase =
    BaseText({"CATEGORIES=3",
              "NAME=A", "LASTID=2", "COLS=2", "ROWS=4", "ID", "a1", "a2",
              "1", "x", "y", "007", "p", "q", "1", "x2", "y2", "5", "m", "n",
              "NAME=B", "LASTID=0", "COLS=1", "ROWS=0", "ID", "b1",
              "NAME=E", "LASTID=0", "COLS=0", "ROWS=0", "ID"});

class BatchTest : public WriterTest {
 protected:
  // A second base in its own folder, for comparisons.
  std::string Other() const { return dir_ / "other/b"; }
};

class ConcurrencyTest : public WriterTest {};
