#pragma once
// The benchmarks' floor for a load: counting line ends, as `wc -l` does.
#include <cstddef>
#include <cstring>

inline std::size_t CountLineEnds(const char* p, const char* end) {
  std::size_t lineEnds = 0;
  while ((p = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p))))) {
    ++lineEnds;
    ++p;
  }
  return lineEnds;
}
