#pragma once
// Standard error (descriptor 2, where a library's stdio writes) redirected into a memory file
// for a while: what a library writes there is kept instead of reaching the console.
#include <cstddef>
#include <cstdint>
#include <memory>

namespace platform {

class StderrRedirect {
 public:
  // Starts at once. When no memory file can be made, nothing is redirected (Active is false).
  StderrRedirect();
  StderrRedirect(const StderrRedirect&) = delete;
  StderrRedirect& operator=(const StderrRedirect&) = delete;
  // Restores, and drops what was kept.
  ~StderrRedirect();

  bool Active() const;
  // Standard error is itself again; what was kept stays readable. Later calls do nothing.
  void Restore();
  // What was written while it was redirected, from offset on: the bytes read, 0 at its end, -1
  // on an error.
  std::int64_t ReadKept(void* buffer, std::size_t size, std::uint64_t offset);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace platform
