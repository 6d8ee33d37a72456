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
ErrorCode PutEnv(const std::wstring& entry) { return ::_wputenv(entry.c_str()) == 0 ? 0 : ERROR_INVALID_PARAMETER; }

}  // namespace

std::optional<std::string> GetEnv(const std::string& name) {
  const wchar_t* value = ::_wgetenv(WideFromUtf8(name).c_str());
  if (value == nullptr) return std::nullopt;
  return Utf8FromWide(value);
}

ErrorCode SetEnv(const std::string& name, const std::string& value) {
  // The run-time cannot hold an empty value: it would remove the variable.
  if (value.empty()) {
    return ::SetEnvironmentVariableW(WideFromUtf8(name).c_str(), L"") ? 0 : LastError();
  }
  return PutEnv(WideFromUtf8(name) + L"=" + WideFromUtf8(value));
}

ErrorCode UnsetEnv(const std::string& name) { return PutEnv(WideFromUtf8(name) + L"="); }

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
