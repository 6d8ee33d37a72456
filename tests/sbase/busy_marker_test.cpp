// The busy marker: its state as a bystander sees it (none, held by a live owner, or stale;
// looking takes nothing), and one marker for every name of a base.

#include <cstdio>
#include <filesystem>
#include <optional>

#include "writer_support.h"

namespace {

namespace fs = std::filesystem;

TEST_F(MarkerStateTest, NoneHeldAndStale) {
  EXPECT_EQ(BusyMarkerState(Base).State, MarkerState::None);

  // Held by another handle: its lock is another open file, as another process's would be.
  TBaseRec owner;
  InitBase(owner, B);
  ASSERT_TRUE(SetBaseBusy(owner, "Test"));
  const std::string held = ReadFileBytes(Marker());
  const MarkerInfo live = BusyMarkerState(Base);
  EXPECT_EQ(live.State, MarkerState::Held);
  EXPECT_EQ(live.Computer, TestComputer);
  EXPECT_EQ(ReadFileBytes(Marker()), held);
  ASSERT_TRUE(UnSetBaseBusy(owner, "Test"));
  EXPECT_EQ(BusyMarkerState(Base).State, MarkerState::None);

  // Left by an owner that is gone: nobody holds its lock.
  WriteFileBytes(Marker(), "OLDPC\r\n");
  const MarkerInfo stale = BusyMarkerState(Base);
  EXPECT_EQ(stale.State, MarkerState::Stale);
  EXPECT_EQ(stale.Computer, "OLDPC");
  EXPECT_EQ(ReadFileBytes(Marker()), "OLDPC\r\n") << "looking must not delete or change it";
}

// While a bystander looks at a stale marker, a save can still take it over.
TEST_F(MarkerStateTest, LookingLeavesTheMarkerFreeForASave) {
  WriteFileBytes(Marker(), "OLDPC\r\n");
  for (int i = 0; i < 3; ++i) EXPECT_EQ(BusyMarkerState(Base).State, MarkerState::Stale);
  WriteFileBytes(B, "CATEGORIES=0\r\n");
  ASSERT_TRUE(AddCatChecked(Base, "C", 1, 0)) << LastErrorText;
  EXPECT_EQ(BusyMarkerState(Base).State, MarkerState::None);
}

// The computer's name is the marker's one line, whatever line breaks the variable holds.
TEST_F(MarkerStateTest, TheComputersNameIsTheMarkersOneLine) {
  const ScopedEnv name("COMPUTERNAME", "PC\r\nforged\nline");
  TBaseRec owner;
  InitBase(owner, B);
  ASSERT_TRUE(SetBaseBusy(owner, "Test"));
  EXPECT_EQ(ReadFileBytes(Marker()), "PC forged line\r\n");
  EXPECT_EQ(BusyMarkerState(Base).Computer, "PC forged line");
  ASSERT_TRUE(UnSetBaseBusy(owner, "Test"));
}

}  // namespace
