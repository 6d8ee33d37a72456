#pragma once
// Standard error redirected into a pipe for the object's life, so that what a library writes to
// standard error (the Access driver writes some complaints only there) is collected instead of
// reaching the console. The program's own messages go through an ErrorConsole meanwhile.
//
// A thread of the capture reads the pipe as it is written and keeps only a digest of it: the
// first lines, the last lines and a count of those in between, each line cut to a bounded
// length. Memory stays flat however much is written (a driver that loops writing the same
// complaint for ever included), and a writer waits at worst for the pipe to be read.
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "platform/stderr_redirect.h"

// Whether standard output is captured too: for a library that dumps what it cannot parse to
// standard output, which is the program's console, while no console line of the program's own
// can be written.
enum class AlsoStdout { No, Yes };

// A writer caught in a loop: so many lines written with no progress in between (Progress) that
// the writer is taken to write them for ever. OnRunaway is then called once, on the capture's
// own thread, with the last line. It must return at once: while it runs nothing reads the pipe,
// and the writer waits in its write, holding whatever it holds (the lock of stderr's stream).
// MaxLines 0: no watch. A limit above what the pipe holds (a few ten thousand short lines) means
// that the lines counted were written since the progress, not before it.
struct RunawayWatch {
  std::size_t MaxLines = 0;
  std::function<void(const std::string& lastLine)> OnRunaway;
};

class StderrCapture {
 public:
  // Starts at once. When no pipe or thread can be had, nothing is captured.
  explicit StderrCapture(AlsoStdout stdoutToo = AlsoStdout::No, RunawayWatch watch = {});
  StderrCapture(const StderrCapture&) = delete;
  StderrCapture& operator=(const StderrCapture&) = delete;
  ~StderrCapture();

  // Ends the capture (standard error and output are what they were) and gives what was
  // written: its lines without trailing blanks, empty lines dropped, joined with "; ". Of more than
  // FirstLines + LastLines lines, the first FirstLines and the last LastLines are given, with
  // "(N lines left out)" between them; a line longer than LineBytes is cut there and ends with
  // "...". Later calls give "".
  std::string Finish();

  // The writer made progress (the driver gave a row): the count of a RunawayWatch starts again.
  void Progress();

  static constexpr std::size_t FirstLines = 20;
  static constexpr std::size_t LastLines = 5;
  static constexpr std::size_t LineBytes = 1000;

  // The digest that the reading thread keeps (stderr_capture.cpp).
  class Digest;

 private:
  std::unique_ptr<Digest> digest_;
  platform::StderrRedirect redirect_;  // after the digest, which its thread fills
};
