// The writers' exact files, log lines, ID rule and refusals, in one process.
#include <filesystem>
#include <fcntl.h>
#include <sys/stat.h>

#include <functional>

#include "sbase/change_checks.h"
#include "tests/common/scoped_working_folder.h"
#include "writer_support.h"

namespace {

using Lines = std::vector<std::string>;

class WritersTest : public WriterTest {};

// The test of every value reads words of eight bytes: each of the three bytes is found at every
// place of values around the word lengths, and the bytes next to them are not.
TEST(InvalidCharTest, FoundAtEveryPlaceAndOnlyThem) {
  for (std::size_t length = 1; length <= 25; ++length) {
    for (std::size_t at = 0; at < length; ++at) {
      for (const char bad : {'\r', '\n', '\x1a'}) {
        std::string text(length, 'x');
        text[at] = bad;
        EXPECT_TRUE(HasInvalidChar(text)) << length << " " << at << " " << int(bad);
      }
      for (const char fine : {'\t', '\x0b', '\x1b', '\x19', '\x8a', '\x8d', '\xff', '\0'}) {
        std::string text(length, '\xd0');
        text[at] = fine;
        EXPECT_FALSE(HasInvalidChar(text)) << length << " " << at << " " << int(fine);
      }
    }
  }
  EXPECT_FALSE(HasInvalidChar(""));
  // A word with a byte below 0x1B that is none of them, then one of them later.
  EXPECT_TRUE(HasInvalidChar("a\tbcdefghijklmnop\n"));
}

TEST_F(WritersTest, EachWriterLeavesExactBaseBackupTempAndLog) {
  struct Step {
    std::function<bool()> Run;
    std::string Base;
  };
  const std::string header = "CATEGORIES=1\r\nNAME=FIRMS\r\n";
  const std::vector<Step> steps = {
      {[&] { return CreateBase(Base); }, "CATEGORIES=0\r\n"},
      {[&] { AddCat(Base, "FIRMS", 2, 1); return true; },
       header + "LASTID=0\r\nCOLS=2\r\nROWS=1\r\nID\r\n1\r\n2\r\n1\r\n\r\n\r\n"},
      {[&] { return SetColNames(Base, "FIRMS", {"ignored", "Name", "Город"}); },
       header + "LASTID=0\r\nCOLS=2\r\nROWS=1\r\nID\r\nName\r\nГород\r\n1\r\n\r\n\r\n"},
      {[&] { return AddRow(Base, "FIRMS", {"", "Acme", "Київ"}) == 2; },
       header + "LASTID=2\r\nCOLS=2\r\nROWS=2\r\nID\r\nName\r\nГород\r\n1\r\n\r\n\r\n"
                "2\r\nAcme\r\nКиїв\r\n"},
      {[&] {
         UseRowDataID = true;
         const bool ok = AddRow(Base, "FIRMS", {"42", "Beta", ""}) == 3;
         UseRowDataID = false;
         return ok;
       },
       header + "LASTID=3\r\nCOLS=2\r\nROWS=3\r\nID\r\nName\r\nГород\r\n1\r\n\r\n\r\n"
                "2\r\nAcme\r\nКиїв\r\n42\r\nBeta\r\n\r\n"},
      {[&] { return RewriteRow(Base, "FIRMS", 2, {"99", "Acme Ltd", "Київ"}); },
       header + "LASTID=3\r\nCOLS=2\r\nROWS=3\r\nID\r\nName\r\nГород\r\n1\r\n\r\n\r\n"
                "2\r\nAcme Ltd\r\nКиїв\r\n42\r\nBeta\r\n\r\n"},
  };
  std::string before;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    SCOPED_TRACE("step " + std::to_string(i));
    ASSERT_TRUE(steps[i].Run()) << LastErrorText;
    EXPECT_EQ(ReadFileBytes(B), steps[i].Base);
    if (i == 0) {
      EXPECT_FALSE(Exists(Backup()));
    } else {
      EXPECT_EQ(ReadFileBytes(Backup()), before);
      EXPECT_EQ(ReadFileBytes(Temp()), steps[i].Base);
      EXPECT_EQ(TempFN, Temp());
    }
    EXPECT_FALSE(Exists(B + "_BUSY"));
    EXPECT_FALSE(Exists(B + "_NEW"));
    // The handle was reloaded from the new file.
    EXPECT_EQ(Base.Categories, i == 0 ? 0 : 1);
    before = steps[i].Base;
  }
  EXPECT_EQ(GetRowCount(Base, "FIRMS"), 3);
  EXPECT_EQ(GetValue(Base, "FIRMS", 1, 2), "Acme Ltd");

