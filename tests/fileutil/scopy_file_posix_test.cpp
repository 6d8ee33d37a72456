// Copies that meet what only POSIX has: folders and files by their mode bits, links, a terminal
// and a full device.
#include <termios.h>

#include "fileutil_posix_test_support.h"

namespace {

// Must equal the step in which SCopyFile copies: the Esc case below expects exactly this many
// bytes in the cut copy.
constexpr std::size_t Block = 49152;

// Bytes that differ from block to block, so that a block lost, repeated or swapped shows. The
// product alone repeats every 256 bytes; i / 7 breaks that: byte 0 is 0, while byte 49152 is 7021
// & 0xFF = 109.
std::string Pattern(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + i / 7) & 0xFF);
  return bytes;
}

TEST(SCopyFile, ReadOnlyDestinationFolderIsFive) {
  TempDir dir;
  WriteFileBytes(dir / "src", "data");
  std::filesystem::create_directory(dir / "ro");
  const std::string dst = dir / "ro/dst";
  const int code = RunWithReadOnlyFolder(dir / "ro", dir / "out", [&] {
    return SCopyFile(dir / "src", dst, false, "");
  });
  if (code == ChildSkipped) GTEST_SKIP() << "no way to make a folder that this user cannot write";
  // The call returns 1; the 005 appears only in the printed line.
  EXPECT_EQ(code, 1);
  EXPECT_EQ(ReadFileBytes(dir / "out"), "SFPSU: SCopyFile: 005 Path is read-only (" + dst + ").\n");
  EXPECT_FALSE(std::filesystem::exists(dst));
}

TEST(SCopyFile, SameFileThroughALinkIsSixAndKeptIntact) {
  TempDir dir;
  std::filesystem::create_directory(dir / "d");
  // Longer than one block, so the contents would show damage if the copy had begun before noticing
  // that both names are one file.
  const std::string contents = Pattern(Block + 5);
  WriteFileBytes(dir / "d/f", contents);
  std::filesystem::create_symlink(dir / "d/f", dir / "link");
  ExpectCopyOntoItselfRefused(dir / "d/f", dir / "link", contents);
}

TEST(SCopyFile, ReadOnlyFilesBecomeOwnerWritable) {
  TempDir dir;
  WriteFileBytes(dir / "src", "abc");
  WriteFileBytes(dir / "dst", "old");
  std::filesystem::permissions(dir / "src", std::filesystem::perms::owner_read | std::filesystem::perms::group_read);
  std::filesystem::permissions(dir / "dst", std::filesystem::perms::owner_read);
  MessagesOff quiet;
  EXPECT_EQ(SCopyFile(dir / "src", dir / "dst", false, ""), 0);
  EXPECT_EQ(ReadFileBytes(dir / "dst"), "abc");
  using std::filesystem::perms;
  // Only the owner's write bit is added: the source goes from 0440 to 0640, and the target from
  // 0400 to 0600 without taking over the source's group bit.
  EXPECT_EQ(std::filesystem::status(dir / "src").permissions(),
            perms::owner_read | perms::owner_write | perms::group_read);
  EXPECT_EQ(std::filesystem::status(dir / "dst").permissions(), perms::owner_read | perms::owner_write);
}

TEST(SCopyFile, OnATerminalTheFigureStaysInPlaceAndEscCancels) {
  TempDir dir;
  // Three full blocks and 17 bytes make 147473, so the figures, rounded down, are 33, 66 and 99,
  // then 100 for the rest.
  const std::string contents = Pattern(3 * Block + 17);
  WriteFileBytes(dir / "src", contents);
  const struct {
    const char* keys;
    std::uint8_t result;
    std::size_t copied;
    // Esc 7 saves the cursor and Esc 8 returns to it, which keeps the figure in place. The
    // literals are split because "\x1b7" would read as one longer hex escape.
    const char* screenEnd;
  } cases[] = {
      {"x", 0, contents.size(),
       "\x1b" "7" "\x1b" "8" "33 %" "\x1b" "8" "66 %" "\x1b" "8" "99 %" "\x1b" "8" "100 %" "\x1b" "8" "100 %"},
      {"\x1b", 9, Block, "\x1b" "7" "\x1b" "8" "33 %"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    Pty pty;
    SKIP_WITHOUT_PTY(pty);
    // Typed ahead, so the key is already waiting when the copy first looks; Esc then stops it
    // after one block.
    pty.Type(c.keys);
    std::uint8_t result = 0;
    {
      const Redirect in(STDIN_FILENO, pty.Slave());
      const Redirect out(STDOUT_FILENO, pty.Slave());
      // A status line would land on the same terminal after the last figure and spoil the
      // comparison of the screen's end.
      const MessagesOff quiet;
      result = SCopyFile(dir / "src", dir / "dst", true, " %");
    }
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(ReadFileBytes(dir / "dst"), contents.substr(0, c.copied));
    // The keys were typed before raw mode, so the terminal echoed them first.
    const std::string screen = pty.Screen();
    EXPECT_TRUE(screen.ends_with(c.screenEnd)) << screen;
    termios mode{};
    ASSERT_EQ(::tcgetattr(pty.Slave(), &mode), 0);
    EXPECT_NE(mode.c_lflag & ICANON, 0u) << "raw mode left on";
  }
}

TEST(SCopyFile, FullDeviceRaisesInsteadOfSuccess) {
  TempDir dir;
  WriteFileBytes(dir / "src", Pattern(Block));
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  // Through a link in a writable folder, so that the folder test passes for any user.
  std::filesystem::create_symlink("/dev/full", dir / "full");
  MessagesOff quiet;
  try {
    SCopyFile(dir / "src", dir / "full", false, "");
    FAIL() << "no IoError";
  } catch (const IoError& e) {
    // The error names the path as the caller gave it, not the device behind the link.
    EXPECT_EQ(e.Path(), dir / "full");
    EXPECT_EQ(e.Code(), ENOSPC);
  }
}

}  // namespace
