// The copy made whole under a new name (POSIX): nothing planted at that name is written through,
// a copy that fails leaves nothing behind, and the new file has the mode asked for.
#include <sys/resource.h>

#include <csignal>

#include "fileutil/fresh_copy.h"
#include "fileutil/io_error.h"
#include "fileutil_posix_test_support.h"

namespace {

namespace fs = std::filesystem;

bool Present(const std::string& path) { return fs::exists(fs::symlink_status(path)); }

TEST(CopyToNewFile, WhateverStandsAtTheNameIsReplacedNeverFollowed) {
  TempDir dir;
  const std::string src = dir / "src", dst = dir / "dst", victim = dir / "victim";
  WriteFileBytes(src, "new bytes");
  struct Case {
    std::string Name;
    std::function<void()> Plant;
  };
  const std::vector<Case> cases = {
      {"nothing", [] {}},
      {"a file", [&] { WriteFileBytes(dst, "an old, longer content"); }},
      {"a link to a file", [&] { fs::create_symlink(victim, dst); }},
      {"a dangling link", [&] { fs::create_symlink(dir / "nowhere", dst); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    WriteFileBytes(victim, "precious");
    c.Plant();
    EXPECT_EQ(CopyToNewFile(src, dst, 0640, "Test"), "");
    EXPECT_FALSE(fs::is_symlink(fs::symlink_status(dst)));
    EXPECT_EQ(ReadFileBytes(dst), "new bytes");
    EXPECT_EQ(fs::status(dst).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(ReadFileBytes(victim), "precious");
    EXPECT_FALSE(Present(dir / "nowhere"));
    fs::remove(dst);
  }
}

// A disk that fills half-way: the error is raised and no cut copy stays.
TEST(CopyToNewFile, ACopyStoppedHalfWayLeavesNothing) {
  TempDir dir;
  const std::string src = dir / "src", dst = dir / "dst";
  WriteFileBytes(src, std::string(100000, 'x'));
  rlimit saved{};
  ::getrlimit(RLIMIT_FSIZE, &saved);
  const auto savedSignal = std::signal(SIGXFSZ, SIG_IGN);
  rlimit limit = saved;
  limit.rlim_cur = 50000;
  ::setrlimit(RLIMIT_FSIZE, &limit);
  try {
    CopyToNewFile(src, dst, std::nullopt, "Test");
    ADD_FAILURE() << "no error";
  } catch (const IoError& error) {
    EXPECT_EQ(error.Path(), dst);
    EXPECT_EQ(error.Code(), EFBIG);
  }
  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, savedSignal);
  EXPECT_FALSE(Present(dst));
}

// The copy makes a read-only source writable for its owner, but never through a link.
TEST(SCopyFile, ModeChangesNeverFollowALink) {
  TempDir dir;
  const std::string victim = dir / "victim", link = dir / "link", dst = dir / "dst";
  WriteFileBytes(victim, "data");
  ::chmod(victim.c_str(), 0444);
  fs::create_symlink(victim, link);
  SFPSUMessages = false;
  EXPECT_EQ(SCopyFile(link, dst, false, ""), 0);
  SFPSUMessages = true;
  EXPECT_EQ(ReadFileBytes(dst), "data");
  EXPECT_EQ(fs::status(victim).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
}

}  // namespace
