#pragma once
// What a path is, in words for a message: "a folder", "a FIFO (named pipe)", "a device"...
#include <string>

#include "platform/file.h"

// The kind of file, with its article: "a file" for a regular one.
std::string PathKindName(platform::FileKind kind);
