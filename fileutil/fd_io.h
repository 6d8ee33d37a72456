#pragma once
// Whole writes on a file descriptor: what the copy and the base writer both need.
#include <cstddef>
#include <string>

// Writes all n bytes, retrying partial writes and interruptions. A failing write raises IoError
// (routine, path, errno); a write that stores nothing without an error raises it as a short write.
void WriteAll(int fd, const char* data, std::size_t n, const std::string& routine,
              const std::string& path);

// Writes the n bytes as WriteAll does, but raises nothing: returns how many reached the file,
// and in err the errno of the write that stopped short (0 when all did, or when a write stored
// nothing without an error).
std::size_t WriteAsMuchAsPossible(int fd, const char* data, std::size_t n, int& err);
