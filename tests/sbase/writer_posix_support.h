#pragma once
// Helpers of the writer tests on POSIX: a full disk (a file size limit), symbolic links, and a
// forked child process that holds a busy marker.
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>

#include "tests/common/child_process.h"
#include "tests/common/signal_pipe.h"
#include "writer_support.h"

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
