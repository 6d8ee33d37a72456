// kxconvert.exe end to end on Windows: every fixture converts to the bytes, console lines (with
// CR LF line ends), warnings, exit code and base.dsn that the Linux build gives, in a folder with
// a Cyrillic name; and a source or a temporary folder that cannot be used is named, exit 1,
// nothing written. Each run is a child process started with CreateProcessW, input from NUL,
// output and error to files, APPDATA set by this (Windows) parent.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "fixture_cases.h"
#include "platform/path_text.h"
#include "platform/wide_text.h"

namespace {

namespace fs = std::filesystem;

const char* const Banner = "Tarnvik2 to Korvex 1.4 base converter 1.0 beta.\n\n";
const char* const NothingSaved = "Nothing was saved: no KXBase.sdb was written.";
// The password reaches no file and no message.
const char* const Password = "kx}Pw{7}=q (!)";

std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out.flush()) throw std::runtime_error("cannot write " + platform::PathToUtf8(path));
}

// A path given to the build (a POSIX one under Wine) as the absolute Windows path it names.
fs::path BuildPath(const char* path) { return fs::absolute(platform::PathFromUtf8(path)); }

fs::path FixturePath(const std::string& fixture, const std::string& file) {
  return BuildPath(FixtureFile(fixture, file).c_str());
}

// Text written with CR LF line ends as the Linux build writes it, with LF; text with a line
// end without its CR is returned with a mark, so that it never equals an expected text.
std::string WithLinuxLineEnds(const std::string& text) {
  std::string lf;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) return "(a line end without CR) " + text;
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    lf += text[i];
  }
  return lf;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end - start));
    start = end == std::string::npos ? text.size() : end + 1;
  }
  return lines;
}

std::vector<std::string> NamesIn(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder))
    names.push_back(platform::PathToUtf8(entry.path().filename()));
  std::sort(names.begin(), names.end());
  return names;
}

struct RunResult {
  int ExitCode = -1;
  std::string Stdout, Stderr;  // as written, CR LF line ends and all
};

// A handle that the child inherits.
HANDLE Inheritable(const std::wstring& path, DWORD access, DWORD disposition) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  return ::CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                       disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// This process's environment with the given variables set (an empty value removes one).
std::wstring EnvironmentWith(const std::map<std::wstring, std::wstring>& set) {
  std::map<std::wstring, std::wstring> variables;
  wchar_t* block = ::GetEnvironmentStringsW();
  for (const wchar_t* at = block; *at != L'\0'; at += std::wcslen(at) + 1) {
    const std::wstring entry(at);
    const std::size_t equals = entry.find(L'=', 1);  // "=C:=C:\..." entries begin with "="
    if (equals != std::wstring::npos) variables[entry.substr(0, equals)] = entry.substr(equals + 1);
  }
  ::FreeEnvironmentStringsW(block);
  for (const auto& [name, value] : set) {
    // Names are compared without regard to letter case.
    for (auto it = variables.begin(); it != variables.end();)
      it = ::_wcsicmp(it->first.c_str(), name.c_str()) == 0 ? variables.erase(it) : std::next(it);
    if (!value.empty()) variables[name] = value;
  }
  std::wstring text;
  for (const auto& [name, value] : variables) text += name + L"=" + value + L'\0';
  return text + L'\0';
}

class KxconvertWindowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() /
            (L"kxconvert_windows_test_" + std::to_wstring(::GetCurrentProcessId()) + L"_" +
             std::to_wstring(::GetTickCount64()));
    fs::remove_all(root_);
    run_ = root_ / platform::PathFromUtf8("Мастерская ü");
    appData_ = root_ / L"appdata";
    fs::create_directories(run_);
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  // kxconvert.exe in folder, input from NUL, with APPDATA set by this process.
  RunResult Run(const std::vector<std::string>& args = {}, const fs::path& folder = {}) {
    std::wstring command = L"\"" + BuildPath(KXCONVERT).wstring() + L"\"";
    for (const std::string& arg : args) command += L" \"" + platform::WideFromUtf8(arg) + L"\"";
    const fs::path out = root_ / L"stdout", err = root_ / L"stderr";
    const HANDLE input = Inheritable(L"NUL", GENERIC_READ, OPEN_EXISTING);
    const HANDLE output = Inheritable(out.wstring(), GENERIC_WRITE, CREATE_ALWAYS);
    const HANDLE error = Inheritable(err.wstring(), GENERIC_WRITE, CREATE_ALWAYS);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input;
    startup.hStdOutput = output;
    startup.hStdError = error;
    std::wstring environment = EnvironmentWith({{L"APPDATA", appData_.wstring()}, {L"KXCONVERT_PASSWORD", platform::WideFromUtf8(Password)}});
    PROCESS_INFORMATION process{};
    const std::wstring inFolder = (folder.empty() ? run_ : folder).wstring();
    const BOOL started = ::CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE,
                                          CREATE_UNICODE_ENVIRONMENT, environment.data(),
                                          inFolder.c_str(), &startup, &process);
    ::CloseHandle(input);
    ::CloseHandle(output);
    ::CloseHandle(error);
    RunResult result;
    EXPECT_TRUE(started) << "CreateProcessW failed: " << ::GetLastError();
    if (!started) return result;
    if (::WaitForSingleObject(process.hProcess, 300000) != WAIT_OBJECT_0) {
      ::TerminateProcess(process.hProcess, 99);
      ADD_FAILURE() << "kxconvert.exe did not end within 5 minutes";
    }
    DWORD code = 0;
    ::GetExitCodeProcess(process.hProcess, &code);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    result.ExitCode = static_cast<int>(code);
    result.Stdout = ReadBytes(out);
    result.Stderr = ReadBytes(err);
    EXPECT_EQ(result.Stdout.find(Password), std::string::npos);
    EXPECT_EQ(result.Stderr.find(Password), std::string::npos);
    return result;
  }

  void CopySource(const std::string& fixture) {
    fs::copy_file(FixturePath(fixture, "Tarnvik2.dat"), run_ / L"Tarnvik2.dat");
  }

  fs::path root_, run_, appData_;
};

// Every fixture as the Linux tests expect it, read directly.
class FixtureWindowsTest : public KxconvertWindowsTest,
                           public ::testing::WithParamInterface<FixtureCase> {};

TEST_P(FixtureWindowsTest, ConvertsAsTheLinuxBuildDoes) {
  const FixtureCase& c = GetParam();
  CopySource(c.Name);
  const RunResult result = Run();
  EXPECT_EQ(result.ExitCode, c.ExitCode) << result.Stderr;
  EXPECT_EQ(WithLinuxLineEnds(result.Stdout), ReadBytes(FixturePath(c.Name, "console.expected")));
  if (c.ExitCode == 1) {
    EXPECT_FALSE(fs::exists(run_ / L"KXBase.sdb"));
  } else {
    EXPECT_TRUE(ReadBytes(run_ / L"KXBase.sdb") == ReadBytes(FixturePath(c.Name, "KXBase.sdb.expected")))
        << "the base differs from " << c.Name << "/KXBase.sdb.expected";
  }
  EXPECT_EQ(ReadBytes(run_ / L"base.dsn"), DataSourceFile);
  const std::vector<std::string> lines = Lines(WithLinuxLineEnds(result.Stderr));
  ASSERT_EQ(lines.size(), c.StderrLines.size()) << result.Stderr;
  for (std::size_t i = 0; i < lines.size(); ++i)
    EXPECT_NE(lines[i].find(c.StderrLines[i]), std::string::npos) << lines[i];
  if (c.ExitCode == 1) {
    EXPECT_NE(lines.back().find(NothingSaved), std::string::npos) << lines.back();
  }
  EXPECT_TRUE(fs::is_regular_file(run_ / L"KXBase.sdb_base.log"));
  EXPECT_FALSE(fs::exists(run_ / L"KXBase.sdb_BUSY"));
  EXPECT_EQ(fs::is_regular_file(appData_ / L"Ubrel" / L"SBASE" / L"KXBase.sdb_TEMP"), c.ExitCode != 1);
}

