// Standard error captured on Windows: descriptor 2 of the C run-time (where a library's stdio
// writes) and the process's standard error handle both point at the writing end of a pipe, and
// so do descriptor 1 and the standard output handle when asked. A thread reads the pipe's other
// end. The pipe is a named one read with overlapped reads, so that the thread can wait for data
// and for an event that ends the capture at once, as poll does on POSIX: it ends when every
// writing end is closed, or when the event tells it that a copy of one left somewhere is no
// writer of the capture's.
#include "platform/stderr_redirect.h"

#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

namespace platform {

namespace {

// A handle closed with its owner.
class Handle {
 public:
  Handle() = default;
  explicit Handle(HANDLE handle) : handle_(handle == INVALID_HANDLE_VALUE ? nullptr : handle) {}
  Handle(Handle&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
  Handle& operator=(Handle&& other) noexcept {
    if (this != &other) {
      Reset();
      handle_ = std::exchange(other.handle_, nullptr);
    }
    return *this;
  }
  ~Handle() { Reset(); }
  HANDLE Get() const { return handle_; }
  bool Valid() const { return handle_ != nullptr; }
  HANDLE Release() { return std::exchange(handle_, nullptr); }
  void Reset() {
    if (handle_ != nullptr) ::CloseHandle(handle_);
    handle_ = nullptr;
  }

 private:
  HANDLE handle_ = nullptr;
};

// The two ends of a new pipe of this process's own: the reading end overlapped, the writing end
// for the run-time's ordinary writes. Neither is inherited by child programs.
bool MakePipe(Handle& readEnd, Handle& writeEnd) {
  static std::atomic<unsigned> made{0};
  const std::wstring name = L"\\\\.\\pipe\\kxconvert-stderr-" +
                            std::to_wstring(::GetCurrentProcessId()) + L"-" +
                            std::to_wstring(made.fetch_add(1));
  // The first instance only: a pipe of that name made by anyone else is refused, not joined.
  readEnd = Handle(::CreateNamedPipeW(
      name.c_str(), PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
      PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, 0, 1 << 16, 0,
      nullptr));
  if (!readEnd.Valid()) return false;
  writeEnd = Handle(::CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
  return writeEnd.Valid();
}

// Reads the pipe into receive as it is written, until every writer is gone or stop is set; then
// what is left in the pipe, and ends.
void ReadPipe(Handle pipe, HANDLE stop, const StderrRedirect::Receiver& receive) {
  const Handle done(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (!done.Valid()) return;
  char buffer[16384];
  // One read; the bytes read, 0 when the pipe has no writer left, -1 when stop came first (the
  // read cancelled, what it had read handed over).
  const auto readSome = [&](DWORD size, bool waitForStop) -> long {
    OVERLAPPED at{};
    at.hEvent = done.Get();
    DWORD got = 0;
    if (!::ReadFile(pipe.Get(), buffer, size, nullptr, &at) && ::GetLastError() != ERROR_IO_PENDING)
      return 0;  // ERROR_BROKEN_PIPE: every writing end closed
    if (waitForStop) {
      const HANDLE waits[2] = {done.Get(), stop};
      if (::WaitForMultipleObjects(2, waits, FALSE, INFINITE) != WAIT_OBJECT_0) {
        ::CancelIo(pipe.Get());
        if (::GetOverlappedResult(pipe.Get(), &at, &got, TRUE) && got > 0) receive(buffer, got);
        return -1;
      }
    }
    if (!::GetOverlappedResult(pipe.Get(), &at, &got, TRUE)) return 0;
    return static_cast<long>(got);
  };
  for (;;) {
    const long n = readSome(sizeof buffer, true);
    if (n > 0) {
      receive(buffer, static_cast<std::size_t>(n));
      continue;
    }
    if (n == 0) return;
    break;
  }
  // Stopped: what is in the pipe already, without waiting for more.
  for (DWORD waiting = 0;
       ::PeekNamedPipe(pipe.Get(), nullptr, 0, nullptr, &waiting, nullptr) && waiting > 0;) {
    const long n = readSome(waiting < sizeof buffer ? waiting : sizeof buffer, false);
    if (n <= 0) return;
    receive(buffer, static_cast<std::size_t>(n));
  }
}

// The standard handle as it was before a capture: the run-time's descriptor holds the very
// same handle at the start (and after a redirect of its own), and moving the descriptor closes
// it; then the handle to give back is the descriptor's new one.
struct SavedHandle {
  HANDLE Handle = nullptr;
  bool OfDescriptor = false;
};

// Points descriptor fd (1 or 2) and its standard handle at the run-time descriptor pipeFd; the
// descriptor as it was, or -1 when nothing was changed.
int PointAt(int fd, DWORD standard, int pipeFd, SavedHandle& savedHandle) {
  const HANDLE handle = ::GetStdHandle(standard);
  const int saved = ::_dup(fd);
  if (saved < 0) return -1;
  savedHandle = {handle, handle == reinterpret_cast<HANDLE>(::_get_osfhandle(fd))};
  if (::_dup2(pipeFd, fd) != 0) {
    ::_close(saved);
    return -1;
  }
  ::SetStdHandle(standard, reinterpret_cast<HANDLE>(::_get_osfhandle(fd)));
  return saved;
}

void PointBack(int fd, DWORD standard, int& saved, const SavedHandle& savedHandle) {
  if (saved < 0) return;
  ::_dup2(saved, fd);
  ::_close(saved);
  saved = -1;
  ::SetStdHandle(standard, savedHandle.OfDescriptor ? reinterpret_cast<HANDLE>(::_get_osfhandle(fd))
                                                    : savedHandle.Handle);
}

}  // namespace

struct StderrRedirect::State {
  Receiver Receive;
  int PipeFd = -1;   // the run-time's descriptor on the pipe's writing end
  int SavedErr = -1;  // descriptor 2 as it was
  int SavedOut = -1;  // descriptor 1 as it was, when it is captured too
  SavedHandle SavedErrHandle;
  SavedHandle SavedOutHandle;
  Handle Stop;  // set to tell the reading thread that no writer is left
  std::thread Reader;
};

StderrRedirect::StderrRedirect(bool stdoutToo, Receiver receive)
    : state_(std::make_unique<State>()) {
  State& s = *state_;
  s.Receive = std::move(receive);
  Handle readEnd, writeEnd;
  if (!MakePipe(readEnd, writeEnd)) return;
  s.Stop = Handle(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (!s.Stop.Valid()) return;
  s.PipeFd = ::_open_osfhandle(reinterpret_cast<intptr_t>(writeEnd.Get()), _O_BINARY | _O_WRONLY);
  if (s.PipeFd < 0) return;
  writeEnd.Release();  // the descriptor owns it now
  try {
    s.Reader = std::thread(ReadPipe, std::move(readEnd), s.Stop.Get(), std::cref(s.Receive));
  } catch (const std::system_error&) {
    return;
  }
  std::fflush(stderr);
  s.SavedErr = PointAt(2, STD_ERROR_HANDLE, s.PipeFd, s.SavedErrHandle);
  if (s.SavedErr >= 0 && stdoutToo) {
    std::fflush(stdout);
    s.SavedOut = PointAt(1, STD_OUTPUT_HANDLE, s.PipeFd, s.SavedOutHandle);
  }
}

StderrRedirect::~StderrRedirect() { Restore(); }

bool StderrRedirect::Active() const { return state_->SavedErr >= 0; }

void StderrRedirect::Restore() {
  State& s = *state_;
  if (s.SavedOut >= 0) std::fflush(stdout);
  PointBack(1, STD_OUTPUT_HANDLE, s.SavedOut, s.SavedOutHandle);
  if (s.SavedErr >= 0) std::fflush(stderr);
  PointBack(2, STD_ERROR_HANDLE, s.SavedErr, s.SavedErrHandle);
  if (s.PipeFd >= 0) {
    ::_close(s.PipeFd);
    s.PipeFd = -1;
  }
  if (s.Stop.Valid()) ::SetEvent(s.Stop.Get());
  if (s.Reader.joinable()) s.Reader.join();
}

}  // namespace platform
