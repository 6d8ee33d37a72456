#pragma once
// Standard error (descriptor 2, where a library's stdio writes), and standard output when asked,
// redirected into a pipe for a while. A thread of the redirect reads the pipe as it is written
// and hands each piece to a receiver, so that what a library writes there is seen by the program
// instead of reaching the console, and a writer waits at worst for the pipe to be read.
#include <cstddef>
#include <functional>
#include <memory>

namespace platform {

class StderrRedirect {
 public:
  // Called on the reading thread with the bytes as they were written, piece by piece.
  using Receiver = std::function<void(const char* bytes, std::size_t count)>;

  // Starts at once. When no pipe or thread can be had, nothing is redirected (Active is false)
  // and receive is never called.
  StderrRedirect(bool stdoutToo, Receiver receive);
  StderrRedirect(const StderrRedirect&) = delete;
  StderrRedirect& operator=(const StderrRedirect&) = delete;
  ~StderrRedirect();

  bool Active() const;
  // Standard error (and output) are what they were; the thread has handed over everything
  // written to the pipe before, and has ended: receive is not called once this returns. Later
  // calls do nothing.
  void Restore();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace platform
