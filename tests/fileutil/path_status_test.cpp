/*
 * Pins down how paths are judged and which status line goes with each verdict. Exists, StatOf and
 * NotExists answer for a path itself, PathStat for a folder to be written in, and PathStatOf picks
 * the folder that holds a path and reports as PathStat does. Each call is captured, so a missing
 * line fails a test just as an extra one does. The lines depend on the global SFPSUMessages being
 * on when a test starts.
 */
#include <algorithm>

#include "fileutil_test_support.h"
#include "platform/path_text.h"

namespace {

std::vector<std::string> Names(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(platform::PathFromUtf8(dir)))
    names.push_back(platform::PathToUtf8(e.path().filename()));
  // directory_iterator gives names in no fixed order, so two listings compare equal only once
  // sorted.
  std::sort(names.begin(), names.end());
  return names;
}

TEST(Exists, FilesAndFoldersButNotMissingPaths) {
  TempDir dir;
  WriteFileBytes(dir / "f", "x");
  std::filesystem::create_directory(dir / "d");
  // A trailing slash asks for a folder: "d/" is found, but "f/" counts as missing although the
  // file f exists.
  const struct {
    std::string path;
    bool exists;
    char kind;
  } cases[] = {
      {dir / "f", true, 'F'},      {dir / "d", true, 'D'},         {dir / "d/", true, 'D'},
      {dir.Path(), true, 'D'},     {dir / "missing", false, '-'},  {dir / "f/", false, '-'},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(CapturedStdout([&] { EXPECT_EQ(Exists(c.path), c.exists); }), "");
    // Exists stays silent about a missing path, while StatOf reports it.
    const std::string line =
        c.exists ? "" : "SFPSU: StatOf: 003 File or folder doesn't exist (" + c.path + ").\n";
    EXPECT_EQ(CapturedStdout([&] { EXPECT_EQ(StatOf(c.path), c.kind); }), line);
  }
  EXPECT_EQ(CapturedStdout([] { EXPECT_FALSE(Exists("")); }), "SFPSU: Exists: 001 Empty parameter.\n");
  EXPECT_EQ(CapturedStdout([] { EXPECT_EQ(StatOf(""), '-'); }), "SFPSU: StatOf: 001 Empty parameter.\n");
}

TEST(NotExists, ReportsUnderTheCallersNameOnly) {
  TempDir dir;
  bool missing = false;
  // CapturedStdout hands back the text, so the result leaves the lambda through missing.
  EXPECT_EQ(CapturedStdout([&] { missing = NotExists(dir / "m", "SizeOfFD"); }),
            "SFPSU: SizeOfFD: 003 File or folder doesn't exist (" + dir / "m" + ").\n");
  EXPECT_TRUE(missing);
  EXPECT_EQ(CapturedStdout([&] { missing = NotExists(dir.Path(), "SizeOfFD"); }), "");
  EXPECT_FALSE(missing);
  // The empty path is reported by Exists itself, with the switch off, and so only as missing.
  EXPECT_EQ(CapturedStdout([&] { missing = NotExists("", "X"); }),
            "SFPSU: X: 003 File or folder doesn't exist ().\n");
  // NotExists must turn the switch on again, or later status lines would be lost.
  EXPECT_TRUE(SFPSUMessages);
}

