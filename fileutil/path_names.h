#pragma once
// The parts of a path as text, and the reason an open of one failed. The folder separators are
// the platform's (platform/path_text.h): "/" on POSIX, "\" and "/" on Windows.
#include <string>

// Everything after the last separator: the whole path when it has none.
std::string FileNamePart(const std::string& path);
// Everything up to and including the last separator: empty when the path has none.
std::string FolderPart(const std::string& path);
// The folder that holds path, as a name of its own: "." for a path without a separator; a root
// keeps its separator ("/", and on Windows "C:\"), so that the root of a root is itself.
std::string ParentFolder(const std::string& path);
// Why an open of path failed with err (a system error code): a symbolic link that an open
// without following links met is named as such, anything else by the system's message.
std::string OpenFailureReason(const std::string& path, int err);