std::vector<FixtureCase> WindowsFixtureCases() {
  std::vector<FixtureCase> cases = ReaderFixtureCases();
  cases.push_back(FixtureCase{"large", 0, {}});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Fixtures, FixtureWindowsTest, ::testing::ValuesIn(WindowsFixtureCases()),
                         [](const ::testing::TestParamInfo<FixtureCase>& info) {
                           return std::string(info.param.Name);
                         });

// Damaged sources: rows read twice where Id is the table's primary key are each a warning
// (exit 2); the same file without the key is what Access allows, converted without a word; a
// table whose definition was replaced lacks its fields, which ends the run before any row,
// nothing saved.
TEST_F(KxconvertWindowsTest, DamagedSourcesEndAsOnLinux) {
  fs::copy_file(BuildPath(REPEATED_ID_FIXTURE_DIR) / L"page_copied_primary_key.dat",
                run_ / L"Tarnvik2.dat");
  const RunResult repeated = Run();
  EXPECT_EQ(repeated.ExitCode, 2) << repeated.Stderr;
  EXPECT_EQ(WithLinuxLineEnds(repeated.Stdout), ReadBytes(FixturePath("sample", "console.expected")));
  const std::vector<std::string> lines = Lines(WithLinuxLineEnds(repeated.Stderr));
  ASSERT_EQ(lines.size(), 31u) << repeated.Stderr;
  EXPECT_EQ(lines.back(), "30 warnings: the source was not read whole");
  EXPECT_TRUE(lines.front().starts_with("warning: MainTable: the Id ")) << lines.front();

  fs::remove_all(run_);
  fs::create_directories(run_);
  fs::copy_file(BuildPath(DAMAGED_FIXTURE_DIR) / L"data_page_copied_over_another.dat",
                run_ / L"Tarnvik2.dat");
  const RunResult unkeyed = Run();
  EXPECT_EQ(unkeyed.ExitCode, 0) << unkeyed.Stderr;
  EXPECT_EQ(unkeyed.Stderr, "");

  fs::remove_all(run_);
  fs::create_directories(run_);
  fs::copy_file(BuildPath(DAMAGED_FIXTURE_DIR) / L"table_definition_replaced.dat",
                run_ / L"Tarnvik2.dat");
  const RunResult noFields = Run();
  EXPECT_EQ(noFields.ExitCode, 1) << noFields.Stderr;
  EXPECT_EQ(WithLinuxLineEnds(noFields.Stderr),
            std::string("MainTable: no field \"Id\". ") + NothingSaved +
                " Check that Tarnvik2.dat is the old program's database; a damaged one can be "
                "repaired in Access (Compact and Repair, on a copy).\n");
  EXPECT_FALSE(fs::exists(run_ / L"KXBase.sdb"));
}

// A check goes on past every value that cannot be converted and lists them, as on Linux: the
// first as the run names it, the count by kind last, exit 1, nothing written.
TEST_F(KxconvertWindowsTest, ACheckListsEveryValueThatCannotBeConverted) {
  CopySource("many_bad_values");
  const RunResult check = Run({"--check"});
  EXPECT_EQ(check.ExitCode, 1) << check.Stderr;
  const std::vector<std::string> lines = Lines(WithLinuxLineEnds(check.Stderr));
  ASSERT_EQ(lines.size(), 32u) << check.Stderr;
  EXPECT_EQ(lines[0], "MainTable row 8 field \"Status\": \"3a\" is not a whole number. Correct that "
                      "value in the Access file and run again.");
  EXPECT_EQ(lines[1], "Repaired row 1 field \"Price\": \"800,5\" is not a whole number (DONEWORKS row 1 "
                      "column 4). Correct that value in the Access file and run again.");
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 27, lines.end()),
            (std::vector<std::string>{"27 values cannot be converted, by kind:",
                                      "   1  MainTable field \"Status\": not a whole number",
                                      "  16  Repaired field \"Price\": not a whole number",
                                      "  10  Details field \"Price\": not a whole number",
                                      "A run stops at the first of them. Nothing was written: this was "
                                      "a check. Correct those values in the Access file and run again."}));
  EXPECT_EQ(NamesIn(run_), std::vector<std::string>{"Tarnvik2.dat"});
}

