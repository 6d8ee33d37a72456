#pragma once
// The parts of a path as text, and the reason an open of one failed. "/" is the only separator.
#include <string>

// Everything after the last "/": the whole path when it has none.
std::string FileNamePart(const std::string& Path);
// Everything up to and including the last "/": empty when the path has none.
std::string FolderPart(const std::string& Path);
// Why an open of Path failed with Err: a symbolic link that an open without following links
// met is named as such, anything else by the system's message.
std::string OpenFailureReason(const std::string& Path, int Err);
