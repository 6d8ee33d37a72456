#pragma once
// The sbase tool run as a real process, on both platforms: its exit code, standard output and
// standard error, with standard input from a file and standard output to a file, a closed pipe
// or (POSIX) a full device.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/common/build_platform.h"
#include "tests/common/child_process.h"
#include "tests/common/pipe_ends.h"
#include "tests/sbase/writer_support.h"

namespace fs = std::filesystem;

struct ToolRun {
  int Exit = -1;  // the exit code; on POSIX 128 + the signal that ended the tool, if one did
  std::string Out;
  std::string Err;
};

// Where the tool's standard output goes.
enum class OutputTo { File, DevFull, ClosedPipe };

struct ToolIo {
  bool WithFile = true;  // B as the first argument
  std::string Input;     // standard input
  OutputTo Output = OutputTo::File;
  bool InputIsAFolder = false;  // standard input is a folder: every read of it fails (POSIX)
};

class SbaseToolTest : public WriterTest {
 protected:
  // sbase FILE args... (no FILE when WithFile is false), with no standard input.
  ToolRun Run(const std::vector<std::string>& args, bool WithFile = true) {
    return RunWith(args, {WithFile, "", OutputTo::File});
  }

  ToolRun RunWith(const std::vector<std::string>& args, const ToolIo& io) {
    std::vector<std::string> argv{SBASE_TOOL};
    if (io.WithFile) argv.push_back(B);
    argv.insert(argv.end(), args.begin(), args.end());
    const std::string in = dir_ / "stdin", out = dir_ / "stdout", err = dir_ / "stderr";
    WriteFileBytes(in, io.Input);
    WriteFileBytes(out, "");
    PipeEnds unread = MakePipe();
    ClosePipeEnd(unread.Read);  // nobody will ever read this pipe
    const ChildStream output = io.Output == OutputTo::ClosedPipe ? ChildStream::Fd(unread.Write)
                               : io.Output == OutputTo::DevFull  ? ChildStream::File("/dev/full")
                                                                 : ChildStream::File(out);
    ChildProcess tool = ChildProcess::Program(
        argv, {.In = ChildStream::File(io.InputIsAFolder ? dir_.Path() : in), .Out = output,
               .Err = ChildStream::File(err)});
    ClosePipeEnd(unread.Write);
    const int exit = tool.ExitCode();
    return {exit, ReadFileBytes(out), ReadFileBytes(err)};
  }
};

// The tool's text as this platform writes it: on Windows each line end LF that follows no CR is
// CR LF (as the console layer writes standard output and standard error); CSV's own CR LF stays.
inline std::string Native(const std::string& text) {
  if (CompiledPlatform().rfind("Windows", 0) != 0) return text;
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
    out += text[i];
  }
  return out;
}

inline bool OneLine(const std::string& text) {
  return text.ends_with('\n') && std::count(text.begin(), text.end(), '\n') == 1;
}


// The names of the files in DIR, sorted.
inline std::vector<std::string> FilesIn(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(platform::PathFromUtf8(dir))) names.push_back(platform::PathToUtf8(entry.path().filename()));
  std::sort(names.begin(), names.end());
  return names;
}
