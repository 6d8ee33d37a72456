// The save sequence: its failures made real, the busy marker between processes, the temporary
// file shared by bases of one file name, the exact files and log each writer leaves, writers in
// several processes and killed in the middle, bases named through links and planted links at the
// side files, and batches (the same changes one save at a time and in one batch give the same
// base, results and log; what a batch leaves when it begins, ends, fails or is cancelled; a batch
// between processes).

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <thread>

#include "fileutil/io_error.h"
#include "save_sequence_support.h"
#include "sbase/save_sequence.h"

namespace {

using Lines = std::vector<std::string>;


// One engine call of a sequence; Run gives its result as text, so that two runs compare.
struct Op {
  std::string Name;
  std::function<std::string(TBaseRec&)> Run;
};

// A random sequence of changes and queries over StartBase: repeated and "007"-style IDs,
// changes that fail their tests, UseRowDataID on and off.
std::vector<Op> RandomOps(unsigned seed, int count) {
  std::mt19937 random(seed);
  const auto pick = [&](const auto& options) {
    return options[std::uniform_int_distribution<std::size_t>(0, std::size(options) - 1)(random)];
  };
  const std::vector<std::string> cats = {"A", "A", "A", "B", "E", "C", "X"};
  const std::vector<std::string> values = {"", "v", "Київ", "x", "a b", "y2", "\xFF"};
  const std::vector<std::string> ids = {"1", "007", "7", "5", "-2", "", "3", "4", "6", "8", "9", "10", "11"};
  const std::vector<std::int32_t> rowIDs = {1, 5, 7, 3, 6, -2, 99};
  std::vector<Op> ops;
  for (int i = 0; i < count; ++i) {
    const int kind = std::uniform_int_distribution<int>(0, 9)(random);
    const std::string cat = pick(cats);
    // Mostly the right length for A (2 columns); sometimes not.
    const std::size_t length = std::uniform_int_distribution<int>(0, 5)(random) == 0 ? 2 : 3;
    TStringArray row(length);
    for (auto& v : row) v = pick(values);
    if (kind <= 3) {
      const bool withID = kind == 3;
      row[0] = withID ? pick(ids) : row[0];
      ops.push_back({"AddRow", [=](TBaseRec& base) {
                       UseRowDataID = withID;
                       const std::int32_t id = AddRow(base, cat, row);
                       UseRowDataID = false;
                       return std::to_string(id);
                     }});
    } else if (kind <= 5) {
      const std::int32_t id = pick(rowIDs);
      ops.push_back({"RewriteRow", [=](TBaseRec& base) {
                       return std::to_string(RewriteRow(base, cat, id, row));
                     }});
    } else if (kind == 6) {
      ops.push_back({"SetColNames", [=](TBaseRec& base) {
                       return std::to_string(SetColNames(base, cat, row));
                     }});
    } else if (kind == 7) {
      const std::int32_t cols = std::uniform_int_distribution<int>(-1, 2)(random);
      const std::int32_t rows = std::uniform_int_distribution<int>(0, 2)(random);
      ops.push_back({"AddCat", [=](TBaseRec& base) {
                       return std::to_string(AddCatChecked(base, cat, cols, rows));
                     }});
    } else {
      const std::int32_t id = pick(rowIDs);
      ops.push_back({"queries", [=](TBaseRec& base) {
                       TStringArray got;
                       std::string result = GetValue(base, cat, 1, id) + "|" +
                                            std::to_string(GetRowCount(base, cat)) + "|" +
                                            std::to_string(GetRowIndex(base, cat, id)) + "|";
                       if (GetRow(base, cat, id, got))
                         for (const auto& cell : got) result += cell + ",";
                       return result;
                     }});
    }
  }
  return ops;
}

// The log without the batch's own lines, the base's name replaced.
Lines WithoutBatchLines(Lines lines, const std::string& name, const std::string& replacement) {
  std::erase_if(lines, [](const std::string& line) {
    return line.starts_with("BeginBatch: ") || line.starts_with("EndBatch: ");
  });
  for (std::string& line : lines)
    for (auto at = line.find(name); at != std::string::npos; at = line.find(name, at))
      line.replace(at, name.size(), replacement);
  return lines;
}


namespace fs = std::filesystem;

// Steps 6, 8 and 9 failing for real: what each leaves behind, and the attempts of each writer.
TEST_F(SaveProtocolTest, FailuresOfTempBackupAndReplaceSteps) {
  const std::string appFile = dir_ / "appfile";
  const auto appDataIsAFile = [&] {
    WriteFileBytes(appFile, "x");
    appData_.Set(appFile);
  };
  const auto backupIsAFolder = [&] {
    platform::RemoveFile(Backup());
    platform::MakeFolder(Backup());
  };
  const auto newIsAFolder = [&] { platform::MakeFolder((B + "_NEW")); };
  const std::string rewritten = BaseText({"CATEGORIES=1", "NAME=C", "LASTID=1", "COLS=1",
                                          "ROWS=1", "ID", "name", "1", "new"});
  const std::string named = BaseText({"CATEGORIES=1", "NAME=C", "LASTID=1", "COLS=1", "ROWS=1",
                                      "ID", "Name", "1", "old"});
  const std::string tempOf6 = Joined({"{appfile}", "Ubrel", "SBASE", "b_TEMP"});
  const platform::SystemErrorCode belowAFile = ErrorOfAFileBelowAFile(appFile);
  const std::string notAFolder = platform::ErrorText(belowAFile);
  struct Case {
    std::string Name;
    std::function<void()> Break;
    std::function<bool()> Run;
    std::string Error;     // {B} the base, {appfile} the file named by APPDATA; the reason last
    std::string Backup;    // "" : the backup stays as it was
    std::string Temp;      // "" : no temporary file
    int Pauses;            // five attempts with a pause after each
  };
  const std::string oldBackup = "old backup";
  const std::vector<Case> cases = {
      {"6 AddRow", appDataIsAFile, [&] { return AddRow(Base, "C", {"", "new"}) != -1; },
       "AddRow: TempFN rewrite error! (" + tempOf6 + "): " + notAFolder, "", "", 0},
      {"6 RewriteRow", appDataIsAFile, [&] { return RewriteRow(Base, "C", 1, {"", "new"}); },
       Join("RewriteRow: TempFN rewrite error! (", tempOf6, " IORes=", std::to_string(belowAFile),
            "): ", notAFolder), "", "", 0},
      {"8 AddCat", backupIsAFolder,
       [&] {
         AddCat(Base, "D", 0, 0);
         return LastError().rfind("AddCat: ", 0) != 0;
       },
       "AddCat: BaseBackUp rewrite error! ({B}): {B}_BACKUP: Is a directory", "",
       BaseText({"CATEGORIES=2", "NAME=C", "LASTID=1", "COLS=1", "ROWS=1",
                                      "ID", "name", "1", "old", "NAME=D", "LASTID=0", "COLS=0",
                                      "ROWS=0", "ID"}),
       0},
      {"8 AddRow", backupIsAFolder, [&] { return AddRow(Base, "C", {"", "new"}) != -1; },
       "AddRow: BaseBackUp rewrite error! ({B}): {B}_BACKUP: Is a directory", "", WithRow2, 5},
      {"9 SetColNames", newIsAFolder, [&] { return SetColNames(Base, "C", {"", "Name"}); },
       "SetColNames: Base rewrite error! ({B}): {B}_NEW: Is a directory", Start, named, 0},
      {"9 RewriteRow", newIsAFolder, [&] { return RewriteRow(Base, "C", 1, {"", "new"}); },
       "RewriteRow: Base rewrite error! ({B}): {B}_NEW: Is a directory", Start, rewritten, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TempDir fresh;
    appData_.Set(fresh / "app");
    WriteFileBytes(B, Start);
    platform::RemoveFolder(Backup());
    platform::RemoveFolder((B + "_NEW"));
    WriteFileBytes(Backup(), oldBackup);
    platform::RemoveFile(Log());
    c.Break();

    CountedPauses pauses;
    EXPECT_FALSE(c.Run());
    EXPECT_EQ(pauses.Count(), c.Pauses);
    std::string error = c.Error;
    for (const auto& [key, value] : {std::pair<std::string, std::string>{"{B}", B},
                                     {"{appfile}", appFile}})
      for (auto at = error.find(key); at != std::string::npos; at = error.find(key, at + value.size()))
        error.replace(at, key.size(), value);
    EXPECT_EQ(LastError(), error);
    EXPECT_EQ(ReadFileBytes(B), Start);
    if (!c.Name.starts_with("8")) {  // there the backup is a folder
      EXPECT_EQ(ReadFileBytes(Backup()), c.Backup.empty() ? oldBackup : c.Backup);
    }
    const std::string temp = fresh / "app/Ubrel/SBASE/b_TEMP";
    if (c.Temp.empty()) EXPECT_FALSE(Exists(temp));
    else EXPECT_EQ(ReadFileBytes(temp), c.Temp);
    EXPECT_FALSE(Exists(B + "_BUSY"));
    // The handle shows the base as it stayed.
    EXPECT_FALSE(CatExists(Base, "D"));
    EXPECT_EQ(GetRowCount(Base, "C"), 1);
    EXPECT_EQ(GetValue(Base, "C", 1, 1), "old");
    EXPECT_EQ(GetValueByPos(Base, "C", 1, 0), "name");
    const Lines log = LogLines(Log());
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), error);
    for (const auto& line : log) EXPECT_EQ(line.find(": OK: "), std::string::npos) << line;
  }
}

