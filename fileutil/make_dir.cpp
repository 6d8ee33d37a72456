#include "fileutil/file_utils.h"
#include "platform/file_system.h"
#include "platform/path_text.h"

void MakeDirWithSub(const std::string& dir) {
  if (IsEmptyParam(dir, "MakeDirWithSub")) return;
  std::string rest = dir;
  if (!platform::IsFolderSeparator(rest.back())) rest += platform::FolderSeparator();
  std::string built;
  // Each level in turn: "a/b" tries "a/" then "a/b/"; an absolute path starts with "/".
  for (auto slash = platform::NextFolderSeparator(rest, 0); slash != std::string::npos;
       slash = platform::NextFolderSeparator(rest, 0)) {
    built.append(rest, 0, slash + 1);
    rest.erase(0, slash + 1);
    if (!Exists(built)) platform::MakeFolder(built);  // only the end result counts
  }
  ReportStatus("MakeDirWithSub", Exists(dir) ? 0 : 17, dir);
}