  const std::string cp1251Kyiv = "\xCA\xE8\xBF\xE2";
  const Lines expected = {
      "CreateBase: BEGIN: " + B,
      "CreateBase: OK: " + B,
      "AddCat: BEGIN: CAT=FIRMS Cols=2 Rows=1",
      "AddCat: OK: CAT=FIRMS",
      "SetColNames: BEGIN: CAT=[FIRMS]",
      "SetColNames: OK: CAT=[FIRMS]",
      "AddRow: BEGIN: CAT=[FIRMS]",
      "Col1: Acme",
      "Col2: " + cp1251Kyiv,
      "AddRow: OK: CAT=[FIRMS] RowID=[2]",
      "AddRow: BEGIN: CAT=[FIRMS]",
      "Col1: Beta",
      "Col2: ",
      "AddRow: OK: CAT=[FIRMS] RowID=[3]",
      "RewriteRow: BEGIN: CAT=[FIRMS] RowID=[2]",
      "Col1: OLD=Acme / NEW=Acme Ltd",
      "RewriteRow: OK: CAT=[FIRMS] RowID=[2]",
  };
  EXPECT_EQ(LogLines(Log()), expected);
}

TEST_F(WritersTest, RewriteRowChangesEveryRowWithTheIdAndLogsOnlyChangedCells) {
  WriteFileBytes(B, BaseText({"CATEGORIES=1", "NAME=C", "LASTID=2", "COLS=2", "ROWS=3", "ID",
                              "a", "b", "1", "x", "y", "2", "p", "q", "1", "x", "z"}));
  ConsoleEcho = true;
  StdoutCapture out;
  ASSERT_TRUE(RewriteRow(Base, "C", 1, {"5", "x", "Ж"}));
  const std::string console = out.Take();
  ConsoleEcho = false;
  EXPECT_EQ(ReadFileBytes(B),
            BaseText({"CATEGORIES=1", "NAME=C", "LASTID=2", "COLS=2", "ROWS=3", "ID", "a", "b",
                      "1", "x", "\xD0\x96", "2", "p", "q", "1", "x", "\xD0\x96"}));
  const Lines changed = {"Col2: OLD=y / NEW=\xC6", "Col2: OLD=z / NEW=\xC6"};
  Lines log = LogLines(Log());
  EXPECT_EQ(Lines(log.begin() + 1, log.end() - 1), changed);
  EXPECT_NE(console.find("Col2: OLD=y / NEW=\xC6\n"), std::string::npos);

  // Equal values: the base is rewritten (a new backup) but no cell line is written.
  const std::string now = ReadFileBytes(B);
  ::unlink(Backup().c_str());
  ASSERT_TRUE(RewriteRow(Base, "C", 2, {"", "p", "q"}));
  EXPECT_EQ(ReadFileBytes(Backup()), now);
  log = LogLines(Log());
  EXPECT_EQ(Lines(log.end() - 2, log.end()),
            (Lines{"RewriteRow: BEGIN: CAT=[C] RowID=[2]", "RewriteRow: OK: CAT=[C] RowID=[2]"}));
}

