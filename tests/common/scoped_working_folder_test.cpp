#include "tests/common/scoped_working_folder.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "tests/common/test_files.h"

namespace {

namespace fs = std::filesystem;

// Static: the statement checked for a fatal failure may not name a local variable.
std::string FolderOfTheFailingTest;

void FailInsideTheFolder() {
  const ScopedWorkingFolder working(FolderOfTheFailingTest);
  ASSERT_EQ(fs::current_path(), fs::canonical(FolderOfTheFailingTest));
  ASSERT_TRUE(false) << "deliberate";
}

TEST(ScopedWorkingFolderTest, TheFolderComesBackAfterAFailedAssertion) {
  TempDir dir;
  const fs::path before = fs::current_path();
  FolderOfTheFailingTest = dir.Path();
  EXPECT_FATAL_FAILURE(FailInsideTheFolder(), "deliberate");
  EXPECT_EQ(fs::current_path(), before);
}

}  // namespace
