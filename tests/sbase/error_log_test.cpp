// The engine's reporting channel: line composition, the record of the last failure, console and
// log switches, which errors reach the log, the fallback file, and the byte-wise 1251-to-866
// mapping.

#include <algorithm>
#include <regex>

#include "sbase/base_files.h"
#include "sbase/error_log.h"
#include "error_log_support.h"
#include "platform/environment.h"
#include "writer_support.h"
#include "tests/common/scoped_env.h"
#include "tests/common/scoped_working_folder.h"

namespace {

const std::regex StampedLine(R"(\d\d\.\d\d\.\d{4} \d{1,2}:\d\d:\d\d PC7 - ([\s\S]*))");

// What follows "stamp PC7 - " in a line, or "<unstamped>".
std::string Body(const std::string& line) {
  std::smatch m;
  return std::regex_match(line, m, StampedLine) ? m[1].str() : "<unstamped: " + line + ">";
}

TEST_F(LogTest, ErrorLinesAreComposedStoredEchoedAndLogged) {
  struct Case {
    std::int32_t code;
    std::string detail;
    std::string body;
  };
  LineNo = 12;
  const Case cases[] = {
      {8, "CLIENTS", "GetRowCount: Category not found! (CLIENTS)"},
      {6, "", "GetRowCount: No categories in base!"},
      {11, " ", "GetRowCount: Row ID not found! ( )"},
      {7, "", "GetRowCount: "},
      {7, "d", "GetRowCount:  (d)"},
      {27, "x", "GetRowCount: Line 12: Invalid Cols value! Base file closed. (x)"},
      {45, "", "GetRowCount: BaseBackUp rewrite error!"},
      {46, "CAT", "GetRowCount: Invalid character in value! (CAT)"},
      {99, "", "GetRowCount: "},
  };
  ConsoleEcho = true;
  std::string expectedLog;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    StdoutCapture out;
    ErrorLog(base_, "GetRowCount", c.code, c.detail);
    EXPECT_EQ(Body(LastErrorText), c.body);
    EXPECT_EQ(FailureLine(LastFailure), c.body);
    EXPECT_EQ(LastFailure.Code, c.code);
    EXPECT_EQ(LastFailure.Detail, c.detail);
    EXPECT_EQ(out.Take(), LastErrorText + "\n");
    expectedLog += LastErrorText + "\r\n";
  }
  EXPECT_EQ(Log(), expectedLog);
}

// The last failure keeps its parts as they were reported: the reason after the detail, and the
// line number of its moment, whatever LineNo says later.
TEST_F(LogTest, LastFailureKeepsThePartsOfTheLastErrorLine) {
  const std::string line =
      "EndBatch: Line 7: Invalid Rows value! Base file closed. (B): No space left on device";
  LineNo = 7;
  {
    StdoutCapture out;
    ErrorLogWithReason(base_, "EndBatch", ecBadRows, "B", "No space left on device");
  }
  LineNo = 99;
  EXPECT_EQ(LastFailure.Operation, "EndBatch");
  EXPECT_EQ(LastFailure.Reason, "No space left on device");
  EXPECT_EQ(FailureLine(LastFailure), line);
  EXPECT_EQ(Body(LastErrorText), line);
  EXPECT_EQ(FailureLine(FailureRecord{}), "");
}

TEST_F(LogTest, BusyAndMarkerErrorsNeverReachTheLog) {
  ConsoleEcho = true;
  for (const std::int32_t code : {40, 43, 44}) {
    StdoutCapture out;
    ErrorLog(base_, "AddRow", code, base_.BaseFN);
    EXPECT_EQ(out.Take(), LastErrorText + "\n");
  }
  EXPECT_EQ(Body(LastErrorText), "AddRow: UnSetBaseBusy error! (" + base_.BaseFN + ")");
  EXPECT_FALSE(std::filesystem::exists(base_.LogFN));
}

