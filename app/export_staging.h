#pragma once
// The folder an export is written in before its files are moved into DIR: new and empty, beside
// DIR (on its file system, so that a move is a rename). Its files are created exclusively, so
// the file system itself says when two names are one (Windows ignores letter case in every
// script, not only in those the tool folds); the name then gets "_2", "_3", ...
#include <string>
#include <vector>

#include "platform/file.h"

class ExportStaging {
 public:
  // Makes the folder, DIRNAME.sbase-export (or ...-export2, ...) in the folder that holds DIR;
  // inside DIR where that cannot be made (DIR is a root, or its folder may not be written).
  // DIR must exist. Raises IoError when neither can be made.
  explicit ExportStaging(const std::string& dir);
  ExportStaging(const ExportStaging&) = delete;
  ExportStaging& operator=(const ExportStaging&) = delete;
  // Removes what is left in the folder (files not moved out), and the folder.
  ~ExportStaging();

  // A new file in the folder named name ("STEM.EXT"), or STEM_2.EXT, STEM_3.EXT, ... when the
  // file system has a file of that name there already; name is changed to the one used.
  // Raises IoError.
  platform::File Create(std::string& name);
  // Moves the file name out of the folder to target: replacing a file there only when replace,
  // else refused (std::runtime_error) when anything stands at target. Raises IoError.
  void MoveOut(const std::string& name, const std::string& target, bool replace);

 private:
  std::string PathOf(const std::string& name) const;

  std::string folder_;
  std::vector<std::string> files_;  // created and not moved out
};