// A source that cannot be converted is named, exit 1, and no base is written; a source found
// unusable before the work leaves the folder as it was, as on Linux (one that the library
// cannot read is found once the run has written base.dsn and begun its log).
struct BadSourceCase {
  const char* Name;
  // Puts the bad source in the folder.
  void (*Make)(const fs::path& source);
  std::string Stderr;  // its beginning
  bool FolderAsItWas = true;
};

class BadSourceWindowsTest : public KxconvertWindowsTest,
                             public ::testing::WithParamInterface<BadSourceCase> {};

TEST_P(BadSourceWindowsTest, IsNamedWithExitOneAndNothingWritten) {
  const BadSourceCase& c = GetParam();
  c.Make(run_ / L"Tarnvik2.dat");
  const std::vector<std::string> before = NamesIn(run_);
  const RunResult result = Run();
  EXPECT_EQ(result.ExitCode, 1);
  EXPECT_TRUE(WithLinuxLineEnds(result.Stdout).starts_with(Banner)) << result.Stdout;
  EXPECT_TRUE(WithLinuxLineEnds(result.Stderr).starts_with(c.Stderr)) << result.Stderr;
  EXPECT_EQ(std::count(result.Stderr.begin(), result.Stderr.end(), '\n'), 1) << result.Stderr;
  if (c.FolderAsItWas) {
    EXPECT_EQ(NamesIn(run_), before);
  } else {
    EXPECT_FALSE(fs::exists(run_ / L"KXBase.sdb"));
  }
}

std::string Junk() {
  std::string bytes;
  for (unsigned state = 7; bytes.size() < 8192;) {
    state = state * 1103515245u + 12345u;
    bytes += static_cast<char>(state >> 16);
  }
  return bytes;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadSourceWindowsTest,
    ::testing::Values(
        BadSourceCase{"missing", [](const fs::path&) {}, "Tarnvik2.dat not found in the folder "},
        BadSourceCase{"empty", [](const fs::path& source) { WriteBytes(source, ""); },
                      "Tarnvik2.dat is not an Access database. "},
        BadSourceCase{"junk", [](const fs::path& source) { WriteBytes(source, Junk()); },
                      "Tarnvik2.dat is not an Access database. "},
        // Its first page whole, the rest gone: the library cannot read the catalog.
        BadSourceCase{"damaged",
                      [](const fs::path& source) {
                        WriteBytes(source, ReadBytes(FixturePath("edge", "Tarnvik2.dat")).substr(0, 4096));
                      },
                      "cannot read the list of tables of the source ", false},
        BadSourceCase{"a_folder", [](const fs::path& source) { fs::create_directory(source); },
                      "Tarnvik2.dat is a folder, not a file; the source must be the Access file "
                      "itself"}),
    [](const ::testing::TestParamInfo<BadSourceCase>& info) { return std::string(info.param.Name); });

