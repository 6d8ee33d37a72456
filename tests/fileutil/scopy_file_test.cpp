/*
 * Runs SCopyFile on real files in a TempDir and checks the return value, the exact text on
 * standard output and the bytes left on disk. A refused copy returns 1, and its three-digit code
 * shows in the printed line, not in the return value; a source locked by a writer raises IoError
 * instead. Pattern supplies the contents, while Missing, Header and Done build the expected text,
 * so a changed message is mended there or in the tables.
 */
#include "fileutil_test_support.h"
#include "platform/path_text.h"
#include "tests/common/held_file.h"

namespace {

// The progress test counts on this step: its figures come out right when SCopyFile reports after
// each 49152 bytes.
constexpr std::size_t Block = 49152;

std::string Pattern(std::size_t size) {
  std::string bytes(size, '\0');
  // The i / 7 term matters: Block is a multiple of 256, so i * 131 alone would give identical
  // blocks, and a block lost, repeated or swapped would pass unseen.
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + i / 7) & 0xFF);
  return bytes;
}

// Starts with a space because callers put it straight after "SFPSU: SCopyFile:" or "SFPSU:
// PathStat:".
std::string Missing(const std::string& path) {
  return " 003 File or folder doesn't exist (" + path + ").\n";
}

std::string Header(const std::string& src, const std::string& dst) {
  return "SFPSU: SCopyFile: \"" + src + "\" to \"" + dst + "\"...";
}

// The leading line end closes the header line, which has none of its own and may carry progress
// figures. The fixed 0 sec expects a copy quick enough to be reported so.
std::string Done(const std::string& dst) {
  return "\nCopying time: 0 sec.\nSFPSU: SCopyFile: OK (" + dst + ").\n";
}

