#include <sys/stat.h>

#include "fileutil/file_utils.h"

void MakeDirWithSub(const std::string& dir) {
  if (IsEmptyParam(dir, "MakeDirWithSub")) return;
  std::string rest = dir;
  if (rest.back() != '/') rest += '/';
  std::string built;
  // Each level in turn: "a/b" tries "a/" then "a/b/"; an absolute path starts with "/".
  for (auto slash = rest.find('/'); slash != std::string::npos; slash = rest.find('/')) {
    built.append(rest, 0, slash + 1);
    rest.erase(0, slash + 1);
    if (!Exists(built)) ::mkdir(built.c_str(), 0777);  // only the end result counts
  }
  ReportStatus("MakeDirWithSub", Exists(dir) ? 0 : 17, dir);
}