// Another program holds the source open and lets no one read it meanwhile (the workshop program
// or Access with the file open exclusively): named, exit 1, nothing written.
TEST_F(KxconvertWindowsTest, ASourceHeldWithoutReadSharingIsNamed) {
  CopySource("edge");
  const HANDLE held = ::CreateFileW((run_ / L"Tarnvik2.dat").c_str(), GENERIC_READ | GENERIC_WRITE,
                                    0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  const RunResult result = Run();
  ::CloseHandle(held);
  EXPECT_EQ(result.ExitCode, 1);
  EXPECT_EQ(WithLinuxLineEnds(result.Stdout), Banner);
  EXPECT_TRUE(WithLinuxLineEnds(result.Stderr)
                  .starts_with("Tarnvik2.dat cannot be read: another program holds it open and "
                               "lets no other program read it ("))
      << result.Stderr;
  EXPECT_NE(result.Stderr.find("Close that program"), std::string::npos) << result.Stderr;
  EXPECT_EQ(NamesIn(run_), std::vector<std::string>{"Tarnvik2.dat"});
  // Once it is let go the same folder converts.
  EXPECT_EQ(Run().ExitCode, 0);
}

// The workshop program holds KXBase.sdb (or its backup) open and shares it with no one: named
// for what it is before anything is written, exit 1; once it is let go the run goes through.
TEST_F(KxconvertWindowsTest, ABaseHeldByAnotherProgramIsNamed) {
  CopySource("edge");
  ASSERT_EQ(Run().ExitCode, 0);
  ASSERT_EQ(Run({"--force"}).ExitCode, 0);  // a backup beside it
  for (const std::wstring held : {L"KXBase.sdb", L"KXBase.sdb_BACKUP"}) {
    SCOPED_TRACE(platform::Utf8FromWide(held));
    const std::string base = ReadBytes(run_ / L"KXBase.sdb"), backup = ReadBytes(run_ / L"KXBase.sdb_BACKUP");
    const std::string log = ReadBytes(run_ / L"KXBase.sdb_base.log");
    const HANDLE holder = ::CreateFileW((run_ / held).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    const RunResult result = Run({"--force"});
    ::CloseHandle(holder);
    EXPECT_EQ(result.ExitCode, 1);
    EXPECT_EQ(WithLinuxLineEnds(result.Stdout), Banner);
    const std::string err = WithLinuxLineEnds(result.Stderr);
    EXPECT_TRUE(err.starts_with(platform::Utf8FromWide(held) + " in the folder ")) << err;
    EXPECT_NE(err.find(" is open in another program, which lets no other program read or replace it "
                       "meanwhile ("),
              std::string::npos)
        << err;
    EXPECT_TRUE(err.ends_with("; nothing was written. Close that program (the workshop program, or "
                              "whatever has it open) and run again.\n"))
        << err;
    EXPECT_EQ(ReadBytes(run_ / L"KXBase.sdb"), base);
    EXPECT_EQ(ReadBytes(run_ / L"KXBase.sdb_BACKUP"), backup);
    EXPECT_EQ(ReadBytes(run_ / L"KXBase.sdb_base.log"), log);
  }
  EXPECT_EQ(Run({"--force"}).ExitCode, 0);
}

// The Windows command line: a path typed with a "\" before its closing quote, with an option
// after it or without; "/?"; options written the Windows way.
TEST_F(KxconvertWindowsTest, TheWindowsCommandLinesHabitsAreUnderstood) {
  CopySource("edge");
  const std::string folder = platform::PathToUtf8(run_) + "\\";
  // Run() puts each argument in quotes: "...\Мастерская ü\" is what the person typed.
  const RunResult converted = Run({folder}, root_);
  EXPECT_EQ(converted.ExitCode, 0) << converted.Stderr;
  EXPECT_TRUE(fs::exists(run_ / L"KXBase.sdb"));
  const RunResult forced = Run({folder, "--force"}, root_);
  EXPECT_EQ(forced.ExitCode, 0) << forced.Stderr;
  EXPECT_TRUE(fs::exists(run_ / L"KXBase.sdb_BACKUP"));

  const RunResult help = Run({"/?"});
  EXPECT_EQ(help.ExitCode, 0);
  EXPECT_TRUE(help.Stdout.starts_with("usage: kxconvert ")) << help.Stdout;
  for (const auto& [arg, meant] : {std::pair<std::string, std::string>{"/force", "--force"},
                                   {"/FORCE", "--force"}, {"--Check", "--check"}, {"/h", "-h"}}) {
    const RunResult result = Run({arg});
    EXPECT_EQ(result.ExitCode, 64);
    EXPECT_EQ(result.Stdout, "");
    EXPECT_EQ(WithLinuxLineEnds(result.Stderr),
              "kxconvert: unknown option " + arg + ": did you mean " + meant + "?\n");
  }
  // A path with blanks typed without quotes.
  const RunResult blanks = Run({"D:\\My", "Workshop"});
  EXPECT_EQ(blanks.ExitCode, 64);
  EXPECT_TRUE(WithLinuxLineEnds(blanks.Stderr)
                  .starts_with("kxconvert: more than one FOLDER (\"D:\\My\", \"Workshop\"); put a "
                               "path with blanks in double quotes: \"D:\\My Workshop\";"))
      << blanks.Stderr;
}

// With input from NUL no key can be pressed: a missing source ends at once, and says no
// prompt.
TEST_F(KxconvertWindowsTest, AMissingSourceWithInputFromNulEndsAtOnce) {
  const RunResult result = Run();
  EXPECT_EQ(result.ExitCode, 1);
  EXPECT_EQ(WithLinuxLineEnds(result.Stdout), std::string(Banner) + "Tarnvik2.dat not found!\n");
  EXPECT_EQ(Lines(WithLinuxLineEnds(result.Stderr)).size(), 1u) << result.Stderr;
  EXPECT_EQ(result.Stderr.find("Press any key"), std::string::npos) << result.Stderr;
}

// A folder whose path is longer than the old limit of 260 characters, named on the command
// line: it converts as any other.
TEST_F(KxconvertWindowsTest, AFolderBeyondTheOldPathLimitConverts) {
  fs::path deep = run_;
  while (deep.wstring().size() <= 300) deep /= std::wstring(60, L'd');
  fs::create_directories(deep);
  fs::copy_file(FixturePath("edge", "Tarnvik2.dat"), deep / L"Tarnvik2.dat");
  const RunResult result = Run({platform::PathToUtf8(deep)}, root_);
  EXPECT_EQ(result.ExitCode, 0) << result.Stderr;
  EXPECT_EQ(WithLinuxLineEnds(result.Stdout), ReadBytes(FixturePath("edge", "console.expected")));
  EXPECT_TRUE(ReadBytes(deep / L"KXBase.sdb") == ReadBytes(FixturePath("edge", "KXBase.sdb.expected")));
}

// APPDATA naming something that cannot hold the temporary folder: named with what chose it,
// before anything is written.
TEST_F(KxconvertWindowsTest, AnAppDataThatCannotBeUsedIsNamedBeforeTheWork) {
  CopySource("edge");
  WriteBytes(appData_, "a file");
  const RunResult result = Run();
  EXPECT_EQ(result.ExitCode, 1);
  EXPECT_EQ(WithLinuxLineEnds(result.Stdout), Banner);
  const std::string data = platform::PathToUtf8(appData_);
  EXPECT_TRUE(WithLinuxLineEnds(result.Stderr)
                  .starts_with("the temporary folder " + data + "\\Ubrel\\SBASE\\ cannot be used: " +
                               data + " is a file, not a folder (chosen by APPDATA=" + data))
      << result.Stderr;
  EXPECT_EQ(NamesIn(run_), std::vector<std::string>{"Tarnvik2.dat"});
}

// --odbc through ODBC32.DLL with base.dsn. Without Microsoft's Access driver the driver manager
// refuses, in words and at a step of its own (64-bit Wine's ODBC32 hands the connection to the
// host's driver manager, which cannot open a Windows data source file; 32-bit Wine's cannot
// even make an environment): whatever refuses, the line names it and the remedy, the password
// is shown nowhere, exit 1, no base. With the driver the run converts as the direct read does.
TEST_F(KxconvertWindowsTest, OdbcGoesThroughTheDataSourceFileAndHidesThePassword) {
  CopySource("edge");
  const RunResult result = Run({"--odbc"});
  EXPECT_EQ(ReadBytes(run_ / L"base.dsn"), DataSourceFile);
  for (const auto& entry : fs::recursive_directory_iterator(root_)) {
    if (entry.is_regular_file()) {
      EXPECT_EQ(ReadBytes(entry.path()).find(Password), std::string::npos) << entry.path();
    }
  }
  if (result.ExitCode == 0) {
    EXPECT_TRUE(ReadBytes(run_ / L"KXBase.sdb") == ReadBytes(FixturePath("edge", "KXBase.sdb.expected")));
    return;
  }
  EXPECT_EQ(result.ExitCode, 1);
  EXPECT_EQ(WithLinuxLineEnds(result.Stdout), Banner);
  const std::string line = WithLinuxLineEnds(result.Stderr);
  EXPECT_TRUE(line.ends_with("\n") && line.find('\n') == line.size() - 1) << line;
  const std::size_t named = line.find(". " + std::string(NothingSaved));
  EXPECT_TRUE(named != std::string::npos && named > 0) << line;  // what refused comes first
  EXPECT_NE(line.find(std::string(NothingSaved) + " --odbc needs Microsoft's 32-bit Access ODBC driver"),
            std::string::npos)
      << line;
  EXPECT_FALSE(fs::exists(run_ / L"KXBase.sdb"));
}

}  // namespace
