// A small program for the tests of ChildProcess, built for both platforms:
//   child_probe report CODE NAME   writes its working folder and a line end to standard output,
//                                  then standard input as it comes; the value of the variable
//                                  NAME and a line end to standard error ("-" when unset); exits
//                                  with CODE
//   child_probe args ARG...        writes each argument and a line end to standard output
//   child_probe wait               waits until it is ended
//   child_probe hold PATH          opens the file PATH for reading, letting others read it but not
//                                  write, rename or delete it (as another program holds a file
//                                  on Windows), writes "held" and a line end to standard output,
//                                  and waits until it is ended; exits with 1 when it cannot
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/console.h"
#include "platform/environment.h"
#include "platform/file.h"
#include "platform/file_system.h"
#include "platform/program.h"

namespace {

void Write(platform::StandardStream stream, const std::string& text) {
  platform::WriteStandard(stream, text.data(), text.size());
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args = platform::ProgramArguments(argc, argv);
  if (args.empty()) return 64;
  if (args[0] == "report" && args.size() == 3) {
    Write(platform::StandardStream::Output, platform::WorkingFolder().value_or("?") + "\n");
    char buffer[4096];
    for (std::int64_t n; (n = platform::ReadStandardInput(buffer, sizeof buffer)) > 0;)
      platform::WriteStandard(platform::StandardStream::Output, buffer, static_cast<std::size_t>(n));
    Write(platform::StandardStream::Error, platform::GetEnv(args[2]).value_or("-") + "\n");
    return std::stoi(args[1]);
  }
  if (args[0] == "args") {
    for (std::size_t i = 1; i < args.size(); ++i) Write(platform::StandardStream::Output, args[i] + "\n");
    return 0;
  }
  if (args[0] == "hold" && args.size() == 2) {
    const platform::File held =
        platform::File::Open(args[1], platform::File::Mode::Read, platform::File::Share::Read);
    if (!held.Valid()) return 1;
    Write(platform::StandardStream::Output, "held\n");
    for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
  }
  if (args[0] == "wait") {
    for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
  }
  return 64;
}
