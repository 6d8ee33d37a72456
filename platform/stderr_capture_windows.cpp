// Standard error captured on Windows: descriptor 2 of the C run-time (where a library's stdio
// writes) and the process's standard error handle both point at a temporary file, deleted when
// it is closed, for the capture's life.
#include "platform/stderr_capture.h"

#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <cstdio>

namespace platform {

struct StderrRedirect::State {
  HANDLE Memory = INVALID_HANDLE_VALUE;  // read back through this handle
  int MemoryFd = -1;                      // the run-time's descriptor on a copy of it
  int SavedFd = -1;                       // descriptor 2 as it was, while redirected
  HANDLE SavedHandle = INVALID_HANDLE_VALUE;
};

namespace {

HANDLE TemporaryFile() {
  wchar_t folder[MAX_PATH + 1];
  wchar_t name[MAX_PATH + 1];
  if (::GetTempPathW(MAX_PATH + 1, folder) == 0 || ::GetTempFileNameW(folder, L"kxe", 0, name) == 0)
    return INVALID_HANDLE_VALUE;
  return ::CreateFileW(name, GENERIC_READ | GENERIC_WRITE,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, CREATE_ALWAYS,
                       FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
}

}  // namespace

StderrRedirect::StderrRedirect() : state_(std::make_unique<State>()) {
  std::fflush(stderr);
  State& s = *state_;
  s.Memory = TemporaryFile();
  if (s.Memory == INVALID_HANDLE_VALUE) return;
  HANDLE writer = INVALID_HANDLE_VALUE;
  if (::DuplicateHandle(::GetCurrentProcess(), s.Memory, ::GetCurrentProcess(), &writer, 0, FALSE,
                        DUPLICATE_SAME_ACCESS))
    s.MemoryFd = ::_open_osfhandle(reinterpret_cast<intptr_t>(writer), _O_BINARY | _O_WRONLY);
  s.SavedFd = ::_dup(2);
  if (s.MemoryFd < 0 || s.SavedFd < 0 || ::_dup2(s.MemoryFd, 2) != 0) {
    if (s.MemoryFd >= 0) ::_close(s.MemoryFd);
    else if (writer != INVALID_HANDLE_VALUE) ::CloseHandle(writer);
    if (s.SavedFd >= 0) ::_close(s.SavedFd);
    ::CloseHandle(s.Memory);
    s = State{};
    return;
  }
  s.SavedHandle = ::GetStdHandle(STD_ERROR_HANDLE);
  ::SetStdHandle(STD_ERROR_HANDLE, reinterpret_cast<HANDLE>(::_get_osfhandle(2)));
}

StderrRedirect::~StderrRedirect() {
  Restore();
  if (state_->MemoryFd >= 0) ::_close(state_->MemoryFd);
  if (state_->Memory != INVALID_HANDLE_VALUE) ::CloseHandle(state_->Memory);
}

bool StderrRedirect::Active() const { return state_->Memory != INVALID_HANDLE_VALUE; }

void StderrRedirect::Restore() {
  State& s = *state_;
  if (s.SavedFd < 0) return;
  std::fflush(stderr);
  ::_dup2(s.SavedFd, 2);
  ::_close(s.SavedFd);
  s.SavedFd = -1;
  ::SetStdHandle(STD_ERROR_HANDLE, s.SavedHandle);
}

std::int64_t StderrRedirect::ReadKept(void* buffer, std::size_t size, std::uint64_t offset) {
  if (state_->Memory == INVALID_HANDLE_VALUE) return 0;
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  DWORD got = 0;
  if (::ReadFile(state_->Memory, buffer, static_cast<DWORD>(size), &got, &at)) return got;
  return ::GetLastError() == ERROR_HANDLE_EOF ? 0 : -1;
}

}  // namespace platform
