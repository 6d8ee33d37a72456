#include "platform/program.h"

#include <windows.h>
#include <shellapi.h>

#include "platform/wide_text.h"

namespace platform {

unsigned long ProcessId() { return ::GetCurrentProcessId(); }

std::vector<std::string> ProgramArguments(int, char**) {
  // main's argv holds the arguments in the ANSI code page, which loses what it lacks: the
  // command line itself is UTF-16.
  int count = 0;
  wchar_t** arguments = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  std::vector<std::string> result;
  if (arguments == nullptr) return result;
  for (int i = 1; i < count; ++i) result.push_back(Utf8FromWide(arguments[i]));
  ::LocalFree(arguments);
  return result;
}

bool SlashOptionsAreUsual() { return true; }

std::vector<std::string> MendedQuotedPaths(std::vector<std::string> args) {
  std::vector<std::string> mended;
  for (std::string& arg : args) {
    const std::size_t quote = arg.find('"');
    if (quote == std::string::npos) {
      mended.push_back(std::move(arg));
      continue;
    }
    if (quote > 0) mended.push_back(arg.substr(0, quote));
    std::string piece;
    for (std::size_t i = quote + 1; i <= arg.size(); ++i) {
      const char c = i < arg.size() ? arg[i] : ' ';
      if (c == '"') continue;
      if (c != ' ' && c != '\t') {
        piece += c;
      } else if (!piece.empty()) {
        mended.push_back(std::move(piece));
        piece.clear();
      }
    }
  }
  return mended;
}

// A write to a pipe whose reader is gone fails with an error on Windows, never with a signal.
void IgnoreBrokenPipe() {}

bool IsBrokenPipe(SystemErrorCode err) { return err == ERROR_NO_DATA || err == ERROR_BROKEN_PIPE; }

void EndByBrokenPipe() { ::ExitProcess(1); }

}  // namespace platform
