// The data folder of the temporary files on POSIX, where APPDATA is seldom set: XDG_DATA_HOME,
// else the home folder's .local/share.
#include "writer_support.h"

namespace {

TEST_F(WritersTest, AppDataDirWithoutAppData) {
  struct Case {
    const char* AppData;
    const char* Xdg;
    const char* Home;
    std::string Expected;
  };
  const std::vector<Case> cases = {
      {"/a/b", nullptr, "/h", "/a/b/"},
      {"/a/b/", "/x", "/h", "/a/b/"},
      {"", "/x", "/h", "/x/"},
      {nullptr, "/x/", "/h", "/x/"},
      {nullptr, "", "/h", "/h/.local/share/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Expected);
    appData_.Set(c.AppData);
    const ScopedEnv xdg("XDG_DATA_HOME", c.Xdg), home("HOME", c.Home);
    EXPECT_EQ(AppDataDir(), c.Expected);
  }
}

}  // namespace
