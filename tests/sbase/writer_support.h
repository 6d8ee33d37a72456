#pragma once
// Helpers of the writer tests: a base beside its own application-data folder, the log without
// its time stamps, generated bases. The POSIX tests' own (a full disk, links, a child process
// that holds a marker) are in writer_posix_support.h.
#include <filesystem>
#include <sstream>
#include <vector>

#include "fileutil/file_utils.h"
#include "platform/file_system.h"
#include "platform/path_text.h"
#include "test_support.h"
#include "tests/common/held_file.h"
#include "tests/common/scoped_env.h"

inline constexpr const char* TestComputer = "PC7";

// Texts joined by appending (g++ 12 warns falsely about "literal" + std::string temporaries).
template <class... Parts>
std::string Join(const Parts&... parts) {
  std::string text;
  (text.append(parts), ...);
  return text;
}

// The parts joined with the platform's folder separator, as the engine joins the folders it
// makes names of.
inline std::string Joined(std::initializer_list<std::string> parts) {
  std::string path;
  for (const std::string& part : parts) {
    if (!path.empty()) path += platform::FolderSeparator();
    path += part;
  }
  return path;
}

// A second name (a hard link) for the file target; 0 or the error's code.
inline int HardLink(const std::string& target, const std::string& name) {
  std::error_code error;
  std::filesystem::create_hard_link(platform::PathFromUtf8(target), platform::PathFromUtf8(name), error);
  return error.value();
}

// What the system says of a file made below a regular file (POSIX: "Not a directory"; Windows:
// the path is not found). The file at File is made for it.
inline platform::SystemErrorCode ErrorOfAFileBelowAFile(const std::string& File) {
  WriteFileBytes(File, "x");
  return platform::File::Open(File + "/probe", platform::File::Mode::CreateNew,
                              platform::File::Share::All)
      .OpenError();
}

// The lines of a log file; engine lines lose their stamp and keep what follows " PC7 - ".
inline std::vector<std::string> LogLines(const std::string& path) {
  std::vector<std::string> lines;
  std::istringstream in(ReadFileBytes(path));
  const std::string origin = std::string(" ") + TestComputer + " - ";
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (const auto at = line.find(origin); at != std::string::npos)
      line.erase(0, at + origin.size());
    lines.push_back(line);
  }
  return lines;
}

// The last error without its stamp and computer name.
inline std::string LastError() { return FailureLine(LastFailure); }

// A test with a base B in its folder and the temporary folder under it (APPDATA); the
// variables and the utilities' switch are put back afterwards for tests that share the process.
class WriterTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    SFPSUMessages = false;
    B = dir_ / "b";
    InitBase(Base, B);
  }
  void TearDown() override { SFPSUMessages = true; }
  std::string Temp() const { return Joined({dir_ / "app", "Ubrel", "SBASE", "b_TEMP"}); }
  std::string Backup() const { return B + "_BACKUP"; }
  std::string Log() const { return B + "_base.log"; }

  std::string B;
  TBaseRec Base;
  // Tests that need another temporary folder change it through appData_.Set.
  ScopedEnv appData_{"APPDATA", dir_ / "app"};
  ScopedEnv computerName_{"COMPUTERNAME", TestComputer};
};

// "CATEGORIES=..." lines joined with CR LF, each line ended.
inline std::string BaseText(std::initializer_list<std::string> lines) {
  std::string text;
  for (const auto& line : lines) text += line + "\r\n";
  return text;
}

// One category of Rows rows and Cols columns: IDs 1..Rows, cell (c, r) = "r<r>c<c>".
inline std::string GeneratedBase(const std::string& name, int Cols, int Rows) {
  std::string text;
  const auto line = [&text](const std::string& a, const std::string& b = "") {
    text.append(a).append(b).append("\r\n");
  };
  line("CATEGORIES=1");
  line("NAME=", name);
  line("LASTID=", std::to_string(Rows));
  line("COLS=", std::to_string(Cols));
  line("ROWS=", std::to_string(Rows));
  line("ID");
  for (int c = 1; c <= Cols; ++c) line("col", std::to_string(c));
  for (int r = 1; r <= Rows; ++r) {
    line(std::to_string(r));
    for (int c = 1; c <= Cols; ++c) {
      text.append(1, 'r').append(std::to_string(r)).append(1, 'c').append(std::to_string(c));
      text.append("\r\n");
    }
  }
  return text;
}

// The writers' tests, in several files: one fixture, as their suite needs.
class WritersTest : public WriterTest {};

// The busy marker's tests, in the portable and the platform's own file.
class MarkerStateTest : public WriterTest {
 protected:
  std::string Marker() const { return B + "_BUSY"; }
};
