// The source file is looked at before the connection: a file that is not an Access database or
// that may not be read is named as such, not as the driver's "File not found".
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "converter/run_error.h"
#include "converter/source_file_check.h"
#include "tests/common/child_process.h"
#include "tests/common/test_files.h"

namespace {

// The message CheckSourceFile ends the run with, or "" when it lets the file pass.
std::string CheckMessage(const std::string& path) {
  try {
    CheckSourceFile(path);
    return "";
  } catch (const RunError& e) {
    return e.what();
  }
}

TEST(SourceFileCheckTest, AccessFilesPassAndOtherFilesAreNamed) {
  TempDir dir;
  const std::string jet("\0\1\0\0Standard Jet DB\0", 20);
  const std::string ace("\0\1\0\0Standard ACE DB\0", 20);
  const std::pair<std::string, std::string> cases[] = {
      {jet + std::string(4076, '\0'), ""},
      {ace + std::string(4076, '\0'), ""},
      {"[ODBC]\r\nDRIVER=Microsoft Access Driver (*.mdb)\r\n", "is not an Access database"},
      {std::string("\x8F\x13\xC4\x00\x7A", 5) + std::string(5000, '\x55'), "is not an Access database"},
      {jet.substr(0, 12), "is not an Access database"},  // cut inside the header
      {"", "is not an Access database"},
      {"\0\1\0\0Standard Jet XX", "is not an Access database"},
  };
  for (const auto& [bytes, message] : cases) {
    const std::string path = dir / "Tarnvik2.dat";
    WriteFileBytes(path, bytes);
    const std::string shown = CheckMessage(path);
    if (message.empty()) {
      EXPECT_EQ(shown, "") << testing::PrintToString(bytes.substr(0, 24));
    } else {
      EXPECT_EQ(shown, path + " " + message) << testing::PrintToString(bytes.substr(0, 24));
    }
  }
}

// Also when the path became a folder after the test of its kind: the open itself is checked.
TEST(SourceFileCheckTest, AFolderIsNamedAsSuch) {
  TempDir dir;
  std::filesystem::create_directory(dir / "Tarnvik2.dat");
  EXPECT_EQ(CheckMessage(dir / "Tarnvik2.dat"),
            std::string(dir / "Tarnvik2.dat") +
                " is a folder, not a file; the source must be the Access file itself");
}

TEST(SourceFileCheckTest, AFileThatMayNotBeReadIsPermissionDenied) {
  TempDir dir;
  const std::string path = dir / "Tarnvik2.dat";
  WriteFileBytes(path, ReadFileBytes(FIXTURES_DIR "/jet3/testIndexCodesV1997.mdb"));
  ::chmod(dir.Path().c_str(), 0755);
  ::chmod(path.c_str(), 0600);
  if (::geteuid() != 0) {
    ::chmod(path.c_str(), 0);
    EXPECT_EQ(CheckMessage(path), path + ": permission denied");
    return;
  }
  // Root reads every file: the check runs as the unprivileged user "nobody" in a child.
  int channel[2];
  ASSERT_EQ(::pipe(channel), 0);
  ChildProcess nobody([&] {
    ::close(channel[0]);
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) return 3;
    const std::string message = CheckMessage(path);
    const bool written = ::write(channel[1], message.data(), message.size()) ==
                         static_cast<ssize_t>(message.size());
    return written ? 0 : 4;
  });
  ::close(channel[1]);
  std::string message;
  char buffer[512];
  for (ssize_t n; (n = ::read(channel[0], buffer, sizeof buffer)) > 0;) message.append(buffer, n);
  ::close(channel[0]);
  const int code = nobody.ExitCode();
  if (code == 3) GTEST_SKIP() << "running as root, and the child cannot become the user 65534";
  ASSERT_EQ(code, 0);
  EXPECT_EQ(message, path + ": permission denied");
}

}  // namespace