TEST_F(LogTest, ReadBaseErrorsReachTheLogOnlyUnderLogReadBase) {
  ErrorLog(base_, "ReadBase", 3, base_.BaseFN);
  EXPECT_EQ(Body(LastErrorText), "ReadBase: Base file not found! (" + base_.BaseFN + ")");
  EXPECT_FALSE(std::filesystem::exists(base_.LogFN));
  ErrorLog(base_, "AddRow", 3, base_.BaseFN);  // the same error under another name is logged
  EXPECT_EQ(Body(Log()), "AddRow: Base file not found! (" + base_.BaseFN + ")\r\n");

  std::filesystem::remove(base_.LogFN);
  LogReadBase = true;
  EXPECT_FALSE(ReadBase(base_));
  std::istringstream lines(Log());
  std::string begin, error, rest;
  std::getline(lines, begin);
  std::getline(lines, error);
  EXPECT_EQ(Body(begin), "ReadBase: BEGIN: " + base_.BaseFN + "\r");
  EXPECT_EQ(Body(error), "ReadBase: Base file not found! (" + base_.BaseFN + ")\r");
  EXPECT_FALSE(std::getline(lines, rest));
}

TEST_F(LogTest, SwitchesOffKeepConsoleAndLogQuiet) {
  LogToFile = false;
  ConsoleEcho = false;
  StdoutCapture out;
  ErrorLog(base_, "GetRow", 8, "A");
  FunctionLog(base_, 1, "AddRow", "x");
  EXPECT_EQ(out.Take(), "");
  EXPECT_EQ(Body(LastErrorText), "GetRow: Category not found! (A)");
  EXPECT_FALSE(std::filesystem::exists(base_.LogFN));
}

TEST_F(LogTest, FunctionLogWritesBeginAndOkLines) {
  ConsoleEcho = true;
  StdoutCapture out;
  FunctionLog(base_, 1, "AddRow", "CAT=[A]");
  FunctionLog(base_, 2, "AddRow", "");
  const std::string console = out.Take();
  std::istringstream lines(Log());
  std::string first, second;
  std::getline(lines, first);
  std::getline(lines, second);
  EXPECT_EQ(Body(first), "AddRow: BEGIN: CAT=[A]\r");
  EXPECT_EQ(Body(second), "AddRow: OK: \r");
  EXPECT_EQ(console, first.substr(0, first.size() - 1) + "\n" + second.substr(0, second.size() - 1) + "\n");
  EXPECT_TRUE(LastErrorText.empty());
}

TEST_F(LogTest, FunctionLogWithAnUnknownStateEndsTheProgram) {
  EXPECT_EXIT(FunctionLog(base_, 3, "AddRow", ""), testing::ExitedWithCode(0), "");
}

TEST_F(LogTest, LogThatCannotBeAppendedFallsBackToAComputerNamedFile) {
  ASSERT_EQ(platform::MakeFolder(base_.LogFN), 0);  // X_base.log exists but cannot be appended
  const std::string fallback = dir_ / "PC7_X_base.log";
  std::string console;
  {
    StdoutCapture out;  // the notices show whatever ConsoleEcho says
    LogFileWrite(base_, "first");
    LogFileWrite(base_, "second");
    console = out.Take();
  }
  EXPECT_EQ(console, dir_.Path() + "/\n" + dir_.Path() + "/\n");
  EXPECT_EQ(ReadFileBytes(fallback), "first\r\nsecond\r\n");
  EXPECT_EQ(base_.LogLinesLost, 0) << "lines in the fallback log are not lost";

  // The fallback itself unusable: an append error.
  std::filesystem::remove(fallback);
  ASSERT_EQ(platform::MakeFolder(fallback), 0);
  StdoutCapture out;
  LogFileWrite(base_, "third");
  EXPECT_EQ(out.Take(), dir_.Path() + "/\nLogFileWrite: APPEND error!\n");
  EXPECT_EQ(base_.LogLinesLost, 1);
}