TEST_F(WritersTest, AddRowStepsPastIdsInUse) {
  struct Case {
    Lines Ids;
    std::string LastID;
    std::int32_t Expected;
  };
  const std::vector<Case> cases = {
      {{}, "0", 1},
      {{"1"}, "0", 2},           // made by AddCat with one row
      {{"1", "2", "3"}, "1", 4},
      {{"5", "2"}, "1", 3},
      {{"007"}, "6", 8},         // read as an integer, 007 is 7
      {{"9"}, "20", 21},
      {{"-3", "-2"}, "-4", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("LastID " + c.LastID);
    Lines lines = {"CATEGORIES=1", "NAME=C", "LASTID=" + c.LastID, "COLS=1",
                   "ROWS=" + std::to_string(c.Ids.size()), "ID", "v"};
    std::string text;
    for (const auto& line : lines) text += line + "\r\n";
    for (const auto& id : c.Ids) text += id + "\r\nold\r\n";
    WriteFileBytes(B, text);
    ASSERT_EQ(AddRow(Base, "C", {"", "new"}), c.Expected) << LastErrorText;
    const std::string id = std::to_string(c.Expected);
    std::string expected = BaseText({"CATEGORIES=1", "NAME=C", "LASTID=" + id, "COLS=1",
                                     "ROWS=" + std::to_string(c.Ids.size() + 1), "ID", "v"});
    for (const auto& old : c.Ids) expected += old + "\r\nold\r\n";
    expected += id + "\r\nnew\r\n";
    EXPECT_EQ(ReadFileBytes(B), expected);
  }
}

// Every refusal of the writers' own tests: reported under the writer's name, the files untouched,
// the marker gone, the log holding the BEGIN line and the error only.
TEST_F(WritersTest, OwnTestsRefuseAndWriteNothing) {
  const std::string base = BaseText({"CATEGORIES=2", "NAME=FIRMS", "LASTID=7", "COLS=2",
                                     "ROWS=2", "ID", "a", "b", "1", "x", "y", "007", "p", "q",
                                     "NAME=E", "LASTID=0", "COLS=0", "ROWS=0", "ID"});
  const std::string empty = "CATEGORIES=0\r\n";
  struct Case {
    std::string Name;
    const std::string& Start;
    std::function<bool()> Run;
    std::string Error;  // "{B}" stands for the base's name
  };
  const auto addRow = [&](std::string cat, TStringArray row) {
    return [this, cat, row] { return AddRow(Base, cat, row) != -1; };
  };
  const auto addRowWithID = [&](std::string cat, TStringArray row) {
    return [this, cat, row] {
      UseRowDataID = true;
      const bool ok = AddRow(Base, cat, row) != -1;
      UseRowDataID = false;
      return ok;
    };
  };
  const auto rewrite = [&](std::string cat, std::int32_t id, TStringArray row) {
    return [this, cat, id, row] { return RewriteRow(Base, cat, id, row); };
  };
  const auto colNames = [&](std::string cat, TStringArray names) {
    return [this, cat, names] { return SetColNames(Base, cat, names); };
  };
  const auto addCat = [&](std::string cat, std::int32_t cols, std::int32_t rows) {
    return [this, cat, cols, rows] {
      LastErrorText.clear();
      AddCat(Base, cat, cols, rows);
      return LastError().rfind("AddCat: ", 0) != 0;
    };
  };
  const std::vector<Case> cases = {
      {"AddRow no categories", empty, addRow("FIRMS", {"", "1", "2"}),
       "AddRow: No categories in base! ({B})"},
      {"AddRow name case", base, addRow("firms", {"", "1", "2"}),
       "AddRow: Category not found! (firms)"},
      {"AddRow short", base, addRow("FIRMS", {"", "1"}),
       "AddRow: Array length error! (FIRMS>Length(RowData)=2<>GetColCount+1=3)"},
      {"AddRow length before characters", base, addRow("FIRMS", {"", "1\n", "2", "3"}),
       "AddRow: Array length error! (FIRMS>Length(RowData)=4<>GetColCount+1=3)"},
      {"AddRow LF", base, addRow("FIRMS", {"", "1", "a\nb"}),
       "AddRow: Invalid character in value! (FIRMS)"},
      {"AddRow CR", base, addRow("FIRMS", {"", "a\r", "2"}),
       "AddRow: Invalid character in value! (FIRMS)"},
      {"AddRow Ctrl-Z", base, addRow("FIRMS", {"", std::string("a\x1a", 2), "2"}),
       "AddRow: Invalid character in value! (FIRMS)"},
      {"AddRow ID with LF", base,
       [&] {
         UseRowDataID = true;
         const bool ok = AddRow(Base, "FIRMS", {"5\n", "1", "2"}) != -1;
         UseRowDataID = false;
         return ok;
       },
       "AddRow: Invalid character in value! (FIRMS)"},
      // A source row with an empty "Id" must not make the base unloadable.
      {"AddRow empty ID", base, addRowWithID("FIRMS", {"", "1", "2"}),
       "AddRow: Invalid RowID value! (FIRMS > )"},
      {"AddRow ID not a whole number", base, addRowWithID("FIRMS", {"+5", "1", "2"}),
       "AddRow: Invalid RowID value! (FIRMS > +5)"},
      {"RewriteRow no categories", empty, rewrite("FIRMS", 1, {"", "1", "2"}),
       "RewriteRow: No categories in base! ({B})"},
      {"RewriteRow unknown", base, rewrite("X", 1, {"", "1", "2"}),
       "RewriteRow: Category not found! (X)"},
      {"RewriteRow ID by its text", base, rewrite("FIRMS", 7, {"", "1", "2"}),
       "RewriteRow: Row ID not found! (7)"},
      {"RewriteRow long", base, rewrite("FIRMS", 1, {"", "1", "2", "3"}),
       "RewriteRow: Array length error! (FIRMS>Length(RowData)=4<>GetColCount+1=3)"},
      {"RewriteRow LF", base, rewrite("FIRMS", 1, {"", "1", "\n"}),
       "RewriteRow: Invalid character in value! (FIRMS)"},
      {"SetColNames no categories", empty, colNames("E", {""}),
       "SetColNames: No categories in base! ({B})"},
      {"SetColNames unknown", base, colNames("X", {""}), "SetColNames: Category not found! (X)"},
      {"SetColNames no cols before length", base, colNames("E", {"", "a"}),
       "SetColNames: No cols in category! ({B} > E)"},
      {"SetColNames length", base, colNames("FIRMS", {"", "a"}),
       "SetColNames: Array length error! (FIRMS>Length(RowData)=2<>GetColCount+1=3)"},
      {"SetColNames CR", base, colNames("FIRMS", {"", "a", "b\r"}),
       "SetColNames: Invalid character in value! (FIRMS)"},
      {"AddCat duplicate", base, addCat("E", 1, 1), "AddCat: Category name exists! ({B})"},
      {"AddCat negative cols", base, addCat("N", -1, 0), "AddCat: Array length error! (N)"},
      {"AddCat negative rows", base, addCat("N", 1, -1), "AddCat: Array length error! (N)"},
      {"AddCat too many cells", base, addCat("N", 2147483647, 1),
       "AddCat: Array length error! (N): too many cells: 1 rows x (2147483647 columns + 1) exceed 100000000"},
      {"AddCat too many cells, rows", base, addCat("N", 0, 100000001),
       "AddCat: Array length error! (N): too many cells: 100000001 rows x (0 columns + 1) exceed 100000000"},
      {"AddCat Ctrl-Z", base, addCat("N\x1a", 1, 1), "AddCat: Invalid character in value! (N\x1a)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    WriteFileBytes(B, c.Start);
    ::unlink(Log().c_str());
    EXPECT_FALSE(c.Run());
    std::string error = c.Error;
    if (const auto at = error.find("{B}"); at != std::string::npos) error.replace(at, 3, B);
    EXPECT_EQ(LastError(), error);
    EXPECT_EQ(ReadFileBytes(B), c.Start);
    EXPECT_FALSE(Exists(Backup()));
    EXPECT_FALSE(Exists(Temp()));
    EXPECT_FALSE(Exists(B + "_BUSY"));
    const Lines log = LogLines(Log());
    ASSERT_EQ(log.size(), 2u);
    EXPECT_NE(log[0].find(": BEGIN: "), std::string::npos);
    EXPECT_EQ(log[1], error);
  }
}

TEST_F(WritersTest, FailedReloadIsReportedUnderTheWriter) {
  TStringArray row{"", "v"};
  EXPECT_EQ(AddRow(Base, "C", row), -1);
  EXPECT_EQ(LastError(), "AddRow: Base opening error! (" + B + ")");
  // The load's own error is not logged, the writer's is.
  EXPECT_EQ(LogLines(Log()), (Lines{"AddRow: BEGIN: CAT=[C]", LastError()}));
  EXPECT_FALSE(Exists(B + "_BUSY"));
}

TEST_F(WritersTest, CreateBase) {
  WriteFileBytes(B, GeneratedBase("C", 2, 3));
  EXPECT_TRUE(CreateBase(Base));
  EXPECT_EQ(ReadFileBytes(B), "CATEGORIES=0\r\n");
  EXPECT_EQ(Base.Categories, 0);
  EXPECT_FALSE(Exists(Backup()));

  // A file that another holder is reading is not emptied under it.
  {
    const std::string held = GeneratedBase("C", 1, 2);
    WriteFileBytes(B, held);
    UniqueFd reader(::open(B.c_str(), O_RDONLY));
    ASSERT_TRUE(TryLockFile(reader.Get(), LockKind::Shared));
    EXPECT_FALSE(CreateBase(Base));
    EXPECT_EQ(LastError(), "CreateBase: Base creating error! (" + B + ")");
    EXPECT_EQ(ReadFileBytes(B), held);
  }

  {
    // The unnamed base logs to "_base.log" in the working folder: keep it in the test's own.
    const ScopedWorkingFolder working(dir_.Path());
    TBaseRec unnamed;
    InitBase(unnamed, "");
    EXPECT_FALSE(CreateBase(unnamed));
    EXPECT_EQ(LastError(), "CreateBase: Specify base name!");
  }

  TBaseRec folder;
  InitBase(folder, dir_.Path());
  EXPECT_FALSE(CreateBase(folder));
  EXPECT_EQ(LastError(), "CreateBase: Base creating error! (" + dir_.Path() + ")");
}

TEST_F(WritersTest, AppDataDirAndTempFileName) {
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

  // A base in a folder: marker and backup beside it, the temporary file under its file name.
  appData_.Set(dir_ / "app/");
  ::mkdir((dir_ / "data").c_str(), 0777);
  const std::string inFolder = dir_ / "data/KXBase.sdb";
  TBaseRec base;
  InitBase(base, inFolder);
  ASSERT_TRUE(CreateBase(base));
  AddCat(base, "C", 1, 0);
  EXPECT_EQ(TempFN, dir_ / "app/Ubrel/SBASE/KXBase.sdb_TEMP");
  EXPECT_EQ(ReadFileBytes(TempFN), ReadFileBytes(inFolder));
  EXPECT_EQ(ReadFileBytes(inFolder + "_BACKUP"), "CATEGORIES=0\r\n");
}

}  // namespace

// The host may pass a name that the handle itself holds; the writer's reload overwrites the
// handle (and may move its categories), yet the change goes to the category named at the call.
TEST_F(WritersTest, NameHeldByTheHandleStillNamesTheTargetAfterTheReload) {
  const std::string onlyA =
      BaseText({"CATEGORIES=1", "NAME=A", "LASTID=1", "COLS=1", "ROWS=1", "ID", "1", "1", "old"});
  // Since the handle's load, the file changed: B now comes first, A second.
  const std::string bThenA =
      BaseText({"CATEGORIES=2", "NAME=B", "LASTID=1", "COLS=1", "ROWS=1", "ID", "1", "1", "old",
                "NAME=A", "LASTID=1", "COLS=1", "ROWS=1", "ID", "1", "1", "old"});
  struct Case {
    const char* Name;
    std::function<bool(const std::string&)> Run;
    std::int32_t Col, Pos;  // the cell the writer changes to "new"
  };
  const std::vector<Case> cases = {
      {"AddRow", [&](const std::string& cat) { return AddRow(Base, cat, {"", "new"}) != -1; }, 1, 2},
      {"RewriteRow", [&](const std::string& cat) { return RewriteRow(Base, cat, 1, {"", "new"}); },
       1, 1},
      {"SetColNames", [&](const std::string& cat) { return SetColNames(Base, cat, {"", "new"}); },
       1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    WriteFileBytes(B, onlyA);
    ASSERT_TRUE(ReadBase(Base));
    Base.CatData.reserve(8);  // the reload keeps the array in place: the name is overwritten
    WriteFileBytes(B, bThenA);
    EXPECT_TRUE(c.Run(Base.CatData[1].CatName));
    EXPECT_EQ(GetValueByPos(Base, "A", c.Col, c.Pos), "new");
    EXPECT_NE(GetValueByPos(Base, "B", c.Col, c.Pos), "new");
  }
  // AddCat: the file now holds only B, so A is new and is added.
  WriteFileBytes(B, onlyA);
  ASSERT_TRUE(ReadBase(Base));
  Base.CatData.reserve(8);
  WriteFileBytes(B, BaseText({"CATEGORIES=1", "NAME=B", "LASTID=0", "COLS=0", "ROWS=0", "ID"}));
  AddCat(Base, Base.CatData[1].CatName, 0, 0);
  EXPECT_EQ(Base.Categories, 2);
  EXPECT_EQ(GetCatIndex(Base, "A"), 2);
}

// A pipe at the base's or the log's name fails at once instead of waiting for a reader: the
// log line goes to the fallback file, CreateBase reports its open error.
TEST_F(WritersTest, PipeAtTheBaseOrLogNameNeverBlocks) {
  ASSERT_EQ(::mkfifo(B.c_str(), 0666), 0);
  ASSERT_EQ(::mkfifo(Log().c_str(), 0666), 0);
  ChildProcess child([&] {
    ::alarm(10);  // a blocked open ends the child with SIGALRM
    StdoutCapture quiet;
    return CreateBase(Base) ? 1 : 0;
  });
  const int status = child.Wait();
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(LogLines(dir_ / (std::string(TestComputer) + "_b_base.log")),
            (Lines{"CreateBase: BEGIN: " + B, "CreateBase: Base creating error! (" + B + ")"}));
}
