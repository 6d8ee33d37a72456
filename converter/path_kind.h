#pragma once
// What a path is, in words for a message: "a folder", "a FIFO (named pipe)", "a device"...
#include <sys/types.h>

#include <filesystem>
#include <string>

// The kind of file, with its article: "a file" for a regular one.
std::string PathKindName(std::filesystem::file_type type);

// The kind of file that an open file's mode (st_mode from fstat) describes.
std::filesystem::file_type FileTypeOf(mode_t mode);