// A log with a second name (a hard link planted at its name) is not appended to: its lines go
// to the fallback log, and when that has a second name too, they are lost and counted. The file
// behind the names is never written.
TEST_F(LogTest, LogWithASecondNameFallsBackAndIsNeverWrittenThrough) {
  const std::string victim = dir_ / "victim", fallback = dir_ / "PC7_X_base.log";
  WriteFileBytes(victim, "precious\r\n");
  ASSERT_EQ(HardLink(victim, base_.LogFN), 0);
  {
    StdoutCapture out;
    LogFileWrite(base_, "first");
    EXPECT_EQ(out.Take(), dir_.Path() + "/\n");
  }
  EXPECT_EQ(ReadFileBytes(fallback), "first\r\n");
  EXPECT_EQ(base_.LogLinesLost, 0);

  std::filesystem::remove(fallback);
  ASSERT_EQ(HardLink(victim, fallback), 0);
  {
    StdoutCapture out;
    LogFileWrite(base_, "second");
    EXPECT_EQ(out.Take(), dir_.Path() + "/\nLogFileWrite: APPEND error!\n");
  }
  EXPECT_EQ(base_.LogLinesLost, 1);
  EXPECT_EQ(ReadFileBytes(victim), "precious\r\n");
}

TEST_F(LogTest, FallbackOfALogWithoutFolderPartIsInTheWorkingFolder) {
  {
    const ScopedWorkingFolder working(dir_.Path());
    TBaseRec base;
    InitBase(base, "Y");
    ASSERT_EQ(platform::MakeFolder("Y_base.log"), 0);
    StdoutCapture out;
    LogFileWrite(base, "line");
    EXPECT_EQ(out.Take(), "\n");
  }
  EXPECT_EQ(ReadFileBytes(dir_ / "PC7_Y_base.log"), "line\r\n");
}

TEST_F(LogTest, LogThatCannotBeCreatedCostsOnlyTheLine) {
  TBaseRec base;
  InitBase(base, dir_ / "missing-folder/X");
  StdoutCapture out;
  ErrorLog(base, "AddRow", 2, "d");
  EXPECT_EQ(out.Take(), "LogFileWrite: REWRITE error!\n");
  EXPECT_EQ(Body(LastErrorText), "AddRow: Base creating error! (d)");
  EXPECT_EQ(base.LogLinesLost, 1);
}

// Pointed at standard error, every console line of the engine goes there and none to standard
// output: the echo of an error and the log's own notice alike.
TEST_F(LogTest, ConsoleLinesGoWhereTheHostPointsThem) {
  TBaseRec base;
  InitBase(base, dir_ / "missing-folder/X");
  ConsoleEcho = true;
  ConsoleTarget = ConsoleStream::StdErr;
  testing::internal::CaptureStderr();
  std::string out;
  {
    StdoutCapture capture;
    ErrorLog(base, "AddRow", 2, "d");
    out = capture.Take();
  }
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(out, "");
  EXPECT_EQ(err, LastErrorText + "\nLogFileWrite: REWRITE error!\n");
}

// Set, the variable names the computer (even when empty); unset, the host's name does, so that
// lines and markers name the computer on Linux too.
TEST_F(LogTest, ComputerNameIsTheVariableElseTheHostName) {
  const std::string host = platform::HostName();
  ASSERT_FALSE(host.empty());
  {
    ScopedEnv none("COMPUTERNAME", nullptr);
    EXPECT_EQ(ComputerName(), host);
    ErrorLog(base_, "GetRow", ecNoCategories, "");
    EXPECT_TRUE(LastErrorText.ends_with(" " + host + " - GetRow: No categories in base!"))
        << LastErrorText;
  }
  ScopedEnv empty("COMPUTERNAME", "");
  EXPECT_EQ(ComputerName(), "");
  ErrorLog(base_, "GetRow", ecNoCategories, "");
  EXPECT_TRUE(std::regex_match(LastErrorText,
                               std::regex(R"(\S+ \S+  - GetRow: No categories in base!)")))
      << LastErrorText;
}

