#include "platform/environment.h"

#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <cstdlib>

#include "platform/wide_text.h"

namespace platform {

namespace {

// Through the C run-time's own copy of the environment, which a library's getenv reads, and
// which it passes on to the process's block.
SystemErrorCode PutEnv(const std::wstring& entry) { return ::_wputenv(entry.c_str()) == 0 ? 0 : ERROR_INVALID_PARAMETER; }

}  // namespace

// From the process's block, which holds every change (the run-time's too), empty values
// included.
std::optional<std::string> GetEnv(const std::string& name) {
  const std::wstring wide = WideFromUtf8(name);
  std::wstring value(64, L'\0');
  for (;;) {
    ::SetLastError(ERROR_SUCCESS);
    const DWORD size = ::GetEnvironmentVariableW(wide.c_str(), value.data(), static_cast<DWORD>(value.size()));
    if (size == 0) {
      if (::GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
      return std::string();
    }
    if (size < value.size()) {
      value.resize(size);
      return Utf8FromWide(value);
    }
    value.resize(size);  // the size needed, its final NUL included
  }
}

SystemErrorCode SetEnv(const std::string& name, const std::string& value) {
  // The run-time cannot hold an empty value (it would remove the variable): it loses its copy,
  // and the process's block holds the empty value.
  if (value.empty()) {
    PutEnv(WideFromUtf8(name) + L"=");
    return ::SetEnvironmentVariableW(WideFromUtf8(name).c_str(), L"") ? 0 : LastError();
  }
  return PutEnv(WideFromUtf8(name) + L"=" + WideFromUtf8(value));
}

SystemErrorCode UnsetEnv(const std::string& name) {
  PutEnv(WideFromUtf8(name) + L"=");
  // An empty value set above is in the process's block alone.
  return ::SetEnvironmentVariableW(WideFromUtf8(name).c_str(), nullptr) || ::GetLastError() == ERROR_ENVVAR_NOT_FOUND
             ? 0
             : LastError();
}

std::string HostName() {
  wchar_t name[MAX_COMPUTERNAME_LENGTH + 1];
  DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
  return ::GetComputerNameW(name, &size) ? Utf8FromWide(std::wstring_view(name, size)) : "";
}

DataFolder UserDataFolder() {
  const std::string remedy = "APPDATA may name a folder that can be written";
  if (std::optional<std::string> appData = GetEnv("APPDATA"); appData && !appData->empty())
    return {*appData, "APPDATA=" + *appData, remedy};
  wchar_t* known = nullptr;
  const HRESULT got = ::SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &known);
  std::string path = SUCCEEDED(got) && known ? Utf8FromWide(known) : "";
  ::CoTaskMemFree(known);
  if (path.empty())
    return {"", "no folder: APPDATA not set, and the user's roaming application data folder "
                "(FOLDERID_RoamingAppData) cannot be had", remedy};
  return {path, "the user's roaming application data folder (FOLDERID_RoamingAppData) " + path +
                    ", APPDATA not set", remedy};
}

}  // namespace platform