TEST_F(SaveProtocolTest, NoBusyMarkerNeverCreatesOrDeletesTheMarker) {
  WriteFileBytes(B, Start);
  Base.NoBusyMarker = true;
  ASSERT_EQ(AddRow(Base, "C", {"", "new"}), 2);
  EXPECT_FALSE(Exists(B + "_BUSY"));
  WriteFileBytes(B + "_BUSY", "someone\r\n");
  CountedPauses pauses;
  ASSERT_EQ(AddRow(Base, "C", {"", "more"}), 3);
  EXPECT_EQ(pauses.Count(), 0) << "waited for a marker it should ignore";
  EXPECT_EQ(ReadFileBytes(B + "_BUSY"), "someone\r\n");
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
       "AddCat: Array length error! (N): too many cells: (1 rows + 1) x (2147483647 columns + 1) exceed 100000000"},
      {"AddCat too many cells, rows", base, addCat("N", 0, 100000000),
       "AddCat: Array length error! (N): too many cells: (100000000 rows + 1) x (0 columns + 1) exceed 100000000"},
      {"AddCat too many cells, the header row", base, addCat("N", 100000000, 0),
       "AddCat: Array length error! (N): too many cells: (0 rows + 1) x (100000000 columns + 1) exceed 100000000"},
      {"AddCat Ctrl-Z", base, addCat("N\x1a", 1, 1), "AddCat: Invalid character in value! (N\x1a)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    WriteFileBytes(B, c.Start);
    platform::RemoveFile(Log());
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

// Hard links planted at the side files of a save: a side file is written only while it is the
// one name of its file, so the file behind the second name never changes. The backup and the new
// files are made new; a stale marker is removed by its name; a log with one sends its lines to
// the fallback log, and a fallback log with one costs the lines (counted on the handle). (A
// temporary file with a second name: each platform's own file.)
TEST_F(SideLinkTest, HardLinksAtTheSideFilesAreNeverWrittenThrough) {
  const std::vector<LinkCase> cases = {
      {"backup", {Backup()}, false, 1},
      {"new backup", {Backup() + "_NEW"}, false, 1},
      {"new base", {B + "_NEW"}, false, 1},
      {"marker", {B + "_BUSY"}, false, 1},
      {"log", {Log()}, false, 2},
      {"log and fallback log", {Log(), Fallback()}, true, 3},
  };
  for (const LinkCase& c : cases) SaveWithLinks(c);
}

TEST_F(BatchTest, SameChangesOneSaveAtATimeAndInOneBatchGiveTheSameBaseResultsAndLog) {
  platform::MakeFolder((dir_ / "other"));
  for (unsigned seed = 1; seed <= 10; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    const std::vector<Op> ops = RandomOps(seed, 150);
    WriteFileBytes(B, StartBase);
    WriteFileBytes(Other(), StartBase);
    platform::RemoveFile(Log());
    platform::RemoveFile((Other() + "_base.log"));

    std::vector<std::string> single, batched;
    ASSERT_TRUE(ReadBase(Base));
    for (const Op& op : ops) single.push_back(op.Run(Base));

    TBaseRec other;
    InitBase(other, Other());
    ASSERT_TRUE(BeginBatch(other)) << LastErrorText;
    for (const Op& op : ops) batched.push_back(op.Run(other));
    ASSERT_TRUE(EndBatch(other)) << LastErrorText;

    EXPECT_EQ(batched, single);
    EXPECT_EQ(ReadFileBytes(Other()), ReadFileBytes(B));
    EXPECT_EQ(ReadFileBytes(Other() + "_BACKUP"), StartBase);
    EXPECT_EQ(WithoutBatchLines(LogLines(Other() + "_base.log"), Other(), B), LogLines(Log()));

    // The handle after the batch is what a load of the new file gives.
    TBaseRec loaded;
    InitBase(loaded, Other());
    ASSERT_TRUE(ReadBase(loaded));
    ASSERT_EQ(other.Categories, loaded.Categories);
    for (std::int32_t i = 1; i <= loaded.Categories; ++i) {
      EXPECT_EQ(other.CatData[i].CatName, loaded.CatData[i].CatName);
      EXPECT_EQ(other.CatData[i].LastID, loaded.CatData[i].LastID);
      EXPECT_EQ(other.CatData[i].Rows, loaded.CatData[i].Rows);
      EXPECT_TRUE(Grid(other.CatData[i]) == Grid(loaded.CatData[i]));
    }
  }
}

// What each way into and out of a batch leaves: base, backup, temporary file, marker, log.
TEST_F(BatchTest, BeginEndAndCancel) {
  const std::string created =
      BaseText({"CATEGORIES=1", "NAME=F", "LASTID=1", "COLS=1", "ROWS=1", "ID", "N", "1", "v"});
  const auto createF = [&] {
    EXPECT_TRUE(CreateBase(Base));
    EXPECT_TRUE(AddCatChecked(Base, "F", 1, 0));
    EXPECT_TRUE(SetColNames(Base, "F", {"", "N"}));
    EXPECT_EQ(AddRow(Base, "F", {"", "v"}), 1);
  };

  // Creating over a file that is no base at all: nothing is read, the file is backed up whole.
  WriteFileBytes(B, "not a base\x1a\r\n");
  ASSERT_TRUE(BeginBatch(Base, BatchStart::CreateBase)) << LastErrorText;
  EXPECT_TRUE(Exists(B + "_BUSY"));
  createF();
  EXPECT_EQ(ReadFileBytes(B), "not a base\x1a\r\n");  // nothing reaches the disk before the end
  EXPECT_FALSE(ReadBase(Base));                      // a load would drop the batch's changes
  EXPECT_EQ(LastError(), "ReadBase: Batch already begun! (" + B + ")");
  EXPECT_FALSE(BeginBatch(Base));
  EXPECT_EQ(LastError(), "BeginBatch: Batch already begun! (" + B + ")");
  ASSERT_TRUE(EndBatch(Base)) << LastErrorText;
  EXPECT_EQ(ReadFileBytes(B), created);
  EXPECT_EQ(ReadFileBytes(Temp()), created);
  EXPECT_EQ(ReadFileBytes(Backup()), "not a base\x1a\r\n");
  EXPECT_FALSE(Exists(B + "_BUSY"));
  EXPECT_FALSE(Exists(B + "_NEW"));
  Lines log = LogLines(Log());
  EXPECT_EQ(log.front(), "BeginBatch: BEGIN: BASE=[" + B + "] CREATE");
  EXPECT_EQ(log.back(), "EndBatch: OK: BASE=[" + B + "] CHANGES=[4]");
  EXPECT_FALSE(EndBatch(Base));
  EXPECT_EQ(LastError(), "EndBatch: No batch begun! (" + B + ")");

  // Creating where there was no file: no backup.
  platform::RemoveFile(B);
  platform::RemoveFile(Backup());
  ASSERT_TRUE(BeginBatch(Base, BatchStart::CreateBase));
  createF();
  ASSERT_TRUE(EndBatch(Base));
  EXPECT_EQ(ReadFileBytes(B), created);
  EXPECT_FALSE(Exists(Backup()));

  // A batch without a successful change writes nothing.
  platform::RemoveFile(Temp());
  ASSERT_TRUE(BeginBatch(Base));
  EXPECT_EQ(AddRow(Base, "nope", {"", "v"}), -1);
  ASSERT_TRUE(EndBatch(Base));
  EXPECT_FALSE(Exists(Temp()));
  EXPECT_FALSE(Exists(Backup()));
  EXPECT_EQ(LogLines(Log()).back(), "EndBatch: OK: BASE=[" + B + "] CHANGES=[0]");

  // Cancelled: the file stays, the log says so, the handle is the file again.
  ASSERT_TRUE(BeginBatch(Base));
  EXPECT_EQ(AddRow(Base, "F", {"", "w"}), 2);
  EXPECT_EQ(GetValue(Base, "F", 1, 2), "w");  // queries see the batch's changes
  CancelBatch(Base);
  EXPECT_FALSE(InBatch(Base));
  EXPECT_EQ(ReadFileBytes(B), created);
  EXPECT_EQ(GetRowCount(Base, "F"), 1);
  EXPECT_FALSE(Exists(B + "_BUSY"));
  EXPECT_EQ(LogLines(Log()).back(), "CancelBatch: OK: BASE=[" + B +
                                        "] CHANGES=[1] NOT SAVED: the changes logged since BeginBatch");

  // A base that does not load: no batch, the marker released.
  WriteFileBytes(B, "CATEGORIES=x\r\n");
  EXPECT_FALSE(BeginBatch(Base));
  EXPECT_EQ(LastError(), "BeginBatch: Base opening error! (" + B + ")");
  EXPECT_FALSE(InBatch(Base));
  EXPECT_FALSE(Exists(B + "_BUSY"));

  // A failed end saved nothing and ends the batch; the handle keeps the changes.
  WriteFileBytes(B, created);
  ASSERT_TRUE(BeginBatch(Base));
  EXPECT_EQ(AddRow(Base, "F", {"", "w"}), 2);
  const std::string appFile = dir_ / "appfile";
  WriteFileBytes(appFile, "x");
  appData_.Set(appFile);
  EXPECT_FALSE(EndBatch(Base));
  EXPECT_EQ(LastError(), Join("EndBatch: TempFN rewrite error! (",
                              Joined({appFile, "Ubrel", "SBASE", "b_TEMP"}), "): ",
                              platform::ErrorText(ErrorOfAFileBelowAFile(appFile))));
  EXPECT_FALSE(InBatch(Base));
  EXPECT_FALSE(Exists(B + "_BUSY"));
  EXPECT_EQ(ReadFileBytes(B), created);
  EXPECT_EQ(GetValue(Base, "F", 1, 2), "w");
}

// The log of a batch is written in blocks, yet every line is there when the batch ends.
TEST_F(BatchTest, StagesOfABatchBegunUndecided) {
  // Awaiting: the marker held, no change allowed, until StartBatch; then Started; then None.
  EXPECT_EQ(BatchStageOf(Base), BatchStage::None);
  ASSERT_TRUE(BeginBatch(Base, BatchStart::Undecided)) << LastErrorText;
  EXPECT_EQ(BatchStageOf(Base), BatchStage::Awaiting);
  EXPECT_TRUE(Exists(B + "_BUSY"));
  EXPECT_FALSE(CreateBase(Base));
  EXPECT_EQ(LastError(), "CreateBase: No batch begun! (" + B + ")");
  EXPECT_EQ(BatchStageOf(Base), BatchStage::Awaiting);
  ASSERT_TRUE(StartBatch(Base, BatchStart::CreateBase)) << LastErrorText;
  EXPECT_EQ(BatchStageOf(Base), BatchStage::Started);
  EXPECT_FALSE(StartBatch(Base, BatchStart::CreateBase));
  EXPECT_EQ(LastError(), "BeginBatch: Batch already begun! (" + B + ")");
  EXPECT_EQ(BatchStageOf(Base), BatchStage::Started);
  EXPECT_TRUE(CreateBase(Base));
  ASSERT_TRUE(EndBatch(Base)) << LastErrorText;
  EXPECT_EQ(BatchStageOf(Base), BatchStage::None);
  EXPECT_TRUE(Exists(B));

  // Cancelled while Awaiting: the marker released, nothing logged as not saved.
  const std::size_t logged = LogLines(Log()).size();
  ASSERT_TRUE(BeginBatch(Base, BatchStart::Undecided)) << LastErrorText;
  CancelBatch(Base);
  EXPECT_EQ(BatchStageOf(Base), BatchStage::None);
  EXPECT_FALSE(Exists(B + "_BUSY"));
  EXPECT_EQ(LogLines(Log()).size(), logged);
  EXPECT_FALSE(StartBatch(Base, BatchStart::LoadBase));
  EXPECT_EQ(LastError(), "BeginBatch: No batch begun! (" + B + ")");
}

TEST_F(BatchTest, LogLinesOfABatchAreAllThereWhenItEnds) {
  WriteFileBytes(B, BaseText({"CATEGORIES=1", "NAME=F", "LASTID=0", "COLS=2", "ROWS=0", "ID",
                              "N", "M"}));
  constexpr int Rows = 20000;  // more than one block of lines
  ASSERT_TRUE(BeginBatch(Base));
  for (int i = 1; i <= Rows; ++i) ASSERT_EQ(AddRow(Base, "F", {"", std::to_string(i), "Ж"}), i);
  ASSERT_TRUE(EndBatch(Base));
  const Lines log = LogLines(Log());
  ASSERT_EQ(log.size(), 2u + 4u * Rows);
  EXPECT_EQ(log[log.size() - 2], "AddRow: OK: CAT=[F] RowID=[20000]");
  EXPECT_EQ(log[log.size() - 4], "Col1: 20000");
  EXPECT_EQ(log[log.size() - 3], "Col2: \xC6");
}

// A handle that goes while in a batch (its process ending without an end): nothing is saved, the
// lines logged are in the log, and the marker left behind is stale.
TEST_F(BatchTest, AHandleGoneInABatchSavesNothingButKeepsItsLog) {
  WriteFileBytes(B, BaseText({"CATEGORIES=1", "NAME=F", "LASTID=0", "COLS=1", "ROWS=0", "ID", "N"}));
  const std::string before = ReadFileBytes(B);
  {
    TBaseRec gone;
    InitBase(gone, B);
    ASSERT_TRUE(BeginBatch(gone));
    ASSERT_EQ(AddRow(gone, "F", {"", "v"}), 1);
  }
  EXPECT_EQ(ReadFileBytes(B), before);
  EXPECT_EQ(LogLines(Log()), (Lines{"BeginBatch: BEGIN: BASE=[" + B + "]", "AddRow: BEGIN: CAT=[F]",
                                    "Col1: v", "AddRow: OK: CAT=[F] RowID=[1]"}));
  CountedPauses pauses;
  EXPECT_EQ(AddRow(Base, "F", {"", "w"}), 1) << LastErrorText;
  EXPECT_EQ(pauses.Count(), 1);  // the stale marker, removed after one pause
}

// A base in a folder with a Cyrillic name (UTF-8 inside, UTF-16 at every call on Windows): made,
// changed and loaded again, its side files beside it and its temporary file named after it.
TEST_F(WritersTest, ABaseInAFolderWithACyrillicName) {
  const std::string folder = dir_ / "Мастерская";
  ASSERT_EQ(platform::MakeFolder(folder), 0);
  const std::string path = Joined({folder, "Данные.sdb"});
  TBaseRec base;
  InitBase(base, path);
  ASSERT_TRUE(CreateBase(base)) << LastErrorText;
  ASSERT_TRUE(AddCatChecked(base, "Фирмы", 1, 0)) << LastErrorText;
  EXPECT_EQ(AddRow(base, "Фирмы", {"", "Ромашка"}), 1) << LastErrorText;

  TBaseRec again;
  InitBase(again, path);
  ASSERT_TRUE(ReadBase(again)) << LastErrorText;
  EXPECT_EQ(GetValue(again, "Фирмы", 1, 1), "Ромашка");
  EXPECT_EQ(ReadFileBytes(path), BaseText({"CATEGORIES=1", "NAME=Фирмы", "LASTID=1", "COLS=1",
                                           "ROWS=1", "ID", "1", "1", "Ромашка"}));
  EXPECT_EQ(ReadFileBytes(path + "_BACKUP"),
            BaseText({"CATEGORIES=1", "NAME=Фирмы", "LASTID=0", "COLS=1", "ROWS=0", "ID", "1"}));
  EXPECT_NE(ReadFileBytes(path + "_base.log").find("AddRow: OK: "), std::string::npos);
  EXPECT_EQ(ReadFileBytes(Joined({dir_ / "app", "Ubrel", "SBASE", "Данные.sdb_TEMP"})),
            ReadFileBytes(path));
  EXPECT_FALSE(Exists(path + "_BUSY"));
}

}  // namespace
