#pragma once
// Helpers of the writer tests: a base beside its own application-data folder, the log without
// its time stamps, generated bases; and the child processes of tests/common, which hold or drop
// a busy marker.
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <sstream>
#include <vector>

#include "fileutil/file_utils.h"
#include "test_support.h"
#include "tests/common/child_process.h"
#include "tests/common/signal_pipe.h"
#include "tests/common/held_file.h"
#include "tests/common/scoped_env.h"

inline constexpr const char* TestComputer = "PC7";

// A full disk, as this process and the children it starts meet it: no file may grow beyond
// Bytes (writes past it fail with EFBIG instead of raising SIGXFSZ), for the object's life.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t Bytes) {
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    savedSignal_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved_;
    limit.rlim_cur = Bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, savedSignal_);
  }

 private:
  rlimit saved_{};
  void (*savedSignal_)(int) = SIG_DFL;
};

// Texts joined by appending (g++ 12 warns falsely about "literal" + std::string temporaries).
template <class... Parts>
std::string Join(const Parts&... parts) {
  std::string text;
  (text.append(parts), ...);
  return text;
}

// The lines of a log file; engine lines lose their stamp and keep what follows " PC7 - ".
inline std::vector<std::string> LogLines(const std::string& path) {
  std::vector<std::string> lines;
  std::istringstream in(ReadFileBytes(path));
  const std::string origin = std::string(" ") + TestComputer + " - ";
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (const auto at = line.find(origin); at != std::string::npos)
      line.erase(0, at + origin.size());
    lines.push_back(line);
  }
  return lines;
}

// The last error without its stamp and computer name.
inline std::string LastError() { return FailureLine(LastFailure); }

// A test with a base B in its folder and the temporary folder under it (APPDATA); the
// variables and the utilities' switch are put back afterwards for tests that share the process.
class WriterTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    SFPSUMessages = false;
    B = dir_ / "b";
    InitBase(Base, B);
  }
  void TearDown() override { SFPSUMessages = true; }
  std::string Temp() const { return dir_ / "app/Ubrel/SBASE/b_TEMP"; }
  std::string Backup() const { return B + "_BACKUP"; }
  std::string Log() const { return B + "_base.log"; }

  std::string B;
  TBaseRec Base;
  // Tests that need another temporary folder change it through appData_.Set.
  ScopedEnv appData_{"APPDATA", dir_ / "app"};
  ScopedEnv computerName_{"COMPUTERNAME", TestComputer};
};

// "CATEGORIES=..." lines joined with CR LF, each line ended.
inline std::string BaseText(std::initializer_list<std::string> lines) {
  std::string text;
  for (const auto& line : lines) text += line + "\r\n";
  return text;
}

// One category of Rows rows and Cols columns: IDs 1..Rows, cell (c, r) = "r<r>c<c>".
inline std::string GeneratedBase(const std::string& name, int Cols, int Rows) {
  std::string text;
  const auto line = [&text](const std::string& a, const std::string& b = "") {
    text.append(a).append(b).append("\r\n");
  };
  line("CATEGORIES=1");
  line("NAME=", name);
  line("LASTID=", std::to_string(Rows));
  line("COLS=", std::to_string(Cols));
  line("ROWS=", std::to_string(Rows));
  line("ID");
  for (int c = 1; c <= Cols; ++c) line("col", std::to_string(c));
  for (int r = 1; r <= Rows; ++r) {
    line(std::to_string(r));
    for (int c = 1; c <= Cols; ++c) {
      text.append(1, 'r').append(std::to_string(r)).append(1, 'c').append(std::to_string(c));
      text.append("\r\n");
    }
  }
  return text;
}

// The writers' tests, in several files: one fixture, as their suite needs.
class WritersTest : public WriterTest {};

// A writer test that plants symbolic links.
class LinkTest : public WriterTest {
 protected:
  void Link(const std::string& target, const std::string& name) {
    ASSERT_EQ(::symlink(target.c_str(), name.c_str()), 0) << name;
  }
  static bool IsLink(const std::string& path) { return std::filesystem::is_symlink(std::filesystem::symlink_status(path)); }
};

// Another process that holds a base's busy marker until it is told to let go.
class MarkerHolder {
 public:
  explicit MarkerHolder(const std::string& base)
      : child_([this, base] {
          TBaseRec other;
          InitBase(other, base);
          if (!SetBaseBusy(other, "Holder")) return 1;
          ready_.Send();
          done_.Receive();
          return UnSetBaseBusy(other, "Holder") ? 0 : 2;
        }) {}
  // Waits until the marker is held; false when the child could not take it.
  bool Holds() { return ready_.Receive() == 'x'; }
  // Tells the child to let go; its exit code, 0 when it released the marker.
  int Release() {
    done_.Send();
    return child_.ExitCode();
  }

 private:
  SignalPipe ready_, done_;  // before child_: the child uses them from its first moment
  ChildProcess child_;
};
