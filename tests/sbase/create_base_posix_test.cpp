// CreateBase on POSIX: a live marker of a forked process waited for, and a pipe at the base's or
// the log's name failing at once.
#include <fcntl.h>
#include <sys/stat.h>

#include "tests/common/scoped_working_folder.h"
#include "writer_posix_support.h"

namespace {

using Lines = std::vector<std::string>;

// CreateBase takes the marker like any writer: a base that another process is saving is not
// emptied under it.
TEST_F(WritersTest, CreateBaseWaitsForNoLiveMarker) {
  const std::string start = BaseText({"CATEGORIES=1", "NAME=C", "LASTID=1", "COLS=1", "ROWS=1",
                                      "ID", "name", "1", "old"});
  WriteFileBytes(B, start);
  MarkerHolder holder(B);
  ASSERT_TRUE(holder.Holds());
  CountedPauses pauses;
  EXPECT_FALSE(CreateBase(Base));
  EXPECT_EQ(pauses.Count(), 5);
  EXPECT_EQ(LastError(), "CreateBase: BASE IS BUSY! (" + B + ")");
  EXPECT_EQ(ReadFileBytes(B), start);
  EXPECT_EQ(holder.Release(), 0);
  EXPECT_TRUE(CreateBase(Base));
  EXPECT_EQ(ReadFileBytes(B), "CATEGORIES=0\r\n");
}

// A pipe at the base's or the log's name fails at once instead of waiting for a reader: the
// log line goes to the fallback file, CreateBase reports its open error.
TEST_F(WritersTest, PipeAtTheBaseOrLogNameNeverBlocks) {
  ASSERT_EQ(::mkfifo(B.c_str(), 0666), 0);
  ASSERT_EQ(::mkfifo(Log().c_str(), 0666), 0);
  ChildProcess child([&] {
    ::alarm(10);  // a blocked open ends the child with SIGALRM
    StdoutCapture quiet;
    return CreateBase(Base) ? 1 : 0;
  });
  const int status = child.Wait();
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(LogLines(dir_ / (std::string(TestComputer) + "_b_base.log")),
            (Lines{"CreateBase: BEGIN: " + B, "CreateBase: Base creating error! (" + B + ")"}));
}

}  // namespace
