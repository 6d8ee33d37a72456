/*
 * Moves a standard stream at two levels, the run-time's descriptor and the process's standard
 * handle, and restores both when the Redirect ends. Both constructors go through Move, which fills
 * Saved for the destructor. RedirectedText undoes the CR LF line ends in what was captured, and
 * TestPipe wraps a binary pipe.
 */
#include "tests/common/output_capture.h"

#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <iostream>
#include <stdexcept>

#include "platform/wide_text.h"

struct Redirect::Saved {
  int Target = -1;
  int Fd = -1;
  HANDLE Handle = nullptr;
  // The standard handle was the descriptor's own, which moving the descriptor closes: the one
  // to give back is the descriptor's new handle.
  bool HandleOfDescriptor = false;
};

namespace {

void Flush() {
  std::cout.flush();
  std::cerr.flush();
  std::fflush(stdout);
  std::fflush(stderr);
}

DWORD StandardOf(int target) {
  return target == 0 ? STD_INPUT_HANDLE : target == 1 ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE;
}

// Descriptor target and its standard handle moved onto fd; the former ones kept.
void Move(int target, int fd, int& savedFd, HANDLE& savedHandle, bool& handleOfDescriptor) {
  Flush();
  savedHandle = ::GetStdHandle(StandardOf(target));
  // Must be compared before _dup2, which closes the target's old handle; afterwards the saved
  // value could no longer be matched or given back.
  handleOfDescriptor = savedHandle == reinterpret_cast<HANDLE>(::_get_osfhandle(target));
  savedFd = ::_dup(target);
  if (savedFd < 0 || ::_dup2(fd, target) != 0) throw std::runtime_error("cannot redirect");
  ::SetStdHandle(StandardOf(target), reinterpret_cast<HANDLE>(::_get_osfhandle(target)));
}

}  // namespace

Redirect::Redirect(int target, int fd) : saved_(std::make_unique<Saved>()) {
  saved_->Target = target;
  Move(target, fd, saved_->Fd, saved_->Handle, saved_->HandleOfDescriptor);
}

Redirect::Redirect(int target, const std::string& path) : saved_(std::make_unique<Saved>()) {
  saved_->Target = target;
  const std::wstring wide = platform::WidePath(path);
  // Binary mode keeps the run-time from translating line ends, so the file holds the bytes as they
  // were written.
  const int fd = target == 0 ? ::_wopen(wide.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT)
                             : ::_wopen(wide.c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY | _O_NOINHERIT,
                                        _S_IREAD | _S_IWRITE);
  if (fd < 0) throw std::runtime_error("cannot redirect to " + path);
  try {
    // Move gives the target its own duplicate, so fd is closed on both paths, after success and
    // before rethrowing.
    Move(target, fd, saved_->Fd, saved_->Handle, saved_->HandleOfDescriptor);
  } catch (...) {
    ::_close(fd);
    throw;
  }
  ::_close(fd);
}

// The descriptor goes back first: when the standard handle was the descriptor's own, the value to
// set is the handle that _dup2 has just given it.
Redirect::~Redirect() {
  Flush();
  ::_dup2(saved_->Fd, saved_->Target);
  ::_close(saved_->Fd);
  ::SetStdHandle(StandardOf(saved_->Target),
                 saved_->HandleOfDescriptor ? reinterpret_cast<HANDLE>(::_get_osfhandle(saved_->Target))
                                            : saved_->Handle);
}

std::string RedirectedText(std::string bytes) {
  std::string text;
  text.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // Only a CR directly before an LF is dropped: "a\r\nb" becomes "a\nb", a lone CR stays, and
    // "\r\r\n" becomes "\r\n".
    if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
    text += bytes[i];
  }
  return text;
}

TestPipe::TestPipe() {
  // Asks for a buffer of 65536 bytes; a Write beyond the free room waits for a reader.
  if (::_pipe(fds_, 1 << 16, _O_BINARY | _O_NOINHERIT) != 0) throw std::runtime_error("pipe failed");
}

TestPipe::~TestPipe() {
  CloseReadEnd();
  CloseWriteEnd();
}

void TestPipe::CloseReadEnd() {
  if (fds_[0] >= 0) ::_close(fds_[0]);
  fds_[0] = -1;
}

void TestPipe::CloseWriteEnd() {
  if (fds_[1] >= 0) ::_close(fds_[1]);
  fds_[1] = -1;
}

bool TestPipe::Write(const std::string& bytes) {
  for (std::size_t done = 0; done < bytes.size();) {
    const int n = ::_write(fds_[1], bytes.data() + done, static_cast<unsigned>(bytes.size() - done));
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

std::string NullDevice() { return "NUL"; }
