// The sbase tool, run as a real process, on both platforms (sbase_main_posix_test.cpp holds
// what only POSIX has: a file size limit, a full device, links, another user).
#include <chrono>
#include <sstream>
#include <thread>

#include "tests/app/sbase_tool_support.h"

namespace {

TEST_F(SbaseToolTest, CommandsAndTheirAnswers) {
  struct Case {
    std::vector<std::string> Args;
    std::string Out;
  };
  const std::vector<Case> cases = {
      {{"create"}, ""},
      {{"addcat", "FIRMS", "2", "0"}, ""},
      {{"colnames", "FIRMS", "Name", "-City"}, ""},
      {{"addrow", "FIRMS", "Acme", "--id"}, "1\n"},  // --id after the category is a value
      {{"addrow", "--id", "42", "FIRMS", "Beta", ""}, "2\n"},
      {{"rewrite", "FIRMS", "1", "Acme Ltd", "--help"}, ""},
      {{"get", "FIRMS", "42"}, "42\tBeta\t\n"},
      {{"list"}, "FIRMS\t2\t2\t2\n"},
      {{"dump", "FIRMS"}, "ID\tName\t-City\n1\tAcme Ltd\t--help\n42\tBeta\t\n"},
      {{"check"}, "OK\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Args[0]);
    const ToolRun run = Run(c.Args);
    EXPECT_EQ(run.Exit, 0) << run.Err;
    EXPECT_EQ(run.Out, Native(c.Out));
    EXPECT_EQ(run.Err, "");
  }
  EXPECT_EQ(ReadFileBytes(B),
            BaseText({"CATEGORIES=1", "NAME=FIRMS", "LASTID=2", "COLS=2", "ROWS=2", "ID", "Name",
                      "-City", "1", "Acme Ltd", "--help", "42", "Beta", ""}));
}

// A failure is said in the tool's own sentence, one line; the engine's line is in the log.
TEST_F(SbaseToolTest, FailuresAreSaidInASentenceAndLoggedByTheEngine) {
  ASSERT_EQ(Run({"create"}).Exit, 0);
  ASSERT_EQ(Run({"addcat", "FIRMS", "2", "0"}).Exit, 0);
  const std::string before = ReadFileBytes(B);
  struct Case {
    std::vector<std::string> Args;
    std::string Sentence, EngineLine;
  };
  const Case cases[] = {
      {{"addcat", "N", "1", "-1"}, "the numbers of columns and rows of N must be 0 or more",
       "AddCat: Array length error! (N)"},
      {{"addcat", "FIRMS", "1", "1"}, B + " already has a category \"FIRMS\"",
       "AddCat: Category name exists! (" + B + ")"},
      {{"addrow", "FIRMS", "x"}, "FIRMS has 2 columns: give 2 values, not 1",
       "AddRow: Array length error! (FIRMS>Length(RowData)=2<>GetColCount+1=3)"},
      {{"addrow", "--id", "5", "FIRMS", "x", "y", "z"}, "FIRMS has 2 columns: give 2 values, not 3",
       "AddRow: Array length error! (FIRMS>Length(RowData)=4<>GetColCount+1=3)"},
      {{"colnames", "FIRMS"}, "FIRMS has 2 columns: give 2 names, not 0",
       "SetColNames: Array length error! (FIRMS>Length(RowData)=1<>GetColCount+1=3)"},
      {{"rewrite", "FIRMS", "9", "a", "b"}, "FIRMS has no row with ID 9",
       "RewriteRow: Row ID not found! (9)"},
      {{"get", "FIRMS", "7"}, "FIRMS has no row with ID 7", "GetRow: Row ID not found! (7)"},
      {{"dump", "firms"}, B + " has no category \"firms\"; did you mean FIRMS?",
       "GetColCount: Category not found! (firms)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Args[0] + " " + c.Args[1]);
    const ToolRun run = Run(c.Args);
    EXPECT_EQ(run.Exit, 1);
    EXPECT_EQ(run.Out, "");
    EXPECT_EQ(run.Err, Native("sbase: " + c.Sentence + "\n"));
    EXPECT_NE(ReadFileBytes(Log()).find(" PC7 - " + c.EngineLine + "\r\n"), std::string::npos)
        << ReadFileBytes(Log());
  }
  EXPECT_EQ(ReadFileBytes(B), before);
}

TEST_F(SbaseToolTest, FailedCheckWritesNoLog) {
  const ToolRun run = Run({"check"});
  EXPECT_EQ(run.Exit, 1);
  EXPECT_EQ(run.Err, Native("sbase: there is no " + B + "; \"sbase " + B + " create\" makes an empty base\n"));
  EXPECT_FALSE(Exists(Log()));
}

// A wrong command line: one line saying what is wrong and where to look, exit 64, the base
// untouched.
TEST_F(SbaseToolTest, UsageErrorsAndHelp) {
  const std::vector<std::pair<std::vector<std::string>, std::string>> wrong = {
      {{"bogus"}, "unknown command \"bogus\""},
      // A long argument is quoted by its first 80 bytes, cut where a character begins.
      {{std::string(79, 'a') + "\u0451" + std::string(20000, 'b')},
       "unknown command \"" + std::string(79, 'a') + "\"..."},
      {{"get", "C", std::string(80, '7') + "x"}, Join("\"", std::string(80, '7'), "\"... is not a whole number")},
      {{"create", "extra"}, "\"create\" takes [--force]"},
      {{"create", "--force", "--force"}, "\"create\" takes [--force]"},
      {{"addcat", "N", "1"}, "\"addcat\" takes NAME COLS ROWS"},
      {{"addcat", "N", "x", "1"}, "\"x\" is not a whole number"},
      {{"addcat", "N", "1", "+1"}, "\"+1\" is not a whole number"},
      {{"addrow"}, "\"addrow\" takes [--id ID] CAT VALUE..."},
      {{"addrow", "--id"}, "\"addrow\" takes [--id ID] CAT VALUE..."},
      {{"addrow", "--id", "4x", "FIRMS"}, "\"4x\" is not a whole number"},
      {{"addrow", "--id", "4"}, "\"addrow\" takes [--id ID] CAT VALUE..."},
      {{"colnames"}, "\"colnames\" takes CAT NAME..."},
      {{"rewrite", "FIRMS"}, "\"rewrite\" takes CAT ID VALUE..."},
      {{"rewrite", "FIRMS", "x"}, "\"x\" is not a whole number"},
      {{"get", "FIRMS"}, "\"get\" takes CAT ID [--raw]"},
      {{"get", "FIRMS", "1", "2"}, "\"get\" takes CAT ID [--raw]"},
      {{"list", "extra"}, "\"list\" takes no arguments"},
      {{"info", "extra"}, "\"info\" takes no arguments"},
      {{"get", "FIRMS", "1", "--csv"}, "\"get\" takes CAT ID [--raw]"},
      {{"get", "FIRMS", "1", "--raw", "--raw"}, "\"get\" takes CAT ID [--raw]"},
      {{"dump"}, "\"dump\" takes CAT [--csv|--excel|--json] [--raw]"},
      {{"dump", "FIRMS", "--tsv"}, "\"dump\" takes CAT [--csv|--excel|--json] [--raw]"},
      {{"dump", "FIRMS", "--csv", "--json"}, "\"dump\" takes CAT [--csv|--excel|--json] [--raw]"},
      {{"dump", "FIRMS", "--raw", "--csv", "--raw"}, "\"dump\" takes CAT [--csv|--excel|--json] [--raw]"},
      {{"export"}, "\"export\" takes DIR [--force] [--excel] [--raw]"},
      {{"export", "d", "--csv"}, "\"export\" takes DIR [--force] [--excel] [--raw]"},
      {{"dump", "FIRMS", "--excel", "--csv"}, "\"dump\" takes CAT [--csv|--excel|--json] [--raw]"},
      {{"dump", "FIRMS", "--excel", "--raw"},
       "--excel writes UTF-8 for Excel and takes no --raw (use --csv --raw)"},
      {{"export", "d", "--raw", "--excel"},
       "--excel writes UTF-8 for Excel and takes no --raw (use --csv --raw)"},
      {{"batch", "x"}, "\"batch\" takes no arguments"},
  };
  for (const auto& [args, what] : wrong) {
    SCOPED_TRACE(args[0] + " +" + std::to_string(args.size() - 1));
    const ToolRun run = Run(args);
    EXPECT_EQ(run.Exit, 64);
    EXPECT_EQ(run.Out, "");
    EXPECT_EQ(run.Err, Native("sbase: " + what + ". Try --help.\n"));
  }
  const std::vector<std::pair<std::vector<std::string>, std::string>> incomplete = {
      {{}, "missing FILE and COMMAND"},
      {{B}, "missing COMMAND after FILE"},
      {{"--bogus"}, "unknown option \"--bogus\""},
  };
  for (const auto& [args, what] : incomplete) {
    const ToolRun run = Run(args, false);
    EXPECT_EQ(run.Exit, 64);
    EXPECT_EQ(run.Err, Native("sbase: " + what + ". Try --help.\n"));
  }
  for (const ToolRun& help : {Run({"--help"}, false), Run({"-h"}, false), Run({"-h"})}) {
    EXPECT_EQ(help.Exit, 0);
    EXPECT_TRUE(help.Out.starts_with(Native("usage: sbase")));
    EXPECT_EQ(help.Err, "");
  }
  for (const ToolRun& version : {Run({"--version"}, false), Run({"--version"}), Run({"-V"}, false),
                                 Run({"-V"})}) {
    EXPECT_EQ(version.Exit, 0);
    EXPECT_EQ(version.Out, Native("sbase 1.0 beta (" + CompiledPlatform() + ")\n"));
    EXPECT_EQ(version.Err, "");
  }
  EXPECT_FALSE(Exists(B)) << "a usage error touched the base";
}

// A create over a file with something in it only when forced, alone or beginning a batch; the
// file is left as it was, and nothing is written beside it.
TEST_F(SbaseToolTest, CreateReplacesAFileThatIsNotEmptyOnlyWithForce) {
  const std::string empty = "CATEGORIES=0\r\n";
  const std::string old = BaseText({"CATEGORIES=1", "NAME=C", "LASTID=0", "COLS=0", "ROWS=0", "ID"});
  struct Case {
    std::string Name;
    std::vector<std::string> Args;
    std::string Input;
  };
  const std::vector<Case> cases = {
      {"alone", {"create"}, ""},
      {"batch", {"batch"}, "create\naddcat\tD\t0\t0\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    WriteFileBytes(B, old);
    const ToolRun refused = RunWith(c.Args, {true, c.Input, OutputTo::File});
    EXPECT_EQ(refused.Exit, 1);
    EXPECT_EQ(refused.Err, Native(B + " exists; use --force to replace\n"));
    EXPECT_EQ(ReadFileBytes(B), old);
    EXPECT_FALSE(Exists(Log()));
    EXPECT_FALSE(Exists(Backup()));

    std::string forced = c.Input;
    if (!forced.empty()) forced.insert(forced.find('\n'), "\t--force");
    std::vector<std::string> args = c.Args;
    if (forced.empty()) args.push_back("--force");
    const ToolRun run = RunWith(args, {true, forced, OutputTo::File});
    EXPECT_EQ(run.Exit, 0) << run.Err;
    EXPECT_EQ(ReadFileBytes(B).substr(0, 12), "CATEGORIES=" + std::string(forced.empty() ? "0" : "1"));
    fs::remove(Log());
    fs::remove(Backup());
  }
  // A missing or empty file needs no force.
  fs::remove(B);
  EXPECT_EQ(Run({"create"}).Exit, 0);
  WriteFileBytes(B, "");
  EXPECT_EQ(Run({"create"}).Exit, 0);
  EXPECT_EQ(ReadFileBytes(B), empty);
}

// Output that cannot be written, a closed pipe: exit 1 and one line on standard error, for every
// command but those that only print (below). The change and the export are made all the same:
// only their answer is lost.
TEST_F(SbaseToolTest, OutputThatCannotBeWrittenFailsTheRun) {
  WriteFileBytes(B, GeneratedBase("C", 3, 20000));  // its dump is far beyond one block
  const std::string pipe = "sbase: standard output: " + platform::ErrorText(BrokenPipeCode()) + "\n";
  const std::vector<std::vector<std::string>> cases = {
      {"check"}, {"addrow", "C", "a", "b", "c"}, {"export", dir_ / "out"}, {"--help"}, {"-V"}};
  for (const std::vector<std::string>& args : cases) {
    SCOPED_TRACE(args[0] + " | closed");
    const ToolRun run = RunWith(args, {!args[0].starts_with("-"), "", OutputTo::ClosedPipe});
    EXPECT_EQ(run.Exit, 1);
    EXPECT_EQ(run.Err, Native(pipe));
  }
  EXPECT_EQ(Run({"get", "C", "20001"}).Out, Native("20001\ta\tb\tc\n"));
  EXPECT_TRUE(fs::is_regular_file(platform::PathFromUtf8(dir_ / "out/C.csv")));
}

// The commands that only print end as cat does when their reader goes away (`dump C | head -1`):
// quietly, nothing on standard error (POSIX: by SIGPIPE; Windows: exit 1), whether the reader
// was gone before the first write or goes after reading a little.
TEST_F(SbaseToolTest, ClosedPipeEndsTheCommandsThatOnlyPrintQuietly) {
  WriteFileBytes(B, GeneratedBase("C", 3, 20000));
  const std::vector<std::vector<std::string>> commands = {
      {"dump", "C"}, {"dump", "C", "--csv"}, {"dump", "C", "--json", "--raw"},
      {"get", "C", "7"}, {"list"}, {"info"}};
  for (const std::vector<std::string>& args : commands) {
    SCOPED_TRACE(args[0] + " " + std::to_string(args.size()));
    const ToolRun run = RunWith(args, {true, "", OutputTo::ClosedPipe});
    EXPECT_EQ(run.Exit, ExitByClosedPipe());
    EXPECT_EQ(run.Err, "");
  }
  // A reader that takes the first line and goes.
  PipeEnds pipe = MakePipe();
  const std::string in = dir_ / "stdin", err = dir_ / "stderr";
  WriteFileBytes(in, "");
  ChildProcess tool = ChildProcess::Program(
      {SBASE_TOOL, B, "dump", "C"},
      {.In = ChildStream::File(in), .Out = ChildStream::Fd(pipe.Write), .Err = ChildStream::File(err)});
  ClosePipeEnd(pipe.Write);
  std::string first;
  while (first.size() < 16) {
    const std::string more = ReadFromPipe(pipe.Read, static_cast<unsigned>(16 - first.size()));
    ASSERT_FALSE(more.empty()) << first;
    first += more;
  }
  EXPECT_EQ(first.substr(0, 3), "ID\t");
  ClosePipeEnd(pipe.Read);
  EXPECT_EQ(tool.ExitCode(), ExitByClosedPipe());
  EXPECT_EQ(ReadFileBytes(err), "");
}

// The engine's own notices (here: its log cannot be written) go to standard error; standard
// output holds the answer alone.
TEST_F(SbaseToolTest, EngineNoticesGoToStandardError) {
  ASSERT_EQ(Run({"create"}).Exit, 0);
  ASSERT_EQ(Run({"addcat", "C", "1", "0"}).Exit, 0);
  fs::remove(Log());
  fs::create_directory(Log());                        // the log cannot be appended to
  fs::create_directory(dir_ / "PC7_b_base.log");      // nor its fallback
  const ToolRun run = Run({"addrow", "C", "x"});
  EXPECT_EQ(run.Exit, 0) << run.Err;
  EXPECT_EQ(run.Out, Native("1\n"));
  EXPECT_NE(run.Err.find(Native("LogFileWrite: APPEND error!\n")), std::string::npos) << run.Err;
}

TEST_F(SbaseToolTest, InfoTellsSizeCountsAndTheMarker) {
  const std::string base = BaseText({"CATEGORIES=2", "NAME=A", "LASTID=2", "COLS=1", "ROWS=2",
                                     "ID", "a", "1", "x", "2", "y", "NAME=B", "LASTID=5",
                                     "COLS=0", "ROWS=1", "ID", "5"});
  WriteFileBytes(B, base);
  const std::string head = Join("file\t", B, "\nsize\t", std::to_string(base.size()),
                                "\ncategories\t2\nrows\t3\n");
  const ToolRun none = Run({"info"});
  EXPECT_EQ(none.Exit, 0) << none.Err;
  EXPECT_EQ(none.Out, Native(head + "busy\tno\n"));

  TBaseRec owner;
  InitBase(owner, B);
  ASSERT_TRUE(SetBaseBusy(owner, "Test"));
  EXPECT_EQ(Run({"info"}).Out, Native(head + "busy\tyes\tPC7\n"));
  ASSERT_TRUE(UnSetBaseBusy(owner, "Test"));

  WriteFileBytes(B + "_BUSY", "GONE\r\n");  // left by an owner that is gone
  EXPECT_EQ(Run({"info"}).Out, Native(head + "busy\tstale\tGONE\n"));
  EXPECT_EQ(ReadFileBytes(B + "_BUSY"), "GONE\r\n");

  fs::remove(B);
  const ToolRun missing = Run({"info"});
  EXPECT_EQ(missing.Exit, 1);
  EXPECT_EQ(missing.Err, Native("sbase: there is no " + B + "; \"sbase " + B + " create\" makes an empty base\n"));
}

// RFC 4180 read back: the fields of each record, every record ended by CR LF. Fails the test on
// anything else.
std::vector<std::vector<std::string>> ParseCsv(const std::string& text) {
  std::vector<std::vector<std::string>> records;
  std::vector<std::string> record;
  std::string field;
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '"') {
      for (++i;; ++i) {
        if (i >= text.size()) {
          ADD_FAILURE() << "unterminated quoted field";
          return records;
        }
        if (text[i] == '"') {
          if (i + 1 < text.size() && text[i + 1] == '"') {
            field += '"';
            ++i;
          } else {
            ++i;
            break;
          }
        } else {
          field += text[i];
        }
      }
    } else {
      while (i < text.size() && text[i] != ',' && text[i] != '\r' && text[i] != '\n') {
        if (text[i] == '"') ADD_FAILURE() << "quote inside an unquoted field";
        field += text[i++];
      }
    }
    record.push_back(std::move(field));
    field.clear();
    if (i < text.size() && text[i] == ',') {
      ++i;
    } else if (text.compare(i, 2, "\r\n") == 0) {
      i += 2;
      records.push_back(std::move(record));
      record.clear();
    } else {
      ADD_FAILURE() << "field not followed by a comma or CR LF at " << i;
      return records;
    }
  }
  EXPECT_TRUE(record.empty()) << "last record without CR LF";
  return records;
}

// The CSV dump holds the very cells of the tab-separated one, whatever bytes they hold.
TEST_F(SbaseToolTest, CsvDumpReadsBackAsTheTabSeparatedDump) {
  WriteFileBytes(B, BaseText({"CATEGORIES=1", "NAME=C", "LASTID=3", "COLS=3", "ROWS=3", "ID",
                              "Name, first", "say \"hi\"", "",
                              "1", "plain", "a,b", "\"",
                              "2", "", " lead and trail ", "\xD0\x9A\xD0\xB8\xD1\x97\xD0\xB2 \xFF",
                              "3", "\"\"", ",", "x\"y\"z"}));
  const ToolRun tsv = Run({"dump", "C"});
  const ToolRun csv = Run({"dump", "C", "--csv"});
  ASSERT_EQ(tsv.Exit, 0) << tsv.Err;
  ASSERT_EQ(csv.Exit, 0) << csv.Err;
  EXPECT_EQ(csv.Err, "");
  std::vector<std::vector<std::string>> expected;
  std::istringstream lines(tsv.Out);
  for (std::string line; std::getline(lines, line);) {
    if (line.ends_with('\r')) line.pop_back();  // Windows' line end (no cell holds a CR)
    std::vector<std::string> cells;
    std::size_t start = 0;
    for (std::size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
      cells.push_back(line.substr(start, tab - start));
    cells.push_back(line.substr(start));
    expected.push_back(cells);
  }
  ASSERT_EQ(expected.size(), 4u);
  EXPECT_EQ(expected[0][0], "ID");
  EXPECT_EQ(ParseCsv(csv.Out), expected);
  EXPECT_TRUE(csv.Out.starts_with(Native("ID,\"Name, first\",\"say \"\"hi\"\"\",\r\n"))) << csv.Out;
}

// The batch command: changes from standard input saved once; a failing line is reported and the
// rest goes on; a malformed line cancels the batch.
TEST_F(SbaseToolTest, BatchFromStandardInput) {
  const ToolRun run = RunWith({"batch"}, {true,
                                          "create\naddcat\tF\t2\t0\naddrow\tF\tAcme\t\n"
                                          "addrow\tF\ttoo short\naddrow\tF\tBeta\tKyiv\n",
                                          OutputTo::File});
  EXPECT_EQ(run.Exit, 1);
  EXPECT_EQ(run.Out, "");
  EXPECT_TRUE(OneLine(run.Err)) << run.Err;
  EXPECT_EQ(run.Err, Native("line 4: F has 2 columns: give 2 values, not 1\n"));
  EXPECT_NE(ReadFileBytes(Log()).find("AddRow: Array length error!"), std::string::npos);
  const std::string saved = BaseText({"CATEGORIES=1", "NAME=F", "LASTID=2", "COLS=2", "ROWS=2",
                                      "ID", "1", "2", "1", "Acme", "", "2", "Beta", "Kyiv"});
  EXPECT_EQ(ReadFileBytes(B), saved);

  const ToolRun cancelled =
      RunWith({"batch"}, {true, "addrow\tF\tGamma\t\nlist\n", OutputTo::File});
  EXPECT_EQ(cancelled.Exit, 2);
  EXPECT_EQ(cancelled.Err, Native("line 2: \"list\" does not change the base; the batch is cancelled\n"));
  EXPECT_EQ(ReadFileBytes(B), saved);
  EXPECT_FALSE(Exists(B + "_BUSY"));
}

// Lines ended with CR LF, as Notepad writes them, are read as lines ended with LF.
TEST_F(SbaseToolTest, BatchLinesEndedWithCrLfReadAsWithLf) {
  const ToolRun run = RunWith(
      {"batch"}, {true, "create\r\naddcat\tF\t2\t0\r\naddrow\tF\tAcme\t\r\naddrow\tF\tBeta\tKyiv\r\n",
                  OutputTo::File});
  EXPECT_EQ(run.Exit, 0) << run.Err;
  EXPECT_EQ(run.Err, "");
  EXPECT_EQ(ReadFileBytes(B), BaseText({"CATEGORIES=1", "NAME=F", "LASTID=2", "COLS=2", "ROWS=2",
                                         "ID", "1", "2", "1", "Acme", "", "2", "Beta", "Kyiv"}));
}

// A file that holds more than its header declares: readers load it as before, but a change
// (which would drop the rest) and `check` refuse it, naming the first line after the last
// category. Line ends and a final 0x1A after it are no such lines.
TEST_F(SbaseToolTest, LinesAfterTheLastCategoryAreNeverDroppedSilently) {
  const std::string one = BaseText({"NAME=A", "LASTID=1", "COLS=1", "ROWS=1", "ID", "a", "1", "x"});
  const std::string two = BaseText({"NAME=B", "LASTID=0", "COLS=0", "ROWS=0", "ID"});
  struct Case {
    std::string Name;
    std::string Bytes;
    std::int64_t Line;  // 0: nothing after the last category
  };
  const std::vector<Case> cases = {
      {"header declares one category less", "CATEGORIES=1\r\n" + one + two, 10},
      {"other bytes after the last category", "CATEGORIES=1\r\n" + one + "\r\n\r\ngarbage", 12},
      {"bytes after a 0x1A", "CATEGORIES=1\r\n" + one + "\x1A" "more", 10},
      {"no categories, then lines", "CATEGORIES=0\r\nNAME=A\r\n", 2},
      {"line ends and a final 0x1A", "CATEGORIES=1\r\n" + one + "\r\n\n\r\x1A", 0},
      {"nothing after", "CATEGORIES=1\r\n" + one, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    WriteFileBytes(B, c.Bytes);
    const ToolRun list = Run({"list"});
    EXPECT_EQ(list.Exit, 0) << list.Err;
    const ToolRun check = Run({"check"});
    const ToolRun change = Run({"colnames", "A", "n"});
    const ToolRun batch = RunWith({"batch"}, {true, "colnames\tA\tn\n", OutputTo::File});
    if (c.Line == 0) {
      EXPECT_EQ(check.Out, Native("OK\n"));
      EXPECT_EQ(change.Exit, 0) << change.Err;
      EXPECT_EQ(batch.Exit, 0) << batch.Err;
      continue;
    }
    const std::string what = Join("sbase: ", B, " holds lines after its last category, which a save would drop (Line ",
                                  std::to_string(c.Line), ": lines after the last category! A save would drop them.)\n");
    EXPECT_EQ(check.Exit, 1);
    EXPECT_EQ(check.Err, Native(what));
    EXPECT_EQ(change.Exit, 1);
    EXPECT_EQ(change.Err, Native(what));
    EXPECT_EQ(batch.Exit, 1);
    EXPECT_EQ(batch.Err, Native(what));
    EXPECT_EQ(ReadFileBytes(B), c.Bytes);
    EXPECT_FALSE(Exists(B + "_BUSY"));
  }
}

// A category far beyond any base is refused by its size, never by an allocation that fails:
// rows of empty cells, or columns of a header row alone.
TEST_F(SbaseToolTest, AddcatOfTooManyCellsIsRefused) {
  ASSERT_EQ(Run({"create"}).Exit, 0);
  for (const auto& [cols, rows] : {std::pair{"0", "2147483647"}, std::pair{"100000000", "0"}}) {
    SCOPED_TRACE(Join(cols, " columns, ", rows, " rows"));
    const ToolRun run = Run({"addcat", "B", cols, rows});
    EXPECT_EQ(run.Exit, 1);
    EXPECT_TRUE(OneLine(run.Err)) << run.Err;
    EXPECT_TRUE(run.Err.starts_with("sbase: B cannot be added: too many cells: (")) << run.Err;
    EXPECT_EQ(ReadFileBytes(B), "CATEGORIES=0\r\n");
  }
}

// Batch input that is not there whole: nothing is saved and the reason is named. A last line
// without its line end is a writer stopped mid-line; input that cannot be read ends the batch.
TEST_F(SbaseToolTest, BatchInputThatIsNotWholeSavesNothing) {
  const std::string start = BaseText({"CATEGORIES=1", "NAME=F", "LASTID=0", "COLS=2", "ROWS=0",
                                      "ID", "1", "2"});
  struct Case {
    std::string Name;
    std::string Input;
    bool Folder;
    int Exit;
    std::string Err;
  };
  const std::vector<Case> cases = {
      {"cut last line", "addrow\tF\tAcme\tKyiv\naddrow\tF\tBeta\tLv", false, 2,
       "line 2: the last line has no line end; the batch is cancelled\n"},
      {"cut only line", "addrow\tF\tAcme\tKyiv", false, 2,
       "line 1: the last line has no line end; the batch is cancelled\n"},
      {"cut create", "create", false, 2,
       "line 1: the last line has no line end; the batch is cancelled\n"},
      {"empty input", "", false, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    WriteFileBytes(B, start);
    fs::remove(platform::PathFromUtf8(Backup()));
    const ToolRun run = RunWith({"batch"}, {true, c.Input, OutputTo::File, c.Folder});
    EXPECT_EQ(run.Exit, c.Exit);
    EXPECT_EQ(run.Err, Native(c.Err));
    EXPECT_EQ(ReadFileBytes(B), start);
    EXPECT_FALSE(Exists(Backup()));
    EXPECT_FALSE(Exists(B + "_BUSY"));
  }
}

// The marker is the batch's before its first line arrives: meanwhile the base is busy for every
// other writer, and the first line still chooses how the batch begins.
TEST_F(SbaseToolTest, BatchHoldsTheMarkerFromBeforeItsFirstLine) {
  WriteFileBytes(B, "not a base\r\n");
  PipeEnds input = MakePipe();
  const std::string err = dir_ / "stderr";
  ChildProcess tool = ChildProcess::Program(
      {SBASE_TOOL, B, "batch"}, {.In = ChildStream::Fd(input.Read), .Out = ChildStream::File(dir_ / "stdout"),
                                 .Err = ChildStream::File(err)});
  ClosePipeEnd(input.Read);
  TBaseRec other;
  InitBase(other, B);
  // Waits (without a bound of its own: the test's timeout is the bound) for the marker.
  while (BusyMarkerState(other).State != MarkerState::Held)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  {
    CountedPauses pauses;
    EXPECT_FALSE(CreateBase(other));
    EXPECT_EQ(LastError(), "CreateBase: BASE IS BUSY! (" + B + ")");
  }
  ASSERT_TRUE(WriteToPipe(input.Write, "create\t--force\naddcat\tF\t0\t0\n"));
  ClosePipeEnd(input.Write);
  EXPECT_EQ(tool.ExitCode(), 0) << ReadFileBytes(err);
  EXPECT_EQ(ReadFileBytes(B), BaseText({"CATEGORIES=1", "NAME=F", "LASTID=0", "COLS=0", "ROWS=0", "ID"}));
  EXPECT_FALSE(Exists(B + "_BUSY"));
}

// Cells as UTF-8 in every form (a cell that is not UTF-8 taken as Windows-1251), no byte-order
// mark; --raw gives the bytes as stored.
TEST_F(SbaseToolTest, CellsArePrintedAsUtf8UnlessRaw) {
  const std::string ivanov = "\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD\xD0\xBE\xD0\xB2";  // UTF-8
  const std::string phone = "\xF2\xE5\xEB. 5-\xB9";                              // 1251
  const std::string urgent = "\xD1\xF0\xEE\xF7\xED\xEE";                           // 1251
  const std::string mixed = "\xD0\xA1 \xD1";  // UTF-8, then a byte that is not: all 1251
  WriteFileBytes(B, BaseText({"CATEGORIES=2", "NAME=CLIENTS", "LASTID=2", "COLS=3", "ROWS=2",
                              "ID", "Name", "Phone", "Note \"q\"",
                              "1", ivanov, phone, "a,b",
                              "2", urgent, "x\x98y", mixed,
                              "NAME=EMPTY", "LASTID=0", "COLS=1", "ROWS=0", "ID", "\xC8\xEC\xFF"}));
  struct Case {
    std::vector<std::string> Args;
    std::string Out;
  };
  const std::vector<Case> cases = {
      {{"dump", "CLIENTS"},
       "ID\tName\tPhone\tNote \"q\"\n1\tИванов\tтел. 5-№\ta,b\n2\tСрочно\tx?y\tРЎ С\n"},
      {{"dump", "CLIENTS", "--raw"},
       Join("ID\tName\tPhone\tNote \"q\"\n1\t", ivanov, "\t", phone, "\ta,b\n2\t", urgent,
            "\tx\x98y\t", mixed, "\n")},
      {{"dump", "CLIENTS", "--csv"},
       "ID,Name,Phone,\"Note \"\"q\"\"\"\r\n1,Иванов,тел. 5-№,\"a,b\"\r\n2,Срочно,x?y,РЎ С\r\n"},
      {{"dump", "CLIENTS", "--raw", "--csv"},
       Join("ID,Name,Phone,\"Note \"\"q\"\"\"\r\n1,", ivanov, ",", phone, ",\"a,b\"\r\n2,", urgent,
            ",x\x98y,", mixed, "\r\n")},
      {{"dump", "CLIENTS", "--json"},
       "[\n{\"ID\":\"1\",\"Name\":\"Иванов\",\"Phone\":\"тел. 5-№\",\"Note \\\"q\\\"\":\"a,b\"},\n"
       "{\"ID\":\"2\",\"Name\":\"Срочно\",\"Phone\":\"x?y\",\"Note \\\"q\\\"\":\"РЎ С\"}\n]\n"},
      // JSON holds no byte that is not UTF-8: each such byte as \u00XX of its value.
      {{"dump", "CLIENTS", "--json", "--raw"},
       Join("[\n{\"ID\":\"1\",\"Name\":\"", ivanov,
            "\",\"Phone\":\"\\u00F2\\u00E5\\u00EB. 5-\\u00B9\",\"Note \\\"q\\\"\":\"a,b\"},\n"
            "{\"ID\":\"2\",\"Name\":\"\\u00D1\\u00F0\\u00EE\\u00F7\\u00ED\\u00EE\",\"Phone\":"
            "\"x\\u0098y\",\"Note \\\"q\\\"\":\"\xD0\xA1 \\u00D1\"}\n]\n")},
      {{"dump", "CLIENTS", "--excel"},
       "\xEF\xBB\xBFID;Name;Phone;\"Note \"\"q\"\"\"\r\n1;Иванов;тел. 5-№;a,b\r\n2;Срочно;x?y;РЎ С\r\n"},
      {{"dump", "EMPTY"}, "ID\tИмя\n"},
      {{"dump", "EMPTY", "--json"}, "[]\n"},
      {{"get", "CLIENTS", "2"}, "2\tСрочно\tx?y\tРЎ С\n"},
      {{"get", "CLIENTS", "1", "--raw"}, Join("1\t", ivanov, "\t", phone, "\ta,b\n")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Join(c.Args[0], " ", c.Args[1], c.Args.size() > 2 ? " " + c.Args[2] : ""));
    const ToolRun run = Run(c.Args);
    EXPECT_EQ(run.Exit, 0) << run.Err;
    EXPECT_EQ(run.Out, Native(c.Out));
    EXPECT_EQ(run.Err, "");
  }
}

// export: a CSV file per category, named safely, each what `dump CAT --csv` prints; DIR made
// when missing and refused when it holds anything, unless --force, which replaces only the
// files it writes.
TEST_F(SbaseToolTest, ExportWritesOneCsvFilePerCategory) {
  WriteFileBytes(B, BaseText({"CATEGORIES=4", "NAME=CLIENTS", "LASTID=2", "COLS=2", "ROWS=2",
                              "ID", "Name", "Phone", "1", "Acme, Ltd", "\xF2\xE5\xEB", "2", "B", "",
                              "NAME=Orders", "LASTID=1", "COLS=1", "ROWS=1", "ID", "x", "1", "o",
                              "NAME=ORDERS", "LASTID=0", "COLS=1", "ROWS=0", "ID", "y",
                              "NAME=CON", "LASTID=0", "COLS=0", "ROWS=0", "ID"}));
  const std::string out = dir_ / "out/sub";
  const ToolRun run = Run({"export", out});
  EXPECT_EQ(run.Exit, 0) << run.Err;
  EXPECT_EQ(run.Err, "");
  EXPECT_EQ(run.Out, Native(Join("CLIENTS\t2\t", Joined({out, "CLIENTS.csv"}), "\nOrders\t1\t",
                                 Joined({out, "Orders.csv"}), "\nORDERS\t0\t",
                                 Joined({out, "ORDERS_2.csv"}), "\nCON\t0\t", Joined({out, "CON_.csv"}),
                                 "\n")));
  EXPECT_EQ(FilesIn(out),
            (std::vector<std::string>{"CLIENTS.csv", "CON_.csv", "ORDERS_2.csv", "Orders.csv"}));
  EXPECT_EQ(ReadFileBytes(out + "/CLIENTS.csv"), "ID,Name,Phone\r\n1,\"Acme, Ltd\",тел\r\n2,B,\r\n");
  for (const auto& [cat, file] :
       {std::pair{"Orders", "Orders.csv"}, {"ORDERS", "ORDERS_2.csv"}, {"CON", "CON_.csv"}})
    EXPECT_EQ(ReadFileBytes(out + "/" + file), Run({"dump", cat, "--csv"}).Out) << cat;

  // Again into the same folder: refused, the files as they were.
  WriteFileBytes(out + "/CLIENTS.csv", "old");
  WriteFileBytes(out + "/keep.txt", "mine");
  const ToolRun refused = Run({"export", out + "/"});
  EXPECT_EQ(refused.Exit, 1);
  EXPECT_EQ(refused.Out, "");
  EXPECT_EQ(refused.Err, Native(out + "/ is not empty; use --force to write into it\n"));
  EXPECT_EQ(ReadFileBytes(out + "/CLIENTS.csv"), "old");

  // Forced, raw: the files it writes are replaced, the others stay.
  const ToolRun forced = Run({"export", out + "/", "--raw", "--force"});
  EXPECT_EQ(forced.Exit, 0) << forced.Err;
  EXPECT_TRUE(forced.Out.starts_with(Native(Join("CLIENTS\t2\t", out, "/CLIENTS.csv\n")))) << forced.Out;  // DIR given with its "/"
  EXPECT_EQ(ReadFileBytes(out + "/CLIENTS.csv"),
            "ID,Name,Phone\r\n1,\"Acme, Ltd\",\xF2\xE5\xEB\r\n2,B,\r\n");
  EXPECT_EQ(ReadFileBytes(out + "/keep.txt"), "mine");
  EXPECT_EQ(FilesIn(out).size(), 5u);

  // An empty folder needs no force; a file is no folder.
  fs::create_directory(dir_ / "empty");
  EXPECT_EQ(Run({"export", dir_ / "empty"}).Exit, 0);
  EXPECT_EQ(FilesIn(dir_ / "empty").size(), 4u);
  WriteFileBytes(dir_ / "file", "");
  const ToolRun notAFolder = Run({"export", dir_ / "file", "--force"});
  EXPECT_EQ(notAFolder.Exit, 1);
  EXPECT_EQ(notAFolder.Err, Native(dir_ / "file" + " is not a folder\n"));
}

// A folder where an export's file goes: the files before it are written, it fails, nothing cut
// stays.
TEST_F(SbaseToolTest, ExportThatFailsLeavesNoCutFile) {
  const std::string out = dir_ / "out";
  WriteFileBytes(B, BaseText({"CATEGORIES=2", "NAME=A", "LASTID=1", "COLS=1", "ROWS=1", "ID", "a",
                              "1", "x", "NAME=B", "LASTID=0", "COLS=0", "ROWS=0", "ID"}));
  fs::create_directories(platform::PathFromUtf8(out + "/B.csv/inside"));
  const ToolRun blocked = Run({"export", out, "--force"});
  EXPECT_EQ(blocked.Exit, 1);
  EXPECT_EQ(blocked.Out, Native("A\t1\t" + Joined({out, "A.csv"}) + "\n"));
  EXPECT_TRUE(blocked.Err.starts_with(Native("sbase: " + Joined({out, "B.csv"}) + ": "))) << blocked.Err;
  EXPECT_TRUE(OneLine(blocked.Err)) << blocked.Err;
  EXPECT_EQ(FilesIn(out), (std::vector<std::string>{"A.csv", "B.csv"}));
  EXPECT_EQ(ReadFileBytes(out + "/A.csv"), "ID,a\r\n1,x\r\n");
}

// A tab, a backslash or a control byte in a cell or a name: the plain output escapes it, so that
// each line has one field per column; --raw, --csv and --json keep the cell exact.
TEST_F(SbaseToolTest, PlainOutputHasOneFieldPerColumn) {
  ASSERT_EQ(Run({"create"}).Exit, 0);
  ASSERT_EQ(Run({"addcat", "FIRMS", "2", "0"}).Exit, 0);
  ASSERT_EQ(Run({"addcat", "A\tB", "1", "0"}).Exit, 0);
  ASSERT_EQ(Run({"addrow", "FIRMS", "Acme\tLtd", "C:\\x\x01"}).Exit, 0);
  struct Case {
    std::vector<std::string> Args;
    std::string Out;
  };
  const std::vector<Case> cases = {
      {{"dump", "FIRMS"}, "ID\t1\t2\n1\tAcme\\tLtd\tC:\\\\x\\x01\n"},
      {{"get", "FIRMS", "1"}, "1\tAcme\\tLtd\tC:\\\\x\\x01\n"},
      {{"list"}, "FIRMS\t2\t1\t1\nA\\tB\t1\t0\t0\n"},
      {{"dump", "FIRMS", "--raw"}, "ID\t1\t2\n1\tAcme\tLtd\tC:\\x\x01\n"},
      {{"get", "FIRMS", "1", "--raw"}, "1\tAcme\tLtd\tC:\\x\x01\n"},
      {{"dump", "FIRMS", "--csv"}, "ID,1,2\r\n1,Acme\tLtd,C:\\x\x01\r\n"},
      {{"dump", "FIRMS", "--json"}, "[\n{\"ID\":\"1\",\"1\":\"Acme\\u0009Ltd\",\"2\":\"C:\\\\x\\u0001\"}\n]\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Join(c.Args[0], " ", c.Args.size() > 2 ? c.Args[2] : ""));
    const ToolRun run = Run(c.Args);
    EXPECT_EQ(run.Exit, 0) << run.Err;
    EXPECT_EQ(run.Out, Native(c.Out));
  }
  const ToolRun exported = Run({"export", dir_ / "out"});
  EXPECT_TRUE(exported.Out.ends_with(Native("A\\tB\t0\t" + Joined({dir_ / "out", "A_B.csv"}) + "\n"))) << exported.Out;
}


// A category that is not there: one sentence naming the one that matches ignoring letter
// case, or the categories there are; the engine's line in the log; for every command that
// takes a category, in a batch too.
TEST_F(SbaseToolTest, MissingCategoryIsAnsweredWithTheCategoriesThere) {
  const std::string base = BaseText({"CATEGORIES=2", "NAME=CLIENTS", "LASTID=1", "COLS=1",
                                     "ROWS=1", "ID", "n", "1", "a", "NAME=ORDERS", "LASTID=1",
                                     "COLS=1", "ROWS=1", "ID", "n", "1", "b"});
  WriteFileBytes(B, base);
  const std::string mean = "did you mean ORDERS?";
  const std::string list = "the categories of " + B + ": CLIENTS, ORDERS";
  struct Case {
    std::vector<std::string> Args;
    std::string Engine;
    std::string Tool;
  };
  const std::vector<Case> cases = {
      {{"dump", "orders"}, "GetColCount: Category not found! (orders)", mean},
      {{"dump", "NONE", "--json"}, "GetColCount: Category not found! (NONE)", list},
      {{"get", "Orders", "1"}, "GetRow: Category not found! (Orders)", mean},
      {{"addrow", "orders", "x"}, "AddRow: Category not found! (orders)", mean},
      {{"addrow", "--id", "5", "nONE", "x"}, "AddRow: Category not found! (nONE)", list},
      {{"rewrite", "orders", "1", "x"}, "RewriteRow: Category not found! (orders)", mean},
      {{"colnames", "orders", "x"}, "SetColNames: Category not found! (orders)", mean},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Args[0] + " " + c.Args[1]);
    const ToolRun run = Run(c.Args);
    EXPECT_EQ(run.Exit, 1);
    EXPECT_EQ(run.Out, "");
    const std::string& cat = c.Args[0] == "addrow" && c.Args[1] == "--id" ? c.Args[3] : c.Args[1];
    EXPECT_EQ(run.Err, Native("sbase: " + B + " has no category \"" + cat + "\"; " + c.Tool + "\n"));
    EXPECT_NE(ReadFileBytes(Log()).find(" PC7 - " + c.Engine + "\r\n"), std::string::npos) << c.Engine;
  }
  const ToolRun batch =
      RunWith({"batch"}, {true, "addrow\tCLIENTS\tc\naddrow\torders\tx\n", OutputTo::File});
  EXPECT_EQ(batch.Exit, 1);
  EXPECT_EQ(batch.Err, Native("line 2: " + B + " has no category \"orders\"; did you mean ORDERS?\n"));
  // Other failures have no such line; an empty base says it holds nothing.
  const ToolRun row = Run({"get", "ORDERS", "9"});
  EXPECT_TRUE(OneLine(row.Err)) << row.Err;
  WriteFileBytes(B, "CATEGORIES=0\r\n");
  const ToolRun empty = Run({"dump", "ORDERS"});
  EXPECT_EQ(empty.Err, Native("sbase: " + B + " has no category \"ORDERS\"; " + B + " holds no categories\n"));
}

}  // namespace
