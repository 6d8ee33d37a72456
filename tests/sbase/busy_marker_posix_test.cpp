// The busy marker on POSIX: stale markers that this user may not remove (mode bits, owners,
// sticky folders) and one marker for every name of a base (symbolic links).
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <optional>

#include "tests/common/unprivileged_user.h"
#include "writer_posix_support.h"

namespace {

namespace fs = std::filesystem;

// A marker whose owner is gone but that this user may not remove fails the change at the first
// try, saying what it is, instead of waiting and saying "BASE IS BUSY!": another user's in a
// folder where only its owner may remove it, another user's that this user may not write (so
// not lock: a marker is removed only under its lock), or its own in a folder it may not write.
// A live process's marker is still waited for, five tries, and is "BASE IS BUSY!". Shown as an
// unprivileged user, in a child process; a test not run as root shows only its own marker.
TEST_F(MarkerStateTest, AStaleMarkerThatCannotBeRemovedIsNamedAtTheFirstTry) {
  const bool root = CanBecomeUnprivileged();
  ASSERT_EQ(::chmod(dir_.Path().c_str(), 0755), 0);
  struct Case {
    std::string Name;
    mode_t FolderMode;  // of the base's folder, which is the test's own
    mode_t MarkerMode;
    bool OwnMarker;  // the marker belongs to the user that makes the change
    bool Live;       // a live process holds it
    std::string Reason;  // after the marker's name; empty for "BASE IS BUSY!"
    int Pauses;
  };
  std::vector<Case> cases = {
      {"its own, in a folder it may not write", root ? 0755u : 0555u, 0644, true, false,
       "a marker left by a process that ended cannot be removed: Permission denied", 1},
  };
  if (root) {
    const std::string another = "a marker left by another user (root) cannot be removed: ";
    cases.push_back({"another user's, in a sticky folder", 01777, 0644, false, false,
                     another + "Permission denied", 1});
    cases.push_back({"another user's that all may write, in a sticky folder", 01777, 0666, false,
                     false, another + "Operation not permitted", 1});
    cases.push_back({"another user's that it may not write, in a folder it may write", 0777, 0644,
                     false, false, another + "Permission denied", 1});
    cases.push_back({"another user's, held by a live process", 01777, 0644, false, true, "", 5});
  }
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.Name);
    const std::string folder = dir_ / ("case" + std::to_string(i));
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    const std::string base = folder + "/b", marker = base + "_BUSY", out = dir_ / "out";
    WriteFileBytes(base, "CATEGORIES=0\r\n");
    std::optional<MarkerHolder> holder;
    if (c.Live) {
      holder.emplace(base);
      ASSERT_TRUE(holder->Holds());
    } else {
      WriteFileBytes(marker, "OLDPC\r\n");
    }
    ASSERT_EQ(::chmod(marker.c_str(), c.MarkerMode), 0);
    if (root && c.OwnMarker) {
      ASSERT_EQ(::chown(marker.c_str(), UnprivilegedUser, UnprivilegedGroup), 0);
    }
    ASSERT_EQ(::chmod(folder.c_str(), c.FolderMode), 0);

    ChildProcess change(
        [&] {
          if (root && !BecomeUnprivileged()) return 3;
          CountedPauses pauses;
          TBaseRec other;
          InitBase(other, base);
          const bool added = AddCatChecked(other, "C", 1, 0);
          std::printf("%s\n%d\n", LastError().c_str(), pauses.Count());
          return added ? 1 : 0;
        },
        {.Out = ChildStream::File(out)});
    EXPECT_EQ(change.ExitCode(), 0);
    const std::string expected =
        c.Reason.empty() ? "AddCat: BASE IS BUSY! (" + base + ")"
                         : "AddCat: SetBaseBusy error! (" + base + "): " + marker + ": " + c.Reason;
    EXPECT_EQ(ReadFileBytes(out), expected + "\n" + std::to_string(c.Pauses) + "\n");
    EXPECT_TRUE(Exists(marker));
    EXPECT_EQ(ReadFileBytes(base), "CATEGORIES=0\r\n");
    if (holder) {
      EXPECT_EQ(holder->Release(), 0);
    }
    ::chmod(folder.c_str(), 0755);
  }
}

// One marker for every name of a base: held under the target's name, it keeps a save through
// the link out, and the other way round.
TEST_F(LinkTest, EveryNameOfABaseSharesOneMarker) {
  WriteFileBytes(B, "CATEGORIES=0\r\n");
  Link("b", dir_ / "alias");
  TBaseRec viaLink;
  InitBase(viaLink, dir_ / "alias");
  ASSERT_TRUE(SetBaseBusy(viaLink, "Test"));
  EXPECT_TRUE(fs::exists(B + "_BUSY"));
  EXPECT_EQ(BusyMarkerState(Base).State, MarkerState::Held);
  ASSERT_TRUE(UnSetBaseBusy(viaLink, "Test"));
  EXPECT_EQ(BusyMarkerState(Base).State, MarkerState::None);
}

}  // namespace
