// Child processes on Windows: CreateProcessW with a command line quoted as CommandLineToArgvW
// and the C run-time read it back, an environment block of UTF-16 entries, the standard streams
// as inheritable handles and the working folder.
#include "tests/common/child_process.h"

#include <windows.h>
#include <io.h>

#include <algorithm>
#include <cwctype>
#include <stdexcept>
#include <utility>

#include "platform/wide_text.h"

// The state behind a ChildProcess. A failed start sets NotStarted and leaves Process null; a
// started child has Process, and Code stays empty until Wait stores the exit code. Process stays
// open after that, until the destructor closes it.
struct ChildProcess::Native {
  HANDLE Process = nullptr;
  DWORD Id = 0;
  std::optional<int> Code;  // set once ended
  // A child that never started: its exit code (SetupFailed or ExecFailed).
  std::optional<int> NotStarted;
};

namespace {

// One argument as the command line's parser reads it back whole: quoted when it holds blanks or
// quotes or is empty; backslashes doubled only before a quote.
std::wstring Quoted(const std::wstring& argument) {
  if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) return argument;
  std::wstring quoted = L"\"";
  // The length of the current run of backslashes, held back until the next character shows whether
  // they must be doubled.
  std::size_t backslashes = 0;
  for (const wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Before a quote, n backslashes become 2n + 1: the doubled run and one to escape the quote. So
    // back\"slash, with one backslash, gets three before its quote. Before other characters the
    // run is written as it was.
    quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    quoted += c;
  }
  // A run at the end stands before the closing quote, so it is doubled without the extra one;
  // otherwise it would escape that quote and the argument would run on into the next.
  quoted.append(backslashes * 2, L'\\');
  return quoted + L"\"";
}

// An inheritable handle for one standard stream of the child; false when it cannot be had.
bool StreamHandle(const ChildStream& stream, DWORD standard, HANDLE& handle) {
  // The TRUE makes handles opened by CreateFileW inheritable; without it the child could not use
  // them.
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE source = nullptr;
  switch (stream.What) {
    case ChildStream::Kind::File:
      // Input must exist already; output is created or emptied. The sharing flags let the test
      // open or delete the file while the child has it.
      handle = standard == STD_INPUT_HANDLE
                   ? ::CreateFileW(platform::WidePath(stream.Path).c_str(), GENERIC_READ,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inherit,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)
                   : ::CreateFileW(platform::WidePath(stream.Path).c_str(), GENERIC_WRITE,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inherit,
                                   CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
      return handle != INVALID_HANDLE_VALUE;
    case ChildStream::Kind::Descriptor:
      source = reinterpret_cast<HANDLE>(::_get_osfhandle(stream.Descriptor));
      break;
    case ChildStream::Kind::Inherited:
      source = ::GetStdHandle(standard);
      // A parent without this stream gives the child none either.
      if (source == nullptr || source == INVALID_HANDLE_VALUE) {
        handle = nullptr;
        return true;
      }
      break;
  }
  if (source == nullptr || source == INVALID_HANDLE_VALUE) return false;
  // The duplicate is inheritable whether or not the source was, and it alone is closed after the
  // start; the source stays with its owner.
  return ::DuplicateHandle(::GetCurrentProcess(), source, ::GetCurrentProcess(), &handle, 0, TRUE,
                           DUPLICATE_SAME_ACCESS) != 0;
}

// The handles made for a child's start, closed once it has them.
struct StartHandles {
  // Null marks a stream without a handle, so an early return after one or two streams closes just
  // those that were made.
  HANDLE Streams[3] = {nullptr, nullptr, nullptr};
  StartHandles() = default;
  StartHandles(const StartHandles&) = delete;
  StartHandles& operator=(const StartHandles&) = delete;
  ~StartHandles() {
    for (HANDLE handle : Streams)
      if (handle != nullptr && handle != INVALID_HANDLE_VALUE) ::CloseHandle(handle);
  }
};

// "NAME=value" entries as the block CreateProcessW takes: sorted by name, case aside, as
// Windows keeps its own.
std::wstring EnvironmentBlock(const std::vector<std::string>& entries) {
  std::vector<std::wstring> wide;
  for (const std::string& entry : entries) wide.push_back(platform::WideFromUtf8(entry));
  const auto name = [](const std::wstring& entry) {
    // The search starts at 1 because Windows keeps entries whose name begins with "=": for
    // "=C:=C:\dir" the name is "=C:", not empty.
    std::wstring text = entry.substr(0, entry.find(L'=', 1));
    for (wchar_t& c : text) c = static_cast<wchar_t>(::towupper(c));
    return text;
  };
  // Stable, so entries whose names differ only in case keep the order they were given in.
  std::stable_sort(wide.begin(), wide.end(),
                   [&](const std::wstring& a, const std::wstring& b) { return name(a) < name(b); });
  std::wstring block;
  // Each entry ends with a null and one more ends the block: {"A=1"} becomes A=1, null, null. An
  // empty list still needs two nulls, hence the extra one below.
  for (const std::wstring& entry : wide) block += entry + L'\0';
  block += L'\0';
  if (wide.empty()) block += L'\0';
  return block;
}

}  // namespace

