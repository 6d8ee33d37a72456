// The set-up of a handle: its names (the file at the end of any symbolic links, the log beside
// it) and its flags, with the categories left for a reload to overwrite.
#include <filesystem>
#include <stdexcept>

#include "tests/common/scoped_working_folder.h"
#include "sbase/load_state.h"
#include "writer_support.h"

namespace {

namespace fs = std::filesystem;

TEST(InitBaseTest, SetsNamesAndFlagsAndKeepsCategories) {
  TBaseRec base;
  base.Categories = 2;
  base.CatData.resize(3);
  base.Loaded = true;
  base.Reading = true;
  base.Opening = true;
  base.NoBusyMarker = true;
  InitBase(base, "KXBase.sdb");
  EXPECT_EQ(base.BaseFN, "KXBase.sdb");
  EXPECT_EQ(base.LogFN, "KXBase.sdb_base.log");
  EXPECT_EQ(LoadStateOf(base), LoadState::NeverLoaded);
  EXPECT_FALSE(base.NoBusyMarker);
  EXPECT_EQ(base.Categories, 2);
  EXPECT_EQ(base.CatData.size(), 3u);
  InitBase(base, "");
  EXPECT_EQ(base.LogFN, "_base.log");
}

TEST(LoadStateTest, NamedFromTheFlagsWhateverTheyHoldOver) {
  struct Case {
    bool Loaded, Opening, Reading;
    LoadState Expected;
  };
  // Opening is set anew by each load, so it outranks a Reading left by an earlier one.
  const Case cases[] = {
      {false, false, false, LoadState::NeverLoaded},    {false, true, false, LoadState::NotOpened},
      {false, true, true, LoadState::NotOpened},        {false, false, true, LoadState::NotRead},
      {true, false, false, LoadState::Loaded},          {true, true, false, LoadState::ReloadNotOpened},
      {true, true, true, LoadState::ReloadNotOpened},   {true, false, true, LoadState::ReloadNotRead},
  };
  for (const Case& c : cases) {
    TBaseRec base;
    base.Loaded = c.Loaded;
    base.NeverLoaded = !c.Loaded;
    base.Opening = c.Opening;
    base.Reading = c.Reading;
    EXPECT_EQ(LoadStateOf(base), c.Expected) << LoadStateName(c.Expected);
  }
}

TEST(LoadStateTest, LoadedAndNeverLoadedThatAgreeAreRefusedBeforeALoad) {
  for (const bool both : {false, true}) {
    TBaseRec base;
    InitBase(base, "none.sdb");
    base.Loaded = both;
    base.NeverLoaded = both;
    EXPECT_THROW(LoadStateOf(base), std::logic_error);
    EXPECT_THROW(ReadBase(base), std::logic_error);
  }
}

}  // namespace
