// The engine's one reporting channel: numbered error texts, BEGIN/OK lines, and the per-base
// log file that every line is appended to with its own open-append-close.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "SBase2.h"
#include "fileutil/code_page.h"
#include "fileutil/fd_io.h"
#include "fileutil/file_utils.h"
#include "fileutil/regional.h"

namespace {

constexpr int MaxErrorCode = 46;

// Indexed by code; codes 20 to 29 get "Line " + LineNo in front of their text.
constexpr std::array<const char*, MaxErrorCode + 1> ErrorTexts = [] {
  std::array<const char*, MaxErrorCode + 1> t{};
  for (auto& s : t) s = "";
  t[1] = "Specify base name!";
  t[2] = "Base creating error!";
  t[3] = "Base file not found!";
  t[4] = "Base opening error!";
  t[5] = "Empty base file!";
  t[6] = "No categories in base!";
  t[8] = "Category not found!";
  t[9] = "Category name exists!";
  t[11] = "Row ID not found!";
  t[12] = "Column name not found!";
  t[13] = "Column name exists!";
  t[14] = "No cols in category!";
  t[17] = "Array length error!";
  t[20] = ": Categories tag not found! Base file closed.";
  t[21] = ": CatName tag not found! Base file closed.";
  t[22] = ": LastID tag not found! Base file closed.";
  t[23] = ": Cols tag not found! Base file closed.";
  t[24] = ": Rows tag not found! Base file closed.";
  t[25] = ": Invalid Categories value! Base file closed.";
  t[26] = ": Invalid LastID value! Base file closed.";
  t[27] = ": Invalid Cols value! Base file closed.";
  t[28] = ": Invalid Rows value! Base file closed.";
  t[29] = ": Invalid RowID value! Base file closed.";
  t[40] = "BASE IS BUSY!";
  t[41] = "TempFN rewrite error!";
  t[42] = "Base rewrite error!";
  t[43] = "SetBaseBusy error!";
  t[44] = "UnSetBaseBusy error!";
  t[45] = "BaseBackUp rewrite error!";
  t[46] = "Invalid character in value!";
  return t;
}();

void ConsoleLine(const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

// "stamp computer - "
std::string LinePrefix() { return StampText(LocalNow()) + " " + ComputerName() + " - "; }

// Appends to an existing file, or creates a missing one; -1 when neither works.
int OpenForAppend(const std::string& path, bool create) {
  // Non-blocking: a pipe of that name fails at once (and the line falls back) instead of
  // waiting for a reader.
  int flags = O_WRONLY | O_APPEND | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  // Created without truncating: a file that another process made in the meantime keeps its lines.
  if (create) flags |= O_CREAT;
  return ::open(path.c_str(), flags, 0666);
}

// Opens a log file for appending, creating it when it is missing; on failure prints the notice
// of the step that failed and gives -1.
int OpenOrReport(const std::string& path) {
  const bool create = !Exists(path);
  const int fd = OpenForAppend(path, create);
  if (fd < 0) ConsoleLine(create ? "LogFileWrite: REWRITE error!" : "LogFileWrite: APPEND error!");
  return fd;
}

}  // namespace

std::string ErrorMessage(std::int32_t Code) {
  if (Code < 0 || Code > MaxErrorCode) return "";
  if (Code >= 20 && Code <= 29) return "Line " + std::to_string(LineNo) + ErrorTexts[Code];
  return ErrorTexts[Code];
}

std::string ComputerName() {
  const char* name = std::getenv("COMPUTERNAME");
  return name ? name : "";
}

std::string ToCp866(const std::string& Text) {
  std::string out(Text);
  for (char& ch : out) {
    const auto b = static_cast<unsigned char>(ch);
    if (b < 0x80) continue;
    if (b >= 0xF0)
      ch = static_cast<char>(b - 0x10);
    else if (b == 0xA8)
      ch = static_cast<char>(0xF0);
    else if (b == 0xB8)
      ch = static_cast<char>(0xF1);
    else
      ch = static_cast<char>(b - 0x40);
  }
  return out;
}

void ErrorLog(const TBaseRec& Base, const std::string& FuncName, std::int32_t Code,
              const std::string& Detail) {
  std::string text = FuncName + ": " + ErrorMessage(Code);
  if (!Detail.empty()) text += " (" + Detail + ")";
  const std::string line = LinePrefix() + text;
  LastErrorText = line;
  if (ConsoleEcho) ConsoleLine(line);
  // Busy and marker errors never reach the log; a load's own errors only when asked for.
  const bool quietCode = Code == 40 || Code == 43 || Code == 44;
  if (!quietCode && (FuncName != "ReadBase" || LogReadBase) && LogToFile)
    LogFileWrite(Base, line);
}

void FunctionLog(const TBaseRec& Base, std::uint8_t State, const std::string& FuncName,
                 const std::string& Text) {
  if (State != 1 && State != 2) {
    ConsoleLine("Error in SBase2 FunctionLog procedure! State parameter is " +
                std::to_string(State) + "!");
    std::exit(0);
  }
  const std::string line =
      LinePrefix() + FuncName + (State == 1 ? ": BEGIN: " : ": OK: ") + Text;
  if (ConsoleEcho) ConsoleLine(line);
  if (LogToFile) LogFileWrite(Base, line);
}

void LogFileWrite(const TBaseRec& Base, const std::string& Line) {
  const bool create = !Exists(Base.LogFN);
  int fd = OpenForAppend(Base.LogFN, create);
  if (fd < 0 && create) {
    ConsoleLine("LogFileWrite: REWRITE error!");
    return;
  }
  if (fd < 0) {
    // The log is held or unusable: this computer writes to its own file beside it.
    const auto slash = Base.LogFN.rfind('/');
    const std::string folder =
        slash == std::string::npos ? std::string() : Base.LogFN.substr(0, slash + 1);
    const std::string fileName =
        slash == std::string::npos ? Base.LogFN : Base.LogFN.substr(slash + 1);
    ConsoleLine(folder);
    std::string fallback = folder;
    if (!fallback.empty() && fallback.back() != '/') fallback += '/';
    fallback += ComputerName() + "_" + fileName;
    fd = OpenOrReport(fallback);
    if (fd < 0) return;
  }
  UniqueFd file(fd);
  // A log line that cannot be written costs only that line; the operation goes on.
  try {
    const std::string bytes = Line + "\r\n";
    WriteAll(file.Get(), bytes.data(), bytes.size(), "LogFileWrite", Base.LogFN);
    if (file.Close() == 0) return;
  } catch (const IoError&) {
  }
  ConsoleLine("LogFileWrite: APPEND error!");
}
