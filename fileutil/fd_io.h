#pragma once
// Whole writes on an open file or a standard stream: what the copy, the base writer, the log and
// the tools all need.
#include <cstddef>
#include <string>

#include "platform/console.h"
#include "platform/file.h"

// Writes all n bytes, retrying partial writes. A failing write raises IoError (routine, path,
// the system's error); a write that stores nothing without an error raises it as a short write.
void WriteAll(platform::File& file, const char* data, std::size_t n, const std::string& routine,
              const std::string& path);
void WriteAll(platform::StandardStream stream, const char* data, std::size_t n,
              const std::string& routine, const std::string& path);
// The same through a copy of a standard stream (platform::WriteStandardCopy).
void WriteAllToStandardCopy(platform::File& copy, const char* data, std::size_t n,
                            const std::string& routine, const std::string& path);

// Writes the n bytes as WriteAll does, but raises nothing: returns how many reached the file,
// and in err the system's error of the write that stopped short (0 when all did, or when a write
// stored nothing without an error).
std::size_t WriteAsMuchAsPossible(platform::File& file, const char* data, std::size_t n, int& err);
