#pragma once
// Standard output captured, and a standard stream pointed elsewhere for a scope. Both move the
// C run-time's descriptor and, on Windows, the process's standard handle too (which the
// console layer writes through), and flush first so that no buffered byte lands on the wrong
// side. output_capture_posix.cpp and output_capture_windows.cpp do the moving.
#include <cstdio>
#include <memory>
#include <string>

// Points standard stream target (0 input, 1 output, 2 error) at fd (a descriptor of the C
// run-time), or at a file, for the object's life: read as input, created or emptied as output.
class Redirect {
 public:
  // fd stays the caller's to close.
  Redirect(int target, int fd);
  Redirect(int target, const std::string& path);
  Redirect(const Redirect&) = delete;
  Redirect& operator=(const Redirect&) = delete;
  ~Redirect();

 private:
  struct Saved;
  std::unique_ptr<Saved> saved_;
};

// A pipe of two descriptors of the C run-time, for a standard stream that the test feeds or
// reads; neither end is inherited by child programs unless handed to one as its stream. Both
// ends are closed with the object.
class TestPipe {
 public:
  TestPipe();  // throws when no pipe can be had
  TestPipe(const TestPipe&) = delete;
  TestPipe& operator=(const TestPipe&) = delete;
  ~TestPipe();
  int ReadEnd() const { return fds_[0]; }
  int WriteEnd() const { return fds_[1]; }
  void CloseReadEnd();
  void CloseWriteEnd();
  // All of bytes into the pipe, which must have room for them; false when a write fails.
  bool Write(const std::string& bytes);

 private:
  int fds_[2] = {-1, -1};
};

// The system's device that reads as empty and takes every write ("/dev/null"; "NUL").
std::string NullDevice();

// What a program wrote to a redirected standard stream, as text: on Windows, where the console
// layer writes each line end as CR LF, CR LF read as LF; on POSIX the bytes as they are. A lone
// LF stays, so that a line that went round the console layer shows.
std::string RedirectedText(std::string bytes);

// Captures what the code under test writes to standard output (its stdio, its descriptor and,
// on Windows, its standard handle) until Take or the object's end: RedirectedText of it.
class StdoutCapture {
 public:
  StdoutCapture();
  StdoutCapture(const StdoutCapture&) = delete;
  StdoutCapture& operator=(const StdoutCapture&) = delete;
  ~StdoutCapture();
  std::string Take();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// What body writes to standard output.
template <typename Body>
std::string CapturedStdout(Body&& body) {
  StdoutCapture capture;
  body();
  return capture.Take();
}
