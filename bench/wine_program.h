#pragma once
// A Windows build's program timed under Wine beside the Linux figures: started through the
// project's runner (scripts/wine-run.sh, the same settings as the Windows tests: LANG ru_RU,
// WINEDEBUG off), in a prefix with one persistent Wine server and Wine's services started
// before the first round, so that no round pays for starting them.
//
// The peak memory is that of the process that runs the program: Wine's loader and DLLs and the
// program itself, as one Linux process (wait4's peak resident set). The Wine server and the
// services, shared by every Windows program and started before the rounds, are not counted.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/process_run.h"

struct WineProgram {
  std::filesystem::path Exe;      // the .exe
  std::string Arch;               // "i686" or "x86_64", from the .exe's header
  std::filesystem::path Prefix;   // WINEPREFIX
  std::filesystem::path Runner;   // scripts/wine-run.sh
  std::filesystem::path EnvScript;  // scripts/wine-env.sh
  bool Started = false;  // the server was started here, and is stopped again
};

// The machine a Windows program is built for, from its PE header: "i686", "x86_64", or empty
// when the file is not one.
inline std::string WindowsProgramArch(const std::filesystem::path& Exe) {
  std::FILE* f = std::fopen(Exe.c_str(), "rb");
  if (!f) return "";
  unsigned char dos[64] = {};
  unsigned char pe[6] = {};
  std::string arch;
  if (std::fread(dos, 1, sizeof dos, f) == sizeof dos && dos[0] == 'M' && dos[1] == 'Z') {
    const long at = static_cast<long>(dos[0x3c] | dos[0x3d] << 8 | dos[0x3e] << 16 |
                                      static_cast<std::uint32_t>(dos[0x3f]) << 24);
    if (std::fseek(f, at, SEEK_SET) == 0 && std::fread(pe, 1, sizeof pe, f) == sizeof pe &&
        pe[0] == 'P' && pe[1] == 'E' && pe[2] == 0 && pe[3] == 0) {
      const unsigned machine = pe[4] | pe[5] << 8;
      if (machine == 0x14c) arch = "i686";
      if (machine == 0x8664) arch = "x86_64";
    }
  }
  std::fclose(f);
  return arch;
}

inline std::string ShellQuoted(const std::string& Text) {
  std::string out = "'";
  for (char c : Text) {
    if (c == '\'') out += "'\\''";
    else out += c;
  }
  return out + "'";
}

// Starts Wine for the program: the prefix is WINEPREFIX when set, else "wineprefix" beside the
// .exe's build folder (as the Windows tests have it). False, with the reason on standard error,
// when the file is no Windows program or Wine cannot start it here.
inline bool StartWine(WineProgram& Wine, const std::filesystem::path& ScriptsDir) {
  Wine.Arch = WindowsProgramArch(Wine.Exe);
  if (Wine.Arch.empty()) {
    std::fprintf(stderr, "bench_convert: %s is not a Windows program\n", Wine.Exe.c_str());
    return false;
  }
  Wine.Runner = ScriptsDir / "wine-run.sh";
  Wine.EnvScript = ScriptsDir / "wine-env.sh";
  const char* prefix = std::getenv("WINEPREFIX");
  Wine.Prefix = prefix && *prefix ? std::filesystem::path(prefix)
                                  : std::filesystem::absolute(Wine.Exe).parent_path() / "wineprefix";
  // Each program has its prefix (two may run in one benchmark: the timed one and a reference),
  // given to every command that starts Wine for it. A server already running in the prefix
  // (someone else's) is used and left running.
  const std::string script =
      "export WINEPREFIX=" + ShellQuoted(Wine.Prefix.string()) + "; . " + ShellQuoted(Wine.EnvScript.string()) + " && kx_wine_runs " + Wine.Arch +
      " || exit 3; wineserver -p >/dev/null 2>&1; running=$?; kx_wine_start " +
      ShellQuoted(std::filesystem::absolute(Wine.Exe).parent_path().string()) + " " + Wine.Arch +
      " || exit 4; [ $running -eq 0 ] || exit 10";
  const std::string command = "bash -c " + ShellQuoted(script) + " </dev/null";
  const int status = std::system(command.c_str());
  const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  if (code != 0 && code != 10) {
    std::fprintf(stderr, "bench_convert: Wine cannot run %s (%s) here\n", Wine.Exe.c_str(),
                 Wine.Arch.c_str());
    return false;
  }
  Wine.Started = code == 0;
  return true;
}

inline void StopWine(WineProgram& Wine) {
  if (!Wine.Started) return;
  const std::string prefix = "WINEPREFIX=" + ShellQuoted(Wine.Prefix.string()) + " ";
  const std::string command = prefix + "wineserver -k </dev/null >/dev/null 2>&1; " + prefix +
                              "timeout 60 wineserver -w </dev/null >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0) {
  }
  Wine.Started = false;
}

// How this machine runs the program's processor, in words: "natively", or for i686 where the
// kernel runs no 32-bit program, "under qemu's emulation (qemu-i386 version ...)".
inline std::string HowItRuns(const WineProgram& Wine) {
  if (Wine.Arch != "i686") return "natively";
  const std::string command =
      "bash -c " + ShellQuoted(". " + ShellQuoted(Wine.EnvScript.string()) + " && kx_i686_runs_how") +
      " </dev/null 2>/dev/null";
  std::string words;
  if (std::FILE* out = ::popen(command.c_str(), "r")) {
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, out)) words += buffer;
    ::pclose(out);
  }
  while (!words.empty() && words.back() == '\n') words.pop_back();
  return words.empty() ? "natively" : words;
}

// The program run once under Wine in a folder (its working folder, as Windows would have it),
// with the given arguments.
inline ProcessRun RunUnderWine(const WineProgram& Wine, const std::vector<std::string>& Args,
                               const std::string& Folder) {
  std::vector<std::string> argv = {"env", "WINEPREFIX=" + Wine.Prefix.string(), Wine.Runner.string(),
                                   Wine.Arch, Wine.Prefix.string(),
                                   std::filesystem::absolute(Wine.Exe).string()};
  argv.insert(argv.end(), Args.begin(), Args.end());
  return RunProcess(argv, Folder);
}