// The computer's name is written into every line: a line break in it would forge lines, so it
// is folded like a cell; and in the fallback log's name it never leads into another folder.
TEST_F(LogTest, ComputerNameIsFoldedLikeACellAndStaysInTheLogsFolder) {
  {
    ScopedEnv broken("COMPUTERNAME", "PC\r\n01.01.2000 0:00:00 PC7 - AddRow: OK: forged\rA\nB\x1A");
    EXPECT_EQ(ComputerName(), "PC 01.01.2000 0:00:00 PC7 - AddRow: OK: forged A B");
    FunctionLog(base_, 1, "AddRow", "x");
    const std::string log = Log();
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
    EXPECT_TRUE(log.ends_with(
        " PC 01.01.2000 0:00:00 PC7 - AddRow: OK: forged A B - AddRow: BEGIN: x\r\n"))
        << log;
  }
  struct Case {
    std::string Computer, Fallback;
  };
  const Case cases[] = {
      {"../x", ".._x_X_base.log"},
      {"..\\y", ".._y_X_base.log"},
      {"C:x", "C_x_X_base.log"},
      {"/", "__X_base.log"},
      {"a\nb", "a b_X_base.log"},
  };
  std::filesystem::create_directory(dir_ / "sub");
  TBaseRec base;
  InitBase(base, dir_ / "sub/X");
  ASSERT_EQ(platform::MakeFolder(base.LogFN), 0);  // the log cannot be appended to
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Computer);
    ScopedEnv computer("COMPUTERNAME", c.Computer);
    EXPECT_EQ(FallbackLogName(base.LogFN, ComputerName()), dir_ / ("sub/" + c.Fallback));
    CapturedStdout([&] { LogFileWrite(base, "line"); });
    EXPECT_EQ(ReadFileBytes(dir_ / ("sub/" + c.Fallback)), "line\r\n");
  }
  // Nothing was written beside the folder: only the first part's log is there.
  std::vector<std::string> outside;
  for (const auto& entry : std::filesystem::directory_iterator(dir_.Path()))
    outside.push_back(entry.path().filename().string());
  std::sort(outside.begin(), outside.end());
  EXPECT_EQ(outside, (std::vector<std::string>{"X_base.log", "sub"}));
  EXPECT_EQ(base.LogLinesLost, 0);
}

// A batch's log keeps at most one block of lines: a line longer than the block (a long memo's
// echo) goes out whole, and the room it took is not kept for the rest of the batch.
TEST_F(LogTest, BatchLogHoldsOneBlockWhateverTheLines) {
  std::string expected;
  {
    BatchLog log(base_.LogFN);
    const auto line = [&](const std::string& text) {
      log.Block().append(text);
      log.EndLine();
      expected += text + "\r\n";
      EXPECT_LE(log.Block().capacity(), BatchLog::BlockRoom) << text.size();
    };
    for (int i = 0; i < 30000; ++i) line("Col" + std::to_string(i % 17) + ": " + std::to_string(i));
    line(std::string(3 * BatchLog::BlockSize, 'm'));
    for (int i = 0; i < 100; ++i) line("after " + std::to_string(i));
    log.Close();
    EXPECT_EQ(log.LinesLost(), 0);
  }
  EXPECT_TRUE(Log() == expected);
}

TEST(ToCp866Test, MapsEachByteOnItsOwn) {
  EXPECT_EQ(ToCp866("\xA8\xB8\xC0\xFF\xB9\xF0\xEF\x80" "Ab1"), "\xF0\xF1\x80\xEF\x79\xE0\xAF\x40" "Ab1");
  EXPECT_EQ(ToCp866(""), "");
}

}  // namespace
