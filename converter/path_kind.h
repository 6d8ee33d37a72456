#pragma once
// What a path is, in words for a message: "a folder", "a FIFO (named pipe)", "a device"...
#include <sys/types.h>

#include <string>

// The kind of file that mode (st_mode) describes, with its article: "a file" for a regular one.
std::string PathKindName(mode_t mode);