// A destination whose parent is absent gives two lines: PathStat names the parent, then SCopyFile
// names the whole destination. A parent that is a plain file, as in src/f, counts as missing too.
TEST(SCopyFile, RefusalsGiveOneWithTheirLineAndTouchNothing) {
  TempDir dir;
  const std::string src = dir / "src";
  WriteFileBytes(src, "data");
  std::filesystem::create_directory(dir / "folder");
  const std::string fresh = dir / "fresh";
  const struct {
    std::string source, destination, output;
  } cases[] = {
      {"", fresh, "SFPSU: SCopyFile: 001 Empty parameter.\n"},
      {src, "", "SFPSU: SCopyFile: 001 Empty parameter.\n"},
      {dir / "none", fresh, "SFPSU: SCopyFile:" + Missing(dir / "none")},
      {dir / "folder", fresh, "SFPSU: SCopyFile: 012 Can't copy folder (" + dir / "folder" + ").\n"},
      {src, dir / "folder", "SFPSU: SCopyFile: 013 Can't rewrite folder (" + dir / "folder" + ").\n"},
      {src, dir / "folder/", "SFPSU: SCopyFile: 013 Can't rewrite folder (" + dir / "folder/" + ").\n"},
      {src, dir / "nofolder/f",
       "SFPSU: PathStat:" + Missing(dir / "nofolder") + "SFPSU: SCopyFile:" + Missing(dir / "nofolder/f")},
      {src, dir / "src/f",
       "SFPSU: PathStat:" + Missing(dir / "src") + "SFPSU: SCopyFile:" + Missing(dir / "src/f")},
      {src, src, "SFPSU: SCopyFile: 007 Input and output files are the same (" + src + ").\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source + " -> " + c.destination);
    // The inner check runs while output is captured, so one call proves both the return value and
    // the text.
    EXPECT_EQ(CapturedStdout([&] { EXPECT_EQ(SCopyFile(c.source, c.destination, false, ""), 1); }),
              c.output);
    EXPECT_FALSE(std::filesystem::exists(fresh));
    EXPECT_EQ(ReadFileBytes(src), "data");
  }
}

TEST(SCopyFile, DestinationHeldByAnotherOpenerIsSixAndKeptIntact) {
  TempDir dir;
  WriteFileBytes(dir / "src", "new contents");
  WriteFileBytes(dir / "dst", "old");
  // The holder has to outlive the copy: its shared lock is what makes the destination count as
  // read-only here.
  const platform::File holder = HeldFile(dir / "dst", platform::LockKind::Shared);
  ASSERT_TRUE(holder.Valid());
  EXPECT_EQ(CapturedStdout([&] { EXPECT_EQ(SCopyFile(dir / "src", dir / "dst", false, ""), 1); }),
            "SFPSU: SCopyFile: 006 File is read-only (" + dir / "dst" + ").\n");
  EXPECT_EQ(ReadFileBytes(dir / "dst"), "old");
}

// The sizes cover no block, a partial one, exactly one, and three with a tail of 17 bytes.
TEST(SCopyFile, CopiesByteExactAndReplacesALongerDestination) {
  TempDir dir;
  for (const std::size_t size : {std::size_t{0}, std::size_t{1}, Block, 3 * Block + 17}) {
    SCOPED_TRACE(size);
    const std::string contents = Pattern(size);
    WriteFileBytes(dir / "src", contents);
    // Four blocks are 196608 bytes, more than the largest source of 147473, so a destination not
    // cut to length would show leftover x bytes.
    WriteFileBytes(dir / "dst", std::string(4 * Block, 'x'));
    EXPECT_EQ(CapturedStdout([&] { EXPECT_EQ(SCopyFile(dir / "src", dir / "dst", false, ""), 0); }),
              Header(dir / "src", dir / "dst") + Done(dir / "dst"));
    EXPECT_EQ(ReadFileBytes(dir / "dst"), contents);
  }
}

TEST(SCopyFile, LongPathsAreUsedWhole) {
  TempDir dir;
  // With the 250-character name the path passes 650 characters, beyond the classic Windows limit
  // of 260, while each single name stays under 255.
  const std::string deep = dir / (std::string(200, 'a') + "/" + std::string(200, 'b'));
  MessagesOff quiet;
  MakeDirWithSub(deep);
  WriteFileBytes(deep + "/src", "long");
  const std::string dst = deep + "/" + std::string(250, 'd');
  EXPECT_EQ(SCopyFile(deep + "/src", dst, false, ""), 0);
  EXPECT_EQ(ReadFileBytes(dst), "long");
}

// The paths differ as text but name one file, so comparing strings, enough for the 007 case above,
// cannot catch them.
TEST(SCopyFile, SameFileUnderAnotherSpellingIsSixAndKeptIntact) {
  TempDir dir;
  std::filesystem::create_directory(platform::PathFromUtf8(dir / "d"));
  const std::string contents = Pattern(Block + 5);
  WriteFileBytes(dir / "d/f", contents);
  for (const std::string& other : {dir / "d/./f", dir / "d//f"})
    ExpectCopyOntoItselfRefused(dir / "d/f", other, contents);
}

// A read-only destination is replaced, and left writable for its owner.
TEST(SCopyFile, AReadOnlyDestinationIsReplaced) {
  TempDir dir;
  WriteFileBytes(dir / "src", "abc");
  WriteFileBytes(dir / "dst", "old");
  std::filesystem::permissions(platform::PathFromUtf8(dir / "dst"), std::filesystem::perms::owner_read);
  MessagesOff quiet;
  EXPECT_EQ(SCopyFile(dir / "src", dir / "dst", false, ""), 0);
  EXPECT_EQ(ReadFileBytes(dir / "dst"), "abc");
  // Opening for reading and writing proves the read-only permission did not survive the copy.
  EXPECT_TRUE(platform::File::Open(dir / "dst", platform::File::Mode::ReadWrite, platform::File::Share::All).Valid());
}

// Of 147473 bytes, one block is 33%, two are 66%, three are 99% (17 bytes remain, rounded down),
// the tail makes 100%, and a closing 100% follows. An empty source has the closing figure alone.
TEST(SCopyFile, ProgressFiguresAfterEveryBlock) {
  TempDir dir;
  WriteFileBytes(dir / "src", Pattern(3 * Block + 17));
  WriteFileBytes(dir / "empty", "");
  const struct {
    const char* source;
    const char* figures;
  } cases[] = {
      {"src", "33%66%99%100%100%"},
      {"empty", "100%"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    EXPECT_EQ(CapturedStdout([&] { EXPECT_EQ(SCopyFile(dir / c.source, dir / "dst", true, "%"), 0); }),
              Header(dir / c.source, dir / "dst") + c.figures + Done(dir / "dst"));
    // Declared after the first run, so that one still prints its messages; it ends with the
    // iteration, so the next case starts with them on. The figures obey the progress argument, not
    // this switch.
    MessagesOff quiet;
    EXPECT_EQ(CapturedStdout([&] { EXPECT_EQ(SCopyFile(dir / c.source, dir / "dst", true, "%"), 0); }),
              c.figures);
  }
}

TEST(SCopyFile, SourceLockedByAWriterRaisesWithNothingOpened) {
  TempDir dir;
  WriteFileBytes(dir / "src", "abc");
  const platform::File writer = HeldFile(dir / "src", platform::LockKind::Exclusive);
  ASSERT_TRUE(writer.Valid());
  try {
    SCopyFile(dir / "src", dir / "dst", false, "");
    FAIL() << "no IoError";
  } catch (const IoError& e) {
    EXPECT_EQ(e.Routine(), "SCopyFile");
    EXPECT_EQ(e.Path(), dir / "src");
  }
  // The failure on the source must not leave an empty destination behind.
  EXPECT_FALSE(std::filesystem::exists(dir / "dst"));
}

}  // namespace
