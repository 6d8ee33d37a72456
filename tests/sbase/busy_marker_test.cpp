// The busy marker: its state as a bystander sees it (none, held by a live owner, or stale;
// looking takes nothing), and one marker for every name of a base.
#include <filesystem>

#include "writer_support.h"

namespace {

class MarkerStateTest : public WriterTest {
 protected:
  std::string Marker() const { return B + "_BUSY"; }
};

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