TEST(GenTMPFile, FirstFreeNumberWithTheExtension) {
  TempDir dir;
  // The lowest free number wins, not the highest plus one: with 0.tmp and 2.tmp present the answer
  // is 1.tmp. The extension may come with or without its dot, and only the full name counts as
  // taken, so 0.tmp does not block a bare "0".
  const struct {
    const char* ext;
    std::vector<const char*> present;
    const char* name;
  } cases[] = {
      {"tmp", {}, "0.tmp"},
      {".tmp", {}, "0.tmp"},
      {"", {}, "0"},
      {"tmp", {"0.tmp", "1.tmp"}, "2.tmp"},
      {"tmp", {"0.tmp", "2.tmp"}, "1.tmp"},
      {"", {"0.tmp", "0"}, "1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir folder;
    for (const char* p : c.present) WriteFileBytes(folder / p, "");
    // Both spellings of the folder must give the same name, which also shows that the first call
    // did not create the file it named.
    for (const std::string& d : {folder.Path(), folder.Path() + "/"}) {
      std::string name = "stale";
      EXPECT_EQ(CapturedStdout([&] { GenTMPFile(d, c.ext, name); }), "");
      EXPECT_EQ(name, c.name);
    }
  }
  // The stale text shows that a failed call empties the name instead of leaving the old one.
  std::string name = "stale";
  EXPECT_EQ(CapturedStdout([&] { GenTMPFile(dir / "missing", "tmp", name); }),
            "SFPSU: GenTMPFile: 003 File or folder doesn't exist (" + dir / "missing" + ").\n");
  EXPECT_EQ(name, "");
  name = "stale";
  EXPECT_EQ(CapturedStdout([&] { GenTMPFile("", "tmp", name); }),
            "SFPSU: GenTMPFile: 001 Empty parameter.\n");
  EXPECT_EQ(name, "");
}

TEST(CurDirPath, CurrentFolderWithOneTrailingSeparator) {
  TempDir dir;
  const ScopedWorkingFolder inside(dir.Path());
  std::string path;
  CurDirPath(path);
  // The temporary folder may be reached through a link, while the system reports the resolved
  // path, hence canonical.
  EXPECT_EQ(path, platform::PathToUtf8(std::filesystem::canonical(platform::PathFromUtf8(dir.Path()))) +
                      platform::FolderSeparator());
}

TEST(PathStat, WritableFolderIsZeroAndLeftUnchanged) {
  TempDir dir;
  // A file and a folder hold the first two numbers, so a numbered trial file would have to pass
  // over both.
  WriteFileBytes(dir / "0", "");
  std::filesystem::create_directory(dir / "1");
  const auto before = Names(dir.Path());
  EXPECT_EQ(CapturedStdout([&] { EXPECT_EQ(PathStat(dir.Path()), 0); }), "");
  EXPECT_EQ(PathStat(dir.Path() + "/"), 0);
  // A trial file left behind, or an entry lost, would change the list.
  EXPECT_EQ(Names(dir.Path()), before);
}

// All three give 3, even the empty path, whose line says 001; a plain file is reported as a
// missing folder.
TEST(PathStat, MissingEmptyOrNotAFolder) {
  TempDir dir;
  WriteFileBytes(dir / "file", "");
  EXPECT_EQ(CapturedStdout([&] { EXPECT_EQ(PathStat(dir / "missing"), 3); }),
            "SFPSU: PathStat: 003 File or folder doesn't exist (" + dir / "missing" + ").\n");
  EXPECT_EQ(CapturedStdout([] { EXPECT_EQ(PathStat(""), 3); }),
            "SFPSU: PathStat: 001 Empty parameter.\n");
  EXPECT_EQ(CapturedStdout([&] { EXPECT_EQ(PathStat(dir / "file"), 3); }),
            "SFPSU: PathStat: 003 File or folder doesn't exist (" + dir / "file" + ").\n");
}

// A trailing slash belongs to the last name: "a/missing/" is judged by a and gives 0 though
// missing is not there, while "x/y/" is judged by x and gives 3. Only the empty path is reported
// under PathStatOf's own name.
TEST(PathStatOf, TestsTheFolderThatHoldsThePath) {
  TempDir dir;
  std::filesystem::create_directories(dir / "a/b");
  // Each path is judged by the folder named in the comment; a missing folder shows in the line.
  const struct {
    std::string path;
    std::uint8_t status;
    std::string line;
  } cases[] = {
      {dir / "a/b/file.txt", 0, ""},                 // a/b
      {dir / "a/b/", 0, ""},                         // a
      {dir / "a/missing/", 0, ""},                   // a
      {dir / "x/file.txt", 3, "SFPSU: PathStat: 003 File or folder doesn't exist (" + dir / "x" + ").\n"},
      {dir / "x/y/", 3, "SFPSU: PathStat: 003 File or folder doesn't exist (" + dir / "x" + ").\n"},
      {dir / "a//f", 0, ""},                         // a// keeps its slash
      {"", 3, "SFPSU: PathStatOf: 001 Empty parameter.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(CapturedStdout([&] { EXPECT_EQ(PathStatOf(c.path), c.status); }), c.line);
  }
}

TEST(PathStatOf, BareNameTestsTheCurrentFolder) {
  TempDir dir;
  // Declared after dir and so destroyed before it, while the temporary folder still exists.
  const ScopedWorkingFolder inside(dir.Path());
  EXPECT_EQ(PathStatOf("file.txt"), 0);
}

}  // namespace
