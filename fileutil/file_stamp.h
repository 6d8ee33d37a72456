#pragma once
// What a file is at a moment (platform::FileStamp: whether it is there, which file it is, its
// size and the time of its last write), and an empty file set aside by its stamp and put back.
#include <string>

#include "platform/file_system.h"

using platform::FileStamp;
using platform::StampOf;

// Removes path when it is still the empty file of stamp; false (nothing removed) otherwise.
bool RemoveEmptyFile(const std::string& path, const FileStamp& stamp);
// Makes path again as the empty file with stamp's permissions, unless something is there by
// now; false when it was not made.
bool RestoreEmptyFile(const std::string& path, const FileStamp& stamp);
