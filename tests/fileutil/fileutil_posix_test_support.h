#pragma once
// Helpers of the file utility tests on POSIX: pseudo-terminals, and a child process in which a
// folder cannot be written even by root.
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pty.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include "fileutil_test_support.h"

class Pty {
 public:
  Pty() { ok_ = ::openpty(&master_, &slave_, nullptr, nullptr, nullptr) == 0; }
  Pty(const Pty&) = delete;
  Pty& operator=(const Pty&) = delete;
  ~Pty() {
    if (!ok_) return;
    ::close(master_);
    ::close(slave_);
  }
  // False where the machine has no pseudo-terminals (the test then skips).
  bool Ok() const { return ok_; }
  int Master() const { return master_; }
  int Slave() const { return slave_; }
  void Type(const std::string& bytes) const {
    if (::write(master_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
      throw std::runtime_error("pty write failed");
    }
  }
  // What has been written to the terminal so far.
  std::string Screen() const {
    std::string text;
    char buf[4096];
    pollfd p{master_, POLLIN, 0};
    while (::poll(&p, 1, 0) > 0 && (p.revents & POLLIN)) {
      const ssize_t n = ::read(master_, buf, sizeof buf);
      if (n <= 0) break;
      text.append(buf, static_cast<std::size_t>(n));
    }
    return text;
  }

 private:
  bool ok_ = false;
  int master_ = -1;
  int slave_ = -1;
};

#define SKIP_WITHOUT_PTY(pty) \
  if (!(pty).Ok()) GTEST_SKIP() << "no pseudo-terminal on this machine"


inline constexpr int ChildSkipped = 77;

// Runs body in a child process in which `folder` cannot be written, with its standard output
// going to the file `capture`. Root writes anywhere, so the child mounts the folder read-only
// in a private mount namespace, or failing that runs as the unprivileged user 65534 (which
// needs the way to the folder open). Returns body's exit code, or ChildSkipped.
inline int RunWithReadOnlyFolder(const std::string& folder, const std::string& capture,
                                 const std::function<int()>& body) {
  const auto inReadOnlyFolder = [&] {
    bool readOnly = false;
    if (::geteuid() != 0) {
      readOnly = ::chmod(folder.c_str(), 0555) == 0;
    } else if (::unshare(CLONE_NEWNS) == 0 &&
               ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
               ::mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) == 0 &&
               ::mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY,
                       nullptr) == 0) {
      readOnly = true;
    } else if (::chmod(std::filesystem::path(folder).parent_path().c_str(), 0755) == 0 &&
               ::chmod(folder.c_str(), 0555) == 0 && ::setgroups(0, nullptr) == 0 &&
               ::setresgid(65534, 65534, 65534) == 0 && ::setresuid(65534, 65534, 65534) == 0) {
      readOnly = true;
    }
    if (!readOnly || ::access(folder.c_str(), W_OK) == 0) return ChildSkipped;
    return body();
  };
  return ChildProcess(inReadOnlyFolder, {.Out = ChildStream::File(capture)}).ExitCode();
}