ChildProcess::ChildProcess() : native_(std::make_unique<Native>()) {}

ChildProcess::ChildProcess(const std::function<int()>&, const ChildSetup&) : ChildProcess() {
  throw std::logic_error("a function cannot run in a child process on Windows");
}

// Starts argv[0] with the streams, folder and environment asked for. Wrong arguments throw; a
// stream, folder or program that the system refuses is stored in NotStarted instead, and Wait and
// ExitCode return it as if the child had ended with it.
ChildProcess ChildProcess::Program(const std::vector<std::string>& argv, const ChildSetup& setup,
                                   const std::optional<std::vector<std::string>>& env) {
  if (argv.empty()) throw std::invalid_argument("no program to start");
  ChildProcess child;
  if (setup.Terminal >= 0) throw std::invalid_argument("no pseudo-terminals on Windows");
  StartHandles handles;
  const DWORD standards[3] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
  const ChildStream* streams[3] = {&setup.In, &setup.Out, &setup.Err};
  for (int i = 0; i < 3; ++i) {
    if (!StreamHandle(*streams[i], standards[i], handles.Streams[i])) {
      child.native_->NotStarted = SetupFailed;
      return child;
    }
  }
  std::wstring folder;
  if (!setup.Folder.empty()) {
    folder = platform::WidePath(setup.Folder);
    // Checked ahead of the start, because CreateProcessW would fail for a bad folder too and that
    // failure is told as ExecFailed.
    const DWORD attributes = ::GetFileAttributesW(folder.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
      child.native_->NotStarted = SetupFailed;
      return child;
    }
  }
  std::wstring commandLine;
  for (const std::string& argument : argv) {
    if (!commandLine.empty()) commandLine += L' ';
    commandLine += Quoted(platform::WideFromUtf8(argument));
  }
  std::wstring block;
  // Without env the block pointer passed below is null and the child inherits the parent's
  // environment; an empty list gives a block with no variables.
  if (env) block = EnvironmentBlock(*env);
  STARTUPINFOW start{};
  start.cb = sizeof start;
  start.dwFlags = STARTF_USESTDHANDLES;
  start.hStdInput = handles.Streams[0];
  start.hStdOutput = handles.Streams[1];
  start.hStdError = handles.Streams[2];
  PROCESS_INFORMATION started{};
  const std::wstring program = platform::WidePath(argv[0]);
  // The program is named apart from the command line, so it is not looked up in PATH.
  // CreateProcessW may write to the command line, hence the mutable data(). Handle inheritance
  // must be TRUE for the three streams to reach the child.
  if (!::CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                        CREATE_UNICODE_ENVIRONMENT, env ? block.data() : nullptr,
                        folder.empty() ? nullptr : folder.c_str(), &start, &started)) {
    child.native_->NotStarted = ExecFailed;
    return child;
  }
  ::CloseHandle(started.hThread);
  // The open process handle is what Wait, Running and Kill work on; child owns it from here.
  child.native_->Process = started.hProcess;
  child.native_->Id = started.dwProcessId;
  return child;
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : native_(std::exchange(other.native_, nullptr)) {}

// A moved-from object or a child that never started has nothing to end. Otherwise a child not
// known to have ended is terminated and waited for, since TerminateProcess returns before the
// process is gone.
ChildProcess::~ChildProcess() {
  if (!native_ || native_->Process == nullptr) return;
  if (!native_->Code) {
    ::TerminateProcess(native_->Process, Killed);
    ::WaitForSingleObject(native_->Process, INFINITE);
  }
  ::CloseHandle(native_->Process);
}

long ChildProcess::Pid() const { return static_cast<long>(native_->Id); }

// Only asks for the end; Code is filled by a later Wait, which then reads Killed as the exit code.
// Nothing is done once the end is known.
void ChildProcess::Kill() {
  if (native_->Process != nullptr && !native_->Code) ::TerminateProcess(native_->Process, Killed);
}

void ChildProcess::Signal(int) { throw std::logic_error("no signals on Windows"); }

// The first call blocks until the child ends and stores its code; later calls return the stored
// one.
int ChildProcess::Wait() {
  if (native_->NotStarted) return *native_->NotStarted;
  if (!native_->Code) {
    if (::WaitForSingleObject(native_->Process, INFINITE) != WAIT_OBJECT_0)
      throw std::runtime_error("cannot wait for a child process");
    DWORD code = 0;
    ::GetExitCodeProcess(native_->Process, &code);
    native_->Code = static_cast<int>(code);
  }
  return *native_->Code;
}

int ChildProcess::ExitCode() { return Wait(); }

bool ChildProcess::Running() {
  if (native_->NotStarted || native_->Code) return false;
  // A timeout of 0 asks without blocking. Once the process has ended, Wait returns at once and
  // stores the code.
  if (::WaitForSingleObject(native_->Process, 0) == WAIT_TIMEOUT) return true;
  Wait();
  return false;
}
