// ReadBase on POSIX: the memory of a load measured in a forked child, and a base beyond an
// address space made small with RLIMIT_AS.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

#include "fileutil/io_error.h"
#include "tests/common/child_process.h"
#include "tests/common/held_file.h"
#include "sbase/line_reader.h"
#include "read_base_support.h"

namespace {

// Peak resident memory in kB of a child process that loads path; -1 when the child failed.
long LoadPeakKb(const std::string& path, bool load) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (load) {
      TBaseRec base;
      InitBase(base, path);
      ::_exit(ReadBase(base) ? 10 : 11);
    }
    ::_exit(11);
  }
  int status = 0;
  rusage usage{};
  if (::wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 11)
    return -1;
  return usage.ru_maxrss;
}

// Counts that the rest of the file cannot hold are refused, naming their line, before anything
// is allocated for them, and a load's memory stays near the file's size whatever its counts
// say: measured in a child process against one that loads nothing.
TEST_F(ReadBaseTest, CountsTheFileCannotHoldCostNoMemory) {
  for (const OversizedCase& c : OversizedCountCases()) {
    SCOPED_TRACE(c.Name);
    const std::string path = ExpectOversizedRefused(c);
    // The child starts with what this process holds now (the last case's error text among it):
    // measured against a child forked from the same state that loads nothing.
    const long idle = LoadPeakKb("", false);
    ASSERT_GT(idle, 0);
    const long peak = LoadPeakKb(path, true);
    ASSERT_GT(peak, 0);
    const long fileKb = static_cast<long>(c.Bytes.size() / 1024);
    EXPECT_LE(peak - idle, fileKb * 3 / 2 + 16 * 1024) << "file " << fileKb << " kB";
  }
}

// A base that the process's address space cannot hold (a 32-bit build's limit, made here with
// RLIMIT_AS) is refused with its size as an input/output error, never an allocator's own text.
TEST_F(ReadBaseTest, ABaseBeyondTheAddressSpaceIsRefusedWithItsSize) {
  const std::string path = Write("CATEGORIES=0\r\n");
  constexpr std::uint64_t Size = std::uint64_t{4} << 30;  // sparse: no room taken on the disk
  ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(Size)), 0);
  ChildProcess child([&] {
    // The addresses in use now, and 256 MB more: far less than the base.
    std::ifstream statm("/proc/self/statm");
    std::uint64_t pages = 0;
    if (!(statm >> pages)) return 2;
    const rlimit limit{pages * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE)) + (256u << 20),
                       RLIM_INFINITY};
    if (::setrlimit(RLIMIT_AS, &limit) != 0) return 2;
    TBaseRec base;
    InitBase(base, path);
    try {
      ReadBase(base);
    } catch (const IoError& error) {
      return std::string(error.what()) ==
                     "ReadBase: " + path + ": the base of 4294967296 bytes does not fit into this program's memory"
                 ? 0
                 : 3;
    }
    return 4;
  });
  EXPECT_EQ(child.ExitCode(), 0);
}

// A pipe at the name fails at once with its reason, never as busy and never waiting for a
// writer.
TEST_F(ReadBaseTest, APipeFailsAtOnceWithItsReason) {
  const std::string pipe = dir_ / "pipe.sdb";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  TBaseRec base;
  InitBase(base, pipe);
  CountedPauses pauses;
  EXPECT_FALSE(ReadBase(base));
  EXPECT_EQ(pauses.Count(), 0);
  EXPECT_TRUE(LastErrorText.ends_with(" - ReadBase: Base opening error! (" + pipe + "): not a regular file"))
      << LastErrorText;
}

}  // namespace
