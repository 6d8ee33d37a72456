#include "run_support.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace fs = std::filesystem;

RunResult RunKxconvert(const std::string& runFolder, const std::string& odbcFolder,
                       const std::string& appData, const std::vector<std::string>& extraEnv) {
  const std::string outPath = runFolder + "/../kxconvert.stdout";
  const std::string errPath = runFolder + "/../kxconvert.stderr";
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry(*e);
    const std::string name = entry.substr(0, entry.find('='));
    if (name == "ODBCSYSINI" || name == "ODBCINI" || name == "APPDATA" || name == "KXCONVERT_PASSWORD")
      continue;
    env.push_back(entry);
  }
  env.push_back("ODBCSYSINI=" + odbcFolder);
  env.push_back("ODBCINI=" + odbcFolder + "/odbc.ini");
  env.push_back("APPDATA=" + appData);
  for (const std::string& extra : extraEnv) env.push_back(extra);
  std::vector<char*> envp;
  for (std::string& entry : env) envp.push_back(entry.data());
  envp.push_back(nullptr);

  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    const int in = ::open("/dev/null", O_RDONLY);
    const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || err < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 ||
        ::dup2(err, 2) < 0 || ::chdir(runFolder.c_str()) != 0)
      ::_exit(126);
    char program[] = KXCONVERT;
    char* argv[] = {program, nullptr};
    ::execve(program, argv, envp.data());
    ::_exit(127);
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) throw std::runtime_error("waitpid failed");
  RunResult result;
  result.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.Stdout = ReadFileBytes(outPath);
  result.Stderr = ReadFileBytes(errPath);
  fs::remove(outPath);
  fs::remove(errPath);
  return result;
}

std::vector<std::string> FilesBelow(const std::string& folder) {
  std::vector<std::string> files;
  if (!fs::exists(folder)) return files;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    if (entry.is_regular_file()) files.push_back(entry.path().string());
  return files;
}
